// The read-only view on duplicate-key annotations, and the annotations the real script writes for them.
#include "base/task/grammar/duplicate_key_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/python_script.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::grammar::DuplicateKeyTracker;
using base::task::grammar::PythonScript;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonDataType;
using base::util::json::JsonValue;

// Works on its own copy, so the caller's vector keeps its order. It lets a test compare key lists
// without fixing the order in which keys are returned.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

JsonValue parse(const std::string& text) {
    return JsonValue::parse(text);
}

TEST(DuplicateKeyTrackerTest, TracksOnlyObjectsAndArraysOfTheMatchingKind) {
    struct Case {
        const char* name;
        JsonDataType kind;
        std::optional<std::string> annotation;
        bool object;
        bool array;
    };
    // A tracker takes a side only if the expected kind and the annotation's own shape agree. Kind
    // object over "[{}]" is neither an object nor an array tracker, and so are scalars and a
    // missing annotation.
    const Case cases[] = {
        {"object over object", JsonDataType::object, R"({"a": null})", true, false},
        {"array over array", JsonDataType::array, "[null]", false, true},
        {"object over array", JsonDataType::object, "[{}]", false, false},
        {"array over object", JsonDataType::array, "{}", false, false},
        {"string over string", JsonDataType::string, R"("x")", false, false},
        {"number over integer", JsonDataType::number, "1", false, false},
        {"no annotation", JsonDataType::object, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        std::optional<JsonValue> annotation;
        // For the "no annotation" case the optional stays empty, so the tracker is built from a
        // real absence and not from a JSON null.
        if (c.annotation) {
            annotation = parse(*c.annotation);
        }
        DuplicateKeyTracker tracker(c.kind, annotation);
        EXPECT_EQ(tracker.isObjectTracker(), c.object) << c.name;
        EXPECT_EQ(tracker.isArrayTracker(), c.array) << c.name;
        // Object lookups on a tracker without an object must give nothing instead of throwing. The
        // "array over array" case comes through here too, so asking an array tracker for a member
        // is covered.
        if (!c.object) {
            EXPECT_FALSE(tracker.getObjectProp("a").has_value()) << c.name;
            EXPECT_TRUE(tracker.getDuplicateKeys().empty()) << c.name;
        }
    }
}

TEST(DuplicateKeyTrackerTest, DuplicateKeysAreTheStringItemsOfTheMarkerOnceEach) {
    struct Case {
        const char* annotation;
        std::vector<std::string> keys;
    };
    // The marker may be absent, empty or of the wrong type, and all three mean no duplicates. In
    // the last case the second "a" folds into the first and the number 1 is skipped, which leaves
    // "a" and "b".
    const Case cases[] = {
        {R"({"a": null})", {}},
        {R"({"__duplicate_keys": []})", {}},
        {R"({"__duplicate_keys": "a"})", {}},
        {R"({"__duplicate_keys": ["a", "a", "b", 1]})", {"a", "b"}},
    };
    for (const Case& c : cases) {
        DuplicateKeyTracker tracker(JsonDataType::object, parse(c.annotation));
        // Only the tracker's result is sorted, so the expected lists in the table have to be
        // written in sorted order.
        EXPECT_EQ(sorted(tracker.getDuplicateKeys()), c.keys) << c.annotation;
    }
}

TEST(DuplicateKeyTrackerTest, NestedTrackerFollowsObjectMembersOnly) {
    const JsonValue annotation = parse(R"({"__duplicate_keys": ["top"],
        "a": {"b": {"__duplicate_keys": ["deep"]}, "list": [{"__duplicate_keys": ["item"]}], "s": null}})");
    DuplicateKeyTracker root(JsonDataType::object, annotation);

    // An empty path stays on the root, so the root's own marker answers here.
    EXPECT_EQ(root.getNestedTracker({}).getDuplicateKeys(), std::vector<std::string>{"top"});
    EXPECT_EQ(root.getNestedTracker({"a", "b"}).getDuplicateKeys(), std::vector<std::string>{"deep"});
    // These paths end on an array, on a null, on an absent member, and one step below an object
    // that lacks the next name. Each must give an empty tracker. Paths here must not be empty,
    // because the messages call path.back().
    for (const std::vector<std::string>& path :
         std::vector<std::vector<std::string>>{{"a", "list"}, {"a", "s"}, {"a", "missing"}, {"a", "b", "deeper"}}) {
        DuplicateKeyTracker nested = root.getNestedTracker(path);
        EXPECT_TRUE(nested.isEmpty()) << path.back();
        EXPECT_TRUE(nested.getDuplicateKeys().empty()) << path.back();
    }

    // A path of names can't enter an array. The way in is to fetch the array's annotation with
    // getObjectProp, wrap it in a tracker of kind array, and wrap the wanted item again as an
    // object.
    DuplicateKeyTracker list(JsonDataType::array, root.getNestedTracker({"a"}).getObjectProp("list"));
    ASSERT_TRUE(list.isArrayTracker());
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, list.getArrayItem(0)).getDuplicateKeys(),
              std::vector<std::string>{"item"});
    // The list has one item, so -1 and 1 are the nearest indexes outside it on either side. Both
    // give no value instead of throwing.
    EXPECT_FALSE(list.getArrayItem(-1).has_value());
    EXPECT_FALSE(list.getArrayItem(1).has_value());
}

// The script's annotations, read through trackers the way the schema walk reads them.
class DuplicateKeyScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base::constant::setWorkPath(KESTREL_SOURCE_DIR);
        base::util::files::KestrelPath::init(home_.path());
        PythonScript::resolvePython3();
        // A fatal failure in SetUp makes gtest skip the test body, so no script run is tried
        // without an interpreter.
        ASSERT_TRUE(PythonScript::python3().has_value()) << "the tests need python3 on PATH";
    }
    // The path root points into home_, whose folder goes away with the fixture object after
    // TearDown, so the root is reset first.
    void TearDown() override { base::util::files::KestrelPath::reset(); }

    // Runs the script over the files; path -> annotation root.
    FastJsonObject annotate(const std::vector<fs::path>& files) {
        std::vector<std::string> paths;
        for (const fs::path& f : files) {
            paths.push_back(f.string());
        }
        // The script takes its file list as a JSON array of path strings, which is written to a
        // file and passed by name with -i.
        const fs::path input = dir_.write("input.json", FastJsonArray(paths).toString());
        const fs::path output = dir_.path() / "out";
        fs::create_directories(output);
        PythonScript::Outcome r = PythonScript::run("test", base::constant::DUPLICATE_KEY_CHECK_SCRIPT(),
                                                    {"-i", input.string(), "-o", output.string()}, std::nullopt);
        // This is EXPECT and not ASSERT because gtest's fatal checks can only be used in functions
        // returning void, and this one returns a value.
        EXPECT_TRUE(r.success) << r.err;
        FastJsonObject byPath;
        for (const auto& entry : fs::directory_iterator(output)) {
            FastJsonObject result(entry.path(), true);
            // Results are keyed by the filePath inside each result file, not by the name of that
            // file. An input without a result simply has no key in the map.
            byPath.put(result.getString("filePath"), result.getChild("fileContent"));
        }
        return byPath;
    }

    test::TempDir home_;
    test::TempDir dir_;
};

TEST_F(DuplicateKeyScriptTest, FindsRepeatedKeysAtEveryDepthAndInsideArrays) {
    // "x" stands twice and "k" three times, yet each is expected once. The list mixes an object
    // without repeats, one with a repeat, and an array within the array.
    const fs::path file = dir_.write("model.json", R"({
        "name": "a", "name": "b",
        "Objects": {"x": 1, "y": 2, "x": 3, "inner": {"k": 1, "k": 2, "k": 3}},
        "list": [{"id": 1}, {"id": 1, "id": 2}, [{"z": 0, "z": 1}]],
        "clean": {"one": 1}
    })");
    const FastJsonObject annotations = annotate({file});
    // The lookup needs the same path text that annotate put into the input list, hence
    // file.string() in both places.
    DuplicateKeyTracker root(JsonDataType::object, annotations.get(file.string()));

    EXPECT_EQ(root.getDuplicateKeys(), std::vector<std::string>{"name"});
    EXPECT_EQ(root.getNestedTracker({"Objects"}).getDuplicateKeys(), std::vector<std::string>{"x"});
    EXPECT_EQ(root.getNestedTracker({"Objects", "inner"}).getDuplicateKeys(), std::vector<std::string>{"k"});
    EXPECT_TRUE(root.getNestedTracker({"clean"}).getDuplicateKeys().empty());

    // Items are found by position, so the object without repeats at index 0 must still hold its
    // place for "id" to be found at index 1. Index 2 is itself an array and takes a further array
    // tracker before "z" can be read.
    DuplicateKeyTracker list(JsonDataType::array, root.getObjectProp("list"));
    EXPECT_TRUE(DuplicateKeyTracker(JsonDataType::object, list.getArrayItem(0)).getDuplicateKeys().empty());
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, list.getArrayItem(1)).getDuplicateKeys(),
              std::vector<std::string>{"id"});
    DuplicateKeyTracker nested(JsonDataType::array, list.getArrayItem(2));
    EXPECT_EQ(DuplicateKeyTracker(JsonDataType::object, nested.getArrayItem(0)).getDuplicateKeys(),
              std::vector<std::string>{"z"});
}

TEST_F(DuplicateKeyScriptTest, FilesThatAreNoJsonOrMissingGetNoAnnotation) {
    const fs::path good = dir_.write("good.json", R"({"a": 1})");
    const fs::path broken = dir_.write("broken.json", R"({"a": )");
    // Both the file name and the repeated key are non-ASCII, so the text has to pass unchanged
    // through the input list, the script and the result file.
    const fs::path chinese = dir_.write("中文.json", R"({"名称": 1, "名称": 2})");
    const FastJsonObject annotations = annotate({good, broken, dir_.path() / "missing.json", chinese});

    // Two of the four inputs can't be read, yet annotate still expects the script to report
    // success. Such files are just left out of the results, while "good.json" is listed although
    // it has no repeated key.
    EXPECT_EQ(sorted(annotations.getKeys()), sorted({good.string(), chinese.string()}));
    DuplicateKeyTracker tracker(JsonDataType::object, annotations.get(chinese.string()));
    EXPECT_EQ(tracker.getDuplicateKeys(), std::vector<std::string>{"名称"});
}

}  // namespace
