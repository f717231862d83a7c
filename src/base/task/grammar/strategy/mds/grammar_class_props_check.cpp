#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

#include "base/task/shared_checks/mds_check_common.h"

namespace base::task::grammar::strategy::mds {

using util::json::FastJsonObject;
using util::json::JsonValue;

GrammarClassPropsCheck::GrammarClassPropsCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarClassPropsCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject classJson(value);
    const std::string className = requireObjectKey(context);
    const ClassPropList props = task::shared_checks::MdsCheckCommon::getClassProps(classJson);
    handleCheck(classJson, className, props, context);
}

void GrammarClassPropsCheck::handleCheck(const FastJsonObject&, const std::string&, const ClassPropList&,
                                         GrammarFileContext&) const {}

}  // namespace base::task::grammar::strategy::mds
