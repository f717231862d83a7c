/*
 * Turns the grouped property definitions of a class into name sets or one flat map for comparison
 * with CSR files. The sets hold aliases where there are some, while the flat map keeps the
 * original keys, so names from one cannot simply be looked up in the other.
 */
#include "base/task/grammar/strategy/csr_prop/grammar_base_mds.h"

#include "base/task/grammar/grammar_model_context.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

using util::json::FastJsonObject;

GrammarBaseMds::GrammarBaseMds(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void putProps(const FastJsonObject& props, NameSet& names) {
    for (const auto& [key, definition] : props) {
        // A property "Id" with the alias "Ident" is added as "Ident" only; an alias that is not a
        // string is ignored.
        names.insert(definition.hasKey("alias", util::json::JsonKind::String) ? definition.getString("alias") : key);
    }
}

std::pair<NameSet, NameSet> GrammarBaseMds::getProps(const FastJsonObject& classProps) const {
    NameSet own;
    NameSet interface;
    for (const auto& [group, props] : classProps) {
        // All interface groups merge into one set. A name that is both own and from an interface
        // lands in both sets.
        putProps(props, group.empty() ? own : interface);
    }
    return {std::move(own), std::move(interface)};
}

// Without a CSR model context the sets are built anew on each call. Otherwise they are stored
// under "csrPropNames", a key that must stay tied to this pair type because the cast back is
// unchecked.
std::shared_ptr<const std::pair<NameSet, NameSet>> GrammarBaseMds::propsOf(const GrammarFileContext& context,
                                                                           const FastJsonObject& classProps) const {
    auto make = [&] { return std::make_shared<const std::pair<NameSet, NameSet>>(getProps(classProps)); };
    const auto* csrModel = dynamic_cast<const CsrModelContext*>(&context.modelContext);
    if (csrModel == nullptr) {
        return make();
    }
    return std::static_pointer_cast<const std::pair<NameSet, NameSet>>(csrModel->derived(
        classProps.asObject(), "csrPropNames", [&make] { return std::shared_ptr<const void>(make()); }));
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
