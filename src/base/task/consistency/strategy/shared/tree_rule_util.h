#pragma once
// Small helpers shared by the tree, type-definition, MDS and factory rules: row reads, template filling, joining and
// the insertion-ordered name set the rules collect names in.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"

namespace base::task::consistency::strategy::shared {

// The fullwidth comma the rules join names with.
inline constexpr char NAME_DELIMITER[] = "，";

using base::util::domain::OrderedNameSet;

// The column guard of the tree rules' preExecute: (false, "<missing> in <batch>") when the row lacks the
// column, (false, "<empty> in <batch>") when it is empty, else (true, "success"). <batch> is the row's
// BatchId as ConsistencyUtil::optionalText shows it.
base::util::KestrelResult<std::string> requireColumn(const RowMap& row, const std::string& key,
                                                     const std::string& missing, const std::string& empty);

// The row's text under key, or "" when the row lacks the column.
std::string rowValue(const RowMap& row, const std::string& key);
// The column's text of a query row, or "" when the row lacks it.
std::string sqlValue(const base::util::domain::SqlRow& row, std::string_view key);

// The template with the given placeholders filled; placeholders the template lacks are passed over and
// those without a value stay as written.
std::string fillLenient(std::string_view text, const base::util::domain::MessageArgMap& values);
// The template with the given placeholders filled; a placeholder the template lacks throws
// "Failed to format message, placeholder not found".
std::string fillStrict(std::string_view text, const base::util::domain::MessageArgMap& values);

// The texts joined with delimiter, in order (stringConcat with the rules' NAME_DELIMITER by default).
std::string joinTexts(const std::vector<std::string>& texts, std::string_view delimiter = NAME_DELIMITER);

// A finding of the row's file ("FilePath", "" without one) with these texts and the rule's id and model; the
// caller gives it its unique code.
CheckResultContext rowFinding(const CheckContext& context, const std::string& errorText, const std::string& repairText,
                              const base::util::json::FastJsonObject& suggestionJson);

// The "repairSug" list of a finding with one suggestion: [{"msg": msg, "data": [link]}].
base::util::json::FastJsonArray singleRepairSug(const std::string& msg, const base::util::json::FastJsonObject& link);
// The suggestion link of a definition rule to the interface that holds the definitions: "接口<intfName>" in
// the file `filePath` of the tree.
base::util::json::FastJsonObject interfaceLink(const std::string& intfName, const std::string& treeType,
                                               const std::string& filePath);

// The text after the last "/" of a path (the whole text without one).
std::string lastPathComponent(const std::string& path);

// The interface named by a factory declaration "<prefix>name]" or "<prefix>'name']": the value without the
// prefix and its last character, then without one leading and one trailing "'".
std::string getDeclareSubStr(const std::string& value, std::string_view prefix);

}  // namespace base::task::consistency::strategy::shared
