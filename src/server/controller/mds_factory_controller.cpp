#include "server/controller/mds_factory_controller.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/http/rsp_controller.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "server/model/mds_factory_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::getPathParam;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using server::model::MdsFactoryModel;

namespace {

[[noreturn]] void refuse(const std::string& msg) {
    throw base::common::http::RequestException(msg, 400);
}

// The query value of `key` as a signed 64-bit decimal integer; other text is the client's mistake.
std::int64_t parseInt64(const std::string& key, const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw base::common::http::BadRequestException("Invalid value for '" + key + "' parameter");
    }
    return value;
}

// Parts between commas, empty ones dropped, unchanged otherwise.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) {
            out.push_back(part);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

}  // namespace

void MdsFactoryController::registerRoute(httplib::Server& server) {
    auto controller = std::make_shared<MdsFactoryController>();
    const std::string base = bmcKestrelPrefix + "mds-factory/";
    const auto route = [&](const std::string& name, void (MdsFactoryController::*handler)(HttpContext&),
                           RequestMethod method) {
        base::common::http::registerRoute(
            server, base + name,
            std::make_shared<AuthHandler>([controller, handler](HttpContext& c) { ((*controller).*handler)(c); },
                                          method));
    };
    route("add", &MdsFactoryController::addFactory, RequestMethod::POST);
    route("update", &MdsFactoryController::updateFactory, RequestMethod::POST);
    route("updateBatch", &MdsFactoryController::updateFactoryBatch, RequestMethod::POST);
    route("getRuleList", &MdsFactoryController::getRuleIndex, RequestMethod::GET);
    route("getRule", &MdsFactoryController::getRules, RequestMethod::GET);
    route("deleteRule", &MdsFactoryController::deleteRule, RequestMethod::POST);
    route("getClassList", &MdsFactoryController::getClassList, RequestMethod::GET);
    route("getClassProperties", &MdsFactoryController::getClassProperties, RequestMethod::GET);
    route("getDiffList", &MdsFactoryController::getDiffList, RequestMethod::GET);
    route("getDiffCompare", &MdsFactoryController::getDiffCompare, RequestMethod::GET);
    route("setDiffCancel", &MdsFactoryController::setDiffCancel, RequestMethod::POST);
}

void MdsFactoryController::addFactory(HttpContext& context) {
    DEBUG_LOG_DEBUG("addFactory start");
    const std::string appName = getPathParam(context.request, "appName", false);
    const std::string className = getPathParam(context.request, "className", false);
    const base::common::http::RequestObject body(context.request);
    if (const auto [ok, msg] = verifyBody(body); !ok) {
        DEBUG_LOG_ERROR(msg);
        refuse(msg);
    }
    const auto result = MdsFactoryModel(context.request).addFactory(body, appName, className, true);
    if (!result.errorCode) {
        DEBUG_LOG_ERROR(result.msg);
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("addFactory end");
    RspController::OK(context);
}

void MdsFactoryController::updateFactory(HttpContext& context) {
    DEBUG_LOG_DEBUG("updayeFactory start");
    const std::string appName = getPathParam(context.request, "appName", false);
    const std::string className = getPathParam(context.request, "className", false);
    const std::string indexText = getPathParam(context.request, "index");
    const std::int64_t index = parseInt64("index", indexText);
    const base::common::http::RequestObject body(context.request);
    if (const auto [ok, msg] = verifyBody(body); !ok) {
        DEBUG_LOG_ERROR(msg);
        refuse(msg);
    }
    const auto result = MdsFactoryModel(context.request).updateFactory(body, appName, className, index, true);
    if (!result.errorCode) {
        DEBUG_LOG_ERROR(result.msg);
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("updayeFactory end");
    RspController::OK(context);
}

void MdsFactoryController::updateFactoryBatch(HttpContext& context) {
    DEBUG_LOG_DEBUG("updateFactoryBatch start");
    const std::string appName = getPathParam(context.request, "appName", false);
    const base::common::http::RequestObject body(context.request);
    const auto result = MdsFactoryModel(context.request).updateFactoryBatch(body, appName);
    if (!result.errorCode) {
        DEBUG_LOG_ERROR(result.msg);
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("updateFactoryBatch end");
    RspController::OK(context);
}

void MdsFactoryController::getRuleIndex(HttpContext& context) {
    DEBUG_LOG_DEBUG("getRuleIndex start");
    const std::string className = getPathParam(context.request, "className");
    const std::string appName = getPathParam(context.request, "appName");
    const std::string query = getPathParam(context.request, "query", false);
    const auto result = MdsFactoryModel(context.request).getRuleList(appName, className, query);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getRuleIndex end");
    FastJsonArray list;
    for (const std::int64_t index : result.data) {
        list.add(index);
    }
    FastJsonObject answer;
    answer.put("list", list);
    answer.put("count", static_cast<std::int64_t>(result.data.size()));
    RspController::OK(context, answer);
}

void MdsFactoryController::getRules(HttpContext& context) {
    DEBUG_LOG_DEBUG("getRule start");
    const std::string className = getPathParam(context.request, "className");
    const std::string appName = getPathParam(context.request, "appName");
    const std::string index = getPathParam(context.request, "index", false);
    const std::vector<std::string> indexList = index.empty() ? std::vector<std::string>{"0"} : splitList(index);
    const auto result = MdsFactoryModel(context.request).getRule(appName, className, indexList);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getRule end");
    RspController::OK(context, result.data.at(0));
}

void MdsFactoryController::deleteRule(HttpContext& context) {
    DEBUG_LOG_DEBUG("getRule start");
    const std::string className = getPathParam(context.request, "className");
    const std::string appName = getPathParam(context.request, "appName");
    const std::string indexText = getPathParam(context.request, "index", false);
    const std::int64_t index = indexText.empty() ? 0 : parseInt64("index", indexText);
    const auto result = MdsFactoryModel(context.request).deleteRule(appName, className, index);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getRule end");
    RspController::OK(context);
}

void MdsFactoryController::getClassList(HttpContext& context) {
    DEBUG_LOG_DEBUG("getClassList start");
    const std::string appName = getPathParam(context.request, "appName");
    const auto result = MdsFactoryModel(context.request).getClassList(appName);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getClassList end");
    FastJsonArray list;
    for (const std::string& name : result.data) {
        list.add(name);
    }
    FastJsonObject answer;
    answer.put("list", list);
    RspController::OK(context, answer);
}

void MdsFactoryController::getClassProperties(HttpContext& context) {
    DEBUG_LOG_DEBUG("getClassList start");
    const std::string appName = getPathParam(context.request, "appName");
    const std::string className = getPathParam(context.request, "className");
    const auto result = MdsFactoryModel(context.request).getClassProperties(appName, className);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getClassList end");
    RspController::OK(context, result.data.at(0));
}

void MdsFactoryController::getDiffList(HttpContext& context) {
    DEBUG_LOG_DEBUG("getDiffList start");
    const auto result = MdsFactoryModel(context.request).getDiffList();
    if (!result.errorCode) {
        refuse(result.msg);
    }
    const FastJsonObject answer = result.data.at(0);
    DEBUG_LOG_DEBUG("getDiffList end");
    RspController::OK(context, answer);
}

void MdsFactoryController::getDiffCompare(HttpContext& context) {
    DEBUG_LOG_DEBUG("getDiffDetail start");
    const std::string appName = getPathParam(context.request, "appName");
    const auto result = MdsFactoryModel(context.request).getDiffCompare(appName);
    if (!result.errorCode) {
        refuse(result.msg);
    }
    const FastJsonObject answer = result.data.at(0);
    DEBUG_LOG_DEBUG("getDiffDetail end");
    RspController::OK(context, answer);
}

void MdsFactoryController::setDiffCancel(HttpContext& context) {
    DEBUG_LOG_DEBUG("getDiffDetail start");
    const std::string appName = getPathParam(context.request, "appName");
    const auto result = MdsFactoryModel(context.request).setDiffCancel(splitList(appName));
    if (!result.errorCode) {
        refuse(result.msg);
    }
    DEBUG_LOG_DEBUG("getDiffDetail end");
    RspController::OK(context);
}

}  // namespace server::controller
