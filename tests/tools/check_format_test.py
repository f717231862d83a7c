#!/usr/bin/env python3
"""Runs scripts/check-format on a small git tree of its own and checks which files it names.

usage: check_format_test.py SOURCE_ROOT

The tree holds the script, the root .clang-format, a tracked formatted file, and unformatted files: one
tracked, one untracked, one untracked but ignored. The script must name the first two and not the third,
and pass once they are formatted. Each failed expectation is one line on standard error; exit code 1 then,
0 when all hold, 2 without git or clang-format.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FORMATTED = "int answer() {\n    return 42;\n}\n"
UNFORMATTED = "int  answer( ) { return 42; }\n"


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("git") is None or shutil.which("clang-format") is None:
        print("check_format_test: git and clang-format are needed", file=sys.stderr)
        return 2
    source = argv[1]
    failures = []
    root = tempfile.mkdtemp(prefix="kestrel-check-format-")
    try:
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(source, "scripts", "check-format"), os.path.join(root, "scripts"))
        shutil.copy(os.path.join(source, ".clang-format"), root)
        write(root, ".gitignore", "/build/\n")
        write(root, "src/kept.cpp", FORMATTED)
        write(root, "src/tracked.cpp", UNFORMATTED)
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.com", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@example.com")
        for args in (["git", "init", "-q"], ["git", "add", "-A"], ["git", "commit", "-q", "-m", "tree"]):
            done = subprocess.run(args, cwd=root, capture_output=True, text=True, env=env)
            if done.returncode != 0:
                print("check_format_test: " + " ".join(args) + ": " + done.stderr, file=sys.stderr)
                return 2
        write(root, "src/new.h", UNFORMATTED)
        write(root, "build/generated.cpp", UNFORMATTED)

        first = run(["scripts/check-format"], root)
        named = [line.strip() for line in first.stderr.splitlines()[1:]]
        if first.returncode != 1:
            failures.append("unformatted files: exit code %d, not 1" % first.returncode)
        if named != ["src/new.h", "src/tracked.cpp"]:
            failures.append("unformatted files: named %s, not the untracked and the tracked one" % named)

        write(root, "src/new.h", FORMATTED)
        write(root, "src/tracked.cpp", FORMATTED)
        second = run(["scripts/check-format"], root)
        if second.returncode != 0:
            failures.append("formatted files: exit code %d: %s" % (second.returncode, second.stderr))
        if second.stdout.strip() != "check-format: 3 files formatted":
            failures.append("formatted files: said %r" % second.stdout.strip())
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
