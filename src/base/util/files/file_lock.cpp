/*
 * Takes flock locks through a descriptor the object owns, with -1 standing for none. Both ways of
 * acquiring first try without blocking, and only the constructor goes on to wait. The cleanup of
 * old runs uses the non-waiting way to tell live runs from ended ones.
 */
#include "base/util/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace base::util::files {

namespace {

// A signal can interrupt a waiting flock, so EINTR repeats the call; other failures return with
// errno set for the caller.
int lockFd(int fd, int operation) {
    for (;;) {
        int rc = ::flock(fd, operation);
        if (rc == 0 || errno != EINTR) {
            return rc;
        }
    }
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path, const std::function<void()>& onWait) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_CREAT on an existing folder fails with EISDIR, so it is opened again without it; flock
    // needs no write access.
    if (fd_ < 0 && errno == EISDIR) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ < 0) {
        throw std::filesystem::filesystem_error("cannot open lock file", path,
                                                std::error_code(errno, std::generic_category()));
    }
    if (lockFd(fd_, LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    if (errno == EWOULDBLOCK && onWait) {
        onWait();
    }
    if (lockFd(fd_, LOCK_EX) != 0) {
        // Saved because close may change errno. The destructor does not run when this constructor
        // throws, so the descriptor is closed here.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw std::filesystem::filesystem_error("cannot lock file", path,
                                                std::error_code(err, std::generic_category()));
    }
}

std::optional<FileLock> FileLock::tryExisting(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    if (lockFd(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    FileLock lock;
    lock.fd_ = fd;
    return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the only descriptor drops the lock
        fd_ = -1;
    }
}

void removeUnlockedRuns(const std::vector<std::string>& stems, const std::string& lockSuffix,
                        const std::function<void(const std::string& stem)>& removeRun) {
    for (const std::string& stem : stems) {
        const std::string lockName = stem + lockSuffix;
        std::error_code ec;
        // Tells a missing lock file, whose run is removed, from one that is held or cannot be
        // opened, since tryExisting returns nothing for all three.
        const bool hasLock = std::filesystem::exists(std::filesystem::symlink_status(lockName, ec));
        const std::optional<FileLock> free = FileLock::tryExisting(lockName);
        if (hasLock && !free) {
            continue;  // a live run
        }
        removeRun(stem);
        std::filesystem::remove(lockName, ec);
    }
}

}  // namespace base::util::files
