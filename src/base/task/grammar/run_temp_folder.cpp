/*
 * Gives a check run a private folder guarded by a lock file and clears up what dead runs left. The
 * constructor sweeps first, creates a lock under a pending name, takes it, renames it to the name
 * the sweep looks for, and only then makes the folder and points the scripts at it. The path
 * without suffix, stem_, ties lock and folder together and doubles as the sign of success: when it
 * is empty the destructor does nothing. removeEnded collects such stems from the directory and
 * leaves the test of their locks to removeUnlockedRuns.
 */
#include "base/task/grammar/run_temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/task/grammar/python_script.h"
#include "base/util/files/temp_name.h"
#include "base/util/logging/bmc_kestrel_logger.h"

namespace base::task::grammar {

namespace fs = std::filesystem;

namespace {

using util::files::isTempName;
using util::files::TEMP_NAME_RANDOM_PART;

// A lock is made under this name and renamed once it is held, so no sweep ever finds it free.
constexpr char PENDING_MARK[] = ".";
// The names a server gave the scripts' files when it put them straight into the temp folder.
constexpr const char* LOOSE_PREFIXES[] = {"dup_key_in_", "dup_key_out_", "ext_items_", "ext_data_", "ext_out_"};

bool isLooseScriptFile(const std::string& name) {
    return std::any_of(std::begin(LOOSE_PREFIXES), std::end(LOOSE_PREFIXES),
                       [&name](const char* prefix) { return isTempName(name, prefix); });
}

// The name a lock has until it is held.
std::string pendingPrefix() {
    std::string prefix(PENDING_MARK);
    prefix.append(RunTempFolder::PREFIX);
    return prefix;
}

std::string pendingLockTemplate() {
    return util::files::tempNameTemplate(pendingPrefix(), RunTempFolder::LOCK_SUFFIX);
}

}  // namespace

RunTempFolder::RunTempFolder(const fs::path& parent) {
    // A pending lock may belong to another run that has created it but not taken it yet, so this
    // sweep passes false and leaves such files alone.
    removeEnded(parent, false);
    std::string pending;
    try {
        fs::create_directories(parent);
        pending = (parent / pendingLockTemplate()).string();
        // mkostemps replaces the X's inside the string itself, so pending holds the real name
        // afterwards; the suffix length, 5 for ".lock", tells it where they end.
        const int fd = ::mkostemps(pending.data(), static_cast<int>(std::strlen(LOCK_SUFFIX)), O_CLOEXEC);
        if (fd < 0) {
            pending.clear();
            throw std::system_error(errno, std::generic_category(), "cannot create a lock in " + parent.string());
        }
        ::close(fd);
        lock_ = util::files::FileLock(pending);
        // Drops the leading mark: ".check_ab12CD.lock" becomes "check_ab12CD.lock", which gives
        // the stem "check_ab12CD" and the folder "check_ab12CD.tmp".
        const fs::path held = parent / fs::path(pending).filename().string().substr(std::strlen(PENDING_MARK));
        fs::rename(pending, held);
        pending.clear();
        stem_ = held.string().substr(0, held.string().size() - std::strlen(LOCK_SUFFIX));
        const std::string folder = stem_ + FOLDER_SUFFIX;
        if (::mkdir(folder.c_str(), 0700) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + folder);
        }
        folder_ = folder;
        setScriptTempRoot(folder_);
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(std::string("the check run keeps its script files in the temp folder: ") + e.what());
        // Which name is on disk depends on how far the constructor got: the pending one up to the
        // rename, the stem's lock after it. Clearing stem_ at the end turns the destructor into a
        // no-op.
        std::error_code ec;
        if (!pending.empty()) {
            fs::remove(pending, ec);
        }
        if (!stem_.empty()) {
            fs::remove(stem_ + LOCK_SUFFIX, ec);
        }
        lock_.release();
        stem_.clear();
    }
}

RunTempFolder::~RunTempFolder() {
    if (stem_.empty()) {
        return;
    }
    // The root is reset before the folder goes, so that no new script file is directed into a
    // folder being deleted.
    setScriptTempRoot("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
    // The lock goes last: until then the folder belongs to a live run.
    fs::remove(stem_ + LOCK_SUFFIX, ec);
}

void RunTempFolder::removeEnded(const fs::path& parent, bool looseFiles, const std::vector<std::string>& leftFolders) {
    std::error_code ec;
    std::vector<std::string> stems;
    const std::string pending = pendingPrefix();
    // A missing or unreadable parent sets ec and ends the loop at once; stems found before a
    // failing increment are still handled below.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (looseFiles && (isLooseScriptFile(name) || isTempName(name, pending, RunTempFolder::LOCK_SUFFIX))) {
            std::error_code removeEc;
            fs::remove_all(it->path(), removeEc);
            continue;
        }
        std::error_code typeEc;
        if (std::any_of(leftFolders.begin(), leftFolders.end(),
                        [&name](const std::string& prefix) { return isTempName(name, prefix); }) &&
            fs::is_directory(it->symlink_status(typeEc))) {
            std::error_code removeEc;
            fs::remove_all(it->path(), removeEc);
            DEBUG_LOG_INFO("removed the work folder an earlier server left: " + it->path().string());
            continue;
        }
        if (isTempName(name, PREFIX, LOCK_SUFFIX) || isTempName(name, PREFIX, FOLDER_SUFFIX)) {
            // Cuts the suffix off, so a lock and its folder give the same stem, which is listed
            // once; a folder found without its lock still yields one.
            const std::string stem = (parent / name.substr(0, std::strlen(PREFIX) + TEMP_NAME_RANDOM_PART)).string();
            if (std::find(stems.begin(), stems.end(), stem) == stems.end()) {
                stems.push_back(stem);
            }
        }
    }
    util::files::removeUnlockedRuns(stems, LOCK_SUFFIX, [](const std::string& stem) {
        std::error_code removeEc;
        fs::remove_all(stem + FOLDER_SUFFIX, removeEc);
        DEBUG_LOG_INFO("removed the script files of an ended check run: " + stem);
    });
}

}  // namespace base::task::grammar
