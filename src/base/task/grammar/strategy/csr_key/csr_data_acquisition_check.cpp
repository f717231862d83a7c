/*
 * Runs table-driven value checks on one configuration object and gathers the findings into a
 * single issue. validate() filters by object class, heads the issue with file and subject, then
 * hands over to the virtual checkDataAcquisition(), which feeds lists of DataCheck to runChecks().
 * There a missing key or a failing value leads to a template line, and the issue is appended only
 * if needAppend is set at the end.
 */
#include "base/task/grammar/strategy/csr_key/csr_data_acquisition_check.h"

#include <algorithm>
#include <utility>

#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_key/csr_key_rule_common.h"

namespace base::task::grammar::strategy::csr_key {

using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// A big unsigned integer can also count as isInt(), so it is excluded here before asInt() is
// compared with a list of signed values.
bool isPlainInteger(const JsonValue& value) {
    return value.isInt() && !value.isBigUnsigned();
}

// Whether a present value passes the check's value test.
bool valuePasses(const DataCheck& check, const JsonValue& value) {
    switch (check.test) {
        case ValueTest::present:
        // A keyed check differs only in how runChecks() reports an absent key; once the key is
        // there, both tests accept whatever value it has.
        case ValueTest::keyed:
            return true;
        case ValueTest::integer:
            return value.isInt();
        case ValueTest::boolean:
            return value.isBool();
        case ValueTest::nonEmptyString:
            return value.isString() && !value.asString().empty();
        case ValueTest::nonEmptyArray:
            return value.isArray() && !value.arrayRef().empty();
        case ValueTest::stringFromList:
            return value.isString() &&
                   std::find(check.strings.begin(), check.strings.end(), value.asString()) != check.strings.end();
        case ValueTest::integerFromList:
            return isPlainInteger(value) &&
                   std::find(check.integers.begin(), check.integers.end(), value.asInt()) != check.integers.end();
    }
    return false;
}

}  // namespace

CsrDataAcquisitionCheck::CsrDataAcquisitionCheck(const CsrDataAcquisitionRule& row, const FastJsonObject& config)
    : CsrSubSystemCheckKeyExists(std::string(row.ruleId), config), row_(row) {}

void CsrDataAcquisitionCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objectName = requireObjectKey(context);
    if (!isObjectOfClass(objectName, row_.objectClass)) {
        return;
    }
    std::string subject;
    if (row_.subject == Subject::objectConfig) {
        subject.append("对象（").append(objectName).append("）配置");
    } else {
        subject = objectName;
    }
    GrammarIssue issue;
    issue.err(BASE_ERROR_TEMPLATE, {context.fileName, subject})
        .suggest(BASE_SUGGESTION_TEMPLATE, {context.fileName, subject});
    checkDataAcquisition(FastJsonObject(value), issue);
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

void CsrDataAcquisitionCheck::checkDataAcquisition(const FastJsonObject& obj, GrammarIssue& issue) const {
    runChecks(obj, issue, row_.checks);
}

void CsrDataAcquisitionCheck::runChecks(const FastJsonObject& obj, GrammarIssue& issue,
                                        std::span<const DataCheck> checks) const {
    for (const DataCheck& check : checks) {
        const JsonValue* value = obj.getFields().find(check.key);
        if (value == nullptr) {
            const KeyReport missing = check.keyReport == KeyReport::unguarded
                                          ? (check.test == ValueTest::keyed ? KeyReport::keyed : KeyReport::plain)
                                          : check.keyReport;
            const std::size_t line = check.keyReport == KeyReport::unguarded ? check.line : check.keyLine;
            if (missing == KeyReport::keyed) {
                checkJsonKeyExists(obj, issue, std::string(check.key), static_cast<std::int64_t>(line));
            } else {
                report(issue, line);
            }
            // The value test below dereferences the pointer, and one missing key must not add two
            // lines.
            continue;
        }
        if (!valuePasses(check, *value)) {
            report(issue, check.line);
        }
    }
}

void CsrDataAcquisitionCheck::report(GrammarIssue& issue, std::size_t line) const {
    issue.err(errorListTemplate.at(line)).suggest(repairSugTemplate.at(line));
}

GrammarRuleCsrFDMDomain::GrammarRuleCsrFDMDomain(const FastJsonObject& config) : CsrDataAcquisitionCheck(ROW, config) {}

void GrammarRuleCsrFDMDomain::checkDataAcquisition(const FastJsonObject& obj, GrammarIssue& issue) const {
    runChecks(obj, issue, data_checks::FDM_DOMAIN);
    const JsonValue* localSystemId = obj.getFields().find("LocalSystemId");
    // The present check above has already dealt with a missing key, so this only stops the choice
    // between the two further lists.
    if (localSystemId == nullptr || !localSystemId->isInt()) {
        return;
    }
    // A big unsigned value is settled as non-zero without calling asInt() on it.
    const bool cpu = !localSystemId->isBigUnsigned() && localSystemId->asInt() == 0;
    // The arrays differ in length and so in type; the casts give both branches of the conditional
    // one type.
    runChecks(obj, issue,
              cpu ? std::span<const DataCheck>(data_checks::FDM_DOMAIN_CPU)
                  : std::span<const DataCheck>(data_checks::FDM_DOMAIN_OTHER));
}

GrammarRuleCsrPCIeRASCollector::GrammarRuleCsrPCIeRASCollector(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

}  // namespace base::task::grammar::strategy::csr_key
