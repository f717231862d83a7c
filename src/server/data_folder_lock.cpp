#include "server/data_folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/util/files/kestrel_path.h"

namespace server {

namespace fs = std::filesystem;
using base::util::files::KestrelPath;

namespace {

constexpr char LOCK_NAME[] = "kestrel-server.lock";
// The holder may end between a refused lock and the look at who holds it: then the lock is tried again.
constexpr int ATTEMPTS = 5;

flock wholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

}  // namespace

fs::path DataFolderLock::lockFile() {
    return KestrelPath::dataDir() / LOCK_NAME;
}

DataFolderLock::DataFolderLock() {
    // Before the folder exists: it gets the mask every other folder of the process gets.
    base::util::files::setProcessUmask();
    const fs::path file = lockFile();
    fs::create_directories(file.parent_path());
    // A record lock, not flock: the kernel tells who holds it. Only this object ever opens the file, so no
    // other close in the process drops the lock, and started programs never inherit it.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        throw std::runtime_error("Cannot open " + file.string() + ": " + std::strerror(errno));
    }
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd_, F_SETLK, &lock) == 0) {
            return;
        }
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
            const std::string reason = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("Cannot lock " + file.string() + ": " + reason);
        }
        flock holder = wholeFile(F_WRLCK);
        if (::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) {
            ::close(fd_);
            throw std::runtime_error("The data folder " + KestrelPath::kestrelDir().string() +
                                     " is in use by another kestrel-server (pid " + std::to_string(holder.l_pid) +
                                     "): one server per data folder");
        }
    }
    ::close(fd_);
    throw std::runtime_error("Cannot lock " + file.string() + ": it is taken and released again and again");
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace server
