#include "base/common/model_class_path.h"

#include <set>

#include "base/common/repo_path_util.h"
#include "base/common/request_exception.h"

namespace base::common {

namespace {

constexpr std::string_view PARENT_MARK = ":parent";

}  // namespace

std::map<std::string, std::string> getPathsFromModel(const util::FastJsonObject& model, const std::string& repoName,
                                                     bool useRegex) {
    std::map<std::string, std::string> paths;
    for (const std::string& className : model.getKeys()) {
        if (!model.hasKey(className, util::JsonKind::Object)) {
            continue;
        }
        const util::FastJsonObject classObj = model.getChild(className);
        if (!classObj.hasKey("path", util::JsonKind::String)) {
            continue;
        }
        std::string path = classObj.getString("path");
        std::set<std::string> visited{className};
        std::string current = className;
        while (path.starts_with(PARENT_MARK)) {
            const util::FastJsonObject currentObj = model.getChild(current, false);
            if (!currentObj.hasKey("parent", util::JsonKind::String)) {
                break;
            }
            current = currentObj.getString("parent");
            if (!visited.insert(current).second) {
                throw RequestException("Path parent loop in " + repoName + "/mds/model.json", 500);
            }
            const util::FastJsonObject parentObj = model.getChild(current, false);
            if (!parentObj.hasKey("path", util::JsonKind::String)) {
                break;
            }
            path = parentObj.getString("path") + path.substr(PARENT_MARK.size());
        }
        if (path.starts_with(PARENT_MARK)) {
            continue;
        }
        paths[className] = translatePath(path, useRegex);
    }
    return paths;
}

}  // namespace base::common
