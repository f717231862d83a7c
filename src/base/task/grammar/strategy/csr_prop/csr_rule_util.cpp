/*
 * Supplies the CSR property rules with checked access to rule inputs, lazily headed issues and
 * results kept for reuse. Two kinds of reuse exist: data derived from a class entry is kept
 * through the CSR model context, and the string members of an object are kept per thread until
 * another object is asked for. Callers of the latter receive pointers into the object, not copies.
 */
#include "base/task/grammar/strategy/csr_prop/csr_rule_util.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "base/common/repo_path_util.h"
#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/csr_base_check.h"

namespace base::task::grammar::strategy::csr_prop {

const std::string& requireObjectKey(const GrammarFileContext& context, const std::string& ruleId) {
    const std::string* key = context.objectKeyParamTop();
    if (key == nullptr) {
        throw std::runtime_error("Rule " + ruleId + " needs the object key");
    }
    return *key;
}

const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId) {
    // Checked on each use, so a rule with too few templates fails only when a finding needs the
    // missing line.
    if (index >= templates.size()) {
        throw std::runtime_error("Rule " + ruleId + " has no template " + std::to_string(index));
    }
    return templates[index];
}

util::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className) {
    const util::FastJsonObject classes = context.modelContext.dataMap.getChild("mdsClassesByName");
    // The kind is tested too, so an entry that is not an object also gives the empty result.
    return classes.hasKey(className, util::JsonKind::Object) ? classes.getChild(className) : util::FastJsonObject();
}

// The context is held by reference and must outlive this object; the subject is owned.
HeadedIssue::HeadedIssue(const GrammarFileContext& context, std::string subject)
    : context_(context), subject_(std::move(subject)) {}

// Both err and suggest go through here, which puts the headings ahead of any other line, whichever
// is called first.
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
    if (issue_ && issue_->needAppend) {
        rule.appendIssue(context, std::move(*issue_));
        // A moved-from issue must not be used again. After the reset a second appendTo does
        // nothing, and a later err starts a new issue with its own headings.
        issue_.reset();
    }
}

std::shared_ptr<const PropDefinitionMap> classPropDefinitions(const GrammarFileContext& context,
                                                              const util::FastJsonObject& classProps) {
    auto make = [&classProps] { return std::make_shared<const PropDefinitionMap>(getPropDefinitions(classProps)); };
    const auto* csrModel = dynamic_cast<const CsrModelContext*>(&context.modelContext);
    if (csrModel == nullptr) {
        return make();
    }
    // The stored value is untyped, so the cast relies on "propDefinitions" being used for this
    // type alone. Another type derived from the same class entry needs its own key, as
    // "csrPropNames" has.
    return std::static_pointer_cast<const PropDefinitionMap>(csrModel->derived(
        classProps.asObject(), "propDefinitions", [&make] { return std::shared_ptr<const void>(make()); }));
}

const ObjectStrings& objectStrings(const util::FastJsonObject& object) {
    thread_local struct {
        util::JsonObjectPtr object;
        ObjectStrings strings;
    } last;
    // Identity decides, not content: an object changed in place after the first call would still
    // get the old list. Holding the object keeps its address from being reused and the stored
    // pointers alive.
    if (last.object == object.asObject()) {
        return last.strings;
    }
    last.object = object.asObject();
    ObjectStrings& strings = last.strings;
    strings.members.clear();
    strings.pipelines.clear();
    const auto add = [&strings](const std::string& name, const util::JsonValue& value) {
        if (!value.isString()) {
            return;
        }
        if (value.asString().find("|>") != std::string::npos) {
            // Must run before the member is added, since the current size is then its position:
            // with two members stored, a third one holding "|>" records 2.
            strings.pipelines.push_back(strings.members.size());
        }
        strings.members.emplace_back(&name, &value.asString());
    };
    for (const auto& [name, value] : object.getFields()) {
        if (!::base::common::isDevInterface(name)) {
            add(name, value);
        } else if (value.isObject()) {
            for (const auto& [innerName, innerValue] : value.objectRef()) {
                add(innerName, innerValue);
            }
        }
    }
    return strings;
}

}  // namespace base::task::grammar::strategy::csr_prop
