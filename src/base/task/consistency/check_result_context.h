#pragma once
// One consistency finding, stored as one row of consistency_check_result_v4. The two JSON objects are
// shared with the rule that built the finding; the rule installs new objects before its next row, so
// the finding keeps what it was given.
#include <string>
#include <utility>

#include "base/util/json/fast_json_object.h"

namespace base::task::consistency {

class CheckResultContext {
  public:
    CheckResultContext() = default;

    std::string ruleId;
    // Decimal text of the unique code: the key of the stored row and of the user's ignore mark.
    std::string uniqueCode;
    std::string errorMsg;
    // {"repairSug": [{"msg": text with link keys, "data": [link entries]}]}
    base::util::json::FastJsonObject repairSugJson;
    // The suggestion with each link key replaced by its label.
    std::string repairSugString;
    std::string filePath;
    std::string modelName;
    base::util::json::FastJsonObject repairJson;
    std::string fileType;

    // modelName when it is a rule category (wire text or display name), else "". Read anew every time.
    std::string getCategory() const;

    const std::string& getRuleId() const { return ruleId; }
    void setRuleId(std::string value) { ruleId = std::move(value); }
    const std::string& getUniqueCode() const { return uniqueCode; }
    void setUniqueCode(std::string value) { uniqueCode = std::move(value); }
    const std::string& getErrorMsg() const { return errorMsg; }
    void setErrorMsg(std::string value) { errorMsg = std::move(value); }
    const base::util::json::FastJsonObject& getRepairSugJson() const { return repairSugJson; }
    void setRepairSugJson(base::util::json::FastJsonObject value) { repairSugJson = std::move(value); }
    const std::string& getRepairSugString() const { return repairSugString; }
    void setRepairSugString(std::string value) { repairSugString = std::move(value); }
    const std::string& getFilePath() const { return filePath; }
    void setFilePath(std::string value) { filePath = std::move(value); }
    const std::string& getModelName() const { return modelName; }
    void setModelName(std::string value) { modelName = std::move(value); }
    const base::util::json::FastJsonObject& getRepairJson() const { return repairJson; }
    void setRepairJson(base::util::json::FastJsonObject value) { repairJson = std::move(value); }
    const std::string& getFileType() const { return fileType; }
    void setFileType(std::string value) { fileType = std::move(value); }
};

}  // namespace base::task::consistency
