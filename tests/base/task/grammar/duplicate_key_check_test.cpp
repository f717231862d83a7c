// The duplicate-key step over the file contexts of one model: the real script on the fixture's MDS files,
// and stand-in scripts for the failures the step must not hide.
#include "base/task/grammar/duplicate_key_check.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/python_script.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_env.h"
#include "support/test_workspace.h"

namespace {

namespace fs = std::filesystem;
using base::common::repos::RepoFileItem;
using base::constant::ModelName;
using base::task::grammar::checkDuplicateKeys;
using base::task::grammar::DuplicateKeyCall;
using base::task::grammar::duplicateKeyInput;
using base::task::grammar::DuplicateKeyTracker;
using base::task::grammar::FileContextMap;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::MdsFileContext;
using base::task::grammar::MdsModelContext;
using base::task::grammar::PythonScript;
using base::util::files::KestrelPath;
using base::util::json::JsonDataType;

// Keys repeat here at three depths: name at the top, interface inside the first item of the array
// required, and k inside private.deep. Tests reach them through a plain object, an array item and
// a path of nested keys, so changing a level changes what they prove.
constexpr char SERVICE[] = R"({
    "name": "sensor_app", "name": "again",
    "required": [{"path": "*", "interface": "a", "interface": "b"}],
    "private": {"deep": {"k": 1, "k": 2}}
})";

// The only repeated key sits inside Sensor, so the top level reports none and a test has to go
// down to Sensor to see properties listed.
constexpr char MODEL[] = R"({"Sensor": {"properties": {}, "properties": {}}})";

// A log that does not exist yet reads as empty text, so a caller can take its size as a starting
// point before anything has been logged.
std::string logText(const std::string& name) {
    const fs::path log = KestrelPath::logDir() / name;
    return fs::exists(log) ? test::readFile(log) : "";
}

// Names what lies directly in the temp folder. An empty list is how the tests see that a step
// removed its own files, and a temp folder that does not exist gives the same empty list.
std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    if (fs::is_directory(KestrelPath::tempDir())) {
        for (const auto& entry : fs::directory_iterator(KestrelPath::tempDir())) {
            // An entry of this name is not counted, so its presence cannot fail the tests that
            // expect an empty list.
            if (entry.path().filename() != "workspaces") {
                out.push_back(entry.path().filename().string());
            }
        }
    }
    return out;
}

// Holds one model with two files on disk and a file context for each item found, keyed by the text
// of its path. Tests either run the whole step over files_ or start the script directly on an
// input file of their own making.
class DuplicateKeyCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The interpreter found is kept between tests, and one test below resolves it under a
        // changed PATH, so each test starts by resolving it afresh.
        PythonScript::resolvePython3();
        ASSERT_TRUE(PythonScript::python3().has_value()) << "the tests need python3 on PATH";
        // Both files have to be on disk before the items of the model are collected below, or no
        // context would be made for them.
        ws_.write("sensor_app/mds/service.json", SERVICE);
        ws_.write("sensor_app/mds/model.json", MODEL);
        items_ = base::common::repo_manager::getFileItemsByModel(ws_.user(), ModelName::mds, false);
        for (const RepoFileItem& item : items_) {
            const std::string path = item.filePath.string();
            // The key is the exact path text of the item. absPath has to build the same text,
            // since the helpers look contexts up with at, which throws on an unknown key.
            files_[path] = std::make_unique<MdsFileContext>(item.json.getString("id", false), item, model_);
        }
        // A failed ASSERT in SetUp keeps the test body from running, so a path mismatch shows here
        // and not as an exception from a later lookup.
        ASSERT_TRUE(files_.contains(absPath("service.json")));
        ASSERT_TRUE(files_.contains(absPath("model.json")));
    }

    std::string absPath(const std::string& name) const { return (ws_.root() / "sensor_app" / "mds" / name).string(); }
    // Wraps what the context of this file keeps as the annotation of a root object. From there a
    // test goes down by key or by array index.
    DuplicateKeyTracker trackerOf(const std::string& name) {
        return DuplicateKeyTracker(JsonDataType::object, files_.at(absPath(name))->duplicateKeyTracker);
    }
    // Tells whether the context holds an annotation at all. One that holds an empty annotation
    // still counts as annotated, which is how a checked file without repeated keys differs from
    // one that was not checked.
    bool annotated(const std::string& name) { return files_.at(absPath(name))->duplicateKeyTracker.has_value(); }
    // The real script on an input file, writing into out.
    static PythonScript::Outcome runScript(const fs::path& inputFile, const fs::path& out) {
        // The folder out must exist before the call, because the script reports a missing output
        // folder as an error and does not create it.
        return PythonScript::run("Duplicate key check", base::constant::DUPLICATE_KEY_CHECK_SCRIPT(),
                                 {"-i", inputFile.string(), "-o", out.string()}, base::constant::CMD_DEFAULT_TIMEOUT);
    }
    // A stand-in for the script: python code that gets the input file as sys.argv[2], the folder as argv[4].
    std::string fakeScript(const std::string& body) const {
        // The places 2 and 4 follow from the argument list -i, input, -o, folder, with the script
        // itself at place 0. The file name is fixed, so a test with several bodies has to run one
        // before it writes the next.
        return dir_.write("fake.py", "import json, os, sys\nsrc, out = sys.argv[2], sys.argv[4]\n" + body).string();
    }

    // Members are built in the order of their declaration. model_ takes option_ and the user of
    // ws_ in its initializer, so both have to stay above it.
    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
    test::TempDir dir_;
    GrammarCheckOption option_{false, false, std::vector<ModelName>{ModelName::mds}};
    MdsModelContext model_{option_, ModelName::mds, ws_.user()};
    std::vector<RepoFileItem> items_;
    FileContextMap files_;
};

TEST_F(DuplicateKeyCheckTest, AnnotatesTheJsonFilesOfTheModel) {
    // The file on disk does repeat a key, so the absence of an annotation checked below can only
    // come from this flag.
    files_.at(absPath("model.json"))->subDir.isJson = false;  // as the Lua scripts of the mapping model

    // An empty result means that the step has no warning to give.
    EXPECT_EQ(checkDuplicateKeys(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), files_), std::nullopt);

    DuplicateKeyTracker service = trackerOf("service.json");
    EXPECT_EQ(service.getDuplicateKeys(), std::vector<std::string>{"name"});
    EXPECT_EQ(service.getNestedTracker({"private", "deep"}).getDuplicateKeys(), std::vector<std::string>{"k"});
    // getObjectProp hands out the annotation below a key without a type, so the caller wraps it
    // again with the type it expects: an array here, then an object for item 0.
    DuplicateKeyTracker required(JsonDataType::array, service.getObjectProp("required"));
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, required.getArrayItem(0)).getDuplicateKeys(),
              std::vector<std::string>{"interface"});
    EXPECT_FALSE(annotated("model.json"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// What a file context keeps of its annotation is only what leads to repeated keys (array items in their
// places): the trackers give what the whole annotation gives, and a file that repeats no key keeps nothing.
TEST_F(DuplicateKeyCheckTest, KeepsOnlyThePartsOfTheAnnotationThatLeadToRepeatedKeys) {
    // Only items 2 and 3 of required lead to a repeated key, the latter through an array inside
    // the array. Name, plain and the first two items are there to be dropped.
    ws_.write("sensor_app/mds/service.json", R"({"name": "sensor_app", "plain": {"a": [1, {"b": 2}]},
        "required": [{"path": "*"}, {"x": {"y": 1}}, {"interface": "a", "interface": "b"}, [{"k": 1, "k": 2}]]})");
    ws_.write("sensor_app/mds/model.json", R"({"Sensor": {"properties": {"p": {"usage": []}}}})");
    EXPECT_EQ(checkDuplicateKeys(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), files_), std::nullopt);

    ASSERT_TRUE(annotated("service.json"));
    // Both sides go through toJsonString, so spacing in the literal does not matter. Items 0 and 1
    // are kept as null because removing them would move the annotations of items 2 and 3 to the
    // wrong index.
    EXPECT_EQ(base::util::json::FastJsonObject(*files_.at(absPath("service.json"))->duplicateKeyTracker).toJsonString(),
              base::util::json::FastJsonObject(
                  R"({"required": [null, null, {"__duplicate_keys": ["interface"]}, [{"__duplicate_keys": ["k"]}]]})")
                  .toJsonString());
    DuplicateKeyTracker service = trackerOf("service.json");
    EXPECT_EQ(service.getDuplicateKeys(), std::vector<std::string>{});
    EXPECT_EQ(service.getNestedTracker({"plain"}).getDuplicateKeys(), std::vector<std::string>{});
    DuplicateKeyTracker required(JsonDataType::array, service.getObjectProp("required"));
    // Indexes 0 and 1 are the null places and 5 lies past the four items. They have to give an
    // empty list, not an error, as a reader does not know which parts were dropped.
    for (std::int64_t i : {0, 1, 5}) {
        EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, required.getArrayItem(i)).getDuplicateKeys(),
                  std::vector<std::string>{})
            << i;
    }
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, required.getArrayItem(2)).getDuplicateKeys(),
              std::vector<std::string>{"interface"});
    DuplicateKeyTracker nested(JsonDataType::array, required.getArrayItem(3));
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, nested.getArrayItem(0)).getDuplicateKeys(),
              std::vector<std::string>{"k"});

    ASSERT_TRUE(annotated("model.json"));
    // A file that was checked and repeats nothing keeps an empty object, not an empty optional.
    EXPECT_TRUE(files_.at(absPath("model.json"))->duplicateKeyTracker->objectRef().empty());
    // Going down along keys that the empty annotation does not hold gives no repeated keys and
    // does not fail.
    EXPECT_EQ(trackerOf("model.json").getNestedTracker({"Sensor", "properties"}).getDuplicateKeys(),
              std::vector<std::string>{});
}

// Many files, several megabytes in all, are annotated by several processes: each output still names its own
// file, under the file's place in the input, and a file that cannot be read or parsed still gets none.
TEST_F(DuplicateKeyCheckTest, ManyFilesGetTheAnnotationsOfOneByOne) {
    const std::string padding(80 * 1024, 'p');  // 70 files of this: past the size from which workers start
    std::vector<std::string> paths;
    for (int i = 0; i < 70; ++i) {
        // Each file repeats a key of its own, so content that ended up under the wrong file would
        // show in the comparison below.
        const std::string key = "k" + std::to_string(i);
        // Numbers ending in 3, from 3 to 63, are not valid JSON. That makes 7 broken files and
        // leaves 63 of the 70 that can be annotated.
        const std::string text = i % 10 == 3 ? "{broken" + padding
                                             : R"({")" + key + R"(": 1, ")" + key +
                                                   R"(": {"x": [1, {"y": 0, "y": 1}]}, "pad": ")" + padding + R"("})";
        paths.push_back(dir_.write("many/" + std::to_string(i) + ".json", text).string());
    }
    // This path takes place 70 in the input and names no file, so the script meets an unreadable
    // entry after the broken ones.
    paths.push_back((dir_.path() / "many" / "absent.json").string());
    std::string input = "[";
    for (const std::string& path : paths) {
        // A size of 1 means that only the opening bracket is there, so the first path gets no
        // comma before it.
        input += (input.size() == 1 ? "\"" : ",\"") + path + "\"";
    }
    const fs::path inputFile = dir_.write("input.json", input + "]");
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    const PythonScript::Outcome outcome = runScript(inputFile, out);
    ASSERT_TRUE(outcome.success) << outcome.err;

    int outputs = 0;
    for (int i = 0; i < 70; ++i) {
        char name[16];
        // An output is named after the zero-based place of its file in the input: place 7 gives
        // 000007.json.
        std::snprintf(name, sizeof name, "%06d.json", i);
        const fs::path file = out / name;
        // A skipped file leaves a gap in the numbers and does not shift the rest, so 000003.json
        // is missing while place 4 is still 000004.json.
        if (i % 10 == 3) {
            EXPECT_FALSE(fs::exists(file)) << i;
            continue;
        }
        ASSERT_TRUE(fs::exists(file)) << i;
        ++outputs;
        const base::util::json::FastJsonObject result(file, true);
        EXPECT_EQ(result.getString("filePath"), paths[static_cast<std::size_t>(i)]);
        const base::util::json::FastJsonObject content = result.getChild("fileContent");
        const std::string key = "k" + std::to_string(i);
        // Key order counts in this comparison. The repeated key takes the annotation of its last
        // value, the object with x, and the list of repeated keys comes after the ordinary ones at
        // both levels.
        EXPECT_EQ(content.toJsonString(),
                  base::util::json::FastJsonObject(R"({")" + key +
                                                   R"(": {"x": [null, {"y": null, "__duplicate_keys": ["y"]}]},)" +
                                                   R"( "pad": null, "__duplicate_keys": [")" + key + R"("]})")
                      .toJsonString())
            << i;
    }
    EXPECT_EQ(outputs, 63);
    // The loop looks only at places 0 to 69. Counting the folder also rules out an output for the
    // absent path or any other extra file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 63);
}

// The workers are counted from the cores the script may run on, not all the machine has: bound to one
// core it starts no pool (whose module it then never imports), bound to two it still does.
TEST_F(DuplicateKeyCheckTest, WorkersFollowTheCoresTheScriptMayRunOn) {
    const std::string padding(80 * 1024, 'p');
    std::string input = "[";
    for (int i = 0; i < 70; ++i) {
        const fs::path file =
            dir_.write("bound/" + std::to_string(i) + ".json", R"({"a": 1, "a": 2, "pad": ")" + padding + R"("})");
        input += std::string(i == 0 ? "\"" : ",\"") + file.string() + "\"";
    }
    const fs::path inputFile = dir_.write("bound_input.json", input + "]");
    // The mask belongs to the calling thread and is inherited by the processes it starts, which is
    // how binding this thread binds the script. The old mask is kept so that it can be put back.
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) {
        GTEST_SKIP() << "needs two cores";
    }
    ::setenv("PYTHONPROFILEIMPORTTIME", "1", 1);
    // With PYTHONPROFILEIMPORTTIME set, Python writes the name of each module it imports to its
    // error output. The search for the pool's module in outcome.err depends on that.
    for (const int cores : {1, 2}) {
        cpu_set_t bound;
        CPU_ZERO(&bound);
        // Takes the first cores from the old mask, not simply from number 0, since a process may
        // be confined to others. With 2, 3 and 5 allowed, a count of two picks 2 and 3.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &bound);
                ++taken;
            }
        }
        ASSERT_EQ(::sched_setaffinity(0, sizeof bound, &bound), 0);
        // Each round writes to its own folder, so the count of 70 below cannot include outputs of
        // the round before.
        const fs::path out = dir_.path() / ("bound_out" + std::to_string(cores));
        fs::create_directories(out);
        const PythonScript::Outcome outcome = runScript(inputFile, out);
        ::sched_setaffinity(0, sizeof before, &before);
        // Looked at only after the old mask is back: a failed ASSERT leaves the function at once
        // and would otherwise keep later tests bound to the few cores.
        ASSERT_TRUE(outcome.success) << outcome.err;
        // The comparison works both ways: with one core the module must not appear, with two it
        // must.
        EXPECT_EQ(outcome.err.find("multiprocessing.pool") != std::string::npos, cores > 1) << cores;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 70) << cores;
    }
    ::unsetenv("PYTHONPROFILEIMPORTTIME");
}

// The script's output text, byte for byte, for the shapes a repeated key can take: the model reads it
// back as written, so its order and its compact form are part of what it gives.
TEST_F(DuplicateKeyCheckTest, AnnotationOfEachShapeIsWrittenInOneCompactForm) {
    struct Case {
        const char* text;
        const char* annotation;
    };
    // Plain values become null, arrays keep a place for each item, and an object lists its
    // repeated keys last. In the case b, a, a, b, a the key a repeats at the third place and b at
    // the fourth, so the list is a, b while the keys stay in the order b, a.
    const Case cases[] = {
        {R"({"a": 1, "b": "x"})", R"({"a":null,"b":null})"},
        // a repeated key keeps its first place and the annotation of its last value
        {R"({"a": {"x": 1}, "b": 2, "a": 3})", R"({"a":null,"b":null,"__duplicate_keys":["a"]})"},
        {R"({"a": 3, "a": {"x": 1, "x": 2}})", R"({"a":{"x":null,"__duplicate_keys":["x"]},"__duplicate_keys":["a"]})"},
        // listed once each, in the order of their first repetition
        {R"({"b": 1, "a": 1, "a": 2, "b": 2, "a": 3})", R"({"b":null,"a":null,"__duplicate_keys":["a","b"]})"},
        {R"([[1, [{"k": 1, "k": 2}]], "s", {}])", R"([[null,[{"k":null,"__duplicate_keys":["k"]}]],null,{}])"},
        {R"({"名": [true, null], "名": []})", R"({"名":[],"__duplicate_keys":["名"]})"},
        {R"("just text")", "null"},
        // equal shapes, one of them repeating a key, here or below
        {R"([{"a": 1, "b": [1]}, {"a": 2, "b": ["x"]}, {"a": 1, "a": 2, "b": [3]}, {"a": 1, "b": [1, 2]},
            {"b": [1], "a": 1}, {"a": 1, "b": [1]}])",
         R"([{"a":null,"b":[null]},{"a":null,"b":[null]},{"a":null,"b":[null],"__duplicate_keys":["a"]},)"
         R"({"a":null,"b":[null,null]},{"b":[null],"a":null},{"a":null,"b":[null]}])"},
        {R"({"x": {"a": {"k": 1}}, "y": {"a": {"k": 1, "k": 2}}, "z": {"a": {"k": [1]}}, "w": {"a": {"k": 1}}})",
         R"({"x":{"a":{"k":null}},"y":{"a":{"k":null,"__duplicate_keys":["k"]}},"z":{"a":{"k":[null]}},)"
         R"("w":{"a":{"k":null}}})"},
        {R"([[], {}, [[]], [{}], [[], []], [{"a": {}}], [{"a": {"b": 1, "b": 2}}], [{"a": {}}]])",
         R"([[],{},[[]],[{}],[[],[]],[{"a":{}}],[{"a":{"b":null,"__duplicate_keys":["b"]}}],[{"a":{}}]])"},
    };
    std::string input = "[";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The number in the file name equals the place in the input, so case i is read back from
        // the output numbered i.
        const fs::path file = dir_.write("shape/" + std::to_string(i) + ".json", cases[i].text);
        input += std::string(i == 0 ? "\"" : ",\"") + file.string() + "\"";
    }
    const fs::path inputFile = dir_.write("shape_input.json", input + "]");
    const fs::path out = dir_.path() / "shape_out";
    fs::create_directories(out);
    const PythonScript::Outcome outcome = runScript(inputFile, out);
    ASSERT_TRUE(outcome.success) << outcome.err;

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%06zu.json", i);
        const std::string file = (dir_.path() / "shape" / (std::to_string(i) + ".json")).string();
        // The text is compared as read, without parsing, so a changed field order, an added space
        // or a line break at the end would fail here.
        EXPECT_EQ(test::readFile(out / name),
                  R"({"filePath":")" + file + R"(","fileContent":)" + cases[i].annotation + "}")
            << cases[i].text;
    }
}

// Given several pairs of input and folder, the script does each as a start of its own would and reports
// each pair's exit code, output and error text in one array on its standard output.
TEST_F(DuplicateKeyCheckTest, ScriptGivenSeveralPairsDoesEachAsAloneAndReportsEach) {
    const std::string service = absPath("service.json");
    // One file that exists and one that does not: the run still succeeds, writes one output and
    // names the skipped file in its error text.
    const fs::path good = dir_.write("pairs/good.json", "[\"" + service + "\", \"" + absPath("absent.json") + "\"]");
    const fs::path notArray = dir_.write("pairs/object.json", R"({"a": 1})");
    const fs::path absent = dir_.path() / "pairs" / "absent.json";
    const fs::path alone = dir_.path() / "alone";
    std::vector<fs::path> outs;
    // Only the first three pairs get a folder. The fourth is pointed at one that is deliberately
    // never created.
    for (int i = 0; i < 3; ++i) {
        outs.push_back(dir_.path() / ("out" + std::to_string(i)));
        fs::create_directories(outs.back());
    }
    fs::create_directories(alone);
    // This run with a single pair is the measure for the first item of the report, in output,
    // error text and written file.
    const PythonScript::Outcome own = runScript(good, alone);
    ASSERT_TRUE(own.success) << own.err;

    const fs::path missingFolder = dir_.path() / "no-such-folder";
    const PythonScript::Outcome outcome = PythonScript::run(
        "Duplicate key check", base::constant::DUPLICATE_KEY_CHECK_SCRIPT(),
        {"-i", good.string(), "-o", outs[0].string(), "-i", notArray.string(), "-o", outs[1].string(), "-i",
         absent.string(), "-o", outs[2].string(), "-i", good.string(), "-o", missingFolder.string()},
        base::constant::CMD_DEFAULT_TIMEOUT);
    // The process itself succeeds although three of its four pairs fail. A caller has to read the
    // code of each item, since neither the exit code nor the error output of the process shows
    // those failures.
    ASSERT_TRUE(outcome.success) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const base::util::json::FastJsonArray report(base::util::json::JsonValue::parse(outcome.out));
    ASSERT_EQ(report.size(), 4) << outcome.out;
    const auto item = [&report](std::int64_t i) { return base::util::json::FastJsonObject(*report.get(i)); };
    EXPECT_EQ(item(0).getInt("code"), 0);
    EXPECT_EQ(item(0).getString("out"), own.out);
    EXPECT_EQ(item(0).getString("err"), own.err);
    EXPECT_NE(own.err.find("skipped " + absPath("absent.json")), std::string::npos) << own.err;
    EXPECT_EQ(test::readFile(outs[0] / "000000.json"), test::readFile(alone / "000000.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outs[0]), fs::directory_iterator()), 1);
    EXPECT_EQ(item(1).getInt("code"), 2);
    EXPECT_EQ(item(1).getString("err"), "input is not a JSON array\n");
    // Code 1 with a traceback is how Python ends on an uncaught exception, whereas the two inputs
    // the script turns down itself give code 2 and a single line of text.
    EXPECT_EQ(item(2).getInt("code"), 1);
    EXPECT_TRUE(item(2).getString("err").starts_with("Traceback (most recent call last):")) << item(2).toString();
    EXPECT_NE(item(2).getString("err").find("FileNotFoundError"), std::string::npos) << item(2).toString();
    EXPECT_EQ(item(3).getInt("code"), 2);
    EXPECT_EQ(item(3).getString("err"), "output folder does not exist: " + missingFolder.string() + "\n");
    // Starts at 1 because the first pair succeeded. The other two folders existed, yet their
    // failed pairs must have written nothing.
    for (std::size_t i = 1; i < outs.size(); ++i) {
        EXPECT_TRUE(fs::is_empty(outs[i])) << i;
    }
}

// Calls started together share one start of the script; each join gives what a start of its own gives:
// its files' annotations, or, when the start fails, the warning, logged once per call.
TEST_F(DuplicateKeyCheckTest, CallsStartedTogetherEachGetTheirOwnOutcome) {
    // Each inner list is the input of one call, so the calls have no file in common and a mixed-up
    // result would be visible.
    const std::vector<std::vector<std::string>> inputs{{absPath("service.json")}, {absPath("model.json")}};
    std::vector<std::unique_ptr<DuplicateKeyCall>> calls =
        DuplicateKeyCall::startTogether(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), inputs);
    ASSERT_EQ(calls.size(), 2u);
    // Joined against the order of starting, to show that a join applies only its own files:
    // service.json stays without an annotation until calls[0] is joined.
    EXPECT_EQ(calls[1]->join(files_), std::nullopt);
    EXPECT_FALSE(annotated("service.json"));
    EXPECT_EQ(trackerOf("model.json").getNestedTracker({"Sensor"}).getDuplicateKeys(),
              std::vector<std::string>{"properties"});
    EXPECT_EQ(calls[0]->join(files_), std::nullopt);
    EXPECT_EQ(trackerOf("service.json").getDuplicateKeys(), std::vector<std::string>{"name"});
    // A call can be joined once. The second join throws and does not return the first result
    // again.
    EXPECT_THROW(calls[0]->join(files_), std::logic_error);
    // The calls are destroyed before the temp folder is looked at, so the check covers what
    // remains after the last of them is gone.
    calls.clear();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // files_ was annotated above, so the failing calls need contexts without annotations for the
    // checks on has_value to mean anything.
    FileContextMap fresh;
    for (const RepoFileItem& item : items_) {
        fresh[item.filePath.string()] =
            std::make_unique<MdsFileContext>(item.json.getString("id", false), item, model_);
    }
    // The length of the log at this point lets the test cut off older entries and search only what
    // the failing calls add.
    const std::string before = logText("operation.log");
    calls = DuplicateKeyCall::startTogether(fakeScript("raise SystemExit('no annotations today')"), inputs);
    for (const std::unique_ptr<DuplicateKeyCall>& call : calls) {
        // SystemExit with a text makes Python print that text to its error output and exit with 1.
        // The text then becomes the end of the warning.
        EXPECT_EQ(call->join(fresh), "Duplicate key check failed: no annotations today");
    }
    EXPECT_FALSE(fresh.at(absPath("service.json"))->duplicateKeyTracker.has_value());
    EXPECT_FALSE(fresh.at(absPath("model.json"))->duplicateKeyTracker.has_value());
    const std::string logged = logText("operation.log").substr(before.size());
    std::size_t count = 0;
    for (std::size_t at = logged.find("no annotations today"); at != std::string::npos;
         at = logged.find("no annotations today", at + 1)) {
        ++count;
    }
    // Both calls shared one failed start, yet each join logs its warning, which makes two.
    EXPECT_EQ(count, 2u) << logged;
    calls.clear();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(DuplicateKeyCheckTest, ScriptThatCannotRunLeavesAWarningAndNoAnnotation) {
    struct Case {
        const char* name;
        std::string script;  // empty: python3 is missing
        std::string warning;
    };
    const Case cases[] = {
        {"no python3", "", "Duplicate key check: python3 not found"},
        {"script fails", fakeScript("raise SystemExit('cannot read the input')"),
         "Duplicate key check failed: cannot read the input"},
        {"script missing", (dir_.path() / "absent.py").string(), "Duplicate key check failed"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> warning;
        if (c.script.empty()) {
            test::TempDir emptyPath;
            test::ScopedEnv path("PATH", emptyPath.str().c_str());
            // The interpreter is looked up here, not on each run, so changing PATH has no effect
            // until it is resolved again.
            PythonScript::resolvePython3();
            warning = checkDuplicateKeys(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), files_);
        } else {
            warning = checkDuplicateKeys(c.script, files_);
        }
        // Runs after the changed PATH has gone out of scope. Without it the later cases would
        // still have no python3 and would get the warning of the first.
        PythonScript::resolvePython3();

        ASSERT_TRUE(warning.has_value()) << c.name;
        // Only the beginning is compared, because for the missing script the warning may go on
        // with text that comes from Python.
        EXPECT_EQ(warning->substr(0, c.warning.size()), c.warning) << c.name;
        EXPECT_FALSE(annotated("service.json")) << c.name;
        // The whole warning that was returned must also be in the operation log, not just the
        // expected beginning.
        EXPECT_NE(logText("operation.log").find(*warning), std::string::npos) << c.name;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
    }
    EXPECT_NE(logText("debug.log").find("duplicate key check failed"), std::string::npos);
}

// A script that cannot run gives a warning, but one that ends well and leaves output that cannot
// be used makes the step throw.
TEST_F(DuplicateKeyCheckTest, UnusableOutputFailsTheStepAfterCleaningUp) {
    const std::string write = "def put(name, text):\n    open(os.path.join(out, name), 'w').write(text)\n";
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    // Each body is wrong in one respect only. The case without fileContent takes a real path from
    // the input, and the one with the foreign path does supply fileContent, so the intended check
    // is the one that fails.
    const Case cases[] = {
        {"not json", "put('a.json', '{')", "Invalid json object in file 'a.json'"},
        {"no filePath", "put('a.json', json.dumps({'fileContent': {}}))", "Missing key 'filePath' in json object"},
        {"no fileContent", "put('a.json', json.dumps({'filePath': json.load(open(src))[0]}))",
         "Missing key 'fileContent' in json object"},
        {"path not asked for", "put('a.json', json.dumps({'filePath': '/elsewhere.json', 'fileContent': {}}))",
         "Duplicate key check returned a file that was not checked: /elsewhere.json"},
    };
    for (const Case& c : cases) {
        try {
            checkDuplicateKeys(fakeScript(write + c.body), files_);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.name;
        }
        // Checked after the exception was caught, so the temp files have to be removed on the
        // throwing path too.
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(DuplicateKeyCheckTest, OfTwoOutputsForOneFileTheLaterOneWins) {
    // The script writes b.json first and a.json second, so later refers to the order of names, not
    // of writing: b.json is taken last and its key stays.
    const std::string body =
        "path = [p for p in json.load(open(src)) if p.endswith('service.json')][0]\n"
        "for name, key in (('b.json', 'later'), ('a.json', 'earlier')):\n"
        "    with open(os.path.join(out, name), 'w') as f:\n"
        "        json.dump({'filePath': path, 'fileContent': {'__duplicate_keys': [key]}}, f)\n";

    EXPECT_EQ(checkDuplicateKeys(fakeScript(body), files_), std::nullopt);

    EXPECT_EQ(trackerOf("service.json").getDuplicateKeys(), std::vector<std::string>{"later"});
    EXPECT_FALSE(annotated("model.json"));
}

// Many outputs are read side by side, but taken in the order of their names: the last one for a file
// wins, and the first unusable one in that order is the one that fails the step.
TEST_F(DuplicateKeyCheckTest, ManyOutputsAreTakenInTheOrderOfTheirNames) {
    // KT_BAD lists the numbers of the outputs to spoil. An odd number gives text that is not JSON,
    // an even one gives valid JSON for a path that was not in the input, so a case chooses its
    // kind of failure by the number.
    const std::string body =
        "path = [p for p in json.load(open(src)) if p.endswith('service.json')][0]\n"
        "bad = [int(a) for a in os.environ.get('KT_BAD', '').split(',') if a]\n"
        "for i in range(60):\n"
        "    with open(os.path.join(out, '%03d.json' % i), 'w') as f:\n"
        "        if i in bad:\n"
        "            f.write('{' if i % 2 else json.dumps({'filePath': '/elsewhere%d.json' % i, 'fileContent': {}}))\n"
        "        else:\n"
        "            json.dump({'filePath': path, 'fileContent': {'__duplicate_keys': ['k%d' % i]}}, f)\n";
    const std::string script = fakeScript(body);
    // KT_BAD is not set by this test yet, so the 60 outputs are all good, name the same file, and
    // the last by name, 059.json, decides.
    EXPECT_EQ(checkDuplicateKeys(script, files_), std::nullopt);
    EXPECT_EQ(trackerOf("service.json").getDuplicateKeys(), std::vector<std::string>{"k59"});

    struct Case {
        const char* bad;
        std::string message;
    };
    // In the first case 17 is reported although 41 is listed before it. In the second, 55 is not
    // even JSON, but the foreign path in 30 comes first by name, so a parse error found early in a
    // later file must not overtake it.
    const Case cases[] = {
        {"41,17", "Invalid json object in file '017.json'"},
        {"55,30", "Duplicate key check returned a file that was not checked: /elsewhere30.json"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv bad("KT_BAD", c.bad);
        try {
            checkDuplicateKeys(script, files_);
            ADD_FAILURE() << c.bad << ": no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.bad;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.bad;
    }
}

// A call started before the file contexts exist runs beside the caller: the script below waits for a file
// that the test writes only after the call has returned, then annotates service.json.
TEST_F(DuplicateKeyCheckTest, EarlyCallRunsBesideTheCallerAndAnnotatesAtJoin) {
    const fs::path go = dir_.path() / "go";
    // Waits at most 600 times 0.05 seconds, about 30 seconds. The else belongs to the for loop and
    // runs only when no break happened, so a file that never appears ends the script with an error
    // and not a hang.
    const std::string body =
        "import time\n"
        "for _ in range(600):\n"
        "    if os.path.exists(" +
        std::string("'") + go.string() +
        "'):\n"
        "        break\n"
        "    time.sleep(0.05)\n"
        "else:\n"
        "    raise SystemExit('never released')\n"
        "path = [p for p in json.load(open(src)) if p.endswith('service.json')][0]\n"
        "json.dump({'filePath': path, 'fileContent': {'__duplicate_keys': ['name']}},\n"
        "          open(os.path.join(out, 'a.json'), 'w'))\n";
    const std::vector<std::string> input = duplicateKeyInput(files_);
    // If the constructor waited for the script to end, the file go could not appear in time and
    // join would return a warning, failing the test.
    DuplicateKeyCall call(fakeScript(body), input);
    EXPECT_EQ(call.paths(), input);
    // The temporary stream creates the file and closes it at the end of the statement. The script
    // looks only for its existence, not its content.
    std::ofstream(go).put('\n');

    EXPECT_EQ(call.join(files_), std::nullopt);
    EXPECT_EQ(trackerOf("service.json").getDuplicateKeys(), std::vector<std::string>{"name"});
    // model.json was part of the input, but the script wrote no output for it, so join leaves its
    // context as it was.
    EXPECT_FALSE(annotated("model.json"));
    EXPECT_THROW(call.join(files_), std::logic_error);
}

TEST_F(DuplicateKeyCheckTest, EarlyCallThatCannotCreateItsFilesFailsAtJoin) {
    // A regular file cannot hold a folder, so nothing can be created below blocker/sub.
    const fs::path blocker = dir_.write("blocker", "");
    base::task::grammar::setScriptTempRoot(blocker / "sub");
    // The optional lets the call be built inside EXPECT_NO_THROW and still be there for the join
    // afterwards.
    std::optional<DuplicateKeyCall> call;
    EXPECT_NO_THROW(call.emplace(base::constant::DUPLICATE_KEY_CHECK_SCRIPT(), duplicateKeyInput(files_)));
    base::task::grammar::setScriptTempRoot("");
    // The root was set to another value before this join, so the error has to come from what the
    // constructor met and kept.
    EXPECT_THROW(call->join(files_), std::runtime_error);
    EXPECT_FALSE(annotated("service.json"));
}

}  // namespace
