#pragma once
// The "$defs" table of one schema file and the resolution of "#/$defs/<name>" references. One context
// serves every node of the file and every validator built while the file loads, those bound for the
// base rules its nodes name included.
//
// A reference is resolved by merging the definition into the referencing object in place (the
// definition's members replace members of the same name; values are shared), then building the result
// from the merged object. refPath holds the definitions being built, so a chain that comes back to one
// of them fails instead of recursing.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::schema {

class ValidatorContext;
using ValidatorContextPtr = std::shared_ptr<ValidatorContext>;

class ValidatorContext {
  public:
    static constexpr char REF_PREFIX[] = "#/$defs/";

    // schema: the file's root object; its object-valued "$defs" members become the definitions.
    explicit ValidatorContext(const util::json::FastJsonObject& schema);

    std::unordered_map<std::string, util::json::FastJsonObject> defs;
    // Definitions whose building is under way, outermost first.
    std::vector<std::string> refPath;

    // Merges the referenced definition into config and returns factory(config, *this) with the
    // definition on refPath meanwhile. Throws "Invalid schema ref: <ref>" (no "#/$defs/" prefix),
    // "Reference target not found: <name>" and "Schema $ref cycle: <names of refPath joined with ', '>".
    template <typename Factory>
    auto fromRef(const std::string& ref, const util::json::FastJsonObject& config, Factory&& factory) {
        mergeRef(ref, config);
        RefGuard guard(*this);
        return std::forward<Factory>(factory)(config, *this);
    }

    // Appends name to refPath; a name already there is a cycle (throws, refPath unchanged).
    void pushRef(const std::string& name);
    // Drops the last name of refPath (nothing when empty).
    void popRef();

  private:
    // Steps of fromRef before the build: check, merge, pushRef.
    void mergeRef(const std::string& ref, const util::json::FastJsonObject& config);

    // Pops the definition pushed by mergeRef however the build ends.
    struct RefGuard {
        explicit RefGuard(ValidatorContext& ctx) : ctx_(ctx) {}
        ~RefGuard() { ctx_.popRef(); }
        RefGuard(const RefGuard&) = delete;
        RefGuard& operator=(const RefGuard&) = delete;
        ValidatorContext& ctx_;
    };
};

}  // namespace base::task::grammar::schema
