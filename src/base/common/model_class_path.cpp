/*
 * Resolves the path of each class by following its chain of parents, putting each parent's path in
 * front until the text no longer starts with ":parent".
 */
#include "base/common/model_class_path.h"

#include <set>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_path_util.h"

namespace base::common {

namespace {

constexpr std::string_view PARENT_MARK = ":parent";

}  // namespace

std::map<std::string, std::string> getPathsFromModel(const util::json::FastJsonObject& model,
                                                     const std::string& repoName, bool useRegex) {
    std::map<std::string, std::string> paths;
    for (const std::string& className : model.getKeys()) {
        if (!model.hasKey(className, util::json::JsonKind::Object)) {
            continue;
        }
        const util::json::FastJsonObject classObj = model.getChild(className);
        if (!classObj.hasKey("path", util::json::JsonKind::String)) {
            continue;
        }
        std::string path = classObj.getString("path");
        // Starts with the class itself, so a class naming itself as parent is caught at the first
        // step.
        std::set<std::string> visited{className};
        std::string current = className;
        while (path.starts_with(PARENT_MARK)) {
            const util::json::FastJsonObject currentObj = model.getChild(current, false);
            if (!currentObj.hasKey("parent", util::json::JsonKind::String)) {
                break;
            }
            current = currentObj.getString("parent");
            if (!visited.insert(current).second) {
                throw http::RequestException("Path parent loop in " + repoName + "/mds/model.json", 500);
            }
            const util::json::FastJsonObject parentObj = model.getChild(current, false);
            if (!parentObj.hasKey("path", util::json::JsonKind::String)) {
                break;
            }
            // With A ":parent/a" under B ":parent/b" under C "/c", the path grows from ":parent/a"
            // to ":parent/b/a" and then "/c/b/a", where the loop ends.
            path = parentObj.getString("path") + path.substr(PARENT_MARK.size());
        }
        // The loop was left by a break, for want of a "parent" or of the parent's "path", so the
        // mark still stands and the class is left out.
        if (path.starts_with(PARENT_MARK)) {
            continue;
        }
        paths[className] = repos::translatePath(path, useRegex);
    }
    return paths;
}

}  // namespace base::common
