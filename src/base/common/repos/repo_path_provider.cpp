/*
 * Keeps one process-wide provider behind a mutex: setting moves a new shared pointer into the slot
 * and getting returns a copy of it, so a provider already fetched outlives its replacement.
 */
#include "base/common/repos/repo_path_provider.h"

#include <mutex>
#include <utility>

namespace base::common::repos {

namespace {

struct ProviderSlot {
    std::mutex mtx;
    std::shared_ptr<RepoPathProvider> provider;
};

// The function-local static is built on first use, so registration works even during static
// initialisation.
ProviderSlot& slot() {
    static ProviderSlot instance;
    return instance;
}

}  // namespace

void setDefaultRepoPathProvider(std::shared_ptr<RepoPathProvider> provider) {
    std::lock_guard lock(slot().mtx);
    slot().provider = std::move(provider);
}

std::shared_ptr<RepoPathProvider> getDefaultRepoPathProvider() {
    std::lock_guard lock(slot().mtx);
    return slot().provider;
}

}  // namespace base::common::repos
