/*
 * Settles the data root under a home directory, keeps it for the process behind a mutex, and
 * derives the other locations by appending fixed names. The root comes from init or, failing that,
 * from HOME on the first kestrelDir call; both set the umask before creating the folder. The
 * derived getters create nothing beyond that root, while createDirs makes the working folders and
 * seeds two files.
 */
#include "base/util/files/kestrel_path.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/constant/kestrel_constant.h"
#include "base/util/util_error.h"

namespace base::util::files {

namespace fs = std::filesystem;

namespace {

constexpr char KESTREL_DIR_NAME[] = "bmc_kestrel";

// root stays empty until resolved; read and write it only with mutex held.
struct RootState {
    std::mutex mutex;
    std::optional<fs::path> root;
};

RootState& rootState() {
    static RootState state;
    return state;
}

// Throws for a missing or empty home, since create_directories would otherwise build the home
// itself along with the root.
fs::path kestrelDirUnder(const std::string& home) {
    std::error_code ec;
    if (!fs::is_directory(home, ec)) {
        throw UtilError::failed("Home directory " + home + " does not exist");
    }
    return fs::path(home) / KESTREL_DIR_NAME;
}

void createFolder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir);
    }
}

// Creates `file` with `content` unless something already exists there.
void seedFile(const fs::path& file, const std::string& content) {
    // O_EXCL makes the existence check and the creation one step, so of two processes starting
    // together only one writes the content.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return;
        }
        throw fs::filesystem_error("cannot create seed file", file, std::error_code(errno, std::generic_category()));
    }
    // write may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from offset
    // 4. Empty content skips the loop and leaves an empty file.
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first because close may overwrite errno.
            int err = errno;
            ::close(fd);
            throw fs::filesystem_error("cannot write seed file", file, std::error_code(err, std::generic_category()));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

// The mask belongs to the whole process, so it also applies to files other threads create from now
// on.
void setProcessUmask() {
    ::umask(static_cast<mode_t>(base::constant::PROCESS_UMASK));
}

fs::path getKestrelDir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        throw UtilError::failed("Failed to get home directory");
    }
    return kestrelDirUnder(home);
}

fs::path KestrelPath::kestrelDir() {
    // The lock is held through resolving and creating, so concurrent first callers get one root.
    // If anything throws, root stays empty and the next call tries again.
    RootState& state = rootState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.root) {
        fs::path root = getKestrelDir();
        // The data root must not come into being world-readable.
        setProcessUmask();
        createFolder(root);
        state.root = root;
    }
    return *state.root;
}

void KestrelPath::init(const fs::path& home) {
    // Resolved and created before the lock is taken: a failure leaves the former root in place.
    fs::path root = kestrelDirUnder(home.string());
    setProcessUmask();
    createFolder(root);
    RootState& state = rootState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.root = root;
}

void KestrelPath::reset() {
    RootState& state = rootState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Folders on disk stay. The next kestrelDir call reads HOME again, even if init had set
    // another home.
    state.root.reset();
}

fs::path KestrelPath::workspacesDir() {
    return kestrelDir() / "workspaces";
}
fs::path KestrelPath::varDir() {
    return kestrelDir() / "var";
}
fs::path KestrelPath::tempDir() {
    return varDir() / "temp";
}
fs::path KestrelPath::tempSpacesDir() {
    return tempDir() / "workspaces";
}
fs::path KestrelPath::dataDir() {
    return varDir() / "data";
}
fs::path KestrelPath::oemDir() {
    return dataDir() / "oem_files";
}
fs::path KestrelPath::cliDataDir() {
    return dataDir() / "cli_data";
}
fs::path KestrelPath::userDataDir() {
    return dataDir() / "user_data";
}
fs::path KestrelPath::commonDb() {
    return dataDir() / "kestrel.db";
}
fs::path KestrelPath::logDir() {
    return varDir() / "log";
}
fs::path KestrelPath::pluginsDir() {
    return varDir() / "plugins";
}
fs::path KestrelPath::pluginsSrcDir() {
    return pluginsDir() / "src";
}
fs::path KestrelPath::pluginsDataDir() {
    return pluginsDir() / "rule_definition";
}

void KestrelPath::createDirs() {
    // Set again here because kestrelDir does so only when it resolves the root itself.
    setProcessUmask();
    for (const fs::path& dir : {workspacesDir(), tempDir(), logDir(), userDataDir(), cliDataDir(), oemDir(),
                                pluginsDir(), pluginsSrcDir(), pluginsDataDir()}) {
        createFolder(dir);
    }
    // Must follow the loop, as open creates no parent folders. Files from earlier runs keep their
    // content.
    seedFile(pluginsDataDir() / base::constant::RULE_DEFINE_FILENAME, "{}");
    seedFile(pluginsSrcDir() / "__init__.py", "");
}

}  // namespace base::util::files
