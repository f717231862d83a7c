#!/usr/bin/env python3
"""Finds keys that a JSON file writes more than once in one object.

A parsed JSON value keeps one member per key, so the checks that walk parsed values cannot see a
repeated key. This script reads the raw text of each file and writes an annotation tree that has the
shape of the file's value: an object becomes an object with the annotation of each member under its
key, an array becomes an array of the annotations of its items, and other values become null. An
object whose text repeats keys gets the extra member "__duplicate_keys" listing them once each, in
order of their first repetition. For a repeated key the annotation describes the last value.

Usage: duplicate_key_check.py -i <input file> -o <output folder> [-i <input file> -o <output folder> ...]

The input file holds a JSON array of file paths. For every file that can be read and parsed, one
output file is written into the output folder holding {"filePath": <path as given>, "fileContent":
<annotation>}. Files that cannot be read or are not valid JSON get no output; each is named on standard
error by a line "skipped <path>: <reason>". The exit code is 0 unless the input itself is unusable.

Paths are opened by their UTF-8 bytes and the output is UTF-8, whatever the locale: under LC_ALL=C the
interpreter's own encoding is ASCII, which can neither open a path such as 产品/mds/service.json nor
print it.

Given several pairs of -i and -o, the script does for each pair what a run given only that pair would do
(one interpreter start for all: a run checks several models). Nothing is then written to standard error;
standard output is one JSON array with an object per pair, in their order: {"code": <the exit code that
pair alone would give>, "out": <its standard output>, "err": <its standard error>}. The exit code is 0
unless the command line itself is unusable.
"""

import argparse
import json
import os
import sys
import traceback

DUPLICATE_KEYS = "__duplicate_keys"


def _annotate(value):
    # Objects are already annotations (built by the hook below); arrays are walked here, once each.
    if value.__class__ is dict:
        return value
    if value.__class__ is list:
        return _annotate_list(value)
    return None


# A big file repeats a few shapes of objects and arrays many times (a property with its usages), and its
# annotation tree would hold one node per object and array. Nodes are never changed once made, so an
# annotation whose members (or items) are all null or shared nodes is shared with its equals: the tree of a
# big file then takes a few nodes per shape instead of its size. Looked up by the member keys and the ids of
# the members' nodes, which the table keeps alive; it stops growing at _SHARED_MAX shapes.
_SHARED_MAX = 4096
_SHARED_WIDTH = 8
_shared = {}
_shared_ids = {id(None)}


def _shared_node(node, signature):
    known = _shared.get(signature)
    if known is not None:
        return known
    if len(_shared) < _SHARED_MAX:
        _shared[signature] = node
        _shared_ids.add(id(node))
    return node


# The two below run once per object and array of every file: they are comprehensions without a call
# per member, which is most of the script's time otherwise.
def _annotate_list(items):
    annotation = [item if item.__class__ is dict else _annotate_list(item) if item.__class__ is list else None
                  for item in items]
    if len(annotation) <= _SHARED_WIDTH:
        ids = tuple(map(id, annotation))
        if _shared_ids.issuperset(ids):
            return _shared_node(annotation, ids)
    return annotation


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
    elif len(annotation) <= _SHARED_WIDTH:
        ids = tuple(map(id, annotation.values()))
        if _shared_ids.issuperset(ids):
            return _shared_node(annotation, (tuple(annotation), ids))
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
    parser.add_argument("-i", dest="input", required=True, action="append", help="JSON array of file paths")
    parser.add_argument("-o", dest="output", required=True, action="append", help="folder for the annotations")
    args = parser.parse_args(argv)
    if len(args.input) != len(args.output):
        parser.error("-i and -o must be given in pairs")
    report = _run_pairs(args.input, args.output)
    if len(report) > 1:
        _write_utf8(sys.stdout, json.dumps(report, ensure_ascii=False))
        return 0
    _write_utf8(sys.stdout, report[0]["out"])
    _write_utf8(sys.stderr, report[0]["err"])
    return report[0]["code"]


def _utf8(text):
    # The bytes of a path of the JSON input (UTF-8 text) or of a message, whatever the locale; a message may
    # name an argument, whose bytes the locale could not decode stand in it as surrogates and come back.
    return text.encode("utf-8", "surrogateescape")


def _write_utf8(stream, text):
    stream.flush()
    stream.buffer.write(_utf8(text))
    stream.buffer.flush()


def _run_pairs(sources, outputs):
    """Each pair's outcome {"code", "out", "err"}, as a run given that pair alone has it; the files of all
    pairs are done in one pool."""
    results = []
    jobs = []
    for pair, (source, output) in enumerate(zip(sources, outputs)):
        result = {"code": 0, "out": "", "err": "", "count": 0, "written": 0}
        results.append(result)
        try:
            with open(source, "r", encoding="utf-8") as f:
                paths = json.load(f)
        except Exception:  # as an uncaught exception ends a run: exit code 1 and the traceback
            result.update(code=1, err=traceback.format_exc())
            continue
        if not isinstance(paths, list):
            result.update(code=2, err="input is not a JSON array\n")
            continue
        if not os.path.isdir(output):
            result.update(code=2, err="output folder does not exist: %s\n" % output)
            continue
        result["count"] = len(paths)
        jobs.extend((output, index, file_path, pair) for index, file_path in enumerate(paths)
                    if isinstance(file_path, str))
    for (_, _, _, pair), (written, message, failure) in zip(jobs, _run_jobs(jobs, _annotate_file)):
        result = results[pair]
        if result["code"] != 0:
            continue
        result["written"] += written
        result["err"] += message
        if failure is not None:
            result.update(code=1, err=result["err"] + failure)
    report = []
    for result in results:
        out = "annotated %d of %d files\n" % (result["written"], result["count"]) if result["code"] == 0 else ""
        report.append({"code": result["code"], "out": out, "err": result["err"]})
    return report


def _read_annotation(file_path):
    """The annotation of one file, or None and the line that says why it was skipped."""
    try:
        with open(_utf8(file_path), "r", encoding="utf-8-sig") as f:
            text = f.read()
        return annotate_text(text), None
    except (OSError, UnicodeDecodeError, ValueError, RecursionError) as err:
        # An OSError of a path opened by its bytes would show them as b'...': the line names the path.
        reason = err.strerror if isinstance(err, OSError) and err.strerror else err
        return None, "skipped %s: %s" % (file_path, reason)


def _annotate_file(job):
    """Writes the annotation of one file: (1 when written else 0, its standard error, the traceback of a
    failure)."""
    out_dir, index, file_path, _ = job
    annotation, skipped = _read_annotation(file_path)
    if skipped is not None:
        return 0, skipped + "\n", None
    try:
        _write_result(out_dir, index, file_path, annotation)
    except Exception:
        return 0, "", traceback.format_exc()
    return 1, "", None


# Below this many files, or this many bytes in all, the workers cost more than they save: starting a pool
# costs about what a few megabytes of files take one after another.
_PARALLEL_FROM = 32
_PARALLEL_FROM_BYTES = 4 * 1024 * 1024
_BYTES_PER_WORKER = 1024 * 1024
_MAX_WORKERS = 8


def _total_bytes(jobs):
    total = 0
    for _, _, file_path, _ in jobs:
        try:
            total += os.stat(_utf8(file_path)).st_size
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


def _run_jobs(jobs, work):
    """The files are independent and each has its own output file, so they may be done by several
    processes; where processes cannot be started the files are done one after another."""
    if len(jobs) < _PARALLEL_FROM:
        return [work(job) for job in jobs]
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
                return pool.map(work, jobs, chunksize=max(1, len(jobs) // (workers * 4)))
    return [work(job) for job in jobs]


if __name__ == "__main__":
    sys.exit(main())
