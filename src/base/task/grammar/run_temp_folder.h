#pragma once
// The helper-script files of one check run of the server (duplicate-key and extension-rule input and
// output) in a folder of their own, "check_XXXXXX.tmp" in the data directory's temp folder, beside a lock
// "check_XXXXXX.lock" that the run holds while it lives. A run that ends removes both; what a killed run
// left is told from a live run's files by its lock being free, and removed at the server's start and at
// the start of each check.
#include <filesystem>
#include <string>
#include <vector>

#include "base/util/files/file_lock.h"

namespace base::task::grammar {

class RunTempFolder {
  public:
    static constexpr char PREFIX[] = "check_";
    static constexpr char LOCK_SUFFIX[] = ".lock";
    static constexpr char FOLDER_SUFFIX[] = ".tmp";

    // Removes what ended runs left in `parent`, makes this run's folder and lock there and has the helper
    // scripts' temp files made in the folder (setScriptTempRoot). When that fails (the failure is logged)
    // they are made in `parent` itself.
    explicit RunTempFolder(const std::filesystem::path& parent);
    // The scripts' files go back to `parent`; the folder is removed, then the lock.
    ~RunTempFolder();
    RunTempFolder(const RunTempFolder&) = delete;
    RunTempFolder& operator=(const RunTempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return folder_; }

    // Removes from `parent` the folders and locks of runs whose lock nobody holds. With `looseFiles` (at
    // start, before any run) also the script files that a server which put them straight into `parent`
    // left there when it was killed. And the folders "<prefix>XXXXXX" of `leftFolders`' prefixes: the start
    // sweep's of other work whose folders no live work of the data folder can hold (an earlier server's).
    static void removeEnded(const std::filesystem::path& parent, bool looseFiles,
                            const std::vector<std::string>& leftFolders = {});

  private:
    std::string stem_;
    std::filesystem::path folder_;
    util::files::FileLock lock_;
};

}  // namespace base::task::grammar
