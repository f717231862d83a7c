#pragma once
// Route handlers shared by the file services: list and changed-files answers, create, update, delete,
// folder rename, compare, revoke, push and pull, each on the repository manager of the service.
#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repo_file_item.h"
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/request_handler.h"
#include "base/common/rsp_controller.h"
#include "base/common/user.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"

namespace server::controller {

using ListHandler = std::function<base::common::repo_manager::RepoFilesResult(base::common::User&)>;
using DiffHandler = std::function<std::vector<base::common::RepoFileItem>(base::common::User&)>;
using SaveHandler = std::function<std::string(base::common::User&, const base::util::FastJsonObject&)>;
using PushHandler =
    std::function<std::pair<bool, std::string>(const httplib::Request&, const base::util::FastJsonObject&)>;

class RepoFilesController {
  public:
    explicit RepoFilesController(const base::common::repo_manager::RepoManager& manager) : manager(manager) {}
    virtual ~RepoFilesController() = default;

    static void handleQuery(base::common::HttpContext& context, const ListHandler& handler, bool verbose = true);
    static void handleMergeQuery(base::common::HttpContext& context, const ListHandler& handler, bool verbose = true);
    static void handleDiff(base::common::HttpContext& context, const DiffHandler& handler);
    static void handleFileSave(base::common::HttpContext& context, const SaveHandler& handler);
    static void handlePush(base::common::HttpContext& context, const PushHandler& handler);
    static void processPullResult(base::common::HttpContext& context, bool ok, const std::map<std::string, bool>& results,
                                  const std::string& message, bool groupByRepo = false);

    static base::util::FastJsonArray fileItemsToJson(const std::vector<base::common::RepoFileItem>& items);
    static base::util::FastJsonArray formatFileItems(const std::vector<base::common::RepoFileItem>& items);
    static base::util::FastJsonObject formatModelDefs(base::common::HttpContext& context);
    static base::util::FastJsonArray parseInvalidJsonFiles(
        const std::vector<std::pair<std::string, std::string>>& invalidFiles);
    // The pull answer object.
    static base::util::FastJsonObject pullAnswer(const std::map<std::string, bool>& results, bool groupByRepo);

    void handleFileCreateDefault(base::common::HttpContext& context) const;
    void handleFileUpdateDefault(base::common::HttpContext& context) const;
    void handleFileDeleteDefault(base::common::HttpContext& context) const;
    void handleFolderRenameDefault(base::common::HttpContext& context) const;
    void handleFileCompareDefault(base::common::HttpContext& context) const;
    void handleFileRevokeDefault(base::common::HttpContext& context) const;
    void handlePushDefault(base::common::HttpContext& context) const;
    void handlePullDefault(base::common::HttpContext& context) const;

  protected:
    using DefaultHandler = void (RepoFilesController::*)(base::common::HttpContext&) const;
    // A route handler running one of the shared handlers on this controller.
    base::common::HandlerFunction bound(DefaultHandler handler) const;
    // path answers one method with fn.
    static void addRoute(httplib::Server& server, const std::string& path, base::common::HandlerFunction fn,
                         base::common::RequestMethod method);
    // The shared edit routes under base: "/file" (the extra pairs, then create on POST and update on PUT),
    // "/folder", "/delete", "/compare" and "/revoke".
    void registerEditRoutes(httplib::Server& server, const std::string& base,
                            std::vector<base::common::HandlerPair> fileHandlers = {}) const;

    const base::common::repo_manager::RepoManager& manager;
};

}  // namespace server::controller
