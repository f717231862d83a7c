#pragma once
// One server per data folder: two servers on one HOME would share the databases and a check run's scratch
// file, and corrupt each other's runs. A server holds its data folder from before it opens a database
// until it ends; the kernel drops the hold when the process dies, however it dies, so a killed server
// never keeps the next one out. kestrel-check runs keep their own lock (on cli_data) and take no part.
#include <filesystem>

namespace server {

class DataFolderLock {
  public:
    // The lock file below the data folder of HOME.
    static std::filesystem::path lockFile();

    // Holds the data folder of HOME (created when missing) until the object ends. Throws std::runtime_error
    // naming the folder and the process id of the server that holds it.
    DataFolderLock();
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace server
