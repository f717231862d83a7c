#!/usr/bin/env python3
"""Checks that the data-access layer includes nothing of the layers above it.

usage: dao_layer_includes.py SRC_ROOT

Every file below SRC_ROOT/base/dao that includes a header of base/common/, base/task/, server/ or cli/
fails with one line "<file>:<line>: includes <header>, which lies above the data-access layer"; the exit
code is 1 when there is any, else 0. The data-access classes learn whose databases they work on through
their own interface (base/dao/db_owner.h), which the session layer implements.
"""
import pathlib
import re
import sys

DAO_DIR = "base/dao"
ABOVE = ("base/common/", "base/task/", "server/", "cli/")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = pathlib.Path(sys.argv[1])
    failures = []
    for path in sorted((root / DAO_DIR).rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if match and match.group(1).startswith(ABOVE):
                failures.append(f"{rel}:{number}: includes {match.group(1)}, which lies above the data-access layer")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
