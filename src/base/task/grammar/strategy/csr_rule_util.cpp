/*
 * Gives the CSR rules their shared steps: finding the current object key, reading sections of the
 * file and the model, filtering name lists and filling issues. An issue is built in one of two
 * ways: HeadedIssue writes its headings with the first line added, while openHeader writes them at
 * once and addLine follows. Both ways end in a test of needAppend, so headings alone are not
 * handed to the rule. Two results outlive a call: objectStrings keeps the last object's strings
 * per thread, and classPropDefinitions stores its map in the CSR model context.
 */
#include "base/task/grammar/strategy/csr_rule_util.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/common/csr_object_category.h"
#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/common/repos/repo_path_util.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/util/json/json_writer.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy {

using util::json::FastJsonObject;
using util::json::JsonValue;

// ---- the property rules ----

const std::string& requireObjectKey(const GrammarFileContext& context, const std::string& ruleId) {
    const std::string* key = context.objectKeyParamTop();
    if (key == nullptr) {
        throw std::runtime_error("Rule " + ruleId + " needs the object key");
    }
    return *key;
}

const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId) {
    // The bounds test comes before the access, so a configuration with too few lines ends in an
    // error that names the rule and the index.
    if (index >= templates.size()) {
        throw std::runtime_error("Rule " + ruleId + " has no template " + std::to_string(index));
    }
    return templates[index];
}

// An entry under the class name that is not a JSON object is treated like a missing class, so
// callers can read the result without testing for either case.
util::json::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className) {
    const util::json::FastJsonObject classes = context.modelContext.dataMap.getChild("mdsClassesByName");
    return classes.hasKey(className, util::json::JsonKind::Object) ? classes.getChild(className)
                                                                   : util::json::FastJsonObject();
}

HeadedIssue::HeadedIssue(const GrammarFileContext& context, std::string subject)
    : context_(context), subject_(std::move(subject)) {}

// err and suggest both come through here, so whichever is called first writes the two headings,
// and later calls add to the same issue.
GrammarIssue& HeadedIssue::issue() {
    if (!issue_) {
        issue_.emplace();
        issue_->err(BASE_ERROR_TEMPLATE, {context_.fileName, subject_})
            .suggest(BASE_SUGGESTION_TEMPLATE, {context_.fileName, subject_});
    }
    return *issue_;
}

HeadedIssue& HeadedIssue::err(const std::string& tpl, const std::vector<std::string>& args) {
    issue().err(tpl, args);
    return *this;
}

HeadedIssue& HeadedIssue::suggest(const std::string& tpl, const std::vector<std::string>& args) {
    issue().suggest(tpl, args);
    return *this;
}

void HeadedIssue::appendTo(const ComplexCheckRule& rule, GrammarFileContext& context) {
    // The headings do not count as a finding; needAppend tells whether a line came after them.
    if (issue_ && issue_->needAppend) {
        rule.appendIssue(context, std::move(*issue_));
        // The issue has been moved from, so it is dropped; a later err or suggest then starts a
        // new one with its own headings.
        issue_.reset();
    }
}

std::shared_ptr<const PropDefinitionMap> classPropDefinitions(const GrammarFileContext& context,
                                                              const util::json::FastJsonObject& classProps) {
    // Holds classProps by reference, so it must not be kept or run after this function has
    // returned.
    auto make = [&classProps] { return std::make_shared<const PropDefinitionMap>(getPropDefinitions(classProps)); };
    const auto* csrModel = dynamic_cast<const CsrModelContext*>(&context.modelContext);
    if (csrModel == nullptr) {
        return make();
    }
    // The stored value is a pointer to void, and the cast back is unchecked. Whatever is stored
    // under "propDefinitions" must therefore be a PropDefinitionMap; storing another type under
    // that name would be undefined behaviour here.
    return std::static_pointer_cast<const PropDefinitionMap>(csrModel->derived(
        classProps.asObject(), "propDefinitions", [&make] { return std::shared_ptr<const void>(make()); }));
}

const ObjectStrings& objectStrings(const util::json::FastJsonObject& object) {
    thread_local struct {
        util::json::JsonObjectPtr object;
        ObjectStrings strings;
    } last;
    // Objects are compared by identity, not by content. This works because last.object keeps the
    // object alive, so its address cannot pass to another one. Strings added to the same object
    // after the first walk are not picked up.
    if (last.object == object.asObject()) {
        return last.strings;
    }
    // The old object may be freed here while members still points into it, so both lists are
    // cleared before anything reads them.
    last.object = object.asObject();
    ObjectStrings& strings = last.strings;
    strings.members.clear();
    strings.pipelines.clear();
    const auto add = [&strings](const std::string& name, const util::json::JsonValue& value) {
        if (!value.isString()) {
            return;
        }
        if (value.asString().find("|>") != std::string::npos) {
            // Must run before the member is appended: the current size is the position the member
            // is about to take. With two members stored, a pipeline value is noted as 2 and then
            // lands at index 2.
            strings.pipelines.push_back(strings.members.size());
        }
        // Stores addresses of the object's own key and text, not copies; they stay usable as long
        // as the object is held and unchanged.
        strings.members.emplace_back(&name, &value.asString());
    };
    for (const auto& [name, value] : object.getFields()) {
        if (!common::repos::isDevInterface(name)) {
            add(name, value);
        } else if (value.isObject()) {
            // Goes one level down and no further: add ignores an object found among the inner
            // members.
            for (const auto& [innerName, innerValue] : value.objectRef()) {
                add(innerName, innerValue);
            }
        }
    }
    return strings;
}

// ---- the topology rules ----

std::string classOf(const std::string& name) {
    return common::repo_manager::CsrRepoManager::translateObjectName(name);
}

bool hasClass(std::string_view name, std::string_view cls) {
    // The size test must precede the index, which would otherwise read past the view when both are
    // equally long. For cls "Connector", "Connector" and "Connector_1" match, while "ConnectorX_1"
    // has "X" at position 9 and does not.
    return name.starts_with(cls) && (name.size() == cls.size() || name[cls.size()] == '_');
}

void appendUnique(std::vector<std::string>& items, const std::string& item) {
    if (!contains(items, item)) {
        items.push_back(item);
    }
}

std::string joined(const std::vector<std::string>& items, std::string_view delimiter) {
    return util::stringConcat(items, delimiter, true);
}

bool isChipClass(const std::string& cls) {
    const std::vector<std::string>* chips = common::CSR_TYPE_MODEL_MAP().find("Chip");
    return chips != nullptr && contains(*chips, cls);
}

const std::string& requireObjectKey(const GrammarFileContext& context) {
    const std::string* key = context.params.top(objectKeyParam());
    if (key == nullptr) {
        throw std::runtime_error("No object key is set");
    }
    return *key;
}

FastJsonObject fileObjects(const GrammarFileContext& context) {
    return context.fileContent.getChild("Objects", false);
}

FastJsonObject fileTopology(const GrammarFileContext& context) {
    return context.fileContent.getChild("ManagementTopology", false);
}

JsonValue scannerNames(const GrammarFileContext& context) {
    return context.modelContext.dataMap.getJsonVal("scannerNames");
}

namespace {

// The names of `ordered` that `kept` still holds, in the order of `ordered`.
template <typename NameSet>
std::vector<std::string> keepOrder(const std::vector<std::string>& ordered, const NameSet& kept) {
    // Walks the ordered list and uses the set for lookups alone, so messages follow the caller's
    // order. A name that occurs twice in ordered also comes out twice.
    std::vector<std::string> out;
    for (const std::string& name : ordered) {
        if (kept.contains(name)) {
            out.push_back(name);
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> unusedNames(const std::vector<std::string>& names, const GrammarFileContext& context,
                                     const std::string& usage, const std::string& userClass) {
    // With no names there is nothing to look up, so the usage check over the file is skipped.
    if (names.empty()) {
        return {};
    }
    return keepOrder(names, CsrBaseCheck::checkUsage({names.begin(), names.end()}, context, usage, userClass));
}

std::vector<std::string> unlistedNames(const std::vector<std::string>& names, const std::string& key,
                                       const GrammarFileContext& context) {
    if (names.empty()) {
        return {};
    }
    return keepOrder(names, CsrBaseCheck::checkSourceExists({names.begin(), names.end()}, key, context));
}

void openHeader(GrammarIssue& issue, const GrammarFileContext& context, const std::string& phrase) {
    issue.err(BASE_ERROR_TEMPLATE, {context.fileName, phrase})
        .suggest(BASE_SUGGESTION_TEMPLATE, {context.fileName, phrase});
}

void addLine(const ComplexCheckRule& rule, GrammarIssue& issue, std::size_t errIndex,
             const std::vector<std::string>& errArgs, std::size_t sugIndex, const std::vector<std::string>& sugArgs) {
    // Both templates are fetched before the issue is touched, so an index out of range throws
    // without leaving an error line that lacks its suggestion.
    const std::string& errTpl = rule.errorListTemplate.at(errIndex);
    const std::string& sugTpl = rule.repairSugTemplate.at(sugIndex);
    issue.err(errTpl, errArgs).suggest(sugTpl, sugArgs);
}

void appendIfLines(const ComplexCheckRule& rule, GrammarFileContext& context, GrammarIssue& issue) {
    if (issue.needAppend) {
        // Moves the issue out, so this is the caller's last use of it.
        rule.appendIssue(context, std::move(issue));
    }
}

void appendMainIssue(const ComplexCheckRule& rule, GrammarFileContext& context, const std::vector<std::string>& errArgs,
                     const std::vector<std::string>& sugArgs) {
    // No headings and no needAppend test: callers must already know that there is something to
    // report.
    GrammarIssue issue;
    issue.err(rule.mainErrorTemplate, errArgs).suggest(rule.repairSugTemplate.at(0), sugArgs);
    rule.appendIssue(context, std::move(issue));
}

std::optional<ExactInt> exactInt(const JsonValue& value) {
    if (!value.isInt()) {
        return std::nullopt;
    }
    // Values above INT64_MAX have to be read as unsigned; 9223372036854775808 does not fit an
    // int64 but keeps its value in 128 bits.
    return value.isBigUnsigned() ? static_cast<ExactInt>(value.asUnsigned()) : static_cast<ExactInt>(value.asInt());
}

std::optional<ExactInt> exactInt(const FastJsonObject& obj, std::string_view key) {
    std::optional<JsonValue> value = obj.get(key);
    return value ? exactInt(*value) : std::nullopt;
}

std::string decimal(ExactInt value) {
    // The loop below yields no digit for zero, which would give an empty text.
    if (value == 0) {
        return "0";
    }
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        // The remainder of a negative value is negative or zero, so the sign is turned per digit.
        // Negating the whole value first would overflow for the smallest 128-bit integer. For -42
        // the digits are "2" and "4", then "-" is added, and the reversal gives "-42".
        int digit = static_cast<int>(value % 10);
        digits.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    }
    if (negative) {
        digits.push_back('-');
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string jsonText(const JsonValue& value) {
    return util::json::toCompactJson(value);
}

}  // namespace base::task::grammar::strategy
