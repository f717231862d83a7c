#!/usr/bin/env python3
"""Checks that includes run only down the layers of the tree.

usage: include_layers.py SRC_ROOT

Layers from top to bottom (a folder belongs to the longest one its path starts with):
  cli | server | server/controller | server/service | server/service/impl | server/model |
  base/task | base/quarry | base/common | base/dao | base/sqlite | base/util | base/constant
cli and server are the two programs' tops and never include each other. A file may include its own
layer and any layer below it. Each include that runs back up is one line
"<file>:<line>: <layer> -> <layer> (<header>)"; the exit code is 1 when there is any, else 0.
"""
import pathlib
import re
import sys

ORDER = ["cli", "server", "server/controller", "server/service", "server/service/impl", "server/model",
         "base/task", "base/quarry", "base/common", "base/dao", "base/sqlite", "base/util", "base/constant"]
TOPS = {"cli", "server"}
# The file services derive from the file route handlers of the controllers: the class layout the
# route handlers share, not a call back up.
ALLOWED = {("server/service/impl", "server/controller/repo_files_controller.h")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer(rel):
    best = None
    for name in ORDER:
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def is_program(name):
    return name in TOPS


def main(argv):
    if len(argv) != 2:
        print("usage: include_layers.py SRC_ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    failures = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        mine = layer(rel)
        if mine is None:
            continue
        for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(text)
            if not match:
                continue
            header = match.group(1)
            theirs = layer(header)
            if theirs is None or theirs == mine or (mine, header) in ALLOWED:
                continue
            mine_top, their_top = mine.split("/")[0], theirs.split("/")[0]
            crosses = mine_top != their_top and mine_top in TOPS and their_top in TOPS
            if crosses or ORDER.index(theirs) < ORDER.index(mine):
                failures.append(f"{rel}:{number}: {mine} -> {theirs} ({header})")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
