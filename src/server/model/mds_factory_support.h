#pragma once
// What the files of MdsFactoryModel share: the log, the result forms, the texts of failures and hashes,
// and the JSON parses of stored texts.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "base/common/repo_manager/repo_manager.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "base/util/kestrel_result.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "server/model/mds_factory_model.h"

namespace server::model::mds_factory {

// The names every file of the class reads (each file says `using namespace mds_factory`).
namespace fs = std::filesystem;
using base::common::repo_manager::RepoManager;
using base::common::users::SessionController;
using base::constant::FACTORY_JSON;
using base::constant::MessagesCh;
using base::util::KestrelResult;
using base::util::files::FileOperate;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

inline constexpr char MODEL_JSON[] = "mds/model.json";

inline StringResult ok() {
    return StringResult(true, "success");
}

inline StringResult fail(const std::string& msg) {
    return StringResult(false, msg);
}

// The failure's text as "<kind>: <message>".
inline std::string failureText(const std::exception& e) {
    return base::util::exceptionClassName(e) + ": " + e.what();
}

inline std::string hashText(const std::string& compact) {
    return base::task::grammar::formatUniqueCode(compact);
}

inline std::optional<FastJsonObject> parseObject(const std::string& text) {
    auto [ok, json] = FastJsonObject::tryParse(text);
    if (!ok) {
        return std::nullopt;
    }
    return json;
}

// Text that should be JSON: anything else is an internal failure.
inline FastJsonObject parseRequired(const std::string& text) {
    return FastJsonObject(text);
}

}  // namespace server::model::mds_factory
