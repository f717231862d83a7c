// The built kestrel-check over the vpd repository of the fixture product and of broken twins with one
// fault at each kind of node these rules are bound to: the topology, its anchor, "Objects" and an object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using test::cli::installedProgram;
using test::cli::issuesFile;
using test::cli::ProductCopy;
using test::cli::runProgram;

// What the single issue of a twin must hold. The ruleId is a key of the rule file; the test turns
// it into the rule's display name before comparing, since the record's "rule" field carries the
// name.
struct Record {
    std::string ruleId;
    std::string error;
    std::string suggestion;
};

class CsrTopologyCheckCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }

    // Every call works on a new product copy, so a fault laid over one copy cannot reach the next
    // run; an empty fault checks the product as it is. The records are read from the issues file
    // under home_, not from the program's output.
    std::vector<FastJsonObject> checkVpd(const std::string& fault) const {
        const ProductCopy product;
        if (!fault.empty()) {
            // The twin is merged over the copy: files it lacks stay as they were, and without
            // overwrite_existing the copy would throw at a file present in both trees.
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault, product.root(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        const test::cli::RunResult r =
            runProgram(installedProgram(), {"check", "-r", product.repo("vpd").string(), "-d", product.root().string()},
                       home_.path());
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void. The twins pass through here too, so a run that finds issues must also exit with 0.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto [ok, array] = FastJsonArray::tryParse(test::readFile(issuesFile(home_.path())));
        EXPECT_TRUE(ok);
        return array.toObjectArrayList();
    }

    static std::string ruleName(const std::string& ruleId) {
        return FastJsonObject(fs::path(KESTREL_BIN_DIR) / "data" / "complex_rules.json", true)
            .getChild(ruleId)
            .getString("name");
    }

    // Shared by all runs of one test, so the count of one record per twin holds only if a run
    // leaves just its own records in the issues file.
    test::TempDir home_;
};

TEST_F(CsrTopologyCheckCommandTest, CleanProductGivesNoRecord) {
    EXPECT_TRUE(checkVpd("").empty());
}

TEST_F(CsrTopologyCheckCommandTest, TwinsGiveTheirRecords) {
    const std::string topologyHead = "CSR文件（SensorBoard.sr）中的整体拓扑配置";
    const std::string entityHead = "CSR文件（SensorBoard.sr）中的Entity对象配置";
    const std::string nandHead = "CSR文件（SensorBoard.sr）中的NandFlashCtrl_1";
    const std::vector<std::pair<std::string, Record>> twins{
        {"csr_topology_member_class_invalid",
         {"rule_csr_003", topologyHead + "存在如下问题：\n1、拓扑成员的名称不以总线类或芯片类开头：Foo_1",
          "对" + topologyHead + "进行如下修改：\n1、请将拓扑成员Foo_1改为总线类或芯片类开头的名称，或删除"}},
        {"csr_anchor_bus_unused",
         {"rule_csr_005", "CSR文件（SensorBoard.sr）中Anchor的总线未被拓扑或连接器使用：I2c_2",
          "请在CSR文件（SensorBoard.sr）的拓扑中为总线I2c_2挂载芯片或连接器，或从Anchor中删除"}},
        {"csr_entity_repeated",
         {"rule_csr_048", entityHead + "存在如下问题：\n1、以下Entity对象的Id与Instance相同：Entity_Cpu0、Entity_Cpu1",
          "对" + entityHead + "进行如下修改：\n1、请修改Entity_Cpu0、Entity_Cpu1的Id或Instance，使其互不相同"}},
        {"csr_nand_flash_write_protected",
         {"rule_csr_133", nandHead + "存在如下问题：\n1、WriteProtection不是false",
          "对" + nandHead + "进行如下修改：\n1、请将WriteProtection配置为false"}},
    };
    for (const auto& [fault, record] : twins) {
        SCOPED_TRACE(fault);
        const std::vector<FastJsonObject> records = checkVpd(fault);
        // Fatal because records[0] is read next. It leaves the whole test, so after a wrong count
        // the later twins are not tried.
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].getString("rule"), ruleName(record.ruleId));
        EXPECT_EQ(records[0].getString("filepath"), "vpd/SensorBoard.sr");
        EXPECT_EQ(records[0].getString("errorMessage"), record.error);
        EXPECT_EQ(records[0].getString("repairSuggestion"), record.suggestion);
    }
}

}  // namespace
