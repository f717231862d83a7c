// Rules that read what their rows look up once (per page, or once per run while the tables stay
// unchanged) give the findings of one look-up per row: over more rows than one page holds, and again
// after the looked-up table is rewritten between two runs of the same rule objects.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_paths.h"
#include "support/test_workspace.h"

namespace {

using base::task::consistency::ConsistencyTask;
using base::util::json::FastJsonObject;

// 120 rows: pages of 50, 50 and 20.
constexpr int ROWS = 120;

std::string num(int i) {
    return std::to_string(i);
}

class PageReadsTest : public ::testing::Test {
  protected:
    void SetUp() override { ConsistencyTask::resetForTest(); }
    void TearDown() override { ConsistencyTask::resetForTest(); }

    // A task of the model with the shipped definition of the rule, its rule object made once.
    void makeTask(const std::string& model, const std::string& ruleId) {
        const FastJsonObject all(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json", true);
        FastJsonObject definition(all.getChild(ruleId).toString());
        definition.put("ruleId", ruleId);
        model_ = model;
        ruleId_ = ruleId;
        task_ = std::make_unique<ConsistencyTask>(model, std::vector<FastJsonObject>{definition});
        task_->initFuncClass({ruleId});
    }
    // Feeds the rule every given file the way a run does (page by page) and answers the stored findings:
    // file path -> repair object text, one entry per finding.
    std::multimap<std::string, std::string> run(const std::vector<std::string>& files) {
        ws_.exec("DELETE FROM consistency_check_result_v4");
        auto parser = base::task::parser::DefaultParser::findStrategy(model_).getFunc(ws_.user());
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model_;
        const auto ignore = task_->getIgnoreData("");
        for (const std::string& file : files) {
            task_->startCheckStrategy(ruleId_, *parser, context, file, ignore);
        }
        EXPECT_EQ(task_->getTaskMsg(), "");
        std::multimap<std::string, std::string> out;
        for (const auto& row :
             ws_.query("SELECT FilePath, RepairJson FROM consistency_check_result_v4 WHERE RuleId = ?", {ruleId_})) {
            out.emplace(row[0], FastJsonObject(row[1]).toString());
        }
        return out;
    }

    // run, and the error messages of the rule's stored findings.
    std::multiset<std::string> errorMessages(const std::vector<std::string>& files) {
        run(files);
        std::multiset<std::string> out;
        for (const auto& row :
             ws_.query("SELECT ErrorMsg FROM consistency_check_result_v4 WHERE RuleId = ?", {ruleId_})) {
            out.insert(row[0]);
        }
        return out;
    }

    test::TestWorkspace ws_{test::WorkspaceFor::engineUser};
    std::string model_;
    std::string ruleId_;
    std::unique_ptr<ConsistencyTask> task_;
};

// Adds interface-name rows through the data-access class, as a parse does.
void defineInterfaces(base::common::users::User& user, const std::string& tree, const std::vector<std::string>& names) {
    base::util::domain::SqlContext rows;
    for (const std::string& name : names) {
        rows.appendInsert(
            base::util::domain::WhereData{{"FilePath", "mdb_interface/json/intf/mdb/defs/" + name + ".json"},
                                          {"TableType", tree},
                                          {"IntfName", name}});
    }
    ASSERT_TRUE(base::dao::parse_table::TreeIntfNameParserDao(user).insert(rows).errorCode);
}

TEST_F(PageReadsTest, ResourceTreeObjectsAcrossPagesAndAfterARewrite) {
    const std::string file = "mdb_interface/json/intf/mdb/bmc/Board.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws_.exec(
                "INSERT INTO tree_path_parse (FilePath, TableType, ObjectName, ObjectPath, Interface) "
                "VALUES (?, 'resource_tree', ?, ?, ?)",
                {file, "Obj" + num(i), R"({"path": "/bmc/board/Obj)" + num(i) + R"("})",
                 R"(["bmc.Common", "bmc.I)" + num(i) + R"("])"});
        }
    });
    std::vector<std::string> defined{"bmc.Common"};
    for (int i = 0; i < ROWS; i += 3) {
        defined.push_back("bmc.I" + num(i));
    }
    defineInterfaces(ws_.user(), "resource_tree", defined);
    defineInterfaces(ws_.user(), "device_tree", {"bmc.I1"});  // the other tree does not count
    makeTask("resource_tree", "rule_resource_tree_04");

    auto expected = [&file](int step) {
        std::multimap<std::string, std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (i % 3 != 0 && i % 3 != step) {
                out.emplace(file, R"({"className":"Obj)" + num(i) + R"(","path":"{\"path\": \"/bmc/board/Obj)" +
                                      num(i) + R"(\"}","intfList":["bmc.I)" + num(i) + R"("]})");
            }
        }
        return out;
    };
    EXPECT_EQ(run({file}), expected(-1));

    // The table is written between two runs of the same rule object: the second run sees it.
    std::vector<std::string> more;
    for (int i = 1; i < ROWS; i += 3) {
        more.push_back("bmc.I" + num(i));
    }
    defineInterfaces(ws_.user(), "resource_tree", more);
    EXPECT_EQ(run({file}), expected(1));
}

// Objects of one page that list their interfaces alike, or in a list one of whose items is no name: each
// object is reported with what its own list lacks, and the unreadable list fails its row alone.
TEST_F(PageReadsTest, ResourceTreeObjectsListingAlikeOrUnreadably) {
    const std::string file = "mdb_interface/json/intf/mdb/bmc/Board.json";
    const char* lists[] = {R"(["bmc.Common", "bmc.I1"])",
                           R"(["bmc.I2", 5])",
                           R"(["bmc.Common", "bmc.I1"])",
                           R"(["bmc.I2"])",
                           R"(["bmc.I3", 5])",
                           R"(["bmc.Common", "bmc.I1"])",
                           R"(["bmc.I3"])"};
    ws_.inTransaction([&] {
        for (std::size_t i = 0; i < std::size(lists); ++i) {
            ws_.exec(
                "INSERT INTO tree_path_parse (FilePath, TableType, ObjectName, ObjectPath, Interface) "
                "VALUES (?, 'resource_tree', ?, ?, ?)",
                {file, "Obj" + num(static_cast<int>(i)),
                 R"({"path": "/bmc/board/Obj)" + num(static_cast<int>(i)) + R"("})", lists[i]});
        }
    });
    defineInterfaces(ws_.user(), "resource_tree", {"bmc.Common", "bmc.I2"});
    makeTask("resource_tree", "rule_resource_tree_04");
    auto finding = [&file](int i, const std::string& missing) {
        return std::make_pair(file, R"({"className":"Obj)" + num(i) + R"(","path":"{\"path\": \"/bmc/board/Obj)" +
                                        num(i) + R"(\"}","intfList":[")" + missing + R"("]})");
    };
    const std::multimap<std::string, std::string> expected{finding(0, "bmc.I1"), finding(2, "bmc.I1"),
                                                           finding(5, "bmc.I1"), finding(6, "bmc.I3")};
    EXPECT_EQ(run({file}), expected);
}

// The apps of a page's paths are read together; each finding lists its path's apps in the order of their
// rows, as a read of that path alone gives them.
TEST_F(PageReadsTest, ResourceTreePathsDeclaredByManyAppsAcrossPagesAndAfterARewrite) {
    const std::string file = "mdb_interface/json/path/mdb/bmc/Board.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws_.exec(
                "INSERT INTO tree_path_parse_detail (FilePath, TableType, ObjectName, ObjectPath, RegexPath) "
                "VALUES (?, 'resource_tree', ?, ?, ?)",
                {file, "Obj" + num(i), R"({"path": "/bmc/board/Obj)" + num(i) + R"("})", "/bmc/board/Obj" + num(i)});
        }
    });
    // Every third path is declared by two apps, the later-named one first; the others by one app or none.
    auto declare = [this](int i, const std::string& app) {
        ws_.exec("INSERT INTO mds_model_intf_parser (FilePath, AppName, NewIntfPath) VALUES (?, ?, ?)",
                 {app + "/mds/model.json", app, "/bmc/board/Obj" + num(i)});
    };
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            if (i % 3 == 0) {
                declare(i, "zeta_app");
                declare(i, "alpha_app");
            } else if (i % 3 == 1) {
                declare(i, "alpha_app");
            }
        }
    });
    makeTask("resource_tree", "rule_resource_tree_06");
    auto expected = [](const std::vector<std::pair<int, std::string>>& declared) {
        std::multiset<std::string> out;
        for (const auto& [i, apps] : declared) {
            out.insert("资源树路径/bmc/board/Obj" + num(i) + "同时被多个组件的MDS模型声明：" + apps);
        }
        return out;
    };
    std::vector<std::pair<int, std::string>> declared;
    for (int i = 0; i < ROWS; i += 3) {
        declared.emplace_back(i, "zeta_app，alpha_app");
    }
    EXPECT_EQ(errorMessages({file}), expected(declared));

    // A second app declares the paths of one app between two runs of the same rule object.
    ws_.inTransaction([&] {
        for (int i = 1; i < ROWS; i += 3) {
            declare(i, "beta_app");
            declared.emplace_back(i, "alpha_app，beta_app");
        }
    });
    EXPECT_EQ(errorMessages({file}), expected(declared));
}

// The names a page's classes carry and the interfaces declared at their paths are read together; each class
// is reported with what a look-up of its own finds missing.
TEST_F(PageReadsTest, MdsClassInterfacesAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/model.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws_.exec(
                "INSERT INTO mds_model_intf_path_parser (FilePath, AppName, ClassName, InterfacePath, NewIntfPath, "
                "IntfList) VALUES (?, 'sensor_app', ?, ?, ?, ?)",
                {file, "C" + num(i), "/bmc/x/C" + num(i), "/bmc/x/C" + num(i),
                 R"({"bmc.Common": {}, "bmc.I)" + num(i) + R"(": {}})"});
        }
    });
    // Defined: the common interface and every other own one; declared at a path: the common one at every
    // third path, the own one at every fourth.
    std::vector<std::string> defined{"bmc.Common"};
    for (int i = 0; i < ROWS; i += 2) {
        defined.push_back("bmc.I" + num(i));
    }
    defineInterfaces(ws_.user(), "resource_tree", defined);
    auto declare = [this](int i, const std::string& interface) {
        ws_.exec(
            "INSERT INTO tree_path_parse_detail (FilePath, TableType, RegexPath, Interface) "
            "VALUES ('mdb_interface/json/path/mdb/bmc/X.json', 'resource_tree', ?, ?)",
            {"/bmc/x/C" + num(i), interface});
    };
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            if (i % 3 == 0) {
                declare(i, "bmc.Common");
            }
            if (i % 4 == 0) {
                declare(i, "bmc.I" + num(i));
            }
        }
    });
    makeTask("mds", "rule_mds_05");
    auto expected = [&file](const std::function<bool(int)>& ownDefined) {
        std::multimap<std::string, std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            std::vector<std::string> reported;
            const std::string own = "bmc.I" + num(i);
            if (!ownDefined(i)) {
                reported.push_back(own);  // undefined, and so undeclared too
            }
            if (i % 3 != 0) {
                reported.push_back("bmc.Common");
            }
            if (ownDefined(i) && i % 4 != 0) {
                reported.push_back(own);
            }
            if (reported.empty()) {
                continue;
            }
            std::string list;
            for (const std::string& name : reported) {
                list += (list.empty() ? "\"" : ",\"") + name + "\"";
            }
            out.emplace(file, R"({"className":"C)" + num(i) + R"(","intfList":[)" + list + "]}");
        }
        return out;
    };
    EXPECT_EQ(run({file}), expected([](int i) { return i % 2 == 0; }));

    // The odd interfaces are defined between two runs of the same rule object.
    std::vector<std::string> more;
    for (int i = 1; i < ROWS; i += 2) {
        more.push_back("bmc.I" + num(i));
    }
    defineInterfaces(ws_.user(), "resource_tree", more);
    EXPECT_EQ(run({file}), expected([](int) { return true; }));
}

// The classes of a model file: 120 interface rows (three pages), one per class.
void addClassPaths(const test::TestWorkspace& ws, const std::string& file) {
    ws.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws.exec(
                "INSERT INTO mds_model_intf_parser (FilePath, AppName, ClassName, InterfacePath, NewIntfPath, "
                "IntfName) VALUES (?, 'sensor_app', ?, ?, ?, ?)",
                {file, "C" + num(i), "/bmc/x/C" + num(i), "/bmc/x/C" + num(i), "bmc.I" + num(i)});
        }
    });
}

// Which of a page's class paths tree objects have is read at once; a class is reported as its own look-up
// reports it.
TEST_F(PageReadsTest, MdsClassPathsInTheTreesAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/model.json";
    addClassPaths(ws_, file);
    base::dao::BaseDao paths(ws_.user());
    paths.tableName = "tree_path_parse";
    auto place = [&paths](int from, int step) {
        base::util::domain::SqlContext rows;
        for (int i = from; i < ROWS; i += step) {
            rows.appendInsert(base::util::domain::WhereData{{"FilePath", "mdb_interface/json/path/mdb/bmc/X.json"},
                                                            {"TableType", "resource_tree"},
                                                            {"RegexPath", "/bmc/x/C" + num(i)}});
        }
        ASSERT_TRUE(paths.insert(rows).errorCode);
    };
    place(0, 2);
    makeTask("mds", "rule_mds_04");
    auto expected = [&file](const std::function<bool(int)>& placed) {
        std::multimap<std::string, std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (!placed(i)) {
                out.emplace(file, R"({"appName":"sensor_app","className":"C)" + num(i) + R"(","intfPath":"/bmc/x/C)" +
                                      num(i) + R"("})");
            }
        }
        return out;
    };
    EXPECT_EQ(run({file}), expected([](int i) { return i % 2 == 0; }));
    place(1, 4);
    EXPECT_EQ(run({file}), expected([](int i) { return i % 2 == 0 || i % 4 == 1; }));
}

// The factory rules of a page's classes are read at once; a class is reported unless one of its own rules
// creates an object at its path.
TEST_F(PageReadsTest, MdsClassesCreatedByTheFactoryAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/model.json";
    addClassPaths(ws_, file);
    base::dao::BaseDao factory(ws_.user());
    factory.tableName = "factory_parser_table";
    // Every third class has a rule creating it, and every class of those also one creating elsewhere; every
    // fifth a rule list whose second entry creates it.
    auto addRules = [&factory](const std::function<bool(int)>& pick) {
        base::util::domain::SqlContext rows;
        for (int i = 0; i < ROWS; ++i) {
            if (!pick(i)) {
                continue;
            }
            const std::string cls = "C" + num(i);
            rows.appendInsert(base::util::domain::WhereData{{"FilePath", "sensor_app/mds/factory.json"},
                                                            {"AppName", "sensor_app"},
                                                            {"ClassName", cls},
                                                            {"CreateJson", R"({"Path": "/bmc/elsewhere"})"},
                                                            {"CreatesJson", ""}});
            rows.appendInsert(base::util::domain::WhereData{
                {"FilePath", "sensor_app/mds/factory.json"},
                {"AppName", "sensor_app"},
                {"ClassName", cls},
                {"CreateJson", ""},
                {"CreatesJson", R"({"creates": [{"Path": "/x"}, {"Path": "/bmc/x/)" + cls + R"("}]})"}});
        }
        ASSERT_TRUE(factory.insert(rows).errorCode);
    };
    addRules([](int i) { return i % 3 == 0; });
    // Another app's rule for the same class names creates nothing of this app's.
    base::util::domain::SqlContext other;
    other.appendInsert(base::util::domain::WhereData{{"FilePath", "other_app/mds/factory.json"},
                                                     {"AppName", "other_app"},
                                                     {"ClassName", "C1"},
                                                     {"CreateJson", R"({"Path": "/bmc/x/C1"})"}});
    ASSERT_TRUE(factory.insert(other).errorCode);
    makeTask("mds", "rule_mds_08");
    auto expected = [](const std::function<bool(int)>& created) {
        std::multiset<std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (!created(i)) {
                out.insert("APP sensor_app模型中路径为/bmc/x/C" + num(i) + "的类未被本APP的Factory规则创建");
            }
        }
        return out;
    };
    EXPECT_EQ(errorMessages({file}), expected([](int i) { return i % 3 == 0; }));
    addRules([](int i) { return i % 5 == 1; });
    EXPECT_EQ(errorMessages({file}), expected([](int i) { return i % 3 == 0 || i % 5 == 1; }));
}

// The resource-tree properties of a page's interfaces are read at once; each interface is reported with the
// model properties its own read finds missing, and the file of its first property row.
TEST_F(PageReadsTest, MdsInterfacePropertiesAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/model.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws_.exec(
                "INSERT INTO mds_model_intf_parser (FilePath, AppName, ClassName, InterfacePath, NewIntfPath, "
                "IntfName, IntfJson) VALUES (?, 'sensor_app', ?, '/bmc/x', '/bmc/x', ?, ?)",
                {file, "C" + num(i), "bmc.I" + num(i), R"({"Shared": {}, "Own)" + num(i) + R"(": {}})"});
        }
    });
    base::dao::BaseDao properties(ws_.user());
    properties.tableName = "tree_intf_parser";
    // Every interface but every fifth is defined, with "Shared" (in a file of its own first, then again);
    // every other one also with its own property.
    auto define = [&properties](const std::function<bool(int)>& pick, const std::string& prefix) {
        base::util::domain::SqlContext rows;
        for (int i = 0; i < ROWS; ++i) {
            if (!pick(i)) {
                continue;
            }
            for (const std::string& key : {std::string("Shared"), "Own" + num(i)}) {
                if (key != "Shared" && i % 2 != 0) {
                    continue;
                }
                rows.appendInsert(base::util::domain::WhereData{{"FilePath", prefix + num(i) + ".json"},
                                                                {"TableType", "resource_tree"},
                                                                {"IntfName", "bmc.I" + num(i)},
                                                                {"IntfType", "properties"},
                                                                {"DataKey", key}});
            }
        }
        ASSERT_TRUE(properties.insert(rows).errorCode);
    };
    define([](int i) { return i % 5 != 0; }, "first/");
    makeTask("mds", "rule_mds_06");
    auto expected = [&file](const std::function<bool(int)>& ownDefined) {
        std::multimap<std::string, std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (i % 5 == 0 || ownDefined(i)) {
                continue;  // undefined interfaces are no finding of this rule
            }
            out.emplace(file, R"({"intfName":"bmc.I)" + num(i) + R"(","dataList":["Own)" + num(i) +
                                  R"("],"appName":"sensor_app","className":"C)" + num(i) + R"(","intfPath":"first/)" +
                                  num(i) + R"(.json"})");
        }
        return out;
    };
    EXPECT_EQ(run({file}), expected([](int i) { return i % 2 == 0; }));
    // The odd ones gain their own property, in other files, between two runs of the same rule object.
    define([](int i) { return i % 2 == 1; }, "second/");
    base::util::domain::SqlContext rows;
    for (int i = 1; i < ROWS; i += 2) {
        rows.appendInsert(base::util::domain::WhereData{{"FilePath", "second/" + num(i) + ".json"},
                                                        {"TableType", "resource_tree"},
                                                        {"IntfName", "bmc.I" + num(i)},
                                                        {"IntfType", "properties"},
                                                        {"DataKey", "Own" + num(i)}});
    }
    ASSERT_TRUE(properties.insert(rows).errorCode);
    EXPECT_EQ(run({file}), expected([](int) { return true; }));
}

TEST_F(PageReadsTest, DdsInterfacesOfManyFilesAndAfterARewrite) {
    std::vector<std::string> files;
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            files.push_back("vendor/A/Component/C" + num(i) + ".dds");
            ws_.exec(
                "INSERT INTO dds_file_parser (FilePath, BaseName, FileType, Interfaces, Objects) "
                "VALUES (?, ?, 'Component', ?, ?)",
                {files.back(), "C" + num(i), R"(["bmc.dev.D)" + num(i) + R"("])",
                 R"({"Obj_1": {"Interfaces": ["bmc.dev.Shared"]}})"});
        }
    });
    std::vector<std::string> defined{"bmc.dev.Shared"};
    for (int i = 0; i < ROWS; i += 2) {
        defined.push_back("bmc.dev.D" + num(i));
    }
    defineInterfaces(ws_.user(), "device_tree", defined);
    defineInterfaces(ws_.user(), "resource_tree", {"bmc.dev.D1"});  // the other tree does not count
    makeTask("dds", "rule_dds_02");

    auto expected = [&files](int below) {
        std::multimap<std::string, std::string> out;
        for (int i = 1; i < ROWS; i += 2) {
            if (i >= below) {
                out.emplace(files[static_cast<std::size_t>(i)],
                            R"({"undefinedInterfaces":["bmc.dev.D)" + num(i) + R"("]})");
            }
        }
        return out;
    };
    EXPECT_EQ(run(files), expected(0));

    std::vector<std::string> more;
    for (int i = 1; i < ROWS / 2; i += 2) {
        more.push_back("bmc.dev.D" + num(i));
    }
    defineInterfaces(ws_.user(), "device_tree", more);
    EXPECT_EQ(run(files), expected(ROWS / 2));
}

// The declared device-tree interfaces of a page's factory rules are looked up in the DDS interfaces together;
// a row that names one twice, or an interface another row names too, is answered as alone.
TEST_F(PageReadsTest, FactoryDeclaredInterfacesAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/factory.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            ws_.exec(
                "INSERT INTO factory_parser_table (FilePath, AppName, ClassName, ImportList, DeclareMap) "
                "VALUES (?, 'sensor_app', ?, ?, ?)",
                {file, "Obj" + num(i), R"({"import": ["DeviceTree"]})",
                 R"({"a": "DeviceTree['bmc.I)" + num(i) + R"(']", "b": "DeviceTree['bmc.Common']",)" +
                     R"( "c": "DeviceTree[bmc.I)" + num(i) + R"(]", "r": "ResourceTree['bmc.R']"})"});
        }
        // One row that cannot be read leaves the others as they are.
        ws_.exec(
            "INSERT INTO factory_parser_table (FilePath, AppName, ClassName, ImportList, DeclareMap) "
            "VALUES (?, 'sensor_app', 'Broken', ?, ?)",
            {file, R"({"import": ["DeviceTree"]})", R"({"a": "DeviceTree["})"});
    });
    auto list = [this](const std::vector<std::string>& interfaces) {
        ws_.inTransaction([&] {
            for (const std::string& intf : interfaces) {
                ws_.exec("INSERT INTO dds_intf_parser (FilePath, ObjectName, Interface) VALUES (?, 'Obj_1', ?)",
                         {"vendor/A/Component/C.dds", intf});
            }
        });
    };
    std::vector<std::string> listed{"bmc.Common", "bmc.R"};
    for (int i = 0; i < ROWS; i += 3) {
        listed.push_back("bmc.I" + num(i));
    }
    list(listed);
    makeTask("factory", "rule_factory_04");
    auto expected = [](int step) {
        std::multiset<std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (i % 3 != 0 && i % 3 != step) {
                out.insert("APP sensor_app的类Obj" + num(i) + "的Factory规则声明的设备树接口bmc.I" + num(i) +
                           "未在任何DDS文件中使用");
            }
        }
        return out;
    };
    EXPECT_EQ(errorMessages({file}), expected(-1));

    // DDS objects list more interfaces between two runs of the same rule object: the second run sees them.
    std::vector<std::string> more;
    for (int i = 1; i < ROWS; i += 3) {
        more.push_back("bmc.I" + num(i));
    }
    list(more);
    EXPECT_EQ(errorMessages({file}), expected(1));
}

TEST_F(PageReadsTest, DdsChipsUsedByCsrObjectKeysAndAfterARewrite) {
    std::vector<std::string> files;
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            files.push_back("vendor/A/Chip/Chip" + num(i) + ".dds");
            ws_.exec("INSERT INTO dds_file_parser (FilePath, BaseName, FileType) VALUES (?, ?, 'Chip')",
                     {files.back(), "Chip" + num(i)});
        }
    });
    base::util::domain::SqlContext csr;
    for (int i = 0; i < ROWS; i += 2) {
        csr.appendInsert(base::util::domain::WhereData{{"FileId", "csr" + num(i)},
                                                       {"BaseName", "csr" + num(i)},
                                                       {"Objects", R"({"Chip)" + num(i) + R"(_1":{},"Other_2":{}})"}});
    }
    // Near misses: a longer class name, the name only inside a value, a text that is no object.
    csr.appendInsert(
        base::util::domain::WhereData{{"FileId", "miss1"}, {"BaseName", "miss1"}, {"Objects", R"({"Chip1x_1":{}})"}});
    csr.appendInsert(base::util::domain::WhereData{
        {"FileId", "miss2"}, {"BaseName", "miss2"}, {"Objects", R"({"Ref_1":{"to":"Chip3"}})"}});
    csr.appendInsert(
        base::util::domain::WhereData{{"FileId", "miss3"}, {"BaseName", "miss3"}, {"Objects", R"(["Chip5_1"])"}});
    ASSERT_TRUE(base::dao::parse_table::CsrParserDao(ws_.user()).insert(csr).errorCode);
    makeTask("dds", "rule_dds_04");

    auto expected = [&files](int below) {
        std::multimap<std::string, std::string> out;
        for (int i = 1; i < ROWS; i += 2) {
            if (i >= below) {
                out.emplace(files[static_cast<std::size_t>(i)], "{}");
            }
        }
        return out;
    };
    EXPECT_EQ(run(files), expected(0));

    base::util::domain::SqlContext more;
    for (int i = 1; i < ROWS / 2; i += 2) {
        more.appendInsert(base::util::domain::WhereData{{"FileId", "late" + num(i)},
                                                        {"BaseName", "late" + num(i)},
                                                        {"Objects", R"({"Chip)" + num(i) + R"(_7":{}})"}});
    }
    ASSERT_TRUE(base::dao::parse_table::CsrParserDao(ws_.user()).insert(more).errorCode);
    EXPECT_EQ(run(files), expected(ROWS / 2));

    // CSR files parsed again between two runs: the classes of the deleted rows no longer count, those of the
    // rows that take their place do.
    const base::dao::parse_table::CsrParserDao dao(ws_.user());
    ASSERT_TRUE(dao.deleteData(base::util::domain::WhereData{{"FileId", "csr0"}}).errorCode);
    ASSERT_TRUE(dao.deleteData(base::util::domain::WhereData{{"FileId", "late1"}}).errorCode);
    base::util::domain::SqlContext again;
    again.appendInsert(
        base::util::domain::WhereData{{"FileId", "late3"}, {"BaseName", "late3"}, {"Objects", R"({"Chip61_7":{}})"}});
    ASSERT_TRUE(dao.insert(again).errorCode);
    std::multimap<std::string, std::string> reparsed = expected(ROWS / 2);
    reparsed.emplace(files[0], "{}");
    reparsed.emplace(files[1], "{}");
    reparsed.emplace(files[3], "{}");
    reparsed.erase(files[61]);
    EXPECT_EQ(run(files), reparsed);
}

}  // namespace

namespace {

// A property of the app whose value refers to the type definition (an empty name: a property of no type).
void addProperty(test::TestWorkspace& ws, const std::string& app, const std::string& def, const std::string& value) {
    base::dao::BaseDao props(ws.user());
    props.tableName = "mds_model_prop_parser";
    base::util::domain::SqlContext row;
    row.appendInsert(base::util::domain::WhereData{
        {"FilePath", app + "/mds/model.json"},
        {"AppName", app},
        {"ClassName", "C"},
        {"DataKey", "P" + def},
        {"DataValue", value.empty() ? R"({"$ref": "types.json#/defs/)" + def + R"("})" : value}});
    ASSERT_TRUE(props.insert(row).errorCode);
}

}  // namespace

// One source row per type definition: the properties of the row's app are read and parsed once for all of
// them, and again after they are written; an app one of whose properties is no JSON object fails each of
// its own rows and no other app's.
TEST_F(PageReadsTest, MdsTypesReferencedByTheAppsPropertiesAcrossPagesAndAfterARewrite) {
    const std::string file = "sensor_app/mds/types.json";
    const std::string otherFile = "fan_app/mds/types.json";
    ws_.inTransaction([&] {
        for (int i = 0; i < ROWS; ++i) {
            for (const auto& [path, app] : {std::pair{file, "sensor_app"}, std::pair{otherFile, "fan_app"}}) {
                ws_.exec("INSERT INTO mds_types_parser (FilePath, AppName, DefName, DefsData) VALUES (?, ?, ?, ?)",
                         {path, app, "T" + num(i), R"({"T)" + num(i) + R"(": {"type": "object"}})"});
            }
        }
    });
    for (int i = 0; i < ROWS; i += 2) {
        addProperty(ws_, "sensor_app", "T" + num(i), "");
    }
    addProperty(ws_, "fan_app", "", "not json");
    makeTask("mds", "rule_mds_10");
    auto expected = [](const std::function<bool(int)>& referenced) {
        std::multiset<std::string> out;
        for (int i = 0; i < ROWS; ++i) {
            if (!referenced(i)) {
                out.insert("APP sensor_app的自定义类型T" + num(i) + "未被任何模型属性或在用的类型引用");
            }
        }
        return out;
    };
    EXPECT_EQ(errorMessages({file, otherFile}), expected([](int i) { return i % 2 == 0; }));
    for (int i = 1; i < ROWS; i += 4) {
        addProperty(ws_, "sensor_app", "T" + num(i), "");
    }
    EXPECT_EQ(errorMessages({file, otherFile}), expected([](int i) { return i % 2 == 0 || i % 4 == 1; }));
}
