#pragma once
// Helpers for resource paths ("/"-separated, variables written ":name" or "${name}"): pattern
// replacement, the two normalisations, parameter stripping, segments, and the owner of each path.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/constant/constant_map.h"
#include "base/util/httplib_fwd.h"
#include "base/util/regex.h"

namespace base::common::users {
class User;
}  // namespace base::common::users

namespace base::common::repos {

// Replaces, in one left-to-right pass without overlap, every non-empty match of `pattern` that is
// immediately preceded by `prefix` (always true for an empty prefix), prefix included, by `replaceStr`.
// Only the match positions change: "/1/12" with "/\d+" and "/*" gives "/*/*". No match: targetStr as is.
// An invalid pattern throws util::RegexError.
std::string replacePathByRegex(const std::string& pattern, const std::string& targetStr, const std::string& prefix = "",
                               const std::string& replaceStr = "");
std::string replacePathByRegex(const util::Regex& pattern, const std::string& targetStr, const std::string& prefix = "",
                               const std::string& replaceStr = "");
// Applies each (pattern, replacement) entry in order to the running result, with replaceStr when it is
// not empty, else with the entry's own replacement.
std::string replacePathByRegex(const constant::ConstantMap<std::string>& patternMap, const std::string& targetStr,
                               const std::string& prefix = "", const std::string& replaceStr = "");
std::string replacePathByRegex(const std::vector<std::pair<std::string, std::string>>& patternMap,
                               const std::string& targetStr, const std::string& prefix = "",
                               const std::string& replaceStr = "");

// useRegex false: every "${" becomes ":" and every "}" is dropped (/a/${Id}/b -> /a/:Id/b).
// useRegex true: PATH_PATTERN_MAP applied (variables and numeric segments -> "*": /a/${Id}/1/b -> /a/*/*/b).
std::string translatePath(const std::string& path, bool useRegex = false);

// Parts starting with ":" or "${" emptied, slashes kept: /a/:x/b/${y} -> /a//b/.
std::string getPathWithoutParam(const std::string& path);
// The non-empty parts that start neither with ":" nor with "${".
std::vector<std::string> getPathSegments(const std::string& path);
// The "/"-separated parts of `path`, empty parts dropped ("a//b/" gives a, b).
std::vector<std::string> splitPathDropEmpty(const std::string& path);
// Same part count, and at each position equal parts or a "*" on either side.
bool compareRegexPaths(const std::string& path1, const std::string& path2);
// Starts with "bmc.dev" (a device-tree interface name).
bool isDevInterface(const std::string& value);

// Resource path -> (owner, class name), where owner is the folder name of the repository whose
// "mds/model.json" declares the path (paths in the plain form of translatePath). Repositories without
// a readable object model are skipped; a later declaration replaces an earlier one. A parent loop in a
// model throws its RequestException (500).
using PathOwnerMap = std::map<std::string, std::pair<std::string, std::string>>;
PathOwnerMap getPathOwner(users::User& user);
PathOwnerMap getPathOwner(const httplib::Request& req);

}  // namespace base::common::repos
