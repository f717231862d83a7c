/*
 * Maps a rule's fixed position to its id, its source table and the factory that builds its check.
 * POSITIONS is constant, while the factories sit in one shared, mutex-guarded Bindings object that
 * is filled from the family tables on first use and can be changed later through
 * registerCheckRules. A CheckStrategy holds just a position number: getFunc looks up the bound
 * factory, while getDao and uniqueKeyColumns go through the position's Source and work whether or
 * not a factory is bound. Numbers outside the table share one fallback with the text "default", a
 * DefaultCheck, a plain BaseDao and no key columns.
 */
#include "base/task/consistency/constant/check_strategy.h"

#include <array>
#include <mutex>
#include <span>
#include <stdexcept>

#include "base/dao/dds_file_parser_dao.h"
#include "base/dao/factory_parser_dao.h"
#include "base/dao/mds_model_intf_parser_dao.h"
#include "base/dao/mds_model_intf_path_parser_dao.h"
#include "base/dao/mds_service_required_parser_dao.h"
#include "base/dao/mds_service_types_parser_dao.h"
#include "base/dao/tree_defs_data_parser_dao.h"
#include "base/dao/tree_intf_name_parser_dao.h"
#include "base/dao/tree_intf_parser_dao.h"
#include "base/dao/tree_path_parse_dao.h"
#include "base/dao/tree_path_parse_detail_dao.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/consistency/strategy/default_check.h"
// The rule families (listed again in familyTables below).
#include "base/task/consistency/strategy/dds/dds_rule_table.h"
#include "base/task/consistency/strategy/factory/factory_rule_table.h"
#include "base/task/consistency/strategy/mds/mds_rule_table.h"
#include "base/task/consistency/strategy/tree/tree_rule_table.h"

namespace base::task::consistency::constant {

using base::common::User;
using strategy::CheckRuleFactory;
using strategy::CheckRuleRegistration;

namespace {

// The source tables of the rules, with the columns that identify one finding within a file.
enum class Source : std::uint8_t {
    // A new enumerator needs its own case in both newDao and keyColumns; without one it would drop
    // through to the plain BaseDao and the empty column list.
    factory,
    mdsTypes,
    mdsModelIntf,
    mdsModelIntfPath,
    mdsServiceRequired,
    treePath,
    treePathDetail,
    treeIntfName,
    treeDefsData,
    ddsFile,
};

// Builds a new DAO on each call, so two rules with the same source don't share an object.
std::shared_ptr<base::dao::BaseDao> newDao(Source source, User& user) {
    switch (source) {
        case Source::factory:
            return std::make_shared<base::dao::FactoryParserDao>(user);
        case Source::mdsTypes:
            return std::make_shared<base::dao::MdsServiceTypesParserDao>(user);
        case Source::mdsModelIntf:
            return std::make_shared<base::dao::MdsModelIntfParserDao>(user);
        case Source::mdsModelIntfPath:
            return std::make_shared<base::dao::MdsModelIntfPathParserDao>(user);
        case Source::mdsServiceRequired:
            return std::make_shared<base::dao::MdsServiceRequiredParserDao>(user);
        case Source::treePath:
            return std::make_shared<base::dao::TreePathParseDao>(user);
        case Source::treePathDetail:
            return std::make_shared<base::dao::TreePathParseDetailDao>(user);
        case Source::treeIntfName:
            return std::make_shared<base::dao::TreeIntfNameParserDao>(user);
        case Source::treeDefsData:
            return std::make_shared<base::dao::TreeDefsDataParserDao>(user);
        case Source::ddsFile:
            return std::make_shared<base::dao::DdsFileParserDao>(user);
    }
    // Reached when the value matches no case. With no default label in the switch, compilers can
    // warn about an enumerator that was left out.
    return std::make_shared<base::dao::BaseDao>(user);
}

// The lists are function statics, built once on the first call, so the returned reference stays
// valid after the call and callers need no copy. For example, rule_mds_10 has source mdsTypes,
// which gives AppName and DefName.
const std::vector<std::string>& keyColumns(Source source) {
    static const std::vector<std::string> NONE;
    static const std::vector<std::string> FACTORY{"AppName", "ClassName", "FacRuleId"};
    static const std::vector<std::string> MDS_TYPES{"AppName", "DefName"};
    static const std::vector<std::string> MDS_MODEL_INTF{"AppName", "ClassName", "InterfacePath", "IntfName"};
    static const std::vector<std::string> MDS_MODEL_INTF_PATH{"AppName", "ClassName", "InterfacePath"};
    static const std::vector<std::string> MDS_SERVICE_REQUIRED{"AppName", "InterfacePath", "IntfName"};
    static const std::vector<std::string> TREE_PATH{"TableType", "ObjectName"};
    static const std::vector<std::string> TREE_PATH_DETAIL{"TableType", "ObjectName", "Interface"};
    static const std::vector<std::string> TREE_INTF{"TableType", "IntfName"};
    switch (source) {
        case Source::factory:
            return FACTORY;
        case Source::mdsTypes:
            return MDS_TYPES;
        case Source::mdsModelIntf:
            return MDS_MODEL_INTF;
        case Source::mdsModelIntfPath:
            return MDS_MODEL_INTF_PATH;
        case Source::mdsServiceRequired:
            return MDS_SERVICE_REQUIRED;
        case Source::treePath:
            return TREE_PATH;
        case Source::treePathDetail:
            return TREE_PATH_DETAIL;
        // Both tree sources identify a finding by the same two columns, so they share one list.
        case Source::treeIntfName:
        case Source::treeDefsData:
            return TREE_INTF;
        // An empty list here means that no identifying columns are defined for DDS findings.
        case Source::ddsFile:
            return NONE;
    }
    return NONE;
}

// One row of the table. The id is a plain pointer, so it must point to text that outlives the
// table, as the string literals below do.
struct Position {
    const char* ruleId;
    Source source;
};

// Positions 0 to 30; the order is part of the table (findStrategyByDao answers in it).
constexpr std::array<Position, CheckStrategy::SIZE> POSITIONS{{
    {"rule_factory_01", Source::factory},
    {"rule_factory_02", Source::factory},
    {"rule_factory_03", Source::factory},
    {"rule_factory_04", Source::factory},
    {"rule_factory_05", Source::factory},
    {"rule_mds_10", Source::mdsTypes},
    {"rule_mds_08", Source::mdsModelIntf},
    {"rule_mds_06", Source::mdsModelIntf},
    {"rule_mds_05", Source::mdsModelIntfPath},
    {"rule_mds_04", Source::mdsModelIntf},
    {"rule_mds_01", Source::mdsServiceRequired},
    {"rule_mds_02", Source::mdsServiceRequired},
    {"rule_mds_03", Source::mdsServiceRequired},
    {"rule_mds_09", Source::mdsTypes},
    {"rule_mds_07", Source::mdsModelIntfPath},
    {"rule_resource_tree_07", Source::treePath},
    {"rule_resource_tree_06", Source::treePathDetail},
    {"rule_resource_tree_05", Source::treePath},
    {"rule_resource_tree_04", Source::treePath},
    {"rule_resource_tree_03", Source::treeIntfName},
    {"rule_resource_tree_02", Source::treeDefsData},
    {"rule_resource_tree_01", Source::treeIntfName},
    {"rule_device_tree_04", Source::treeIntfName},
    {"rule_device_tree_03", Source::treeIntfName},
    {"rule_device_tree_02", Source::treeDefsData},
    {"rule_device_tree_01", Source::treeIntfName},
    {"rule_dds_01", Source::ddsFile},
    {"rule_dds_02", Source::ddsFile},
    {"rule_dds_03", Source::ddsFile},
    {"rule_dds_04", Source::ddsFile},
    {"rule_dds_05", Source::ddsFile},
}};

// ==== The one place where rule families are listed ====
// Every family of consistency rules adds its registration table here (see check_rule_registration.h).
std::vector<std::span<const CheckRuleRegistration>> familyTables() {
    // The tables are bound in this order, so if two of them held the same rule id, the later one
    // would win.
    return {
        strategy::tree::TREE_RULE_TABLE(),
        strategy::dds::DDS_RULE_TABLE(),
        strategy::factory::FACTORY_RULE_TABLE(),
        strategy::mds::MDS_RULE_TABLE(),
    };
}

// Linear search by exact, case-sensitive text. "rule_mds_10" gives 5, because the five factory
// rules take 0 to 4; an unknown id gives -1, which callers must test before using it as an index.
int positionOf(std::string_view ruleId) {
    for (int i = 0; i < CheckStrategy::SIZE; ++i) {
        if (ruleId == POSITIONS[static_cast<std::size_t>(i)].ruleId) {
            return i;
        }
    }
    return -1;
}

// The bound factory per position; written under the lock, read as a copy of one entry.
class Bindings {
  public:
    // An unknown id in a family table makes this constructor throw. The static in bindings() then
    // stays unbuilt, and the next call tries again from the start.
    Bindings() {
        for (std::span<const CheckRuleRegistration> table : familyTables()) {
            bind(table);
        }
    }

    // Works in two passes: first every id is resolved, then the factories are stored. An unknown
    // id throws before anything is written, so a bad table leaves the earlier bindings untouched.
    // Binding an id again replaces its factory, and within one table the last entry for an id
    // wins.
    void bind(std::span<const CheckRuleRegistration> table) {
        std::vector<int> found(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            found[i] = positionOf(table[i].ruleId);
            if (found[i] < 0) {
                throw std::runtime_error("Unknown consistency rule id: " + std::string(table[i].ruleId));
            }
        }
        // Resolving the ids needs no lock because POSITIONS is constant. Holding the lock over the
        // whole loop keeps a reader from seeing an entry half written.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < table.size(); ++i) {
            factories_[static_cast<std::size_t>(found[i])] = table[i].factory;
        }
    }

    // The number is used as an index without a check, so callers must pass 0 to SIZE - 1.
    CheckRuleFactory factory(int number) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return factories_[static_cast<std::size_t>(number)];
    }

  private:
    // Mutable so that the const reader factory() can lock it.
    mutable std::mutex mutex_;
    // Starts with every entry null; null marks a position that has no check bound.
    std::array<CheckRuleFactory, CheckStrategy::SIZE> factories_{};
};

// Built on first use, which C++ makes thread-safe. The family table functions run during that
// construction, so they must not call back into bindings(), for instance through
// registerCheckRules.
Bindings& bindings() {
    static Bindings instance;
    return instance;
}

}  // namespace

// Folds every number outside the table into -1: with 31 positions, both 31 and -7 are stored as
// -1. Past the isFallback() test, number_ can therefore index POSITIONS without a further range
// check.
CheckStrategy::CheckStrategy(int number) : number_(number >= 0 && number < SIZE ? number : -1) {}

const std::string& CheckStrategy::toString() const {
    // One slot more than there are positions: slots 0 to 30 hold the rule ids and slot 31 holds
    // the fallback text. Building them once lets the method return a reference.
    static const std::array<std::string, SIZE + 1> texts = [] {
        std::array<std::string, SIZE + 1> all;
        for (std::size_t i = 0; i < POSITIONS.size(); ++i) {
            all[i] = POSITIONS[i].ruleId;
        }
        all[SIZE] = "default";
        return all;
    }();
    return texts[isFallback() ? SIZE : static_cast<std::size_t>(number_)];
}

std::unique_ptr<strategy::CheckBase> CheckStrategy::getFunc(User& user) const {
    if (!isFallback()) {
        // factory() hands back a copy and releases the lock before the check is built, so a rule's
        // factory may itself register rules without a deadlock. A valid position with nothing
        // bound falls through to DefaultCheck.
        if (CheckRuleFactory factory = bindings().factory(number_); factory != nullptr) {
            return factory(user);
        }
    }
    return std::make_unique<strategy::DefaultCheck>(user);
}

std::shared_ptr<base::dao::BaseDao> CheckStrategy::getDao(User& user) const {
    if (isFallback()) {
        return std::make_shared<base::dao::BaseDao>(user);
    }
    return newDao(POSITIONS[static_cast<std::size_t>(number_)].source, user);
}

// Creates a DAO just to ask for its name, which is why a user is needed here too.
std::string CheckStrategy::getDaoName(User& user) const {
    return getDao(user)->toString();
}

// The result is empty both for the fallback and for DDS rules, so an empty list alone doesn't tell
// the two apart.
const std::vector<std::string>& CheckStrategy::uniqueKeyColumns() const {
    static const std::vector<std::string> NONE;
    return isFallback() ? NONE : keyColumns(POSITIONS[static_cast<std::size_t>(number_)].source);
}

// Lists the positions that have a factory bound, in ascending order. The lock is taken anew for
// each position, so a registration running at the same time may show up in part; the list is
// rebuilt on every call and reflects later bindings.
std::vector<CheckStrategy> STRATEGY_LIST() {
    std::vector<CheckStrategy> list;
    for (int i = 0; i < CheckStrategy::SIZE; ++i) {
        if (bindings().factory(i) != nullptr) {
            list.emplace_back(i);
        }
    }
    return list;
}

const std::vector<std::string>& TREE_LIST() {
    static const std::vector<std::string> LIST{"DeviceTree", "ResourceTree"};
    return LIST;
}

}  // namespace base::task::consistency::constant

namespace base::task::consistency::strategy {

// The first use of bindings() binds the built-in families before this table is applied, so entries
// given here replace built-in ones whatever the call order. Throws std::runtime_error on an
// unknown rule id and then changes nothing.
void registerCheckRules(std::span<const CheckRuleRegistration> table) {
    constant::bindings().bind(table);
}

}  // namespace base::task::consistency::strategy
