#include "base/task/parser/factory_parser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_writer.h"

namespace base::task::parser {

using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

namespace {

// The rule's member in two-space formatted text; `absent` when the rule has none.
std::string formattedMember(const FastJsonObject& rule, const char* key, const std::string& absent) {
    const std::optional<JsonValue> value = rule.get(key);
    return value ? base::util::json::jsonValueToString(*value, 2) : absent;
}

// Pretty text of {key: the rule's member}, with `fallback` as the member when the rule has none.
std::string wrappedMember(const FastJsonObject& rule, const char* key, const JsonValue& fallback) {
    const std::optional<JsonValue> value = rule.get(key);
    FastJsonObject wrapper;
    wrapper.put(key, value ? *value : fallback);
    return wrapper.toJsonString();
}

}  // namespace

FactoryParser::FactoryParser(base::common::users::User& user)
    : DefaultParser(user), factoryDao_(std::make_shared<base::dao::parse_table::FactoryParserDao>(user)) {
    mainDao = factoryDao_;
}

KestrelResult<std::string> FactoryParser::writeData(ParserContext& context) {
    const base::common::users::RepoPathMap repos =
        base::common::users::SessionController::getUserRepoPaths(context.user);
    if (repos.empty()) {
        return {false, "work repo path is null"};
    }
    resetWriteState();
    std::vector<std::string> fileList;
    // The rows of a batch of files share one commit instead of one commit per file.
    std::size_t queuedFiles = 0;
    const std::size_t batch = fileBatchSize();
    for (const auto& [repoName, repoPath] : repos) {
        const std::string filePath = (std::filesystem::path(repoPath) / base::constant::FACTORY_JSON).string();
        // The filter is matched against the stored FilePath form, as the inherited cleanData does.
        if (!matchFilter(filePath, context)) {
            continue;
        }
        fileList.push_back(filePath);
        if (parseData(context, filePath, repoName) && ++queuedFiles % batch == 0) {
            flushInserts();
        }
    }
    flushInserts();
    formatFileInsertDao(factoryDao_->toString(), fileList, context);
    return writeResult();
}

bool FactoryParser::parseData(ParserContext& context, const std::string& filePath, const std::string& repoName) {
    SqlContext rows;
    try {
        // A link is never read through, as the listings never offer one; anything else that is no
        // regular file is noted as unread.
        if (!base::util::files::FileOperate::isRegularFileNoFollow(filePath)) {
            return false;
        }
        auto [ok, factory] = FastJsonObject::tryParse(base::util::files::FileOperate::readFile(filePath));
        if (!ok) {
            recordFileFailure(context, filePath, "invalid json object");
            return false;
        }
        for (const auto& [className, classObj] : factory) {
            const FastJsonArray rules = classObj.getFastJsonArray("rules");
            if (rules.isEmpty()) {
                // The rule columns hold the table default (""); they are written as such so that the row
                // shares the column set of the others and keeps its place in file order.
                rows.appendInsert(SqlRow{{"BatchId", context.currentBatchId},
                                         {"FilePath", filePath},
                                         {"AppName", repoName},
                                         {"ClassName", className},
                                         {"FacRuleId", ""},
                                         {"ImportList", ""},
                                         {"DeclareMap", ""},
                                         {"SelectMap", ""},
                                         {"CreatesJson", ""},
                                         {"CreateJson", ""}});
                continue;
            }
            std::int64_t ruleId = 0;
            for (const JsonValue& item : rules) {
                const FastJsonObject rule(item);
                rows.appendInsert(
                    SqlRow{{"BatchId", context.currentBatchId},
                           {"FilePath", filePath},
                           {"AppName", repoName},
                           {"ClassName", className},
                           {"FacRuleId", std::to_string(ruleId)},
                           {"ImportList", wrappedMember(rule, "import", JsonValue::newObject())},
                           {"DeclareMap", formattedMember(rule, "declare", "{}")},
                           {"SelectMap", formattedMember(rule, "select", "{}")},
                           {"CreatesJson",
                            rule.hasKey("creates") ? wrappedMember(rule, "creates", JsonValue()) : std::string()},
                           {"CreateJson", formattedMember(rule, "create", "")}});
                ++ruleId;
            }
        }
    } catch (const std::exception& e) {
        recordFileFailure(context, filePath, e.what());
        return false;
    }
    queueInsert(*factoryDao_, std::move(rows));
    return true;
}

}  // namespace base::task::parser
