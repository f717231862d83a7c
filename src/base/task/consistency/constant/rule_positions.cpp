/*
 * Answers questions about the fixed rule table by position: which id stands there, which DAO reads
 * its source and which columns identify a finding. Callers usually turn an id into a position with
 * positionOf and pass that number to the other functions. Those functions check the range and
 * throw for a bad position instead of falling back to a default. Nothing here changes after its
 * first use, so no lock is needed.
 */
#include "base/task/consistency/constant/rule_positions.h"

#include <array>

#include "base/dao/parse_table/dds_file_parser_dao.h"
#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/mds_service_types_parser_dao.h"
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"

namespace base::task::consistency::constant {

using base::common::users::User;

namespace {

// Picks the DAO class for a source table and returns a new object each time, bound to the given
// user.
std::shared_ptr<base::dao::BaseDao> newDao(Source source, User& user) {
    switch (source) {
        case Source::factory:
            return std::make_shared<base::dao::parse_table::FactoryParserDao>(user);
        case Source::mdsTypes:
            return std::make_shared<base::dao::parse_table::MdsServiceTypesParserDao>(user);
        case Source::mdsModelIntf:
            return std::make_shared<base::dao::parse_table::MdsModelIntfParserDao>(user);
        case Source::mdsModelIntfPath:
            return std::make_shared<base::dao::parse_table::MdsModelIntfPathParserDao>(user);
        case Source::mdsServiceRequired:
            return std::make_shared<base::dao::parse_table::MdsServiceRequiredParserDao>(user);
        case Source::treePath:
            return std::make_shared<base::dao::parse_table::TreePathParseDao>(user);
        case Source::treePathDetail:
            return std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(user);
        case Source::treeIntfName:
            return std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(user);
        case Source::treeDefsData:
            return std::make_shared<base::dao::parse_table::TreeDefsDataParserDao>(user);
        case Source::ddsFile:
            return std::make_shared<base::dao::parse_table::DdsFileParserDao>(user);
    }
    // Fallback for a value that matches no case; a Source added without a case above would end up
    // here and get the plain BaseDao.
    return std::make_shared<base::dao::BaseDao>(user);
}

// Returns references to lists that are built once and live until the program ends. The columns
// depend on the source alone, so all rules reading the same table share one key.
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
        // DDS findings have no identifying columns, so callers must cope with an empty list.
        case Source::ddsFile:
            return NONE;
    }
    return NONE;
}

const Position& at(int position) {
    // The cast turns a negative position into a very large index, so the checked at() rejects -1
    // in the same way as a number past the end.
    return POSITIONS.at(static_cast<std::size_t>(position));
}

}  // namespace

// Compares the whole id and returns the first match. The -1 for an unknown id is not a usable
// position: passing it on to ruleIdAt, newSourceDao or uniqueKeyColumnsAt makes them throw.
int positionOf(std::string_view ruleId) {
    for (int i = 0; i < POSITION_COUNT; ++i) {
        if (ruleId == POSITIONS[static_cast<std::size_t>(i)].ruleId) {
            return i;
        }
    }
    return -1;
}

const std::string& ruleIdAt(int position) {
    // Copies the ids into strings once, so that a reference can be returned without building a
    // string per call.
    static const std::array<std::string, POSITION_COUNT> IDS = [] {
        std::array<std::string, POSITION_COUNT> all;
        for (std::size_t i = 0; i < POSITIONS.size(); ++i) {
            // This index is unchecked, so POSITIONS must not hold more than POSITION_COUNT
            // entries.
            all[i] = POSITIONS[i].ruleId;
        }
        return all;
    }();
    // Throws std::out_of_range for a position outside 0 to POSITION_COUNT - 1.
    return IDS.at(static_cast<std::size_t>(position));
}

// The position is checked before any DAO is created, so a bad one throws without building
// anything.
std::shared_ptr<base::dao::BaseDao> newSourceDao(int position, User& user) {
    return newDao(at(position).source, user);
}

// The reference stays valid after the call. Two positions with the same source return the very
// same list object.
const std::vector<std::string>& uniqueKeyColumnsAt(int position) {
    return keyColumns(at(position).source);
}

}  // namespace base::task::consistency::constant
