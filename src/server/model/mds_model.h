#pragma once
// The MDS files of the component repositories ("apps") of the current workspace: list them, read one
// app's data, create an app (a new git repository with its "mds" folder), replace an app's MDS data
// and list the app names.
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/http/request_object.h"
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
    // One item file of a save: its new text, or nothing when the file goes.
    struct MdsWrite {
        std::filesystem::path file;
        std::optional<std::string> text;
    };

    // Makes the app's folder with its "mds" folder, a git repository unless it is one already.
    static void createAppDir(const std::filesystem::path& dir, const std::string& appName);
    // The writes of "config" into the app folder, every item checked first: an item of another kind than an
    // object (400 naming it), a file that is no regular file (400 naming it), a config of no item at all.
    std::vector<MdsWrite> planMds(const base::common::http::RequestObject& config,
                                  const std::filesystem::path& appDir) const;
    static void saveMds(const std::vector<MdsWrite>& writes);
    base::util::json::FastJsonObject getAppMdsData(const std::string& appName,
                                                   const std::filesystem::path& appDir) const;
    const httplib::Request& request_;
};

}  // namespace server::model
