/*
 * Adds numbered finding lines about one object to an issue that the caller owns, or opens and
 * appends a separate issue when a check reports on its own. checkRequiredKeys takes the caller's
 * issue, checkIntMinimum builds its own, and checkAnyOfTwoKeyExists does either, depending on
 * whether it was given a pointer. The methods are const and share no state beyond the rule's
 * templates, so a derived rule may call them in whatever order it wants its lines to appear.
 */
#include "base/task/grammar/strategy/csr_topology/grammar_accessor_or_scanner_check.h"

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_topology {

using util::json::FastJsonObject;

GrammarAccessorOrScannerCheck::GrammarAccessorOrScannerCheck(const std::string& ruleId, const FastJsonObject& config)
    : CsrBaseCheck(ruleId, config) {}

// The kind test comes first, so getString is reached only for a string; the search is
// case-sensitive and matches anywhere in the text.
bool GrammarAccessorOrScannerCheck::ChipInGpio(const FastJsonObject& obj) {
    return obj.hasKey("Chip", util::json::JsonKind::String) && obj.getString("Chip").find("Gpio") != std::string::npos;
}

void GrammarAccessorOrScannerCheck::checkRequiredKeys(const std::string& objName, const FastJsonObject& obj,
                                                      GrammarFileContext& context, GrammarIssue& issue) const {
    if (checkKeyExists(objName, obj, "Chip", context, true, &issue)) {
        const auto [valid, target] = checkRefValidate(obj, "Chip", context);
        // A reference that fails with an empty target has no name to print, so it adds no line
        // here.
        if (!valid && !target.empty()) {
            addLine(*this, issue, 1, {target}, {target});
        } else if (valid) {
            const std::string cls = classOf(target);
            // Two ways to fail: the target's class is no chip class at all, or it is one of those
            // in CHIP_REF.
            if (!isChipClass(cls) || contains(CHIP_REF(), cls)) {
                addLine(*this, issue, 2, {target}, {});
            }
        }
    }
    checkKeyExists(objName, obj, "Size", context, true, &issue);
    // Without "Type" the rest has nothing to test, and the early return also means obj["Type"]
    // below reads a present key.
    if (!checkKeyExists(objName, obj, "Type", context, true, &issue)) {
        return;
    }
    const std::optional<ExactInt> type = exactInt(obj, "Type");
    if (!type || (*type != 0 && *type != 1)) {
        addLine(*this, issue, 3, {jsonText(obj["Type"])}, {});
        return;
    }
    // "Mask" matters for Type 0 alone; Type 1 passes without it.
    if (*type == 0 && !checkKeyExists(objName, obj, "Mask", context, false)) {
        addLine(*this, issue, 4);
    }
}

bool GrammarAccessorOrScannerCheck::checkAnyOfTwoKeyExists(const std::string& objName, const FastJsonObject& obj,
                                                           const std::string& first, const std::string& second,
                                                           GrammarFileContext& context, GrammarIssue* issue) const {
    if (obj.hasKey(first) || obj.hasKey(second)) {
        return true;
    }
    const std::string name = first + "或" + second;
    // With a caller's issue the line carries just the key pair; the separate issue below has to
    // name the object as well, hence the different argument lists.
    if (issue != nullptr) {
        addLine(*this, *issue, 0, {name + "（至少一个）"}, {name + "（至少一个）"});
        return false;
    }
    GrammarIssue own;
    addLine(*this, own, 0, {objName, name}, {objName, name});
    appendIssue(context, std::move(own));
    return false;
}

void GrammarAccessorOrScannerCheck::checkIntMinimum(const std::string& objName, const FastJsonObject& obj,
                                                    const std::string& key, GrammarFileContext& context,
                                                    std::int64_t bound, bool required, std::size_t errIndex,
                                                    std::size_t sugIndex) const {
    if (!checkKeyExists(objName, obj, key, context, required)) {
        return;
    }
    // A dynamic value has no number to compare yet, so it passes whatever the bound.
    if (task::shared_checks::CsrCheckCommon::isDynamicValue(obj[key])) {
        return;
    }
    const std::optional<ExactInt> value = exactInt(obj, key);
    // The bound is inclusive: with bound 1, the value 1 passes, while 0 or a value that yields no
    // exact integer is reported with the text "不小于1的整数".
    if (value && *value >= bound) {
        return;
    }
    const std::string boundText = "不小于" + std::to_string(bound) + "的整数";
    GrammarIssue own;
    addLine(*this, own, errIndex, {objName, key, boundText}, sugIndex, {objName, key, boundText});
    appendIssue(context, std::move(own));
}

}  // namespace base::task::grammar::strategy::csr_topology
