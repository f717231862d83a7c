// The MDS and factory rules over the broken twins of the fixture product (tests/fixtures/broken/, each
// laid over the product): every consistency rule of the table runs, and each twin gives exactly the one
// finding of the rule that guards its fault, with the shipped texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/task/consistency/strategy/default_check.h"
#include "mds_rule_test_env.h"

namespace {

using base::task::consistency::CheckResultContext;

// One broken twin and the finding expected from it. The fault field does double duty: it selects
// the twin to lay over the product and names the test.
struct TwinCase {
    const char* fault;
    const char* ruleId;
    const char* file;  // relative to the workspace; "" for a finding over several files
    const char* errorMsg;
    const char* repairSugString;
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const TwinCase& twin, std::ostream* os) {
    *os << twin.fault;
}

class MdsFactoryTwinTest : public ::testing::TestWithParam<TwinCase> {};

// Runs the whole table of rules against one twin instead of just the guarding rule, so a fault
// that also trips a second rule fails here, as does a rule that reports something on the unbroken
// part of the product.
TEST_P(MdsFactoryTwinTest, TwinGivesExactlyItsRulesFinding) {
    const TwinCase& c = GetParam();
    // A workspace per test keeps one twin's files and parsed rows away from the next. The order is
    // fixed: choose the product, parse it, then run rules over what the parsers wrote.
    mdstest::MdsRuleWorkspace ws;
    ws.useProduct(c.fault);
    ws.parseEverything();
    std::vector<CheckResultContext> findings;
    for (const auto& strategy : base::task::consistency::strategy::STRATEGY_LIST()) {
        if (!test::isShippedRule(strategy.toString())) {
            continue;  // a check runs configured rules only; the rule checklist test names a missing entry
        }
        const test::RuleRun run = ws.run(strategy.toString());
        // EXPECT lets the loop go on, so one failing rule does not hide the findings of the
        // others. The streamed text is evaluated only on failure, which is when errors has a front
        // element.
        EXPECT_TRUE(run.errors.empty()) << strategy.toString() << ": " << run.errors.front();
        findings.insert(findings.end(), run.findings.begin(), run.findings.end());
    }
    ASSERT_EQ(findings.size(), 1U) << findings.front().ruleId << ": " << findings.front().errorMsg << " / "
                                   << findings.back().ruleId << ": " << findings.back().errorMsg;
    // The assertion above ends the test unless there is exactly one finding, so this element is
    // the whole result.
    const CheckResultContext& finding = findings.front();
    EXPECT_EQ(finding.ruleId, c.ruleId);
    // An empty path in the table skips this comparison. Only the dependency cycle uses that, since
    // its finding covers both fan_app and sensor_app.
    if (std::string(c.file).empty() == false) {
        EXPECT_EQ(finding.filePath, ws.abs(c.file));
    }
    // The texts are compared whole, after the placeholders are filled, so a change of wording in
    // the definitions needs the same change in TWINS.
    EXPECT_EQ(finding.errorMsg, c.errorMsg);
    EXPECT_EQ(finding.repairSugString, c.repairSugString);
    // Only the presence of the link data is checked here. Its exact content is pinned per rule in
    // the row rule tests, with echo templates.
    EXPECT_TRUE(finding.repairSugJson.hasKey("repairSug"));
}

// The expected texts also fix how messages are put together. The first twin fails two checks of
// one entry, giving a single finding with lines "0." and "1."; the cycle twins give a main line
// followed by one line per step, numbered from 1. Paths taken from service.json keep the
// ${ScannerId} form, while class paths appear as :ScannerId, and the rule_mds_02 row shows both.
// Literals split over several lines are joined by the compiler, so only a written \n breaks a
// message.
const TwinCase TWINS[] = {
    {"mds_required_path_unimplemented", "rule_mds_01", "sensor_app/mds/service.json",
     "0. APP sensor_app依赖的接口bmc.vireo.Scanner未在资源协作接口的路径/bmc/vireo/Fans/${FanId}上实现\n"
     "1. APP sensor_app依赖的路径/bmc/vireo/Fans/*上没有任何APP的模型类",
     "请在sensor_app APP的service.json中修改依赖的接口或路径，或在资源协作接口和提供方APP的模型中补充定义"},
    {"mds_required_own_path", "rule_mds_02", "sensor_app/mds/service.json",
     "APP sensor_app依赖了自身模型类路径/bmc/vireo/Scanners/:ScannerId上的接口",
     "请在sensor_app APP中删除对路径/bmc/vireo/Scanners/${ScannerId}的依赖"},
    {"mds_app_dependency_cycle", "rule_mds_03", "",
     "APP之间存在循环依赖：fan_app, sensor_app\n"
     "1、APP fan_app依赖APP sensor_app提供的接口bmc.vireo.Scanner（路径/bmc/vireo/Scanners/:ScannerId）\n"
     "2、APP sensor_app依赖APP fan_app提供的接口bmc.vireo.Fan（路径/bmc/vireo/Fans/:FanId）",
     "请调整fan_app, sensor_app的依赖关系，消除循环依赖"},
    {"mds_class_path_not_in_tree", "rule_mds_04", "sensor_app/mds/model.json",
     "APP sensor_app的模型类路径/bmc/vireo/Pumps/:PumpId在设备树和资源协作接口中都不存在",
     "请在资源协作接口管理中添加路径/bmc/vireo/Pumps/:PumpId，或修改APP sensor_app模型中该类的路径"},
    {"mds_class_interface_undeclared", "rule_mds_05", "sensor_app/mds/model.json",
     "APP sensor_app的接口bmc.vireo.Sensor未在路径/bmc/vireo/Scanners/:ScannerId上声明",
     "请在资源协作接口管理中定义接口bmc.vireo.Sensor并在对应路径上声明，或从模型中删除这些接口"},
    {"mds_interface_property_undefined", "rule_mds_06", "sensor_app/mds/model.json",
     "APP sensor_app模型中接口bmc.vireo.Scanner的属性Gain未在资源协作接口中定义",
     "请在接口bmc.vireo.Scanner中补充属性Gain，或在MDS管理中删除APP sensor_app模型里接口bmc.vireo.Scanner的这些属性"},
    {"mds_interface_unused", "rule_mds_07", "sensor_app/mds/model.json",
     "APP sensor_app模型中的接口bmc.vireo.Cooling未被任何APP依赖、接口映射或CSR同步使用",
     "请在MDS管理中依赖接口bmc.vireo.Cooling，或在接口映射配置中使用这些接口；若不再需要，请在MDS管理中从APP "
     "sensor_app的模型删除"},
    {"mds_class_not_created", "rule_mds_08", "sensor_app/mds/model.json",
     "APP sensor_app模型中路径为/bmc/vireo/Scanners/:ScannerId的类未被本APP的Factory规则创建",
     "请在Factory模型中为APP sensor_app添加创建路径/bmc/vireo/Scanners/:ScannerId对象的规则"},
    {"mds_types_cycle", "rule_mds_09", "sensor_app/mds/types.json",
     "APP sensor_app的自定义类型存在循环引用：ThresholdLink, ThresholdSet\n"
     "1、结构体ThresholdLink的成员Owner引用了结构体ThresholdSet\n"
     "2、结构体ThresholdSet的成员Next引用了结构体ThresholdLink",
     "请在MDS管理中修改APP sensor_app的自定义类型ThresholdLink, ThresholdSet之间的引用关系，消除循环引用"},
    {"mds_types_unreferenced", "rule_mds_10", "sensor_app/mds/types.json",
     "APP sensor_app的自定义类型FanMode未被任何模型属性或在用的类型引用",
     "请在MDS页面中使用或删除APP sensor_app的自定义类型FanMode"},
    {"factory_interface_missing_from_tree", "rule_factory_01", "sensor_app/mds/factory.json",
     "APP sensor_app的类Sensor的Factory规则使用的设备树接口bmc.dev.Fan不存在",
     "请在资源协作接口或设备树中定义接口bmc.dev.Fan，或在Factory页面中修改APP sensor_app类Sensor的Factory规则声明"},
    {"factory_property_undefined", "rule_factory_02", "sensor_app/mds/factory.json",
     "APP sensor_app的类Sensor的Factory规则读取的接口bmc.dev.Sensor.Temperature的属性Mode未定义",
     "请在bmc.dev.Sensor.Temperature中为接口补充属性Mode，或在Factory页面中修改APP sensor_app类Sensor的Factory规则"},
    {"factory_declared_object_unmanaged", "rule_factory_03", "sensor_app/mds/factory.json",
     "APP "
     "sensor_app的类Sensor的Factory规则声明的接口bmc.vireo.Scanner的对象/bmc/vireo/Debug/Scanners/"
     ":ScannerId没有被任何APP的模型类管理",
     "请在MDS管理中为接口bmc.vireo.Scanner的对象路径/bmc/vireo/Debug/Scanners/"
     ":ScannerId添加模型类，或在Factory模型中修改APP "
     "sensor_app类Sensor的Factory规则"},
    {"factory_device_interface_not_in_dds", "rule_factory_04", "sensor_app/mds/factory.json",
     "APP sensor_app的类Scanner的Factory规则声明的设备树接口bmc.dev.Pump未在任何DDS文件中使用",
     "请在DDS管理页面中为对象添加接口bmc.dev.Pump，或在Factory模型中删除APP sensor_app类Scanner的Factory规则中的声明"},
    {"factory_left_join_used_by_create", "rule_factory_05", "sensor_app/mds/factory.json",
     "APP sensor_app的类Sensor的Factory规则中左连接对象limit被创建对象使用",
     "请在Factory模型中将APP sensor_app类Sensor的Factory规则中的对象limit改为内连接，或不再使用该对象"},
};

// The fault is used as the test name, so two rows cannot share a twin, and its name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Twins, MdsFactoryTwinTest, ::testing::ValuesIn(TWINS),
                         [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.fault); });

}  // namespace
