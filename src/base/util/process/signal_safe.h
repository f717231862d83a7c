#pragma once
// Helpers of the process code that are async-signal-safe: they run in a child between vfork and exec and
// in the guard, where nothing may allocate or take a lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace base::util::process::signal_safe {

// True when no process of the group is left, zombies included.
inline bool groupGone(pid_t pgid) {
    return ::kill(-pgid, 0) == -1 && errno == ESRCH;
}

// `fd` itself when it lies above the standard descriptors, else a close-on-exec copy above them that
// replaces it (a child maps 0 to 2 onto its own files); -1 when that fails, `fd` closed.
inline int moveAboveStandard(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

// Closes the descriptors from `low` to `high`; one by one up to the descriptor limit where the kernel has no
// close_range. 0 or an errno.
inline int closeRange(unsigned low, unsigned high) {
    if (low > high || ::close_range(low, high, 0) == 0) {
        return 0;
    }
    if (errno != ENOSYS) {
        return errno;
    }
    rlimit limit{};
    const unsigned top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < high ? limit.rlim_cur : high;
    for (unsigned fd = low; fd <= top && fd != ~0U; ++fd) {
        ::close(static_cast<int>(fd));
    }
    return 0;
}

}  // namespace base::util::process::signal_safe
