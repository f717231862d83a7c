#pragma once
// The base of the DDS consistency rules. Each rule gets one row of dds_file_parser per DDS file; the base
// holds the tables the rules look things up in, keys every DDS finding on its rule and file, and finds the
// DDS objects that no CSR file uses.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::dds {

using base::util::domain::OrderedNameSet;

class DdsCheck : public DefaultCheck {
  public:
    // The only schema version a DDS file may declare.
    static constexpr std::string_view DDS_STANDARD_SCHEMA_VERSION = "dds-v1";

    explicit DdsCheck(base::common::users::User& user);
    ~DdsCheck() override = default;

    // Removes from `objectNames` every name some CSR row uses as an object class (an "Objects" key cut
    // before its first "_") and returns the same set. Rows whose "Objects" is no JSON object use nothing;
    // reading stops once the set is empty.
    static OrderedNameSet& getUnusedDdsObjects(const std::vector<base::util::domain::SqlRow>& csrRows,
                                               OrderedNameSet& objectNames);

    // The DDS file name: the last component of the row's "FilePath" ("" when it has none).
    static std::string ddsFileName(const CheckContext& context);
    // The text the unique code hashes: "dds-" + ruleId + "-" + Some(FilePath)|None.
    static std::string ddsUniqueCodeText(const CheckContext& context);

    // The first finding's file below the "vpd" working copy (the checked join); throws when the context
    // has no finding, the repository no working copy, or the path would leave it or pass a link.
    std::string getVpdFilePath(const CheckContext& context);

  protected:
    // One code per rule and DDS file, whatever the finding lists, so a later run replaces the stored
    // finding and keeps its ignore mark.
    std::int64_t formatUniqueCode(CheckContext& context) override;

    // The first repair-suggestion template; throws when the rule's definition has none.
    static const std::string& firstRepairSugTemplate(const CheckContext& context);
    // One link of a suggestion; the n-th link of a suggestion has the key "n%".
    struct Link {
        std::string label;
        std::string model;
        std::optional<std::string> id;    // for a link to one file
        std::optional<std::string> type;  // the DDS file's "FileType"
    };
    // Sets the held suggestion: repairSugJson {"repairSug": [{"msg": text, "data": [link entries]}]} (no
    // "data" without links) and repairSugString, the text with each link key replaced by its label.
    void holdSuggestion(const std::string& text, const std::vector<Link>& links);

    // Locates and reads the first finding's DDS file for a repair; `path` and `doc` are set on success.
    StringResult openVpdFile(const CheckContext& context, std::string& path, base::util::json::FastJsonObject& doc);
    // The same after reading the names the first finding lists under `key` into `names`.
    StringResult openListedRepair(const CheckContext& context, const std::string& key,
                                  const CheckResultContext*& finding, std::vector<std::string>& names,
                                  std::string& path, base::util::json::FastJsonObject& doc);

    // Deletes the first finding's DDS file; only a regular file that is no link.
    StringResult deleteVpdFile(const CheckContext& context);

    std::shared_ptr<base::dao::parse_table::TreeIntfNameParserDao> treeIntfNameDao;
    std::shared_ptr<base::dao::parse_table::CsrParserDao> csrParserDao;
};

}  // namespace base::task::consistency::strategy::dds
