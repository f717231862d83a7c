/*
 * Runs the parser data-access classes from one shared list of factories, class names and table
 * names, and checks that they write to and read from the database of the user they are given. The
 * fixture walks the same list to empty the tables, so a class added there gets both the cleanup
 * and the generic check. Two further tests take a single class: one shows that a second instance
 * sees the changes of the first, the other that a live instance changes files along with the
 * user's current workspace. The user is shared by all tests, so its workspaces are reset before
 * and after them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/dao_test_db.h"
#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/dao/parse_table/dds_file_parser_dao.h"
#include "base/dao/parse_table/dds_intf_parser_dao.h"
#include "base/dao/parse_table/dds_parser_dao.h"
#include "base/dao/parse_table/factory_parser_dao.h"
#include "base/dao/parse_table/intf_mapping_parser_dao.h"
#include "base/dao/parse_table/intf_mapping_processing_flow_parser_dao.h"
#include "base/dao/parse_table/mapping_formula_parser_dao.h"
#include "base/dao/parse_table/mapping_global_variable_dao.h"
#include "base/dao/parse_table/mapping_non_json_parser_dao.h"
#include "base/dao/parse_table/mapping_plugin_parser_dao.h"
#include "base/dao/parse_table/mapping_script_parser_dao.h"
#include "base/dao/parse_table/mds_model_class_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_parser_dao.h"
#include "base/dao/parse_table/mds_model_intf_path_parser_dao.h"
#include "base/dao/parse_table/mds_model_prop_parser_dao.h"
#include "base/dao/parse_table/mds_service_required_parser_dao.h"
#include "base/dao/parse_table/mds_service_types_parser_dao.h"
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_intf_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/util/domain/sql_context.h"

namespace {

using namespace base::dao;
using namespace base::dao::parse_table;
using base::common::users::User;
using base::util::domain::SqlContext;
using base::util::domain::WhereData;

// Pairs a factory with the names its instances must report. The factory takes the user by
// reference, and an instance goes on following that user's workspace, so the user has to outlive
// it.
struct ParserTable {
    std::function<std::unique_ptr<BaseDao>(User&)> make;
    const char* name;
    const char* table;
};

// Hides the concrete type behind a factory returning BaseDao, so different classes fit into one
// list. T must derive from BaseDao and be constructible from a User&, or the entry does not
// compile.
template <typename T>
ParserTable entry(const char* name, const char* table) {
    return {[](User& u) { return std::make_unique<T>(u); }, name, table};
}

const std::vector<ParserTable>& parserTables() {
    // Built once, on the first call, and shared from then on by the fixture and the test. Table
    // names are written out because they do not follow from the class names:
    // MdsServiceTypesParserDao uses mds_types_parser and FactoryParserDao uses
    // factory_parser_table.
    static const std::vector<ParserTable> TABLES = {
        entry<CsrParserDao>("CsrParserDao", "csr_parser"),
        entry<DdsParserDao>("DdsParserDao", "dds_parser"),
        entry<DdsFileParserDao>("DdsFileParserDao", "dds_file_parser"),
        entry<DdsIntfParserDao>("DdsIntfParserDao", "dds_intf_parser"),
        entry<MdsModelClassParserDao>("MdsModelClassParserDao", "mds_model_class_parser"),
        entry<MdsModelIntfParserDao>("MdsModelIntfParserDao", "mds_model_intf_parser"),
        entry<MdsModelIntfPathParserDao>("MdsModelIntfPathParserDao", "mds_model_intf_path_parser"),
        entry<MdsModelPropParserDao>("MdsModelPropParserDao", "mds_model_prop_parser"),
        entry<MdsServiceRequiredParserDao>("MdsServiceRequiredParserDao", "mds_service_required_parser"),
        entry<MdsServiceTypesParserDao>("MdsServiceTypesParserDao", "mds_types_parser"),
        entry<FactoryParserDao>("FactoryParserDao", "factory_parser_table"),
        entry<TreePathParseDao>("TreePathParseDao", "tree_path_parse"),
        entry<TreePathParseDetailDao>("TreePathParseDetailDao", "tree_path_parse_detail"),
        entry<TreeIntfParserDao>("TreeIntfParserDao", "tree_intf_parser"),
        entry<TreeIntfNameParserDao>("TreeIntfNameParserDao", "tree_intf_name_parser"),
        entry<TreeDefsDataParserDao>("TreeDefsDataParserDao", "tree_defs_data_parser"),
        entry<IntfMappingParserDao>("IntfMappingParserDao", "interface_mapping_parser"),
        entry<IntfMappingProcessingFlowParserDao>("IntfMappingProcessingFlowParserDao",
                                                  "interface_mapping_processing_flow_parser"),
        entry<MappingFormulaParserDao>("MappingFormulaParserDao", "interface_mapping_formula_parser"),
        entry<MappingGlobalVariableDao>("MappingGlobalVariableDao", "interface_mapping_global_variable_parser"),
        entry<MappingNonJsonParserDao>("MappingNonJsonParserDao", "interface_mapping_non_json_parser"),
        entry<MappingPluginParserDao>("MappingPluginParserDao", "interface_mapping_plugin_parser"),
        entry<MappingScriptParserDao>("MappingScriptParserDao", "interface_mapping_script_parser"),
    };
    return TABLES;
}

class ParserDaoTest : public ::testing::Test {
  protected:
    // After the reset the parser tables in use are those in the user database, so only that file
    // is cleared here; the test that uses ws2 clears the file of ws2 itself.
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        for (const auto& t : parserTables()) {
            daotest::exec(daotest::user().userDbPath(), std::string("DELETE FROM ") + t.table);
        }
    }
    // Undoes the switch to ws2, which would otherwise reach the next test through the shared user.
    void TearDown() override { daotest::resetWorkspaces(); }
};

TEST_F(ParserDaoTest, EveryClassNamesItselfAndReachesItsTable) {
    for (const auto& t : parserTables()) {
        SCOPED_TRACE(t.name);
        const auto dao = t.make(daotest::user());
        EXPECT_EQ(dao->toString(), t.name);
        EXPECT_EQ(dao->tableName, t.table);
        // The table exists in the workspace schema with the batch and file columns every parser writes.
        SqlContext row;
        // Only two columns are given, so the insert also shows that the remaining columns of the
        // table can be left out.
        row.appendInsert(WhereData{{"BatchId", "b1"}, {"FilePath", "repo/a.json"}});
        ASSERT_TRUE(dao->insert(row).errorCode);
        const auto read = dao->select(WhereData{{"BatchId", "b1"}});
        ASSERT_TRUE(read.errorCode) << read.msg;
        // Exactly one row proves that the table was empty before, and has to be asserted before
        // data[0] is touched.
        ASSERT_EQ(read.data.size(), 1u);
        EXPECT_EQ(read.data[0].at("FilePath"), "repo/a.json");
    }
}

TEST_F(ParserDaoTest, TwoInstancesShareOneTable) {
    MdsServiceTypesParserDao writer(daotest::user());
    MdsServiceTypesParserDao reader(daotest::user());
    // One context collects both rows, and a single insert() writes them together.
    SqlContext rows;
    rows.appendInsert(WhereData{{"BatchId", "b"}, {"DefName", "T1"}});
    rows.appendInsert(WhereData{{"BatchId", "b"}, {"DefName", "T2"}});
    ASSERT_TRUE(writer.insert(rows).errorCode);
    SqlContext all;
    EXPECT_EQ(reader.getCountNum(all), 2);
    ASSERT_TRUE(writer.deleteData(WhereData{{"DefName", "T1"}}).errorCode);
    // The count drops from 2 to 1 although the delete went through the other instance, so the
    // reader keeps no rows or counts of its own.
    EXPECT_EQ(reader.getCountNum(all), 1);
}

TEST_F(ParserDaoTest, InstanceFollowsTheCurrentWorkspace) {
    const std::string wsDb = daotest::prepareWorkspaceDb("main", "ws2");
    // The fixture does not touch this file, and rows from an earlier run would spoil the count of
    // 0 and the first-row reads below.
    daotest::exec(wsDb, "DELETE FROM csr_parser");
    daotest::user().refreshWorkspaceNames("main", "main", {"ws2"});
    // Built before the switch and used to the end, as the test is about an existing instance and
    // not about a new one.
    CsrParserDao dao(daotest::user());

    SqlContext row;
    row.appendInsert(WhereData{{"FileId", "f1"}, {"FilePath", "default.sr"}});
    ASSERT_TRUE(dao.insert(row).errorCode);

    daotest::user().setCurrentWorkspace("ws2");
    // The same instance has just inserted a row, so a count of 0 means that it picks its file anew
    // for the call and does not stay with the one it used first.
    EXPECT_EQ(dao.getCountNum(SqlContext()), 0);
    SqlContext other;
    other.appendInsert(WhereData{{"FileId", "f2"}, {"FilePath", "ws2.sr"}});
    ASSERT_TRUE(dao.insert(other).errorCode);

    // Raw reads of both files confirm where the rows went. Looking at the first row is enough
    // because both tables were emptied beforehand.
    EXPECT_EQ(daotest::query(wsDb, "SELECT FilePath FROM csr_parser")[0][0], "ws2.sr");
    EXPECT_EQ(daotest::query(daotest::user().userDbPath(), "SELECT FilePath FROM csr_parser")[0][0], "default.sr");
}

}  // namespace
