/*
 * Runs a single rule in isolation for tests. For consistency rules, the parsers first fill the
 * workspace database, the rows are read back through the rule's own data-access object, and each
 * row then goes through the check with one shared context that gathers the findings. For grammar
 * rules, a file context collects the issues, and the helpers return just those that one validate
 * call appended, as text that echoLine can predict. Files have to be in place and parsed before
 * rows are read, since sourceRows does not fill the tables itself.
 */
#include "support/rule_driver.h"

#include <gtest/gtest.h>

#include <exception>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/grammar/grammar_check.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_paths.h"

namespace test {

namespace fs = std::filesystem;
using base::task::consistency::strategy::CheckBase;
using base::task::consistency::strategy::DefaultCheck;
using base::util::json::FastJsonObject;

// ---- consistency rules ----

namespace {

const FastJsonObject& shippedDefinitions() {
    // Read from disk at the first call and kept for the rest of the process, so the helpers below
    // share one parsed copy.
    static const FastJsonObject DEFINITIONS(fs::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
    return DEFINITIONS;
}

}  // namespace

std::vector<std::string> positionedRuleIds(
    std::span<const base::task::consistency::strategy::CheckRuleRegistration> table) {
    std::vector<std::string> ids;
    for (const base::task::consistency::strategy::CheckRuleRegistration& row : table) {
        // A negative position marks a rule that has none; position 0 counts as a real one and is
        // kept.
        if (base::task::consistency::constant::positionOf(row.ruleId) >= 0) {
            ids.emplace_back(row.ruleId);
        }
    }
    return ids;
}

bool isShippedRule(const std::string& ruleId) {
    return shippedDefinitions().hasKey(ruleId);
}

std::vector<std::string> shippedRuleIds(
    std::span<const base::task::consistency::strategy::CheckRuleRegistration> table) {
    std::vector<std::string> ids;
    // The loop keeps the returned vector alive and nothing else refers to it, so its strings can
    // be moved out, but only after isShippedRule has read the id.
    for (std::string& id : positionedRuleIds(table)) {
        if (isShippedRule(id)) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

RuleContext shippedRuleContext(const std::string& ruleId) {
    const FastJsonObject entry = shippedDefinitions().getChild(ruleId);
    RuleContext rule;
    rule.ruleId = ruleId;
    rule.modelName = entry.getString("modelEn");
    rule.errorInfluence = entry.getString("errorInfluence");
    rule.mainErrorTemplate = entry.getString("mainErrorTemplate", false);
    rule.errorListTemplate = entry.getStringArray("errorListTemplate", false);
    rule.repairSugTemplate = entry.getStringArray("repairSugTemplate", false);
    return rule;
}

RuleContext ruleContext(const std::string& ruleId, const std::string& model, const std::string& main,
                        std::vector<std::string> suggestions) {
    // errorInfluence and errorListTemplate keep their defaults here, so a test of a check that
    // reads them has to set them itself or start from shippedRuleContext.
    RuleContext rule;
    rule.ruleId = ruleId;
    rule.modelName = model;
    rule.mainErrorTemplate = main;
    rule.repairSugTemplate = std::move(suggestions);
    return rule;
}

void ConsistencyRuleDriver::load(const fs::path& product) {
    // Loading a second product replaces files of the same path but leaves the other files of the
    // first one in place.
    fs::copy(product, ws.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ws.mapRepoFolders();
}

void ConsistencyRuleDriver::useProduct(const std::string& fault) {
    // A failed ASSERT returns from this method alone, not from the test, so the caller goes on
    // with the folders unmapped unless it looks for a fatal failure.
    ASSERT_TRUE(ws.copyFixtureProduct());
    if (!fault.empty()) {
        ASSERT_TRUE(fs::is_directory(brokenTwin(fault))) << brokenTwin(fault);
        ws.overlayFixture("broken/" + fault);
    }
    // Mapping comes last so that a repository folder brought in only by the twin is mapped as
    // well.
    ws.mapRepoFolders();
}

void ConsistencyRuleDriver::write(const std::string& rel, const std::string& content) {
    ws.write(rel, content);
    // Repeated on each write, because the new file may have created the folder of a repository
    // that was not there before.
    ws.mapRepoFolders();
}

ParseOutcome ConsistencyRuleDriver::parse(const std::string& model) {
    return parseModel(ws.user(), model);
}

ParseOutcome parseModel(base::common::users::User& user, const std::string& model) {
    base::task::parser::ParserContext context(user);
    context.modelName = model;
    // runRows puts the same id into its check context, so parsing and checking work under one
    // batch.
    context.currentBatchId = ConsistencyRuleDriver::BATCH;
    auto parser = base::task::parser::DefaultParser::findStrategy(model).getFunc(user);
    ParseOutcome out;
    // errorCode is true on success. The write runs even when the clean failed: a failed clean and
    // a good write give cleaned false, written true and the clean's message, while a failed write
    // puts its own message in place of it.
    const auto cleaned = parser->cleanData(context);
    out.cleaned = cleaned.errorCode;
    out.msg = cleaned.msg;
    const auto written = parser->writeData(context);
    out.written = written.errorCode;
    if (!written.errorCode) {
        out.msg = written.msg;
    }
    out.failedFiles = context.failedFiles;
    return out;
}

// The outcomes are dropped, so a test that depends on a model being parsed without errors calls
// parse and checks ok(). MDS and factory are parsed without a look at the folders.
void ConsistencyRuleDriver::parseAll() {
    if (fs::is_directory(ws.root() / "mdb_interface")) {
        parse("device_tree");
        parse("resource_tree");
    }
    if (fs::is_directory(ws.root() / "vpd")) {
        parse("dds");
    }
    parse("mds");
    parse("factory");
}

std::unique_ptr<CheckBase> ConsistencyRuleDriver::newRule(const std::string& ruleId) {
    return DefaultCheck::findStrategyById(ruleId).getFunc(ws.user());
}

std::vector<RowMap> ConsistencyRuleDriver::sourceRows(const std::string& ruleId, const std::string& model) {
    base::task::parser::ParserContext context(ws.user());
    context.modelName = model;
    // The parser decides how rows are read and the rule's data-access object where they come from,
    // so the model and the rule id have to belong together.
    context.searchDao = DefaultCheck::findStrategyById(ruleId).getDao(ws.user());
    // One page from offset 0 is requested and no second one follows, so the size has to exceed the
    // row count of any test product.
    context.pageSize = 100000;
    context.offSet = 0;
    auto parser = base::task::parser::DefaultParser::findStrategy(model).getFunc(ws.user());
    std::vector<RowMap> rows;
    for (const auto& row : parser->readData(context).data) {
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

std::vector<RowMap> ConsistencyRuleDriver::tableRows(const std::string& ruleId) {
    const auto dao = DefaultCheck::findStrategyById(ruleId).getDao(ws.user());
    base::util::domain::SqlContext query;
    query.orderBy.push_back({"Id", "ASC"});
    const auto result = dao->getData(query);
    // EXPECT records a refused query and carries on, so the caller still gets whatever rows the
    // result holds.
    EXPECT_TRUE(result.errorCode) << result.msg;
    std::vector<RowMap> out;
    for (const auto& row : result.data) {
        out.emplace_back(row.begin(), row.end());
    }
    return out;
}

RuleRun ConsistencyRuleDriver::run(const std::string& ruleId, const RuleContext& rule) {
    auto check = newRule(ruleId);
    return runRows(*check, rule, sourceRows(ruleId, rule.modelName));
}

RuleRun ConsistencyRuleDriver::runRows(CheckBase& check, const RuleContext& rule, const std::vector<RowMap>& rows,
                                       RowError onError) {
    // One context serves all rows, so findings add up in resultContext; only dataMap changes from
    // row to row.
    CheckContext context(ws.user());
    context.ruleContext = rule;
    context.currentBatchId = BATCH;
    RuleRun result;
    for (const RowMap& row : rows) {
        // Has to come before the row is set up, so that what the check remembers of one row does
        // not influence the next.
        check.cleanHistory();
        context.dataMap = row;
        try {
            if (!check.preExecute(context).errorCode) {
                continue;
            }
            // Counted before doExecute, so a row that throws there appears both here and in
            // errors. With three rows, one refused by preExecute, one for which doExecute answers
            // false and one that throws in doExecute, passedRows is 2 and errors has one message.
            ++result.passedRows;
            if (check.doExecute(context).errorCode) {
                check.postExecute(context);
            }
        } catch (const std::exception& e) {
            // Rethrowing gives up the whole result, findings included, but keeps the exception's
            // own type for the test to match. Recording moves on to the next row. Anything not
            // derived from std::exception leaves the method in both modes.
            if (onError == RowError::rethrow) {
                throw;
            }
            result.errors.emplace_back(e.what());
        }
    }
    result.findings = context.resultContext;
    return result;
}

// ---- grammar rules ----

std::string echoTemplate(const std::string& head, int count) {
    // echoTemplate("E0", 2) gives "E0:1%|2%", and a count of 0 gives just "E0:".
    std::string text = cat(head, ":");
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            text += '|';
        }
        text += std::to_string(i);
        text += '%';
    }
    return text;
}

FastJsonObject echoConfig(const TemplateShape& shape, const std::string& category) {
    std::vector<std::string> errors;
    std::vector<std::string> suggestions;
    // The shape {{2, 1}, {0, 0}} gives the errors "E0:1%|2%" and "E1:" and the suggestions "S0:1%"
    // and "S1:". Both lists have one entry per index, so an error and its suggestion stay paired.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        errors.push_back(echoTemplate(cat("E", std::to_string(i)), shape[i].first));
        suggestions.push_back(echoTemplate(cat("S", std::to_string(i)), shape[i].second));
    }
    FastJsonObject config;
    config.put("name", "test");
    config.put("category", category);
    config.put("errorListTemplate", errors);
    config.put("repairSugTemplate", suggestions);
    return config;
}

std::string echoLine(int index, const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    auto join = [](const std::vector<std::string>& args) {
        std::string out;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0) {
                out += '|';
            }
            out += args[i];
        }
        return out;
    };
    // Has to match echoTemplate's "|" and the " => " of validateLines character for character.
    // Index 0 with {"a", "b"} and {"c"} gives "E0:a|b => S0:c"; without arguments, index 1 gives
    // "E1: => S1:".
    return cat("E", std::to_string(index), ":", join(errArgs), " => S", std::to_string(index), ":", join(sugArgs));
}

std::vector<std::string> validateLines(base::task::grammar::GrammarFileContext& file,
                                       const base::task::grammar::ComplexCheckRule& rule,
                                       const base::util::json::JsonValue& value,
                                       const std::optional<std::string>& key) {
    // The context keeps the issues of earlier calls, so the old count marks where this call's
    // issues start.
    const std::size_t before = file.issues().size();
    // Presence decides, not content: an empty string is still set as a key, and only nullopt
    // leaves the key alone.
    if (key) {
        file.setObjectKey(*key);
    }
    // A destructor removes the key even when validate throws; otherwise it would stay on the
    // context and reach the next call. Without a key, active is false and nothing is unset.
    struct Unset {
        base::task::grammar::GrammarFileContext& file;
        bool active;
        ~Unset() {
            if (active) {
                file.unsetObjectKey();
            }
        }
    } unset{file, key.has_value()};
    rule.validate(value, file);
    std::vector<std::string> lines;
    for (std::size_t i = before; i < file.issues().size(); ++i) {
        const base::task::grammar::GrammarIssue& issue = file.issues()[i];
        lines.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
    }
    return lines;
}

void openWorkspaceDb(base::common::users::User& user, const TempDir& workspace, const std::string& repo) {
    // SQLite creates a missing database file but not its folder, so the directories are made
    // before the connection is opened.
    base::util::files::KestrelPath::createDirs();
    fs::create_directories(user.userDataDir());
    user.setCurrentWorkspacePath(workspace.str());
    user.setNeedRefresh(false);
    user.setSouthRebuildBranch(false);
    base::common::users::RepoPathMap paths;
    paths[repo] = (workspace.path() / repo).string();
    user.setRepoPaths(paths);
    // One transaction makes the whole script take effect together. SQLite does not nest BEGIN, so
    // the script must not contain one of its own.
    base::sqlite::sqlExec(base::sqlite::DbConnections::get(user.currentWorkspaceDbPath()),
                          "BEGIN;\n" + workspaceScript() + "\nCOMMIT;");
}

std::unique_ptr<base::task::grammar::GrammarFileContext> listedFileContext(
    base::common::users::User& user, base::task::grammar::GrammarModelContext& model, const fs::path& absPath,
    std::vector<base::common::repos::RepoFileItem>& items) {
    for (base::common::repos::RepoFileItem& item :
         base::common::repo_manager::getFileItemsByModel(user, model.model, false)) {
        // Paths compare by their spelling, without resolving links or "..", so absPath has to be
        // written as the listing writes it.
        if (item.filePath != absPath || item.subDir.isJson) {
            continue;
        }
        // Computed before the move below, which leaves item in an unspecified state.
        const std::string itemPath = base::task::grammar::GrammarCheck::getItemFilePath(item, model);
        items.push_back(std::move(item));
        // This model has a context class of its own, returned through the base pointer; the others
        // share the plain one.
        if (model.model == base::constant::ModelName::interface_mapping) {
            return std::make_unique<base::task::grammar::MappingFileContext>(itemPath, items.back(), model);
        }
        return std::make_unique<base::task::grammar::GrammarFileContext>(itemPath, items.back(), model);
    }
    return nullptr;
}

std::vector<std::string> validateFileLines(base::task::grammar::GrammarFileContext& file,
                                           const base::task::grammar::ComplexCheckRule& rule) {
    // As in validateLines, only issues past this count are reported; here the rule gets the whole
    // file and no object key is set.
    const std::size_t before = file.issues().size();
    rule.validate(file);
    std::vector<std::string> lines;
    for (std::size_t i = before; i < file.issues().size(); ++i) {
        const base::task::grammar::GrammarIssue& issue = file.issues()[i];
        lines.push_back(cat(issue.errorMsg, " => ", issue.repairSuggestion));
    }
    return lines;
}

ScopedKestrelHome::ScopedKestrelHome(const TempDir& home) {
    // The setting is static and thus shared by the process: of two overlapping objects, the one
    // that ends first resets it for the other.
    base::util::files::KestrelPath::init(home.path());
}

ScopedKestrelHome::~ScopedKestrelHome() {
    base::util::files::KestrelPath::reset();
}

namespace {

// Filled by assignment: g++ 12 warns falsely on the aggregate built from temporaries here.
RuleFilePlace fileSpec(const char* repo, const base::common::repos::RepoGenre& genre, base::constant::ModelName model,
                       const char* file) {
    // Only the address of genre is kept, so the genre has to outlive the place and must not be a
    // temporary.
    RuleFilePlace place{"", &genre, model, ""};
    place.repo.assign(repo);
    place.file.assign(file);
    return place;
}

}  // namespace

// The file path is relative to the workspace and so starts with the repository folder, the same
// name as APP. The base class is complete before the body runs, which makes model() usable there.
MdsFile::MdsFile()
    : RuleFile(fileSpec(APP, base::common::repos::RepoGenrePool::MDS(), base::constant::ModelName::mds,
                        "sensor_app/mds/model.json")) {
    model().dataMap.put("mdbFileByPath", FastJsonObject());
    model().dataMap.put("mdbDefsByFile", FastJsonObject());
    model().dataMap.put("typesByApp", FastJsonObject());
}

CsrFile::CsrFile()
    : RuleFile(fileSpec("vpd", base::common::repos::RepoGenrePool::VPD_CSR(), base::constant::ModelName::csr,
                        "vpd/Board.sr")) {}

}  // namespace test
