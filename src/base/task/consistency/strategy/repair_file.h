#pragma once
// The model file a stored finding names, made safe to change: its path comes from the findings table, so
// it is joined below the repository's working copy with the checked join (no "..", no link on the way),
// the file must be a regular file, and a write replaces it whole through a temporary file. Every refusal
// is an answer (false, reason); only join() throws.
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/strategy/check_base.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy {

class RepairFile {
  public:
    RepairFile() = delete;

    // The first finding of the context; nullptr when there is none.
    static const CheckResultContext* firstFinding(const CheckContext& context);

    // The working copy of `repo` joined with `relPath`; throws std::runtime_error when the repository has
    // no working copy, the path is empty, or the join would leave the working copy or pass a link.
    static std::string join(base::common::users::User& user, const std::string& repo, const std::string& relPath);
    // join() with every refusal as an answer; `path` is set on success.
    static StringResult locate(base::common::users::User& user, const std::string& repo, const std::string& relPath,
                               std::string& path);
    // (true) when `path` is a regular file that is no symbolic link; `shown` names it in the answer.
    static StringResult checkRegular(const std::string& path, const std::string& shown);
    // Reads the regular file as a JSON object; an empty file or other JSON is refused.
    static StringResult readObject(const std::string& path, const std::string& shown,
                                   base::util::json::FastJsonObject& doc);
    // locate, checkRegular and readObject in one.
    static StringResult open(base::common::users::User& user, const std::string& repo, const std::string& relPath,
                             std::string& path, base::util::json::FastJsonObject& doc);
    // open, then (false, "<relPath> <missing>") when the document has no object member `key`.
    static StringResult openWithObject(base::common::users::User& user, const std::string& repo,
                                       const std::string& relPath, const std::string& key, const std::string& missing,
                                       std::string& path, base::util::json::FastJsonObject& doc);
    // Replaces the file by the object in the indented 4-space form.
    static StringResult writeObject(const std::string& path, const base::util::json::FastJsonObject& doc);
    // Deletes the regular file (never a folder, never through a link).
    static StringResult removeRegular(const std::string& path, const std::string& shown);

    // The first finding and the non-empty text at `key` of its repair object: (false, "no finding to repair")
    // without a finding, (false, missing) without the text.
    static StringResult findingText(const CheckContext& context, const std::string& key, const std::string& missing,
                                    const CheckResultContext*& finding, std::string& text);
    // The non-empty array of texts at `key` of a repair object; false names what is wrong.
    static StringResult stringList(const base::util::json::FastJsonObject& repairJson, const std::string& key,
                                   std::vector<std::string>& names);
    // The first finding and the non-empty array of texts at `key` of its repair object: (false, "no finding
    // to repair") without a finding, else what stringList answers.
    static StringResult findingList(const CheckContext& context, const std::string& key,
                                    const CheckResultContext*& finding, std::vector<std::string>& names);
    // Removes the string items equal to one of `names` from the array; the number removed.
    static int removeStrings(base::util::json::JsonArray& array, const std::vector<std::string>& names);
};

}  // namespace base::task::consistency::strategy
