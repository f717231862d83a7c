/*
 * Loads the "$defs" table once, then resolves references against it. fromRef calls mergeRef, which
 * validates the name, pushes it on refPath and merges the fields; the guard pops it after the
 * factory has run, so nested references see the names still being built.
 */
#include "base/task/grammar/schema/validator_context.h"

#include <algorithm>
#include <stdexcept>

#include "base/util/string_util.h"

namespace base::task::grammar::schema {

ValidatorContext::ValidatorContext(const util::json::FastJsonObject& schema) {
    auto defsValue = schema.get("$defs");
    if (!defsValue || !defsValue->isObject()) {
        return;
    }
    for (const auto& [name, def] : util::json::FastJsonObject(*defsValue)) {
        defs.emplace(name, def);
    }
}

void ValidatorContext::pushRef(const std::string& name) {
    if (std::find(refPath.begin(), refPath.end(), name) != refPath.end()) {
        // The message lists the path without the repeated name: A to B and back to A reads "A, B".
        throw std::runtime_error("Schema $ref cycle: " + util::stringConcat(refPath));
    }
    refPath.push_back(name);
}

void ValidatorContext::popRef() {
    if (!refPath.empty()) {
        refPath.pop_back();
    }
}

void ValidatorContext::mergeRef(const std::string& ref, const util::json::FastJsonObject& config) {
    std::string_view prefix(REF_PREFIX);
    if (ref.compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error("Invalid schema ref: " + ref);
    }
    // The prefix has 8 characters, so "#/$defs/Foo" leaves "Foo".
    std::string name = ref.substr(prefix.size());
    auto it = defs.find(name);
    if (it == defs.end()) {
        throw std::runtime_error("Reference target not found: " + name);
    }
    // The cycle test comes before the merge, so a cyclic chain never leaves a self-containing object.
    pushRef(name);
    util::json::JsonObject& target = config.getFields();
    // Removed before the copy, so a definition that is itself a reference brings in its own "$ref"
    // and the chain can go on.
    target.remove("$ref");
    for (const auto& [key, value] : it->second.getFields()) {
        target.put(std::string_view(key), value);
    }
}

}  // namespace base::task::grammar::schema
