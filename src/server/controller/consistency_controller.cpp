#include "server/controller/consistency_controller.h"

#include <memory>
#include <string>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/constant/model_name.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "server/model/consistency_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using server::model::ConsistencyModel;

namespace {

// A model name the request gives: one of the seven, else the client's mistake (400).
std::string modelNameOf(std::string name) {
    if (!base::constant::ModelName::tryParse(name)) {
        throw base::common::http::BadRequestException("Invalid model name '1%'", {name});
    }
    return name;
}

void answerResult(HttpContext& context, const base::util::KestrelResult<FastJsonObject>& result) {
    if (!result.errorCode) {
        throw base::common::http::RequestException(result.msg, 400);
    }
    FastJsonArray list;
    for (const FastJsonObject& record : result.data) {
        list.add(record);
    }
    FastJsonObject answer;
    answer.put("list", list);
    answer.put("total", result.count);
    RspController::OK(context, answer);
}

}  // namespace

void ConsistencyController::registerRoute(httplib::Server& server) {
    auto controller = std::make_shared<ConsistencyController>();
    const std::string base = bmcKestrelPrefix + "consistency-check/";
    const auto route = [&](const std::string& name, void (ConsistencyController::*handler)(HttpContext&),
                           RequestMethod method) {
        base::common::http::registerRoute(
            server, base + name,
            std::make_shared<AuthHandler>([controller, handler](HttpContext& c) { ((*controller).*handler)(c); },
                                          method));
    };
    route("checkStatusSync", &ConsistencyController::checkStatusSync, RequestMethod::GET);
    route("checkStatus", &ConsistencyController::checkStatus, RequestMethod::GET);
    route("checkStart", &ConsistencyController::checkTaskStart, RequestMethod::POST);
    route("checkStartSync", &ConsistencyController::checkStartSync, RequestMethod::POST);
    route("ruleList", &ConsistencyController::getRuleList, RequestMethod::GET);
    route("ruleListSelect", &ConsistencyController::setRuleListSelect, RequestMethod::POST);
    route("checkResult", &ConsistencyController::checkResult, RequestMethod::POST);
    route("checkResultSync", &ConsistencyController::checkResultSync, RequestMethod::POST);
}

void ConsistencyController::checkStatusSync(HttpContext& context) {
    DEBUG_LOG_INFO("checkStatusSync start");
    const std::string modelName = modelNameOf(base::common::http::getPathParam(context.request, "modelName"));
    const std::string dataPath = base::common::http::getPathParam(context.request, "dataPath", false);
    const std::string type = base::common::http::getPathParam(context.request, "type", false);
    const FastJsonObject answer = ConsistencyModel(context.request).checkStatusSync(modelName, dataPath, type);
    DEBUG_LOG_INFO("checkStatusSync end");
    RspController::OK(context, answer);
}

void ConsistencyController::checkStatus(HttpContext& context) {
    DEBUG_LOG_INFO("checkStatus start");
    const FastJsonObject answer = ConsistencyModel(context.request).checkStatus();
    DEBUG_LOG_INFO("checkStatus end");
    RspController::OK(context, answer);
}

void ConsistencyController::checkTaskStart(HttpContext& context) {
    DEBUG_LOG_INFO("checkStart start");
    ConsistencyModel(context.request).checkTaskStart();
    DEBUG_LOG_INFO("checkStart end");
    RspController::OK(context);
}

void ConsistencyController::checkStartSync(HttpContext& context) {
    DEBUG_LOG_INFO("checkStartSimple start");
    const base::common::http::RequestObject body(context.request);
    const std::string modelName = modelNameOf(body.getString("modelName"));
    const std::string dataPath = body.getString("dataPath");
    const std::string type = body.getString("type", false);
    ConsistencyModel(context.request).checkStartSync(modelName, dataPath, type);
    DEBUG_LOG_INFO("checkStartSimple end");
    RspController::OK(context);
}

void ConsistencyController::getRuleList(HttpContext& context) {
    DEBUG_LOG_INFO("getRuleList start");
    const FastJsonObject answer = ConsistencyModel(context.request).getRuleList();
    DEBUG_LOG_INFO("getRuleList end");
    RspController::OK(context, answer);
}

void ConsistencyController::setRuleListSelect(HttpContext& context) {
    DEBUG_LOG_INFO("ruleListSelect start");
    const base::common::http::RequestObject body(context.request);
    const base::util::json::FastJsonArray list = body.getFastJsonArray("list");
    body.getStringItems("list");  // each item a rule id: another kind is refused naming it
    ConsistencyModel(context.request).setRuleSelect(list.getItems(), ConsistencyModel::RULE_LIST);
    DEBUG_LOG_INFO("ruleListSelect end");
    RspController::OK(context);
}

void ConsistencyController::checkResult(HttpContext& context) {
    DEBUG_LOG_INFO("checkResult start");
    const auto result = ConsistencyModel(context.request).checkResult();
    DEBUG_LOG_INFO("checkResult end");
    answerResult(context, result);
}

void ConsistencyController::checkResultSync(HttpContext& context) {
    DEBUG_LOG_INFO("checkResultSync start");
    const auto result = ConsistencyModel(context.request).checkResultSync();
    DEBUG_LOG_INFO("checkResultSync end");
    answerResult(context, result);
}

}  // namespace server::controller
