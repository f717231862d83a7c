#pragma once
// Helpers of the MDS grammar rules: the issue pattern (one error line and one suggestion line from the
// templates at the same index), the current object key and the persistence tests.
#include <cstddef>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy::mds {

// (interface name, property name, definition); the interface name is "" for the class's own properties.
using ClassProp = task::shared_checks::MdsCheckCommon::ClassProp;
using ClassPropList = std::vector<ClassProp>;

// Reports issue `index`: errorListTemplate[index] filled with errArgs, repairSugTemplate[index] with
// sugArgs, handed to the rule's appendIssue. A missing template or one lacking a placeholder throws.
void reportIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t index,
                 const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs);
// The same with the error and the suggestion template taken at different indexes.
void reportIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t errIndex, std::size_t sugIndex,
                 const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs);

// The key of the member being walked; throws when the walk set none.
std::string requireObjectKey(const GrammarFileContext& context);

// Some property has "primaryKey": true (a boolean).
bool classContainsPrimaryKey(const ClassPropList& props);
// Some string item of the definition's "usage" is a persistence type.
bool propContainsPersistType(const util::json::FastJsonObject& propDef);
// The class's "tableType" is a persistence type, or some property is persisted.
bool classContainsPersistType(const util::json::FastJsonObject& classJson, const ClassPropList& props);

}  // namespace base::task::grammar::strategy::mds
