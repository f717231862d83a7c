#pragma once
// Route handlers shared by the file services: list and changed-files answers, create, update, delete,
// folder rename, compare, revoke, push and pull, each on the repository manager of the service.
#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/rsp_controller.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repos/change_read_failures.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace server::controller {

using ListHandler = std::function<base::common::repo_manager::RepoFilesResult(base::common::users::User&)>;
using DiffHandler = std::function<std::vector<base::common::repos::RepoFileItem>(base::common::users::User&)>;
using SaveHandler = std::function<std::string(base::common::users::User&, const base::util::json::FastJsonObject&)>;
using PushHandler =
    std::function<std::pair<bool, std::string>(const httplib::Request&, const base::util::json::FastJsonObject&)>;

class RepoFilesController {
  public:
    explicit RepoFilesController(const base::common::repo_manager::RepoManager& manager) : manager(manager) {}
    virtual ~RepoFilesController() = default;

    static void handleQuery(base::common::http::HttpContext& context, const ListHandler& handler, bool verbose = true);
    static void handleMergeQuery(base::common::http::HttpContext& context, const ListHandler& handler,
                                 bool verbose = true);
    static void handleDiff(base::common::http::HttpContext& context, const DiffHandler& handler);
    // The changed-files answer of `changes`; when git could not read some repositories, 400 naming each one
    // with git's reason, the changes of the others as its data.
    static void answerChanges(base::common::http::HttpContext& context, const base::util::json::JsonValue& changes,
                              const base::common::repos::ChangeReadFailures::List& unread);
    static void handleFileSave(base::common::http::HttpContext& context, const SaveHandler& handler);
    static void handlePush(base::common::http::HttpContext& context, const PushHandler& handler);
    static void processPullResult(base::common::http::HttpContext& context, bool ok,
                                  const std::map<std::string, bool>& results, const std::string& message,
                                  bool groupByRepo = false);

    static base::util::json::FastJsonArray fileItemsToJson(const std::vector<base::common::repos::RepoFileItem>& items);
    static base::util::json::FastJsonArray formatFileItems(const std::vector<base::common::repos::RepoFileItem>& items);
    static base::util::json::FastJsonObject formatModelDefs(base::common::http::HttpContext& context);
    static base::util::json::FastJsonArray parseInvalidJsonFiles(
        const std::vector<std::pair<std::string, std::string>>& invalidFiles);
    // The pull answer object.
    static base::util::json::FastJsonObject pullAnswer(const std::map<std::string, bool>& results, bool groupByRepo);

    void handleFileCreateDefault(base::common::http::HttpContext& context) const;
    void handleFileUpdateDefault(base::common::http::HttpContext& context) const;
    void handleFileDeleteDefault(base::common::http::HttpContext& context) const;
    void handleFolderRenameDefault(base::common::http::HttpContext& context) const;
    void handleFileCompareDefault(base::common::http::HttpContext& context) const;
    void handleFileRevokeDefault(base::common::http::HttpContext& context) const;
    void handlePushDefault(base::common::http::HttpContext& context) const;
    void handlePullDefault(base::common::http::HttpContext& context) const;

  protected:
    using DefaultHandler = void (RepoFilesController::*)(base::common::http::HttpContext&) const;
    // A route handler running one of the shared handlers on this controller.
    base::common::http::HandlerFunction bound(DefaultHandler handler) const;
    // path answers one method with fn.
    static void addRoute(httplib::Server& server, const std::string& path, base::common::http::HandlerFunction fn,
                         base::common::http::RequestMethod method);
    // The shared edit routes under base: "/file" (the extra pairs, then create on POST and update on PUT),
    // "/folder", "/delete", "/compare" and "/revoke".
    void registerEditRoutes(httplib::Server& server, const std::string& base,
                            std::vector<base::common::http::HandlerPair> fileHandlers = {}) const;

    const base::common::repo_manager::RepoManager& manager;
};

}  // namespace server::controller
