#pragma once
// The MDS files of the component repositories ("apps") of the current workspace: list them, read one
// app's data, create an app (a new git repository with its "mds" folder), replace an app's MDS data
// and list the app names.
#include <httplib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace server::model {

class MdsModel {
  public:
    explicit MdsModel(const httplib::Request& req) : request_(req) {}

    // (apps sorted by lower-cased id, (repository + "/mds", item key) of item files that do not parse).
    std::pair<std::vector<base::util::json::FastJsonObject>, std::vector<std::pair<std::string, std::string>>>
    getMdsItems() const;
    base::util::json::FastJsonObject getMdsItem(const std::string& repoName) const;
    // Read the request body themselves; return the app's name.
    std::string createApp() const;
    std::string updateMds() const;
    std::vector<std::string> getAppNames(const std::string& includeStr) const;

    // Refuses (400 REPO_INVALID_NAME) names that are no single plain folder name, before anything is
    // created or deleted.
    static void checkAppName(const std::string& name);

  private:
    std::filesystem::path createAppDir(const std::string& appName) const;
    // Writes the item objects of "config" into the app folder, every file checked before the first is written.
    void saveMds(const base::util::json::FastJsonObject& config, const std::filesystem::path& appDir) const;
    base::util::json::FastJsonObject getAppMdsData(const std::string& appName,
                                                   const std::filesystem::path& appDir) const;
    const httplib::Request& request_;
};

}  // namespace server::model
