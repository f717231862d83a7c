#pragma once
// The consistency rules on factory rules.
//  - rule_factory_01: declared interfaces the rule uses must exist in the tree of their kind.
//  - rule_factory_02: the members read from declared interfaces must be defined there, and the
//    properties the creates set must be properties of the class.
//  - rule_factory_03: declared resource-tree interfaces must be implemented by tree objects whose paths
//    some model class covers.
//  - rule_factory_04: declared device-tree interfaces must be listed by some DDS object.
//  - rule_factory_05: left-joined objects must not be used by the creates or by inner joins.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory01 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_01";

    explicit RuleFactory01(base::common::User& user);

    // {"interfaceName", "dataType"} per used declared interface the tree lacks (once per call).
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    // "RuleFactory01".
    std::string toString() const override;
};

class RuleFactory02 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_02";

    explicit RuleFactory02(base::common::User& user);

    // One object per used declared name whose interface lacks members the rule reads.
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    // At most one object naming the set properties the class lacks.
    CheckList checkProperties(const UseMap& parseResult, CheckContext& context) override;
    // One finding per check object, appended to the context.
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    // "RuleFactory02".
    std::string toString() const override;

  private:
    bool formatIntfMsg(const base::util::FastJsonObject& check, base::util::MessageBuilder& error,
                       base::util::MessageBuilder& suggestion, base::util::FastJsonArray& entries,
                       const CheckContext& context) const;
    bool formatPropMsg(const base::util::FastJsonObject& check, base::util::MessageBuilder& error,
                       base::util::MessageBuilder& suggestion, base::util::FastJsonArray& entries,
                       const CheckContext& context) const;
    // The check object's identity: tree kind, interface and declared name, or "properties".
    static std::int64_t formatUniqueCode(const CheckContext& context, const base::util::FastJsonObject& check);

    std::shared_ptr<base::dao::BaseDao> modelPropDao;
};

class Rulefactory03 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_03";

    explicit Rulefactory03(base::common::User& user);

    // Resource tree only: unimplemented declared interfaces, then per interface its unmanaged objects.
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    // "RuleFactory03".
    std::string toString() const override;

    // Object name -> the "path" of its tree object's JSON text.
    static base::util::OrderedMap<std::string> parseIntfPath(const base::util::OrderedMap<std::string>& intfPathMap);

  private:
    bool searchPathData(base::util::OrderedMap<std::string>& regexPathMap,
                        const base::util::OrderedMap<std::string>& intfPathMap,
                        const base::util::OrderedMap<std::vector<std::string>>& intfDataMap,
                        CheckList& checkResult) const;
    bool formatImplement(const base::util::FastJsonObject& check, base::util::MessageBuilder& error,
                         base::util::MessageBuilder& suggestion, base::util::FastJsonArray& entries,
                         const CheckContext& context) const;
    bool formatManager(const base::util::FastJsonObject& check, base::util::MessageBuilder& error,
                       base::util::MessageBuilder& suggestion, base::util::FastJsonArray& entries,
                       const CheckContext& context) const;

    std::shared_ptr<base::dao::BaseDao> modelIntfDao;
};

class Rulefactory04 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_04";

    explicit Rulefactory04(base::common::User& user);

    // Only rules that import the device tree.
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the declared device-tree interfaces no DDS object lists.
    StringResult doExecute(CheckContext& context) override;
    bool formatMsg(const NameSet& unReferList, CheckContext& context);
    using FactoryCheck::formatMsg;
};

class Rulefactory05 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_05";

    explicit Rulefactory05(base::common::User& user);

    // Only rules whose select has left joins.
    StringResult preExecute(CheckContext& context) override;
    // Appends one finding per left-joined object the creates or inner joins use.
    StringResult doExecute(CheckContext& context) override;

    // The object part of a name: the text before the first separator ("" without one).
    static std::string parseObjName(const std::string& text, const std::string& separator);

  private:
    static void checkInnerLeft(const base::util::FastJsonObject& select, const NameSet& leftNames, UseMap& innerUse);
    static void findInInner(const NameSet& operands, const NameSet& leftNames, const std::string& innerName,
                            UseMap& innerUse);
    static std::vector<std::string> checkCreate(const CheckContext& context, const NameSet& leftNames);
    static CheckList formatCheckInfo(UseMap& innerUse, const std::vector<std::string>& createUsed);
    bool formatMsg(CheckContext& context, const base::util::FastJsonObject& entry);
};

}  // namespace base::task::consistency::strategy::factory
