#include "server/controller/repo_files_controller.h"

#include <memory>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/mds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "server/model/consistency_model.h"
#include "server/model/repo_remote_operation.h"

namespace server::controller {

using base::common::http::HttpContext;
using base::common::http::RequestObject;
using base::common::http::RspController;
using base::common::repos::RepoFileItem;
using base::common::users::SessionController;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;

FastJsonArray RepoFilesController::fileItemsToJson(const std::vector<RepoFileItem>& items) {
    FastJsonArray list;
    for (const RepoFileItem& item : items) {
        list.add(item.json);
    }
    return list;
}

FastJsonArray RepoFilesController::parseInvalidJsonFiles(
    const std::vector<std::pair<std::string, std::string>>& files) {
    FastJsonArray list;
    for (const auto& [folder, name] : files) {
        FastJsonArray pair;
        pair.add(folder);
        pair.add(name);
        list.add(base::util::json::JsonValue(pair.asArray()));
    }
    return list;
}

FastJsonArray RepoFilesController::formatFileItems(const std::vector<RepoFileItem>& items) {
    FastJsonArray merged;
    for (const RepoFileItem& item : items) {
        const FastJsonObject& record = item.json;
        const FastJsonArray elements = record.getFastJsonArray("json");
        const base::util::json::JsonValue size =
            record.hasKey("size") ? record["size"] : base::util::json::JsonValue(0);
        const base::util::json::JsonValue& lastModified = record["lastModified"];
        const base::util::json::JsonValue& path = record["path"];
        const base::util::json::JsonValue& id = record["id"];
        const base::util::json::JsonValue& relative = record["webkitRelativePath"];
        for (const base::util::json::JsonValue& value : elements.getItems()) {
            const FastJsonObject element(value);
            FastJsonObject entry;
            entry.put("dirs", element["Dirs"]);
            entry.put("name", element["Name"]);
            entry.put("type", element["Type"]);
            entry.put("json", value);
            entry.put("lastModified", lastModified);
            entry.put("size", size);
            entry.put("path", path);
            entry.put("id", id);
            entry.put("webkitRelativePath", relative);
            merged.add(entry);
        }
    }
    return merged;
}

FastJsonObject RepoFilesController::formatModelDefs(HttpContext& context) {
    base::common::users::User& user = SessionController::getUser(context.request);
    const auto defs = base::common::repo_manager::RepoManagerPool::MDS().getModelDefs(user);
    FastJsonObject result;
    for (const RepoFileItem& item : defs.items) {
        const std::string path = item.json.getString("path");
        if (item.json.hasKey("json", base::util::json::JsonKind::Object)) {
            result.put(path, item.json["json"]);
        } else {
            result.put(path, FastJsonObject());
        }
    }
    return result;
}

namespace {

// The verbose list answer: times, invalid files and the items.
FastJsonObject listAnswer(const base::common::repo_manager::RepoFilesResult& result, const FastJsonArray& items) {
    FastJsonObject answer;
    answer.put("user", "");
    answer.put("createTime", result.createTime);
    answer.put("updateTime", result.updateTime);
    answer.put("invalidJson", RepoFilesController::parseInvalidJsonFiles(result.invalidFiles));
    answer.put("data", items);
    return answer;
}

}  // namespace

base::common::http::HandlerFunction RepoFilesController::bound(DefaultHandler handler) const {
    return [this, handler](HttpContext& c) { (this->*handler)(c); };
}

void RepoFilesController::addRoute(httplib::Server& server, const std::string& path,
                                   base::common::http::HandlerFunction fn, base::common::http::RequestMethod method) {
    base::common::http::registerRoute(server, path,
                                      std::make_shared<base::common::http::AuthHandler>(std::move(fn), method));
}

void RepoFilesController::registerEditRoutes(httplib::Server& server, const std::string& base,
                                             std::vector<base::common::http::HandlerPair> fileHandlers) const {
    using base::common::http::RequestMethod;
    fileHandlers.emplace_back(bound(&RepoFilesController::handleFileCreateDefault), RequestMethod::POST);
    fileHandlers.emplace_back(bound(&RepoFilesController::handleFileUpdateDefault), RequestMethod::PUT);
    base::common::http::registerRoute(server, base + "/file",
                                      std::make_shared<base::common::http::AuthHandler>(std::move(fileHandlers)));
    addRoute(server, base + "/folder", bound(&RepoFilesController::handleFolderRenameDefault), RequestMethod::PUT);
    addRoute(server, base + "/delete", bound(&RepoFilesController::handleFileDeleteDefault), RequestMethod::POST);
    addRoute(server, base + "/compare", bound(&RepoFilesController::handleFileCompareDefault), RequestMethod::GET);
    addRoute(server, base + "/revoke", bound(&RepoFilesController::handleFileRevokeDefault), RequestMethod::POST);
}

void RepoFilesController::handleQuery(HttpContext& context, const ListHandler& handler, bool verbose) {
    base::common::users::User& user = SessionController::getUser(context.request);
    const auto result = handler(user);
    const FastJsonArray items = fileItemsToJson(result.items);
    if (!verbose) {
        RspController::OK(context, items);
        return;
    }
    RspController::OK(context, listAnswer(result, items));
}

void RepoFilesController::handleMergeQuery(HttpContext& context, const ListHandler& handler, bool verbose) {
    base::common::users::User& user = SessionController::getUser(context.request);
    const auto result = handler(user);
    const FastJsonArray items = formatFileItems(result.items);
    if (!verbose) {
        RspController::OK(context, items);
        return;
    }
    FastJsonObject answer = listAnswer(result, items);
    answer.put("defsData", formatModelDefs(context));
    RspController::OK(context, answer);
}

void RepoFilesController::handleDiff(HttpContext& context, const DiffHandler& handler) {
    base::common::users::User& user = SessionController::getUser(context.request);
    const base::common::repos::ChangeReadFailures::Scope unread;
    const FastJsonArray items = fileItemsToJson(handler(user));
    answerChanges(context, base::util::json::JsonValue(items.asArray()), unread.failures());
}

void RepoFilesController::answerChanges(HttpContext& context, const base::util::json::JsonValue& changes,
                                        const base::common::repos::ChangeReadFailures::List& unread) {
    if (unread.empty()) {
        RspController::OK(context, changes);
        return;
    }
    // Listing the others alone would tell the user nothing changed where git could not look.
    base::util::domain::MessageBuilder message;
    for (const auto& [repo, reason] : unread) {
        message.add(base::util::domain::MessageBuilder::formatMessage(
            base::constant::MessagesCh::REPO_CHANGES_UNREADABLE, {repo, reason}));
    }
    throw base::common::http::RequestException(message.toString(), 400, changes);
}

void RepoFilesController::handleFileSave(HttpContext& context, const SaveHandler& handler) {
    const RequestObject body(context.request);
    base::common::users::User& user = SessionController::getUser(context.request);
    FastJsonObject answer;
    answer.put("id", handler(user, body));
    RspController::OK(context, answer);
}

void RepoFilesController::handlePush(HttpContext& context, const PushHandler& handler) {
    const RequestObject body(context.request);
    const auto [ok, message] = handler(context.request, body);
    if (!ok) {
        throw base::common::http::BadRequestException(message);
    }
    RspController::OK(context, message);
}

FastJsonObject RepoFilesController::pullAnswer(const std::map<std::string, bool>& results, bool groupByRepo) {
    FastJsonObject perRepo;
    bool any = false;
    for (const auto& [name, flag] : results) {
        perRepo.put(name, flag);
        any = any || flag;
    }
    FastJsonObject answer;
    if (groupByRepo) {
        answer.put("confirmRequired", perRepo);
    } else {
        answer.put("confirmRequired", any);
    }
    return answer;
}

void RepoFilesController::processPullResult(HttpContext& context, bool ok, const std::map<std::string, bool>& results,
                                            const std::string& message, bool groupByRepo) {
    if (!ok) {
        OPERATION_LOG_ERROR("failed to pull repo code, error: " + message);
        throw base::common::http::BadRequestException(message);
    }
    const FastJsonObject answer = pullAnswer(results, groupByRepo);
    OPERATION_LOG_INFO("pull repo code success");
    RspController::OK(context, answer, message);
}

void RepoFilesController::handleFileCreateDefault(HttpContext& context) const {
    handleFileSave(context, [this](base::common::users::User& user, const FastJsonObject& body) {
        return manager.createFile(user, body);
    });
}

void RepoFilesController::handleFileUpdateDefault(HttpContext& context) const {
    handleFileSave(context, [this](base::common::users::User& user, const FastJsonObject& body) {
        return manager.updateFile(user, body);
    });
}

void RepoFilesController::handleFileDeleteDefault(HttpContext& context) const {
    const RequestObject body(context.request);
    base::common::users::User& user = SessionController::getUser(context.request);
    const std::vector<std::string> deleted = manager.deleteFile(user, body);
    if (!deleted.empty()) {
        server::model::ConsistencyModel::deleteResultsOfFiles(context.request, deleted);
    }
    RspController::OK(context);
}

void RepoFilesController::handleFolderRenameDefault(HttpContext& context) const {
    const RequestObject body(context.request);
    manager.renameFolder(SessionController::getUser(context.request), body);
    RspController::OK(context);
}

void RepoFilesController::handleFileCompareDefault(HttpContext& context) const {
    const std::string id = base::common::http::getPathParam(context.request, "Id");
    const auto [oldText, newText] = manager.compareFile(SessionController::getUser(context.request), id);
    FastJsonObject answer;
    answer.put("old", oldText);
    answer.put("new", newText);
    RspController::OK(context, answer);
}

void RepoFilesController::handleFileRevokeDefault(HttpContext& context) const {
    const RequestObject body(context.request);
    manager.revokeFile(SessionController::getUser(context.request), body);
    RspController::OK(context);
}

void RepoFilesController::handlePushDefault(HttpContext& context) const {
    const model::RepoRemoteOperation operation(manager);
    handlePush(context, [&operation](const httplib::Request& req, const FastJsonObject& body) {
        return operation.pushFiles(req, body);
    });
}

void RepoFilesController::handlePullDefault(HttpContext& context) const {
    const std::string repo = base::common::http::getPathParam(context.request, "repo", false);
    const bool overwrite = base::common::http::getPathParam(context.request, "overwrite", false) == "true";
    // The value reaches git as a repository name.
    if (!repo.empty() && repo.front() == '-') {
        throw base::common::http::BadRequestException("String contains special character '-'");
    }
    const auto [ok, results, message] = model::RepoRemoteOperation(manager).pullRepos(context.request, repo, overwrite);
    processPullResult(context, ok, results, message, false);
}

}  // namespace server::controller
