#pragma once
// The one exception type of the SQLite binding.
#include <stdexcept>
#include <string>
#include <string_view>

namespace base::sqlite {

class SqlException : public std::runtime_error {
  public:
    SqlException() : std::runtime_error("") {}
    explicit SqlException(const std::string& message) : std::runtime_error(message) {}

    virtual std::string getClassName() const { return "SqlException"; }
    std::string getMessage() const { return what(); }
    // "SqlException: " + message, the form the data-access classes report.
    std::string toString() const { return getClassName() + ": " + what(); }
};

// True when `message`, a failure of a statement on the database file `dbPath`, comes from a full
// disk: SQLite's "database or disk is full", or its "disk I/O error" while the file system that
// holds the file has no free block left.
bool isDiskFull(std::string_view message, const std::string& dbPath);

// Called inside a handler: passes the failure being handled on, unless it is a full disk on the
// database `dbPath` (isDiskFull), which becomes a std::filesystem::filesystem_error "no space left
// on device" naming that file, as failed file writes are reported.
[[noreturn]] void rethrowNamingFullDisk(const std::string& dbPath);

}  // namespace base::sqlite
