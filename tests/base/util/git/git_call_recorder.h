#pragma once
// A fake git for command-line tests: it records every argument vector it gets and answers with a
// fixed standard output, so a test can assert exact command lines and that a value never reached git.
#include <filesystem>
#include <string>
#include <vector>

#include "base/util/git/git_test_repo.h"

namespace test {

using GitCalls = std::vector<std::vector<std::string>>;

class GitRecordingTestBase : public GitTestBase {
  protected:
    // Replaces git on PATH with the recorder for the rest of the test; it exits with
    // $FAKE_GIT_RC (0 when unset).
    void recordGit(const std::string& stdoutText = "") {
        log_ = (root_.path() / "git-calls.log").string();
        std::string out = root_.write("git-stdout.txt", stdoutText).string();
        fakeGit("{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo '@@'; } >> '" + log_ + "'\ncat '" + out +
                "'\nexit \"${FAKE_GIT_RC:-0}\"");
    }

    // The argument vectors the fake git received, oldest first.
    GitCalls recordedCalls() const {
        GitCalls calls;
        if (log_.empty() || !std::filesystem::exists(log_)) {
            return calls;
        }
        std::vector<std::string> current;
        std::string text = readFile(log_);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line == "@@") {
                calls.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return calls;
    }

    void clearCalls() const {
        std::error_code ec;
        std::filesystem::remove(log_, ec);
    }

    // A folder that passes the repository check; only a fake git ever runs in it.
    std::string fakeRepo() {
        std::string repo = dir("fake-repo");
        std::filesystem::create_directories(std::filesystem::path(repo) / ".git");
        return repo;
    }

  private:
    std::string log_;
};

}  // namespace test
