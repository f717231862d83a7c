#pragma once
// The fixed positions of the consistency rules: per position its rule id and its source table
// (the parse table the rule's rows come from, named by its data-access class). The rule classes are bound
// to the positions above this layer (strategy/check_strategy.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"

namespace base::task::consistency::constant {

// The source tables of the rules; each has its data-access class and the columns that identify one
// finding within a file (rule_positions.cpp).
enum class Source : std::uint8_t {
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

struct Position {
    const char* ruleId;
    Source source;
};

// The order is part of the table (findStrategyByDao answers in it). A new rule takes a new row at the
// end; every row of a family's registration table needs one (tests/base/task/rule_checklist_test.cpp).
inline constexpr auto POSITIONS = std::to_array<Position>({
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
});

// Number of positions.
inline constexpr int POSITION_COUNT = static_cast<int>(POSITIONS.size());

// The position of a rule id (exact text); -1 when no position has it.
int positionOf(std::string_view ruleId);
// The rule id at a position (0..POSITION_COUNT-1).
const std::string& ruleIdAt(int position);
// A new data-access object of the position's source table.
std::shared_ptr<base::dao::BaseDao> newSourceDao(int position, base::common::users::User& user);
// The source-table columns that tell two findings of one file apart, in the order the default unique code
// takes them (empty for tables with one row per file).
const std::vector<std::string>& uniqueKeyColumnsAt(int position);

}  // namespace base::task::consistency::constant
