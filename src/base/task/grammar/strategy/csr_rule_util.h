#pragma once
// Small helpers of the CSR rules. The property rules: object keys, template lines, MDS classes, headed
// issues, property definitions and the string members of an object. The topology, device-access, SMC
// DFX, event, sensor and entity rules: classes of names, joined lists, headed issues, numbered lines by
// template index and exact integer reads (JSON integers above INT64_MAX keep their value here, so they
// compare and print as written).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/util/collection_util.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy {

// ---- the property rules ----

// The current object key ("ObjectKey" in force, not copied: valid while the rule runs); a rule run without
// one fails.
const std::string& requireObjectKey(const GrammarFileContext& context, const std::string& ruleId);
// Template line `index` of `templates`; a missing line fails the rule.
const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId);
// The MDS class data ("path", "parent", "interfaces", ...) of a class, from the model data
// "mdsClassesByName" that the CSR model context reads once per model; an empty object for a class the
// parse tables do not hold.
util::json::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className);
// An issue that opens with the CSR headings (file name, subject); the headings are written when the
// first line comes, so a value without findings costs no text.
class HeadedIssue {
  public:
    HeadedIssue(const GrammarFileContext& context, std::string subject);
    HeadedIssue& err(const std::string& tpl, const std::vector<std::string>& args);
    HeadedIssue& suggest(const std::string& tpl, const std::vector<std::string>& args);
    // Hands the issue to the rule's appendIssue when it holds a numbered line.
    void appendTo(const ComplexCheckRule& rule, GrammarFileContext& context);

  private:
    GrammarIssue& issue();

    const GrammarFileContext& context_;
    std::string subject_;
    std::optional<GrammarIssue> issue_;
};

// getPropDefinitions of one class entry of the model data, made once per model where the model
// context is a CSR one.
std::shared_ptr<const PropDefinitionMap> classPropDefinitions(const GrammarFileContext& context,
                                                              const util::json::FastJsonObject& classProps);

// The string members of one CSR object as the per-object rules walk it: its own members, and one level into
// its device-interface objects (a device-interface member of another kind is passed over), in that order.
// Found once per object for all the rules at it: kept per thread with the object held, valid until the
// next object.
struct ObjectStrings {
    // (member name, value) of every string member.
    std::vector<std::pair<const std::string*, const std::string*>> members;
    // The positions in members of the values holding "|>".
    std::vector<std::size_t> pipelines;
};
const ObjectStrings& objectStrings(const util::json::FastJsonObject& object);

// ---- the topology rules ----

// The text of a name before its first "_" (the whole name without one).
std::string classOf(const std::string& name);
// Whether classOf(name) is cls, without building the class text (cls holds no "_").
bool hasClass(std::string_view name, std::string_view cls);
using util::contains;
// Appends item unless the list holds it already (a list used as an insertion-ordered set).
void appendUnique(std::vector<std::string>& items, const std::string& item);
// The items joined by delimiter, empty items left out.
std::string joined(const std::vector<std::string>& items, std::string_view delimiter = "、");

// Whether the class is in the "Chip" row of the CSR categories.
bool isChipClass(const std::string& cls);

// The context's current object key ("ObjectKey" in force, not copied: valid while the rule runs); none set
// throws.
const std::string& requireObjectKey(const GrammarFileContext& context);
// The "Objects" or "ManagementTopology" member of the file (absent or not an object: empty).
util::json::FastJsonObject fileObjects(const GrammarFileContext& context);
util::json::FastJsonObject fileTopology(const GrammarFileContext& context);
// The model's scanner classes ("scannerNames"); a model without them throws.
util::json::JsonValue scannerNames(const GrammarFileContext& context);

// The names that no other object of the file uses ("ref" or "sync", users of userClass's category
// only when given), and those that no topology member lists under key, both in the order of names.
std::vector<std::string> unusedNames(const std::vector<std::string>& names, const GrammarFileContext& context,
                                     const std::string& usage = "ref", const std::string& userClass = "");
std::vector<std::string> unlistedNames(const std::vector<std::string>& names, const std::string& key,
                                       const GrammarFileContext& context);

// Opens issue with the CSR headings filled with (file name, phrase).
void openHeader(GrammarIssue& issue, const GrammarFileContext& context, const std::string& phrase);
// Error line errIndex and suggestion line sugIndex of the rule's templates; a missing entry throws.
void addLine(const ComplexCheckRule& rule, GrammarIssue& issue, std::size_t errIndex,
             const std::vector<std::string>& errArgs, std::size_t sugIndex, const std::vector<std::string>& sugArgs);
inline void addLine(const ComplexCheckRule& rule, GrammarIssue& issue, std::size_t index,
                    const std::vector<std::string>& errArgs = {}, const std::vector<std::string>& sugArgs = {}) {
    addLine(rule, issue, index, errArgs, index, sugArgs);
}
// Hands the issue over when it got a numbered line.
void appendIfLines(const ComplexCheckRule& rule, GrammarFileContext& context, GrammarIssue& issue);
// A new issue whose first texts are mainErrorTemplate and suggestion 0, handed over at once.
void appendMainIssue(const ComplexCheckRule& rule, GrammarFileContext& context, const std::vector<std::string>& errArgs,
                     const std::vector<std::string>& sugArgs);

// A JSON integer of any size (int64 or above INT64_MAX), exactly.
using ExactInt = __int128;
std::optional<ExactInt> exactInt(const util::json::JsonValue& value);
// The member's exact integer, or none when absent or not an integer.
std::optional<ExactInt> exactInt(const util::json::FastJsonObject& obj, std::string_view key);
std::string decimal(ExactInt value);

// The JSON text of the member (its compact form).
std::string jsonText(const util::json::JsonValue& value);

}  // namespace base::task::grammar::strategy
