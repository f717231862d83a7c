/*
 * Reports type definitions of an app that its model properties do not reference, once a further
 * check among the definitions themselves also leaves some over. doExecute collects the defined
 * names, checkPropRefer removes those found in the app's properties, and checkSelfRefer decides
 * whether the rest leads to a finding. The property references come from appReferences, which
 * caches them per app for as long as the database path and the table version stay the same.
 */
#include "base/task/consistency/strategy/mds/rule_mds10.h"

#include "base/dao/base_dao.h"
#include "base/dao/parse_table/mds_model_prop_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/defs_ref_map.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"

namespace base::task::consistency::strategy::mds {

namespace {

const char MDS_PAGE_LABEL[] = "MDS页面";

// References are looked up by their whole text, so definition Foo counts as used only if a
// property holds exactly "types.json#/defs/Foo".
const char PROPERTY_REF_PREFIX[] = "types.json#/defs/";

}  // namespace

RuleMds10::RuleMds10(base::common::users::User& user) : UnReferDefsCheck(user) {
    dao = std::make_shared<base::dao::parse_table::MdsModelPropParserDao>(user);
}

StringResult RuleMds10::preExecute(CheckContext& context) {
    if (rowValue(context.dataMap, "DefsData").empty()) {
        return {false, "defs data is null"};
    }
    return {true, SUCCESS};
}

StringResult RuleMds10::doExecute(CheckContext& context) {
    shared::DefsRefMap references;
    OrderedNameSet names;
    parseDefsData(context.dataMap, references, names);
    const std::string appName = rowValue(context.dataMap, "AppName");
    if (names.empty()) {
        return {false, "defs data is null in " + appName};
    }
    OrderedNameSet leftovers = checkPropRefer(names, appName);
    // The order matters: names used by properties are gone before checkSelfRefer runs, and it is
    // skipped when none remain. The message and defsList both take leftovers as it stands after
    // that call.
    if (leftovers.empty() || checkSelfRefer(references, leftovers).empty()) {
        return {true, SUCCESS};
    }
    formatMsg(leftovers, appName, context);
    // A fresh object keeps values of an earlier row out of this row's repair data.
    repairJson = FastJsonObject();
    repairJson.put("defsList", leftovers.items());
    return {true, SUCCESS};
}

const RuleMds10::AppReferences& RuleMds10::appReferences(const std::string& appName) const {
    const std::string db = dao->databasePath();
    // The version is taken before the read and compared again after it; taken later, a write
    // during the read would go unnoticed and stale references would be cached.
    const std::uint64_t version = base::dao::BaseDao::tableVersion(dao->tableName);
    if (db != referencesDb_ || version != referencesVersion_) {
        appReferences_.clear();
        referencesDb_ = db;
        referencesVersion_ = version;
    }
    // An app's properties are read and parsed once for all its type definitions (one source row each).
    if (const auto known = appReferences_.find(appName); known != appReferences_.end()) {
        return known->second;
    }
    AppReferences references;
    SqlContext query;
    query.select = {"DataValue"};
    query.appendWhere({{"AppName", appName}});
    // A big model holds hundreds of thousands of properties: each row is parsed as it is read, not kept.
    const auto rows = dao->forEachRow(query, [this, &references](base::util::domain::SqlRow&& row) {
        if (references.error) {
            return;  // the first failure stands for the app
        }
        try {
            const std::string& value = sqlValue(row, "DataValue");
            if (value.empty()) {
                return;
            }
            // The parse result is kept by the property's text, so rows with an identical DataValue
            // share one parse. A parse failure comes back in read.error rather than as an
            // exception.
            const auto& read = propertyReferences_.get(value, [this](const std::string& text) {
                OrderedNameSet found;
                parseIntfBaseType(FastJsonObject(text), found);
                return found.names();
            });
            if (read.error) {
                references.error = read.error;
                return;
            }
            for (const std::string& name : read.value) {
                references.referenced.insert(name);
            }
        } catch (...) {
            // The exception is stored instead of passing through the dao's row loop.
            // checkPropRefer rethrows it, and as it is cached with the app, later rows of that app
            // fail the same way without a new read.
            references.error = std::current_exception();
        }
    });
    // errorCode is true on success. A failed read and an app without rows both end as none, which
    // discards anything gathered so far and makes checkPropRefer return all names as unused.
    if (!rows.errorCode || rows.count == 0) {
        references = AppReferences();
        references.none = true;
    }
    if (!rows.errorCode || base::dao::BaseDao::tableVersion(dao->tableName) != version) {
        // A failed read, or the table written meanwhile: this answer stands for this row only.
        appReferences_.clear();
        // Clearing the key along with the entries makes the next call see a mismatch and read
        // again. The returned reference points to uncached_, which the next such answer
        // overwrites, so it must not be kept.
        referencesVersion_ = 0;
        referencesDb_.clear();
        uncached_ = std::move(references);
        return uncached_;
    }
    return appReferences_.emplace(appName, std::move(references)).first->second;
}

OrderedNameSet RuleMds10::checkPropRefer(const OrderedNameSet& defNames, const std::string& appName) const {
    const AppReferences& references = appReferences(appName);
    if (references.error) {
        std::rethrow_exception(references.error);
    }
    if (references.none) {
        return defNames;
    }
    OrderedNameSet unused;
    for (const std::string& name : defNames) {
        if (!references.referenced.contains(PROPERTY_REF_PREFIX + name)) {
            unused.insert(name);
        }
    }
    return unused;
}

bool RuleMds10::formatMsg(const OrderedNameSet& defNames, const std::string& appName, const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    if (defNames.empty() || rule.mainErrorTemplate.empty() || rule.repairSugTemplate.empty()) {
        return false;
    }
    MessageArgMap values{{1, appName}, {2, joinTexts(defNames.items())}};
    const std::string& text = rule.repairSugTemplate.front();
    repairSugJson = suggestionJson(
        fillLenient(text, values),
        FastJsonArray().add(linkObject({{"key", "3%"}, {"label", MDS_PAGE_LABEL}, {"model", "mds"}, {"id", appName}})));
    // Argument 3 is added only after the JSON suggestion is built, where the link keyed "3%" takes
    // its place; the plain-text suggestion needs the label itself.
    values.put(3, MDS_PAGE_LABEL);
    errorMsg = fillLenient(rule.mainErrorTemplate, values);
    repairSugString = fillLenient(text, values);
    return true;
}

}  // namespace base::task::consistency::strategy::mds
