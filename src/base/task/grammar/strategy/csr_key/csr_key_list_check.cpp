/*
 * Checks that an object of the row's class holds every key in the row's list and reports the
 * absent ones in one issue. validate() filters by class and leaves early for complete objects;
 * otherwise it heads an issue, lets checkKeys() add the lines and appends it if needAppend is set.
 */
#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"

#include <algorithm>
#include <utility>

#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_key/csr_key_rule_common.h"

namespace base::task::grammar::strategy::csr_key {

CsrKeyListCheck::CsrKeyListCheck(const CsrKeyListRule& row, const util::json::FastJsonObject& config)
    : CsrSubSystemCheckKeyExists(std::string(row.ruleId), config), row_(row) {}

void CsrKeyListCheck::validate(const util::json::JsonValue& value, GrammarFileContext& context) const {
    const std::string& objectName = requireObjectKey(context);
    if (!isObjectOfClass(objectName, row_.objectClass)) {
        return;
    }
    const util::json::FastJsonObject obj(value);
    // Only a missing key adds a line: a complete object needs no message built.
    if (std::all_of(row_.keys.begin(), row_.keys.end(), [&obj](std::string_view key) { return obj.hasKey(key); })) {
        return;
    }
    GrammarIssue issue;
    issue.err(BASE_ERROR_TEMPLATE, {context.fileName, objectName})
        .suggest(BASE_SUGGESTION_TEMPLATE, {context.fileName, objectName});
    checkKeys(obj, issue);
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

void CsrKeyListCheck::checkKeys(const util::json::FastJsonObject& obj, GrammarIssue& issue) const {
    // Walking by index keeps the lines in list order and gives the indexed form its template line.
    for (std::size_t i = 0; i < row_.keys.size(); ++i) {
        const std::string_view key = row_.keys[i];
        if (row_.form == KeyLineForm::keyed) {
            if (!obj.hasKey(key)) {
                checkJsonKeyExists(obj, issue, std::string(key), 0);
            }
        } else {
            checkObjHasKey(obj, issue, key, i);
        }
    }
}

void CsrKeyListCheck::checkObjHasKey(const util::json::FastJsonObject& obj, GrammarIssue& issue, std::string_view key,
                                     std::size_t index) const {
    if (!obj.hasKey(key)) {
        issue.err(errorListTemplate.at(index)).suggest(repairSugTemplate.at(index));
    }
}

}  // namespace base::task::grammar::strategy::csr_key
