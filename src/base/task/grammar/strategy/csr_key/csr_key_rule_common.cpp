/*
 * Turns the context's nullable key pointer into a reference, so that a rule run outside an object
 * entry stops with an exception.
 */
#include "base/task/grammar/strategy/csr_key/csr_key_rule_common.h"

#include <stdexcept>

namespace base::task::grammar::strategy::csr_key {

const std::string& requireObjectKey(const GrammarFileContext& context) {
    const std::string* key = context.objectKeyRef();
    if (key == nullptr) {
        throw std::runtime_error("No current object key");
    }
    return *key;
}

}  // namespace base::task::grammar::strategy::csr_key
