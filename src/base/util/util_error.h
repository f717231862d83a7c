#pragma once
// The failures of the shared helpers that the user of their caller is to see: a value a helper refuses
// (a character that must not reach a command line, an option-like value, a missing file) or an
// operation that failed (git, conan, the YAML conversion, finding the data root, a stored status).
// The helpers know nothing of requests; where request handling catches one, it answers it as the
// request error it stands for: a refusal 400, a failure 500, with the message and no data
// (base::common::http::withRequestErrors).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace base::util {

class UtilError : public std::runtime_error {
  public:
    enum class Kind : std::uint8_t {
        refused,  // the caller's value is not acceptable
        failed,   // the operation itself failed
    };

    UtilError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    static UtilError refused(const std::string& message) { return UtilError(Kind::refused, message); }
    static UtilError failed(const std::string& message) { return UtilError(Kind::failed, message); }

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace base::util
