#!/usr/bin/env python3
"""Runs scripts/test in a small tree of its own and checks that a selection of no test fails.

usage: test_script_test.py SOURCE_ROOT

The tree holds the script, stand-ins for the scripts it runs first (installing and building, which do
nothing here) and a build folder whose ctest file lists one passing test. A regex that selects that test
must pass; one that selects nothing must fail, as must a failing test. Each failed expectation is one line
on standard error; exit code 1 then, 0 when all hold, 2 without ctest.
"""
import os
import shutil
import subprocess
import sys
import tempfile

STAND_IN = "#!/bin/sh\nexit 0\n"


def write(root, rel, text, mode=0o644):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, mode)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("ctest") is None:
        print("test_script_test: ctest is needed", file=sys.stderr)
        return 2
    source = argv[1]
    failures = []
    root = tempfile.mkdtemp(prefix="kestrel-test-script-")
    try:
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(source, "scripts", "test"), os.path.join(root, "scripts"))
        write(root, "scripts/install-deps", STAND_IN, 0o755)
        write(root, "scripts/build", STAND_IN, 0o755)
        write(root, "build/CTestTestfile.cmake",
              'add_test(passes "%s")\nadd_test(fails "%s")\n' % (shutil.which("true"), shutil.which("false")))
        env = dict(os.environ, JOBS="1")
        for regex, passes in (("^passes$", True), ("^no_such_test$", False), ("^fails$", False)):
            done = subprocess.run(["scripts/test", "-R", regex], cwd=root, capture_output=True, text=True, env=env)
            if (done.returncode == 0) != passes:
                failures.append("-R %s: exit code %d: %s" % (regex, done.returncode, done.stdout + done.stderr))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
