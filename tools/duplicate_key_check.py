#!/usr/bin/env python3
"""Finds keys that a JSON file writes more than once in one object.

A parsed JSON value keeps one member per key, so the checks that walk parsed values cannot see a
repeated key. This script reads the raw text of each file and writes an annotation tree that has the
shape of the file's value: an object becomes an object with the annotation of each member under its
key, an array becomes an array of the annotations of its items, and other values become null. An
object whose text repeats keys gets the extra member "__duplicate_keys" listing them once each, in
order of their first repetition. For a repeated key the annotation describes the last value.

Usage: duplicate_key_check.py -i <input file> -o <output folder>

The input file holds a JSON array of file paths. For every file that can be read and parsed, one
output file is written into the output folder holding {"filePath": <path as given>, "fileContent":
<annotation>}. Files that cannot be read or are not valid JSON get no output (their fault is reported
by the schema check); they are named on standard error. The exit code is 0 unless the input itself
is unusable.
"""

import argparse
import json
import os
import sys

DUPLICATE_KEYS = "__duplicate_keys"


def _annotate(value):
    # Objects are already annotations (built by the hook below); arrays are walked here, once each.
    if value.__class__ is dict:
        return value
    if value.__class__ is list:
        return _annotate_list(value)
    return None


# The two below run once per object and array of every file: they are comprehensions without a call
# per member, which is most of the script's time otherwise.
def _annotate_list(items):
    return [item if item.__class__ is dict else _annotate_list(item) if item.__class__ is list else None
            for item in items]


def _object_hook(pairs):
    # A repeated key keeps its first place and takes its last value, as in any JSON object.
    annotation = {key: value if value.__class__ is dict else _annotate_list(value) if value.__class__ is list
                  else None for key, value in pairs}
    if len(annotation) < len(pairs):
        seen = set()
        duplicates = []
        for key, _ in pairs:
            if key in seen and key not in duplicates:
                duplicates.append(key)
            seen.add(key)
        annotation[DUPLICATE_KEYS] = duplicates
    return annotation


def annotate_text(text):
    """The annotation tree of one JSON text; raises ValueError for text that is not JSON."""
    return _annotate(json.loads(text, object_pairs_hook=_object_hook))


def _write_result(out_dir, index, file_path, annotation):
    target = os.path.join(out_dir, "%06d.json" % index)
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    # dumps, not dump: dump streams through the pure-Python encoder, several times slower here.
    text = json.dumps({"filePath": file_path, "fileContent": annotation}, ensure_ascii=False,
                      separators=(",", ":"))
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        out.write(text)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Annotate repeated JSON object keys.")
    parser.add_argument("-i", dest="input", required=True, help="JSON array of file paths")
    parser.add_argument("-o", dest="output", required=True, help="folder for the annotations")
    args = parser.parse_args(argv)

    with open(args.input, "r", encoding="utf-8") as f:
        paths = json.load(f)
    if not isinstance(paths, list):
        print("input is not a JSON array", file=sys.stderr)
        return 2
    if not os.path.isdir(args.output):
        print("output folder does not exist: %s" % args.output, file=sys.stderr)
        return 2

    jobs = [(args.output, index, file_path) for index, file_path in enumerate(paths) if isinstance(file_path, str)]
    written = sum(_run_jobs(jobs))
    print("annotated %d of %d files" % (written, len(paths)))
    return 0


def _annotate_file(job):
    """Writes the annotation of one file; 1 when written, 0 when the file was skipped."""
    out_dir, index, file_path = job
    try:
        with open(file_path, "r", encoding="utf-8-sig") as f:
            text = f.read()
        annotation = annotate_text(text)
    except (OSError, UnicodeDecodeError, ValueError, RecursionError) as err:
        print("skipped %s: %s" % (file_path, err), file=sys.stderr, flush=True)
        return 0
    _write_result(out_dir, index, file_path, annotation)
    return 1


# Below this many files, or this many bytes in all, the workers cost more than they save: starting a pool
# costs about what a few megabytes of files take one after another.
_PARALLEL_FROM = 32
_PARALLEL_FROM_BYTES = 4 * 1024 * 1024
_BYTES_PER_WORKER = 1024 * 1024
_MAX_WORKERS = 8


def _total_bytes(jobs):
    total = 0
    for _, _, file_path in jobs:
        try:
            total += os.stat(file_path).st_size
        except OSError:
            pass
    return total


def _usable_cores():
    # The cores this process may run on, not all the machine has: on a runner bound to two cores, more
    # workers than that only add their start and switching.
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _run_jobs(jobs):
    """The files are independent and each has its own output file, so they may be done by several
    processes; where processes cannot be started the files are done one after another."""
    if len(jobs) < _PARALLEL_FROM:
        return [_annotate_file(job) for job in jobs]
    size = _total_bytes(jobs)
    workers = min(_MAX_WORKERS, _usable_cores(), len(jobs) // (_PARALLEL_FROM // 2), size // _BYTES_PER_WORKER)
    if size >= _PARALLEL_FROM_BYTES and workers > 1:
        try:
            import multiprocessing
            pool = multiprocessing.get_context("fork").Pool(workers)
        except (ImportError, OSError, ValueError):
            pool = None
        if pool is not None:
            with pool:
                return pool.map(_annotate_file, jobs, chunksize=max(1, len(jobs) // (workers * 4)))
    return [_annotate_file(job) for job in jobs]


if __name__ == "__main__":
    sys.exit(main())
