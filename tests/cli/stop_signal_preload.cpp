// Loaded into kestrel-check (LD_PRELOAD) by the stopped-check test: sends the run a signal at one moment of
// its work, once. KESTREL_TEST_STOP_AT names the moment: "rename:<name>" as the run renames a file onto one
// named <name>, "remove:<suffix>" as it removes one whose name ends with <suffix>; KESTREL_TEST_STOP_SIGNAL
// is the signal's number. The other programs that inherit them (the helper scripts) are left alone.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void stopIfAt(std::string_view operation, std::string_view path) {
    static std::atomic<bool> sent{false};
    const char* at = std::getenv("KESTREL_TEST_STOP_AT");
    const char* signal = std::getenv("KESTREL_TEST_STOP_SIGNAL");
    if (at == nullptr || signal == nullptr || std::string_view(program_invocation_short_name) != "kestrel-check") {
        return;
    }
    std::string_view wanted(at);
    if (!wanted.starts_with(operation) || wanted.substr(operation.size(), 1) != ":") {
        return;
    }
    wanted.remove_prefix(operation.size() + 1);
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const bool now = operation == "rename" ? name == wanted : name.ends_with(wanted);
    if (now && !sent.exchange(true)) {
        ::kill(::getpid(), std::atoi(signal));
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    stopIfAt("rename", to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int remove(const char* path) noexcept {
    stopIfAt("remove", path);
    static const auto real = next<int (*)(const char*)>("remove");
    return real(path);
}
