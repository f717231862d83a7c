// The repairs of the DDS and tree consistency rules: each takes a finding the real rule made on a broken
// twin of the fixture product, changes the one model file it names, and a second run no longer reports
// it. A finding whose file has moved out of reach (a path leaving the working copy, a link, a missing,
// empty or changed file, a folder) or whose repair data is malformed is refused with every file left as
// it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/task/consistency/strategy/dds/rule_dds01.h"
#include "base/task/consistency/strategy/repair_file.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "support/rule_driver.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;
using test::CheckContext;
using test::CheckResultContext;

// Marks a row whose repair removes the file. It is compared by content through std::string, and
// since it is not JSON it cannot be mistaken for an expected model file.
constexpr char DELETED[] = "deleted";

// One row of the parameterised tests. A row ties a fault to the rule that reports it and to the
// single file whose later state is judged, so the fault must yield exactly one finding; SetUp
// asserts that.
struct RepairCase {
    const char* name;
    const char* fault;  // the broken twin
    const char* ruleId;
    const char* file;      // the file the repair changes, relative to the workspace
    // A null pointer is a third choice: the repair must bring back the content the fixture product
    // has at the same path. Test for null before building a std::string from it.
    const char* expected;  // its content afterwards (any JSON layout), or DELETED
    // Switches on the two refusal checks with an empty and a wrongly typed repair object. A row
    // with false skips them, because its repair does not depend on that data.
    bool usesRepairData;   // the repair reads the finding's repair object
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RepairCase. Without it a failing test would print the struct as raw bytes.
void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

// The product's file of the same name, for repairs that undo exactly what the twin broke.
std::string productFile(const std::string& rel) {
    // Binary mode keeps line ends as stored, since the tests compare whole texts.
    std::ifstream in(test::fixtureProduct() / rel, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that cannot be opened reads as an empty string, the same as an empty file. A test that
// has to tell the two apart must ask the file system, as the check for deleted files does.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry below the folder: file contents, link targets and folders, so a refusal can be shown to
// have changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // The map sorts by path, so two snapshots compare equal whatever order the directory iterator
    // happened to use.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them, and a linked folder would
        // otherwise be recorded as a plain folder. The iterator does not descend into linked
        // folders by default, so their content is not walked through the link.
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "<dir>";
        } else {
            out[rel] = readText(it->path());
        }
    }
    return out;
}

// The answer of one repair.
struct Answer {
    // Filled from the result's errorCode, which despite its name is true on success.
    bool ok;
    std::string msg;
};

// Copies of the findings with their own repair objects (a copied finding shares them otherwise).
std::vector<CheckResultContext> copyOf(const std::vector<CheckResultContext>& findings) {
    std::vector<CheckResultContext> out = findings;
    for (CheckResultContext& finding : out) {
        // Writing the object to text and parsing it again yields one with its own data. Without
        // this step, damage done to a copy would reach found_, which the later steps of the same
        // test still pass to the repair.
        finding.repairJson = FastJsonObject(finding.repairJson.toString());
    }
    return out;
}

// Adds to the rule driver the two halves these tests need: getting findings from a fresh parse,
// and handing findings back to a rule for repair. The halves are separate so a test can alter
// files or findings in between.
class RepairWorkspace : public test::ConsistencyRuleDriver {
  public:
    void parseEverything() {
        // The fatal assertion below needs a function returning void, which is why this is not
        // written inside findings(). A failure there leaves only this function; findings() goes on
        // to run the rule, and the test is still marked as failed.
        parseAll();
        ASSERT_TRUE(parse("csr").ok());
    }
    // The findings of the rule on its own, after a fresh parse.
    std::vector<CheckResultContext> findings(const std::string& ruleId) {
        // Parsing on each call makes a run after a repair judge the files as they are now on disk,
        // not the models read before the repair.
        parseEverything();
        return run(ruleId).findings;
    }
    // Runs the repair on a new rule object and a new context holding just the shipped rule context
    // and the given findings. Nothing is parsed here, so findings may be older than the files,
    // which is what the refusal tests rely on.
    Answer repair(const std::string& ruleId, const std::vector<CheckResultContext>& found) {
        CheckContext context(user());
        context.ruleContext = test::shippedRuleContext(ruleId);
        context.resultContext = found;
        const auto result = newRule(ruleId)->repairExecute(context);
        return {result.errorCode, result.msg};
    }
};

// The repository folder and the path inside it that a finding of the rule names for the repaired file.
std::string repoOf(const std::string& file) {
    return file.substr(0, file.find('/'));
}

// Points the finding at another path below the repaired file's working copy.
void retarget(const std::string& ruleId, CheckResultContext& finding, const std::string& relPath) {
    // This rule's finding can cover several DDS files and names them in the entries of its
    // dataList, while the other rules' repairs are aimed through the finding's own filePath.
    if (ruleId == "rule_device_tree_04") {
        for (const auto& entry : finding.repairJson.getObjectArray("dataList")) {
            // The put goes through a temporary wrapper and relies on it sharing its data with the
            // entry, the same sharing that copyOf has to undo. Call this on a finding from copyOf,
            // or the originals change too.
            FastJsonObject(entry).put("filePath", relPath);
        }
    } else {
        finding.filePath = relPath;
    }
}

const std::vector<RepairCase>& repairCases() {
    // Built on the first call, so the table does not depend on the order in which static objects
    // are initialised. The JSON may be laid out freely because the test parses it and writes it
    // again before comparing.
    static const std::vector<RepairCase> CASES{
        {"DdsSchema", "dds_schema_version_invalid", "rule_dds_01", "vpd/vendor/Norvane/General/Chip/Lm75.dds",
         R"({"Schema": "dds-v1", "Type": "Chip", "DeviceCategory": "TemperatureSensor", "Path": "/bmc/dev/Chip/Lm75",
             "Interfaces": ["bmc.dev.Chip", "bmc.dev.Sensor.Temperature"]})",
         false},
        {"DdsUndefinedInterface", "dds_interface_undefined", "rule_dds_02",
         "vpd/vendor/Norvane/Component/SensorBoard.dds",
         R"({"Schema": "dds-v1", "Type": "Component", "DeviceCategory": "Board", "ID": "SensorBoard",
             "Path": "/bmc/dev/Board/SensorBoard",
             "Objects": {"I2c": {"Path": ":Parent/I2c"},
                         "Lm75": {"Path": ":Parent/I2c/Lm75", "Interfaces": ["bmc.dev.Chip"]}}})",
         true},
        {"DdsComponentWithoutCsr", "dds_component_id_without_csr", "rule_dds_03",
         "vpd/vendor/Norvane/Component/SensorBoard.dds", DELETED, false},
        {"DdsChipUnused", "dds_chip_unused", "rule_dds_04", "vpd/vendor/Norvane/General/Chip/Tmp75.dds", DELETED,
         false},
        {"DdsObjectUnused", "dds_component_object_unused", "rule_dds_05",
         "vpd/vendor/Norvane/Component/SensorBoard.dds", nullptr, true},
        {"DeviceTreeDefsUnreferenced", "device_tree_defs_unreferenced", "rule_device_tree_02",
         "mdb_interface/json/intf/mdb/bmc/dev/Chip.json",
         R"({"bmc.dev.Chip": {"properties": {"Name": {"baseType": "String", "default": ""},
                                             "Address": {"baseType": "U8", "default": 0},
                                             "Mode": {"baseType": "Enum", "$ref": "#/defs/ChipMode"}}},
             "defs": {"ChipMode": {"Normal": 0, "Standby": 1}}})",
         true},
        {"ResourceTreeDefsUnreferenced", "resource_tree_defs_unreferenced", "rule_resource_tree_02",
         "mdb_interface/json/intf/mdb/bmc/vireo/ThermalSubsystem.json",
         R"({"bmc.vireo.ThermalSubsystem": {"properties": {"Health": {"baseType": "Enum", "$ref": "#/defs/HealthState"}}},
             "defs": {"HealthState": {"OK": 0, "Warning": 1, "Critical": 2}}})",
         true},
        {"DeviceTreeUndeclared", "device_tree_intf_undeclared", "rule_device_tree_04",
         "vpd/vendor/Norvane/General/Chip/Lm75.dds", nullptr, true},
        {"ResourceTreeUnused", "resource_tree_intf_unused", "rule_resource_tree_03",
         "mdb_interface/json/intf/mdb/bmc/vireo/Fan.json", "{}", true},
        {"ResourceTreePathUndefined", "resource_tree_path_intf_undefined", "rule_resource_tree_04",
         "mdb_interface/json/path/mdb/bmc/vireo/Scanner.json", nullptr, true},
    };
    return CASES;
}

// Becomes the last part of the test name, so row names must be unique and made of letters, digits
// or underscores.
std::string caseName(const ::testing::TestParamInfo<RepairCase>& info) {
    return info.param.name;
}

// Each test starts with its own workspace holding the row's broken twin and the one finding the
// rule made on it. The tests then change files or copies of the finding and call the repair.
class RuleRepairTest : public ::testing::TestWithParam<RepairCase> {
  protected:
    void SetUp() override {
        env_.useProduct(GetParam().fault);
        found_ = env_.findings(GetParam().ruleId);
        // The tests alter only the front finding, so a second one would stay valid and blur what a
        // refusal was about. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_EQ(found_.size(), 1U) << GetParam().ruleId << " on " << GetParam().fault;
        path_ = env_.ws.root() / GetParam().file;
        ASSERT_TRUE(fs::is_regular_file(path_)) << path_;
    }
    // The repaired file's path as the finding names it (inside its working copy).
    std::string findingPath() const {
        const std::string file = GetParam().file;
        return file.substr(repoOf(file).size() + 1);
    }
    // Asserts the repair of `finding` is refused and nothing below the workspace changed.
    void expectRefused(const std::vector<CheckResultContext>& findings, const std::string& why) {
        // Taken after the caller has prepared its broken state, so only what the repair itself
        // does can show up as a difference. A leftover temporary file would count too, as it adds
        // an entry.
        const auto before = snapshot(env_.ws.root());
        const auto result = env_.repair(GetParam().ruleId, findings);
        EXPECT_FALSE(result.ok) << why << ": " << result.msg;
        EXPECT_FALSE(result.msg.empty()) << why;
        EXPECT_EQ(snapshot(env_.ws.root()), before) << why;
    }

    RepairWorkspace env_;
    // The findings as the rule made them in SetUp. Keep them unchanged: a test that needs damaged
    // findings takes them from copyOf.
    std::vector<CheckResultContext> found_;
    fs::path path_;
};

TEST_P(RuleRepairTest, RepairChangesTheNamedFileAndTheFindingIsGone) {
    const RepairCase& c = GetParam();
    // Takes a new snapshot at each call and drops the repaired file from it. If the repair deleted
    // that file, the erase does nothing, so the same comparison serves both kinds of row.
    const auto others = [&] {
        auto all = snapshot(env_.ws.root());
        all.erase(c.file);
        return all;
    };
    const auto othersBefore = others();

    const auto result = env_.repair(c.ruleId, found_);
    ASSERT_TRUE(result.ok) << result.msg;
    EXPECT_EQ(result.msg, "success");
    EXPECT_EQ(others(), othersBefore) << "only the named file changes";

    if (c.expected != nullptr && std::string(c.expected) == DELETED) {
        // symlink_status does not follow links, so even a dangling link left at this path would
        // count as existing and fail the check.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
    } else {
        const std::string expected = c.expected != nullptr ? std::string(c.expected) : productFile(c.file);
        const std::string text = readText(path_);
        // Written whole in the 4-space form the system writes model files in.
        EXPECT_EQ(text, FastJsonObject(expected).toJsonString() + "\n");
        // An empty object has no member line to look at, as in the row that expects {}. Other
        // files must begin with a brace, a line break, four spaces and a quote, which makes the
        // seven characters compared here.
        if (text != "{}\n") {
            EXPECT_EQ(text.substr(0, 7), "{\n    \"");
        }
    }
    EXPECT_TRUE(env_.findings(c.ruleId).empty()) << "a second run still reports it";
}

TEST_P(RuleRepairTest, RefusalsLeaveEveryFileAsItWas) {
    const RepairCase& c = GetParam();
    // This is the broken twin's text, which still holds what the finding names. Putting it back
    // makes the file repairable again between the steps.
    const std::string original = readText(path_);
    // The target lies outside the repositories but below the workspace root, so the snapshots
    // cover it. It has the same text as the real file, so a repair that did reach it would find
    // what it looks for; a refusal then has to come from the path.
    const fs::path outside = env_.ws.root() / "outside" / path_.filename();
    env_.ws.write("outside/" + path_.filename().string(), original);

    expectRefused({}, "no finding");

    auto traversal = copyOf(found_);
    // Seen from the working copy vpd, "../outside/Lm75.dds" leads to the outside folder beside it,
    // which does exist. The refusal can therefore not be put down to a missing file.
    retarget(c.ruleId, traversal.front(), "../outside/" + path_.filename().string());
    expectRefused(traversal, "a path leaving the working copy");
    EXPECT_EQ(readText(outside), original);

    auto absolute = copyOf(found_);
    retarget(c.ruleId, absolute.front(), outside.string());
    expectRefused(absolute, "an absolute path");

    // The file has to go first, because create_symlink fails when the name is already taken.
    fs::remove(path_);
    fs::create_symlink(outside, path_);
    expectRefused(found_, "the file is a link");
    EXPECT_TRUE(fs::is_symlink(path_));

    // A link in a folder on the way.
    fs::remove(path_);
    env_.ws.write(c.file, original);
    const fs::path folder = path_.parent_path();
    const fs::path moved = env_.ws.root() / "moved";
    // Here the file itself is a regular one again and just its parent folder is a link, so looking
    // at the last part of the path alone would not be enough to refuse it.
    fs::rename(folder, moved);
    fs::create_directory_symlink(moved, folder);
    expectRefused(found_, "a linked folder on the way");
    // Removes the link and not the folder it points to. It must happen before the rename, which
    // puts the real folder back under that name.
    fs::remove(folder);
    fs::rename(moved, folder);
    fs::remove(path_);

    expectRefused(found_, "a missing file");

    fs::create_directory(path_);
    expectRefused(found_, "a folder in place of the file");
    fs::remove(path_);

    // Rows that delete their file are left out of the content checks. For the others the four
    // texts are an empty file, blank space only, JSON that breaks off, and valid JSON whose top
    // level is an array instead of an object.
    if (c.expected == nullptr || std::string(c.expected) != DELETED) {
        for (const char* broken : {"", " \n", "{\"Schema\": ", "[1, 2]"}) {
            env_.ws.write(c.file, broken);
            expectRefused(found_, std::string("file content '") + broken + "'");
        }
    }

    // With the file valid again, the refusals below can come only from the repair data.
    env_.ws.write(c.file, original);
    if (c.usesRepairData) {
        auto noData = copyOf(found_);
        noData.front().repairJson = FastJsonObject();
        expectRefused(noData, "an empty repair object");
        auto wrongType = copyOf(found_);
        FastJsonObject& data = wrongType.front().repairJson;
        // Each key stays in place but now holds the array [1], so the repair meets a value of the
        // wrong kind instead of a missing one. The empty object above covers the missing case.
        for (const std::string& key : data.getKeys()) {
            base::util::json::FastJsonArray numbers;
            numbers.add(1);
            data.put(key, numbers);
        }
        expectRefused(wrongType, "repair data of the wrong kind");
    }
    EXPECT_EQ(readText(path_), original);
}

// The finding is stale after the first repair: in the deleting rows its file is gone, in the
// others the content no longer matches. The repair has to refuse instead of reporting success for
// doing nothing.
TEST_P(RuleRepairTest, ASecondRepairOfTheSameFindingIsRefused) {
    const RepairCase& c = GetParam();
    ASSERT_TRUE(env_.repair(c.ruleId, found_).ok);
    expectRefused(found_, "the file no longer holds what the finding names");
}

// Runs each TEST_P above once per row, under names such as
// Rules/RuleRepairTest.ASecondRepairOfTheSameFindingIsRefused/DdsSchema. A new row in
// repairCases() needs no further registration.
INSTANTIATE_TEST_SUITE_P(Rules, RuleRepairTest, ::testing::ValuesIn(repairCases()), caseName);

// The first finding's list of names, as the list-driven repairs read it.
TEST(RepairFindingList, AnswersTheFirstFindingsListOrWhatIsWrong) {
    using base::task::consistency::strategy::RepairFile;
    struct Case {
        const char* name;
        std::vector<const char*> repairJsons;  // one finding each
        bool ok;
        std::string msg;
        std::vector<std::string> names;
    };
    // A missing list and a value that is no list share one message, while an empty list and a list
    // with a non-text entry have their own. The last row shows that a second finding's list is not
    // merged in: the answer is A and B, without C.
    const std::vector<Case> cases = {
        {"no finding", {}, false, "no finding to repair", {}},
        {"no list", {R"({"other":["a"]})"}, false, "the repair data has no defsList list", {}},
        {"not a list", {R"({"defsList":"a"})"}, false, "the repair data has no defsList list", {}},
        {"empty list", {R"({"defsList":[]})"}, false, "the repair data's defsList list is empty", {}},
        {"not texts",
         {R"({"defsList":["a",1]})"},
         false,
         "the repair data's defsList holds a value that is no text",
         {}},
        {"first finding only", {R"({"defsList":["A","B"]})", R"({"defsList":["C"]})"}, true, "success", {"A", "B"}},
    };
    base::common::users::User user("repair-finding-list-test");
    for (const Case& c : cases) {
        CheckContext context(user);
        for (const char* json : c.repairJsons) {
            CheckResultContext finding;
            finding.repairJson = FastJsonObject(std::string(json));
            context.resultContext.push_back(finding);
        }
        const CheckResultContext* finding = nullptr;
        // Starts with a leftover value so that the success row also proves the list is replaced
        // and not appended to: the result must be A, B and not stale, A, B.
        std::vector<std::string> names{"stale"};
        const auto answer = RepairFile::findingList(context, "defsList", finding, names);
        EXPECT_EQ(answer.errorCode, c.ok) << c.name;
        EXPECT_EQ(answer.msg, c.msg) << c.name;
        // The pointer must refer to the element inside the context, not to a copy, so it is valid
        // only while that vector is left alone. It is set even when the list is refused, and stays
        // null only without a finding.
        EXPECT_EQ(finding, c.repairJsons.empty() ? nullptr : &context.resultContext.front()) << c.name;
        // On a refusal the content of names is not checked, so callers should not count on it.
        if (c.ok) {
            EXPECT_EQ(names, c.names) << c.name;
        }
    }
}

// The first finding's named text, as the repairs of one interface or object read it.
TEST(RepairFindingText, AnswersTheFirstFindingsTextOrWhatIsWrong) {
    using base::task::consistency::strategy::RepairFile;
    struct Case {
        const char* name;
        std::vector<const char*> repairJsons;  // one finding each
        bool ok;
        std::string msg;
        std::string text;
    };
    // The caller supplies this message, and it comes back unchanged both for an absent text and
    // for an empty one. Having no finding at all is answered with a fixed message instead.
    const std::string missing = "the repair data names no interface";
    const std::vector<Case> cases = {
        {"no finding", {}, false, "no finding to repair", ""},
        {"no text", {R"({"other":"a"})"}, false, missing, ""},
        {"empty text", {R"({"intfName":""})"}, false, missing, ""},
        {"first finding only", {R"({"intfName":"A"})", R"({"intfName":"B"})"}, true, "success", "A"},
    };
    base::common::users::User user("repair-finding-text-test");
    for (const Case& c : cases) {
        CheckContext context(user);
        for (const char* json : c.repairJsons) {
            CheckResultContext finding;
            finding.repairJson = FastJsonObject(std::string(json));
            context.resultContext.push_back(finding);
        }
        const CheckResultContext* finding = nullptr;
        // As with the list, a leftover value shows that success overwrites the output.
        std::string text = "stale";
        const auto answer = RepairFile::findingText(context, "intfName", missing, finding, text);
        EXPECT_EQ(answer.errorCode, c.ok) << c.name;
        EXPECT_EQ(answer.msg, c.msg) << c.name;
        // An absent or empty text still leaves the pointer on the first finding; it is null only
        // when the context has none.
        EXPECT_EQ(finding, c.repairJsons.empty() ? nullptr : &context.resultContext.front()) << c.name;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
}

TEST(DdsVpdFilePath, JoinsTheFirstFindingBelowTheVpdWorkingCopy) {
    RepairWorkspace env;
    env.useProduct();
    base::task::consistency::strategy::dds::RuleDds01 rule(env.user());
    struct Case {
        std::vector<std::string> paths;  // the findings' file paths
        std::string expected;            // "" when the call must throw
    };
    const std::string vpd = (env.ws.root() / "vpd").string();
    // Only the first path counts, and the file need not exist, so this is a join with a check on
    // the path. In "vendor/../../x.dds" the first step up returns to vpd and the second leaves it,
    // so it must throw although it does not begin with "..".
    for (const Case& c : std::vector<Case>{
             {{"vendor/Norvane/General/Chip/Lm75.dds", "other.dds"}, vpd + "/vendor/Norvane/General/Chip/Lm75.dds"},
             {{"not/yet/there.dds"}, vpd + "/not/yet/there.dds"},
             {{}, ""},
             {{""}, ""},
             {{"../mdb_interface/json"}, ""},
             {{"vendor/../../x.dds"}, ""},
         }) {
        CheckContext context(env.user());
        for (const std::string& p : c.paths) {
            CheckResultContext finding;
            finding.filePath = p;
            context.resultContext.push_back(finding);
        }
        // Calling front() on an empty vector is undefined, so the row without findings gets a
        // label of its own.
        const std::string shown = c.paths.empty() ? "<none>" : c.paths.front();
        if (c.expected.empty()) {
            EXPECT_THROW(rule.getVpdFilePath(context), std::runtime_error) << shown;
        } else {
            EXPECT_EQ(rule.getVpdFilePath(context), c.expected) << shown;
        }
    }
}

TEST(DdsInterfaceRepair, RemovesEveryListingOfAnUndefinedInterfaceAtTheTopLevel) {
    RepairWorkspace env;
    env.useProduct();
    const std::string chip = "vpd/vendor/Norvane/General/Chip/Lm75.dds";
    // The undefined interface is listed twice with a valid one in between, yet the rule makes one
    // finding. The repair has to remove both listings, after which the chip equals the product's
    // file again.
    env.ws.write(chip, R"({"Schema": "dds-v1", "Type": "Chip", "DeviceCategory": "TemperatureSensor",
        "Path": "/bmc/dev/Chip/Lm75",
        "Interfaces": ["bmc.dev.Chip", "bmc.dev.Nope", "bmc.dev.Sensor.Temperature", "bmc.dev.Nope"]})");
    const auto found = env.findings("rule_dds_02");
    ASSERT_EQ(found.size(), 1U);
    ASSERT_TRUE(env.repair("rule_dds_02", found).ok);
    EXPECT_EQ(readText(env.ws.root() / chip), FastJsonObject(productFile(chip)).toJsonString() + "\n");
    EXPECT_TRUE(env.findings("rule_dds_02").empty());
}

// The factory-declaration repair changes every DDS file that uses the interface: the chip's own list and
// the list of the component's object; one file that no longer fits stops it before anything is written.
class DeclarationRepairTest : public ::testing::Test {
  protected:
    static constexpr char CHIP[] = "vpd/vendor/Norvane/General/Chip/Lm75.dds";
    static constexpr char BOARD[] = "vpd/vendor/Norvane/Component/SensorBoard.dds";

    void SetUp() override {
        env_.useProduct("device_tree_intf_undeclared");
        // The twin's board is replaced by one whose object also lists bmc.dev.Fan, so that the
        // single finding carries two dataList entries, one for each file. This must be written
        // before the rule runs, or the finding would not include it.
        env_.ws.write(BOARD, R"({"Schema": "dds-v1", "Type": "Component", "ID": "SensorBoard",
            "Objects": {"I2c": {"Path": ":Parent/I2c"},
                        "Lm75": {"Path": ":Parent/I2c/Lm75",
                                 "Interfaces": ["bmc.dev.Chip", "bmc.dev.Fan", "bmc.dev.Sensor.Temperature"]}}})");
        found_ = env_.findings("rule_device_tree_04");
        ASSERT_EQ(found_.size(), 1U);
        ASSERT_EQ(found_.front().repairJson.getFastJsonArray("dataList").size(), 2);
    }

    RepairWorkspace env_;
    std::vector<CheckResultContext> found_;
};

TEST_F(DeclarationRepairTest, RemovesTheInterfaceFromTheChipAndFromTheComponentObject) {
    const auto result = env_.repair("rule_device_tree_04", found_);
    ASSERT_TRUE(result.ok) << result.msg;
    EXPECT_EQ(readText(env_.ws.root() / CHIP), FastJsonObject(productFile(CHIP)).toJsonString() + "\n");
    // The expected text is the board from SetUp without bmc.dev.Fan; the two other interfaces keep
    // their order and the I2c object is untouched.
    EXPECT_EQ(readText(env_.ws.root() / BOARD),
              FastJsonObject(R"({"Schema": "dds-v1", "Type": "Component", "ID": "SensorBoard",
                  "Objects": {"I2c": {"Path": ":Parent/I2c"},
                              "Lm75": {"Path": ":Parent/I2c/Lm75",
                                       "Interfaces": ["bmc.dev.Chip", "bmc.dev.Sensor.Temperature"]}}})")
                      .toJsonString() +
                  "\n");
    EXPECT_TRUE(env_.findings("rule_device_tree_04").empty());
}

TEST_F(DeclarationRepairTest, OneFileThatNoLongerFitsLeavesBothUnwritten) {
    // Two breakages hit the board and two the chip, so whichever file the repair takes first, some
    // case fails on the other one. Two leave readable JSON that no longer fits the finding, and
    // two leave a file that is missing or cannot be parsed. They are stored as functions so each
    // runs after the restore in the loop.
    const std::vector<std::pair<std::string, std::function<void()>>> breakages{
        {"component object gone",
         [&] { env_.ws.write(BOARD, R"({"Schema": "dds-v1", "Type": "Component", "Objects": {}})"); }},
        {"chip no longer lists it",
         [&] { env_.ws.write(CHIP, R"({"Schema": "dds-v1", "Type": "Chip", "Interfaces": ["bmc.dev.Chip"]})"); }},
        {"chip file missing", [&] { env_.ws.remove(CHIP); }},
        {"component not JSON", [&] { env_.ws.write(BOARD, "{"); }},
    };
    const std::string chip = readText(env_.ws.root() / CHIP);
    const std::string board = readText(env_.ws.root() / BOARD);
    for (const auto& [what, breakIt] : breakages) {
        // Both files are put back before each breakage, so every case has exactly one faulty file
        // and the other could still be repaired.
        env_.ws.write(CHIP, chip);
        env_.ws.write(BOARD, board);
        breakIt();
        const auto before = snapshot(env_.ws.root());
        const auto result = env_.repair("rule_device_tree_04", found_);
        EXPECT_FALSE(result.ok) << what;
        // Equal snapshots prove that the intact file was not written either, which a check of the
        // result alone would miss.
        EXPECT_EQ(snapshot(env_.ws.root()), before) << what;
    }
}

}  // namespace
