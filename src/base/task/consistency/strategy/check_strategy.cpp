#include "base/task/consistency/strategy/check_strategy.h"

#include <array>
#include <mutex>
#include <span>
#include <stdexcept>

#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/consistency/strategy/default_check.h"
// The rule families (listed again in familyTables below).
#include "base/task/consistency/strategy/dds/dds_rule_table.h"
#include "base/task/consistency/strategy/factory/factory_rule_table.h"
#include "base/task/consistency/strategy/mds/mds_rule_table.h"
#include "base/task/consistency/strategy/tree/tree_rule_table.h"

namespace base::task::consistency::strategy {

using base::common::users::User;

// ==== The one place where rule families are listed ====
// Every family of consistency rules adds its registration table here (see check_rule_registration.h).
std::vector<std::span<const CheckRuleRegistration>> familyTables() {
    return {
        tree::TREE_RULE_TABLE(),
        dds::DDS_RULE_TABLE(),
        factory::FACTORY_RULE_TABLE(),
        mds::MDS_RULE_TABLE(),
    };
}

namespace {

// The bound factory per position; written under the lock, read as a copy of one entry.
class Bindings {
  public:
    Bindings() {
        for (std::span<const CheckRuleRegistration> table : familyTables()) {
            bind(table, false, false);
        }
    }

    // Binds the table's classes; nothing is bound when it throws. Unless `replace`, an id that is bound
    // already throws, as one the table names twice always does. An id without a position throws when
    // `requirePositions`; otherwise its row is left out (a family row whose POSITIONS row is missing
    // stays unbound, and tests/base/task/rule_checklist_test.cpp names the missing step).
    void bind(std::span<const CheckRuleRegistration> table, bool replace, bool requirePositions) {
        std::vector<int> found(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            found[i] = constant::positionOf(table[i].ruleId);
            if (found[i] < 0 && requirePositions) {
                throw std::runtime_error("Unknown consistency rule id: " + std::string(table[i].ruleId));
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::array<bool, CheckStrategy::SIZE> named{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (found[i] < 0) {
                continue;
            }
            const auto at = static_cast<std::size_t>(found[i]);
            if (named[at] || (!replace && factories_[at] != nullptr)) {
                throw std::runtime_error("Duplicate consistency rule registration: " + std::string(table[i].ruleId));
            }
            named[at] = true;
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (found[i] >= 0) {
                factories_[static_cast<std::size_t>(found[i])] = table[i].factory;
            }
        }
    }

    CheckRuleFactory factory(int number) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return factories_[static_cast<std::size_t>(number)];
    }

  private:
    mutable std::mutex mutex_;
    std::array<CheckRuleFactory, CheckStrategy::SIZE> factories_{};
};

Bindings& bindings() {
    static Bindings instance;
    return instance;
}

}  // namespace

CheckStrategy::CheckStrategy(int number) : number_(number >= 0 && number < SIZE ? number : -1) {}

const std::string& CheckStrategy::toString() const {
    static const std::string FALLBACK = "default";
    return isFallback() ? FALLBACK : constant::ruleIdAt(number_);
}

std::unique_ptr<CheckBase> CheckStrategy::getFunc(User& user) const {
    if (!isFallback()) {
        if (CheckRuleFactory factory = bindings().factory(number_); factory != nullptr) {
            return factory(user);
        }
    }
    return std::make_unique<DefaultCheck>(user);
}

std::shared_ptr<base::dao::BaseDao> CheckStrategy::getDao(User& user) const {
    if (isFallback()) {
        return std::make_shared<base::dao::BaseDao>(user);
    }
    return constant::newSourceDao(number_, user);
}

std::string CheckStrategy::getDaoName(User& user) const {
    return getDao(user)->toString();
}

const std::vector<std::string>& CheckStrategy::uniqueKeyColumns() const {
    static const std::vector<std::string> NONE;
    return isFallback() ? NONE : constant::uniqueKeyColumnsAt(number_);
}

std::vector<CheckStrategy> STRATEGY_LIST() {
    std::vector<CheckStrategy> list;
    for (int i = 0; i < CheckStrategy::SIZE; ++i) {
        if (bindings().factory(i) != nullptr) {
            list.emplace_back(i);
        }
    }
    return list;
}

void registerCheckRules(std::span<const CheckRuleRegistration> table) {
    bindings().bind(table, false, true);
}

void rebindCheckRules(std::span<const CheckRuleRegistration> table) {
    bindings().bind(table, true, true);
}

}  // namespace base::task::consistency::strategy
