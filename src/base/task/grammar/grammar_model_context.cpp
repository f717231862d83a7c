/*
 * Loads the data that grammar rules look up while a model's files are checked. The prepareData
 * overrides read it through the shared check helpers and put it into dataMap under fixed keys; the
 * mapping context also fills two path tries. Its lookups read both back, so prepareData has to
 * finish before they are called. Two mutexes guard what files walked side by side may change: the
 * failed rule ids and the cache of derived values. dataMap itself is read here without a lock, so
 * it must stay unchanged during the walk.
 */
#include "base/task/grammar/grammar_model_context.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "base/common/repos/repo_genre_pool.h"
#include "base/constant/mdb_type.h"
#include "base/task/grammar/schema/unique_value_checker.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/task/shared_checks/resource_tree_common.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/threads/side_by_side.h"

namespace base::task::grammar {

using constant::MdbType;
using util::json::FastJsonArray;
using util::json::FastJsonObject;

namespace {

// Works for any container of strings; the array keeps its iteration order, and an empty container
// gives an empty array.
template <typename Set>
FastJsonArray toNameArray(const Set& names) {
    FastJsonArray out;
    for (const std::string& name : names) {
        out.add(name);
    }
    return out;
}

// Runs the jobs side by side; then rethrows what the first job in order threw, as one after another would.
template <std::size_t N>
void inOrderSideBySide(const std::function<void()> (&jobs)[N]) {
    // One slot per job, so the jobs record failures without a lock; a slot left null means its job
    // ended normally.
    std::exception_ptr thrown[N];
    util::threads::sideBySide(N, N, [&](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            thrown[i] = std::current_exception();
        }
    });
    // Position decides, not time: if jobs 1 and 3 both throw, the exception of job 1 is rethrown
    // even when job 3 failed earlier. The other one is dropped.
    for (const std::exception_ptr& e : thrown) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

// dataMap[key] as an object, then its member fileType as an object (empty when either is missing).
bool hasLuaFile(const FastJsonObject& dataMap, const char* key, const std::string& relPath,
                const std::string& fileType) {
    const std::optional<util::json::JsonValue> files = dataMap.get(key);
    // A missing key means the data was not prepared, which must not pass for "file does not
    // exist". A value that is present but no object simply holds no files.
    if (!files) {
        throw std::runtime_error(std::string("Missing key '") + key + "' in json object");
    }
    if (!files->isObject()) {
        return false;
    }
    // The layout is file type first, then relative path. Only the presence of the relPath key
    // counts; its value is not looked at.
    const util::json::JsonValue* byType = files->objectRef().find(fileType);
    return byType != nullptr && byType->isObject() && byType->objectRef().contains(relPath);
}

}  // namespace

// option and user are kept as references, so both must outlive the context.
GrammarModelContext::GrammarModelContext(const GrammarCheckOption& option, constant::ModelName model,
                                         common::users::User& user)
    : uniqueStore_(std::make_unique<schema::UniqueValueChecker>()),
      model(model),
      option(option),
      user(user),
      uniqueGlobalChecker(*uniqueStore_) {}

// Defined here because the header only forward-declares UniqueValueChecker, and the unique_ptr
// needs the complete type to delete it.
GrammarModelContext::~GrammarModelContext() = default;

MappingModelContext& GrammarModelContext::asMapping() {
    auto* mapping = dynamic_cast<MappingModelContext*>(this);
    if (mapping == nullptr) {
        throw std::runtime_error("Failed to convert to MappingModelContext");
    }
    return *mapping;
}

void MdsModelContext::prepareData() {
    task::shared_checks::MdbCheckCommon mdb(user);
    dataMap.put("mdbFileByPath", mdb.getFileByPath());
    dataMap.put("mdbDefsByFile", mdb.getDefsByFile());
    task::shared_checks::MdsCheckCommon mds(user);
    dataMap.put("typesByApp", mds.getTypesByApp());
}

// A rule that throws in several files is recorded once, as the ids form a set. The lock covers
// this insertion only; code that reads errorRulesSet directly takes no lock and belongs after the
// walk.
void GrammarModelContext::noteRuleError(const std::string& ruleId) {
    std::lock_guard<std::mutex> lock(errorRulesMutex_);
    errorRulesSet.insert(ruleId);
}

void ResourceTreeModelContext::prepareData() {
    task::shared_checks::ResourceTreeCommon common(user);
    dataMap.put("intfList", common.getIntfList(constant::MdbType::resource_tree));
}

void CsrModelContext::prepareData() {
    // The reads are independent, and three of them parse every class's JSON anew: side by side they take
    // about as long as the longest. Each has its own reader; the map gets them in the order of one after
    // another, and a failure is the one the first read in that order meets.
    std::pair<FastJsonObject, FastJsonObject> classInfo;
    FastJsonObject aliasProps;
    FastJsonObject mdsClasses;
    FastJsonObject chips;
    FastJsonObject propsByDevIntf;
    FastJsonArray busNames;
    FastJsonArray chipNames;
    FastJsonArray connectorNames;
    FastJsonArray scannerNames;
    // The jobs may run at the same time because each writes only its own locals and none touches
    // dataMap. A read added here needs its own result variable, or has to join the job that
    // already writes it.
    const std::function<void()> reads[] = {
        [&] { classInfo = task::shared_checks::CsrCheckCommon(user).getClassInfoTab(true, false); },
        [&] { aliasProps = task::shared_checks::CsrCheckCommon(user).getClassInfoTab(false, true).first; },
        [&] { mdsClasses = task::shared_checks::CsrCheckCommon(user).getMdsClasses(); },
        [&] {
            task::shared_checks::CsrCheckCommon csr(user);
            // Turns each chip's set of interfaces into a JSON array: a chip with interfaces a and
            // b becomes an entry whose value is ["a", "b"].
            for (const auto& [chip, interfaces] : csr.getDdsChipInterfaces()) {
                chips.put(chip, toNameArray(interfaces));
            }
            propsByDevIntf = task::shared_checks::MdbCheckCommon(user).getPropsByIntf(MdbType::device_tree);
            busNames = toNameArray(csr.getBusNames());
            chipNames = toNameArray(csr.getChipNames());
            connectorNames = toNameArray(csr.getConnectorNames());
            scannerNames = toNameArray(csr.getScannerNames());
        },
    };
    // All jobs have ended when this returns or throws, so the locals they hold by reference stay
    // valid. On a failure none of the results below reaches dataMap.
    inOrderSideBySide(reads);
    dataMap.put("propsByClass", classInfo.first);
    dataMap.put("renamedFullPropsByClass", aliasProps);
    dataMap.put("appsByClass", classInfo.second);
    dataMap.put("mdsClassesByName", mdsClasses);
    dataMap.put("ddsChipInterfaces", chips);
    dataMap.put("propsByDevIntf", propsByDevIntf);
    dataMap.put("busNames", busNames);
    dataMap.put("chipNames", chipNames);
    dataMap.put("connectorNames", connectorNames);
    dataMap.put("scannerNames", scannerNames);
}

// The result is stored as a pointer to void, so callers must use one kind for one result type.
// make runs while the lock is held: simultaneous first requests build the value once, but a slow
// make holds up other callers, and a make that calls derived on the same context would lock the
// mutex twice.
std::shared_ptr<const void> GrammarModelContext::derived(
    const util::json::JsonObjectPtr& source, const std::string& kind,
    const std::function<std::shared_ptr<const void>()>& make) const {
    std::lock_guard lock(derivedMutex_);
    auto key = std::make_pair(static_cast<const void*>(source.get()), kind);
    auto found = derived_.find(key);
    if (found == derived_.end()) {
        // The entry keeps source as well as the result. That keeps the object alive, so its
        // address, which is part of the key, cannot be reused by another object. If make throws,
        // nothing is stored and the next call tries again.
        found = derived_.emplace(std::move(key), std::make_pair(source, make())).first;
    }
    return found->second.second;
}

MappingModelContext::MappingModelContext(const GrammarCheckOption& option, constant::ModelName model,
                                         common::users::User& user)
    : GrammarModelContext(option, model, user) {}

void MappingModelContext::prepareData() {
    task::shared_checks::MdbCheckCommon mdb(user);
    auto [names, props, methods] = mdb.getDataByIntf(MdbType::resource_tree);
    dataMap.put("intfNames", names);
    dataMap.put("propsByIntf", props);
    dataMap.put("methodsByIntf", methods);
    // The tries are members filled in place, not dataMap entries; matchMdbPathInf walks this one.
    mdb.buildMdbPathTrie(mdbPathRoot);
    task::shared_checks::MdsCheckCommon mds(user);
    mds.buildModelPathTrie(modelPathRoot);
    task::shared_checks::MappingCheckCommon mapping(user);
    dataMap.put("scriptRefs", mapping.getScriptRefs());
    dataMap.put("scriptFormulas", mapping.getScriptFormulas());
    dataMap.put("pluginFormulas", mapping.getPluginFormulas());
    dataMap.put("pluginFunctions", mapping.getPluginFunctions());
    dataMap.put("scriptFiles", mapping.getLuaFiles(common::repos::MappingRepo::SCRIPT));
    dataMap.put("pluginFiles", mapping.getLuaFiles(common::repos::MappingRepo::PLUGINS));
    dataMap.put("echoesFiles", mapping.getLuaFiles(common::repos::MappingRepo::ECHOES));
    dataMap.put("globalVariables", mapping.getGlobalVariables());
}

bool MappingModelContext::scriptFileExists(const std::string& relPath, const std::string& fileType) const {
    return hasLuaFile(dataMap, "scriptFiles", relPath, fileType);
}

bool MappingModelContext::pluginFileExists(const std::string& relPath, const std::string& fileType) const {
    return hasLuaFile(dataMap, "pluginFiles", relPath, fileType);
}

bool MappingModelContext::echoesFileExists(const std::string& relPath, const std::string& fileType) const {
    return hasLuaFile(dataMap, "echoesFiles", relPath, fileType);
}

// Looks through the matching nodes in order and stops at the first that lists intf. Take two
// nodes, path A with interface x and path B with interface y: asking for x gives (A, true), for y
// (B, true), and for z (B, false).
std::pair<std::string, bool> MappingModelContext::matchMdbPathInf(const std::string& inputPath,
                                                                  const std::string& intf) const {
    // Read in place: the rules ask for every flow of every file.
    static const std::string NO_PATH;
    // Points into a node's data or at NO_PATH, which both outlive the loop, so text is copied only
    // on return.
    const std::string* path = nullptr;
    for (const util::domain::PathTrieNode* node : mdbPathRoot.findNodesFromPath(inputPath)) {
        if (!node->dataMap) {
            continue;
        }
        const util::json::JsonObject& data = node->dataMap->getFields();
        const util::json::JsonValue* raw = data.find("path");
        // A node whose data has no string path still counts as a match: its empty path replaces
        // the one remembered from an earlier node.
        path = raw != nullptr && raw->isString() ? &raw->asString() : &NO_PATH;
        const util::json::JsonValue* names = data.find("intfNames");
        // Skipped only after its path was noted, so such a node can still supply the path of a
        // negative answer.
        if (names == nullptr || !names->isArray()) {
            continue;
        }
        for (const util::json::JsonValue& name : names->arrayRef()) {
            if (name.isString() && name.asString() == intf) {
                return {*path, true};
            }
        }
    }
    // Still null when no matching node carried data.
    return {path != nullptr ? *path : std::string(), false};
}

}  // namespace base::task::grammar
