/*
 * Runs the CSR parser over .sr files written to a test workspace and checks the csr_parser table,
 * which holds one row per parsed file. Most tests go through the fixture's parse, which cleans and
 * then writes with one context; rows are read back through the workspace, while reported and
 * failed files are read from that context. A filter limits both steps to the files it selects, and
 * the batch id in a row tells which run wrote it. In the results, an errorCode that tests true
 * means success.
 */
#include "base/task/parser/csr_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/task/parser/parser_context.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::CsrParser;
using base::task::parser::ParserContext;
using base::util::json::FastJsonObject;
using test::HiddenTable;
using test::TestWorkspace;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

// Two different batch ids, so a row shows whether the first or the second run of a test wrote it.
constexpr char FIRST[] = "20240101120000";
constexpr char SECOND[] = "20240102120000";

class CsrParserTest : public ::testing::Test {
  protected:
    // cleanData then writeData, as the callers run a parse.
    base::util::KestrelResult<std::string> parse(const std::string& filter = "", const char* batch = FIRST) {
        // A new context for each run keeps reported and failed files of an earlier run out of the
        // result. It is a member so that tests can look at it after the parse.
        last_ = std::make_unique<ParserContext>(ws_.user());
        last_->modelName = "csr";
        last_->currentBatchId = batch;
        // An empty filter means a full parse.
        last_->filePath = filter;
        CsrParser parser(ws_.user());
        const auto cleaned = parser.cleanData(*last_);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a result.
        EXPECT_TRUE(cleaned.errorCode) << cleaned.msg;
        return parser.writeData(*last_);
    }
    // Needs an earlier parse, since last_ is null until then. A DAO without an entry gives an
    // empty set, so tests that need the entry itself to be absent look at fileInsertDao directly.
    StringSet reported() const {
        const auto it = last_->fileInsertDao.find("CsrParserDao");
        return it == last_->fileInsertDao.end() ? StringSet{} : it->second.fileList;
    }
    // FilePath -> BatchId of every row.
    std::map<std::string, std::string> batches() const {
        // Two rows with the same path would collapse into one entry here, so this map cannot
        // reveal duplicates.
        std::map<std::string, std::string> out;
        for (const auto& row : ws_.query("SELECT FilePath, BatchId FROM csr_parser")) {
            out[row[0]] = row[1];
        }
        return out;
    }

    TestWorkspace ws_;
    std::unique_ptr<ParserContext> last_;
};

TEST_F(CsrParserTest, FixtureProductGivesOneUnmergedRowPerFile) {
    ASSERT_TRUE(ws_.copyFixtureProduct());
    // Four repositories are listed, but the rows expected below come from vpd alone.
    ws_.setRepos(
        {{"vpd", "vpd"}, {"mdb_interface", "mdb_interface"}, {"rackmount", "rackmount"}, {"sensor_app", "sensor_app"}});
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.msg, "success");

    // The sort makes the row numbers used further down dependable: "." sorts before "_", and upper
    // case before lower case, so the order is SensorBoard, SensorBoard_soft, platform.
    const auto rows = ws_.query(
        "SELECT BatchId, FilePath, FileId, RepoName, BaseName, FormatVersion, DataVersion, UnitType, UnitName, "
        "DataType FROM csr_parser ORDER BY FilePath");
    // The suffix in FormatVersion marks a version that the file holds as a float instead of a
    // string. The platform row also shows that DataType can be PSR.
    EXPECT_EQ(rows,
              (base::sqlite::SqlRows{{FIRST, "vpd/SensorBoard.sr", "vpd/SensorBoard.sr", "vpd", "SensorBoard", "1.00",
                                      "1.00", "Board", "SensorBoard", "CSR"},
                                     {FIRST, "vpd/SensorBoard_soft.sr", "vpd/SensorBoard_soft.sr", "vpd",
                                      "SensorBoard_soft", "1.10(数字类型)", "1.00", "Board", "SensorBoard", "CSR"},
                                     {FIRST, "vpd/platform.sr", "vpd/platform.sr", "vpd", "platform", "1.00", "1.00",
                                      "Platform", "Kestrel", "PSR"}}));

    // The software part is not merged: the hardware row keeps its own objects, the part has its own row.
    const auto big = ws_.query("SELECT ManagementTopology, Objects FROM csr_parser ORDER BY FilePath");
    const FastJsonObject topology(big[0][0]);
    EXPECT_EQ(topology.getChild("Anchor").getStringArray("Buses"), Strings{"I2c_1"});
    // CPU is the hardware file's own value; a merge with the software part would bring in CPU1.
    EXPECT_EQ(FastJsonObject(big[0][1]).getChild("Sensor_CpuTemp").getString("EntityName"), "CPU");
    // Row 1 is the software part: its missing topology is stored as an empty object, not as empty
    // text.
    EXPECT_EQ(big[1], (Strings{"{}", R"({"Sensor_CpuTemp":{"EntityName":"CPU1"}})"}));
    EXPECT_EQ(big[2][0], "{}");

    EXPECT_EQ(reported(), (StringSet{"vpd/SensorBoard.sr", "vpd/SensorBoard_soft.sr", "vpd/platform.sr"}));
    EXPECT_TRUE(last_->failedFiles.empty());
}

TEST_F(CsrParserTest, VersionUnitAndMemberForms) {
    struct Case {
        const char* name;
        const char* doc;
        // The order must match the SELECT at the end of the test, as whole rows are compared.
        Strings columns;  // FormatVersion, DataVersion, UnitType, UnitName, DataType, ManagementTopology, Objects
    };
    // Floats get two decimals and the marker, so 1.1 becomes 1.10 with the suffix, while integer 2
    // and true are stored as plain text. An empty or missing DataType falls back to CSR. A Unit,
    // topology or Objects member of the wrong kind counts as absent and does not fail the file,
    // and a null inside Objects is kept.
    const Case cases[] = {
        {"string",
         R"({"FormatVersion": "1.10", "DataVersion": "3.01", "Unit": {"Type": "Board", "Name": "B"}})",
         {"1.10", "3.01", "Board", "B", "CSR", "{}", "{}"}},
        {"float",
         R"({"FormatVersion": 1.1, "DataVersion": 2.0})",
         {"1.10(数字类型)", "2.00(数字类型)", "", "", "CSR", "{}", "{}"}},
        {"integer", R"({"FormatVersion": 2, "DataVersion": true})", {"2", "true", "", "", "CSR", "{}", "{}"}},
        {"emptyType", R"({"Unit": {"DataType": ""}})", {"", "", "", "", "CSR", "{}", "{}"}},
        {"psr", R"({"Unit": {"DataType": "PSR", "Type": 5}})", {"", "", "", "", "PSR", "{}", "{}"}},
        {"unitText",
         R"({"Unit": "x", "ManagementTopology": [1], "Objects": "y"})",
         {"", "", "", "", "CSR", "{}", "{}"}},
        {"members",
         R"({"ManagementTopology": {"Anchor": {"Buses": []}}, "Objects": {"中文": {"A": null}}})",
         {"", "", "", "", "CSR", R"({"Anchor":{"Buses":[]}})", R"({"中文":{"A":null}})"}},
    };
    // The case name is the file name, which is how the loop below finds the row of each case.
    for (const Case& c : cases) {
        ws_.write(std::string("vpd/") + c.name + ".sr", c.doc);
    }
    ws_.setRepos({{"vpd", "vpd"}});
    ASSERT_TRUE(parse().errorCode);
    for (const Case& c : cases) {
        const auto rows = ws_.query(
            "SELECT FormatVersion, DataVersion, UnitType, UnitName, DataType, ManagementTopology, Objects "
            "FROM csr_parser WHERE FilePath = ?",
            {std::string("vpd/") + c.name + ".sr"});
        // Must stop the test on a mismatch, because rows[0] of an empty result would be out of
        // bounds.
        ASSERT_EQ(rows.size(), 1U) << c.name;
        EXPECT_EQ(rows[0], c.columns) << c.name;
    }
}

TEST(CsrParserVersionTest, TextFormOfEachKind) {
    const FastJsonObject doc(
        R"({"s": "1.10", "f": 1.5, "g": 2.0, "r": 1.006, "i": 3, "n": null, "a": [1, "x"], "o": {"k": 1}})");
    // Floats are rounded to two decimals, so 1.006 gives 1.01. The number marker of the stored
    // rows does not appear in this function's result. A null member gives the text "null", whereas
    // a missing one gives empty text.
    const std::map<std::string, std::string> expected = {{"s", "1.10"},       {"f", "1.50"},       {"g", "2.00"},
                                                         {"r", "1.01"},       {"i", "3"},          {"n", "null"},
                                                         {"a", R"([1,"x"])"}, {"o", R"({"k":1})"}, {"missing", ""}};
    for (const auto& [key, text] : expected) {
        EXPECT_EQ(CsrParser::getSrVersion(doc, key), text) << key;
    }
}

TEST_F(CsrParserTest, SameFileNameInTwoRepositoriesKeepsTwoRows) {
    // Only the folder differs. A row keyed by the bare file name would let one board.sr overwrite
    // the other.
    ws_.write("vpd/board.sr", R"({"Unit": {"Name": "Vpd"}})");
    ws_.write("board_csr/board.sr", R"({"Unit": {"Name": "Product"}})");
    ws_.setRepos({{"vpd", "vpd"}, {"board_csr", "board_csr"}});
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(ws_.query("SELECT FilePath, FileId, RepoName, UnitName FROM csr_parser ORDER BY FilePath"),
              (base::sqlite::SqlRows{{"board_csr/board.sr", "board_csr/board.sr", "board_csr", "Product"},
                                     {"vpd/board.sr", "vpd/board.sr", "vpd", "Vpd"}}));

    // A reported file, used as the filter of a read, gives that file's row only.
    ParserContext read(ws_.user());
    // Reading takes only a model name and a filter here; no batch id is set.
    read.modelName = "csr";
    read.filePath = "vpd/board.sr";
    CsrParser parser(ws_.user());
    const auto page = parser.readData(read);
    ASSERT_TRUE(page.errorCode) << page.msg;
    // Guards the access to data[0] and shows that the full path does not also match
    // board_csr/board.sr.
    ASSERT_EQ(page.data.size(), 1U);
    EXPECT_EQ(page.data[0].at("UnitName"), "Vpd");
}

TEST_F(CsrParserTest, FilteredReparseReplacesExactlyTheSelectedFiles) {
    // The names are near misses: xa.sr ends in the text "a.sr", ab.sr fits the pattern "a_.sr",
    // and other_csr holds a second a.sr.
    ws_.write("vpd/a.sr", "{}");
    ws_.write("vpd/xa.sr", "{}");
    ws_.write("vpd/ab.sr", "{}");
    ws_.write("vpd/sub/b.sr", "{}");
    ws_.write("other_csr/a.sr", "{}");
    ws_.setRepos({{"vpd", "vpd"}, {"other_csr", "other_csr"}});
    const StringSet all = {"vpd/a.sr", "vpd/xa.sr", "vpd/ab.sr", "vpd/sub/b.sr", "other_csr/a.sr"};

    struct Case {
        std::string filter;
        StringSet selected;
    };
    // A file filter matches whole path segments from the end, so "a.sr" selects both a.sr files
    // but not xa.sr. A folder filter selects what lies below that folder, with or without a
    // trailing slash.
    const Case cases[] = {
        {"a.sr", {"vpd/a.sr", "other_csr/a.sr"}},
        {"vpd/a.sr", {"vpd/a.sr"}},
        {"sub", {"vpd/sub/b.sr"}},
        {"vpd/sub/", {"vpd/sub/b.sr"}},
        {"vpd", {"vpd/a.sr", "vpd/xa.sr", "vpd/ab.sr", "vpd/sub/b.sr"}},
        {"a_.sr", {}},  // LIKE wildcards are literal
        {"%.sr", {}},
        {"su", {}},  // a folder is a whole segment
    };
    for (const Case& c : cases) {
        // The full parse puts each file back under FIRST, so no case depends on the one before it.
        ASSERT_TRUE(parse("", FIRST).errorCode) << c.filter;
        // Taken after the full parse, because that parse replaces the rows and their ids with
        // them.
        const auto idsBefore = ws_.query("SELECT FilePath, Id FROM csr_parser ORDER BY FilePath");
        ASSERT_TRUE(parse(c.filter, SECOND).errorCode) << c.filter;

        EXPECT_EQ(reported(), c.selected) << c.filter;
        // With the filter "sub", vpd/sub/b.sr is expected under SECOND and the other four files
        // under FIRST. Comparing the whole map also catches a file that lost its row.
        std::map<std::string, std::string> expected;
        for (const std::string& file : all) {
            expected[file] = c.selected.count(file) != 0 ? SECOND : FIRST;
        }
        EXPECT_EQ(batches(), expected) << c.filter;
        // Files outside the filter keep their very rows.
        for (const auto& row : idsBefore) {
            // Ids of selected files are not compared, as those rows are deleted and inserted
            // again.
            if (c.selected.count(row[0]) == 0) {
                EXPECT_EQ(ws_.query("SELECT Id FROM csr_parser WHERE FilePath = ?", {row[0]})[0][0], row[1])
                    << c.filter;
            }
        }
    }
}

TEST_F(CsrParserTest, FullParseReplacesTheWholeTable) {
    ws_.write("vpd/a.sr", "{}");
    ws_.write("vpd/b.sr", "{}");
    ws_.setRepos({{"vpd", "vpd"}});
    ASSERT_TRUE(parse("", FIRST).errorCode);
    ASSERT_TRUE(parse("", SECOND).errorCode);
    // Both rows carry the second batch id, so none is left over from the first run.
    EXPECT_EQ(batches(), (std::map<std::string, std::string>{{"vpd/a.sr", SECOND}, {"vpd/b.sr", SECOND}}));

    // A file deleted since the last run leaves no row behind, nor do rows of files no longer listed.
    ws_.remove("vpd/b.sr");
    // A row whose folder belongs to no listed repository: cleaning only the files found on disk
    // would leave it behind.
    ws_.exec("INSERT INTO csr_parser (FilePath, FileId) VALUES ('gone/x.sr', 'gone/x.sr')");
    // FIRST is used again because the rows now carry SECOND, so a row that was not rewritten would
    // show.
    ASSERT_TRUE(parse("", FIRST).errorCode);
    EXPECT_EQ(batches(), (std::map<std::string, std::string>{{"vpd/a.sr", FIRST}}));
}

TEST_F(CsrParserTest, FileThatIsNoJsonObjectIsRecordedAndSkipped) {
    ws_.write("vpd/good.sr", R"({"Unit": {"Name": "G"}})");
    // Two different faults: this text breaks off and is not JSON, while list.sr is valid JSON
    // whose top level is an array.
    ws_.write("vpd/broken.sr", R"({"Unit": )");
    ws_.write("vpd/list.sr", "[1, 2]");
    ws_.setRepos({{"vpd", "vpd"}});
    const auto result = parse();
    // A bad file does not fail the run; it is only entered in failedFiles under its path.
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(ws_.column("csr_parser", "FilePath"), Strings{"vpd/good.sr"});
    EXPECT_EQ(reported(), StringSet{"vpd/good.sr"});
    // The size must hold before at() is used below, which throws for a path that was not recorded.
    ASSERT_EQ(last_->failedFiles.size(), 2U);
    EXPECT_FALSE(last_->failedFiles.at("vpd/broken.sr").empty());
    EXPECT_FALSE(last_->failedFiles.at("vpd/list.sr").empty());

    // A filter that selects no file writes nothing, reports nothing and is no failure.
    EXPECT_TRUE(parse("nothing.sr").errorCode);
    // Not even an entry with an empty file list is made.
    EXPECT_TRUE(last_->fileInsertDao.empty());
    // The row of good.sr from the first parse is still there, so cleaning with an unmatched filter
    // deletes nothing.
    EXPECT_EQ(ws_.count("csr_parser"), 1);
}

TEST_F(CsrParserTest, DatabaseFailuresFailTheRun) {
    ws_.write("vpd/a.sr", "{}");
    ws_.setRepos({{"vpd", "vpd"}});
    // Hidden before either step runs, so that cleaning and writing both meet the missing table.
    HiddenTable hidden(ws_, "csr_parser");
    // The steps are called directly, since the fixture's parse expects cleaning to succeed and
    // would fail the test itself.
    ParserContext context(ws_.user());
    context.modelName = "csr";
    context.currentBatchId = FIRST;
    CsrParser parser(ws_.user());
    EXPECT_FALSE(parser.cleanData(context).errorCode);
    // The failure comes back in the result; an exception would end the test here.
    EXPECT_FALSE(parser.writeData(context).errorCode);
    // Nothing was written, so nothing is offered to the checks.
    EXPECT_TRUE(context.fileInsertDao.empty());
}

TEST_F(CsrParserTest, WorkspaceWithoutCsrRepositoryIsRefused) {
    ws_.write("app/mds/service.json", "{}");
    // The only repository listed is app, which gives the parser nothing to read .sr files from.
    ws_.setRepos({{"app", "app"}});
    ParserContext context(ws_.user());
    context.modelName = "csr";
    CsrParser parser(ws_.user());
    // Written out instead of EXPECT_THROW so that the message can be compared as well.
    try {
        parser.writeData(context);
        // Reached only when writeData returns normally; an exception of another type leaves the
        // test body and is reported by gtest as a failure.
        FAIL() << "no exception";
    } catch (const base::common::http::BadRequestException& e) {
        EXPECT_STREQ(e.what(), "模型仓库不存在");
    }
}

}  // namespace
