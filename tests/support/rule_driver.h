#pragma once
// One way to run a single rule in a test, for both engines.
//
// Consistency rules: ConsistencyRuleDriver fills the parse tables of a TestWorkspace with the real
// parsers and runs one rule over its source rows the way the consistency task does: per row
// cleanHistory, the row as dataMap, preExecute, doExecute, postExecute.
//
// Grammar rules: RuleFile holds one model file under check (its repository, file item, model context
// and content) and runs rule.validate(value) in it, answering the issue lines the call added. Rule
// entries made by echoConfig echo their arguments ("E<i>:" / "S<i>:" followed by the arguments joined
// with "|"), so an issue line names the template index and every argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/user.h"
#include "base/constant/model_name.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/check_base.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace test {

// ---- consistency rules ----

using base::task::consistency::CheckContext;
using base::task::consistency::CheckResultContext;
using base::task::consistency::RowMap;
using base::task::consistency::RuleContext;

// The rule's entry of the shipped rule definitions (data/cons_check.json) as the task turns it into a
// RuleContext.
RuleContext shippedRuleContext(const std::string& ruleId);
// The ids of a family's registration table that have a position, in table order (a row without one stays
// unbound; the rule checklist test names that step).
std::vector<std::string> positionedRuleIds(
    std::span<const base::task::consistency::strategy::CheckRuleRegistration> table);
// Whether data/cons_check.json configures the rule (a check runs only configured rules).
bool isShippedRule(const std::string& ruleId);
// The rules of a family's table a check runs: positioned and configured, in table order.
std::vector<std::string> shippedRuleIds(
    std::span<const base::task::consistency::strategy::CheckRuleRegistration> table);
// A definition with the given templates.
RuleContext ruleContext(const std::string& ruleId, const std::string& model, const std::string& main,
                        std::vector<std::string> suggestions);

// What one rule run over the rows left.
struct RuleRun {
    std::vector<CheckResultContext> findings;
    std::vector<std::string> errors;  // messages of the rows that threw
    int passedRows = 0;               // rows whose preExecute answered true
};

// What a row that throws does to the run.
enum class RowError { record, rethrow };

// The outcome of one parser refresh.
struct ParseOutcome {
    bool cleaned = false;
    bool written = false;
    std::string msg;
    std::map<std::string, std::string> failedFiles;
    bool ok() const { return cleaned && written && failedFiles.empty(); }
};

class ConsistencyRuleDriver {
  public:
    static constexpr char BATCH[] = "20240301090000";

    TestWorkspace ws;

    base::common::users::User& user() { return ws.user(); }

    // Copies a product folder (one sub-folder per repository) into the workspace and maps every
    // repository folder found.
    void load(const std::filesystem::path& product);
    void loadProduct() { load(fixtureProduct()); }
    void loadTwin(const std::string& fault) { load(brokenTwin(fault)); }
    // The fixture product with the files of the broken twin `fault` laid over it when given.
    void useProduct(const std::string& fault = "");
    // Writes a file of the workspace (relative to it) and maps a new repository folder.
    void write(const std::string& rel, const std::string& content);

    // Cleans and writes the model's parse tables with its real parser.
    ParseOutcome parse(const std::string& model);
    // Parses the models the tree rules read whose repository the workspace has: both trees
    // (mdb_interface), DDS (vpd), MDS and factory.
    void parseAll();

    // A new rule object from the rule table.
    std::unique_ptr<base::task::consistency::strategy::CheckBase> newRule(const std::string& ruleId);
    // The rule's source rows read the way the task reads them (the model's parser with the rule's
    // data-access object), in table order.
    std::vector<RowMap> sourceRows(const std::string& ruleId, const std::string& model);
    // The rows of the rule's source table in Id order, read by its data-access object.
    std::vector<RowMap> tableRows(const std::string& ruleId);

    // Runs the rule (built through the rule table) over its source rows.
    RuleRun run(const std::string& ruleId, const RuleContext& rule);
    RuleRun run(const std::string& ruleId) { return run(ruleId, shippedRuleContext(ruleId)); }
    // The task's per-row life cycle over the given rows.
    RuleRun runRows(base::task::consistency::strategy::CheckBase& check, const RuleContext& rule,
                    const std::vector<RowMap>& rows, RowError onError = RowError::record);
};

// ---- grammar rules ----

// (error argument count, suggestion argument count) per template index.
using TemplateShape = std::vector<std::pair<int, int>>;

// "<head>:1%|2%|..." with `count` placeholders.
std::string echoTemplate(const std::string& head, int count);
// A rule entry whose template i takes exactly the counts of shape[i].
base::util::json::FastJsonObject echoConfig(const TemplateShape& shape, const std::string& category = "mds");
// The expected issue line: "E<i>:a|b => S<i>:c".
std::string echoLine(int index, const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs);

// Runs rule.validate(value) on the file with `key` as the current object key (none when empty) and
// answers the issue lines the call added ("<error> => <suggestion>").
std::vector<std::string> validateLines(base::task::grammar::GrammarFileContext& file,
                                       const base::task::grammar::ComplexCheckRule& rule,
                                       const base::util::json::JsonValue& value, const std::optional<std::string>& key);

// Points the program's home folders at `home` for the life of the object.
class ScopedKestrelHome {
  public:
    explicit ScopedKestrelHome(const TempDir& home);
    ~ScopedKestrelHome();
    ScopedKestrelHome(const ScopedKestrelHome&) = delete;
    ScopedKestrelHome& operator=(const ScopedKestrelHome&) = delete;
};

// Gives the user a workspace database over `workspace` with `repo` (a folder below it) as its one
// repository, so that the real parsers and a model's prepareData run on files placed there.
void openWorkspaceDb(base::common::users::User& user, const TempDir& workspace, const std::string& repo);
// Cleans and writes the model's parse tables with its real parser.
ParseOutcome parseModel(base::common::users::User& user, const std::string& model);
// The context the grammar driver makes for the listed file without schema at absPath, or null when the
// model's listing lacks it; `items` keeps the listed item.
std::unique_ptr<base::task::grammar::GrammarFileContext> listedFileContext(
    base::common::users::User& user, base::task::grammar::GrammarModelContext& model,
    const std::filesystem::path& absPath, std::vector<base::common::repos::RepoFileItem>& items);
// rule.validate(file), the form file-level rules run in, and the issue lines the call added.
std::vector<std::string> validateFileLines(base::task::grammar::GrammarFileContext& file,
                                           const base::task::grammar::ComplexCheckRule& rule);

// Where the file under check lives.
struct RuleFilePlace {
    std::string repo;                             // repository name and folder below the workspace
    const base::common::repos::RepoGenre* genre;  // its kind; the file belongs to its first folder kind
    base::constant::ModelName model;
    std::string file;  // path relative to the workspace
};

// One model file under check; Model is the model context class of place.model.
template <typename Model>
class RuleFile {
  public:
    explicit RuleFile(RuleFilePlace place)
        : place_(std::move(place)),
          repo_(place_.repo, (workspace_.path() / place_.repo).string(), *place_.genre),
          item_(place_.genre->subDirsInfo.front(), repo_),
          option_(false, false, std::vector<base::constant::ModelName>{place_.model}),
          model_(option_, place_.model, user_),
          file_(place_.file, item_, model_) {}
    RuleFile(const RuleFile&) = delete;
    RuleFile& operator=(const RuleFile&) = delete;

    base::task::grammar::GrammarFileContext& context() { return file_; }
    Model& model() { return model_; }
    base::common::users::User& user() { return user_; }
    const TempDir& workspace() const { return workspace_; }

    void setContent(const std::string& json) { file_.fileContent = base::util::json::FastJsonObject(json); }
    void setModelData(const std::string& key, const std::string& json) {
        model_.dataMap.put(key, base::util::json::FastJsonObject(json));
    }

    std::vector<std::string> runValue(const base::task::grammar::ComplexCheckRule& rule,
                                      const base::util::json::JsonValue& value,
                                      const std::optional<std::string>& key = std::nullopt) {
        return validateLines(file_, rule, value, key);
    }
    std::vector<std::string> run(const base::task::grammar::ComplexCheckRule& rule, const std::string& valueJson,
                                 const std::optional<std::string>& key = std::nullopt) {
        return runValue(rule, base::util::json::JsonValue::parse(valueJson), key);
    }

    // ---- placed files: files of the repository on disk, parsed for real ----

    // Writes a file below the workspace (path relative to it, "<repo>/...").
    void place(const std::string& rel, const std::string& content) { workspace_.write(rel, content); }
    // Parses the model's placed files with its real parser (the first call gives the user a workspace
    // database) and then reads the model data as a grammar run does (prepareData).
    ParseOutcome parsePlaced() {
        if (!dbOpen_) {
            openWorkspaceDb(user_, workspace_, place_.repo);
            dbOpen_ = true;
        }
        ParseOutcome out = parseModel(user_, place_.model.toString());
        if (out.ok()) {
            model_.prepareData();
        }
        return out;
    }
    // The placed file's own context as the driver makes it (null when the model does not list it),
    // owned by this object; needs parsePlaced.
    base::task::grammar::GrammarFileContext* placedFile(const std::string& rel) {
        auto context = listedFileContext(user_, model_, workspace_.path() / rel, placedItems_);
        if (!context) {
            return nullptr;
        }
        placed_.push_back(std::move(context));
        return placed_.back().get();
    }
    // A file-level rule on a placed file: the issue lines it added; fails the test when the file is not listed.
    std::vector<std::string> runPlaced(const base::task::grammar::ComplexCheckRule& rule, const std::string& rel) {
        base::task::grammar::GrammarFileContext* file = placedFile(rel);
        if (file == nullptr) {
            ADD_FAILURE() << "not listed: " << rel;
            return {};
        }
        return validateFileLines(*file, rule);
    }

  private:
    TempDir home_;
    TempDir workspace_;
    ScopedKestrelHome homeInit_{home_};
    RuleFilePlace place_;
    base::common::users::User user_{"0"};
    base::common::repos::RepoInstance repo_;
    base::common::repos::RepoFileItem item_;
    base::task::grammar::GrammarCheckOption option_;
    Model model_;
    base::task::grammar::GrammarFileContext file_;
    bool dbOpen_ = false;
    std::vector<base::common::repos::RepoFileItem> placedItems_;
    std::vector<std::unique_ptr<base::task::grammar::GrammarFileContext>> placed_;
};

// The app "sensor_app" under check with its model file "sensor_app/mds/model.json", and the model data
// the MDS rules look up present but empty.
inline constexpr char APP[] = "sensor_app";

class MdsFile : public RuleFile<base::task::grammar::MdsModelContext> {
  public:
    MdsFile();
};

// The CSR file "vpd/Board.sr" of the repository "vpd" under check.
class CsrFile : public RuleFile<base::task::grammar::CsrModelContext> {
  public:
    CsrFile();
};

}  // namespace test
