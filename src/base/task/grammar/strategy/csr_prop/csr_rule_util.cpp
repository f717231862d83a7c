#include "base/task/grammar/strategy/csr_prop/csr_rule_util.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "base/task/grammar/grammar_model_context.h"

namespace base::task::grammar::strategy::csr_prop {

std::string requireObjectKey(const GrammarFileContext& context, const std::string& ruleId) {
    std::optional<std::string> key = context.objectKey();
    if (!key) {
        throw std::runtime_error("Rule " + ruleId + " needs the object key");
    }
    return std::move(*key);
}

const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId) {
    if (index >= templates.size()) {
        throw std::runtime_error("Rule " + ruleId + " has no template " + std::to_string(index));
    }
    return templates[index];
}

util::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className) {
    const util::FastJsonObject classes = context.modelContext.dataMap.getChild("mdsClassesByName");
    return classes.hasKey(className, util::JsonKind::Object) ? classes.getChild(className) : util::FastJsonObject();
}

std::string joinNonEmpty(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const std::string& item : items) {
        if (item.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += separator;
        }
        out += item;
    }
    return out;
}

}  // namespace base::task::grammar::strategy::csr_prop
