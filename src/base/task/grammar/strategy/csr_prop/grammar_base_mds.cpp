#include "base/task/grammar/strategy/csr_prop/grammar_base_mds.h"

namespace base::task::grammar::strategy::csr_prop {

using util::FastJsonObject;

GrammarBaseMds::GrammarBaseMds(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void putProps(const FastJsonObject& props, NameSet& names) {
    for (const auto& [key, definition] : props) {
        names.insert(definition.hasKey("alias", util::JsonKind::String) ? definition.getString("alias") : key);
    }
}

std::pair<NameSet, NameSet> GrammarBaseMds::getProps(const FastJsonObject& classProps) const {
    NameSet own;
    NameSet interface;
    for (const auto& [group, props] : classProps) {
        putProps(props, group.empty() ? own : interface);
    }
    return {std::move(own), std::move(interface)};
}

FastJsonObject GrammarBaseMds::getPropsDefine(const FastJsonObject& classProps) {
    FastJsonObject result;
    for (const auto& [group, props] : classProps) {
        for (const auto& [key, definition] : props) {
            result.put(key, definition);
        }
    }
    return result;
}

}  // namespace base::task::grammar::strategy::csr_prop
