#pragma once
// Static helpers of the consistency rules and of the file services: the row guard of preExecute, the
// reader of JSON model files for repairs, and the removal of stored results of deleted model files.
#include <string>
#include <tuple>
#include <vector>

#include "base/task/consistency/check_context.h"
#include "base/util/httplib_fwd.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"

namespace base::task::consistency::rule_helpers {

class ConsistencyUtil {
  public:
    ConsistencyUtil() = default;

    // (true, "success") when the row has every key (empty text counts); else (false, "missing <key> in
    // batch <Some(BatchId)|None>") for the first missing key in the given order.
    static base::util::KestrelResult<std::string> validateDataMap(const RowMap& dataMap,
                                                                  const std::vector<std::string>& requiredKeys);
    // "Some(" + value + ")" when the row has the column (also an empty one), else "None".
    static std::string optionalText(const RowMap& dataMap, const std::string& key);
    // (true, object, "") for a file holding a JSON object; (false, empty object, path + " does not exists")
    // without a file; (false, empty object, path + " contains invalid json object") otherwise.
    static std::tuple<bool, base::util::json::FastJsonObject, std::string> readJsonFile(const std::string& filePath);
    // Deletes the stored results (grammar issues and consistency findings) of deleted model files.
    // filePaths are file ids ("repo/path") and, for a directory, its id followed by "/". Each is matched
    // exactly (a directory as a prefix) against each FilePath form the models store for it: the absolute
    // working-copy path (MDS, factory), the repository-relative path (trees, DDS) and the id itself (CSR),
    // LIKE wildcards escaped. (false, "path data is null") for an empty list; else the delete's answer.
    static base::util::KestrelResult<std::string> deleteResultByPaths(const httplib::Request& req,
                                                                      const std::vector<std::string>& filePaths);
    // Rebuilds a finding from a stored result row and appends it to context.resultContext.
    static void formatCheckResultContext(CheckContext& context, const RowMap& row);
};

}  // namespace base::task::consistency::rule_helpers
