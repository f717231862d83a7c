#pragma once
// Small helpers of the CSR topology, device-access, SMC DFX, event, sensor and entity rules: classes of
// names, joined lists, headed issues, numbered lines by template index and exact integer reads (JSON
// integers above INT64_MAX keep their value here, so they compare and print as written).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/fast_json_object.h"
#include "base/util/json_value.h"

namespace base::task::grammar::strategy::csr_topology {

// The text of a name before its first "_" (the whole name without one).
std::string classOf(const std::string& name);
// Whether classOf(name) is cls, without building the class text (cls holds no "_").
bool hasClass(std::string_view name, std::string_view cls);
bool contains(const std::vector<std::string>& items, const std::string& item);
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
util::FastJsonObject fileObjects(const GrammarFileContext& context);
util::FastJsonObject fileTopology(const GrammarFileContext& context);
// The model's scanner classes ("scannerNames"); a model without them throws.
util::JsonValue scannerNames(const GrammarFileContext& context);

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
std::optional<ExactInt> exactInt(const util::JsonValue& value);
// The member's exact integer, or none when absent or not an integer.
std::optional<ExactInt> exactInt(const util::FastJsonObject& obj, std::string_view key);
std::string decimal(ExactInt value);

// The JSON text of the member (its compact form).
std::string jsonText(const util::JsonValue& value);

}  // namespace base::task::grammar::strategy::csr_topology
