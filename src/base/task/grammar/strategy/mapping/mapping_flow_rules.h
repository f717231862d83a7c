#pragma once
// Mapping rules on an interface's "Statements" (044, 045) and on the shape of its "ProcessingFlow"
// steps: step kinds (062), required keys (064), "#INDEX" without "Foreach" (080), "CallIf" (076),
// "Foreach" (077) and "PostTaskProcess" (079).
#include <array>
#include <string>
#include <vector>

#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::mapping {

// The kinds and members of "Statements", duplicate names and step types. Lines: 1 not an object
// (kind); 2 duplicate names; 3 no "Steps"; 4 "Steps" not an array (names, kinds / names); 5 bad "Input"
// (names, kinds / names); 6 steps without object or "Type" (name, positions); 7 unknown step types
// (name, JSON texts / name). Heading 0: (type, name, resource, method).
class RuleIntfMapping044 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_044";
    static constexpr std::array<const char*, 12> STEP_TYPES{"Prefix-Add", "Prefix-Trim", "Suffix-Add", "Suffix-Trim",
                                                            "Count",      "Convert",     "DateFormat", "L-Pair",
                                                            "Switch",     "Expand",      "Script",     "Plugin"};
    explicit RuleIntfMapping044(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const override;
    void checkStatements(const util::json::FastJsonObject& statements, const DuplicateKeyTracker& tracker,
                         base::RuleCheckResult& result) const;
    void checkSteps(const std::string& name, const util::json::FastJsonObject& statement,
                    base::RuleCheckResult& result) const;
};

// Statements nothing in the interface refers to: main template and suggestion 0, (type, name,
// resource, method, names).
class RuleIntfMapping045 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_045";
    explicit RuleIntfMapping045(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
};

// "ProcessingFlow" an array (1: kind) whose steps have a "Type" (2: positions) of FLOW_TYPES
// (3: positions, JSON texts / positions). Heading 0: (type, name, resource, method).
class RuleIntfMapping062 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_062";
    static constexpr std::array<const char*, 5> FLOW_TYPES{"Property", "Method", "Task", "List", "Paging"};
    explicit RuleIntfMapping062(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkFlows(const std::vector<ProcessingFlow>& flows, base::RuleCheckResult& result) const;
};

// A step has REQUIRED_KEYS (1: missing keys) and exactly one of "Destination" (2: neither) and
// "Source" (3: both). Heading 0: (type, name, resource, method, step).
class RuleIntfMapping064 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_064";
    static constexpr std::array<const char*, 2> REQUIRED_KEYS{"Path", "Interface"};
    explicit RuleIntfMapping064(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
};

// "CallIf": string or object (1: kind); a string is "CheckUri" (2: text); object keys hold a reference
// (3: keys). Heading 0: (type, name, resource, method, step).
class RuleIntfMapping076 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_076";
    explicit RuleIntfMapping076(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
    void checkString(const std::string& value, base::RuleCheckResult& result) const;
    void checkObject(const util::json::FastJsonObject& value, base::RuleCheckResult& result) const;
};

// "Foreach": an array, a positive integer or a reference into ReqBody, Statements or ProcessingFlow
// (1: JSON text); never on a "Task" step (2). Heading 0: (type, name, resource, method, step).
class RuleIntfMapping077 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_077";
    static constexpr char REF_PATTERN[] = R"(\$\{(ReqBody|Statements|ProcessingFlow)\W.*\})";
    explicit RuleIntfMapping077(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
    bool checkForeachValue(const util::json::JsonValue& value) const;

  private:
    const util::Regex refPattern_;
};

// "PostTaskProcess" only on "Task" steps (1), an array (2: kind) of {"Type": "ChangeOwner", "Params":
// [...]}: 3 no "Type", 4 no "Params" (positions); 5 bad "Type" (positions, JSON texts / positions);
// 6 "Params" no array (positions, kinds / positions). Heading 0: (type, name, resource, method, step).
class RuleIntfMapping079 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_079";
    explicit RuleIntfMapping079(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
    void checkItems(const util::json::JsonArray& items, base::RuleCheckResult& result) const;
};

// A step using "#INDEX" anywhere without "Foreach": main template and suggestion 0, (type, name,
// resource, method, step).
class RuleIntfMapping080 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_080";
    explicit RuleIntfMapping080(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mapping
