#pragma once
// Fake build tool and fake conan for server children: scripts put first on PATH that append one JSON
// line per call to $FAKE_DIR/calls.jsonl ({"tool", "argv", "cwd", "env"}) and answer from control
// files in $FAKE_DIR.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_env.h"

namespace test::server {

// "-v" answers once $FAKE_DIR/version_hold is gone. A fetch prints $FAKE_DIR/fetch_stderr to standard
// error, sleeps $FAKE_DIR/fetch_delay seconds, waits while $FAKE_DIR/fetch_hold exists (a test holds the
// fetch running until it removes the file) and exits with $FAKE_DIR/fetch_rc. Every wait ends with
// $FAKE_DIR or after two minutes, so no fake outlives its test. "build -b P -t app" writes output/package.lock naming
// one package of the conan cache; "build -b P <options>" also writes the package output/x_P.zpk.
inline const char* const FAKE_BUILD_TOOL = R"SH(#!/bin/bash
python3 - "$0" "$@" <<'PY'
import json, os, sys
keys = ["GIT_TERMINAL_PROMPT", "GIT_ASKPASS", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"]
rec = {"tool": os.path.basename(sys.argv[1]), "argv": sys.argv[2:], "cwd": os.getcwd(),
       "env": {k: os.environ.get(k) for k in keys}}
with open(os.path.join(os.environ["FAKE_DIR"], "calls.jsonl"), "a") as f:
    f.write(json.dumps(rec) + "\n")
PY
read_ctl() { [ -f "$FAKE_DIR/$1" ] && cat "$FAKE_DIR/$1" || echo "$2"; }
case "$1" in
  -v)
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/version_hold" ] || break; sleep 0.05; done
    exit 0 ;;
  fetch)
    printf '%b' "$(read_ctl fetch_stderr '')" >&2
    sleep "$(read_ctl fetch_delay 0)"
    for _ in $(seq 1 2400); do [ -f "$FAKE_DIR/fetch_hold" ] || break; sleep 0.05; done
    exit "$(read_ctl fetch_rc 0)" ;;
  build)
    mkdir -p output
    echo '{"graph_lock": {"nodes": {"1": {"ref": "compA/1.0@x/stable#r1", "package_id": "pid1"}}}}' > output/package.lock
    [ "$4" = "-t" ] || echo zpk > "output/x_$3.zpk"
    exit 0 ;;
esac
exit 0
)SH";

// Prints $FAKE_DIR/conan_stdout and $FAKE_DIR/conan_stderr, exits with $FAKE_DIR/conan_rc.
inline const char* const FAKE_CONAN = R"SH(#!/bin/bash
python3 - "$0" "$@" <<'PY'
import json, os, sys
rec = {"tool": os.path.basename(sys.argv[1]), "argv": sys.argv[2:], "cwd": os.getcwd(), "env": {}}
with open(os.path.join(os.environ["FAKE_DIR"], "calls.jsonl"), "a") as f:
    f.write(json.dumps(rec) + "\n")
PY
[ -f "$FAKE_DIR/conan_stdout" ] && cat "$FAKE_DIR/conan_stdout"
[ -f "$FAKE_DIR/conan_stderr" ] && cat "$FAKE_DIR/conan_stderr" >&2
[ -f "$FAKE_DIR/conan_rc" ] && exit "$(cat "$FAKE_DIR/conan_rc")"
exit 0
)SH";

// Writes the executable `binDir`/`name` with `script`.
inline void installFake(const std::filesystem::path& binDir, const std::string& name, const char* script) {
    std::filesystem::create_directories(binDir);
    std::ofstream(binDir / name) << script;
    std::filesystem::permissions(binDir / name, std::filesystem::perms::owner_all);
}

// The recorded calls of `tool` whose first argument is `command` (any when empty), in order.
inline std::vector<nlohmann::json> fakeCalls(const std::filesystem::path& fakeDir, const std::string& tool,
                                             const std::string& command = "") {
    std::vector<nlohmann::json> found;
    std::istringstream lines(test::readFile(fakeDir / "calls.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json rec = nlohmann::json::parse(line);
        if (rec["tool"] == tool && (command.empty() || (!rec["argv"].empty() && rec["argv"][0] == command))) {
            found.push_back(rec);
        }
    }
    return found;
}

}  // namespace test::server
