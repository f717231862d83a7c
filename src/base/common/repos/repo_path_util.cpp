/*
 * Rewrites, splits and compares slash-separated paths, and maps each model path to the repository
 * folder and class that declare it. The rewriting overloads that take pattern text fetch compiled
 * patterns from a shared, locked cache and end in the one overload that does the substitution. The
 * splitting helpers differ in whether empty and parameter segments survive, which decides whether
 * segment positions still line up. The owner map is built anew on each call from the model files
 * of the user's repositories.
 */
#include "base/common/repos/repo_path_util.h"

#include <memory>
#include <mutex>
#include <ranges>
#include <stdexcept>
#include <unordered_map>

#include "base/common/model_class_path.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/constant/mds_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace {

// Pattern tables are few and fixed, so compiled patterns are kept; the bound only guards against a
// caller that feeds ever new patterns.
std::shared_ptr<const util::Regex> compiledPattern(const std::string& pattern) {
    static std::mutex mtx;
    static std::unordered_map<std::string, std::shared_ptr<const util::Regex>> cache;
    constexpr std::size_t MAX_CACHED = 256;
    std::lock_guard<std::mutex> lock(mtx);
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        auto regex = std::make_shared<const util::Regex>(pattern);  // throws before anything is stored
        // The whole cache is dropped at the bound, not one entry. Callers hold a shared pointer,
        // so a pattern still in use on another thread survives the clearing.
        if (cache.size() >= MAX_CACHED) {
            cache.clear();
        }
        it = cache.emplace(pattern, std::move(regex)).first;
    }
    return it->second;
}

// Rules run in table order, each on the result of the one before, so a later pattern can match
// text an earlier one inserted. A non-empty replaceStr overrides every replacement in the table.
template <typename Table>
std::string replaceByTable(const Table& patternMap, const std::string& targetStr, const std::string& prefix,
                           const std::string& replaceStr) {
    std::string result = targetStr;
    for (const auto& [pattern, replacement] : patternMap) {
        result = replacePathByRegex(*compiledPattern(pattern), result, prefix,
                                    replaceStr.empty() ? replacement : replaceStr);
    }
    return result;
}

// Keeps empty parts, so joining with "/" restores the text: "/a/" gives "", "a", "", and an empty
// text gives one empty part.
std::vector<std::string> splitKeepEmpty(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

bool isParam(const std::string& part) {
    return part.starts_with(":") || part.starts_with("${");
}

// The text to find must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Stepping past the inserted text keeps a replacement that contains the searched text from
        // being replaced again.
        pos += to.size();
    }
}

}  // namespace

// Replaces each match together with the prefix right before it, so the replacement must bring the
// prefix back itself. With pattern "[0-9]+", prefix "/" and replacement "/:id", "/a/12/b" matches
// at 3, is cut from 2 and becomes "/a/:id/b". The replacement is inserted literally, without group
// references.
std::string replacePathByRegex(const util::Regex& pattern, const std::string& targetStr, const std::string& prefix,
                               const std::string& replaceStr) {
    std::string out;
    std::size_t copied = 0;
    bool replaced = false;
    for (const util::RegexMatch& match : pattern.findAll(targetStr)) {
        if (match.length() == 0) {
            continue;
        }
        const std::size_t pos = match.position();
        // The first test also keeps the subtraction in the second from wrapping below zero when a
        // match lies nearer the start than the prefix is long.
        if (pos < copied + prefix.size() || targetStr.compare(pos - prefix.size(), prefix.size(), prefix) != 0) {
            continue;  // not preceded by the prefix (or the prefix overlaps an earlier replacement)
        }
        const std::size_t start = pos - prefix.size();
        out.append(targetStr, copied, start - copied);
        out.append(replaceStr);
        copied = pos + match.length();
        replaced = true;
    }
    if (!replaced) {
        return targetStr;
    }
    out.append(targetStr, copied, std::string::npos);
    return out;
}

std::string replacePathByRegex(const std::string& pattern, const std::string& targetStr, const std::string& prefix,
                               const std::string& replaceStr) {
    return replacePathByRegex(*compiledPattern(pattern), targetStr, prefix, replaceStr);
}

std::string replacePathByRegex(const constant::ConstantMap<std::string>& patternMap, const std::string& targetStr,
                               const std::string& prefix, const std::string& replaceStr) {
    return replaceByTable(patternMap, targetStr, prefix, replaceStr);
}

std::string replacePathByRegex(const std::vector<std::pair<std::string, std::string>>& patternMap,
                               const std::string& targetStr, const std::string& prefix, const std::string& replaceStr) {
    return replaceByTable(patternMap, targetStr, prefix, replaceStr);
}

std::string translatePath(const std::string& path, bool useRegex) {
    if (useRegex) {
        return replacePathByRegex(constant::PATH_PATTERN_MAP(), path);
    }
    // Turns "/a/${id}" into "/a/:id". Every "}" is removed, including one that closes no "${".
    std::string out = path;
    replaceAll(out, "${", ":");
    replaceAll(out, "}", "");
    return out;
}

// Slashes stay, so "/a/:id/b" becomes "/a//b" and the other segments keep their positions.
std::string getPathWithoutParam(const std::string& path) {
    const std::vector<std::string> parts = splitKeepEmpty(path);
    // A parameter segment is left empty between its slashes.
    return util::stringConcat(parts | std::views::transform([](const std::string& part) {
                                  return isParam(part) ? std::string_view() : std::string_view(part);
                              }),
                              "/");
}

// Drops empty parts but keeps parameters: "/a//:id/" gives "a" and ":id".
std::vector<std::string> splitPathDropEmpty(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        // When no slash is left this moves start past the size, which ends the loop.
        start = slash + 1;
    }
    return parts;
}

// Drops parameters as well as empty parts, so "/a/:id/b" gives "a" and "b" and positions no longer
// match the path's.
std::vector<std::string> getPathSegments(const std::string& path) {
    std::vector<std::string> out;
    for (std::string& part : splitKeepEmpty(path)) {
        if (!part.empty() && !isParam(part)) {
            out.push_back(std::move(part));
        }
    }
    return out;
}

bool compareRegexPaths(const std::string& path1, const std::string& path2) {
    const std::vector<std::string> a = splitKeepEmpty(path1);
    const std::vector<std::string> b = splitKeepEmpty(path2);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i] != "*" && b[i] != "*") {
            return false;
        }
    }
    return true;
}

bool isDevInterface(const std::string& value) {
    return value.starts_with("bmc.dev");
}

PathOwnerMap getPathOwner(users::User& user) {
    PathOwnerMap owners;
    for (const auto& [repoName, repoPath] : user.getRepoPaths()) {
        util::json::FastJsonObject model;
        // The try sits inside the loop so that a failure costs only this repository's paths, not
        // the whole map.
        try {
            const std::string modelFile = util::files::FileOperate::pathJoin({repoPath, "mds/model.json"});
            if (!util::files::FileOperate::isRegularFileNoFollow(modelFile)) {
                continue;
            }
            auto [ok, parsed] = util::json::FastJsonObject::tryParse(std::filesystem::path(modelFile), true);
            if (!ok) {
                continue;
            }
            model = parsed;
        } catch (const std::runtime_error&) {
            continue;  // unreadable, or behind a symbolic link
        }
        std::filesystem::path normal = std::filesystem::path(repoPath).lexically_normal();
        std::string folderName = normal.filename().string();
        if (folderName.empty()) {
            folderName = normal.parent_path().filename().string();  // "…/repo/" keeps an empty last part
        }
        for (const auto& [className, path] : getPathsFromModel(model, repoName)) {
            // When several models declare one path, the repository visited last owns it. The owner
            // is named by its folder, which need not equal repoName.
            owners[path] = {folderName, className};
        }
    }
    return owners;
}

PathOwnerMap getPathOwner(const httplib::Request& req) {
    return getPathOwner(users::SessionController::getUser(req));
}

}  // namespace base::common::repos
