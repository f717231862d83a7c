// What a run reports can be taken as it stands: a manifest run names each finding once, under its file's
// real path; a model whose parse failed, a rule that threw on a row, a pattern that does not compile and a
// file changed while the run read it leave no invented findings and no complete-looking run behind: the
// run ends incomplete (exit 2) and says what failed on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using namespace test::cli;

namespace {

std::string ruleName(const fs::path& consCheck, const std::string& ruleId) {
    return FastJsonObject(consCheck, true).getChild(ruleId).getString("name");
}

std::string shippedRuleName(const std::string& ruleId) {
    return ruleName(fs::path(KESTREL_BIN_DIR) / "data" / "cons_check.json", ruleId);
}

std::vector<FastJsonObject> records(const fs::path& home) {
    const std::string text = test::readFile(issuesFile(home));
    const auto [ok, array] = FastJsonArray::tryParse(text);
    EXPECT_TRUE(ok) << text;
    return array.toObjectArrayList();
}

// filepath -> how many records name it.
std::map<std::string, int> countsByFile(const std::vector<FastJsonObject>& found) {
    std::map<std::string, int> counts;
    for (const FastJsonObject& r : found) {
        ++counts[r.getString("filepath")];
    }
    return counts;
}

class CheckTrustTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }

    RunResult check(const fs::path& program, const ProductCopy& p, const std::string& repo,
                    std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"check", "-r", repo.empty() ? p.root().string() : p.repo(repo).string(), "-d",
                                      p.root().string()};
        args.insert(args.end(), more.begin(), more.end());
        return runProgram(program, args, home_.path());
    }

    test::TempDir home_;
};

// The manifest repository is the whole workspace folder, so every app's MDS files lie inside its folder
// too: they are still reported once, by the app that holds them.
TEST_F(CheckTrustTest, ManifestRunNamesEachMdsAndFactoryFindingOnceUnderItsFile) {
    struct Case {
        const char* fault;
        const char* ruleId;
        const char* filepath;
    };
    const Case cases[] = {
        {"factory_device_interface_not_in_dds", "rule_factory_04", "sensor_app/mds/factory.json"},
        {"factory_property_undefined", "rule_factory_02", "sensor_app/mds/factory.json"},
        {"mds_class_path_not_in_tree", "rule_mds_04", "sensor_app/mds/model.json"},
        {"mds_types_unreferenced", "rule_mds_10", "sensor_app/mds/types.json"},
        {"mds_required_own_path", "rule_mds_02", "sensor_app/mds/service.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ProductCopy twin;
        twin.overlay(c.fault);
        const RunResult r = check(installedProgram(), twin, "", {"-m", "true"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FastJsonObject> found = records(home_.path());
        EXPECT_EQ(countsByFile(found), (std::map<std::string, int>{{c.filepath, 1}}))
            << test::readFile(issuesFile(home_.path()));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].getString("rule"), shippedRuleName(c.ruleId));
    }
}

// DDS files behind a link are refused, so the DDS parse fails: the rules that look DDS objects up report
// nothing (rather than every interface and declaration as unused), and the run names the failed model.
TEST_F(CheckTrustTest, AFailedParseLeavesTheRulesThatReadItSilent) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs{
        {"", {"-m", "true"}},
        {"mdb_interface", {}},
        {"sensor_app", {}},
    };
    for (const auto& [repo, more] : runs) {
        SCOPED_TRACE(repo.empty() ? "manifest" : repo);
        const ProductCopy product;
        const test::TempDir elsewhere;
        fs::rename(product.repo("vpd") / "vendor", elsewhere.path() / "vendor");
        fs::create_directory_symlink(elsewhere.path() / "vendor", product.repo("vpd") / "vendor");
        const RunResult r = check(installedProgram(), product, repo, more);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("Failed to refresh the parse data of dds"), std::string::npos) << r.err;
        for (const FastJsonObject& found : records(home_.path())) {
            EXPECT_EQ(found.getString("errorMessage").find("DDS"), std::string::npos) << found.toString();
        }
    }
}

// A rule that throws (a DDS rule on its empty suggestion template, for the row it would report) has that
// row skipped, and the run says so with the rule and the file, as it names a file it could not read.
TEST_F(CheckTrustTest, ARuleThatThrowsOnARowMakesTheRunIncomplete) {
    struct Case {
        const char* ruleId;
        const char* fault;
        const char* repo;  // "" = the whole product as the manifest repository
        const char* file;  // as the failure names it
    };
    const char* const lm75 = "vendor/Norvane/General/Chip/Lm75.dds";
    const Case cases[] = {
        {"rule_dds_01", "dds_schema_version_invalid", "vpd", lm75},
        {"rule_dds_01", "dds_schema_version_invalid", "", lm75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.repo == '\0' ? "manifest" : c.repo);
        const PrivateInstall install;
        const fs::path consCheck = install.path("data/cons_check.json");
        FastJsonObject rules(consCheck, true);
        FastJsonObject rule = rules.getChild(c.ruleId);
        rule.put("repairSugTemplate", FastJsonArray());
        rules.put(c.ruleId, rule);
        std::ofstream(consCheck, std::ios::trunc) << rules.toJsonString();
        const ProductCopy twin;
        twin.overlay(c.fault);
        const RunResult r =
            check(install.program(), twin, c.repo,
                  *c.repo == '\0' ? std::vector<std::string>{"-m", "true"} : std::vector<std::string>{});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(c.ruleId) + " failed on "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        const std::string name = ruleName(consCheck, c.ruleId);
        for (const FastJsonObject& found : records(home_.path())) {
            EXPECT_NE(found.getString("rule"), name) << found.toString();
        }
    }
}

// A property pattern that is no valid expression is not a finding about the default: the rule fails for
// the file and the run is incomplete, naming it.
TEST_F(CheckTrustTest, APatternThatDoesNotCompileFailsTheRule) {
    for (const char* pattern : {"(", "[a-"}) {
        SCOPED_TRACE(pattern);
        const ProductCopy product;
        edit(product.repo("sensor_app") / "mds/model.json",
             "\"Name\": {\n                        \"baseType\": \"String\",",
             std::string("\"Name\": {\"baseType\": \"String\", \"pattern\": \"") + pattern +
                 "\", \"default\": \"abc\",");
        const RunResult r = check(installedProgram(), product, "sensor_app");
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("grammar_rule_mds_06"), std::string::npos) << r.err;
        for (const FastJsonObject& found : records(home_.path())) {
            EXPECT_EQ(found.getString("errorMessage").find("pattern:"), std::string::npos) << found.toString();
        }
    }
}

// A user extension rule whose plug-in rewrites model.json while the run reads it: the run's findings may
// be of two versions, so it ends incomplete and names the file; with the plug-in leaving it alone, the run
// is complete.
TEST_F(CheckTrustTest, AFileChangedWhileTheRunReadsItIsNamed) {
    const fs::path plugins = home_.path() / "bmc_kestrel" / "var" / "plugins";
    fs::create_directories(plugins / "src");
    fs::create_directories(plugins / "rule_definition");
    std::ofstream(plugins / "rule_definition" / "grammar_check.json")
        << R"({"oem_rule_mds_001": {"category": "MDS", "alarmLevel": "一般", "name": "改写", )"
        << R"("mainErrorTemplate": "改写", "repairSugTemplate": ["改写"]}})";
    std::ofstream(plugins / "src" / "oem_rule_mds_001.py") << R"(import os


def check(context):
    if not os.path.exists(os.path.join(context["root"], "edit_during_check")):
        return []
    for f in context["files"]:
        if f["path"].endswith("mds/model.json"):
            with open(f["path"], "a") as out:
                out.write("\n")
    return []
)";
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "leaving alone");
        const ProductCopy product;
        if (editing) {
            std::ofstream(product.root() / "edit_during_check") << "";
        }
        for (const char* repo : {"sensor_app", ""}) {
            SCOPED_TRACE(*repo == '\0' ? "manifest" : repo);
            const RunResult r =
                check(installedProgram(), product, repo,
                      *repo == '\0' ? std::vector<std::string>{"-m", "true"} : std::vector<std::string>{});
            const std::string named =
                "changed while the check ran: " + (product.repo("sensor_app") / "mds/model.json").string();
            if (editing) {
                EXPECT_EQ(r.exitCode, 2) << r.err;
                EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find("changed while the check ran: "), r.err.rfind("changed while the check ran: "))
                    << "only the one file: " << r.err;
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(r.err.find("changed while"), std::string::npos) << r.err;
            }
            EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
        }
    }
}

}  // namespace
