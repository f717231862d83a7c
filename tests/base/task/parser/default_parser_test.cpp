#include "base/task/parser/default_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dao/parse_table/intf_mapping_parser_dao.h"
#include "base/dao/parse_table/mapping_formula_parser_dao.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "support/page_reads.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::DefaultParser;
using base::task::parser::ParserContext;
using test::TestWorkspace;

// A DefaultParser working on one real parse table.
class TableParser : public DefaultParser {
  public:
    explicit TableParser(base::common::users::User& user) : DefaultParser(user) {
        mainDao = std::make_shared<base::dao::parse_table::IntfMappingParserDao>(user);
    }
};

class DefaultParserTest : public ::testing::Test {
  protected:
    void addRows(const std::vector<std::string>& paths) {
        ws_.inTransaction([&] {
            for (const std::string& path : paths) {
                ws_.exec("INSERT INTO interface_mapping_parser (BatchId, FilePath) VALUES ('b', ?)", {path});
            }
        });
    }
    std::vector<std::string> readPaths(ParserContext& context) {
        std::vector<std::string> out;
        auto result = parser_.readData(context);
        EXPECT_TRUE(result.errorCode) << result.msg;
        for (const auto& row : result.data) {
            out.push_back(row.at("FilePath"));
        }
        return out;
    }

    TestWorkspace ws_;
    TableParser parser_{ws_.user()};
};

TEST(DefaultParserFilterTest, FileAndFolderTargets) {
    struct Case {
        const char* path;
        const char* model;
        const char* filter;
        bool expected;
    };
    const Case cases[] = {
        {"repo/hw/board.sr", "csr", "", true},
        {"repo/hw/board.sr", "csr", "hw/board.sr", true},
        {"/home/u/ws/repo/hw/board.sr", "csr", "hw/board.sr", true},
        {"hw/board.sr", "csr", "hw/board.sr", true},
        {"repo/xhw/board.sr", "csr", "hw/board.sr", false},
        {"repo/hw/board.sr", "csr", "/repo/hw/board.sr", false},
        {"/repo/hw/board.sr", "csr", "/repo/hw/board.sr", true},
        // A folder target is a "/"-bounded run of segments anywhere in the path.
        {"repo/hw/board.sr", "csr", "hw", true},
        {"hw/board.sr", "csr", "hw", true},
        {"repo/xhw/board.sr", "csr", "hw", false},
        {"repo/hw2/board.sr", "csr", "hw", false},
        {"repo/hw/board.sr", "csr", "repo/hw/", true},
        {"a/interface_config/redfish/x.json", "interface_mapping", "interface_config", true},
        {"a/interface_config_old/x.json", "interface_mapping", "interface_config", false},
        // The suffix decides by model: "x.json" is a folder name for csr.
        {"repo/x.json/a.sr", "csr", "x.json", true},
        {"repo/ax.json", "mds", "x.json", false},
        {"app/mds/service.json", "mds", "mds/service.json", true},
        {"app/mds/xservice.json", "mds", "mds/service.json", false},
        {"vendor/chip.dds", "dds", "chip.dds", true},
        {"vendor/xchip.dds", "dds", "chip.dds", false},
        // Without the model's suffix the target is also the file of that path: a script, an echo file.
        {"rackmount/interface_config/redfish/script/sensor/scale.lua", "interface_mapping",
         "interface_config/redfish/script/sensor/scale.lua", true},
        {"rackmount/interface_config/redfish/script/sensor/xscale.lua", "interface_mapping",
         "interface_config/redfish/script/sensor/scale.lua", false},
        {"rackmount/interface_config/cli/echoes/tarvget/list", "interface_mapping", "echoes/tarvget/list", true},
        {"repo/x.json", "csr", "x.json", true},
        // Unknown models take ".json".
        {"a/b.json", "", "b.json", true},
        {"a/ab.json", "", "b.json", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultParser::matchFilter(c.path, c.model, c.filter), c.expected)
            << c.path << " / " << c.model << " / " << c.filter;
    }
}

// The SQL terms select exactly what matchFilter selects, LIKE wildcards in paths and filters included.
TEST_F(DefaultParserTest, SqlFilterAgreesWithMatchFilter) {
    const std::vector<std::string> paths = {"repo/hw/board.sr", "/abs/repo/hw/board.sr", "repo/xhw/board.sr",
                                            "hw/board.sr",      "repo/hw2/a.sr",         "repo/h_w/a.sr",
                                            "repo/hxw/a.sr",    "repo/a%b.sr",           "repo/aXYb.sr",
                                            "repo/hw/sub/c.sr", "repo/script/s.lua",     "repo/script/xs.lua"};
    addRows(paths);
    const std::vector<std::string> filters = {"hw/board.sr", "hw",       "h_w",     "a%b.sr",      "repo/hw/",
                                              "/abs",        "sub/c.sr", "nothing", "script/s.lua"};
    for (const std::string& filter : filters) {
        ParserContext context(ws_.user());
        context.modelName = "csr";
        context.filePath = filter;
        std::vector<std::string> expected;
        for (const std::string& path : paths) {
            if (DefaultParser::matchFilter(path, "csr", filter)) {
                expected.push_back(path);
            }
        }
        EXPECT_EQ(readPaths(context), expected) << filter;
    }
}

TEST_F(DefaultParserTest, CleanDataDeletesOnlyTheFilteredFilesRows) {
    addRows({"r/a/b.json", "r/x/a/b.json", "r/a/bb.json", "r/c.json"});
    ParserContext context(ws_.user());
    context.modelName = "mds";
    context.filePath = "a/b.json";
    ASSERT_TRUE(parser_.cleanData(context).errorCode);
    EXPECT_EQ(ws_.column("interface_mapping_parser", "FilePath"),
              (std::vector<std::string>{"r/a/bb.json", "r/c.json"}));

    context.filePath.clear();
    ASSERT_TRUE(parser_.cleanData(context).errorCode);
    EXPECT_EQ(ws_.count("interface_mapping_parser"), 0);
}

TEST_F(DefaultParserTest, ReadDataPagesInIdOrder) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 120; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".json";
        paths.push_back(name);
    }
    addRows(paths);
    ParserContext context(ws_.user());

    // The initial context reads every row.
    EXPECT_EQ(readPaths(context), paths);

    context.pageSize = 50;
    context.offSet = 100;
    auto page = parser_.readData(context);
    ASSERT_TRUE(page.errorCode);
    ASSERT_EQ(page.data.size(), 20U);
    EXPECT_EQ(page.data.front().at("FilePath"), "f101.json");
    EXPECT_EQ(page.data.back().at("FilePath"), "f120.json");
    EXPECT_EQ(page.count, 120);

    // Walking all pages visits every row once.
    std::vector<std::string> walked;
    for (std::int64_t p = 0;; ++p) {
        context.offSet = p * 50;
        auto rows = parser_.readData(context);
        if (!rows.errorCode || rows.data.empty()) {
            break;
        }
        for (const auto& row : rows.data) {
            walked.push_back(row.at("FilePath"));
        }
    }
    EXPECT_EQ(walked, paths);
}

// A page loop reads until a page is empty. After a page that came back short, the closing read at or past its
// end answers no rows without a statement, until something writes the table through the data-access classes.
TEST_F(DefaultParserTest, AReadPastAShortPageAnswersNoRowsUntilTheTableIsWritten) {
    auto named = [](const std::string& file, int n) {
        std::vector<std::string> paths(static_cast<std::size_t>(n), file);
        return paths;
    };
    addRows(named("a.json", 3));
    addRows(named("b.json", 70));
    ParserContext context(ws_.user());
    context.pageSize = 50;
    context.countRows = false;
    auto page = [&](const std::string& file, std::int64_t offSet) {
        context.filePath = file;
        context.offSet = offSet;
        return readPaths(context).size();
    };
    struct Step {
        const char* file;
        std::int64_t offSet;
        std::size_t rows;
    };
    const Step before[] = {
        {"a.json", 0, 3},   {"a.json", 50, 0}, {"a.json", 3, 0}, {"b.json", 50, 20},  // another file's rows are its own
        {"b.json", 100, 0}, {"a.json", 50, 0}, {"a.json", 0, 3},
    };
    for (const Step& step : before) {
        EXPECT_EQ(page(step.file, step.offSet), step.rows) << step.file << " " << step.offSet;
    }
    // Rows written through the data-access class after a short page are read.
    base::util::domain::SqlContext insert;
    for (int i = 0; i < 60; ++i) {
        insert.appendInsert({{"BatchId", "b"}, {"FilePath", "a.json"}});
    }
    ASSERT_TRUE(base::dao::parse_table::IntfMappingParserDao(ws_.user()).insert(insert).errorCode);
    EXPECT_EQ(page("a.json", 50), 13U);
    EXPECT_EQ(page("a.json", 100), 0U);
    // The closing read runs no statement: it answers even with the table gone.
    ws_.exec("DROP TABLE interface_mapping_parser");
    EXPECT_EQ(page("a.json", 100), 0U);
    // A read that answers a total, or any other read, still asks the database.
    context.countRows = true;
    context.offSet = 100;
    EXPECT_FALSE(parser_.readData(context).errorCode);
    context.countRows = false;
    context.offSet = 0;
    EXPECT_FALSE(parser_.readData(context).errorCode);
}

// A page loop reads each page after a full one on from that page's last row, not by walking the rows before it
// again: with the rows of each page removed behind the data-access classes' back (the table's version stays),
// the loop still meets every row once. A write through a data-access class between two pages makes the next
// page the one its offset gives.
TEST_F(DefaultParserTest, APageLoopReadsOnFromThePreviousPagesLastRow) {
    addRows(std::vector<std::string>(120, "a.json"));
    addRows({"b.json"});
    addRows(std::vector<std::string>(30, "a.json"));
    ParserContext context(ws_.user());
    context.filePath = "a.json";
    context.pageSize = 50;
    context.countRows = false;
    std::vector<std::string> ids;
    test::readPages(parser_, context, [this, &ids](std::int64_t, const auto& rows) {
        for (const auto& row : rows.data) {
            ids.push_back(row.at("Id"));
            ws_.exec("DELETE FROM interface_mapping_parser WHERE Id = ?", {row.at("Id")});
        }
    });
    std::vector<std::string> expected;
    for (int id = 1; id <= 151; ++id) {
        if (id != 121) {
            expected.push_back(std::to_string(id));
        }
    }
    EXPECT_EQ(ids, expected);

    addRows(std::vector<std::string>(120, "a.json"));  // Ids 152 to 271
    context.forgetReads();
    context.offSet = 0;
    ASSERT_EQ(readPaths(context).size(), 50U);
    base::util::domain::SqlContext lower;
    lower.whereCondition.emplace_back();
    lower.whereCondition.back().key = "Id";
    lower.whereCondition.back().whereString = "152";
    ASSERT_TRUE(base::dao::parse_table::IntfMappingParserDao(ws_.user()).deleteData(lower).errorCode);
    context.offSet = 50;
    const auto moved = parser_.readData(context);
    ASSERT_TRUE(moved.errorCode) << moved.msg;
    ASSERT_FALSE(moved.data.empty());
    EXPECT_EQ(moved.data.front().at("Id"), "203");  // the 51st of the rows left, as the offset counts
}

TEST_F(DefaultParserTest, ReadDataUsesTheSearchDaoUnlessItIsPlain) {
    addRows({"main.json"});
    ws_.exec("INSERT INTO interface_mapping_formula_parser (BatchId, FilePath) VALUES ('b', 'formula.json')");
    ParserContext context(ws_.user());
    EXPECT_EQ(readPaths(context), std::vector<std::string>{"main.json"});
    context.searchDao = std::make_shared<base::dao::parse_table::MappingFormulaParserDao>(ws_.user());
    EXPECT_EQ(readPaths(context), std::vector<std::string>{"formula.json"});
}

TEST(DefaultParserPlainTest, PlainParserFailsEveryTableOperation) {
    TestWorkspace ws;
    DefaultParser parser(ws.user());
    ParserContext context(ws.user());
    context.modelName = "nothing";
    EXPECT_EQ(parser.cleanData(context).msg, "data nil");
    EXPECT_FALSE(parser.cleanData(context).errorCode);
    EXPECT_EQ(parser.readData(context).msg, "data nil");
    const auto written = parser.writeData(context);
    EXPECT_FALSE(written.errorCode);
    EXPECT_EQ(written.msg, "nothing writeData method is not implemented!");
    EXPECT_EQ(parser.refreshData(context).msg, "nothing writeData method is not implemented!");
}

TEST(DefaultParserReportTest, FormatFileInsertDaoKeepsFilteredFilesAndUnitesLists) {
    TestWorkspace ws;
    ParserContext context(ws.user());
    context.modelName = "mds";

    std::vector<std::string> none;
    DefaultParser::formatFileInsertDao("XDao", none, context);
    EXPECT_TRUE(context.fileInsertDao.empty());

    context.filePath = "a/b.json";
    std::vector<std::string> unmatched = {"r/a/bb.json", "r/c.json"};
    DefaultParser::formatFileInsertDao("XDao", unmatched, context);
    EXPECT_TRUE(context.fileInsertDao.empty());
    EXPECT_TRUE(unmatched.empty());  // the caller's list is narrowed in place

    std::vector<std::string> first = {"r/a/b.json", "r/c.json"};
    DefaultParser::formatFileInsertDao("XDao", first, context);
    EXPECT_EQ(first, std::vector<std::string>{"r/a/b.json"});
    std::set<std::string> second = {"s/a/b.json", "r/a/b.json"};
    DefaultParser::formatFileInsertDao("XDao", second, context);
    ASSERT_EQ(context.fileInsertDao.count("XDao"), 1U);
    EXPECT_EQ(context.fileInsertDao.at("XDao").daoName, "XDao");
    EXPECT_EQ(context.fileInsertDao.at("XDao").fileList, (std::set<std::string>{"r/a/b.json", "s/a/b.json"}));
}

TEST(DefaultParserContextTest, InitialContext) {
    TestWorkspace ws;
    ParserContext context(ws.user());
    EXPECT_EQ(context.pageSize, 0);
    EXPECT_EQ(context.offSet, -1);
    ASSERT_NE(context.searchDao, nullptr);
    EXPECT_EQ(context.searchDao->toString(), "BaseDao");
    EXPECT_EQ(&context.getUser(), &ws.user());
    EXPECT_TRUE(context.fileInsertDao.empty());
    EXPECT_TRUE(context.failedFiles.empty());
}

}  // namespace
