#pragma once
// Narrows a set of type definitions to those no definition in use references.
#include <string>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/shared/defs_check.h"
#include "base/task/consistency/strategy/shared/defs_ref_map.h"

namespace base::task::consistency::strategy::shared {

class UnReferDefsCheck : public DefsCheck {
  public:
    explicit UnReferDefsCheck(base::common::users::User& user);

    // Parses the row's required "DefsData": every definition name goes into names, and every definition
    // with at least one member reference into referencesByDef.
    void parseDefsData(const RowMap& row, DefsRefMap& referencesByDef, OrderedNameSet& names) const;
    // Adds the reference of one property definition ("items"."$ref" of an "Array" member, else its own "$ref").
    // A "baseType" or "$ref" that is not text throws.
    void parseIntfBaseType(const base::util::json::FastJsonObject& memberDef, OrderedNameSet& references) const;
    // Removes from candidates every name from which a chain of "#/defs/<name>" references leads up to a
    // definition outside the candidates (one in use), and returns candidates.
    OrderedNameSet& checkSelfRefer(const DefsRefMap& referencesByDef, OrderedNameSet& candidates) const;
};

}  // namespace base::task::consistency::strategy::shared
