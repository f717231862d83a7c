/*
 * Tests a resource URI for prefix, length, segments and casing, working on bytes and ASCII ranges
 * without regular expressions. The constructor derives the length and the prefix once, and the
 * const checks only read them. Segment checks share one splitter that keeps empty parts, and each
 * caller decides what an empty part means. The static helpers need no instance and work on any
 * text passed in.
 */
#include "base/task/shared_checks/mapping_uri_check.h"

#include <algorithm>
#include <string_view>

namespace base::task::shared_checks {

namespace {

constexpr std::size_t MAX_URI_LENGTH = 128;

// "^[A-Z][a-zA-Z0-9]*$" and "^[a-z][a-zA-Z0-9]*$" matched whole, by hand: asked for every URI segment.
bool firstThenAlnum(std::string_view word, char first, char last) {
    // The empty test must come first, since front() on an empty view is undefined.
    if (word.empty() || word.front() < first || word.front() > last) {
        return false;
    }
    return std::all_of(word.begin() + 1, word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Split at every separator, empty parts kept: "/a//b" -> "", "a", "", "b".
std::vector<std::string> splitKeepEmpty(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        // After a trailing separator start equals the text size; find then reports nothing and
        // substr gives the empty last part. Even empty text gives one part, so the result is never
        // empty.
        start = pos + 1;
    }
}

}  // namespace

// Members are initialised in declaration order, so uriLength_ and uriPrefix_ read the members
// already moved into, not the emptied parameters. Reordering the declarations would break this.
MappingUriCheck::MappingUriCheck(std::string uri, std::string fileType)
    : uri_(std::move(uri)),
      uriLength_(static_cast<std::int64_t>(uri_.size())),
      fileType_(std::move(fileType)),
      uriPrefix_(getUriPrefix(fileType_)) {
    prefixCheck = uri_.starts_with(uriPrefix_);
}

// Only the redfish prefix ends in a slash. "/cli/v1/Fan" therefore leaves "/Fan", whose empty
// first part checkPascalCasePath skips.
std::string MappingUriCheck::getUriPrefix(const std::string& fileType) {
    if (fileType == "redfish") {
        return "/redfish/v1/";
    }
    if (fileType == "cli") {
        return "/cli/v1";
    }
    if (fileType == "snmp") {
        return "/snmp";
    }
    if (fileType == "web_backend") {
        return "/UI/Rest";
    }
    return "";
}

// Cuts by length without comparing the text, so the result is meaningful only when prefixCheck is
// true.
std::string MappingUriCheck::getUriWithoutPrefix() const {
    if (uri_.size() <= uriPrefix_.size()) {
        return "";
    }
    return uri_.substr(uriPrefix_.size());
}

// The length is returned even when the test fails: 128 bytes give (true, "128") and 129 give
// (false, "129").
std::pair<bool, std::string> MappingUriCheck::checkAndGetUriLength() const {
    const bool ok = uriLength_ > 0 && uriLength_ <= static_cast<std::int64_t>(MAX_URI_LENGTH);
    return {ok, std::to_string(uriLength_)};
}

// "/a//b" splits into "", "a", "", "b" and gives (false, 3); "/a/" gives (true, 2).
std::pair<bool, std::int64_t> MappingUriCheck::checkAndGetSegmentsCount() const {
    const std::vector<std::string> parts = splitKeepEmpty(uri_, '/');
    bool ok = true;
    // The part before the first "/" is no segment, and an empty last part (trailing "/") is allowed.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) {
            ok = false;
            break;
        }
    }
    return {ok, static_cast<std::int64_t>(parts.size()) - 1};
}

bool MappingUriCheck::checkPascalCasePath() const {
    for (const std::string& part : splitKeepEmpty(getUriWithoutPrefix(), '/')) {
        // Empty segments are left to checkAndGetSegmentsCount, so a doubled slash does not count
        // as a casing error here.
        if (part.empty() || part.find(':') != std::string::npos) {
            continue;
        }
        if (!isPascalCase(part)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> MappingUriCheck::getDynamicParamsFromUri(const std::string& uri) {
    std::vector<std::string> params;
    if (uri.empty()) {
        return params;
    }
    // Each "/" part with a ":" gives the text after its first ":" up to the next one; read in place, as
    // the rules ask for every interface.
    const std::string_view text(uri);
    std::size_t start = 0;
    // The bound includes the text size so that an empty part after a trailing slash is still
    // visited; the last part sets start past it and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(start, end - start);
        if (const std::size_t colon = part.find(':'); colon != std::string_view::npos) {
            const std::string_view rest = part.substr(colon + 1);
            // When no second colon follows, find gives npos and substr keeps the whole rest.
            // "Port:x:y" gives "x".
            params.emplace_back(rest.substr(0, rest.find(':')));
        }
        start = end + 1;
    }
    return params;
}

bool MappingUriCheck::hasDynamicParam(const std::string& uri) {
    return !getDynamicParamsFromUri(uri).empty();
}

// Runs of capitals and single letters pass, as in "CPU" or "A"; an underscore or an empty text
// fails.
bool MappingUriCheck::isPascalCase(const std::string& str) {
    return firstThenAlnum(str, 'A', 'Z');
}

bool MappingUriCheck::isCamelCase(const std::string& str) {
    return firstThenAlnum(str, 'a', 'z');
}

}  // namespace base::task::shared_checks
