#pragma once
// Helpers of the process code that are async-signal-safe: they run in a child between vfork and exec and
// in the guard, where nothing may allocate or take a lock.
#include <dirent.h>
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

// Closes those of the descriptors from `low` to `high` that /proc/self/fd lists; false when it cannot be
// listed whole.
inline bool closeListed(unsigned low, unsigned high) {
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    alignas(dirent64) char entries[4096];
    ssize_t n = 0;
    // Closing an entry does not move the listing: it runs by descriptor number.
    while ((n = ::getdents64(dir, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            unsigned long fd = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9' && fd <= high; ++c) {
                fd = fd * 10 + static_cast<unsigned long>(*c - '0');
            }
            if (*c == '\0' && c != entry->d_name && fd >= low && fd <= high && fd != static_cast<unsigned>(dir)) {
                ::close(static_cast<int>(fd));
            }
        }
    }
    ::close(dir);
    return n == 0;
}

// Closes the descriptors from `low` to `high`. Where the kernel has no close_range or a sandbox refuses it,
// those /proc/self/fd lists, else one by one up to the descriptor limit (which may be 2^30).
inline void closeRange(unsigned low, unsigned high) {
    if (low > high || ::close_range(low, high, 0) == 0 || closeListed(low, high)) {
        return;
    }
    rlimit limit{};
    const unsigned top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < high ? limit.rlim_cur : high;
    for (unsigned fd = low; fd <= top && fd != ~0U; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

// vfork with every signal blocked in the calling thread until the child has exec'd or exited, so that no
// handler of ours runs in the child on the memory it shares with us. The child runs `child(plan)`, which
// must exec or _exit. The child's pid, or -1 with errno.
template <typename Plan>
pid_t vforkBlocked(void (*child)(const Plan&) noexcept, const Plan& plan) {
    sigset_t all;
    sigfillset(&all);
    sigset_t old;
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        child(plan);
        ::_exit(127);
    }
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return pid;
}

// For a child whose start failed: sends the errno through the report pipe (the write end of a close-on-exec
// pipe, which a successful exec closes) and exits.
[[noreturn]] inline void failStart(int report, int err) noexcept {
    while (::write(report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The errno a failed start reported on the read end of the report pipe, or 0 once the program runs (exec
// closed the pipe). The write end must be closed on our side first.
inline int startReport(int report) {
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(report, &err, sizeof err);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(sizeof err) ? err : 0;
    }
}

}  // namespace base::util::process::signal_safe
