// kestrel-check over broken twins of the product for the CSR property rules: a finding on "Objects" as
// a whole and one on a single object, written as records of the checked repository and of the
// manifest check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Each twin file lands at the same relative path in the copy: vpd/SensorBoard.sr under the twin
// replaces vpd/SensorBoard.sr under product.root(). No folders are created here, so a twin may
// only hold files whose folder the product already has; otherwise copy_file throws and the test
// fails.
void overlay(const ProductCopy& product, const std::string& fault) {
    const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
    for (const auto& entry : fs::recursive_directory_iterator(twin)) {
        if (entry.is_regular_file()) {
            const fs::path target = product.root() / fs::relative(entry.path(), twin);
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

// Records carry a rule's name, not its id, so the expected name is looked up in the rule data
// beside the built program; renaming a rule there needs no change here.
std::string ruleName(const std::string& ruleId) {
    const FastJsonObject rules(fs::path(KESTREL_BIN_DIR) / "data" / "complex_rules.json", true);
    return rules.getChild(ruleId).getString("name");
}

struct Case {
    // Folder name below fixtures/broken.
    const char* fault;
    // One id per expected record: the size is also the expected record count, so a rule that
    // reports twice has to be listed twice.
    std::vector<std::string> ruleIds;
    // Must occur in the errorMessage of every record of the case.
    const char* messagePart;
};

TEST(CsrPropTwinsCheckTest, TwinsGiveTheirRecords) {
    ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first";
    const Case cases[] = {
        {"csr_object_name_invalid", {"rule_csr_010"}, "SensorBoard"},
        {"csr_property_type_mismatch", {"rule_csr_012", "rule_csr_013"}, "SensorNumber"},
    };
    for (const Case& c : cases) {
        for (const bool manifest : {false, true}) {
            SCOPED_TRACE(std::string(c.fault) + (manifest ? " manifest" : " vpd"));
            // A new home and product for each of the four runs, so neither issues.json nor an
            // earlier fault carries over.
            const test::TempDir home;
            const ProductCopy product;
            overlay(product, c.fault);
            std::vector<std::string> args{"check", "-r", (manifest ? product.root() : product.repo("vpd")).string(),
                                          "-d", product.root().string()};
            if (manifest) {
                args.insert(args.end(), {"-m", "true"});
            }
            const RunResult r = runProgram(installedProgram(), args, home.path());
            // Findings alone leave the exit code at 0.
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const auto [ok, records] = FastJsonArray::tryParse(test::readFile(issuesFile(home.path())));
            ASSERT_TRUE(ok);
            const std::vector<FastJsonObject> found = records.toObjectArrayList();
            ASSERT_EQ(found.size(), c.ruleIds.size()) << test::readFile(issuesFile(home.path()));
            std::vector<std::string> rules;
            for (const FastJsonObject& record : found) {
                // The path starts with the repository's folder in both modes, even when vpd itself
                // is what -r names.
                EXPECT_EQ(record.getString("filepath"), "vpd/SensorBoard.sr");
                EXPECT_NE(record.getString("errorMessage").find(c.messagePart), std::string::npos);
                rules.push_back(record.getString("rule"));
            }
            std::vector<std::string> expected;
            for (const std::string& id : c.ruleIds) {
                expected.push_back(ruleName(id));
            }
            // Sorting both sides leaves the record order open while still counting repeated names.
            std::sort(rules.begin(), rules.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(rules, expected);
        }
    }
}

}  // namespace
