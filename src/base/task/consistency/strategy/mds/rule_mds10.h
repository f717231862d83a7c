#pragma once
// rule_mds_10: definitions nothing in use references (no class property, no definition in use).
#include <cstdint>
#include <exception>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/shared/un_refer_defs_check.h"
#include "base/task/consistency/strategy/text_memo.h"
#include "base/util/domain/directed_graph.h"

namespace base::task::consistency::strategy::mds {

class RuleMds10 : public shared::UnReferDefsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_10";

    explicit RuleMds10(base::common::users::User& user);

    // Needs a non-empty "DefsData".
    StringResult preExecute(CheckContext& context) override;
    // Holds one finding naming the definitions not in use.
    StringResult doExecute(CheckContext& context) override;

    // The definitions no class property of the app references ("types.json#/defs/<name>").
    base::util::domain::OrderedNameSet checkPropRefer(const base::util::domain::OrderedNameSet& defNames,
                                                      const std::string& appName) const;
    bool formatMsg(const base::util::domain::OrderedNameSet& defNames, const std::string& appName,
                   const CheckContext& context);

  private:
    // The references the properties of an app hold, read once while the property table stays unchanged.
    struct AppReferences {
        bool none = false;  // no property rows (or no read): every name counts as unreferenced
        base::util::domain::OrderedNameSet referenced;
        std::exception_ptr error;  // a property that could not be parsed, for every row of the app
    };
    const AppReferences& appReferences(const std::string& appName) const;
    mutable std::unordered_map<std::string, AppReferences> appReferences_;
    mutable std::string referencesDb_;
    mutable std::uint64_t referencesVersion_ = 0;
    mutable AppReferences uncached_;
    // The reference each distinct property text holds (properties are written alike across a model).
    mutable TextMemo<std::vector<std::string>> propertyReferences_;
};

}  // namespace base::task::consistency::strategy::mds
