/*
 * Each check throws BadRequestException for a value it refuses and returns silently otherwise; an
 * empty value passes all three, and no state is kept between calls.
 */
#include "server/model/request_value.h"

#include <string_view>

#include "base/common/http/request_exception.h"
#include "base/util/git/git_branch_name.h"

namespace server::model {

namespace {

bool isSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alpha || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// "<scheme>://...", as git tells a URL.
bool isUrl(std::string_view address) {
    std::size_t i = 0;
    if (address.empty() || !isSchemeChar(address[0], true)) {
        return false;
    }
    while (++i < address.size() && address[i] != ':') {
        if (!isSchemeChar(address[i], false)) {
            return false;
        }
    }
    // Without a ":" the loop ends with i at the size; substr then gives an empty view, and the
    // answer is false.
    return address.substr(i).starts_with("://");
}

// Git reads an address that is no URL as a local path when it holds no ":" or a "/" comes before its first
// ":", and as scp-like "host:path" otherwise.
bool isRelativeLocalPath(std::string_view address) {
    if (address.empty() || isUrl(address)) {
        return false;
    }
    const std::size_t colon = address.find(':');
    const std::size_t slash = address.find('/');
    // "a/b:c" is local (slash at 1, colon at 3), "host:a/b" is not (colon at 4, slash at 6).
    const bool local = colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
    return local && address.front() != '/';
}

}  // namespace

void checkNoLeadingDash(const std::string& value) {
    if (!value.empty() && value.front() == '-') {
        throw base::common::http::BadRequestException("String contains special character '-'");
    }
}

void checkBranchName(const std::string& branch) {
    checkNoLeadingDash(branch);
    if (!branch.empty() && !base::util::git::isValidGitBranchName(branch)) {
        throw base::common::http::BadRequestException(base::util::git::invalidBranchNameMessage(branch));
    }
}

void checkNotRelativeAddress(const std::string& key, const std::string& address) {
    if (isRelativeLocalPath(address)) {
        // The key is joined into the text here, while the address is passed separately to fill
        // "1%".
        throw base::common::http::BadRequestException(
            "Invalid '" + key + "' in request body: '1%' is a relative path: give a URL or an absolute path",
            {address});
    }
}

}  // namespace server::model
