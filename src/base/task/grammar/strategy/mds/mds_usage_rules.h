#pragma once
// MDS class-property rules on persistence and interfaces (03), aliases (04) and "usage" values (05).
#include <string>

#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

namespace base::task::grammar::strategy::mds {

// 0: persisted class without a string "tableName"; 1: "path" without an "interfaces" object;
// 2: "tableName" on a class that is neither persisted nor has a primary key.
class GrammarRuleMds03 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_03";
    explicit GrammarRuleMds03(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;
};

// 0: an alias equal to a property name or to an earlier alias of the class.
class GrammarRuleMds04 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_04";
    explicit GrammarRuleMds04(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;
    // "私有" for a class's own property, else "接口" + the interface name.
    static std::string getPropLabel(const std::string& interfaceName);
};

// 0: "usage" values outside the persistence types, "CSR" and "SHM".
class GrammarRuleMds05 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_05";
    explicit GrammarRuleMds05(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mds
