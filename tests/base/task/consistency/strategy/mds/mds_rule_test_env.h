#pragma once
// The MDS and factory rule tests' workspace: the shared rule driver (a product or twin copied in, parsed
// by the real parsers, a rule run row by row the way the task runs it) with the mapping and CSR tables
// parsed as well, and runs of one rule object over chosen rows with a target.
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace mdstest {

using test::RuleRun;
using Strings = std::vector<std::string>;

inline const char APP[] = "sensor_app";
inline const char SERVICE[] = "sensor_app/mds/service.json";
inline const char MODEL[] = "sensor_app/mds/model.json";
inline const char TYPES[] = "sensor_app/mds/types.json";
inline const char FACTORY[] = "sensor_app/mds/factory.json";
inline const char VIREO_INTF[] = "mdb_interface/json/intf/mdb/bmc/vireo/";
inline const char VIREO_PATH[] = "mdb_interface/json/path/mdb/bmc/vireo/";

class MdsRuleWorkspace : public test::ConsistencyRuleDriver {
  public:
    // Every table the MDS and factory rules read.
    void parseEverything() {
        parseAll();
        if (std::filesystem::is_directory(ws.root() / "rackmount")) {
            parse("interface_mapping");
        }
        if (std::filesystem::is_directory(ws.root() / "vpd")) {
            parse("csr");
        }
    }

    // The task's per-row life cycle over the given rows of a run limited to target.
    RuleRun runTargeted(base::task::consistency::strategy::CheckBase& check,
                        const base::task::consistency::RuleContext& rule,
                        const std::vector<base::task::consistency::RowMap>& rows, const std::string& target) {
        base::task::consistency::CheckContext context(user());
        context.ruleContext = rule;
        context.targetFilePath = target;
        RuleRun result;
        for (const auto& row : rows) {
            check.cleanHistory();
            context.dataMap = row;
            try {
                if (check.preExecute(context).errorCode && check.doExecute(context).errorCode) {
                    check.postExecute(context);
                }
            } catch (const std::exception& e) {
                result.errors.emplace_back(e.what());
            }
        }
        result.findings = context.resultContext;
        return result;
    }

    // The absolute path of a workspace file, as the MDS and factory rows carry it.
    std::string abs(const std::string& rel) { return (ws.root() / rel).string(); }
};

inline Strings messages(const RuleRun& run) {
    Strings out;
    for (const auto& finding : run.findings) {
        out.push_back(finding.errorMsg);
    }
    return out;
}

inline std::set<std::string> codes(const RuleRun& run) {
    std::set<std::string> out;
    for (const auto& finding : run.findings) {
        out.insert(finding.uniqueCode);
    }
    return out;
}

// The shipped definition with test templates that echo their placeholders.
inline base::task::consistency::RuleContext echoRule(const std::string& ruleId, const std::string& main,
                                                     const Strings& errorList, const Strings& repairSug) {
    base::task::consistency::RuleContext rule = test::shippedRuleContext(ruleId);
    rule.mainErrorTemplate = main;
    rule.errorListTemplate = errorList;
    rule.repairSugTemplate = repairSug;
    return rule;
}

}  // namespace mdstest
