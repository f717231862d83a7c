#!/usr/bin/env python3
"""Runs a test program with TMPDIR set to a fresh empty folder and checks that it leaves the folder empty.

usage: leaves_temp_clean.py PROGRAM [ARGUMENT...]

The program's own exit code is passed on when it fails. Otherwise each entry left in the folder is one
line "left in TMPDIR: <name>" and the exit code is 1; an empty folder gives 0. The folder is removed
either way.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    tmp = tempfile.mkdtemp(prefix="kestrel-tmpdir-check-")
    try:
        env = dict(os.environ, TMPDIR=tmp)
        code = subprocess.call(argv[1:], env=env)
        if code != 0:
            return code
        left = sorted(os.listdir(tmp))
        for name in left:
            print("left in TMPDIR: " + name)
        return 1 if left else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
