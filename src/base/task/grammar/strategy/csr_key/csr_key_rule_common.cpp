#include "base/task/grammar/strategy/csr_key/csr_key_rule_common.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace base::task::grammar::strategy::csr_key {

std::string requireObjectKey(const GrammarFileContext& context) {
    std::optional<std::string> key = context.objectKey();
    if (!key) {
        throw std::runtime_error("No current object key");
    }
    return std::move(*key);
}

}  // namespace base::task::grammar::strategy::csr_key
