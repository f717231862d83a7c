#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"

#include <vector>

#include "base/task/common/mapping_check_common.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::FastJsonObject;
using util::JsonValue;

RuleIntfMapping022::RuleIntfMapping022(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping022::validate(const SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    if (context.fileName != DRIVES_FILE) {
        return;
    }
    const FastJsonObject intf(payload.value);
    const JsonValue* type = intf.getFields().find("Type");
    const std::string method = type != nullptr && type->isString() ? type->asString() : std::string();
    GrammarIssue issue;
    issue.err(ERROR_HEADING,
              {context.fileType, context.fileName, num(getIndexParam("ResourceIndex", context)), method});
    issue.suggest(SUGGESTION_HEADING, {context.fileType, context.fileName});
    const JsonValue* body = intf.getFields().find("RspBody");
    if (body == nullptr) {
        if (context.fileType != "cli") {
            issue.err(errorListTemplate.at(0));
            issue.suggest(repairSugTemplate.at(0));
            appendIssue(context, issue);
        }
        return;
    }
    const auto [ok, typeName] = checkAndGetType(*body, {util::JsonKind::Object, util::JsonKind::String});
    if (!ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
        appendIssue(context, issue);
        return;
    }
    checkRspBody(typeName, *body, issue, payload.dupTracker.getNestedTracker({"RspBody"}));
    if (issue.needAppend) {
        appendIssue(context, issue);
    }
}

void RuleIntfMapping022::checkRspBody(const std::string& typeName, const JsonValue& body, GrammarIssue& issue,
                                      const DuplicateKeyTracker& tracker) const {
    if (typeName == "string") {
        if (!common::MappingCheckCommon::isStamentsRef(body.dump())) {
            issue.err(errorListTemplate.at(4));
            issue.suggest(repairSugTemplate.at(4));
        }
        return;
    }
    checkObjectRspBody(body, issue, tracker);
}

void RuleIntfMapping022::checkObjectRspBody(const JsonValue& body, GrammarIssue& issue,
                                            const DuplicateKeyTracker& tracker) const {
    if (body.objectRef().empty()) {
        issue.err(errorListTemplate.at(2));
        issue.suggest(repairSugTemplate.at(2));
        return;
    }
    const std::vector<std::string> names = tracker.getDuplicateKeys();
    if (!names.empty()) {
        issue.err(errorListTemplate.at(3), {util::stringConcat(names)});
        issue.suggest(repairSugTemplate.at(3));
    }
}

}  // namespace base::task::grammar::strategy::mapping
