#pragma once
// Finds the top-level folders of the current workspace that hold CSR files (extension "sr") anywhere below
// them, so that product CSR repositories are recognised even when their names do not say so.
//
// The result is a map folder path -> folder name. A refresh builds a complete new map without holding the
// lock and swaps it in only when the scan succeeded: a reader during a refresh gets the previous complete
// map, and a failed scan leaves it in place. The walk never follows symbolic links (to folders or files)
// and never enters ".git", so a link to "/" or a link loop in a cloned repository cannot hang it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace base::common::repos {

// Folder path (the workspace path joined with the folder name, as the directory listing gives it) ->
// folder name.
using SrFolderMap = std::map<std::string, std::string>;

class SrFileRepoScanner {
  public:
    SrFileRepoScanner() = delete;

    // Pause between two periodic scans.
    static constexpr std::chrono::milliseconds SCAN_INTERVAL = std::chrono::minutes(2);

    // Starts the periodic scan: a refresh at once, then one `interval` after the end of each. A failed
    // refresh is logged and the next period tries again. False when the scan already runs.
    static bool start(std::chrono::milliseconds interval = SCAN_INTERVAL);
    // Stops the periodic scan and waits for a scan in progress; nothing when it does not run. Programs call
    // it before they exit; tests between cases.
    static void stop();
    static bool isRunning();

    // Scans the default user's current workspace now. Returns at once, leaving the map as it is, while
    // another refresh runs or when the folder does not exist. A failing listing is logged, leaves the
    // previous map in place and is rethrown (std::filesystem::filesystem_error).
    static void refresh();
    // The same for a check run that reads the repositories the scan finds (kestrel-check's): a folder the scan
    // cannot look at is named as the run's unread input and holds no CSR file as far as the scan knows, and the
    // scan goes on. Any other scan, one meeting a server's check run too, fails as refresh says.
    static void refreshForCheck();

    // A copy of the last complete result.
    static SrFolderMap srFileRepos();
    // Whether folderPath is a key of the last complete result (no copy).
    static bool hasSrFileRepo(const std::string& folderPath);

    // The CSR folders among the top-level folders of the workspace (plain files, links and ".git" are
    // never entries). Throws the file system's error when a folder cannot be listed (but in refreshForCheck).
    static SrFolderMap scanWorkspaceFolder(const std::filesystem::path& workspace);
    // True when the folder holds a file with the extension "sr" (exact, lower case) at any depth, except
    // inside its own first-level folders "temp" and "test".
    static bool isSrRepo(const std::filesystem::path& folder);
    // One level of the search, in listing order: true at the first regular file with the extension "sr" or
    // the first real sub-folder (not a link, not ".git") for which `descend` answers true.
    static bool scanRepoFolder(const std::filesystem::path& folder,
                               const std::function<bool(const std::filesystem::path&)>& descend);
    // The search below the first level: every sub-folder is searched, whatever its name.
    static bool findInFolder(const std::filesystem::path& folder);

    // Called on the scanning thread after each top-level folder of a refresh has been checked, with its
    // path. Lets tests pause a scan half-way; empty (the default) calls nothing.
    using ScanObserver = std::function<void(const std::string& folderPath)>;
    static void setScanObserver(ScanObserver observer);
};

}  // namespace base::common::repos
