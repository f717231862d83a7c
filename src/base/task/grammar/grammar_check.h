#pragma once
// The grammar-run driver. It holds the schema trees of data/model_schema and runs a check model by
// model: refreshes the parse tables the models need (side by side), deletes the results the run replaces,
// and per model builds the model context, runs the extension rules, builds the file contexts with their
// schema pre-check, runs the duplicate-key step, checks each file and writes its issues. A run that gives
// records checks its models side by side and returns their records in the models' order. Each model's
// outcome goes to a process-wide status map that status requests read at any time.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/users/user.h"
#include "base/common/users/user_task.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/model_name.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::util::json {
class DocumentStore;
}  // namespace base::util::json

namespace base::task::grammar::schema {
class ModelJsonSchema;
}  // namespace base::task::grammar::schema

namespace base::task::grammar {

class ComplexCheckRule;
class DuplicateKeyCall;
class ExtendRuleCheck;
class GrammarCheckOption;
class GrammarFileContext;
class GrammarModelContext;

// File contexts of one model keyed by the file's absolute path (ordered, so runs are repeatable).
using FileContextMap = std::map<std::string, std::unique_ptr<GrammarFileContext>>;

class GrammarCheck {
  public:
    // Models parsed only for a workspace on a south-rebuild branch.
    static const std::vector<constant::ModelName>& SOUTH_REBUILD_MODELS();

    // mainRepo "manifest": the whole workspace; any other name: only that repository's files get file
    // contexts. Loads every schema file; throws "Failed to parse schema file <name>: <cause>" or the
    // schema tree's failure.
    explicit GrammarCheck(const std::string& mainRepo = constant::MANIFEST_REPO);
    ~GrammarCheck();
    GrammarCheck(const GrammarCheck&) = delete;
    GrammarCheck& operator=(const GrammarCheck&) = delete;

    // Runs the check; returns the issue records (empty in web mode). A failure inside one model sets that
    // model to error and goes on (so does a model whose parse tables, or those it needs, failed to refresh:
    // it is not checked); a failure before the model loop sets the run's models to error and leaves by
    // exception.
    std::vector<util::json::FastJsonObject> run(const GrammarCheckOption& option);

    // Lists the models' files into the current store, which from then on keeps only their documents: a
    // run that parses them before its grammar run (a command-line run's consistency part) hands them on.
    static void keepDocumentsOf(const std::vector<constant::ModelName>& models);

    // Status of the latest run for a model's wire text (idle when absent); throws for an unknown model.
    static common::users::UserTaskStatus getModelStatus(const std::string& modelStr);
    // What goes with that status: the failure of an error, the warnings of a success whose helper scripts
    // could not run cleanly (joined with "; "), else "".
    static std::string getModelStatusMessage(const std::string& modelStr);
    // Start-up rule loading into the process-wide registries.
    static void loadRules();
    // The coded rule registered under ruleId built from config; throws "Rule <id> not implemented".
    static std::unique_ptr<ComplexCheckRule> findComplexRule(const std::string& ruleId,
                                                             const util::json::FastJsonObject& config);
    // The duplicate-key step: annotates the contexts whose sub-directory holds JSON files (defined with that step).
    static void findDuplicateObjectKeys(const std::string& scriptPath, FileContextMap& filesToCheck);

    // The file items a run checks for the model, those whose JSON did not parse included.
    static std::vector<common::repos::RepoFileItem> fileItemsOf(common::users::User& user, constant::ModelName model);
    // The item path a file is reported under: its "id", with "<repoName>/" in front when the run covers
    // the whole workspace and the item's manager is single-repository; "" without "id".
    static std::string getItemFilePath(const common::repos::RepoFileItem& item,
                                       const GrammarModelContext& modelContext);
    // The schema files (below data/model_schema) that check the model's files on a branch of that kind;
    // the checker requires them before a run.
    static std::vector<std::string> schemaFilesOf(constant::ModelName model, bool southRebuild);
    // Throws "<path> file does not exist." for the first of the models' schema files that is missing:
    // without it the run would skip the model's files silently.
    static void requireSchemaFiles(const std::vector<constant::ModelName>& models, bool southRebuild);
    // The schema file of a model file; throws for an unknown MDS or resource-tree file type.
    std::string getSchemaFileName(constant::ModelName model, const common::repos::RepoFileItem& item) const;
    // The loaded schema trees by file name.
    const std::unordered_map<std::string, std::shared_ptr<schema::ModelJsonSchema>>& schemas() const {
        return schemas_;
    }

  private:
    // A model's duplicate-key call started at the beginning of the run, and the files its listing held.
    struct PendingDuplicateKeys {
        std::unique_ptr<DuplicateKeyCall> call;
        std::set<std::string> listed;
    };
    using DuplicateKeyCalls = std::map<constant::ModelName::Value, PendingDuplicateKeys>;
    // Drops documents from the run's store when the check of their model ends; with trimHeap gives the room
    // they leave back to the system.
    struct DropOnExit {
        util::json::DocumentStore& store;
        std::set<std::string> paths;
        bool trimHeap;
        ~DropOnExit();
    };

    static std::string itemFilePath(const common::repos::RepoFileItem& item, bool isManifest);
    // The "type" of a model file (MDS and resource-tree files have several); "" without one.
    static std::string fileTypeOf(const common::repos::RepoFileItem& item);
    // Whether the file context of a file reported under itemPath skips its check.
    static bool skipsPath(constant::ModelName model, const std::string& itemPath);
    // The input array the model's duplicate-key call will get, from the model's listing.
    std::vector<std::string> duplicateKeyInputOf(constant::ModelName model,
                                                 const std::vector<common::repos::RepoFileItem>& items,
                                                 const GrammarCheckOption& option) const;
    // Lists the run's models (into the store, which then keeps only their documents) and starts their
    // duplicate-key calls. A listing that fails starts nothing: the model's check meets the failure.
    DuplicateKeyCalls startDuplicateKeyCalls(const GrammarCheckOption& option, util::json::DocumentStore& store);
    static PendingDuplicateKeys takeDuplicateKeyCall(DuplicateKeyCalls& calls, constant::ModelName model);
    // The check of one model of the run: its status, and its records (none in web mode). alone: no other
    // model is checked meanwhile, so the heap is trimmed after it.
    // heldRows (web mode): the model's rows are left there instead of being stored file by file.
    std::vector<util::json::FastJsonObject> checkModel(constant::ModelName model, PendingDuplicateKeys pending,
                                                       const GrammarCheckOption& option, ExtendRuleCheck& extendCheck,
                                                       const std::map<std::string, std::string>& refreshFailures,
                                                       util::json::DocumentStore& store, bool alone,
                                                       util::domain::SqlContext* heldRows = nullptr);
    std::vector<constant::ModelName> getRequireModels(const std::vector<constant::ModelName>& models) const;
    // Refreshes the parse tables; returns model wire text -> failure for the refreshes that failed.
    std::map<std::string, std::string> updateDbData(const std::vector<constant::ModelName>& models);
    // The refresh failure that concerns a model (its own tables or those it needs), "" when none.
    static std::string refreshFailureOf(constant::ModelName model, const std::map<std::string, std::string>& failures);
    std::vector<common::repos::RepoFileItem> getModelFileItems(constant::ModelName model);
    std::unique_ptr<GrammarModelContext> getModelContext(constant::ModelName model, const GrammarCheckOption& option);
    // pending: the model's duplicate-key call when it was started early; joined if its input is still
    // that of the model's contexts, else the call is made anew.
    void checkModelFiles(const std::vector<common::repos::RepoFileItem>& items, GrammarModelContext& modelContext,
                         std::vector<std::string>& warnings, std::unique_ptr<DuplicateKeyCall> pending);
    // The extension-rule step of a model (warnings of its script go to the model's status message).
    void runExtendRules(ExtendRuleCheck& extendCheck, const std::vector<common::repos::RepoFileItem>& items,
                        GrammarModelContext& modelContext, std::vector<std::string>& warnings);
    // preCheck false: the caller pre-checks the returned context.
    std::unique_ptr<GrammarFileContext> createFileContext(const common::repos::RepoFileItem& item,
                                                          GrammarModelContext& modelContext, bool preCheck = true);
    // The pre-check of the contexts side by side; their "uniqueGlobal" values reach the registry in the
    // contexts' order, as a pre-check of one after another adds them.
    static void preCheckSideBySide(const std::vector<GrammarFileContext*>& contexts, GrammarModelContext& modelContext);
    // The walk of a run that gives records: the files side by side, their issues stored in file order.
    // A file whose "uniqueGlobal" answers would differ from those of one file after another is walked
    // again, in its turn.
    static void checkFilesSideBySide(FileContextMap& files, const std::vector<common::repos::RepoFileItem>& items,
                                     GrammarModelContext& modelContext);
    static std::unique_ptr<GrammarFileContext> getFileContextByModel(const std::string& filePath,
                                                                     const common::repos::RepoFileItem& item,
                                                                     GrammarModelContext& modelContext,
                                                                     schema::ModelJsonSchema* schema);

  public:
    // Most threads the files of one model are walked on.
    static constexpr std::size_t FILE_THREADS = 8;

  private:
    common::users::User& user_;
    bool isManifest_;
    std::string mainRepo_;
    std::unordered_map<std::string, std::shared_ptr<schema::ModelJsonSchema>> schemas_;
};

}  // namespace base::task::grammar
