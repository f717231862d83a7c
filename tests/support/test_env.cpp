/*
 * Gives tests temporary folders, file reading, scoped environment variables and polling. The two
 * classes act in their constructors and undo it in their destructors, so a test that fails or
 * throws still cleans up while its stack unwinds. Environment changes reach the whole process, not
 * just the calling thread.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/util/string_util.h"

namespace test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so path_ is taken from the string only after the
    // call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows a symlink, which could alter a target outside this folder.
        if (!it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& rel, const std::string& content) const {
    std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // A file that cannot be opened gives "", the same as an empty one.
    return ss.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    const char* cur = std::getenv(name_.c_str());
    had_ = cur != nullptr;
    if (had_) {
        // Copied because the setenv below may invalidate the pointer; had_ tells an empty old
        // value from an unset one.
        old_ = cur;
    }
    if (value) {
        setenv(name_.c_str(), value, 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit, std::chrono::milliseconds pause) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        // The deadline is checked after pred, so pred runs at least once even with a limit of 0.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
    return true;
}

std::string indentedLines(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : cat("\n  ", base::util::stringConcat(lines, "\n  "));
}

}  // namespace test
