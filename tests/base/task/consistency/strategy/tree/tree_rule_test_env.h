#pragma once
// A workspace for the tree rule tests: a product (the fixture product, or a broken twin below
// tests/fixtures/broken/) copied into a fresh workspace, parsed by the real parsers, and a rule run over
// the rows of its source table the way the consistency task runs it: per row cleanHistory, the row as
// dataMap, preExecute, doExecute, postExecute, an exception ending the row.
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/constant/check_strategy.h"
#include "base/task/consistency/strategy/check_base.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/tree/tree_check_rules.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_test_env.h"
#include "base/util/fast_json_object.h"
#include "support/test_env.h"

namespace treetest {

namespace fs = std::filesystem;
using base::task::consistency::CheckContext;
using base::task::consistency::CheckResultContext;
using base::task::consistency::RowMap;
using base::task::consistency::RuleContext;
using base::util::FastJsonObject;

inline const char kBatch[] = "20240501120000";

inline fs::path brokenTwin(const std::string& fault) {
    return fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
}

// The rule's entry of the shipped rule definitions as the task turns it into a RuleContext.
inline RuleContext ruleContextOf(const std::string& ruleId) {
    static const FastJsonObject definitions(fs::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
    const FastJsonObject entry = definitions.getChild(ruleId);
    RuleContext rule;
    rule.ruleId = ruleId;
    rule.modelName = entry.getString("modelEn");
    rule.errorInfluence = entry.getString("errorInfluence");
    rule.mainErrorTemplate = entry.getString("mainErrorTemplate", false);
    rule.errorListTemplate = entry.getStringArray("errorListTemplate", false);
    rule.repairSugTemplate = entry.getStringArray("repairSugTemplate", false);
    return rule;
}

// What one rule run over the source rows left.
struct RuleRun {
    std::vector<CheckResultContext> findings;
    std::vector<std::string> errors;  // messages of the rows that threw
};

class TreeRuleWorkspace {
  public:
    TreeRuleWorkspace() {
        base::task::consistency::strategy::registerCheckRules(
            base::task::consistency::strategy::tree::treeCheckRules());
    }

    parsertest::ParserWorkspace& ws() { return ws_; }
    base::common::User& user() { return ws_.user(); }

    // Copies the product folder (one sub-folder per repository) into the workspace and maps every
    // repository folder found.
    void load(const fs::path& product) {
        fs::copy(product, ws_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        mapRepos();
    }
    void loadProduct() { load(parsertest::fixtureProduct()); }
    void loadTwin(const std::string& fault) { load(brokenTwin(fault)); }

    // Writes a file of the workspace (relative to it) and maps a new repository folder.
    void write(const std::string& rel, const std::string& content) {
        ws_.write(rel, content);
        mapRepos();
    }

    // Parses the models the tree rules read whose repository the product has: both trees (mdb_interface),
    // DDS (vpd), MDS and factory (any other repository).
    void parseAll() {
        const bool hasMdb = fs::is_directory(ws_.root() / "mdb_interface");
        const bool hasVpd = fs::is_directory(ws_.root() / "vpd");
        if (hasMdb) {
            parse("device_tree");
            parse("resource_tree");
        }
        if (hasVpd) {
            parse("dds");
        }
        parse("mds");
        parse("factory");
    }
    void parse(const std::string& model) {
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model;
        context.currentBatchId = kBatch;
        auto parser = base::task::parser::DefaultParser::findStrategy(model).getFunc(ws_.user());
        parser->cleanData(context);
        parser->writeData(context);
    }

    // The rule's source rows of its model, read the way the task reads them (the model's parser, the rule's
    // data-access object), in table order.
    std::vector<RowMap> sourceRows(const std::string& ruleId, const std::string& model) {
        using base::task::consistency::strategy::DefaultCheck;
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model;
        context.searchDao = DefaultCheck::findStrategyById(ruleId).getDao(ws_.user());
        context.pageSize = 100000;
        context.offSet = 0;
        auto parser = base::task::parser::DefaultParser::findStrategy(model).getFunc(ws_.user());
        std::vector<RowMap> rows;
        for (const auto& row : parser->readData(context).data) {
            rows.emplace_back(row.begin(), row.end());
        }
        return rows;
    }

    // Runs the rule (built through the rule table) over its source rows with the shipped definition.
    RuleRun run(const std::string& ruleId, const RuleContext& rule) {
        auto check = base::task::consistency::strategy::DefaultCheck::findStrategyById(ruleId).getFunc(ws_.user());
        return runRows(*check, rule, sourceRows(ruleId, rule.modelName));
    }
    RuleRun run(const std::string& ruleId) { return run(ruleId, ruleContextOf(ruleId)); }

    // The task's per-row life cycle over the given rows.
    RuleRun runRows(base::task::consistency::strategy::CheckBase& check, const RuleContext& rule,
                    const std::vector<RowMap>& rows) {
        CheckContext context(ws_.user());
        context.ruleContext = rule;
        context.currentBatchId = kBatch;
        RuleRun result;
        for (const RowMap& row : rows) {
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

  private:
    void mapRepos() {
        std::map<std::string, std::string> repos;
        for (const auto& entry : fs::directory_iterator(ws_.root())) {
            if (entry.is_directory()) {
                const std::string name = entry.path().filename().string();
                repos[name] = name;
            }
        }
        ws_.setRepos(repos);
    }

    parsertest::ParserWorkspace ws_;
};

// The ids of every tree rule.
inline const std::vector<std::string>& treeRuleIds() {
    static const std::vector<std::string> ids{"rule_device_tree_01",   "rule_device_tree_02",   "rule_device_tree_03",
                                              "rule_device_tree_04",   "rule_resource_tree_01", "rule_resource_tree_02",
                                              "rule_resource_tree_03", "rule_resource_tree_04", "rule_resource_tree_05",
                                              "rule_resource_tree_06", "rule_resource_tree_07"};
    return ids;
}

}  // namespace treetest
