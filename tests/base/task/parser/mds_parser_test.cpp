/*
 * Runs the MDS parser over model.json, service.json and types.json files written into a test
 * workspace, then compares the database tables and the outcome kept in the context. The shared
 * fixture's parse() cleans and writes with one context and keeps a copy of it, from which the
 * tests read failed files and reported paths. Derived fixtures add many repositories, two
 * repositories with similar names, or the copied fixture product. The tests separate two kinds of
 * trouble: a malformed file is recorded and skipped while the run succeeds, but a database error
 * or a missing repository fails the run.
 */
#include "base/task/parser/mds_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_workspace.h"

namespace {

using base::task::parser::MdsParser;
using base::task::parser::ParserContext;
using test::HiddenTable;
using test::TestWorkspace;
using Strings = std::vector<std::string>;

// counts() returns its numbers in this order, so an expected vector such as {2, 2, 2, 0, 2, 2}
// depends on it: the fourth number belongs to the property table.
const Strings TABLES = {"mds_model_class_parser", "mds_model_intf_parser",       "mds_model_intf_path_parser",
                        "mds_model_prop_parser",  "mds_service_required_parser", "mds_types_parser"};

// Gives one row each in the class, interface and interface-path tables. Speed belongs to the
// interface and not to the class, so there is no property row, and Note is passed over because it
// is a string.
constexpr char MODEL_JSON[] = R"({
    "Fan": {
        "path": "/bmc/a/${id}/b",
        "tableName": "t_fan",
        "privilege": ["ReadOnly", "ConfigureSelf"],
        "interfaces": {"I1": {"properties": {"Speed": {"baseType": "U8"}}}}
    },
    "Note": "not a class"
})";

// A model of `classes` classes C000, C001 ... with an interface and two properties each; the class at `bad`
// (when below classes) has a table name that is no text.
std::string bigModel(int classes, int bad = -1) {
    std::string out = "{";
    for (int i = 0; i < classes; ++i) {
        char name[16];
        // Padding to three digits gives every name the same length and makes text order equal to
        // numeric order for up to 1000 classes.
        std::snprintf(name, sizeof name, "C%03d", i);
        out += std::string(i == 0 ? "" : ",") + "\"" + name + "\": {\"path\": \"/bmc/c/" + name + "\", " +
               (i == bad ? "\"tableName\": 3, " : "") +
               "\"interfaces\": {\"I\": {\"properties\": {\"P\": {\"baseType\": \"U8\"}}}}, " +
               "\"properties\": {\"A\": {\"baseType\": \"U8\"}, \"B\": {\"baseType\": \"String\"}}}";
    }
    return out + "}";
}

class MdsParserTest : public ::testing::Test {
  protected:
    // Runs clean then write, as the callers do.
    base::util::KestrelResult<std::string> parse(const std::string& filter = "") {
        ParserContext context = makeContext(filter);
        MdsParser parser(ws_.user());
        parser.cleanData(context);
        auto result = parser.writeData(context);
        // Copied after writeData, which fills in the failed files and the report, and also when
        // the run failed. The local context ends with this function, so tests reach the result
        // through last().
        lastContext_ = std::make_unique<ParserContext>(context);
        return result;
    }
    ParserContext makeContext(const std::string& filter = "") {
        ParserContext context(ws_.user());
        context.modelName = "mds";
        context.currentBatchId = "20240101120000";
        context.filePath = filter;
        return context;
    }
    // Valid only once parse() has run, as the pointer is null before that. Tests that drive
    // MdsParser themselves must look at their own context instead.
    const ParserContext& last() const { return *lastContext_; }
    // This parser stores and reports full paths, so expected values are built from the workspace
    // root.
    std::string file(const std::string& rel) const { return (ws_.root() / rel).string(); }
    std::vector<std::int64_t> counts() const {
        std::vector<std::int64_t> out;
        for (const std::string& table : TABLES) {
            out.push_back(ws_.count(table));
        }
        return out;
    }
    Strings reported(const std::string& dao) const {
        // Looks the name up with find because a DAO with nothing to report has no entry at all;
        // such a DAO gives an empty list here instead of an exception from at().
        const auto it = last().fileInsertDao.find(dao);
        return it == last().fileInsertDao.end() ? Strings{}
                                                : Strings(it->second.fileList.begin(), it->second.fileList.end());
    }

    TestWorkspace ws_;
    std::unique_ptr<ParserContext> lastContext_;
};

TEST_F(MdsParserTest, ClassWithVariablePathGivesPlainAndPatternPaths) {
    ws_.write("app1/mds/model.json", MODEL_JSON);
    ws_.setRepos({{"app1", "app1"}});

    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.msg, "success");

    const std::string model = file("app1/mds/model.json");
    EXPECT_EQ(ws_.query("SELECT BatchId, FilePath, AppName, ClassName FROM mds_model_class_parser"),
              (base::sqlite::SqlRows{{"20240101120000", model, "app1", "Fan"}}));
    // The first 25 characters are enough to show that ClassData is compact JSON with its members
    // in file order: sorted keys would put interfaces ahead of path.
    EXPECT_EQ(ws_.column("mds_model_class_parser", "ClassData")[0].substr(0, 25), R"({"path":"/bmc/a/${id}/b",)");

    EXPECT_EQ(ws_.query("SELECT FilePath, AppName, ClassName, TableName, TableType, InterfacePath, NewIntfPath, "
                        "privilege FROM mds_model_intf_path_parser"),
              (base::sqlite::SqlRows{{model, "app1", "Fan", "t_fan", "", "/bmc/a/:id/b", "/bmc/a/*/b",
                                      R"(["ReadOnly", "ConfigureSelf"])"}}));
    // IntfList, in contrast to ClassData, is stored with line breaks and an indent of four spaces.
    EXPECT_EQ(ws_.column("mds_model_intf_path_parser", "IntfList")[0].substr(0, 12), "{\n    \"I1\": ");

    // IntfType names the section of the interface that the row was made from, and IntfJson holds
    // the content of that section without the section name.
    EXPECT_EQ(ws_.query("SELECT ClassName, InterfacePath, NewIntfPath, IntfName, IntfType, IntfJson "
                        "FROM mds_model_intf_parser"),
              (base::sqlite::SqlRows{{"Fan", "/bmc/a/:id/b", "/bmc/a/*/b", "I1", "properties",
                                      "{\n    \"Speed\": {\n        \"baseType\": \"U8\"\n    }\n}"}}));
    EXPECT_EQ(ws_.count("mds_model_prop_parser"), 0);

    EXPECT_EQ(reported("MdsModelIntfParserDao"), Strings{model});
    EXPECT_EQ(reported("MdsModelIntfPathParserDao"), Strings{model});
    // The same holds for the report: a DAO whose kind of data is absent from the file does not
    // list it.
    EXPECT_TRUE(reported("MdsModelPropParserDao").empty());
    EXPECT_TRUE(last().failedFiles.empty());
}

// One model.json per case; the rows its classes give in the interface, interface-path and property tables.
TEST_F(MdsParserTest, ClassShapes) {
    // An interfaces member without entries, whether object or array, still gives one interface row
    // and one path row. A member that is no object, such as "A": 1, gets no interface row but
    // stays in IntfList, which shows the object as written.
    struct Case {
        const char* name;
        const char* model;
        Strings intfNames;  // IntfName per interface row
        Strings intfLists;  // IntfList per interface-path row
        Strings paths;      // InterfacePath per interface-path row
        Strings propKeys;   // DataKey per property row
        // Not the same as having property rows: a class whose single property is a string gives no
        // row, yet its file is reported because the class has a properties member.
        bool propReported;
    };
    // For the resolved parent, :parent is replaced by the path of P, /bmc/p/${n}, and the variable
    // is rewritten, which gives /bmc/p/:n/c/1; the final 1 stays in this form of the path. P has
    // no interfaces and so no path row of its own. When the parent class does not exist, the path
    // is kept as written and the file does not fail.
    const std::vector<Case> cases = {
        {"empty interfaces object", R"({"C": {"path": "/x", "interfaces": {}}})", {""}, {"{}"}, {"/x"}, {}, false},
        {"interfaces as array", R"({"C": {"interfaces": []}})", {""}, {"{}"}, {""}, {}, false},
        {"non-object interface skipped",
         R"({"C": {"path": "/x", "interfaces": {"A": 1, "B": {}}}})",
         {"B"},
         {"{\n    \"A\": 1,\n    \"B\": {}\n}"},
         {"/x"},
         {},
         false},
        {"parent path resolved",
         R"({"P": {"path": "/bmc/p/${n}"}, "C": {"parent": "P", "path": ":parent/c/1", "interfaces": {"I": {}}}})",
         {"I"},
         {"{\n    \"I\": {}\n}"},
         {"/bmc/p/:n/c/1"},
         {},
         false},
        {"unresolved parent keeps written path",
         R"({"C": {"parent": "Gone", "path": ":parent/c", "interfaces": {"I": {}}}})",
         {"I"},
         {"{\n    \"I\": {}\n}"},
         {":parent/c"},
         {},
         false},
        {"only string property", R"({"C": {"properties": {"a": "x"}}})", {}, {}, {}, {}, true},
        {"empty properties object", R"({"C": {"properties": {}}})", {}, {}, {}, {""}, true},
        {"two properties",
         R"({"C": {"properties": {"a": {}, "b": {"baseType": "U8"}}}})",
         {},
         {},
         {},
         {"a", "b"},
         true},
    };
    ws_.setRepos({{"app", "app"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, and parse() deletes the rows of the case before it,
        // so the unfiltered queries below see the current model alone.
        ws_.write("app/mds/model.json", c.model);
        ASSERT_TRUE(parse().errorCode);
        EXPECT_EQ(ws_.column("mds_model_intf_parser", "IntfName"), c.intfNames);
        EXPECT_EQ(ws_.column("mds_model_intf_path_parser", "IntfList"), c.intfLists);
        EXPECT_EQ(ws_.column("mds_model_intf_path_parser", "InterfacePath"), c.paths);
        EXPECT_EQ(ws_.column("mds_model_prop_parser", "DataKey"), c.propKeys);
        EXPECT_EQ(!reported("MdsModelPropParserDao").empty(), c.propReported);
        EXPECT_TRUE(last().failedFiles.empty());
    }
}

// The columns of the class are repeated on each property row, so a row can be read without a join.
// DataValue is the property object as indented text, nested arrays included.
TEST_F(MdsParserTest, PropertyRowsCarryTheClassColumns) {
    ws_.write("app/mds/model.json",
              R"({"C": {"description": "a class", "tableName": "t", "tableLocation": "Local",
                       "properties": {"p": {"baseType": "String", "usage": ["CSR"]}}}})");
    ws_.setRepos({{"app", "app"}});
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(
        ws_.query("SELECT ClassName, AppName, Descript, TableName, TableType, TableLocation, DataKey, DataValue "
                  "FROM mds_model_prop_parser"),
        (base::sqlite::SqlRows{{"C", "app", "a class", "t", "", "Local", "p",
                                "{\n    \"baseType\": \"String\",\n    \"usage\": [\n        \"CSR\"\n    ]\n}"}}));
}

// RequireIndex numbers the entries that are kept, not their places in the array: B is second in
// the file and gets 0, C is fourth and gets 1. InterfacePath keeps ${id} as written here, unlike
// the model tables, while NewIntfPath turns both the variable and the number 1 into stars.
TEST_F(MdsParserTest, RequiredEntriesWithoutPathOrInterfaceAreNotCounted) {
    ws_.write("app/mds/service.json", R"({"name": "app", "required": [
        {"interface": "A"},
        {"path": "/bmc/x/${id}/1/y", "interface": "B", "description": "needed"},
        {"path": "/bmc/y"},
        {"path": "/bmc/z", "interface": "C"}]})");
    ws_.setRepos({{"app", "app"}});
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(ws_.query("SELECT FilePath, AppName, RequireIndex, InterfacePath, NewIntfPath, IntfName, IntfDesc "
                        "FROM mds_service_required_parser ORDER BY Id"),
              (base::sqlite::SqlRows{
                  {file("app/mds/service.json"), "app", "0", "/bmc/x/${id}/1/y", "/bmc/x/*/*/y", "B", "needed"},
                  {file("app/mds/service.json"), "app", "1", "/bmc/z", "/bmc/z", "C", ""}}));
    EXPECT_EQ(reported("MdsServiceRequiredParserDao"), Strings{file("app/mds/service.json")});
}

// Each object at the top level becomes one row named after its key, provided that defs is present;
// without it the file gives no rows but is no failure either. A member of another type makes the
// whole file bad, so in the fourth case even the valid defs row is missing.
TEST_F(MdsParserTest, TypesRowsPerTopLevelMember) {
    struct Case {
        const char* name;
        const char* types;
        Strings defNames;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"only defs", R"({"defs": {"E": {"A": 0, "B": 1}}})", {"defs"}, false},
        {"no defs", R"({"other": {}})", {}, false},
        {"second object member", R"({"defs": {}, "extra": {"x": 1}})", {"defs", "extra"}, false},
        {"second member a string", R"({"defs": {}, "extra": "x"})", {}, true},
        {"not json", R"({"defs": )", {}, true},
    };
    ws_.setRepos({{"app", "app"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_.write("app/mds/types.json", c.types);
        // The run succeeds in the failing cases too; the trouble shows in failedFiles only.
        ASSERT_TRUE(parse().errorCode);
        EXPECT_EQ(ws_.column("mds_types_parser", "DefName"), c.defNames);
        EXPECT_EQ(last().failedFiles.count(file("app/mds/types.json")), c.failed ? 1U : 0U);
    }
    // The loop compared names only, so one more parse checks the stored content, which is indented
    // text.
    ws_.write("app/mds/types.json", R"({"defs": {"E": {"A": 0}}})");
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(ws_.column("mds_types_parser", "DefsData"), Strings{"{\n    \"E\": {\n        \"A\": 0\n    }\n}"});
}

// A bad file is recorded and skipped as a whole; the other files of the run are still written.
TEST_F(MdsParserTest, BadFileIsRecordedAndSkipped) {
    // Has to be a named object that outlives the cases, because the table stores just the pointer
    // from c_str(). Class 650 of 700 is the malformed one, late enough that rows of earlier
    // classes may already have been handled in chunks; none of them may remain.
    const std::string BIG_BAD_MODEL = bigModel(700, 650);
    struct Case {
        const char* name;
        const char* rel;
        const char* text;
        const char* reason;  // part of the recorded reason
    };
    // Several cases put a valid part ahead of the bad one, such as class A before a B whose
    // tableName is a number, or a complete required entry before one whose interface is a number.
    // They show that rows already derived from a file are dropped when a later part of it fails.
    const std::vector<Case> cases = {
        {"model not json", "bad/mds/model.json", "{\"A\": ", "invalid json"},
        {"later class malformed", "bad/mds/model.json",
         R"({"A": {"path": "/a", "interfaces": {"I": {}}}, "B": {"tableName": 3, "interfaces": {}}})", ""},
        {"privilege not an array", "bad/mds/model.json", R"({"A": {"privilege": "x", "interfaces": {}}})", ""},
        {"interface properties not an object", "bad/mds/model.json",
         R"({"A": {"interfaces": {"I": {"properties": []}}}})", ""},
        {"class of a big file malformed after its first chunks", "bad/mds/model.json", BIG_BAD_MODEL.c_str(), ""},
        {"parent loop", "bad/mds/model.json",
         R"({"A": {"parent": "B", "path": ":parent/a"}, "B": {"parent": "A", "path": ":parent/b"}})",
         "Path parent loop"},
        {"service not json", "bad/mds/service.json", "{", ""},
        {"required not an array", "bad/mds/service.json", R"({"required": {}})", ""},
        {"required entry not an object", "bad/mds/service.json", R"({"required": ["x"]})", ""},
        {"required interface not a string", "bad/mds/service.json",
         R"({"required": [{"path": "/a", "interface": "A"}, {"path": "/b", "interface": 1}]})", ""},
    };
    ws_.write("good/mds/model.json", MODEL_JSON);
    ws_.write("good/mds/service.json", R"({"required": [{"path": "/a", "interface": "A"}]})");
    // The good repository takes part in every case and proves that the run goes on after a bad
    // file.
    ws_.setRepos({{"bad", "bad"}, {"good", "good"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases switch between model.json and service.json, so the previous bad file has to go
        // first. Otherwise two files would fail and the size check below would not hold.
        std::filesystem::remove_all(ws_.root() / "bad");
        ws_.write(c.rel, c.text);
        const auto result = parse();
        EXPECT_TRUE(result.errorCode) << result.msg;
        // Has to be a fatal check, since the next lines dereference begin(), which is not allowed
        // on an empty map.
        ASSERT_EQ(last().failedFiles.size(), 1U);
        EXPECT_EQ(last().failedFiles.begin()->first, file(c.rel));
        EXPECT_NE(last().failedFiles.begin()->second.find(c.reason), std::string::npos);
        for (const std::string& table : TABLES) {
            EXPECT_EQ(ws_.column(table, "AppName", "AppName = 'bad'"), Strings{}) << table;
        }
        // The single row in each of these tables is the one from the good repository.
        EXPECT_EQ(ws_.count("mds_model_intf_parser"), 1);
        EXPECT_EQ(ws_.count("mds_service_required_parser"), 1);
        for (const auto& [dao, entry] : last().fileInsertDao) {
            EXPECT_EQ(entry.fileList.count(file(c.rel)), 0U) << dao;
        }
    }
}

// A file of many classes is written in chunks; its rows are those of the whole file, in class order, after
// the rows of the files before it and before those of the files after it.
TEST_F(MdsParserTest, BigFileGivesEveryRowInOrder) {
    // Far more classes than the small models have, so that the file needs several chunks; class
    // order in the tables then shows that the chunks were written one after another.
    constexpr int CLASSES = 700;
    ws_.write("a/mds/model.json", MODEL_JSON);
    ws_.write("b/mds/model.json", bigModel(CLASSES));
    ws_.write("c/mds/model.json", MODEL_JSON);
    ws_.setRepos({{"a", "a"}, {"b", "b"}, {"c", "c"}});
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_TRUE(last().failedFiles.empty());
    Strings classes;
    Strings props;
    for (int i = 0; i < CLASSES; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "C%03d", i);
        classes.push_back(name);
        // Each class has the two properties A and B and thus two adjacent rows, so its name is
        // expected twice in a row.
        props.insert(props.end(), {name, name});
    }
    EXPECT_EQ(ws_.column("mds_model_class_parser", "ClassName", "AppName = 'b'"), classes);
    EXPECT_EQ(ws_.column("mds_model_intf_parser", "ClassName", "AppName = 'b'"), classes);
    EXPECT_EQ(ws_.column("mds_model_intf_path_parser", "ClassName", "AppName = 'b'"), classes);
    EXPECT_EQ(ws_.column("mds_model_prop_parser", "ClassName", "AppName = 'b'"), props);
    // Without a filter the query shows the order across files: one row for a, 700 for b and one
    // for c. A chunk of b written after the file of c would break it.
    Strings apps(1, "a");
    apps.insert(apps.end(), CLASSES, "b");
    apps.push_back("c");
    EXPECT_EQ(ws_.column("mds_model_intf_parser", "AppName"), apps);
    // Only the classes of the big model have properties of their own, so the other two files are
    // missing from this report although they were parsed.
    EXPECT_EQ(reported("MdsModelPropParserDao"), (Strings{file("b/mds/model.json")}));
    EXPECT_EQ(reported("MdsModelIntfParserDao").size(), 3U);
}

// One repository has no mds folder and the other has files without usable content. Neither is an
// error: the result is a plain success with no rows, no report and no failed file.
TEST_F(MdsParserTest, MissingOrEmptyFilesAreSkippedSilently) {
    ws_.write("app/readme.txt", "no mds here");
    ws_.write("empty/mds/model.json", "{}");
    ws_.write("empty/mds/service.json", "");
    ws_.write("empty/mds/types.json", "");
    ws_.setRepos({{"app", "app"}, {"empty", "empty"}});
    const auto result = parse();
    EXPECT_TRUE(result.errorCode);
    EXPECT_EQ(result.msg, "success");
    EXPECT_EQ(counts(), std::vector<std::int64_t>(TABLES.size(), 0));
    EXPECT_TRUE(last().fileInsertDao.empty());
    EXPECT_TRUE(last().failedFiles.empty());
}

// A link inside the repository is never read through, whatever it points at.
TEST_F(MdsParserTest, LinksAreNeverReadThrough) {
    // The targets hold valid data, so reading through a link would leave rows behind and be
    // noticed. Their folder is not registered as a repository, which leaves the links as the one
    // way to reach them.
    ws_.write("outside/model.json", R"({"MarkerClass": {"path": "/marker", "interfaces": {"I": {}}}})");
    ws_.write("outside/service.json", R"({"required": [{"path": "/marker", "interface": "Marker"}]})");
    ws_.write("outside/types.json", R"({"MarkerDefs": {"E": {"A": 0}}})");
    // The folder has to be made by hand, as no regular file is written to it and create_symlink
    // does not create parent folders.
    std::filesystem::create_directories(ws_.root() / "app/mds");
    for (const char* name : {"model.json", "service.json", "types.json"}) {
        std::filesystem::create_symlink(ws_.root() / "outside" / name, ws_.root() / "app/mds" / name);
    }
    ws_.setRepos({{"app", "app"}});
    const auto result = parse();
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(counts(), std::vector<std::int64_t>(TABLES.size(), 0));
    // A link is passed over like an absent file and not recorded as a failure.
    EXPECT_TRUE(last().failedFiles.empty());
}

TEST_F(MdsParserTest, UserWithoutRepositoryFails) {
    ws_.setRepos({});
    ParserContext context = makeContext();
    MdsParser parser(ws_.user());
    // writeData is called alone because the check on the repositories is its own; it has to fail
    // with this message rather than report an empty run.
    const auto result = parser.writeData(context);
    EXPECT_FALSE(result.errorCode);
    EXPECT_EQ(result.msg, "work repo path is null");
}

TEST_F(MdsParserTest, FailedInsertFailsTheParse) {
    ws_.write("app/mds/model.json", MODEL_JSON);
    ws_.write("app/mds/types.json", R"({"defs": {}})");
    ws_.setRepos({{"app", "app"}});
    {
        // The inner block limits the time for which the table is hidden to this one run, so the
        // counts below are read after the object is gone.
        HiddenTable hidden(ws_, "mds_model_intf_parser");
        ParserContext context = makeContext();
        MdsParser parser(ws_.user());
        const auto result = parser.writeData(context);
        EXPECT_FALSE(result.errorCode);
        EXPECT_NE(result.msg.find("mds_model_intf_parser"), std::string::npos) << result.msg;
    }
    // The other tables were still written.
    EXPECT_EQ(ws_.count("mds_types_parser"), 1);
    EXPECT_EQ(ws_.count("mds_model_class_parser"), 1);
}

// Many repositories, so that the run writes its rows in several batches of files.
class MdsManyReposTest : public MdsParserTest {
  protected:
    static constexpr int REPOS = 40;  // 120 files

    void SetUp() override {
        std::map<std::string, std::string> repos;
        for (int i = 0; i < REPOS; ++i) {
            const std::string name = repo(i);
            ws_.write(name + "/mds/model.json", MODEL_JSON);
            ws_.write(name + "/mds/service.json", R"({"required": [{"path": "/a", "interface": "A"}]})");
            ws_.write(name + "/mds/types.json", R"({"defs": {}})");
            repos[name] = name;
        }
        ws_.setRepos(repos);
    }
    // Pads to two digits so that r00 to r39 sort as text in the same order as their numbers. The
    // order checks on AppName rely on that.
    static std::string repo(int i) { return std::string(i < 10 ? "r0" : "r") + std::to_string(i); }
    // Names from `from` up to but not including `to`, so repos(0, REPOS) lists every repository
    // once.
    static Strings repos(int from, int to) {
        Strings out;
        for (int i = from; i < to; ++i) {
            out.push_back(repo(i));
        }
        return out;
    }
};

TEST_F(MdsManyReposTest, RowsOfEveryBatchAreWrittenInFileOrder) {
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    for (const std::string& table : TABLES) {
        // Left out because the model has no class-level properties, so this table stays empty; the
        // other five get one row per repository.
        if (table != "mds_model_prop_parser") {
            EXPECT_EQ(ws_.column(table, "AppName"), repos(0, REPOS)) << table;
        }
    }
    for (const char* dao : {"MdsModelIntfParserDao", "MdsModelIntfPathParserDao", "MdsServiceRequiredParserDao",
                            "MdsServiceTypesParserDao"}) {
        EXPECT_EQ(reported(dao).size(), static_cast<std::size_t>(REPOS)) << dao;
    }
    // A second full run replaces every batch's rows.
    ASSERT_TRUE(parse().errorCode);
    // A delete that missed a batch would show up as repeated names.
    EXPECT_EQ(ws_.column("mds_model_intf_parser", "AppName"), repos(0, REPOS));
}

// A batch of files is written to a table as one unit: one refused row takes its neighbours with
// it. Other batches of the same table, and every batch of the other tables, are still written.
TEST_F(MdsManyReposTest, FailedInsertInABatchFailsTheRunAndWritesNoneOfThatBatchsRows) {
    // The trigger acts on inserts into one table and for one application, so the deletion at the
    // start of parse() is not affected. Its text must reach the result message along with the
    // table name.
    ws_.exec(
        "CREATE TRIGGER refuse_r30 BEFORE INSERT ON mds_model_intf_parser WHEN NEW.AppName = 'r30' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto result = parse();
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("mds_model_intf_parser"), std::string::npos) << result.msg;
    EXPECT_NE(result.msg.find("refused"), std::string::npos) << result.msg;
    EXPECT_TRUE(last().failedFiles.empty());  // no file is at fault

    const Strings written = ws_.column("mds_model_intf_parser", "AppName");
    // Neither the refused row nor its batch neighbours are in the table; the batches before and after are.
    for (const char* app : {"r29", "r30", "r31"}) {
        EXPECT_EQ(std::count(written.begin(), written.end(), app), 0) << app;
    }
    for (const char* app : {"r00", "r39"}) {
        EXPECT_EQ(std::count(written.begin(), written.end(), app), 1) << app;
    }
    // Leaving out a batch may open a gap but must not change the order of the remaining rows.
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    // The other tables take every batch.
    EXPECT_EQ(ws_.column("mds_model_class_parser", "AppName"), repos(0, REPOS));
    EXPECT_EQ(ws_.column("mds_types_parser", "AppName"), repos(0, REPOS));
}

TEST_F(MdsParserTest, CleanDataReportsAnEarlierFailedDelete) {
    HiddenTable hidden(ws_, "mds_model_prop_parser");  // deleted first, the others still succeed
    ParserContext context = makeContext();
    MdsParser parser(ws_.user());
    // The deletes that follow succeed, so the failure has to be remembered; returning the status
    // of the last delete would hide it.
    const auto result = parser.cleanData(context);
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("mds_model_prop_parser"), std::string::npos) << result.msg;
}

// The name repoA is a prefix of repoAB on purpose: a folder filter compared as bare text would
// take in the second repository too.
class MdsReparseTest : public MdsParserTest {
  protected:
    void SetUp() override {
        for (const char* repo : {"repoA", "repoAB"}) {
            const std::string r = repo;
            ws_.write(r + "/mds/model.json", MODEL_JSON);
            ws_.write(r + "/mds/service.json", R"({"required": [{"path": "/a", "interface": "A"}]})");
            ws_.write(r + "/mds/types.json", R"({"defs": {}})");
        }
        ws_.setRepos({{"repoA", "repoA"}, {"repoAB", "repoAB"}});
        ASSERT_TRUE(parse().errorCode);
        // The baseline is taken after a full parse, and later runs over unchanged files have to
        // come back to the same counts.
        full_ = counts();
    }
    std::vector<std::int64_t> full_;
};

TEST_F(MdsReparseTest, FullParseTwiceKeepsTheRowCounts) {
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(counts(), full_);
    // One row per repository in each table except the property table, in the order of TABLES.
    EXPECT_EQ(full_, (std::vector<std::int64_t>{2, 2, 2, 0, 2, 2}));
}

TEST_F(MdsReparseTest, FilteredReparseReplacesOnlyTheSelectedFiles) {
    struct Case {
        const char* name;
        std::string filter;
        // Kept in sorted order, because the paths collected below are sorted before the
        // comparison.
        Strings replaced;  // FilePaths whose rows carry the new batch id
    };
    const std::vector<Case> cases = {
        {"one model file, absolute", file("repoA/mds/model.json"), {file("repoA/mds/model.json")}},
        {"one file, relative tail", "repoAB/mds/service.json", {file("repoAB/mds/service.json")}},
        {"repository folder, bounded",
         file("repoA"),
         {file("repoA/mds/model.json"), file("repoA/mds/service.json"), file("repoA/mds/types.json")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives all rows the usual batch id again, so any row with the new id must come from the
        // filtered runs of this case.
        ASSERT_TRUE(parse().errorCode);
        // Both ways of reparsing have to agree: cleanData followed by writeData, and refreshData
        // by itself.
        for (bool refresh : {false, true}) {
            ParserContext context = makeContext(c.filter);
            context.currentBatchId = "20240202000000";
            MdsParser parser(ws_.user());
            if (refresh) {
                ASSERT_TRUE(parser.refreshData(context).errorCode);
            } else {
                parser.cleanData(context);
                ASSERT_TRUE(parser.writeData(context).errorCode);
            }
            EXPECT_EQ(counts(), full_);
            Strings fresh;
            for (const std::string& table : TABLES) {
                for (const std::string& path : ws_.column(table, "FilePath", "BatchId = '20240202000000'")) {
                    // A model file has rows in several tables, so its path would be collected more
                    // than once; each path is kept a single time.
                    if (std::find(fresh.begin(), fresh.end(), path) == fresh.end()) {
                        fresh.push_back(path);
                    }
                }
            }
            std::sort(fresh.begin(), fresh.end());
            EXPECT_EQ(fresh, c.replaced);
            // The report has to stay within the selection too, or files that were not parsed again
            // would be listed as new.
            for (const auto& [dao, entry] : context.fileInsertDao) {
                for (const std::string& path : entry.fileList) {
                    EXPECT_NE(std::find(c.replaced.begin(), c.replaced.end(), path), c.replaced.end()) << dao;
                }
            }
        }
    }
}

// The file is gone, so there is nothing to parse; its old rows have to be found by the path stored
// with them. A missing file is a success here, and the row of the other repository stays.
TEST_F(MdsReparseTest, DeletedFileLeavesNoRowsAfterFilteredReparse) {
    ws_.remove("repoA/mds/types.json");
    ParserContext context = makeContext(file("repoA/mds/types.json"));
    MdsParser parser(ws_.user());
    ASSERT_TRUE(parser.refreshData(context).errorCode);
    EXPECT_EQ(ws_.column("mds_types_parser", "AppName"), Strings{"repoAB"});
    EXPECT_EQ(ws_.count("mds_model_intf_parser"), 2);
}

class MdsFixtureProductTest : public MdsParserTest {
  protected:
    // Replaces the small hand-made files with the copied product. The ASSERT ends SetUp if copying
    // fails, and GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(ws_.copyFixtureProduct());
        ws_.setRepos({{"mdb_interface", "mdb_interface"},
                      {"rackmount", "rackmount"},
                      {"sensor_app", "sensor_app"},
                      {"vpd", "vpd"}});
    }
};

TEST_F(MdsFixtureProductTest, ParsesTheApplicationFiles) {
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_TRUE(last().failedFiles.empty());

    EXPECT_EQ(ws_.column("mds_model_class_parser", "ClassName"),
              (Strings{"ThermalSubsystem", "Sensor", "Scanner", "Lm75", "I2c", "Component", "Fru", "SPIRate", "BMC",
                       "PCIeDevice", "PowerPoint", "SystemRAS", "FDMDomain", "Memory", "MemoryRAS", "FDMService"}));
    // Of the sixteen classes only these four have a path row; the others appear in the class table
    // alone or with property rows. Sensor shows two variables in one path, each with its own star
    // in NewIntfPath.
    EXPECT_EQ(ws_.query("SELECT ClassName, InterfacePath, NewIntfPath, TableName, privilege "
                        "FROM mds_model_intf_path_parser ORDER BY Id"),
              (base::sqlite::SqlRows{{"ThermalSubsystem", "/bmc/vireo/Chassis/:ChassisId/ThermalSubsystem",
                                      "/bmc/vireo/Chassis/*/ThermalSubsystem", "", "[]"},
                                     {"Sensor", "/bmc/vireo/Chassis/:ChassisId/ThermalSubsystem/Sensors/:SensorId",
                                      "/bmc/vireo/Chassis/*/ThermalSubsystem/Sensors/*", "t_sensor", R"(["ReadOnly"])"},
                                     {"Scanner", "/bmc/vireo/Scanners/:ScannerId", "/bmc/vireo/Scanners/*", "", "[]"},
                                     {"Fru", "/bmc/vireo/Frus/:FruId", "/bmc/vireo/Frus/*", "", "[]"}}));
    EXPECT_EQ(ws_.column("mds_model_intf_parser", "IntfName"),
              (Strings{"bmc.vireo.ThermalSubsystem", "bmc.vireo.Sensor", "bmc.vireo.Scanner", "bmc.vireo.Fru"}));
    EXPECT_EQ(ws_.column("mds_model_prop_parser", "DataKey", "ClassName = 'Lm75'"),
              (Strings{"Address", "OffsetWidth"}));
    EXPECT_EQ(ws_.count("mds_model_prop_parser"), 78);
    // A path that is just a star stays the same in both columns.
    EXPECT_EQ(ws_.query("SELECT AppName, RequireIndex, InterfacePath, NewIntfPath, IntfName FROM "
                        "mds_service_required_parser"),
              (base::sqlite::SqlRows{{"sensor_app", "0", "*", "*", "bmc.vireo.Scanner"},
                                     {"sensor_app", "1", "*", "*", "bmc.vireo.Fru"}}));
    EXPECT_EQ(ws_.column("mds_types_parser", "DefName"), Strings{"defs"});

    // All five reports name files of sensor_app, although four repositories are registered.
    const std::string model = file("sensor_app/mds/model.json");
    EXPECT_EQ(reported("MdsModelIntfParserDao"), Strings{model});
    EXPECT_EQ(reported("MdsModelIntfPathParserDao"), Strings{model});
    EXPECT_EQ(reported("MdsModelPropParserDao"), Strings{model});
    EXPECT_EQ(reported("MdsServiceRequiredParserDao"), Strings{file("sensor_app/mds/service.json")});
    EXPECT_EQ(reported("MdsServiceTypesParserDao"), Strings{file("sensor_app/mds/types.json")});
}

TEST_F(MdsFixtureProductTest, ReparseKeepsEveryCount) {
    ASSERT_TRUE(parse().errorCode);
    const std::vector<std::int64_t> full = counts();
    ASSERT_TRUE(parse().errorCode);
    EXPECT_EQ(counts(), full);
    // Selecting the model file replaces its rows one for one, including the many property rows, so
    // even the total over all tables stays the same.
    ASSERT_TRUE(parse(file("sensor_app/mds/model.json")).errorCode);
    EXPECT_EQ(counts(), full);
    // last() now holds the context of the filtered run, in which types.json was not selected and
    // so not reported, while its rows are still in the table.
    EXPECT_EQ(reported("MdsServiceTypesParserDao"), Strings{});
}

}  // namespace
