#pragma once
// The definition of one consistency rule as its entry in the rule definitions gives it; the task fills
// one per rule and registration.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace base::task::consistency {

class RuleContext {
  public:
    RuleContext() = default;

    std::string ruleId;
    // "modelEn": the model the rule checks.
    std::string modelName;
    // ModelName::toInt of the task's model (csr 0 ... resource_tree 6).
    std::int64_t modelId = 0;
    // AlarmLevel::toInt of "alarmEn" (low 0, medium 1, high 2).
    std::int64_t alarmId = 0;
    std::string errorInfluence;
    std::string mainErrorTemplate;
    std::vector<std::string> errorListTemplate;
    // The rules use the first entry.
    std::vector<std::string> repairSugTemplate;
    bool ciEnabled = false;

    const std::string& getRuleId() const { return ruleId; }
    void setRuleId(std::string value) { ruleId = std::move(value); }
    const std::string& getModelName() const { return modelName; }
    void setModelName(std::string value) { modelName = std::move(value); }
    std::int64_t getModelId() const { return modelId; }
    void setModelId(std::int64_t value) { modelId = value; }
    std::int64_t getAlarmId() const { return alarmId; }
    void setAlarmId(std::int64_t value) { alarmId = value; }
    const std::string& getErrorInfluence() const { return errorInfluence; }
    void setErrorInfluence(std::string value) { errorInfluence = std::move(value); }
    const std::string& getMainErrorTemplate() const { return mainErrorTemplate; }
    void setMainErrorTemplate(std::string value) { mainErrorTemplate = std::move(value); }
    std::vector<std::string>& getErrorListTemplate() { return errorListTemplate; }
    const std::vector<std::string>& getErrorListTemplate() const { return errorListTemplate; }
    void setErrorListTemplate(std::vector<std::string> value) { errorListTemplate = std::move(value); }
    std::vector<std::string>& getRepairSugTemplate() { return repairSugTemplate; }
    const std::vector<std::string>& getRepairSugTemplate() const { return repairSugTemplate; }
    void setRepairSugTemplate(std::vector<std::string> value) { repairSugTemplate = std::move(value); }
    bool getCiEnabled() const { return ciEnabled; }
    void setCiEnabled(bool value) { ciEnabled = value; }
};

}  // namespace base::task::consistency
