#pragma once
// Measuring and casing tests of one resource URI of an interface mapping file. The rules read
// prefixCheck first and call the other checks only when the URI starts with its type's prefix.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace base::task::shared_checks {

class MappingUriCheck {
  public:
    // fileType: "redfish", "cli", "snmp" or "web_backend"; any other type has the empty prefix.
    MappingUriCheck(std::string uri, std::string fileType);

    // The URI starts with the prefix of its file type (always true for the empty prefix).
    bool prefixCheck = false;

    // (1 to 128 bytes, the length in bytes as decimal text).
    std::pair<bool, std::string> checkAndGetUriLength() const;
    // (no inner segment is empty, number of "/"-separated segments). A trailing "/" adds an empty
    // last segment and is allowed.
    std::pair<bool, std::int64_t> checkAndGetSegmentsCount() const;
    // Every segment after the prefix is PascalCase; segments holding ":" (dynamic parameters) are exempt.
    bool checkPascalCasePath() const;

    // The names of the dynamic parameters, in order: ":id" and "Port:id" give "id", ":" gives "".
    static std::vector<std::string> getDynamicParamsFromUri(const std::string& uri);
    static bool hasDynamicParam(const std::string& uri);
    // An upper-case ASCII letter, then ASCII letters and digits.
    static bool isPascalCase(const std::string& str);
    // A lower-case ASCII letter, then ASCII letters and digits.
    static bool isCamelCase(const std::string& str);

  private:
    static std::string getUriPrefix(const std::string& fileType);
    // The text after as many bytes as the prefix has; empty when the URI is not longer than the prefix.
    std::string getUriWithoutPrefix() const;

    std::string uri_;
    std::int64_t uriLength_ = 0;
    std::string fileType_;
    std::string uriPrefix_;
};

}  // namespace base::task::shared_checks
