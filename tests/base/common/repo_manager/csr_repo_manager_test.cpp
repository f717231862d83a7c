/*
 * Runs CsrRepoManager against real repositories in a temporary folder: reading the UID, listing
 * and merging files, the editor's listing and saving, the diff against git, and the refusal of ids
 * that lead elsewhere. A Workspace creates the folders, registers them in its User and writes the
 * files; the manager gets that user with each call. A test first adds its repositories, then
 * writes files, and commits where it needs a git baseline. Results are compared as id lists or
 * compact JSON text, which makes the order of items and members part of the expectation.
 */
#include "base/common/repo_manager/csr_repo_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/document_store.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::repo_manager::CsrRepoManager;
using base::common::repos::RepoFileItem;
using base::common::users::User;
using base::util::json::FastJsonObject;

namespace {

// One manager serves all tests and is built at the first call. What differs between tests is held
// by their Workspace.
const CsrRepoManager& manager() {
    static const CsrRepoManager M;
    return M;
}

// A workspace whose repositories are registered directly in the user's repository map.
class Workspace {
  public:
    // The paths are set by hand in addRepo, so the user is told that no refresh is needed.
    Workspace() { user.setNeedRefresh(false); }

    // Creates and registers a repository and returns its absolute path. The whole map is handed to
    // the user again on each call, so repositories added earlier stay registered. Pass git = true
    // where the test commits.
    std::string addRepo(const std::string& name, bool git = false) {
        const fs::path repo = dir.path() / name;
        fs::create_directories(repo);
        if (git) {
            base::util::git::gitInit(repo.string());
        }
        paths[name] = repo.string();
        user.setRepoPaths(paths);
        return repo.string();
    }
    void write(const std::string& rel, const std::string& content) const { dir.write(rel, content); }
    fs::path path(const std::string& rel) const { return dir.path() / rel; }
    // Stages and commits the named repository; paths.at throws for a name that addRepo has not
    // seen. The identity is given on the command line, so the commit does not depend on the git
    // configuration of the machine. A failing ASSERT ends just this helper, not the calling test.
    void commit(const std::string& name) const {
        base::util::git::gitAdd(paths.at(name));
        ASSERT_TRUE(base::util::git::runGitCmd(
            paths.at(name), {"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "-m", "init"}));
    }
    // Every entry below the folder (links not followed) with its content; ".git" only as a marker.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        // The iterator does not descend into linked folders by default; a link to "/" would
        // otherwise pull in the whole file system.
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), dir.path()).generic_string();
            // Asked first, because is_directory follows links and would record a link to a folder
            // as "<dir>", hiding a changed target.
            if (it->is_symlink()) {
                out[rel] = "-> " + fs::read_symlink(it->path()).string();
            } else if (it->is_directory()) {
                out[rel] = "<dir>";
                if (it->path().filename() == ".git") {
                    // The index is kept with its content, so an operation that stages or unstages
                    // something is noticed even when no working file changes.
                    out[rel + "/index"] = fs::exists(it->path() / "index") ? test::readFile(it->path() / "index") : "";
                    // Keeps the walk out of the rest of ".git", whose files are not compared.
                    it.disable_recursion_pending();
                }
            } else {
                out[rel] = test::readFile(it->path());
            }
        }
        return out;
    }

    test::TempDir dir;
    User user{"0"};
    // Repository name to absolute path, kept here so that addRepo can pass the full set on and
    // commit can find the folder.
    std::map<std::string, std::string> paths;
};

std::vector<std::string> idsOf(const std::vector<RepoFileItem>& items) {
    std::vector<std::string> ids;
    for (const RepoFileItem& item : items) {
        // The id is read as not required, so an item without one gives "" in the list instead of
        // ending the test with an exception.
        ids.push_back(item.json.getString("id", false));
    }
    return ids;
}

// The pointer leads into the caller's vector, so the listing must be held in a variable for as
// long as the result is used. It is nullptr when no item has the id; callers that dereference it
// have to check first.
const RepoFileItem* findItem(const std::vector<RepoFileItem>& items, const std::string& id) {
    for (const RepoFileItem& item : items) {
        if (item.json.getString("id", false) == id) {
            return &item;
        }
    }
    return nullptr;
}

// The "Objects" of a listed item's content, as compact text.
std::string objectsText(const std::vector<RepoFileItem>& items, const std::string& id) {
    const RepoFileItem* item = findItem(items, id);
    if (item == nullptr) {
        // No JSON text looks like this, so an absent item can never equal an expected object.
        return "<missing>";
    }
    // "json" is required but "Objects" is not: an item without content throws, while content
    // without objects still gives a text to compare.
    return item->json.getChild("json").getChild("Objects", false).toString();
}

// The message and status of the RequestException `f` throws, or a marker.
std::string requestErrorOf(const std::function<void()>& f) {
    // The result tells the three outcomes apart: "400 text" for a request failure, "other: " for a
    // different exception, and a fixed marker when nothing is thrown. One string comparison thus
    // checks type, status and message.
    try {
        f();
    } catch (const base::common::http::RequestException& e) {
        return std::to_string(e.code) + " " + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

}  // namespace

// Only the first underscore counts, so "Chip_Cpu_2" is a "Chip". Without any underscore the whole
// name is the class, and a leading one gives an empty class.
TEST(CsrRepoManagerObjectName, ClassIsTheTextBeforeTheFirstUnderscore) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Chip_1", "Chip"}, {"Chip_Cpu_2", "Chip"}, {"Anchor", "Anchor"}, {"Scanner_Cpu0_Temp", "Scanner"}, {"_1", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(CsrRepoManager::translateObjectName(name), expected) << name;
    }
}

TEST(CsrRepoManagerUid, SearchOrderAndFailures) {
    struct Case {
        const char* label;
        const char* sr;
        const char* expected;  // the UID, or the status and message of the failure
    };
    // The rows fix the search order. First comes the first object named SRUpgrade_ plus exactly
    // one digit; if it has no UID or an empty one, a second upgrade object is not tried and the
    // board member is searched for, depth first. A board without a UID takes the one of the object
    // holding it, and failing that the walk goes on inside. The limit is 24 bytes: "板" takes three
    // in UTF-8, so eight of them just fit and a ninth is refused.
    const std::vector<Case> cases = {
        {"upgrade object", R"({"Objects":{"A_1":{"bmc.dev.Board.Sorrel":{"UID":"board"}},"SRUpgrade_1":{"UID":"up"}}})",
         "up"},
        {"upgrade without UID falls back to the board",
         R"({"Objects":{"SRUpgrade_1":{"X":1},"Board_1":{"bmc.dev.Board.Sorrel":{"UID":"board"}}}})", "board"},
        {"empty upgrade UID falls back to the board",
         R"({"Objects":{"SRUpgrade_1":{"UID":""},"Board_1":{"bmc.dev.Board.Sorrel":{"UID":"board"}}}})", "board"},
        {"two digits is no upgrade object",
         R"({"Objects":{"SRUpgrade_12":{"UID":"up12"},"Board_1":{"bmc.dev.Board.Sorrel":{"UID":"board"}}}})", "board"},
        {"only the first upgrade object counts", R"({"Objects":{"SRUpgrade_1":{},"SRUpgrade_2":{"UID":"second"}}})",
         "400 UID not found in sr file"},
        {"board without UID takes its holder's",
         R"({"Objects":{"Board_1":{"UID":"holder","bmc.dev.Board.Sorrel":{"X":1}}}})", "holder"},
        {"board found deep, first in member order",
         R"({"Objects":{"A_1":{"x":{"y":{"bmc.dev.Board.Sorrel":{"UID":"deep"}}}},"B_1":{"bmc.dev.Board.Sorrel":{"UID":"late"}}}})",
         "deep"},
        {"board without any UID lets the walk go on",
         R"({"Objects":{"A_1":{"bmc.dev.Board.Sorrel":{"z":{"bmc.dev.Board.Sorrel":{"UID":"inner"}}}}}})", "inner"},
        {"24 bytes", R"({"Objects":{"SRUpgrade_0":{"UID":"abcdefghijklmnopqrstuvwx"}}})", "abcdefghijklmnopqrstuvwx"},
        {"25 bytes", R"({"Objects":{"SRUpgrade_0":{"UID":"abcdefghijklmnopqrstuvwxy"}}})",
         "400 Component unique ID exceeds length limit."},
        {"multi-byte text counts bytes", R"({"Objects":{"SRUpgrade_0":{"UID":"板板板板板板板板板"}}})",
         "400 Component unique ID exceeds length limit."},
        {"no Objects", R"({"Unit":{}})", "400 'Objects' not found in sr file"},
        {"no UID", R"({"Objects":{"Chip_1":{"UID":"not a board"}}})", "400 UID not found in sr file"},
    };
    for (const Case& c : cases) {
        const FastJsonObject sr(c.sr);
        const std::string expected = c.expected;
        // The same column holds UIDs and failures, so a UID in this table must not start with "400
        // ".
        const bool fails = expected.starts_with("400 ");
        if (fails) {
            EXPECT_EQ(requestErrorOf([&] { CsrRepoManager::getUID(sr); }), expected) << c.label;
            // The variant without exceptions reports each failure, the length limit included, as
            // an empty UID.
            EXPECT_EQ(CsrRepoManager::getUIDNoExcept(sr), "") << c.label;
        } else {
            EXPECT_EQ(CsrRepoManager::getUID(sr), expected) << c.label;
            EXPECT_EQ(CsrRepoManager::getUIDNoExcept(sr), expected) << c.label;
        }
    }
}

TEST(CsrRepoManagerUid, NonStringUidIsAJsonKindFailure) {
    const FastJsonObject sr(R"({"Objects":{"SRUpgrade_1":{"UID":12}}})");
    // A UID of the wrong kind is not turned into a request failure: getUID lets the reader's
    // JsonKindError through, and callers that catch just RequestException will not see it. The
    // other variant gives "" here too.
    EXPECT_THROW(CsrRepoManager::getUID(sr), base::util::json::JsonKindError);
    EXPECT_EQ(CsrRepoManager::getUIDNoExcept(sr), "");
}

// Listings of one run share the parsed files: a merge or the editor's additions must not reach the
// documents the run's other listings are handed.
TEST(CsrRepoManagerItems, MergingListingsLeaveTheSharedDocumentsUnchanged) {
    Workspace ws;
    ws.addRepo("vpd");
    ws.write("vpd/board.sr", R"({"Objects":{"Chip_1":{"A":1,"B":2},"Bus_1":{"X":0}}})");
    ws.write("vpd/board_soft.sr", R"({"Objects":{"Chip_1":{"B":3},"Scanner_1":{"S":4}}})");
    const std::string plainBoard = R"({"Chip_1":{"A":1,"B":2},"Bus_1":{"X":0}})";
    const std::string plainSoft = R"({"Chip_1":{"B":3},"Scanner_1":{"S":4}})";

    // While this scope lives, parsed files are kept in its store and handed to each listing. It
    // has to be opened before the first listing, or there would be no sharing to test.
    const base::util::json::DocumentStore::Scope run;
    const auto merged = manager().getCsrFileItems(ws.user, false, true);
    // The software part wins on equal members and adds what is new: B goes from 2 to 3, Scanner_1
    // is appended, A and Bus_1 stay.
    ASSERT_EQ(objectsText(merged, "vpd/board.sr"), R"({"Chip_1":{"A":1,"B":3},"Bus_1":{"X":0},"Scanner_1":{"S":4}})");
    // The second way a listing could alter a shared document: the editor's view adds
    // "HardwareObjects" to software parts.
    const auto editor = manager().getCsrFilesResult(ws.user);
    const RepoFileItem* soft = findItem(editor.items, "vpd/board_soft.sr");
    ASSERT_NE(soft, nullptr);
    EXPECT_TRUE(soft->json.getChild("json").hasKey("HardwareObjects"));
    // The count is taken after both changing listings; if it stays the same during the next one,
    // that listing got the very documents the others worked with.
    const std::size_t reads = run.store()->reads();

    const auto plain = manager().getCsrFileItems(ws.user, false, false);
    EXPECT_EQ(run.store()->reads(), reads) << "the later listing is served from the store";
    EXPECT_EQ(objectsText(plain, "vpd/board.sr"), plainBoard);
    EXPECT_EQ(objectsText(plain, "vpd/board_soft.sr"), plainSoft);
    EXPECT_FALSE(findItem(plain, "vpd/board_soft.sr")->json.getChild("json").hasKey("HardwareObjects"));
    // The merged item still holds its own merged document.
    EXPECT_EQ(objectsText(merged, "vpd/board.sr"), R"({"Chip_1":{"A":1,"B":3},"Bus_1":{"X":0},"Scanner_1":{"S":4}})");
}

TEST(CsrRepoManagerItems, SoftwarePartMergesIntoItsHardwareFile) {
    Workspace ws;
    ws.addRepo("vpd");
    ws.write("vpd/board.sr", R"({"Objects":{"Chip_1":{"A":1,"B":2},"Bus_1":{"X":0}}})");
    ws.write("vpd/board_soft.sr", R"({"Objects":{"Chip_1":{"B":3},"Scanner_1":{"S":4},"Note":"text"}})");
    ws.write("vpd/board_cust.sr", R"({"Objects":{"Chip_1":{"B":9},"Cust_1":{}}})");
    ws.write("vpd/broken.sr", "{oops");

    // filter leaves out files that cannot be parsed and, together with merge, the _soft and _cust
    // files as well. merge puts the software part's objects into the hardware file. Without filter
    // a merged listing still shows the parts as items of their own.
    struct Case {
        bool filter;
        bool merge;
        std::vector<std::string> ids;
        std::string boardObjects;
    };
    const std::string plain = R"({"Chip_1":{"A":1,"B":2},"Bus_1":{"X":0}})";
    // Neither the member "Note" of the software part, whose value is text and no object, nor
    // anything from the _cust file gets into the merged board.
    const std::string merged = R"({"Chip_1":{"A":1,"B":3},"Bus_1":{"X":0},"Scanner_1":{"S":4}})";
    const std::vector<Case> cases = {
        {true, false, {"vpd/board.sr", "vpd/board_cust.sr", "vpd/board_soft.sr"}, plain},
        {false, false, {"vpd/board.sr", "vpd/board_cust.sr", "vpd/board_soft.sr", "vpd/broken.sr"}, plain},
        {true, true, {"vpd/board.sr"}, merged},
        {false, true, {"vpd/board.sr", "vpd/board_cust.sr", "vpd/board_soft.sr", "vpd/broken.sr"}, merged},
    };
    for (const Case& c : cases) {
        const auto items = manager().getCsrFileItems(ws.user, c.filter, c.merge);
        const std::string label = "filter=" + std::to_string(c.filter) + " merge=" + std::to_string(c.merge);
        EXPECT_EQ(idsOf(items), c.ids) << label;
        EXPECT_EQ(objectsText(items, "vpd/board.sr"), c.boardObjects) << label;
        // Merging changes the hardware item alone; where the part is listed, it keeps its own
        // content, "Note" included.
        if (findItem(items, "vpd/board_soft.sr") != nullptr) {
            EXPECT_EQ(objectsText(items, "vpd/board_soft.sr"),
                      R"({"Chip_1":{"B":3},"Scanner_1":{"S":4},"Note":"text"})")
                << label;
        }
        if (findItem(items, "vpd/board_cust.sr") != nullptr) {
            EXPECT_EQ(objectsText(items, "vpd/board_cust.sr"), R"({"Chip_1":{"B":9},"Cust_1":{}})") << label;
        }
    }
}

TEST(CsrRepoManagerItems, HardwareFileOfASoftwarePart) {
    Workspace ws;
    ws.addRepo("board_csr");
    // software/x_soft.sr has no hardware file beside it: it belongs to src/x.sr.
    ws.write("board_csr/software/x_soft.sr", R"({"Objects":{"Chip_1":{"soft":"x"}}})");
    ws.write("board_csr/src/x.sr", R"({"Objects":{"Chip_1":{"hw":"x"}}})");
    // software/y.sr exists: it takes the software part, src/y.sr does not.
    ws.write("board_csr/software/y_soft.sr", R"({"Objects":{"Chip_1":{"soft":"y"}}})");
    ws.write("board_csr/software/y.sr", R"({"Objects":{"Chip_1":{"hw":"y"}}})");
    ws.write("board_csr/src/y.sr", R"({"Objects":{"Chip_1":{"hw":"src y"}}})");
    // No hardware file anywhere: nothing is merged and the part is left out.
    ws.write("board_csr/other/z_soft.sr", R"({"Objects":{"Chip_1":{"soft":"z"}}})");
    ws.write("board_csr/src/z.sr", R"({"Objects":{"Chip_1":{"hw":"z"}}})");

    // With both switches on, an orphaned software part vanishes from the listing without an error.
    // The folder "other" gets no fallback to src, so src/z.sr stays as written.
    const auto items = manager().getCsrFileItems(ws.user, true, true);
    EXPECT_EQ(idsOf(items), (std::vector<std::string>{"board_csr/software/y.sr", "board_csr/src/x.sr",
                                                      "board_csr/src/y.sr", "board_csr/src/z.sr"}));
    EXPECT_EQ(objectsText(items, "board_csr/src/x.sr"), R"({"Chip_1":{"hw":"x","soft":"x"}})");
    EXPECT_EQ(objectsText(items, "board_csr/software/y.sr"), R"({"Chip_1":{"hw":"y","soft":"y"}})");
    EXPECT_EQ(objectsText(items, "board_csr/src/y.sr"), R"({"Chip_1":{"hw":"src y"}})");
    EXPECT_EQ(objectsText(items, "board_csr/src/z.sr"), R"({"Chip_1":{"hw":"z"}})");
}

// There is no "Objects" to merge into, and the merge must not create one: Chip_1 of the software
// part is dropped and the file keeps its text.
TEST(CsrRepoManagerItems, HardwareWithoutObjectsIsLeftAsItIs) {
    Workspace ws;
    ws.addRepo("vpd");
    ws.write("vpd/a.sr", R"({"Unit":{}})");
    ws.write("vpd/a_soft.sr", R"({"Objects":{"Chip_1":{"B":3}}})");
    const auto items = manager().getCsrFileItems(ws.user, true, true);
    ASSERT_EQ(idsOf(items), std::vector<std::string>{"vpd/a.sr"});
    EXPECT_EQ(items[0].json.getChild("json").toString(), R"({"Unit":{}})");
}

// The editor's listing shows a software part with its hardware file's objects: saved back, they stay out of
// the part, unless the part holds a "HardwareObjects" of its own.
TEST(CsrRepoManagerEditor, SavedSoftwarePartLeavesTheListedHardwareObjectsOut) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.write("vpd/a.sr", R"({"Objects":{"Chip_1":{}}})");
    ws.write("vpd/a_soft.sr", R"({"Objects":{"Soft_1":{}}})");
    ws.write("vpd/b_soft.sr", R"({"Objects":{},"HardwareObjects":{"Own":{}}})");
    // Sends the body the editor would send, then reads the file back from disk, so the comparison
    // shows what was stored and not what was passed in.
    const auto save = [&](const std::string& name, const std::string& json) {
        FastJsonObject body;
        body.put("id", "vpd/" + name);
        body.put("dirs", std::vector<std::string>{"vpd"});
        body.put("name", name);
        body.put("json", FastJsonObject(json));
        manager().updateFile(ws.user, body);
        return FastJsonObject(base::util::files::FileOperate::readFile(ws.path("vpd/" + name)));
    };
    // The same content is saved to all three files. In a_soft.sr, which had no "HardwareObjects"
    // on disk, that member is dropped. b_soft.sr had one before the save, so it is kept and the
    // new value replaces "Own".
    const std::string listed = R"({"Objects":{"Soft_2":{}},"HardwareObjects":{"Chip_1":{}}})";
    EXPECT_EQ(save("a_soft.sr", listed).toString(), R"({"Objects":{"Soft_2":{}}})");
    EXPECT_EQ(save("b_soft.sr", listed).toString(), listed);
    // A hardware file keeps what it is given.
    EXPECT_EQ(save("a.sr", listed).toString(), listed);
}

TEST(CsrRepoManagerEditor, UidAndHardwareObjects) {
    Workspace ws;
    ws.addRepo("vpd");
    ws.addRepo("r_csr");
    // A board object with a UID, set inside Board_1 below so that the file's own UID is "U1".
    const std::string board = R"({"bmc.dev.Board.Sorrel":{"UID":"U1"}})";
    ws.write("vpd/a.sr", R"({"Objects":{"Board_1":)" + board + "}}");
    // This UID is 25 bytes long, one over the limit. The listing must still succeed and show an
    // empty UID for the file.
    ws.write("vpd/long.sr", R"({"Objects":{"SRUpgrade_1":{"UID":"abcdefghijklmnopqrstuvwxy"}}})");
    ws.write("vpd/a_soft.sr", R"({"Objects":{"Chip_1":{}}})");
    ws.write("vpd/lonely_soft.sr", R"({"Objects":{}})");
    // Well-formed JSON, but an array: a file whose top level is no object counts as invalid too.
    ws.write("vpd/bad.sr", "[1]");
    ws.write("r_csr/software/x_soft.sr", R"({"Objects":{}})");
    ws.write("r_csr/src/x.sr", R"({"Objects":{"Chip_2":{"V":1}}})");
    ws.write("r_csr/software/y_soft.sr", R"({"Objects":{}})");
    ws.write("r_csr/software/y.sr", R"({"Objects":{"Chip_3":{}}})");
    ws.write("r_csr/src/y.sr", R"({"Objects":{"Chip_4":{}}})");

    const auto result = manager().getCsrFilesResult(ws.user);
    // One listed file, with the UID it must show and the hardware file whose objects it must
    // carry. The software parts in r_csr follow the merge rule: y takes the file beside it, x
    // falls back to src.
    struct Case {
        const char* id;
        const char* uid;
        const char* hardwareId;  // "" = no "HardwareObjects"
    };
    const std::vector<Case> cases = {
        {"vpd/a.sr", "U1", ""},
        {"vpd/a_soft.sr", "", "vpd/a.sr"},
        {"vpd/lonely_soft.sr", "", ""},
        {"vpd/long.sr", "", ""},
        {"r_csr/software/x_soft.sr", "", "r_csr/src/x.sr"},
        {"r_csr/software/y_soft.sr", "", "r_csr/software/y.sr"},
        {"r_csr/src/x.sr", "", ""},
    };
    for (const Case& c : cases) {
        const RepoFileItem* item = findItem(result.items, c.id);
        ASSERT_NE(item, nullptr) << c.id;
        // The key is read as required, so a file with content must have "csrUid" even when its
        // value is empty.
        EXPECT_EQ(item->json.getString("csrUid"), c.uid) << c.id;
        const FastJsonObject content = item->json.getChild("json");
        if (std::string(c.hardwareId).empty()) {
            EXPECT_FALSE(content.hasKey("HardwareObjects")) << c.id;
            continue;
        }
        ASSERT_TRUE(content.hasKey("HardwareObjects")) << c.id;
        const RepoFileItem* hardware = findItem(result.items, c.hardwareId);
        ASSERT_NE(hardware, nullptr) << c.id;
        // The hardware file's own object, not a copy.
        EXPECT_EQ(content.getChild("HardwareObjects").asObject(),
                  hardware->json.getChild("json").getChild("Objects").asObject())
            << c.id;
    }
    // Folder items carry no content and so no UID; the broken file is only reported.
    for (const RepoFileItem& item : result.items) {
        // Checks both directions at once: a UID without content fails just as content without a
        // UID does.
        EXPECT_EQ(item.json.hasKey("csrUid"), item.json.hasKey("json"));
    }
    EXPECT_EQ(findItem(result.items, "vpd/bad.sr"), nullptr);
    ASSERT_EQ(result.invalidFiles.size(), 1U);
    // A broken file is reported as its repository and its name without the extension, so
    // vpd/bad.sr becomes ("vpd", "bad").
    EXPECT_EQ(result.invalidFiles[0], std::make_pair(std::string("vpd"), std::string("bad")));
}

TEST(CsrRepoManagerDiff, ChangedCsrFilesOnly) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.write("vpd/a.sr", R"({"Objects":{}})");
    ws.write("vpd/gone.sr", R"({"Objects":{}})");
    ws.write("vpd/vendor/x.dds", R"({"Type":"Chip"})");
    // The commit is the baseline. The changes after it give one file of each kind: a.sr changed,
    // b.sr new and gone.sr removed.
    ws.commit("vpd");
    ws.write("vpd/a.sr", R"({"Objects":{"Chip_1":{}}})");
    ws.write("vpd/b.sr", R"({"Objects":{}})");
    fs::remove(ws.path("vpd/gone.sr"));
    ws.write("vpd/vendor/x.dds", R"({"Type":"Component"})");
    // A .sr file by extension, yet not in the expected result: the vendor folder belongs to
    // another kind of file, so the place counts as well as the extension.
    ws.write("vpd/vendor/y.sr", R"({"Objects":{}})");
    ws.write("vpd/notes.txt", "x");

    std::vector<std::pair<std::string, std::string>> got;
    for (const RepoFileItem& item : manager().getCsrDiffItems(ws.user)) {
        got.emplace_back(item.json.getString("id"), item.json.getString("modifiedType"));
        // Diff items name the change and carry no content, so a caller that wants it has to fetch
        // the file separately.
        EXPECT_FALSE(item.json.hasKey("json"));
        EXPECT_FALSE(item.json.hasKey("content"));
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"vpd/a.sr", "updated"}, {"vpd/b.sr", "created"}, {"vpd/gone.sr", "deleted"}}));
}

// Unlike "vpd" and the names ending in "_csr" used above, "rackmount" does not count as a CSR
// repository. All three listings then fail with the same message instead of returning an empty
// list.
TEST(CsrRepoManagerListing, NoCsrRepository) {
    Workspace ws;
    ws.addRepo("rackmount");
    const std::string missing = "400 模型仓库不存在";
    EXPECT_EQ(requestErrorOf([&] { manager().getCsrFileItems(ws.user, true, true); }), missing);
    EXPECT_EQ(requestErrorOf([&] { manager().getCsrFilesResult(ws.user); }), missing);
    EXPECT_EQ(requestErrorOf([&] { manager().getCsrDiffItems(ws.user); }), missing);
}

TEST(CsrRepoManagerHostile, OnlyCsrFilesOfTheRepositoryAreReached) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.write("vpd/a.sr", R"({"Objects":{}})");
    ws.write("vpd/vendor/x.dds", R"({"Type":"Chip"})");
    ws.write("vpd/vendor/y.sr", R"({"Objects":{}})");
    ws.write("vpd/mds/service.json", R"({"name":"vpd"})");
    ws.write("vpd/notes.json", "{}");
    // This folder lies in the workspace but is not registered as a repository. Being below the
    // same root, it is covered by the snapshot, so a change made to it would show.
    ws.write("outside/secret.sr", R"({"Objects":{"Secret_1":{}}})");
    ws.commit("vpd");
    // The links are made after the commit. One points to a file, one to a folder and one to the
    // root of the file system, so each way of leaving the repository through a link is tried.
    fs::create_symlink(ws.path("outside/secret.sr"), ws.path("vpd/link.sr"));
    fs::create_symlink(ws.path("outside"), ws.path("vpd/linkdir"));
    fs::create_symlink("/", ws.path("vpd/root"));

    // Listings see a.sr only: no other kind's folder, no link.
    EXPECT_EQ(idsOf(manager().getCsrFileItems(ws.user, false, true)), std::vector<std::string>{"vpd/a.sr"});

    // Each operation is reduced to a call with an id, so that the loops below can try every id
    // with every operation.
    struct Op {
        const char* name;
        std::function<void(const std::string& id)> run;
    };
    const std::vector<Op> ops = {
        {"getFile", [&](const std::string& id) { manager().getFile(ws.user, id); }},
        {"compare", [&](const std::string& id) { manager().compareFile(ws.user, id); }},
        {"revoke",
         [&](const std::string& id) {
             FastJsonObject b;
             b.put("ids", std::vector<std::string>{id});
             manager().revokeFile(ws.user, b);
         }},
        {"delete",
         [&](const std::string& id) {
             FastJsonObject b;
             b.put("ids", std::vector<std::string>{id});
             manager().deleteFile(ws.user, b);
         }},
        {"update",
         [&](const std::string& id) {
             FastJsonObject b;
             b.put("id", id);
             b.put("dirs", std::vector<std::string>{"vpd"});
             b.put("name", "moved");
             b.put("json", FastJsonObject(R"({"Objects":{}})"));
             manager().updateFile(ws.user, b);
         }},
    };
    // The ids fall into groups: paths climbing out with "..", git's own files, an absolute path,
    // paths through links, files at places or with names of other kinds, two odd spellings of the
    // existing vpd/a.sr, and a bare repository name. The odd spellings must fail too, so that a
    // file is reachable under one id only.
    const std::vector<std::string> ids = {
        "vpd/../outside/secret.sr",
        "vpd/a/../../outside/secret.sr",
        "vpd/.git/config",
        "/etc/passwd",
        "vpd/link.sr",
        "vpd/linkdir/secret.sr",
        "vpd/root/etc/passwd",
        "vpd/vendor/x.dds",
        "vpd/vendor/y.sr",
        "vpd/mds/service.json",
        "vpd/notes.json",
        "vpd\\a.sr",
        "vpd//a.sr",
        "vpd",
    };
    // Taken once the links exist and before the first operation, so that the comparison at the end
    // shows nothing but what the refused calls did.
    const auto before = ws.snapshot();
    for (const std::string& id : ids) {
        for (const Op& op : ops) {
            // Any exception will do, since the refusals may differ in type between operations;
            // what counts is that the call fails and, by the snapshot, leaves no trace.
            EXPECT_ANY_THROW(op.run(id)) << op.name << " " << id;
        }
    }
    // New files only at CSR places.
    const std::vector<std::vector<std::string>> dirsCases = {{"vpd", "vendor"}, {"vpd", "mds"},     {"vpd", ".."},
                                                             {"vpd", ".git"},   {"vpd", "linkdir"}, {"outside"}};
    // The content and the name are valid in each round, so the folder alone is the reason for the
    // refusal. The last case names a folder that exists but is no registered repository.
    for (const auto& dirs : dirsCases) {
        FastJsonObject b;
        b.put("dirs", dirs);
        b.put("name", "new");
        b.put("json", FastJsonObject(R"({"Objects":{}})"));
        EXPECT_ANY_THROW(manager().createFile(ws.user, b)) << dirs.back();
    }
    // Compares names, contents, link targets and the git index in one go. A refusal that came
    // after a file had been written, removed or staged would fail here.
    EXPECT_EQ(ws.snapshot(), before);

    // The same operations do reach a CSR file.
    EXPECT_NO_THROW(manager().getFile(ws.user, "vpd/a.sr"));
    // The counterpart that keeps the checks above from passing just because everything is refused.
    // The folder "sub" does not exist yet and is created, and the name "new" gets the extension,
    // which makes the returned id "vpd/sub/new.sr".
    FastJsonObject b;
    b.put("dirs", std::vector<std::string>{"vpd", "sub"});
    b.put("name", "new");
    b.put("json", FastJsonObject(R"({"Objects":{}})"));
    EXPECT_EQ(manager().createFile(ws.user, b), "vpd/sub/new.sr");
    EXPECT_TRUE(fs::is_regular_file(ws.path("vpd/sub/new.sr")));
}
