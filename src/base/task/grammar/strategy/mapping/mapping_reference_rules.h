#pragma once
// Mapping rules on the ${Root/path} references inside an interface: the reference roots (003), Uri
// parameters (004), request-body paths in the flows (005), flow destinations (006), statements (007)
// and the request-context keys (008 to 011).
//
// A reference ends at its first "}", and every reference of a string value is looked at, so a wrong
// reference behind a good one in the same text is reported. The scan and form patterns compile once.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::mapping {

// Every reference of a root outside "Uri", "ReqBody", "Query", "ProcessingFlow", "Statements",
// "Context". Line 0: (type, name, resource, method, references) / (type, name).
class RuleIntfMapping003 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_003";
    explicit RuleIntfMapping003(const util::json::FastJsonObject& config);

    const util::Regex refRegex;
    const util::Regex paramRegex;
    const std::vector<std::string> refTypes;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    bool checkRef(const std::string& ref) const;
    std::vector<std::string> getErrorRefValues(const std::vector<std::string>& refs) const;
    bool checkRefParams(const std::vector<std::string>& params) const;
};

// One-segment ${Uri/x} references of a resource's interfaces naming no dynamic segment of its Uri.
// Line 0, the Uri has dynamic segments: (type, name, resource, method, references, names, uri) /
// (type, name, resource, segment names). Line 1, it has none: the first six / the first three.
class RuleIntfMapping004 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_004";
    explicit RuleIntfMapping004(const util::json::FastJsonObject& config);

    const util::Regex refRegex;
    const util::Regex paramRegex;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;
    std::pair<std::vector<std::string>, std::vector<std::string>> getErrorRefValues(
        const std::vector<std::string>& refs, const std::vector<std::string>& dynamicParams) const;
    void checkReference(const std::string& ref, const std::vector<std::string>& dynamicParams,
                        std::vector<std::string>& rejectedRefs, std::vector<std::string>& rejectedNames) const;
    static bool checkRefParams(const std::string& name, const std::vector<std::string>& dynamicParams);
};

// ${ReqBody/...} references of the flows that the interface's "ReqBody" schema does not declare.
// Line 0 as rule 003.
class RuleIntfMapping005 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_005";
    explicit RuleIntfMapping005(const util::json::FastJsonObject& config);

    const util::Regex refRegex;
    const util::Regex paramRegex;
    const util::Regex segmentRegex;
    const util::Regex indexRegex;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    std::vector<std::string> getErrorRefInProcessingFlow(const std::vector<ProcessingFlow>& flows,
                                                         const util::json::FastJsonObject& reqBody) const;
    bool checkReference(const std::string& ref, const util::json::FastJsonObject& flowData,
                        const util::json::FastJsonObject& reqBody) const;
    bool checkParams(const std::string& path, bool hasForeach, const util::json::FastJsonObject& reqBody) const;
    bool matchRecursiveEl(std::size_t position, const util::json::FastJsonObject& schema,
                          const std::vector<std::string>& segments, bool hasForeach) const;
    // (ok, key, "object" | "array").
    std::tuple<bool, std::string, std::string> getChildKey(const std::string& segment, bool hasForeach) const;
    bool checkIndex(const std::string& index, bool hasForeach) const;
    static util::json::FastJsonObject getChildObject(const std::string& kind, const std::string& key,
                                                     const util::json::FastJsonObject& properties);
    static util::json::FastJsonObject getChildObjectByArray(const util::json::FastJsonObject& member);
};

// ${ProcessingFlow[n]/Destination/name} references whose flow n (the flow at position n) does not
// publish name as a value of its "Destination". Line 0 as rule 003.
class RuleIntfMapping006 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_006";
    explicit RuleIntfMapping006(const util::json::FastJsonObject& config);

    const util::Regex refRegex;
    const util::Regex paramRegex;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    bool checkReference(const std::string& ref, const std::vector<ProcessingFlow>& flows) const;
    // Up to the first "}", then the first "/", then the first "[".
    static std::string parseReferenceParam(const std::string& text);
};

// ${Statements/name()...} references naming no key of the interface's "Statements". Line 0 as rule 003.
class RuleIntfMapping007 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_007";
    explicit RuleIntfMapping007(const util::json::FastJsonObject& config);

    const util::Regex refRegex;
    const util::Regex paramRegex;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    std::vector<std::string> getErrorRefValues(const std::vector<std::string>& refs,
                                               const util::json::FastJsonObject& statements) const;
    // Before the first "/", then before the first "(".
    static std::string parseReferenceParam(const std::string& text);
};

// ${Context/key} references whose key the rule does not allow. Line 0: (name, resource, method,
// references, keys) / (name, resource).
class ContextKeyCheck : public MappingInterfaceCheck {
  public:
    ContextKeyCheck(const std::string& ruleId, std::vector<std::string> keys, const util::json::FastJsonObject& config);

    const std::vector<std::string> allowedKeys;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
};

class RuleIntfMapping008 : public ContextKeyCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_008";
    explicit RuleIntfMapping008(const util::json::FastJsonObject& config);
};

class RuleIntfMapping009 : public ContextKeyCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_009";
    explicit RuleIntfMapping009(const util::json::FastJsonObject& config);
};

class RuleIntfMapping010 : public ContextKeyCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_010";
    explicit RuleIntfMapping010(const util::json::FastJsonObject& config);
};

class RuleIntfMapping011 : public ContextKeyCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_011";
    explicit RuleIntfMapping011(const util::json::FastJsonObject& config);
};

}  // namespace base::task::grammar::strategy::mapping
