#pragma once
// Mapping rules on the "Formula" of statement steps: "DateFormat" (052), "Switch" (054), "Expand" (055),
// the Lua file a "Script" step names (056) and what it reads (057), and "Plugin" calls (059).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/task/shared_checks/mapping_body_trie_node.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::grammar::strategy::mapping {

// On a step: 1 no "Formula"; 2 not an array (kind); 3 not two items (count); 4 first item empty or
// over 64 bytes (bytes); 5 second item no boolean (JSON text). Heading 0: (type, name, resource, method,
// statement).
class RuleIntfMapping052 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_052";
    static constexpr std::size_t MAX_FORMAT_BYTES = 64;
    explicit RuleIntfMapping052(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // The size, format and flag of the items of an array "Formula" (lines 3, 4, 5).
    void checkItems(const util::json::JsonArray& items, base::RuleCheckResult& result) const;
};

// On a step: 1 no "Formula"; 2 not an array (kind); 3 items other than objects with "To", or more than
// one without "Case". Heading 0 as 052.
class RuleIntfMapping054 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_054";
    explicit RuleIntfMapping054(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static bool checkFormulaItems(const util::json::JsonArray& formula);
};

// On a step whose "Formula" is neither "1" nor 1: main (type, name, resource, method, statement, JSON
// text), suggestion 0 (the first five).
class RuleIntfMapping055 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_055";
    explicit RuleIntfMapping055(const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static bool checkFormula(const util::json::JsonValue& formula);
};

// Per "Script" step of the interface's statements: 1 no "Formula"; 2 the Lua file it names is no script
// of the file type (formula / formula). Heading 0: (type, name, resource, method, statement).
class RuleIntfMapping056 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_056";
    explicit RuleIntfMapping056(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkStep(const util::json::FastJsonObject& step, base::RuleCheckResult& result,
                   const GrammarFileContext& context) const;
};

// Per "Script" step whose Lua script reads what the interface lacks: 1 Uri parameters the resource's Uri
// does not declare (names, uri); 2 request-body fields its schema lacks; 3 flow results no flow
// publishes (references / references). Heading 0: (type, name, resource, method, formula).
class RuleIntfMapping057 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_057";
    explicit RuleIntfMapping057(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // refs: the script's references (string items; others are passed over).
    void checkRefs(const util::json::JsonArray& refs, const MappingInterface& intf,
                   const std::vector<std::string>& uriParams, const shared_checks::MappingBodyTrieNode& bodyTrie,
                   base::RuleCheckResult& result) const;

    // The string items of a script's references, each distinct one once, and the distinct one each item is.
    struct RefIndex {
        std::vector<std::string_view> distinct;
        std::vector<std::uint32_t> items;
    };
    static RefIndex indexRefs(const util::json::JsonArray& refs);
    void checkRefs(const RefIndex& refs, const MappingInterface& intf, const std::vector<std::string>& uriParams,
                   const shared_checks::MappingBodyTrieNode& bodyTrie, base::RuleCheckResult& result) const;
    // ProcessingFlow[k].Destination.x: flow k (by array position) publishes the value x.
    static bool checkFlowRef(const std::string& ref, const std::vector<ProcessingFlow>& flows);
};

// Per failing "Plugin" step, one line: 1 no "Formula"; 2 no plug-in call (JSON text); 3 no such plug-in
// file (path / path); 4 the plug-in lacks the function (function, path / same); 5 more arguments than
// declared (function / function). Heading 0: (type, name, resource, method, statement).
class RuleIntfMapping059 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_059";
    explicit RuleIntfMapping059(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    void checkStep(const util::json::FastJsonObject& step, base::RuleCheckResult& result,
                   const GrammarFileContext& context) const;
};

}  // namespace base::task::grammar::strategy::mapping
