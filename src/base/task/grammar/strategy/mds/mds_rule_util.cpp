/*
 * Gives the rules one way to report an issue, to obtain the current object key and to ask whether
 * a class or property is persisted or has a primary key. Both reportIssue overloads end in the one
 * with two indexes, which picks the templates, fills them and hands the result to the rule. The
 * persistence tests all rest on the list MDS_PERSIST_TYPES. No state is kept between calls.
 */
#include "base/task/grammar/strategy/mds/mds_rule_util.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/constant/mds_constant.h"
#include "base/task/grammar/grammar_issue.h"

namespace base::task::grammar::strategy::mds {

using util::json::FastJsonObject;
using util::json::JsonKind;

namespace {

// The result refers into the rule's own list and lives no longer than its entry. With three
// templates the indexes 0 to 2 are valid and 3 throws, naming the rule and the list.
const std::string& templateAt(const std::vector<std::string>& templates, std::size_t index, const char* listName,
                              const std::string& ruleId) {
    if (index >= templates.size()) {
        throw std::runtime_error("Rule " + ruleId + " has no " + listName + " entry " + std::to_string(index));
    }
    return templates[index];
}

bool isPersistType(const std::string& text) {
    const std::vector<std::string>& types = constant::MDS_PERSIST_TYPES();
    return std::find(types.begin(), types.end(), text) != types.end();
}

}  // namespace

void reportIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t index,
                 const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    reportIssue(rule, context, index, index, errArgs, sugArgs);
}

void reportIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t errIndex, std::size_t sugIndex,
                 const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    // Both texts are filled before appendIssue runs, so a throw on either template leaves no
    // half-built issue behind.
    GrammarIssue issue;
    issue.err(templateAt(rule.errorListTemplate, errIndex, "errorListTemplate", rule.ruleId), errArgs);
    issue.suggest(templateAt(rule.repairSugTemplate, sugIndex, "repairSugTemplate", rule.ruleId), sugArgs);
    rule.appendIssue(context, std::move(issue));
}

std::string requireObjectKey(const GrammarFileContext& context) {
    std::optional<std::string> key = context.objectKey();
    if (!key) {
        throw std::runtime_error("No current object key");
    }
    return *key;
}

bool classContainsPrimaryKey(const ClassPropList& props) {
    return std::any_of(props.begin(), props.end(), [](const ClassProp& prop) {
        const FastJsonObject& def = std::get<2>(prop);
        // The kind test guards getBool, so a string "true" does not count as a primary key.
        return def.hasKey("primaryKey", JsonKind::Boolean) && def.getBool("primaryKey");
    });
}

bool propContainsPersistType(const FastJsonObject& propDef) {
    const std::vector<std::string> usage = propDef.getStringArray("usage", false);
    return std::any_of(usage.begin(), usage.end(), isPersistType);
}

bool classContainsPersistType(const FastJsonObject& classJson, const ClassPropList& props) {
    // A persistent table type settles the answer without a look at the properties. Otherwise a
    // single persisted property is enough, and a "tableType" that is not a string is ignored.
    if (classJson.hasKey("tableType", JsonKind::String) && isPersistType(classJson.getString("tableType"))) {
        return true;
    }
    return std::any_of(props.begin(), props.end(),
                       [](const ClassProp& prop) { return propContainsPersistType(std::get<2>(prop)); });
}

}  // namespace base::task::grammar::strategy::mds
