#pragma once
// "default" values of device-tree interface properties against their basic base type: the JSON kind
// must fit, integers must lie in the type's range and strings may hold at most 64 bytes.
// Templates: 0 wrong kind; 1 out of range.
#include <map>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::tree {

class GrammarRuleChangedSignal : public ComplexCheckRule {
  public:
    using Checker = void (GrammarRuleChangedSignal::*)(const util::json::JsonValue& objectData,
                                                       GrammarFileContext& context) const;

    static const std::vector<std::string>& DEFAULT_TYPE_LIST();

    GrammarRuleChangedSignal(const util::json::FastJsonObject& config, const std::string& ruleId);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Base type -> its checker, one entry per DEFAULT_TYPE_LIST type.
    static const std::map<std::string, Checker>& getActionMap();

    void checkU8Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkU16Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkU32Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkU64Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkS8Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkS16Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkS32Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkS64Type(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkDoubleType(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkStringType(const util::json::JsonValue& objectData, GrammarFileContext& context) const;
    void checkBoolType(const util::json::JsonValue& objectData, GrammarFileContext& context) const;

    // baseType is the expected-kind word ("integer", "float", "string", "bool").
    void forUnmatchMessage(const std::string& baseType, const util::json::JsonValue& objectData,
                           GrammarFileContext& context) const;
    void forOutRangeMessage(const std::string& data, const std::string& range, GrammarFileContext& context) const;

  private:
    // An integer default inside [minimum, maximum]; unsignedMax lifts the maximum to UINT64_MAX.
    void checkIntegerRange(const util::json::JsonValue& objectData, std::int64_t minimum, std::int64_t maximum,
                           bool unsignedMax, GrammarFileContext& context) const;
};

class GrammarRuleDeviceTree02 : public GrammarRuleChangedSignal {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_device_tree_02";
    explicit GrammarRuleDeviceTree02(const util::json::FastJsonObject& config);
};

}  // namespace base::task::grammar::strategy::tree
