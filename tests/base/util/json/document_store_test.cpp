// The run-scoped store of read and parsed files: served again only for the same size and modification
// time, never across runs, and only for the paths the run keeps.
#include "base/util/json/document_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::files::FileOperate;
using base::util::json::DocumentStore;
using base::util::json::StoredDocument;

// What a listing does: stat the file, then ask the current store.
std::shared_ptr<const StoredDocument> list(const fs::path& path, bool json = true) {
    return DocumentStore::read(path, fs::file_size(path), fs::last_write_time(path), json);
}

TEST(DocumentStore, ServesTheSameDocumentUntilSizeOrTimeChanges) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", R"({"k":1})");
    const DocumentStore::Scope run;

    const auto first = list(file);
    EXPECT_TRUE(first->validJson);
    EXPECT_EQ(first->json.getInt("k"), 1);
    EXPECT_EQ(list(file), first);
    EXPECT_EQ(run.store()->reads(), 1U);

    // Same size, later time.
    const fs::file_time_type before = fs::last_write_time(file);
    dir.write("a.json", R"({"k":2})");
    fs::last_write_time(file, before + std::chrono::seconds(5));
    const auto retimed = list(file);
    EXPECT_EQ(retimed->json.getInt("k"), 2);

    // Other size, time set back to the stored one.
    dir.write("a.json", R"({"k":33})");
    fs::last_write_time(file, before + std::chrono::seconds(5));
    const auto resized = list(file);
    EXPECT_EQ(resized->json.getInt("k"), 33);
    EXPECT_EQ(run.store()->reads(), 3U);
    EXPECT_EQ(list(file), resized);
}

// A store told not to keep the text of JSON documents keeps it still where no JSON object was parsed: text
// read as text, and text that is no JSON object.
TEST(DocumentStore, WithoutJsonTextOnlyParsedObjectsLoseTheirText) {
    test::TempDir dir;
    const fs::path json = dir.write("a.json", R"({"k":1})");
    const fs::path broken = dir.write("b.json", R"({"k":)");
    const fs::path array = dir.write("c.json", "[1]");
    const fs::path script = dir.write("d.lua", "return 1");
    const DocumentStore::Scope run;
    EXPECT_EQ(list(json)->text(), R"({"k":1})");  // read before: kept as it was
    run.store()->keepJsonText(false);
    dir.write("a.json", R"({"k":2})");
    fs::last_write_time(json, fs::last_write_time(json) + std::chrono::seconds(5));

    const auto parsed = list(json);
    EXPECT_TRUE(parsed->validJson);
    EXPECT_EQ(parsed->json.getInt("k"), 2);
    EXPECT_EQ(parsed->text(), "");
    EXPECT_EQ(list(json), parsed);
    EXPECT_EQ(list(broken)->text(), R"({"k":)");
    EXPECT_FALSE(list(broken)->validJson);
    EXPECT_EQ(list(array)->text(), "[1]");
    EXPECT_EQ(list(script, false)->text(), "return 1");
    // Another store keeps the text as ever.
    const DocumentStore::Scope other;
    EXPECT_EQ(list(json)->text(), R"({"k":2})");
}

// A big file whose text is not kept is parsed as it is read: what the store holds of it is what the whole
// read gives, a valid object without its text, anything else with the text (or none) the whole read keeps.
TEST(DocumentStore, BigFilesWithoutJsonTextHoldWhatTheWholeReadHolds) {
    test::TempDir dir;
    const std::string pad(5 * 1024 * 1024, 'x');
    const std::string body = R"({"pad":")" + pad + R"(","k":[1,2.5,{"a":"\u540d","a":true}],"n":null})";
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        bool textKept;
    };
    const Case cases[] = {
        {"object", body, true, false},
        {"object after a byte order mark", "\xEF\xBB\xBF" + body, true, false},
        {"cut short", body.substr(0, body.size() - 1), false, true},
        {"text after the object", body + " {}", false, true},
        {"array", "[" + body + "]", false, true},
        {"not UTF-8 in a string", R"({"pad":")" + pad + "\xC3\x28\"}", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("big.json", c.text);
        const DocumentStore::Scope whole;
        const auto expected = list(file);
        const DocumentStore::Scope streamed;
        streamed.store()->keepJsonText(false);
        const auto got = list(file);
        EXPECT_EQ(got->validJson, c.valid);
        EXPECT_EQ(got->validJson, expected->validJson);
        EXPECT_EQ(got->unreadable, expected->unreadable);
        EXPECT_EQ(got->text(), c.textKept ? expected->text() : "");
        EXPECT_EQ(got->json.toString(), expected->json.toString());
        if (c.valid) {
            EXPECT_EQ(got->json.getString("pad").size(), pad.size());
        }
    }
}

TEST(DocumentStore, NeverServesADocumentOfAnEarlierRun) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", R"({"k":1})");
    const fs::file_time_type time = fs::last_write_time(file);
    std::shared_ptr<const StoredDocument> earlier;
    {
        const DocumentStore::Scope run;
        earlier = list(file);
    }
    EXPECT_EQ(DocumentStore::current(), nullptr);
    // Changed with size and time kept: only a new run sees the new text.
    dir.write("a.json", R"({"k":2})");
    fs::last_write_time(file, time);
    const DocumentStore::Scope next;
    const auto later = list(file);
    EXPECT_NE(later, earlier);
    EXPECT_EQ(later->json.getInt("k"), 2);
    EXPECT_EQ(next.store()->reads(), 1U);
}

TEST(DocumentStore, ScopesNestAndWithoutOneEveryReadIsFresh) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", R"({"k":1})");
    EXPECT_NE(list(file), list(file));

    const DocumentStore::Scope outer;
    const auto inOuter = list(file);
    {
        const DocumentStore::Scope request;
        EXPECT_EQ(DocumentStore::current(), request.store().get());
        EXPECT_NE(list(file), inOuter);
    }
    EXPECT_EQ(DocumentStore::current(), outer.store().get());
    EXPECT_EQ(list(file), inOuter);
}

TEST(DocumentStore, KeepsOnlyTheNamedPathsAndDropsOnRequest) {
    test::TempDir dir;
    const fs::path kept = dir.write("kept.json", "{}");
    const fs::path other = dir.write("other.json", "{}");
    const DocumentStore::Scope run;
    run.store()->keepOnly(std::set<std::string>{kept.string()});

    EXPECT_EQ(list(kept), list(kept));
    EXPECT_NE(list(other), list(other));
    EXPECT_EQ(run.store()->size(), 1U);

    const auto before = list(kept);
    run.store()->drop({kept.string()});
    EXPECT_EQ(run.store()->size(), 0U);
    EXPECT_NE(list(kept), before);
}

TEST(DocumentStore, ReadAheadFillsTheStoreWithTheRegularFilesItKeeps) {
    test::TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 80; ++i) {
        files.push_back(dir.write("f" + std::to_string(i) + ".json", R"({"i":)" + std::to_string(i) + "}"));
    }
    const fs::path link = dir.path() / "link.json";
    fs::create_symlink(files[0], link);
    files.push_back(link);
    files.push_back(dir.path() / "gone.json");
    std::set<std::string> kept{link.string(), (dir.path() / "gone.json").string()};
    for (int i = 0; i < 70; ++i) {
        kept.insert(files[i].string());
    }
    // Without a store nothing happens.
    DocumentStore::readAhead(files, true);

    const DocumentStore::Scope run;
    run.store()->keepOnly(kept);
    DocumentStore::readAhead(files, true);
    // Neither the link, the missing file nor the files the store does not keep were read.
    EXPECT_EQ(run.store()->reads(), 70U);
    EXPECT_EQ(run.store()->size(), 70U);
    for (int i = 0; i < 70; ++i) {
        const auto document = list(files[i]);
        ASSERT_TRUE(document->validJson) << i;
        EXPECT_EQ(document->json.getInt("i"), i);
    }
    DocumentStore::readAhead(files, true);
    EXPECT_EQ(run.store()->reads(), 70U);

    // A handful of files is left to the reads that follow.
    const DocumentStore::Scope few;
    DocumentStore::readAhead(std::vector<fs::path>(files.begin(), files.begin() + 5), true);
    EXPECT_EQ(few.store()->reads(), 0U);
}

TEST(DocumentStore, KeepsWhatTheReadFound) {
    test::TempDir dir;
    const DocumentStore::Scope run;
    struct Case {
        std::string content;
        bool json;
        bool validJson;
        std::string text;
    };
    const Case cases[] = {
        {R"({"a":[1,2]})", true, true, R"({"a":[1,2]})"},
        {"[1]", true, false, "[1]"},
        {"{oops", true, false, "{oops"},
        {std::string("{\"a\":\"\xff\"}"), true, false, ""},  // not UTF-8: shown empty
        {"-- lua", false, false, "-- lua"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path file = dir.write("f" + std::to_string(n++), c.content);
        const auto doc = list(file, c.json);
        EXPECT_EQ(doc->text(), c.text) << c.content;
        EXPECT_EQ(doc->parsed, c.json) << c.content;
        EXPECT_EQ(doc->validJson, c.validJson) << c.content;
        EXPECT_FALSE(doc->unreadable) << c.content;
        if (!c.validJson) {
            EXPECT_TRUE(doc->json.isEmpty()) << c.content;
        }
        // A text document asked for again as JSON is parsed then.
        if (!c.json) {
            EXPECT_TRUE(list(file, true)->parsed);
        }
    }
}

// The threads a command-line run starts (its task threads) share the run's store; a thread with a scope
// of its own uses that one; no store is seen once the run has ended.
TEST(DocumentStore, ARunStoreReachesEveryThreadWithoutItsOwnScope) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", R"({"a":1})");
    std::shared_ptr<const StoredDocument> onMain;
    {
        const DocumentStore::RunScope run;
        EXPECT_EQ(DocumentStore::current(), run.store().get());
        EXPECT_EQ(DocumentStore::runStore(), run.store());
        onMain = list(file);
        std::shared_ptr<const StoredDocument> onTask;
        DocumentStore* ownOnTask = nullptr;
        std::thread([&] {
            onTask = list(file);
            const DocumentStore::Scope own;
            ownOnTask = DocumentStore::current();
            EXPECT_NE(list(file), onMain);
        }).join();
        EXPECT_EQ(onTask, onMain);
        EXPECT_NE(ownOnTask, run.store().get());
        EXPECT_EQ(run.store()->reads(), 1U);
        EXPECT_THROW(DocumentStore::RunScope(), std::logic_error);
    }
    EXPECT_EQ(DocumentStore::current(), nullptr);
    EXPECT_EQ(DocumentStore::runStore(), nullptr);
    std::thread([&] { EXPECT_EQ(DocumentStore::current(), nullptr); }).join();
    EXPECT_NE(list(file), onMain);
}

// A rewrite within the file time's granularity can keep size and time; our writers drop the old document
// of the store they write in, so the next listing of the same request reads the new text.
TEST(DocumentStore, OurWritersDropTheDocumentOfTheFileTheyWrite) {
    test::TempDir dir;
    const fs::path source = dir.write("source.json", R"({"a":3})");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"writeFileReplacing", [](const fs::path& p) { FileOperate::writeFileReplacing(p, R"({"a":2})"); }},
        {"writeFile", [](const fs::path& p) { FileOperate::writeFile(p, R"({"a":2})"); }},
        {"moveFile",
         [&](const fs::path& p) {
             fs::copy_file(source, p.string() + ".new");
             FileOperate::moveFile(p.string() + ".new", p);
         }},
    };
    for (const Case& c : cases) {
        const DocumentStore::Scope request;
        const fs::path file = dir.write(std::string(c.name) + ".json", R"({"a":1})");
        const auto time = fs::last_write_time(file);
        EXPECT_EQ(list(file)->json.getInt("a", 0), 1) << c.name;
        // Spelled otherwise than the listing spelled it: still the same file.
        c.write(file.parent_path() / "." / file.filename());
        fs::last_write_time(file, time);
        const auto again = list(file);
        EXPECT_NE(again->json.getInt("a", 0), 1) << c.name;
        EXPECT_EQ(request.store()->reads(), 2U) << c.name;
    }
}

}  // namespace
