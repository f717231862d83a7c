#pragma once
// Small helpers shared by the tests: temporary folders and file fixtures.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_paths.h"

namespace test {

// A fresh folder under the system temp dir, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `content` to `rel` below the folder, creating parent folders; returns the full path.
    std::filesystem::path write(const std::string& rel, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);

// Sets an environment variable for the life of the object and restores the old value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_;
    std::string old_;
};

// Concatenation by appends (g++ 12 warns falsely on chains of "text" + std::string).
template <typename... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

// The lines of a failure message, each on a line of its own after two blanks; "" for none.
std::string indentedLines(const std::vector<std::string>& lines);

// Polls until pred holds, `pause` apart; false when it did not within the limit (a guard against hangs,
// not a timing).
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60),
             std::chrono::milliseconds pause = std::chrono::milliseconds(2));

}  // namespace test
