#pragma once
// Unused processing flows (063), and mapping rules that compare processing flows with the management model the run
// prepared: flow paths against the MDB object paths (068) and the MDS model paths (070), flow interfaces (069) and
// method names (074).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_base.h"
#include "base/task/shared_checks/mapping_body_trie_node.h"

namespace base::task::grammar::strategy::mapping {

// Flows nothing consumes, by their numbers: main and suggestion 0 (type, name, resource, method, numbers).
// A flow with a "Destination" counts as used when the interface's bodies, statements or flows, or a Lua
// script one of its "Script" steps runs, name its destination; a flow without one only writes.
class RuleIntfMapping063 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_063";
    explicit RuleIntfMapping063(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    static std::vector<std::int64_t> getUnusedFlows(const std::vector<ProcessingFlow>& flows,
                                                    const std::map<std::int64_t, std::set<std::string>>& refs);
    static std::vector<std::int64_t> getScriptRefIndexes(const util::json::FastJsonObject& statements,
                                                         const GrammarFileContext& context);
};

// Per flow, the destination names nothing in the interface refers to: main and suggestion 0 (type,
// name, resource, method, step, names).
class RuleIntfMapping072 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_072";
    explicit RuleIntfMapping072(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // Some reference names the whole destination or this name of it.
    static bool matchRef(const std::string& name, const std::set<std::string>& refs);
};

// Per flow with "RelatedProperties": 1 the interface is neither PATCH nor POST; 2 not an array (kind);
// 3 items that name no request-body field (JSON texts). Heading 0: (name, resource, method, step).
class RuleIntfMapping078 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_078";
    explicit RuleIntfMapping078(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;

  private:
    void checkFlow(const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie,
                   GrammarFileContext& context) const;
    void checkItems(const util::json::JsonArray& items, const shared_checks::MappingBodyTrieNode& trie,
                    base::RuleCheckResult& result) const;
};

// "Params" of a flow: 1 a flow type that takes none; 2 not an array (kind); a "List" flow: 3 more than
// one item (count), 4 items not integers 1 to 10 (texts); other flows against the method's "req": 5 the
// count differs (count, interface, method, arguments / arguments), 6 items that do not fit their base
// type (positions, texts, interface, method, types / types). Heading 0: (type, name, resource, method, step).
class RuleIntfMapping075 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_075";
    static constexpr std::array<const char*, 4> FLOW_TYPES{"Method", "Task", "List", "Paging"};
    explicit RuleIntfMapping075(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
    void checkList(const util::json::JsonArray& params, base::RuleCheckResult& result) const;
    void checkMethodParams(const util::json::JsonArray& params, const ProcessingFlow& flow,
                           base::RuleCheckResult& result, const GrammarFileContext& context) const;
    void checkInvalidTypes(const util::json::JsonArray& params, const std::string& interfaceName,
                           const std::vector<std::string>& types, const std::string& methodName,
                           base::RuleCheckResult& result) const;
    static bool skipParamTypeCheck(const std::string& baseType, const util::json::JsonValue& value);
};

// "Destination" keys by flow type: 1 not an object (kind); 2 no property of a Property flow's interface
// (keys, interface); 3 no response field of a Method flow's method (keys, interface, method); a List or
// Task flow: 5 "Members" / 6 "TaskId" missing, 4 other keys (keys). Heading 0: (type, name, resource,
// method, step).
class RuleIntfMapping071 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_071";
    explicit RuleIntfMapping071(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;

  private:
    void checkProperty(const std::vector<std::string>& keys, const std::string& interfaceName,
                       base::RuleCheckResult& result, const GrammarFileContext& context) const;
    void checkMethod(const std::vector<std::string>& keys, const ProcessingFlow& flow, base::RuleCheckResult& result,
                     const GrammarFileContext& context) const;
    void checkRedundantKeys(const std::vector<std::string>& keys, const std::string& expectedKey, std::size_t index,
                            base::RuleCheckResult& result) const;
};

// "Source" of Property flows: 1 not an object (kind); 2 keys that are no property of the interface (keys,
// interface); 3 literals that do not fit the property's base type (keys, values, types / keys, types);
// 4 request-body references whose declared type does not fit (keys, types, paths / keys). Every
// reference of a value is checked, whatever stands before it. Heading 0: (type, name, resource, method,
// step).
class RuleIntfMapping073 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_073";
    explicit RuleIntfMapping073(const util::json::FastJsonObject& config);

    // (key, value text or request-body path, base type).
    using Rows = std::vector<std::array<std::string, 3>>;

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;

  private:
    void checkFlow(const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie,
                   GrammarFileContext& context) const;
    void checkSourceProps(const util::json::FastJsonObject& source, const std::string& interfaceName,
                          const util::json::FastJsonObject& properties, const shared_checks::MappingBodyTrieNode& trie,
                          base::RuleCheckResult& result) const;
    static void checkRef(const std::string& key, const std::string& value, const std::string& baseType,
                         const shared_checks::MappingBodyTrieNode& trie, Rows& rows);
    static void checkNonRef(const std::string& key, const util::json::JsonValue& value, const std::string& baseType,
                            Rows& rows);
};

// Per finding one issue, arguments (type, name, resource, method, step, path): 0 a literal path no MDB
// object has (suggestion: path); 1 a statement path naming no statement (suggestion: type, name,
// resource, method, statement); 2 a flow reference that gives no path (no suggestion values).
class RuleIntfMapping068 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_068";
    explicit RuleIntfMapping068(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
    // Whether `target`, used as a path, names an earlier "List" flow or the path lookup method.
    static bool checkFlowRef(const std::string& target, std::int64_t currentIndex,
                             const std::vector<ProcessingFlow>& flows);
};

// The flow's interface: 1 no MDB interface of that name; 2 the MDB object at a literal path lacks it
// (path / MDB path). Headings 0: (type, name, resource, method, step, interface) / the first five.
class RuleIntfMapping069 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_069";
    explicit RuleIntfMapping069(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
};

// Literal flow paths no MDS model declares: main (type, name, resource, method, steps, interfaces),
// suggestion 0 (paths).
class RuleIntfMapping070 : public MappingInterfaceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_070";
    explicit RuleIntfMapping070(const util::json::FastJsonObject& config);

    void handleValidate(const MappingInterface& intf, GrammarFileContext& context) const override;
};

// A "Method" or "Task" flow naming a method its MDB interface lacks: main (type, name, resource,
// method, step, name, interface), suggestion 0 (interface, name).
class RuleIntfMapping074 : public ProcessingFlowCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_074";
    explicit RuleIntfMapping074(const util::json::FastJsonObject& config);

    void handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const override;
};

// Response-body fields of GET interfaces fed by an MDB property that emits no change signal and left
// out of "IgnoreEtags": main (name, resource, fields, MDB interface, properties), suggestion 0 (MDB
// interface, properties). A field is tied to a property through the referenced flow's "Destination":
// the reference's last name is a destination value, its key the property.
class RuleIntfMapping081 : public MappingResourceCheck {
  public:
    static constexpr char RULE_ID[] = "rule_intf_mapping_081";
    explicit RuleIntfMapping081(const util::json::FastJsonObject& config);

    using FlowRefs = std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>>;
    // (field path, property), in the order fields were first tied.
    using Uncovered = std::vector<std::pair<std::string, std::string>>;

    void handleValidate(const MappingResource& resource, GrammarFileContext& context) const override;

  private:
    void checkFlowsByIntf(const std::vector<std::pair<std::string, std::vector<const ProcessingFlow*>>>& flowsByIntf,
                          const FlowRefs& refs, const MappingResource& resource, GrammarFileContext& context) const;
    // Whether some group has a flow with targets and an MDB interface with a property that emits no
    // signal: only then can a field be tied. (Also true when the model has no interface properties at all:
    // the full read then meets that case itself.)
    bool someGroupCanTie(const std::vector<std::pair<std::string, std::vector<const ProcessingFlow*>>>& flowsByIntf,
                         GrammarFileContext& context) const;
    // The interface's properties that emit no signal, worked out once per model.
    static std::shared_ptr<const std::vector<std::string>> nonEmitOf(const util::json::FastJsonObject& properties,
                                                                     GrammarFileContext& context);
    static std::vector<std::string> getNonEmitProps(const util::json::FastJsonObject& properties, bool hasTargets);
    static void findNonIgnoredKey(const std::vector<std::pair<std::string, std::string>>& pairs,
                                  const ProcessingFlow& flow, Uncovered& uncovered,
                                  const std::vector<std::string>& nonEmit, const std::vector<std::string>& ignoreEtags);
};

}  // namespace base::task::grammar::strategy::mapping
