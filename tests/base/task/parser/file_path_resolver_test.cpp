/*
 * Checks that FilePathResolver, which turns a file filter into the list of table paths it selects,
 * picks the same rows as the SQL terms of the filter. The database serves as the reference:
 * expected values are mostly read through those terms rather than written out by hand. At the
 * level of readData the same context is read with and without a resolver set, and both reads must
 * agree in rows and order. An answer without a value means that no list is offered and the
 * filter's own terms apply.
 */
#include "base/task/parser/file_path_resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/dao/parse_table/intf_mapping_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/model_tree_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "support/page_reads.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::DefaultParser;
using base::task::parser::FilePathResolver;
using base::task::parser::ParserContext;
using test::TestWorkspace;
using Strings = std::vector<std::string>;

// Gives DefaultParser a real table to read. The context's initial searchDao is a plain one, so
// readData falls back to this mainDao.
class TableParser : public DefaultParser {
  public:
    explicit TableParser(base::common::users::User& user) : DefaultParser(user) {
        mainDao = std::make_shared<base::dao::parse_table::IntfMappingParserDao>(user);
    }
};

class FilePathResolverTest : public ::testing::Test {
  protected:
    // One transaction keeps the large insert of the many-matches test quick. These rows bypass the
    // data-access classes, so they have to be in place before a resolver first reads the table.
    void addRows(const Strings& paths) {
        ws_.inTransaction([&] {
            for (const std::string& path : paths) {
                ws_.exec("INSERT INTO interface_mapping_parser (BatchId, FilePath) VALUES ('b', ?)", {path});
            }
        });
    }
    // What the filter's own SQL terms select, as the database answers them.
    Strings selectedBySql(const std::string& model, const std::string& filter) {
        base::util::domain::SqlContext sql;
        DefaultParser::appendFilter(sql, model, filter);
        // The result is compared as a whole with the resolver's list, so that list has to be free
        // of duplicates and sorted by path as well.
        sql.select = {"DISTINCT FilePath"};
        sql.orderBy.push_back({"FilePath", "ASC"});
        Strings out;
        for (const auto& row : dao_.getData(sql).data) {
            out.push_back(row.at("FilePath"));
        }
        return out;
    }
    // Every row's path read page by page, as the consistency task reads a file's rows.
    Strings readPages(ParserContext& context) {
        Strings out;
        // Two rows per page make even short results span several pages. The caller's context is
        // changed by this.
        context.pageSize = 2;
        test::readPages(parser_, context, [&out](std::int64_t, const auto& rows) {
            for (const auto& row : rows.data) {
                out.push_back(row.at("FilePath"));
            }
        });
        return out;
    }

    // Has to stay the first member: dao_ and parser_ take its user when they are constructed.
    TestWorkspace ws_;
    base::dao::parse_table::IntfMappingParserDao dao_{ws_.user()};
    TableParser parser_{ws_.user()};
};

// The paths found in memory are those the LIKE and "=" terms select in the database: ASCII case ignored by
// LIKE alone, other letters compared as they are, wildcards in paths and filters literal.
TEST_F(FilePathResolverTest, SelectsWhatTheFilterTermsSelectInTheDatabase) {
    // The paths come in near pairs that differ in ASCII case, in the case of an umlaut, or in a
    // character that a wildcard would match. In hw/sub/hw/board.sr the folder hw occurs twice, yet
    // the path may be listed only once.
    const Strings paths = {"repo/hw/board.sr",
                           "REPO/HW/BOARD.SR",
                           "repo/HW/board.sr",
                           "hw/board.sr",
                           "HW/board.sr",
                           "/abs/hw/board.sr",
                           "repo/xhw/board.sr",
                           "repo/h_w/a.sr",
                           "repo/hxw/a.sr",
                           "repo/a%b.sr",
                           "repo/aXYb.sr",
                           "repo/Ä/c.sr",
                           "repo/ä/c.sr",
                           "hw/sub/hw/board.sr",
                           "hw/",
                           "repo/hw2/a.sr",
                           "repo/script/S.lua",
                           "repo/script/s.lua/a.sr",
                           ""};
    addRows(paths);
    const Strings filters = {"hw/board.sr", "HW/board.sr", "/hw/board.sr", "board.sr", "h_w/a.sr",    "a%b.sr",
                             "ä/c.sr",      "Ä/c.sr",      "hw",           "HW",       "h_w",         "repo/hw/",
                             "/abs",        "ä",           "nothing.sr",   "nothing",  "script/s.lua"};
    // One resolver answers all filters in turn, so an answer that leaked from one filter into the
    // next would show.
    FilePathResolver resolver;
    for (const std::string& filter : filters) {
        const auto resolved = resolver.resolve(dao_, "csr", filter);
        // A filter that matches nothing must still give a value, an empty list, which is different
        // from giving no list. The check is fatal because the value is dereferenced next.
        ASSERT_TRUE(resolved.has_value()) << filter;
        EXPECT_EQ(*resolved, selectedBySql("csr", filter)) << filter;
    }
    EXPECT_FALSE(resolver.resolve(dao_, "csr", "").has_value());
}

TEST_F(FilePathResolverTest, ReadDataReadsTheSamePagesWithResolvedPaths) {
    // The path r/a/b.json is in three rows with others between them. Reading by a list of paths
    // must still return every one of them, in the order of the plain read and not grouped by path.
    addRows({"r/a/b.json", "r/x/a/b.json", "r/a/b.json", "r/A/B.json", "r/a/bb.json", "r/a/b.json", "r/c.json"});
    for (const std::string& filter : Strings{"a/b.json", "a", "c.json", "none.json"}) {
        ParserContext plain(ws_.user());
        plain.modelName = "mds";
        plain.filePath = filter;
        // Copied before either context has been read, so the resolver is the only difference
        // between the two.
        ParserContext resolved = plain;
        resolved.filePathResolver = std::make_shared<FilePathResolver>();
        EXPECT_EQ(readPages(resolved), readPages(plain)) << filter;
    }
    // A filter that selects no path answers an empty page, with its count.
    ParserContext none(ws_.user());
    // An empty list has to select nothing. If it merely added no condition, the read would return
    // all seven rows.
    none.modelName = "mds";
    none.filePath = "none.json";
    none.filePathResolver = std::make_shared<FilePathResolver>();
    none.pageSize = 50;
    none.offSet = 0;
    const auto page = parser_.readData(none);
    EXPECT_TRUE(page.errorCode);
    EXPECT_TRUE(page.data.empty());
    EXPECT_EQ(page.count, 0);
}

// A write through the data-access classes between two reads is seen: the table's paths are read again.
TEST_F(FilePathResolverTest, ReadsThePathsAgainAfterAWrite) {
    addRows({"r/a/b.json"});
    FilePathResolver resolver;
    // This first call makes the resolver read the table's paths before the write; without it the
    // second call would prove nothing about reading them again.
    EXPECT_EQ(*resolver.resolve(dao_, "mds", "a/b.json"), Strings{"r/a/b.json"});
    base::util::domain::SqlContext row;
    row.insert = {{"BatchId", "b"}, {"FilePath", "s/a/b.json"}};
    // Goes through the data-access class, unlike addRows, because that is the kind of write the
    // resolver notices.
    ASSERT_TRUE(dao_.insert(row).errorCode);
    EXPECT_EQ(*resolver.resolve(dao_, "mds", "a/b.json"), (Strings{"r/a/b.json", "s/a/b.json"}));
}

// More matching paths than one statement takes: the filter's own terms are used, with the same rows.
TEST_F(FilePathResolverTest, ManyMatchesFallBackToTheFilterTerms) {
    Strings paths;
    // The bound is inclusive, so MAX_PATHS + 1 paths are made, one more than the limit, and all of
    // them lie in the folder dir.
    for (std::size_t i = 0; i <= FilePathResolver::MAX_PATHS; ++i) {
        paths.push_back("r/dir/f" + std::to_string(i) + ".json");
    }
    addRows(paths);
    FilePathResolver resolver;
    EXPECT_FALSE(resolver.resolve(dao_, "mds", "dir").has_value());
    ParserContext context(ws_.user());
    context.modelName = "mds";
    context.filePath = "dir";
    context.filePathResolver = std::make_shared<FilePathResolver>();
    // Has to be larger than MAX_PATHS, or the page would be cut short and the sizes would differ.
    context.pageSize = 1000;
    context.offSet = 0;
    EXPECT_EQ(parser_.readData(context).data.size(), paths.size());
}

// The tree parsers pair the resolved paths with their tree's type, as they pair the filter's terms.
TEST_F(FilePathResolverTest, TreeReadsKeepTheirTreeType) {
    ws_.inTransaction([&] {
        // The first path is stored under both tree types, so a read by path alone would also
        // return the device_tree row.
        for (const auto& [path, type] :
             std::vector<std::pair<std::string, std::string>>{{"json/intf/mdb/bmc/a.json", "resource_tree"},
                                                              {"json/intf/mdb/bmc/a.json", "device_tree"},
                                                              {"x/json/intf/mdb/bmc/a.json", "resource_tree"},
                                                              {"json/intf/mdb/bmc/b.json", "resource_tree"}}) {
            ws_.exec(
                "INSERT INTO tree_intf_name_parser (BatchId, FilePath, TableType, IntfName) VALUES ('b', ?, ?, 'i')",
                {path, type});
        }
    });
    base::task::parser::ResourceTreeParser tree(ws_.user());
    ParserContext context(ws_.user());
    context.modelName = "resource_tree";
    context.filePath = "json/intf/mdb/bmc/a.json";
    // Sends the read to the tree table, since a searchDao that is not plain is used in place of
    // the parser's own.
    context.searchDao = std::make_shared<base::dao::parse_table::TreeIntfNameParserDao>(ws_.user());
    // Captures the context by reference, so the second call sees the resolver that is set after
    // the first.
    auto read = [&] {
        Strings out;
        for (const auto& row : tree.readData(context).data) {
            out.push_back(row.at("FilePath") + " " + row.at("TableType"));
        }
        return out;
    };
    const Strings plain = read();
    // The filter is matched at the end of the path, so the x/ variant belongs to the result too.
    // Pinning this list keeps the comparison below from passing on two equally wrong reads.
    EXPECT_EQ(plain, (Strings{"json/intf/mdb/bmc/a.json resource_tree", "x/json/intf/mdb/bmc/a.json resource_tree"}));
    context.filePathResolver = std::make_shared<FilePathResolver>();
    EXPECT_EQ(read(), plain);
}

}  // namespace
