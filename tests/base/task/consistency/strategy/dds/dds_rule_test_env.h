#pragma once
// A workspace for the DDS rule tests: the parse tables filled by the real DDS, CSR and tree parsers (from
// the fixture product, a broken twin laid over it, or files a test writes), and a driver that runs one
// rule over every dds_file_parser row as the consistency task does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dao/dds_file_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/task/parser/parser_test_env.h"
#include "base/util/fast_json_object.h"
#include "support/test_env.h"

namespace ddstest {

namespace fs = std::filesystem;
using base::task::consistency::CheckContext;
using base::task::consistency::CheckResultContext;
using base::task::consistency::RowMap;
using base::task::consistency::RuleContext;

inline const std::vector<std::string>& ddsRuleIds() {
    static const std::vector<std::string> ids{"rule_dds_01", "rule_dds_02", "rule_dds_03", "rule_dds_04",
                                              "rule_dds_05"};
    return ids;
}

// The rule's definition as the shipped rule data holds it.
inline RuleContext shippedRuleContext(const std::string& ruleId) {
    const base::util::FastJsonObject all(fs::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
    const base::util::FastJsonObject entry = all.getChild(ruleId);
    RuleContext rule;
    rule.ruleId = ruleId;
    rule.modelName = entry.getString("modelEn");
    rule.mainErrorTemplate = entry.getString("mainErrorTemplate");
    rule.errorListTemplate = entry.getStringArray("errorListTemplate");
    rule.repairSugTemplate = entry.getStringArray("repairSugTemplate");
    return rule;
}

// A definition with the given templates.
inline RuleContext ruleContext(const std::string& ruleId, const std::string& main, std::vector<std::string> sug) {
    RuleContext rule;
    rule.ruleId = ruleId;
    rule.modelName = "dds";
    rule.mainErrorTemplate = main;
    rule.repairSugTemplate = std::move(sug);
    return rule;
}

// What one rule did over the rows.
struct RuleRun {
    std::vector<CheckResultContext> findings;
    int passedRows = 0;  // rows whose preExecute answered true
};

class DdsRuleWorkspace {
  public:
    static constexpr char kBatch[] = "20240301090000";

    DdsRuleWorkspace() = default;

    parsertest::ParserWorkspace ws;

    // The fixture product, with the broken twin `fault` laid over it when given.
    void useProduct(const std::string& fault = "") {
        ASSERT_TRUE(ws.copyFixtureProduct());
        if (!fault.empty()) {
            const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
            ASSERT_TRUE(fs::is_directory(twin)) << twin;
            for (const auto& entry : fs::recursive_directory_iterator(twin)) {
                if (entry.is_regular_file()) {
                    ws.write(fs::relative(entry.path(), twin).string(), test::readFile(entry.path()));
                }
            }
        }
        ws.setRepos({{"vpd", "vpd"},
                     {"mdb_interface", "mdb_interface"},
                     {"rackmount", "rackmount"},
                     {"sensor_app", "sensor_app"}});
    }
    // An empty workspace with the DDS/CSR repository and the MDB repository, for files a test writes.
    void useEmpty() {
        ws.write("vpd/vendor/.keep", "");
        ws.write("mdb_interface/json/intf/mdb/bmc/dev/.keep", "");
        ws.setRepos({{"vpd", "vpd"}, {"mdb_interface", "mdb_interface"}});
    }

    // Fills the parse tables the DDS rules read.
    void parse() {
        using base::task::parser::ParserStrategy;
        for (ParserStrategy strategy :
             {ParserStrategy::dds, ParserStrategy::csr, ParserStrategy::device_tree, ParserStrategy::resource_tree}) {
            base::task::parser::ParserContext context(ws.user());
            context.modelName = strategy.toString();
            context.currentBatchId = kBatch;
            auto parser = strategy.getFunc(ws.user());
            const auto cleaned = parser->cleanData(context);
            ASSERT_TRUE(cleaned.errorCode) << strategy.toString() << ": " << cleaned.msg;
            const auto written = parser->writeData(context);
            ASSERT_TRUE(written.errorCode) << strategy.toString() << ": " << written.msg;
            ASSERT_TRUE(context.failedFiles.empty())
                << strategy.toString() << ": " << context.failedFiles.begin()->first;
        }
    }

    // The dds_file_parser rows in Id order.
    std::vector<RowMap> rows() {
        base::dao::DdsFileParserDao dao(ws.user());
        base::util::SqlContext query;
        query.orderBy.push_back({"Id", "ASC"});
        const auto result = dao.getData(query);
        EXPECT_TRUE(result.errorCode) << result.msg;
        std::vector<RowMap> out;
        for (const auto& row : result.data) {
            out.emplace_back(row.begin(), row.end());
        }
        return out;
    }

    // A new rule object from the rule table.
    std::unique_ptr<base::task::consistency::strategy::CheckBase> newRule(const std::string& ruleId) {
        return base::task::consistency::strategy::DefaultCheck::findStrategyById(ruleId).getFunc(ws.user());
    }

    // The rule's life cycle on every row: cleanHistory, preExecute, doExecute, postExecute.
    RuleRun run(const RuleContext& rule) {
        auto check = newRule(rule.ruleId);
        CheckContext context(ws.user());
        context.ruleContext = rule;
        context.currentBatchId = kBatch;
        RuleRun out;
        for (const RowMap& row : rows()) {
            check->cleanHistory();
            context.dataMap = row;
            if (!check->preExecute(context).errorCode) {
                continue;
            }
            ++out.passedRows;
            if (check->doExecute(context).errorCode) {
                check->postExecute(context);
            }
        }
        out.findings = context.resultContext;
        return out;
    }
};

}  // namespace ddstest
