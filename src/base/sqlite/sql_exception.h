#pragma once
// The one exception type of the SQLite binding.
#include <stdexcept>
#include <string>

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

}  // namespace base::sqlite
