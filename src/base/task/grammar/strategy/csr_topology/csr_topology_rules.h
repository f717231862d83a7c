#pragma once
// The file-wide rules of a CSR file's "ManagementTopology" (bound to it or to its "Anchor") and the
// chip and bus mounting rules over "Objects".
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy::csr_topology {

// A map that keeps the order in which its keys were first entered.
using OrderedListMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

// 0: "Anchor" absent, not an object or empty; 1: "Anchor" without "Buses"; 2: members whose class is
// neither a bus nor a chip class.
class GrammarRuleCsrManagementTopology : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_003";
    explicit GrammarRuleCsrManagementTopology(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static std::vector<std::string> checkObj(const util::json::FastJsonObject& topology);
};

// Main text: anchor buses whose class is no bus class.
class GrammarRuleCsrAnchorCorrectness : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_004";
    explicit GrammarRuleCsrAnchorCorrectness(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static std::vector<std::string> checkBusName(const std::vector<std::string>& buses);
};

// Main text: anchor buses that neither a topology node (with chips or connectors) nor an object whose
// key starts with "Connector" uses.
class GrammarRuleCsrAnchorValidity : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_005";
    explicit GrammarRuleCsrAnchorValidity(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    static std::vector<std::string> checkUsage(const std::vector<std::string>& buses,
                                               const util::json::FastJsonObject& topology,
                                               const util::json::FastJsonObject& objects);
};

// Per bus node 1 bad keys, 2 bad chips, 3 bad connectors; then 0 unfed bus nodes; 4 buses that several
// chip nodes list.
class GrammarRuleCsrManagementTopologyBus : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_006";
    explicit GrammarRuleCsrManagementTopologyBus(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // (unfed bus nodes, bus -> chip nodes listing it); adds the lines of each bus node.
    std::pair<std::vector<std::string>, OrderedListMap> checkBusSource(const util::json::FastJsonObject& topology,
                                                                       GrammarIssue& issue) const;
    void checkBus(const std::string& name, const util::json::FastJsonObject& node, GrammarIssue& issue) const;
    // The bus names that the "Buses" of the "Anchor" and of every chip node of the file's
    // "ManagementTopology" list (none without a topology).
    std::set<std::string> getBuses(const GrammarFileContext& context) const;
};

// 5 chips listed twice under one bus node; 0 unlisted chip nodes; 1 missing chips; 6 chips under several
// bus nodes; 2 chip nodes that own no buses; 3 wrong multiplexer buses; 4 missing chip node buses.
class GrammarRuleCsrManagementTopologyChip : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_007";
    explicit GrammarRuleCsrManagementTopologyChip(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    struct BusChipResult {
        std::vector<std::string> unlistedChipNodes;
        std::vector<std::string> missingChips;
        OrderedListMap chipBusNodes;
    };
    struct ChipBusResult {
        std::vector<std::string> misplacedChips;
        OrderedListMap wrongMux;
        OrderedListMap missingMux;
    };
    BusChipResult checkBusChip(const GrammarFileContext& context, const util::json::FastJsonObject& topology,
                               GrammarIssue& issue) const;
    static ChipBusResult checkChipBus(const GrammarFileContext& context, const util::json::FastJsonObject& topology);
};

// 0 listed connectors "Objects" lacks; 1 topology members of class "Connector"; 2 connectors listed more
// than once.
class GrammarRuleCsrManagementTopologyConnector : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_008";
    explicit GrammarRuleCsrManagementTopologyConnector(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    struct ConnectorResult {
        std::vector<std::string> missing;
        std::vector<std::string> connectorMembers;
        OrderedListMap listings;
    };
    static ConnectorResult checkConnector(const GrammarFileContext& context,
                                          const util::json::FastJsonObject& topology);
};

// 0 chip objects under no "Chips"; 1 chip objects (other than multiplexers and switches) nothing
// references.
class GrammarRuleCsrChip : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_038";
    explicit GrammarRuleCsrChip(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Main text: bus and multiplexer objects under no "Buses".
class GrammarRuleCsrBus : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_039";
    static const std::vector<std::string>& BUS_TYPE4CHIP();
    explicit GrammarRuleCsrBus(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::csr_topology
