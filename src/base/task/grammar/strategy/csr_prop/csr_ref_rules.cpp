/*
 * Judges one CSR property value per call, by its raw text and its parsed targets, and turns
 * findings into grammar issues. In each rule class mayConcern tests the text alone, and
 * handleCheck does the real work with the targets. The static reference and prefix rules gather
 * all findings on a value in one HeadedIssue and hand it over at the end, while the forbidden
 * target and read-only rules fill a GrammarIssue directly. Template positions are fixed in the
 * code, so the order of lines in errorListTemplate and repairSugTemplate must match the indexes
 * used here.
 */
#include "base/task/grammar/strategy/csr_prop/csr_ref_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_prop {

using common::repo_manager::CsrRepoManager;
using task::shared_checks::CsrCheckCommon;
using task::shared_checks::RefOrSyncTargets;
using util::json::FastJsonObject;

namespace {

// The character class is the one the misspelling patterns use for names. Change them together, or
// firstName would cut a matched name short.
const util::Regex& namePattern() {
    static const util::Regex PATTERN(R"([A-Za-z0-9\._-]+)");
    return PATTERN;
}

// Takes the first run of name characters, which drops broken prefixes and braces around it:
// "${{Slot" and "${Slot}}" both give "Slot". Text without any name character gives an empty
// string.
std::string firstName(const std::string& text) {
    std::optional<util::RegexMatch> match = namePattern().find(text);
    return match ? match->str() : std::string();
}

// Keeps the order of the patterns, which is also the order of the error lines in handleCheck. The
// rules call it from their constructors, so checking a value compiles nothing.
std::vector<util::Regex> compile(const std::vector<std::string>& patterns) {
    std::vector<util::Regex> compiled;
    compiled.reserve(patterns.size());
    for (const std::string& pattern : patterns) {
        compiled.emplace_back(pattern);
    }
    return compiled;
}

}  // namespace

// ---- rule_csr_016 ----

const std::vector<std::string>& GrammarRuleCsrStaticRef::STATIC_REFS() {
    // Names are compared exactly and with case, so "slot" does not count as "Slot".
    static const std::vector<std::string> NAMES = {"FormatVersion", "DataVersion", "Slot",    "SystemId",
                                                   "ManagerId",     "Container",   "GroupId", "ChassisId",
                                                   "GroupPosition", "SilkText"};
    return NAMES;
}

// The forms can overlap: "${{Slot" matches the first and the second pattern and gets two error
// lines, while "${{Slot}}" matches only the second. The first pattern needs a character after
// "${", so a bare "${" at the end matches nothing.
GrammarRuleCsrStaticRef::GrammarRuleCsrStaticRef(const FastJsonObject& config)
    : GrammarSyncOrRefCheck(RULE_ID, config),
      patterns_(compile({R"(\$\{[^}]+$)", R"(\$\{\{[A-Za-z0-9\._-]+)", R"(\$\$\{[A-Za-z0-9\._-]+)",
                         R"(\$\{[A-Za-z0-9\._-]+\}\})"})) {}

bool GrammarRuleCsrStaticRef::mayConcern(const std::string& value) const {
    // Static references and every malformed form hold "${".
    return value.find("${") != std::string::npos;
}

// Unknown names come first, then the brace errors, all in one issue. Each pattern reports its
// first match only, so a value with the same mistake twice gets one line for it.
void GrammarRuleCsrStaticRef::handleCheck(const std::string& objName, const std::string& propName,
                                          const std::string& value, GrammarFileContext& context,
                                          const RefOrSyncTargets& targets) const {
    HeadedIssue issue(context, "对象（" + objName + "）属性（" + propName + "）配置的静态引用");
    checkSlot(context, targets, issue);
    for (const util::Regex& pattern : patterns_) {
        if (std::optional<util::RegexMatch> match = pattern.find(value)) {
            // For "$${Slot}" the match is "$${Slot", the name is "Slot" and the proposal
            // "${Slot}".
            issue.err(templateLine(errorListTemplate, 1, ruleId), {match->str()})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {"${" + firstName(match->str()) + "}"});
        }
    }
    issue.appendTo(*this, context);
}

void GrammarRuleCsrStaticRef::checkSlot(const GrammarFileContext& context, const RefOrSyncTargets& targets,
                                        HeadedIssue& issue) const {
    // southRebuildBranch turns off the name check only; the brace patterns in handleCheck still
    // run. An unset staticRefTarget leaves nothing to compare.
    if (context.southRebuildBranch || !targets.staticRefTarget) {
        return;
    }
    std::vector<std::string> others;
    for (const std::string& name : *targets.staticRefTarget) {
        if (std::find(STATIC_REFS().begin(), STATIC_REFS().end(), name) == STATIC_REFS().end()) {
            others.push_back(name);
        }
    }
    // Unknown names share one error line: of the targets "Slot" and "Foo", only "Foo" is listed.
    if (!others.empty()) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {util::stringConcat(others, "、", true)})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
    }
}

// ---- rule_csr_017 / rule_csr_020 ----

GrammarRefPrefixCheck::GrammarRefPrefixCheck(const std::string& ruleId, const FastJsonObject& config,
                                             RefPrefixSpec spec)
    : GrammarSyncOrRefCheck(ruleId, config),
      syncs_(spec.syncs),
      subjectEnding_(std::move(spec.subjectEnding)),
      correctPrefix_(std::move(spec.correctPrefix)),
      patterns_(compile(spec.patterns)) {}

bool GrammarRefPrefixCheck::mayConcern(const std::string& value) const {
    // Targets need the prefix, and every misspelt prefix starts with one of its characters.
    return !value.empty() && correctPrefix_.find(value.front()) != std::string::npos;
}

void GrammarRefPrefixCheck::handleCheck(const std::string& objName, const std::string& propName,
                                        const std::string& value, GrammarFileContext& context,
                                        const RefOrSyncTargets& targets) const {
    HeadedIssue issue(context, "对象（" + objName + "）属性（" + propName + subjectEnding_);
    const auto& list = syncs_ ? targets.syncTarget : targets.refTarget;
    if (list) {
        const FastJsonObject objects = context.fileContent.getChild("Objects");
        for (const auto& [scoped, object, property] : *list) {
            // Scoped targets are exempt from the lookup in this file's "Objects". Each missing
            // entry of the list gets its own error line.
            if (!scoped && !objects.hasKey(object)) {
                issue.err(templateLine(errorListTemplate, 0, ruleId), {object})
                    .suggest(templateLine(repairSugTemplate, 0, ruleId), {object});
            }
        }
    }
    // A value that starts with the correct prefix not followed by another "/" matches no misspelling.
    const bool wellPrefixed = value.starts_with(correctPrefix_) && value.size() > correctPrefix_.size() &&
                              value[correctPrefix_.size()] != '/';
    for (const util::Regex& pattern : patterns_) {
        // The flag does not change inside the loop, so either no pattern is tried or all are.
        // "#/Foo" skips them, whereas "#//Foo" has a second "/" after the prefix and is tested.
        if (wellPrefixed) {
            break;
        }
        if (std::optional<util::RegexMatch> match = pattern.find(value)) {
            // With "#/" as prefix, "##/Foo.Bar" is matched whole, the name taken from it is
            // "Foo.Bar", and the proposal reads "#/Foo.Bar".
            issue.err(templateLine(errorListTemplate, 1, ruleId), {match->str()})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {correctPrefix_ + firstName(match->str())});
        }
    }
    issue.appendTo(*this, context);
}

GrammarRuleCsrDynamicRefCorrectness::GrammarRuleCsrDynamicRefCorrectness(const FastJsonObject& config)
    : GrammarRefPrefixCheck(
          RULE_ID, config,
          {false, "）配置的动态引用", "#/", {R"(^##/:{0,2}[A-Za-z0-9\._-]+)", R"(^#//:{0,2}[A-Za-z0-9\._-]+)"}}) {}

// The six forms exclude one another, so a value gets at most one misspelling line. "<=Foo" matches
// only the fourth and "</Foo" only the last; both get "<=/Foo" proposed. A new pattern should keep
// this, or one mistake is reported twice.
GrammarRuleCsrSyncCorrectness::GrammarRuleCsrSyncCorrectness(const FastJsonObject& config)
    : GrammarRefPrefixCheck(
          RULE_ID, config,
          {true,
           "）配置的数据同步",
           "<=/",
           {R"(^<<=/:{0,2}[A-Za-z0-9\._-]+)", R"(^<==/:{0,2}[A-Za-z0-9\._-]+)", R"(^<=//:{0,2}[A-Za-z0-9\._-]+)",
            R"(^<=:{0,2}[A-Za-z0-9\._-]+)", R"(^=/:{0,2}[A-Za-z0-9\._-]+)", R"(^</:{0,2}[A-Za-z0-9\._-]+)"}}) {}

// ---- rule_csr_028 / rule_csr_030 ----

GrammarForbiddenTargetCheck::GrammarForbiddenTargetCheck(const std::string& ruleId, const FastJsonObject& config,
                                                         bool syncs, std::string forbiddenClass)
    : GrammarSyncOrRefCheck(ruleId, config), syncs_(syncs), forbiddenClass_(std::move(forbiddenClass)) {}

// The flag picks the same kind here as in handleCheck, where it selects the target list; the two
// choices must stay in step.
bool GrammarForbiddenTargetCheck::mayConcern(const std::string& value) const {
    return syncs_ ? CsrCheckCommon::isSync(value) : CsrCheckCommon::isRef(value);
}

void GrammarForbiddenTargetCheck::handleCheck(const std::string& objName, const std::string& propName,
                                              const std::string& /*value*/, GrammarFileContext& context,
                                              const RefOrSyncTargets& targets) const {
    const auto& list = syncs_ ? targets.syncTarget : targets.refTarget;
    if (!list) {
        return;
    }
    for (const auto& [scoped, object, property] : *list) {
        // The comparison is on the translated name, not on the object name as written in the
        // value.
        if (CsrRepoManager::translateObjectName(object) != forbiddenClass_) {
            continue;
        }
        // Both templates get the same four arguments in this order, the last being the object name
        // as written. The issue is built inside the loop because appendIssue takes it over by
        // move.
        const std::vector<std::string> values = {context.fileName, objName, propName, object};
        GrammarIssue issue;
        issue.err(mainErrorTemplate, values).suggest(templateLine(repairSugTemplate, 0, ruleId), values);
        appendIssue(context, std::move(issue));
    }
}

GrammarRuleCsrSyncAccessor::GrammarRuleCsrSyncAccessor(const FastJsonObject& config)
    : GrammarForbiddenTargetCheck(RULE_ID, config, true, "Accessor") {}

GrammarRuleCsrRefScanner::GrammarRuleCsrRefScanner(const FastJsonObject& config)
    : GrammarForbiddenTargetCheck(RULE_ID, config, false, "Scanner") {}

// ---- rule_csr_029 ----

GrammarRuleCsrReadonly::GrammarRuleCsrReadonly(const FastJsonObject& config) : GrammarSyncOrRefCheck(RULE_ID, config) {}

bool GrammarRuleCsrReadonly::mayConcern(const std::string& value) const {
    return CsrCheckCommon::isSync(value) || value.find("|>") != std::string::npos;
}

// Picks the error line by how the value is computed, then lets checkReadonly decide whether the
// property may hold it. A value without targets is passed over, even if it holds "|>".
void GrammarRuleCsrReadonly::handleCheck(const std::string& objName, const std::string& propName,
                                         const std::string& value, GrammarFileContext& context,
                                         const RefOrSyncTargets& targets) const {
    if (targets.count == 0) {
        return;
    }
    std::size_t line = 0;
    if (value.find("|>") != std::string::npos) {
        line = 1;
    } else if (!CsrCheckCommon::isSync(value)) {
        return;
    }
    const auto [ok, app] = checkReadonly(objName, propName, context);
    if (ok) {
        return;
    }
    const std::string className = CsrRepoManager::translateObjectName(objName);
    GrammarIssue issue;
    issue.err(templateLine(errorListTemplate, line, ruleId), {context.fileName, objName, propName, app, className})
        .suggest(templateLine(repairSugTemplate, 0, ruleId), {context.fileName, objName, propName});
    appendIssue(context, std::move(issue));
}

// Looks the property up by its key in the interface groups of the object's class. A class without
// an entry, or a property found in no interface group, yields true, so only a property known to be
// writable is reported.
std::pair<bool, std::string> GrammarRuleCsrReadonly::checkReadonly(const std::string& objName,
                                                                   const std::string& propName,
                                                                   const GrammarFileContext& context) {
    const std::string className = CsrRepoManager::translateObjectName(objName);
    const FastJsonObject classes = context.modelContext.dataMap.getChild("renamedFullPropsByClass");
    if (!classes.hasKey(className, util::json::JsonKind::Object)) {
        return {true, ""};
    }
    for (const auto& [group, props] : classes.getChild(className)) {
        // The group with the empty name holds the class's own properties, which are not judged
        // here.
        if (group.empty()) {
            continue;
        }
        for (const auto& [name, definition] : props) {
            if (name != propName) {
                continue;
            }
            // The first group that holds the property decides, and later groups are not consulted.
            // A missing or non-boolean "readOnly" counts as writable.
            if (definition.hasKey("readOnly", util::json::JsonKind::Boolean) && definition.getBool("readOnly")) {
                return {true, ""};
            }
            return {false, context.modelContext.dataMap.getChild("appsByClass").getString(className, "")};
        }
    }
    return {true, ""};
}

}  // namespace base::task::grammar::strategy::csr_prop
