#pragma once
// The state of one file under check: identity and content, the message parameters rule texts are
// filled from, per-file data for the rules, and the issues rules report on the file. After the check
// the context writes its issues out: result-table rows in web mode, JSON issue records otherwise.
//
// The parameter stores and the uniqueness registry are held behind references so that this header
// needs only their declarations; they live exactly as long as the context.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_sub_dir.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::schema {
class ModelJsonSchema;
class UniqueCheckLog;
class UniqueValueChecker;
}  // namespace base::task::grammar::schema

namespace base::task::grammar {

class GrammarModelContext;

namespace base {
class ContextParams;
}

class GrammarFileContext {
    // Declared first: the references below are bound to these stores.
    struct Stores;
    std::unique_ptr<Stores> stores_;

  public:
    // filePath: the item path under which the file is reported. schema: the file's root schema node,
    // owned by the driver; null for files that are not JSON.
    GrammarFileContext(const std::string& filePath, const common::repos::RepoFileItem& fileItem,
                       GrammarModelContext& modelContext, schema::ModelJsonSchema* schema = nullptr);
    virtual ~GrammarFileContext();
    GrammarFileContext(const GrammarFileContext&) = delete;
    GrammarFileContext& operator=(const GrammarFileContext&) = delete;

    std::string appName;
    std::string filePath;
    std::string absPath;
    std::string repoPath;
    std::string fileName;
    std::string fileType;
    util::json::FastJsonObject fileContent;
    common::repos::RepoSubDirInfo subDir;
    schema::ModelJsonSchema* schema;
    // Per-file data that prepareData computes for the rules.
    util::json::FastJsonObject dataMap;
    // Message parameters in force ("AppName", "FilePath", "FileType", "FileName" from the start).
    base::ContextParams& params;
    // Parameters a schema node publishes for its own check.
    base::ContextParams& schemaParams;
    // Parameters base-rule validators leave for the message.
    base::ContextParams& validatorParams;
    bool southRebuildBranch;
    GrammarModelContext& modelContext;
    schema::UniqueValueChecker& uniqueInFileChecker;
    // The file's duplicate-key annotation, set by the duplicate-key step before check().
    std::optional<util::json::JsonValue> duplicateKeyTracker;
    // Set while the file is checked beside the model's other files: its "uniqueGlobal" checks go there.
    schema::UniqueCheckLog* uniqueLog = nullptr;
    // Set for a second walk of the file: its values are in the model's registry already.
    bool globalValuesRegistered = false;
    // Set while the file is pre-checked beside others: its "uniqueGlobal" values wait in pendingGlobalValues
    // until they are added to the registry in file order.
    bool holdGlobalValues = false;
    struct GlobalValue {
        std::string jsonStr;
        std::string label;
        std::optional<std::string> paramValue;
    };
    std::vector<GlobalValue> pendingGlobalValues;

    // The file's "uniqueGlobal" registrations and checks (UniqueValueChecker::add / check).
    void addGlobalUnique(const std::string& jsonStr, const std::string& label,
                         const std::optional<std::string>& paramValue);
    std::pair<bool, std::string> checkGlobalUnique(const std::string& jsonStr, const std::string& label);

    // Current value of "ObjectKey": the key of the innermost object member being walked.
    std::optional<std::string> objectKey() const;
    // The same without a copy or a lookup, for rules that test it on every object: null when none is set;
    // valid until the key changes.
    const std::string* objectKeyRef() const { return objectKeys_.empty() ? nullptr : &objectKeys_.back(); }
    // The top value of the "ObjectKey" parameter (params.top), found without a lookup once a key was set:
    // null when it has none; valid until it changes.
    const std::string* objectKeyParamTop() const;
    void setObjectKey(const std::string& key);
    void unsetObjectKey();
    // The file's path relative to the folder of its repository sub-directory.
    std::string relPathInSubDir() const;
    // The user's repository paths as they stood when the file first asked: rules ask per node, and the
    // shared map is published under a lock every thread of the run would take.
    const std::map<std::string, std::string>& repoPaths() const;
    std::int64_t issuesCount() const { return static_cast<std::int64_t>(issues_.size()); }
    const std::vector<GrammarIssue>& issues() const { return issues_; }
    // Replaces every "${Name}" whose parameter has a current value; others stay as written.
    std::string fillMessageParams(const std::string& message) const;
    // Keeps the issue unless it has no rule or its rule ranks below the run's filter level.
    void addIssue(const GrammarIssue& issue);
    void addIssue(GrammarIssue&& issue);
    // prepareData, then the schema walk (or checkNonJsonFile for a file without schema).
    void check();
    // Writes the kept issues (rows or records) and adds them to the model's issue count.
    void dumpResult();
    // The records dumpResult gives the kept issues in a run that gives records, and their adding to the
    // model's records and count (the two steps of dumpResult there).
    std::vector<util::json::FastJsonObject> records() const;
    void addRecords(std::vector<util::json::FastJsonObject>&& made);

    virtual void prepareData() {}
    virtual bool skipCheck() { return false; }
    virtual void checkNonJsonFile() {}

  private:
    std::vector<GrammarIssue> issues_;
    // The keys setObjectKey pushed onto "ObjectKey", innermost last.
    std::vector<std::string> objectKeys_;
    // The "ObjectKey" stack of params, found once: keys are set and unset for every object member.
    std::vector<std::string>* objectKeyStack_ = nullptr;
};

class FactoryFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
};

class MdsFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
};

class DeviceTreeFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
};

class DdsFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
};

class ResourceTreeFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
    // Paths (regular expressions, matched anywhere in filePath) whose files are not checked.
    static const std::vector<std::string>& FILEPATH_WHITELIST();
    // dataMap["intfList"]: the interface names of the resource tree.
    void prepareData() override;
    bool skipCheck() override;
    // What skipCheck answers for a file reported under filePath (known before the context is built).
    static bool skipsPath(const std::string& filePath);
};

class CsrFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
    static constexpr char SOFT_SR_SUFFIX[] = "_soft.sr";
    // dataMap["ddsComponentData"]: the DDS component rows of the file's component id.
    void prepareData() override;
    // Soft parts ("_soft.sr") and "platform.sr" are not checked on their own.
    bool skipCheck() override;
    // What skipCheck answers for a file reported under filePath (known before the context is built).
    static bool skipsPath(const std::string& filePath);
};

class MappingFileContext : public GrammarFileContext {
  public:
    using GrammarFileContext::GrammarFileContext;
    // Content type of a mapping sub-directory -> the coded rules that check its non-JSON files.
    static const std::vector<std::pair<std::string, std::vector<std::string>>>& NON_JSON_RULES();
    void checkNonJsonFile() override;
};

}  // namespace base::task::grammar
