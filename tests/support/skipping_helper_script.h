#pragma once
// A stand-in for tools/duplicate_key_check.py that reads no file: for every path of its input it writes the
// line the real script writes for a file it could not read, "skipped <path>: Permission denied", and no
// annotation, and exits 0, with one input as with several (then as the report on standard output).
namespace test {

inline constexpr char SKIPPING_DUPLICATE_KEY_SCRIPT[] = R"PY(import json
import sys

report = []
for source in sys.argv[2::4]:
    with open(source, encoding="utf-8") as f:
        paths = json.load(f)
    report.append({"code": 0, "out": "", "err": "".join("skipped %s: Permission denied\n" % p for p in paths)})
if len(report) == 1:
    sys.stderr.write(report[0]["err"])
else:
    sys.stdout.write(json.dumps(report))
)PY";

}  // namespace test
