/*
 * Finds the objects of a component's DDS file that no CSR row of the same component uses, and
 * removes them on repair. doExecute narrows the object names first by CSR use and then by "Path",
 * and leaves the rest in repairJson under "unusedObjectNames". repairExecute reads that list back
 * and edits the file, so both methods have to agree on the key.
 */
#include "base/task/consistency/strategy/dds/rule_dds05.h"

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::dds {

using base::util::domain::SqlRow;
using base::util::json::FastJsonObject;

RuleDds05::RuleDds05(base::common::users::User& user) : DdsCheck(user) {}

StringResult RuleDds05::preExecute(CheckContext& context) {
    return rule_helpers::ConsistencyUtil::validateDataMap(context.dataMap,
                                                          {"FilePath", "ComponentId", "FileType", "Objects"});
}

std::vector<SqlRow> RuleDds05::getCsrFilesData(const std::string& componentId) const {
    if (componentId.empty()) {
        return {};
    }
    base::util::domain::SqlContext query;
    query.appendWhere({{"BaseName", componentId}});
    auto rows = csrParserDao->getData(query);
    // A failed query looks like a component without CSR rows, so doExecute then reports nothing
    // instead of calling every object unused.
    if (!rows.errorCode) {
        return {};
    }
    return std::move(rows.data);
}

StringResult RuleDds05::doExecute(CheckContext& context) {
    if (context.dataMap.at("FileType") != "Component") {
        return {true, "success"};
    }
    const std::string& componentId = context.dataMap.at("ComponentId");
    const std::vector<SqlRow> csrRows = getCsrFilesData(componentId);
    if (csrRows.empty()) {
        return {true, "success"};  // a component without CSR file is rule_dds_03's finding
    }
    const auto [parsed, objects] = FastJsonObject::tryParse(context.dataMap.at("Objects"));
    if (!parsed || objects.isEmpty()) {
        return {true, "success"};
    }
    OrderedNameSet unused;
    for (const std::string& name : objects.getKeys()) {
        unused.insert(name);
    }
    // The set is narrowed in place: it goes in with every object name, and the names still in it
    // afterwards are the unused ones.
    getUnusedDdsObjects(csrRows, unused);
    // Only the objects placed below the component's own position are the CSR file's to use.
    std::vector<std::string> kept;
    for (const std::string& name : unused) {
        // Only the start of the path is compared, so whatever follows ":Parent" makes no
        // difference.
        if (objects.getChild(name, false).getString("Path", false).starts_with(":Parent")) {
            kept.push_back(name);
        }
    }
    if (kept.empty()) {
        return {true, "success"};
    }
    const std::string joined = base::util::stringConcat(kept, ", ");
    const std::string fileName = ddsFileName(context);
    errorMsg = base::util::domain::MessageBuilder::formatMessage(context.ruleContext.mainErrorTemplate,
                                                                 {fileName, joined, componentId + ".sr"});
    const std::string suggestion = base::util::domain::MessageBuilder::formatMessage(
        firstRepairSugTemplate(context), base::util::domain::MessageArgMap{{3, joined}});
    // front() exists because the empty case returned above. When several CSR files are named after
    // the component, the link points at the first row only.
    holdSuggestion(suggestion, {{componentId + ".sr CSR模型", "csr",
                                 base::util::domain::getColValue(csrRows.front(), "FileId"), std::nullopt},
                                {fileName + " DDS模型", "dds", context.dataMap.at("FilePath"), "Component"}});
    repairJson.put("unusedObjectNames", kept);
    return {true, "success"};
}

std::string RuleDds05::toString() const {
    return "RuleDds05";
}

StringResult RuleDds05::repairExecute(CheckContext& context) {
    const CheckResultContext* finding = nullptr;
    std::vector<std::string> names;
    std::string path;
    base::util::json::FastJsonObject doc;
    // finding stays null unless openListedRepair sets it, so the result has to be tested before
    // anything below uses it.
    StringResult opened = openListedRepair(context, "unusedObjectNames", finding, names, path, doc);
    if (!opened.errorCode) {
        return opened;
    }
    if (!doc.hasKey("Objects", base::util::json::JsonKind::Object)) {
        return {false, finding->filePath + " has no Objects"};
    }
    // The removals are made on this child while doc is what gets written, so the repair relies on
    // the child sharing its content with doc.
    base::util::json::FastJsonObject objects = doc.getChild("Objects");
    bool removed = false;
    for (const std::string& name : names) {
        // remove stands left of || so that it runs for every name. The other way round, the first
        // hit would short-circuit the rest, and of two listed objects only one would go.
        removed = objects.remove(name).has_value() || removed;
    }
    if (!removed) {
        return {false, finding->filePath + " holds none of the unused objects any more"};
    }
    return RepairFile::writeObject(path, doc);
}

}  // namespace base::task::consistency::strategy::dds
