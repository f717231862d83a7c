#pragma once
// The string hash behind every UniqueCode of the result table (grammar, extension-rule and consistency
// findings alike), so one finding keeps its code, and its ignore mark, from run to run and between both
// programs. A wyhash variant: the four default constants, seed 0, multi-byte words read big-endian.
#include <cstdint>
#include <string>
#include <string_view>

namespace base::task::grammar {

// The hash of the UTF-8 bytes of `text`, as a signed 64-bit value.
std::int64_t hashUniqueCode(std::string_view text);

// The signed decimal text of hashUniqueCode (a "-" sign for negative values).
std::string formatUniqueCode(std::string_view text);

// The UniqueCode of a grammar or extension-rule issue: the hash of
// ruleId + "-" + filePath + "-" + fileType + "-" + text + "-" + occurrence, where text is the issue's
// error text and occurrence counts the earlier issues of the same rule and text on the file (0 first).
// Keyed on content rather than position, so an ignore mark stays on its issue when others come and go.
std::string issueUniqueCode(const std::string& ruleId, const std::string& filePath, const std::string& fileType,
                            const std::string& text, std::int64_t occurrence);

}  // namespace base::task::grammar
