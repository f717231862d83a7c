// The pure helpers of the server models: stored time forms, data-path translation, the rule search,
// class-name lookup, log-line records and the workspace name rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "server/model/base_model.h"
#include "server/model/consistency_model.h"
#include "server/model/manifest_model.h"
#include "server/model/workspace_model.h"
#include "support/test_env.h"

namespace {

using base::util::json::FastJsonObject;
using server::model::BaseModel;
using server::model::ConsistencyModel;
using server::model::WorkspaceModel;

TEST(FormatCreateTime, BothStoredFormsAndRefusals) {
    struct Case {
        std::string stored;
        std::string shown;  // "" = refused
    };
    const std::vector<Case> cases = {
        {"20261219081530", "2026-12-19 08:15:30"},
        {"2026-12-19 08:15:30.123", "2026-12-19 08:15:30"},
        {"2026-12-19 08:15:30", "2026-12-19 08:15:30"},
        {"2026121908153", ""},
        {"2026121908153x", ""},
        {"2026/12/19 08:15:30", ""},
        {"2026-12-19 08:15:30.", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        if (c.shown.empty()) {
            EXPECT_ANY_THROW(server::model::formatCreateTime(c.stored)) << c.stored;
        } else {
            EXPECT_EQ(server::model::formatCreateTime(c.stored), c.shown) << c.stored;
        }
    }
}

TEST(TranslateDataPath, OnlyCsrBelowVpdOnASouthRebuildBranch) {
    // The file lies below vendor only: the one layout where the path is translated.
    const test::TempDir vendor;
    vendor.write("vendor/a/b.sr", "{}");
    vendor.write("vendor/a/b.dds", "{}");
    const std::string v = vendor.str();
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", true, v), "vpd/vendor/a/b.sr");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/vendor/a/b.sr", true, v), "vpd/vendor/a/b.sr");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", false, v), "vpd/a/b.sr");
    EXPECT_EQ(server::model::translateDataPath("dds", "vpd/a/b.dds", true, v), "vpd/a/b.dds");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpdx/a.sr", true, v), "vpdx/a.sr");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/../a/b.sr", true, v), "vpd/a/../a/b.sr");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", true, ""), "vpd/a/b.sr");
    // The file lies at the repository root (where the CSR listing finds it), or at both places: the path
    // names the file at the root.
    const test::TempDir root;
    root.write("a/b.sr", "{}");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", true, root.str()), "vpd/a/b.sr");
    root.write("vendor/a/b.sr", "{}");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", true, root.str()), "vpd/a/b.sr");
    // A link below vendor is no file there.
    const test::TempDir linked;
    const std::filesystem::path target = linked.write("elsewhere/b.sr", "{}");
    std::filesystem::create_directories(linked.path() / "vendor" / "a");
    std::filesystem::create_symlink(target, linked.path() / "vendor" / "a" / "b.sr");
    EXPECT_EQ(server::model::translateDataPath("csr", "vpd/a/b.sr", true, linked.str()), "vpd/a/b.sr");
}

TEST(SearchInRuleList, QueryModelAndAlarmCombine) {
    const FastJsonObject catalogue(R"({
        "c1": {"errorInfluence": "bus broken", "modelEn": "csr", "alarmEn": "high"},
        "c2": {"errorInfluence": "value lost", "modelEn": "csr", "alarmEn": "low"},
        "m1": {"errorInfluence": "bus broken", "modelEn": "mds", "alarmEn": "high"},
        "d1": {"errorInfluence": "other", "modelEn": "dds", "alarmEn": "high"}
    })");
    const auto search = [&](const std::string& q, const std::vector<std::string>& models,
                            const std::vector<std::string>& alarms) {
        const auto ids = ConsistencyModel::searchInRuleList(catalogue, q, models, alarms);
        return std::set<std::string>(ids.begin(), ids.end());
    };
    EXPECT_EQ(search("", {"csr"}, {"high"}), (std::set<std::string>{"c1"}));
    EXPECT_EQ(search("nothing", {"csr"}, {}), (std::set<std::string>{"c1", "c2"}));
    // A query matching only rules of another model gives nothing.
    EXPECT_EQ(search("other", {"csr"}, {}), (std::set<std::string>{}));
    EXPECT_EQ(search("bus", {}, {}), (std::set<std::string>{"c1", "m1"}));
    EXPECT_EQ(search("bus", {"mds"}, {"high"}), (std::set<std::string>{"m1"}));
    EXPECT_EQ(search("Bus", {}, {}), (std::set<std::string>{}));
    EXPECT_EQ(search("", {}, {}), (std::set<std::string>{}));
    // Every filter narrows: a list that leaves no rule is no list left out.
    EXPECT_EQ(search("bus", {"dds"}, {"high"}), (std::set<std::string>{}));
    EXPECT_EQ(search("bus", {"bogus"}, {}), (std::set<std::string>{}));
    EXPECT_EQ(search("", {"bogus"}, {"high"}), (std::set<std::string>{}));
    EXPECT_EQ(search("bus", {}, {"medium"}), (std::set<std::string>{}));
}

TEST(FindClassName, KeysAndLookup) {
    const FastJsonObject model(R"({"A": {}, "": {}, "B": {}})");
    const auto all = BaseModel::findClassName(model);
    EXPECT_TRUE(all.errorCode);
    EXPECT_EQ(all.data, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(all.count, 2);
    EXPECT_EQ(BaseModel::findClassName(model, "B").count, 1);
    EXPECT_TRUE(BaseModel::findClassName(model, "B").data.empty());
    EXPECT_EQ(BaseModel::findClassName(model, "b").count, 0);
    EXPECT_EQ(BaseModel::findClassName(FastJsonObject()).count, 0);
}

TEST(FormatErrorMsg, TextDropsEmptyLinesListKeepsThem) {
    const auto records = server::model::formatErrorMsg("plain\n\nERROR: broken\n", "get_deploy_log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].toString(), R"({"info_type":"info","info_msg":"plain","info_name":"get_deploy_log"})");
    EXPECT_EQ(records[1].toString(),
              R"({"info_type":"error","info_msg":"ERROR: broken","info_name":"get_deploy_log"})");
    EXPECT_TRUE(server::model::formatErrorMsg("", "x").empty());
    EXPECT_EQ(server::model::formatErrorMsg(std::vector<std::string>{"a", "", "b"}, "x").size(), 3u);
}

TEST(FormatErrorMsg, RemoteCredentialsInToolOutputAreMasked) {
    const auto records =
        server::model::formatErrorMsg("ERROR: fetch https://user:s3cret@git.example/x.git failed\n", "get_deploy_log");
    ASSERT_EQ(records.size(), 1u);
    const std::string text = records[0].toString();
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_NE(text.find("git.example/x.git failed"), std::string::npos) << text;
}

TEST(ValidateWorkspaceName, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"a.b_c", true},
        {"", false},
        {"._.", false},
        {"a b", false},
        {"a-b", false},
        {"é", false},
        {"..", false},
        {"x/y", false},
        {"9", true},
    };
    EXPECT_THROW(WorkspaceModel::validateWorkspaceName(std::string("a\0b", 3)),
                 base::common::http::BadRequestException);
    for (const auto& [name, ok] : cases) {
        if (ok) {
            EXPECT_NO_THROW(WorkspaceModel::validateWorkspaceName(name)) << name;
        } else {
            try {
                WorkspaceModel::validateWorkspaceName(name);
                ADD_FAILURE() << "accepted " << name;
            } catch (const base::common::http::BadRequestException& e) {
                EXPECT_EQ(std::string(e.what()), "工作空间名称'" + name + "'不符合规范");
            }
        }
    }
}

}  // namespace
