#include "base/task/grammar/strategy/csr_prop/grammar_sync_or_ref_check.h"

#include <unordered_map>

#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"

namespace base::task::grammar::strategy::csr_prop {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// The targets of the values of the last object checked on this thread, by value; the object is held, so no
// other object takes its address while they are kept. A parse that fails is not kept.
struct ObjectTargets {
    util::json::JsonObjectPtr object;
    std::unordered_map<const std::string*, task::shared_checks::RefOrSyncTargets> targets;
};

const task::shared_checks::RefOrSyncTargets& targetsOf(const util::json::JsonObjectPtr& object,
                                                       const std::string& text) {
    thread_local ObjectTargets last;
    if (last.object != object) {
        last.targets.clear();
        last.object = object;
    }
    auto found = last.targets.find(&text);
    if (found == last.targets.end()) {
        found = last.targets.emplace(&text, CsrCheckCommon::getRefOrSyncTargets(text)).first;
    }
    return found->second;
}

}  // namespace

GrammarSyncOrRefCheck::GrammarSyncOrRefCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarSyncOrRefCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject obj(value);
    const std::string& objName = requireObjectKey(context, ruleId);
    // The string members only: checkSyncOrRef passes every other member over.
    for (const auto& [propName, text] : objectStrings(obj).members) {
        if (propName->starts_with("@") || !mayConcern(*text)) {
            continue;
        }
        handleCheck(objName, *propName, *text, context, targetsOf(obj.asObject(), *text));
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
                                        const task::shared_checks::RefOrSyncTargets& /*targets*/) const {}

}  // namespace base::task::grammar::strategy::csr_prop
