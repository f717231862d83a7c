/*
 * Compares names in a component's model with something outside the value itself: the model data,
 * the other classes of the checked file, or the app name. Rules 01 and 02 return without an issue
 * when the "path" or "parent" they need is not a string. Rules 01 and 09 receive the name as their
 * value, whereas rule 02 receives a class object and takes the class name from the current object
 * key. Each call reports at most one issue.
 */
#include "base/task/grammar/strategy/mds/mds_name_rules.h"

#include <filesystem>

#include "base/common/repos/repo_path_util.h"
#include "base/constant/mds_constant.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/mds/mds_rule_util.h"

namespace base::task::grammar::strategy::mds {

using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

GrammarRuleMds01::GrammarRuleMds01(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleMds01::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string className = util::json::getJsonStringValue(value);
    // A member that is no class object has no path to check; a name missing from the file fails.
    const JsonValue& classValue = context.fileContent.getJsonVal(className);
    if (!classValue.isObject()) {
        return;
    }
    const FastJsonObject classJson(classValue);
    if (!classJson.hasKey("path", JsonKind::String)) {
        return;
    }
    const std::string path = classJson.getString("path");
    // The lookup uses the normalised path, while the issue shows the path as written. A pattern
    // that is not in the map ends the check without an issue.
    const std::string pattern = common::repos::replacePathByRegex(constant::PATH_PATTERN_MAP(), path);
    const FastJsonObject fileByPath = context.modelContext.dataMap.getChild("mdbFileByPath");
    if (!fileByPath.hasKey(pattern)) {
        return;
    }
    const std::string mdbFile = fileByPath.getString(pattern);
    // The stem drops the directories and the last extension, so "a/b/Foo.json" gives "Foo". The
    // comparison is case-sensitive.
    const std::string stem = std::filesystem::path(mdbFile).stem().string();
    if (stem != className) {
        reportIssue(*this, context, 0, {context.appName, className, path, className, mdbFile},
                    {context.appName, className, stem});
    }
}

GrammarRuleMds02::GrammarRuleMds02(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleMds02::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject classJson(value);
    if (!classJson.hasKey("parent", JsonKind::String)) {
        return;
    }
    const std::string parent = classJson.getString("parent");
    // The kind test must come first, so that getChild runs only on a member known to be an object.
    // A parent missing from the file and a parent without "path" give the same issue. Here "path"
    // may hold any kind of value, whereas rule 01 looks only at strings.
    const bool parentHasPath =
        context.fileContent.hasKey(parent, JsonKind::Object) && context.fileContent.getChild(parent).hasKey("path");
    if (!parentHasPath) {
        const std::string className = requireObjectKey(context);
        reportIssue(*this, context, 0, {context.appName, className, parent}, {context.appName, className});
    }
}

GrammarRuleMds09::GrammarRuleMds09(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleMds09::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string name = util::json::getJsonStringValue(value);
    // For the app name "sensor" only the exact text "sensor.service" passes.
    const std::string expected = context.appName + ".service";
    if (name != expected) {
        reportIssue(*this, context, 0, {context.appName, name}, {context.appName, expected});
    }
}

}  // namespace base::task::grammar::strategy::mds
