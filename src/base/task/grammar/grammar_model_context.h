#pragma once
// The state all files of one model share during one grammar run: the run's option, the model and the
// user, the model's issue records and count, the coded rules that failed, the model-wide "uniqueGlobal"
// registry and the model's precomputed data (dataMap), read once from the parse tables by prepareData
// so that rules look values up instead of querying per file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/constant/model_name.h"
#include "base/util/domain/path_trie_node.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::schema {
class UniqueValueChecker;
}  // namespace base::task::grammar::schema

namespace base::task::grammar {

class GrammarCheckOption;
class MappingModelContext;

class GrammarModelContext {
    // Declared first: uniqueGlobalChecker is bound to it.
    std::unique_ptr<schema::UniqueValueChecker> uniqueStore_;
    // Files of the model may be walked side by side.
    std::mutex errorRulesMutex_;

  public:
    GrammarModelContext(const GrammarCheckOption& option, constant::ModelName model, common::users::User& user);
    virtual ~GrammarModelContext();
    GrammarModelContext(const GrammarModelContext&) = delete;
    GrammarModelContext& operator=(const GrammarModelContext&) = delete;

    constant::ModelName model;
    const GrammarCheckOption& option;
    common::users::User& user;
    // Issue records of the model (command-line runs), collected by the driver after the model.
    std::vector<util::json::FastJsonObject> jsonResult;
    // Precomputed data under fixed keys, in the order they were put; also the extension rules' model data.
    util::json::FastJsonObject dataMap;
    // True when the run covers the whole workspace around its "manifest" repository.
    bool isManifest = false;
    // Issues found in the model (stored ones in web mode).
    std::int64_t issuesCount = 0;
    // Web mode with models checked side by side: the files' rows wait here, in file order, and the driver
    // stores them model after model, in the order one model after another stores them.
    bool holdRows = false;
    util::domain::SqlContext heldRows;
    schema::UniqueValueChecker& uniqueGlobalChecker;
    // Ids of coded rules that threw while the model's files were walked (noteRuleError while they are).
    std::set<std::string> errorRulesSet;
    void noteRuleError(const std::string& ruleId);

    // Reads the model's data from the parse tables; the base reads nothing. Fails by exception.
    virtual void prepareData() {}
    // This context as the interface-mapping one; any other context throws
    // "Failed to convert to MappingModelContext".
    MappingModelContext& asMapping();

    // What a rule derives from one object of the model data (kind names the derivation), made on first use
    // and kept with the object for the life of the model; a source object replaced in the data is a new
    // key. Safe to call from several files at once.
    std::shared_ptr<const void> derived(const util::json::JsonObjectPtr& source, const std::string& kind,
                                        const std::function<std::shared_ptr<const void>()>& make) const;

  private:
    mutable std::mutex derivedMutex_;
    mutable std::map<std::pair<const void*, std::string>,
                     std::pair<util::json::JsonObjectPtr, std::shared_ptr<const void>>>
        derived_;
};

class FactoryModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
};

class DeviceTreeModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
};

// "intfList": the interface names of the resource tree's tables, the same for every file of the model.
class ResourceTreeModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
    void prepareData() override;
};

class DdsModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
};

// "mdbFileByPath", "mdbDefsByFile", "typesByApp".
class MdsModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
    void prepareData() override;
};

// "propsByClass", "renamedFullPropsByClass", "appsByClass", "mdsClassesByName" (class -> MDS class data),
// "ddsChipInterfaces", "propsByDevIntf",
// "busNames", "chipNames", "connectorNames", "scannerNames".
class CsrModelContext : public GrammarModelContext {
  public:
    using GrammarModelContext::GrammarModelContext;
    void prepareData() override;
};

// "intfNames", "propsByIntf", "methodsByIntf", "scriptRefs", "scriptFormulas", "pluginFormulas",
// "pluginFunctions", "scriptFiles", "pluginFiles", "echoesFiles", "globalVariables", and two path tries.
class MappingModelContext : public GrammarModelContext {
  public:
    MappingModelContext(const GrammarCheckOption& option, constant::ModelName model, common::users::User& user);

    // Every interface path the MDS model files declare.
    util::domain::PathTrieNode modelPathRoot;
    // Every MDB object path in pattern form; end nodes carry {"path": raw path, "intfNames": [...]}.
    util::domain::PathTrieNode mdbPathRoot;

    void prepareData() override;
    // Whether a Lua file of the "script" / "plugins" / "echoes" folders of that file type exists at relPath
    // (exact comparison). Needs prepareData.
    bool scriptFileExists(const std::string& relPath, const std::string& fileType) const;
    bool pluginFileExists(const std::string& relPath, const std::string& fileType) const;
    bool echoesFileExists(const std::string& relPath, const std::string& fileType) const;
    // The MDB path inputPath matches and whether intf is implemented there: (empty, false) when it is no
    // MDB path; (path of the last matching node with data, false) when intf is implemented at none.
    std::pair<std::string, bool> matchMdbPathInf(const std::string& inputPath, const std::string& intf) const;
};

}  // namespace base::task::grammar
