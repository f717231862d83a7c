#pragma once
// The rules of event, sensor and entity objects, on the checks of "Reading" (a data sync) and of the
// keys naming an entity ("EntityId", "EntityInstance").
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/strategy/csr_base_check.h"

namespace base::task::grammar::strategy::csr_topology {

class GrammarEventOrSensorCheck : public CsrBaseCheck {
  public:
    GrammarEventOrSensorCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    // A present "Reading" that is no data sync adds line messageId (its JSON text).
    void checkReading(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                      GrammarIssue& issue, std::size_t messageId = 0) const;
    // A present key that references or syncs no matching property of an "Entity" object adds line 0
    // (key, cleaned value text, entity property name) once per failing target.
    void checkEntity(const std::string& objName, const util::json::FastJsonObject& obj, const std::string& key,
                     GrammarFileContext& context, const std::string& entityProp, GrammarIssue& issue) const;
};

// Per "Event" object: 0 "Reading" no data sync, 1 "Component" no reference.
class GrammarRuleCsrEvent : public GrammarEventOrSensorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_044";
    explicit GrammarRuleCsrEvent(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkComponent(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                        GrammarIssue& issue) const;
};

// Per "DiscreteEvent" object: 0 "ListenType" not 0 or 1, 1 neither "Property" nor "EventDir" (present /
// a data sync), 2 "SensorObject" names no "DiscreteSensor".
class GrammarRuleCsrDiscreteEvent : public GrammarEventOrSensorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_045";
    explicit GrammarRuleCsrDiscreteEvent(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    void checkListenType(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                         GrammarIssue& issue) const;
    void checkSensorObject(const std::string& objName, const util::json::FastJsonObject& obj,
                           GrammarFileContext& context, GrammarIssue& issue) const;
    void checkPropertyOrEventDir(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
};

// Per sensor object of one class: its entity keys (0) and, for threshold sensors, "Reading" (1).
class GrammarSensorCheck : public GrammarEventOrSensorCheck {
  public:
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  protected:
    GrammarSensorCheck(const std::string& ruleId, const util::json::FastJsonObject& config, std::string objectClass,
                       std::string phrase, bool checksReading);

  private:
    const std::string objectClass_;
    const std::string phrase_;
    const bool checksReading_;
};

class GrammarRuleCsrThresholdSensor : public GrammarSensorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_046";
    explicit GrammarRuleCsrThresholdSensor(const util::json::FastJsonObject& config);
};

class GrammarRuleCsrDiscreteSensor : public GrammarSensorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_047";
    explicit GrammarRuleCsrDiscreteSensor(const util::json::FastJsonObject& config);
};

// Over "Objects": 0 an "Entity" without "Id", 1 entities sharing one (Id, Instance).
class GrammarRuleCsrEntity : public GrammarEventOrSensorCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_048";
    explicit GrammarRuleCsrEntity(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // (Id part, Instance part) -> the entity keys with it, in the order each identity first occurs.
    using IdentityGroups = std::vector<std::pair<std::pair<std::string, std::string>, std::vector<std::string>>>;
    static IdentityGroups checkRepeat(const std::vector<std::string>& entities, const GrammarFileContext& context);
};

}  // namespace base::task::grammar::strategy::csr_topology
