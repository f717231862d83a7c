/*
 * Reports a model class when none of the factory rules stored for its app and class creates an
 * object at the class's path. preparePage loads a whole page's rules into pageRules_; doExecute
 * takes a row's rules from there, or queries for them when the pair is absent. checkCreate and
 * checkCreates compare the rules' JSON with the path, and formatMsg fills the finding when nothing
 * matches. preExecute has to pass first, because doExecute reads its three keys with at().
 */
#include "base/task/consistency/strategy/mds/rule_mds08.h"

#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

namespace {

// The text cut at every "/", empty segments kept.
std::vector<std::string> pathSegments(const std::string& path) {
    // A text with n slashes gives n + 1 segments: "/a/b" becomes "", "a", "b", and an empty text
    // becomes one empty segment. A leading or trailing slash therefore counts when checkCreate
    // compares lengths.
    std::vector<std::string> segments;
    std::size_t begin = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', begin)) {
        segments.push_back(path.substr(begin, slash - begin));
        begin = slash + 1;
    }
    segments.push_back(path.substr(begin));
    return segments;
}

}  // namespace

RuleMds08::RuleMds08(base::common::users::User& user) : DefaultCheck(user) {
    dao = std::make_shared<base::dao::parse_table::FactoryParserDao>(user);
}

void RuleMds08::preparePage(CheckContext& /*context*/, const std::vector<base::util::domain::SqlRow>& rows) {
    // Entries belong to one page; dropping them first keeps an earlier page's rules from answering
    // for this one.
    pageRules_.clear();
    // Per app, its classes on the page.
    std::map<std::string, std::vector<std::string>> classesOf;
    for (const base::util::domain::SqlRow& row : rows) {
        const auto app = row.find("AppName");
        const auto cls = row.find("ClassName");
        if (app == row.end() || cls == row.end() || app->second.empty() || cls->second.empty()) {
            continue;
        }
        // The entry is made before the read and starts empty, so a class that turns out to have no
        // rules is still found by doExecute and reported without a query of its own. A repeated
        // pair yields false here and is asked for only once.
        if (pageRules_.try_emplace({app->second, cls->second}).second) {
            classesOf[app->second].push_back(cls->second);
        }
    }
    for (const auto& [app, classes] : classesOf) {
        // The app is a fixed condition and its classes form the list, so a page with ten classes
        // in two apps makes two of these calls.
        const bool read = readRowsWhereIn(*dao, {"ClassName", "CreateJson", "CreatesJson"}, {{"AppName", app}},
                                          "ClassName", classes, [this, &app](const base::util::domain::SqlRow& rule) {
                                              const auto entry = pageRules_.find({app, sqlValue(rule, "ClassName")});
                                              if (entry != pageRules_.end()) {
                                                  entry->second.emplace_back(sqlValue(rule, "CreateJson"),
                                                                             sqlValue(rule, "CreatesJson"));
                                              }
                                          });
        // Partly filled entries cannot stay: an empty one would look like a class without rules
        // and lead to a finding.
        if (!read) {
            pageRules_.clear();  // each row asks for itself
            return;
        }
    }
}

StringResult RuleMds08::preExecute(CheckContext& context) {
    for (const char* key : {"InterfacePath", "AppName", "ClassName"}) {
        if (rowValue(context.dataMap, key).empty()) {
            return {false, "data is null in " + ConsistencyUtil::optionalText(context.dataMap, "BatchId")};
        }
    }
    return {true, SUCCESS};
}

StringResult RuleMds08::doExecute(CheckContext& context) {
    const RowMap& row = context.dataMap;
    const std::string& interfacePath = row.at("InterfacePath");
    const std::string modelPath = rowValue(row, "NewIntfPath");
    // The pointer below refers either to the page's list or to this local one, so it must stay
    // alive until the matching loop ends.
    std::vector<std::pair<std::string, std::string>> read;
    const std::vector<std::pair<std::string, std::string>>* rules = &read;
    if (const auto page = pageRules_.find({row.at("AppName"), row.at("ClassName")}); page != pageRules_.end()) {
        rules = &page->second;
    } else {
        SqlContext query;
        query.select = {"CreateJson", "CreatesJson"};
        query.appendWhere({{"AppName", row.at("AppName")}, {"ClassName", row.at("ClassName")}});
        const auto found = dao->getData(query);
        // errorCode is true on success, so the negated test is the failure branch: the row ends
        // with the dao's message and no finding.
        if (!found.errorCode) {
            return {false, found.msg};
        }
        for (const auto& rule : found.data) {
            read.emplace_back(sqlValue(rule, "CreateJson"), sqlValue(rule, "CreatesJson"));
        }
    }
    // Whether any of the rules creates an object at the path: their order does not matter.
    bool found = false;
    for (const auto& [create, creates] : *rules) {
        // CreatesJson is looked at only when CreateJson is empty; a rule with both is judged by
        // CreateJson alone, even if that does not match.
        if (!create.empty()) {
            found = checkCreate(FastJsonObject(create), modelPath);
        } else if (!creates.empty()) {
            found = checkCreates(FastJsonObject(creates), modelPath);
        }
        if (found) {
            break;
        }
    }
    if (!found) {
        formatMsg(context, interfacePath);
    }
    return {true, SUCCESS};
}

bool RuleMds08::checkCreate(const FastJsonObject& create, const std::string& modelPath) {
    if (!create.hasKey("Path")) {
        return false;
    }
    const std::vector<std::string> created = pathSegments(create.getString("Path"));
    const std::vector<std::string> wanted = pathSegments(modelPath);
    if (created.size() != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] != "*" && wanted[i] != created[i]) {
            return false;
        }
    }
    return true;
}

bool RuleMds08::checkCreates(const FastJsonObject& creates, const std::string& modelPath) {
    if (!creates.hasKey("creates")) {
        return false;
    }
    for (const FastJsonObject& create : creates.getObjectArray("creates")) {
        if (checkCreate(create, modelPath)) {
            return true;
        }
    }
    return false;
}

bool RuleMds08::formatMsg(const CheckContext& context, const std::string& interfacePath) {
    const RuleContext& rule = context.ruleContext;
    if (rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    const std::string& appName = context.dataMap.at("AppName");
    const std::string& className = context.dataMap.at("ClassName");
    MessageArgMap values{{1, interfacePath}, {2, appName}};
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    const std::string& text = rule.repairSugTemplate.front();
    // The JSON form is built while values has no argument 3, because the link object keyed "3%"
    // supplies it there. The label is added as argument 3 only afterwards, for the plain-text
    // form.
    repairSugJson =
        suggestionJson(fillLenient(text, values), FastJsonArray().add(linkObject({{"key", "3%"},
                                                                                  {"label", "Factory模型"},
                                                                                  {"id", appName},
                                                                                  {"model", "factory"},
                                                                                  {"className", className}})));
    values.put(3, "Factory模型");
    repairSugString = fillLenient(text, values);
    return true;
}

std::int64_t RuleMds08::formatUniqueCode(CheckContext& context) {
    const RowMap& row = context.dataMap;
    return keyedUniqueCode(
        context, {ConsistencyUtil::optionalText(row, "AppName"), ConsistencyUtil::optionalText(row, "ClassName"),
                  ConsistencyUtil::optionalText(row, "InterfacePath")});
}

}  // namespace base::task::consistency::strategy::mds
