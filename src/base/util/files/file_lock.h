#pragma once
// An exclusive advisory lock on a file (flock), held from construction until release or
// destruction. The descriptor is close-on-exec, so no started program ever inherits the lock, and
// the kernel drops it when the holder dies however it ends.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace base::util::files {

class FileLock {
  public:
    // Holds nothing.
    FileLock() = default;
    // Creates the file when missing (a folder can be locked too) and waits for the lock. `onWait` runs once, before
    // waiting, when another holder has it. Throws std::filesystem::filesystem_error when the file cannot be opened.
    explicit FileLock(const std::filesystem::path& path, const std::function<void()>& onWait = {});
    // The lock when nobody holds it; nothing when it is held or the file cannot be opened.
    // Never creates the file.
    static std::optional<FileLock> tryExisting(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    void release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// For each run stem whose lock file (`stem + lockSuffix`) is missing or held by nobody: `removeRun(stem)`, then
// the lock file, the lock held meanwhile. What runs that no longer run left goes; a live run keeps its own.
void removeUnlockedRuns(const std::vector<std::string>& stems, const std::string& lockSuffix,
                        const std::function<void(const std::string& stem)>& removeRun);

}  // namespace base::util::files
