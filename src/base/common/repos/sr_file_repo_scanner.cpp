#include "base/common/repos/sr_file_repo_scanner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/common/users/session_controller.h"
#include "base/constant/mds_constant.h"
#include "base/util/domain/input_log.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/file_walk.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/threads/periodic_timer.h"

namespace base::common::repos {

namespace fs = std::filesystem;

namespace {

constexpr char SR_EXTENSION[] = "sr";
constexpr char GIT_DIR[] = ".git";

struct ScannerState {
    ScannerState() {
        // The periodic thread uses both; made first, they are destroyed after this state (whose timer
        // joins that thread) at program exit.
        util::logging::debugLogger();
        users::SessionController::defaultUser();
    }

    // Guards the published map only; nothing else is done while it is held.
    std::mutex mapMtx;
    std::shared_ptr<const SrFolderMap> srFileRepos = std::make_shared<const SrFolderMap>();
    std::atomic<bool> isRefreshing{false};

    std::mutex observerMtx;
    SrFileRepoScanner::ScanObserver observer;

    util::threads::PeriodicTimer timer;
};

ScannerState& state() {
    static ScannerState instance;
    return instance;
}

std::shared_ptr<const SrFolderMap> published() {
    auto& s = state();
    std::lock_guard lock(s.mapMtx);
    return s.srFileRepos;
}

// Set on the thread of a scan that a check run reads from. Any other scan (the periodic one, a request's) is no
// read of a run, though a server's run may be on meanwhile: what it cannot list is never that run's.
thread_local bool scanForCheck = false;

// What the scan cannot look at: in a scan for a check it is named, and holds no CSR file as far as the scan
// knows; elsewhere the failure ends the scan, which keeps the previous map.
void cannotLookAt(const char* what, const fs::path& path, const std::error_code& ec) {
    if (!scanForCheck || !util::domain::UnreadInputs::enabled()) {
        throw fs::filesystem_error(what, path, ec);
    }
    util::domain::UnreadInputs::addUnreadable(path.string(), ec.message());
}

// The entry's own type, links not followed; an entry that vanished since the listing reads as not_found.
fs::file_status ownStatus(const fs::directory_entry& entry) {
    std::error_code ec;
    fs::file_status status = entry.symlink_status(ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        cannotLookAt("cannot stat entry", entry.path(), ec);
    }
    return ec ? fs::file_status(fs::file_type::not_found) : status;
}

// The folder's listing, or none (an end iterator) when it cannot be opened.
fs::directory_iterator listing(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        cannotLookAt("directory iterator cannot open directory", folder, ec);
    }
    return it;
}

// Steps to the next entry; a listing that fails half-way ends there.
void next(fs::directory_iterator& it, const fs::path& folder) {
    std::error_code ec;
    it.increment(ec);
    if (ec) {
        cannotLookAt("directory iterator cannot advance", folder, ec);
        it = fs::directory_iterator();
    }
}

// A folder of its own (not a link to one) that is not git's metadata.
bool isSearchableFolder(const fs::directory_entry& entry, const fs::file_status& status) {
    return fs::is_directory(status) && entry.path().filename() != GIT_DIR;
}

bool isIgnoredFirstLevel(const fs::path& folder) {
    const auto& ignored = constant::PRODUCT_SR_IGNORED_FOLDERS();
    return std::find(ignored.begin(), ignored.end(), folder.filename().string()) != ignored.end();
}

struct RefreshMark {
    std::atomic<bool>& flag;
    ~RefreshMark() { flag.store(false); }
};

}  // namespace

bool SrFileRepoScanner::start(std::chrono::milliseconds interval) {
    return state().timer.start(interval, [] {
        try {
            refresh();
        } catch (const std::exception&) {
            // Already logged by refresh; the next period tries again.
        }
    });
}

void SrFileRepoScanner::stop() {
    state().timer.stop();
}

bool SrFileRepoScanner::isRunning() {
    return state().timer.isRunning();
}

void SrFileRepoScanner::refresh() {
    auto& s = state();
    std::string workspace;
    try {
        workspace = users::SessionController::defaultUser().currentWorkspacePath();
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("CSR folder scan: no current workspace folder: ") + e.what());
        throw;
    }
    if (s.isRefreshing.exchange(true)) {
        return;
    }
    RefreshMark mark{s.isRefreshing};
    std::error_code ec;
    if (!fs::is_directory(workspace, ec)) {
        return;
    }

    std::shared_ptr<const SrFolderMap> fresh;
    try {
        fresh = std::make_shared<const SrFolderMap>(scanWorkspaceFolder(workspace));
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR("CSR folder scan of " + workspace + " failed, previous result kept: " + e.what());
        throw;
    }
    std::lock_guard lock(s.mapMtx);
    s.srFileRepos = std::move(fresh);
}

void SrFileRepoScanner::refreshForCheck() {
    struct ForCheck {
        ForCheck() { scanForCheck = true; }
        ~ForCheck() { scanForCheck = false; }
    } forCheck;
    refresh();
}

SrFolderMap SrFileRepoScanner::srFileRepos() {
    return *published();
}

bool SrFileRepoScanner::hasSrFileRepo(const std::string& folderPath) {
    return published()->contains(folderPath);
}

SrFolderMap SrFileRepoScanner::scanWorkspaceFolder(const fs::path& workspace) {
    ScanObserver observer;
    {
        auto& s = state();
        std::lock_guard lock(s.observerMtx);
        observer = s.observer;
    }
    SrFolderMap found;
    util::domain::InputLog::noteFolder(workspace);
    for (fs::directory_iterator it = listing(workspace); it != fs::directory_iterator(); next(it, workspace)) {
        const fs::directory_entry& entry = *it;
        if (!isSearchableFolder(entry, ownStatus(entry))) {
            continue;
        }
        if (isSrRepo(entry.path())) {
            found.emplace(entry.path().string(), entry.path().filename().string());
        }
        if (observer) {
            observer(entry.path().string());
        }
    }
    return found;
}

bool SrFileRepoScanner::isSrRepo(const fs::path& folder) {
    return scanRepoFolder(folder, [](const fs::path& sub) { return !isIgnoredFirstLevel(sub) && findInFolder(sub); });
}

bool SrFileRepoScanner::scanRepoFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& descend) {
    util::domain::InputLog::noteFolder(folder);
    for (fs::directory_iterator it = listing(folder); it != fs::directory_iterator(); next(it, folder)) {
        const fs::directory_entry& entry = *it;
        const fs::file_status status = ownStatus(entry);
        if (fs::is_regular_file(status)) {
            if (util::files::fileExtension(entry.path()) == SR_EXTENSION) {
                return true;
            }
        } else if (isSearchableFolder(entry, status) && descend(entry.path())) {
            return true;
        }
    }
    return false;
}

bool SrFileRepoScanner::findInFolder(const fs::path& folder) {
    return scanRepoFolder(folder, findInFolder);
}

void SrFileRepoScanner::setScanObserver(ScanObserver observer) {
    auto& s = state();
    std::lock_guard lock(s.observerMtx);
    s.observer = std::move(observer);
}

}  // namespace base::common::repos
