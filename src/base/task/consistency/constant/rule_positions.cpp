#include "base/task/consistency/constant/rule_positions.h"

#include <array>
#include <cstdint>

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

namespace base::task::consistency::constant {

using base::common::User;

namespace {

// The source tables of the rules, with the columns that identify one finding within a file.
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
    return std::make_shared<base::dao::BaseDao>(user);
}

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
        case Source::treeIntfName:
        case Source::treeDefsData:
            return TREE_INTF;
        case Source::ddsFile:
            return NONE;
    }
    return NONE;
}

struct Position {
    const char* ruleId;
    Source source;
};

// Positions 0 to 30; the order is part of the table (findStrategyByDao answers in it).
constexpr std::array<Position, POSITION_COUNT> POSITIONS{{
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

const Position& at(int position) {
    return POSITIONS.at(static_cast<std::size_t>(position));
}

}  // namespace

int positionOf(std::string_view ruleId) {
    for (int i = 0; i < POSITION_COUNT; ++i) {
        if (ruleId == POSITIONS[static_cast<std::size_t>(i)].ruleId) {
            return i;
        }
    }
    return -1;
}

const std::string& ruleIdAt(int position) {
    static const std::array<std::string, POSITION_COUNT> IDS = [] {
        std::array<std::string, POSITION_COUNT> all;
        for (std::size_t i = 0; i < POSITIONS.size(); ++i) {
            all[i] = POSITIONS[i].ruleId;
        }
        return all;
    }();
    return IDS.at(static_cast<std::size_t>(position));
}

std::shared_ptr<base::dao::BaseDao> newSourceDao(int position, User& user) {
    return newDao(at(position).source, user);
}

const std::vector<std::string>& uniqueKeyColumnsAt(int position) {
    return keyColumns(at(position).source);
}

}  // namespace base::task::consistency::constant
