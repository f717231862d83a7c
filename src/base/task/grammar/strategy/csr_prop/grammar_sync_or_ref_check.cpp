#include "base/task/grammar/strategy/csr_prop/grammar_sync_or_ref_check.h"

#include "base/common/repo_path_util.h"
#include "base/task/common/csr_check_common.h"
#include "base/task/grammar/strategy/csr_prop/csr_rule_util.h"

namespace base::task::grammar::strategy::csr_prop {

using ::base::task::common::CsrCheckCommon;
using util::FastJsonObject;
using util::JsonValue;

GrammarSyncOrRefCheck::GrammarSyncOrRefCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarSyncOrRefCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject obj(value);
    const std::string& objName = requireObjectKey(context, ruleId);
    for (const auto& [propName, member] : obj.getFields()) {
        if (!::base::common::isDevInterface(propName)) {
            checkSyncOrRef(objName, propName, member, context);
            continue;
        }
        if (!member.isObject()) {
            continue;
        }
        for (const auto& [innerName, innerMember] : FastJsonObject(member).getFields()) {
            checkSyncOrRef(objName, innerName, innerMember, context);
        }
    }
}

void GrammarSyncOrRefCheck::checkSyncOrRef(const std::string& objName, const std::string& propName,
                                           const JsonValue& value, GrammarFileContext& context) const {
    if (!value.isString() || propName.starts_with("@")) {
        return;
    }
    const std::string& text = value.asString();
    if (!mayConcern(text)) {
        return;
    }
    handleCheck(objName, propName, text, context, CsrCheckCommon::getRefOrSyncTargets(text));
}

bool GrammarSyncOrRefCheck::mayConcern(const std::string& /*value*/) const {
    return true;
}

void GrammarSyncOrRefCheck::handleCheck(const std::string& /*objName*/, const std::string& /*propName*/,
                                        const std::string& /*value*/, GrammarFileContext& /*context*/,
                                        const ::base::task::common::RefOrSyncTargets& /*targets*/) const {}

}  // namespace base::task::grammar::strategy::csr_prop
