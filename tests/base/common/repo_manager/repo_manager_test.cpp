/*
 * Runs RepoManager against real folders and git repositories in a temporary directory. A test
 * fills a Workspace, which creates the folders and registers them in its User, and then passes
 * that user to one of the shared managers or to a spy subclass. Results are judged from outside:
 * returned ids, the message of the 400 answer, files on disk, git status and the text added to the
 * operation log. The user is an argument of the calls, so a manager can be shared by tests with
 * different workspaces. Commits must come before the edits whose git state a test wants to see.
 */
#include "base/common/repo_manager/repo_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/users/user.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::repo_manager::RepoManager;
using base::common::repos::RepoFileItem;
using base::common::repos::RepoGenre;
using base::common::repos::RepoGenrePool;
using base::common::repos::RepoInstance;
using base::common::repos::RepoSubDir;
using base::common::users::User;
using base::util::json::FastJsonObject;

namespace {

// The function-local static is built on the first call and lives until the program ends, so case
// tables may store its address. With the mode flag false, ids are relative to the single
// repository, as in "json/intf/mdb/bmc/A.json".
const RepoManager& mdbManager() {
    static const RepoManager M({&RepoGenrePool::MDB()}, false);
    return M;
}
// With the mode flag true, ids start with the repository name: "vpd/a.sr" means a.sr in vpd. The
// kinds are tried in the listed order.
const RepoManager& csrManager() {
    static const RepoManager M({&RepoGenrePool::VPD_CSR(), &RepoGenrePool::PRODUCT_CSR()}, true);
    return M;
}
// Uses the same vpd folder as the CSR manager but through another kind, with ids such as
// "vendor/a.dds" that carry no repository name.
const RepoManager& ddsManager() {
    static const RepoManager M({&RepoGenrePool::VPD_DDS()}, false);
    return M;
}
// Its one kind accepts repositories of different names, so the repository name in front of the id
// is what tells equal relative paths apart.
const RepoManager& mdsManager() {
    static const RepoManager M({&RepoGenrePool::MDS()}, true);
    return M;
}
const RepoManager& mappingManager() {
    static const RepoManager M({&RepoGenrePool::MAPPING()}, false);
    return M;
}

// A workspace folder with its repositories registered directly in the user's repository map.
class Workspace {
  public:
    // The constructor body runs after the members declared below are initialized, so user is ready
    // here. The tests count on the managers seeing just the repositories that addRepo registers.
    Workspace() { user.setNeedRefresh(false); }

    // Creates the repository folder (optionally a git repository) and registers it.
    std::string addRepo(const std::string& name, bool git = false) {
        const fs::path repo = dir.path() / name;
        fs::create_directories(repo);
        if (git) {
            base::util::git::gitInit(repo.string());
        }
        // The full map is handed over after each addition, so the user holds the repositories
        // added so far. The map is sorted by name, which makes the order of the addRepo calls
        // irrelevant to expected listings.
        paths[name] = repo.string();
        user.setRepoPaths(paths);
        return repo.string();
    }
    fs::path write(const std::string& rel, const std::string& content) const { return dir.write(rel, content); }
    fs::path path(const std::string& rel) const { return dir.path() / rel; }
    std::string read(const std::string& rel) const { return test::readFile(dir.path() / rel); }
    // symlink_status looks at the link itself, so a dangling link still counts as present. The
    // error code overload keeps a failed lookup from throwing.
    bool exists(const std::string& rel) const {
        std::error_code ec;
        return fs::exists(fs::symlink_status(dir.path() / rel, ec));
    }
    // Stages and commits the working tree as the baseline for later edits. The repository must
    // have been added with git set to true, and an unregistered name makes paths.at throw.
    // ASSERT_TRUE returns only from this helper, so the calling test goes on after a failed
    // commit.
    void commit(const std::string& name) const {
        base::util::git::gitAdd(paths.at(name));
        // The identity is passed on the command line, so the commit does not depend on a git user
        // being configured on the machine.
        ASSERT_TRUE(base::util::git::runGitCmd(
            paths.at(name), {"-c", "user.name=t", "-c", "user.email=t@example.com", "commit", "-q", "-m", "init"}));
    }
    std::string gitStatus(const std::string& name) const {
        return base::util::git::runGitCmdWithOutput(paths.at(name), {"status", "--porcelain"}).out;
    }

    // Every entry below the folder (links not followed) with its content; inside ".git" only its config.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
            // Keys are relative with forward slashes, for example "vpd/a.sr", so two snapshots of
            // one workspace can be compared as plain maps.
            const std::string rel = fs::relative(it->path(), dir.path()).generic_string();
            // The link test has to come first, because is_directory follows links: a link to a
            // folder would otherwise be recorded as "<dir>" and a change of its target would go
            // unnoticed.
            if (it->is_symlink()) {
                out[rel] = "-> " + fs::read_symlink(it->path()).string();
            } else if (it->is_directory()) {
                out[rel] = "<dir>";
                // Git rewrites files of its own, such as the index, even during a status call.
                // Comparing the whole folder would report changes no manager made, so only the
                // config is kept.
                if (it->path().filename() == ".git") {
                    out[rel + "/config"] = test::readFile(it->path() / "config");
                    // Applies to the current entry alone: the iterator skips the contents of this
                    // ".git" and carries on with its siblings.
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
    // Maps a repository name to the absolute path it was registered with, which tests use as the
    // expected value of returned paths.
    std::map<std::string, std::string> paths;
};

// The message of the 400 answer `f` throws, or a marker when it throws something else or nothing.
std::string badRequestOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::common::http::RequestException& e) {
        // Only a 400 yields the bare message; a 404 with text "x" becomes "404: x". Comparing with
        // the plain text thus checks the status code as well.
        return e.code == 400 ? std::string(e.what()) : std::to_string(e.code) + ": " + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    // Tests that expect success compare with this marker.
    return "no error";
}

FastJsonObject body(const std::string& text) {
    return FastJsonObject(text);
}

// Text the operation log gained while `f` ran.
std::string operationLogDuring(const std::function<void()>& f) {
    // Remembers the log size before f runs and returns what lies beyond that offset, so lines from
    // earlier tests do not count. An exception from f would pass through before the log is read,
    // which is why callers catch expected errors inside f.
    const std::string logPath = base::util::logging::operationLogger().getLogPath();
    std::error_code ec;
    const auto before = fs::exists(logPath, ec) ? fs::file_size(logPath, ec) : 0;
    f();
    const std::string all = fs::exists(logPath, ec) ? test::readFile(logPath) : std::string();
    // If the log became shorter while f ran, the old offset may lie past its end and substr would
    // throw. The whole text is returned in that case.
    return all.size() >= before ? all.substr(before) : all;
}

// Formats a time as 14 digits of local time, so 2 January 2024, 03:04:05 becomes "20240102030405".
// This is the form expected of a listing's update time.
std::string localTimeText(std::chrono::system_clock::time_point tp) {
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    // strftime returns the number of characters written without the terminator, which serves
    // directly as the string length. The 14 digits fit easily into 32 bytes.
    return std::string(buf, std::strftime(buf, sizeof(buf), "%Y%m%d%H%M%S", &tm));
}

void setMtime(const fs::path& p, std::chrono::system_clock::time_point tp) {
    // The file clock may count from another epoch than the system clock, so the time point has to
    // be converted before it is stored.
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(tp));
}

}  // namespace

// ---- Repositories -----------------------------------------------------------------------------------

TEST(RepoManagerRepos, EachManagerTakesItsKindsInMapOrder) {
    Workspace ws;
    // The names are added out of order on purpose, while the expected lists below are sorted by
    // name. Only the repository map can produce that order.
    for (const char* name : {"vpd", "rackmount", "mdb_interface", "board_CSR", "other"}) {
        ws.addRepo(name);
    }
    struct Case {
        const char* label;
        const RepoManager* manager;
        std::vector<std::pair<std::string, const RepoGenre*>> expected;
    };
    // One repository can belong to several managers: vpd is listed for csr, dds and mds, with a
    // different kind each time. "other" matches mds alone.
    const std::vector<Case> cases = {
        {"csr", &csrManager(), {{"board_CSR", &RepoGenrePool::PRODUCT_CSR()}, {"vpd", &RepoGenrePool::VPD_CSR()}}},
        {"dds", &ddsManager(), {{"vpd", &RepoGenrePool::VPD_DDS()}}},
        {"mapping", &mappingManager(), {{"rackmount", &RepoGenrePool::MAPPING()}}},
        {"mdb", &mdbManager(), {{"mdb_interface", &RepoGenrePool::MDB()}}},
        {"mds",
         &mdsManager(),
         {{"board_CSR", &RepoGenrePool::MDS()},
          {"mdb_interface", &RepoGenrePool::MDS()},
          {"other", &RepoGenrePool::MDS()},
          {"rackmount", &RepoGenrePool::MDS()},
          {"vpd", &RepoGenrePool::MDS()}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, const RepoGenre*>> got;
        for (const RepoInstance& repo : c.manager->getRepoInstances(ws.user)) {
            got.emplace_back(repo.name, repo.genre);
            // An instance carries its manager's mode, which later decides whether ids get the
            // repository name in front.
            EXPECT_EQ(repo.multiRepo, c.manager->multiRepo) << c.label;
            EXPECT_EQ(repo.path, ws.paths.at(repo.name)) << c.label;
        }
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

// Without a matching repository the lookup answers 400 by default, while passing false as the
// second argument gives an empty list instead. The listing call takes the strict form, so a
// missing repository is not mistaken for an empty one.
TEST(RepoManagerRepos, NoRepositoryOfTheKind) {
    Workspace ws;
    ws.addRepo("other");
    EXPECT_EQ(badRequestOf([&] { mdbManager().getRepoInstances(ws.user); }), "模型仓库不存在");
    EXPECT_TRUE(mdbManager().getRepoInstances(ws.user, false).empty());
    EXPECT_EQ(badRequestOf([&] { mdbManager().getRepoFilesResult(ws.user); }), "模型仓库不存在");
}

// Both kinds accept the name "vpd", so the order in the constructor decides which one is returned.
// A name no kind accepts gives a null pointer, which a caller has to check before use.
TEST(RepoManagerRepos, EarlierKindWins) {
    const RepoManager csrFirst({&RepoGenrePool::VPD_CSR(), &RepoGenrePool::VPD_DDS()});
    const RepoManager ddsFirst({&RepoGenrePool::VPD_DDS(), &RepoGenrePool::VPD_CSR()});
    EXPECT_EQ(csrFirst.matchRepoGenre("vpd"), &RepoGenrePool::VPD_CSR());
    EXPECT_EQ(ddsFirst.matchRepoGenre("vpd"), &RepoGenrePool::VPD_DDS());
    EXPECT_EQ(csrFirst.matchRepoGenre("rackmount"), nullptr);
    // The CSR manager's sub-directories: both kinds hold only the root, listed once.
    EXPECT_EQ(csrManager().getAllSubDirs(), std::vector<RepoSubDir>{RepoSubDir::ROOT});
}

// ---- Owner resolution -------------------------------------------------------------------------------

TEST(RepoManagerOwners, IdsAndFoldersResolveToTheirRepository) {
    Workspace ws;
    ws.addRepo("comp");
    ws.addRepo("vpd");
    ws.addRepo("mdb_interface");
    struct OldCase {
        const RepoManager* manager;
        std::string id;
        std::string repo;
        std::string relPath;
    };
    // In multi-repository mode the first path component names the repository:
    // "comp/mds/service.json" splits into "comp" and "mds/service.json". In single mode the id is
    // already the relative path. A bare "vpd" resolves to the repository with an empty relative
    // path.
    const std::vector<OldCase> oldCases = {
        {&mdbManager(), "json/intf/mdb/bmc/x.json", "mdb_interface", "json/intf/mdb/bmc/x.json"},
        {&mdsManager(), "comp/mds/service.json", "comp", "mds/service.json"},
        {&mdsManager(), "vpd", "vpd", ""},
    };
    for (const OldCase& c : oldCases) {
        const auto [repo, rel] = c.manager->getOldFileOwner(c.manager->getRepoInstances(ws.user), c.id);
        EXPECT_EQ(repo.name, c.repo) << c.id;
        EXPECT_EQ(rel, c.relPath) << c.id;
        // getFileId is checked as the reverse of the split. For the bare id "vpd" the relative
        // path is empty, so the rebuilt id is "vpd/" with a trailing slash rather than the input.
        EXPECT_EQ(c.manager->getFileId(repo, rel), c.manager->multiRepo ? c.repo + "/" + c.relPath : c.relPath);
    }

    struct NewCase {
        const RepoManager* manager;
        std::string body;
        std::string repo;
        std::string folder;
    };
    // The target comes from "dirs", and for some kinds also from "type". Multi mode takes the
    // first entry as the repository; DDS puts "vendor" in front; MDB maps Interface to
    // "json/intf/mdb" and Path to "json/path/mdb". Empty entries are dropped, so ["bmc","","x"] of
    // type Path ends as "json/path/mdb/bmc/x".
    const std::vector<NewCase> newCases = {
        {&mdsManager(), R"({"dirs":["comp","mds"]})", "comp", "mds"},
        {&ddsManager(), R"({"dirs":["Norvane"]})", "vpd", "vendor/Norvane"},
        {&ddsManager(), R"({"dirs":[]})", "vpd", "vendor"},
        {&mdbManager(), R"({"dirs":["bmc","x"],"type":"Interface"})", "mdb_interface", "json/intf/mdb/bmc/x"},
        {&mdbManager(), R"({"dirs":["bmc","","x"],"type":"Path"})", "mdb_interface", "json/path/mdb/bmc/x"},
        {&csrManager(), R"({"dirs":["vpd"]})", "vpd", ""},
    };
    for (const NewCase& c : newCases) {
        const auto [repo, folder] = c.manager->getNewFileOwner(c.manager->getRepoInstances(ws.user), body(c.body));
        EXPECT_EQ(repo.name, c.repo) << c.body;
        EXPECT_EQ(folder, c.folder) << c.body;
    }
}

// An empty "dirs" list names no repository in multi mode and gets the same answer as an unknown
// name. A body without the key gets a message of its own, so clients can tell the two apart.
TEST(RepoManagerOwners, UnknownRepositoryOrMissingDirs) {
    Workspace ws;
    ws.addRepo("comp");
    const auto instances = mdsManager().getRepoInstances(ws.user);
    EXPECT_EQ(badRequestOf([&] { mdsManager().getOldFileOwner(instances, "nope/mds/x.json"); }), "模型仓库不存在");
    EXPECT_EQ(badRequestOf([&] { mdsManager().getNewFileOwner(instances, body(R"({"dirs":[]})")); }), "模型仓库不存在");

    httplib::Request req;
    req.body = R"({"name":"x"})";
    const base::common::http::RequestObject reqBody(req);
    EXPECT_EQ(badRequestOf([&] { mdsManager().getNewFileOwner(instances, reqBody); }),
              "Missing 'dirs' in request body");
}

// ---- Listings ---------------------------------------------------------------------------------------

namespace {

// Records what reaches the validation slots.
class SpyManager : public RepoManager {
  public:
    // Takes the same kind and mode as mdbManager, so ids and folders behave alike and only the two
    // validation hooks differ.
    SpyManager() : RepoManager({&RepoGenrePool::MDB()}, false) {}

    // Each call is stored as "new path|old path", and a create leaves the part after the bar
    // empty. It is stored before the possible throw, so a test can see that rejected content did
    // reach validation.
    void validateJsonContent(User&, const std::string& relPath, const FastJsonObject& content,
                             const std::string& oldPath) const override {
        validated.push_back(relPath + "|" + oldPath);
        if (content.hasKey("reject")) {
            throw BadRequestException("rejected");
        }
    }
    // The items arrive by non-const reference, so the mark put on them here shows up in the
    // listing the caller gets back. The names are kept in call order to be compared with that
    // listing.
    void fillValidationInfo(User&, std::vector<RepoFileItem>& items) const override {
        for (RepoFileItem& item : items) {
            filled.push_back(item.json.getString("name", false));
            item.json.put("validation", "done");
        }
    }

    // The hooks are const in the base class, so the records have to be mutable to be written from
    // them.
    mutable std::vector<std::string> validated;
    mutable std::vector<std::string> filled;
};

}  // namespace

// The vendor folder exists but holds no files, so no file time is available and the update time
// stays empty. The creation time is still set.
TEST(RepoManagerListing, EmptyRepositoryHasNoUpdateTime) {
    Workspace ws;
    ws.addRepo("vpd");
    fs::create_directories(ws.path("vpd/vendor"));
    const auto result = ddsManager().getRepoFilesResult(ws.user);
    const std::string after = base::util::getTimeStamp();
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.invalidFiles.empty());
    EXPECT_EQ(result.updateTime, "");
    EXPECT_EQ(result.createTime.size(), 14U);
    // Both stamps are digit strings of equal length, so comparing them as text also orders them by
    // time, short of a local clock change.
    EXPECT_LE(result.createTime, after);
}

TEST(RepoManagerListing, BrokenFilesAreReportedAndNotValidated) {
    Workspace ws;
    ws.addRepo("mdb_interface");
    // The two valid files get times 48 and 24 hours back, while the broken ones keep the current
    // time. A listing that counted broken files would therefore report a visibly different update
    // time.
    const auto older = std::chrono::system_clock::now() - std::chrono::hours(48);
    const auto newer = std::chrono::system_clock::now() - std::chrono::hours(24);
    setMtime(ws.write("mdb_interface/json/intf/mdb/bmc/A.json", R"({"bmc.A":{}})"), older);
    setMtime(ws.write("mdb_interface/json/path/mdb/bmc/sys/P.json", R"({"P":{"path":"/bmc/P"}})"), newer);
    // Newest of all, but broken: it must not decide the update time.
    ws.write("mdb_interface/json/path/mdb/bmc/sys/Broken.json", "{ nope");
    // This text is valid JSON but not an object, and it has to be reported as invalid just like
    // the file with a syntax error.
    ws.write("mdb_interface/json/path/mdb/bmc/Array.json", "[1, 2]");

    const SpyManager spy;
    const auto result = spy.getRepoFilesResult(ws.user);
    std::vector<std::string> names;
    for (const RepoFileItem& item : result.items) {
        names.push_back(item.json.getString("name", false));
    }
    // The resource folder items of both sub-directories come with the files (the kind asks for them).
    EXPECT_EQ(std::count(names.begin(), names.end(), "A"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "P"), 1);
    // Equality of the two lists shows that the items returned went through the hook once and in
    // listing order, and that the broken files did not reach it.
    EXPECT_EQ(spy.filled, names);
    // An invalid file is reported as its folder and its name without the extension:
    // "json/path/mdb/bmc/Array.json" becomes {"json/path/mdb/bmc", "Array"}.
    const std::vector<std::pair<std::string, std::string>> invalid = {
        {"json/path/mdb/bmc", "Array"},
        {"json/path/mdb/bmc/sys", "Broken"},
    };
    auto got = result.invalidFiles;
    // The test does not rely on the order of the report, so a copy is sorted before the
    // comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, invalid);
    // The newest valid file decides: P.json at 24 hours back wins over A.json at 48 hours.
    EXPECT_EQ(result.updateTime, localTimeText(newer));
    for (const RepoFileItem& item : result.items) {
        EXPECT_EQ(item.json.getString("validation"), "done");
    }

    // The predicate form sees every record; the subDirs form lists only what it names.
    const auto onlyPath = mdbManager().getRepoFilesResult(ws.user, std::vector<RepoSubDir>{RepoSubDir::MDB_PATH});
    for (const RepoFileItem& item : onlyPath.items) {
        EXPECT_EQ(item.subDir.entry, RepoSubDir::MDB_PATH);
    }
    // This predicate turns down every record. No file is left to supply a time, so the update time
    // has to be empty although valid files exist on disk.
    const auto noneKept = mdbManager().getRepoFilesResult(ws.user, [](FastJsonObject&) { return false; });
    for (const RepoFileItem& item : noneKept.items) {
        EXPECT_FALSE(item.json.hasKey("id"));  // only the folder items, which no predicate judges
    }
    EXPECT_EQ(noneKept.updateTime, "");
}

// Lists files and git changes over two repositories at once. DDS then reads the same vpd folder to
// show that it sees only its own file there.
TEST(RepoManagerListing, ItemsFileListsAndChangesSpanRepositories) {
    Workspace ws;
    ws.addRepo("a_csr", true);
    ws.addRepo("vpd", true);
    ws.write("a_csr/x.sr", R"({"Objects":{}})");
    ws.write("vpd/y.sr", R"({"Objects":{}})");
    ws.write("vpd/z.sr", "broken");
    ws.write("vpd/vendor/d.dds", R"({"Type":"Chip"})");
    ws.commit("a_csr");
    ws.commit("vpd");
    // These edits come after the commits and give one case of each change: new.sr is created, y.sr
    // updated and z.sr deleted. x.sr stays as committed.
    ws.write("a_csr/new.sr", "{}");
    ws.write("vpd/y.sr", R"({"Objects":{"a":{}}})");
    fs::remove(ws.path("vpd/z.sr"));

    std::vector<std::string> ids;
    for (const RepoFileItem& item : csrManager().getRepoFileItems(ws.user)) {
        // Items without an id are passed over, since folder items carry none.
        if (item.json.hasKey("id")) {
            ids.push_back(item.json.getString("id"));
        }
    }
    // The listing reflects the working tree: the uncommitted new.sr is there and the removed z.sr
    // is not. Ids are grouped by repository in map order.
    EXPECT_EQ(ids, (std::vector<std::string>{"a_csr/new.sr", "a_csr/x.sr", "vpd/y.sr"}));

    std::vector<std::string> changes;
    for (const RepoFileItem& item : csrManager().getRepoFileDiffItems(ws.user)) {
        changes.push_back(item.json.getString("id") + " " + item.json.getString("modifiedType"));
        EXPECT_FALSE(item.json.hasKey("content"));
    }
    // The unchanged x.sr is absent. z.sr is reported although it is gone from disk and its
    // committed text was not JSON, so a change item must not depend on reading the file.
    EXPECT_EQ(changes, (std::vector<std::string>{"a_csr/new.sr created", "vpd/y.sr updated", "vpd/z.sr deleted"}));

    // The last argument leaves one file out of the result. The repository keeps its entry with an
    // empty list, so callers must expect pairs without files; without the argument the same call
    // returns the one file.
    const auto files = ddsManager().getRepoFileList(ws.user, {RepoSubDir::VENDOR}, "vendor/d.dds");
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].first, ws.paths.at("vpd"));
    EXPECT_TRUE(files[0].second.empty());
    EXPECT_EQ(ddsManager().getRepoFileList(ws.user, {RepoSubDir::VENDOR})[0].second.size(), 1U);
}

// ---- Reading ----------------------------------------------------------------------------------------

TEST(RepoManagerRead, FileAndJsonFile) {
    // getFile returns the absolute path and the sub-directory the id falls in; getJsonFile also
    // parses the text. The failures are kept apart by message: a missing file, a JSON syntax
    // error, and a path outside the folders of the manager's kind.
    Workspace ws;
    ws.addRepo("vpd");
    ws.write("vpd/vendor/a.dds", R"({"Type":"Chip"})");
    ws.write("vpd/vendor/bad.dds", "{");

    const auto [path, info] = ddsManager().getFile(ws.user, "vendor/a.dds");
    EXPECT_EQ(path, ws.path("vpd/vendor/a.dds"));
    EXPECT_EQ(info.entry, RepoSubDir::VENDOR);
    EXPECT_EQ(ddsManager().getJsonFile(ws.user, "vendor/a.dds").second.getString("Type"), "Chip");
    EXPECT_EQ(badRequestOf([&] { ddsManager().getFile(ws.user, "vendor/none.dds"); }),
              "File 'vendor/none.dds' does not exist");
    EXPECT_EQ(badRequestOf([&] { ddsManager().getJsonFile(ws.user, "vendor/bad.dds"); }),
              "vendor/bad.dds 文件json语法错误");
    EXPECT_EQ(badRequestOf([&] { ddsManager().getFile(ws.user, "mds/a.json"); }), "文件路径 mds/a.json 不在允许范围内");
}

// ---- Hostile ids ------------------------------------------------------------------------------------

TEST(RepoManagerHostile, RefusedWithNothingTouched) {
    Workspace ws;
    const std::string vpd = ws.addRepo("vpd", true);
    ws.addRepo("mdb_interface", true);
    ws.write("vpd/a.sr", R"({"Objects":{}})");
    ws.write("vpd/vendor/x.dds", R"({"Type":"Chip"})");
    ws.write("vpd/vendor/sub/y.dds", R"({"Type":"Chip"})");
    ws.write("mdb_interface/json/intf/mdb/bmc/A.json", "{}");
    // The outside folder lies next to the repositories, so "../outside/secret.dds" seen from vpd
    // leads to a file that exists. A refusal therefore cannot be explained by a missing target.
    ws.write("outside/secret.sr", "secret");
    ws.write("outside/secret.dds", "secret");
    ws.write("outside/vendor/secret.dds", "secret");
    ws.commit("vpd");
    ws.commit("mdb_interface");
    // The links are made after the commits and stay untracked. Two point straight at files, and
    // linkdir is a folder link that a path can pass through.
    fs::create_symlink(ws.path("outside/secret.sr"), ws.path("vpd/link.sr"));
    fs::create_symlink(ws.path("outside/secret.dds"), ws.path("vpd/vendor/link.dds"));
    fs::create_symlink(ws.path("outside/vendor"), ws.path("vpd/vendor/linkdir"));

    struct Op {
        const char* name;
        std::function<void(const RepoManager&, User&, const std::string&)> run;
    };
    // Wraps one id in the body or argument each operation expects, so the same list of ids can be
    // run against reading, comparing, reverting, deleting and updating.
    const std::vector<Op> ops = {
        {"getFile", [](const RepoManager& m, User& u, const std::string& id) { m.getFile(u, id); }},
        {"compare", [](const RepoManager& m, User& u, const std::string& id) { m.compareFile(u, id); }},
        {"revoke",
         [](const RepoManager& m, User& u, const std::string& id) {
             FastJsonObject b;
             b.put("ids", std::vector<std::string>{id});
             m.revokeFile(u, b);
         }},
        {"delete",
         [](const RepoManager& m, User& u, const std::string& id) {
             FastJsonObject b;
             b.put("ids", std::vector<std::string>{id});
             m.deleteFile(u, b);
         }},
        {"update",
         [](const RepoManager& m, User& u, const std::string& id) {
             FastJsonObject b;
             b.put("id", id);
             // Multi mode needs a repository name as the first entry; in single mode the empty
             // entry stands for the kind's base folder. The target is thus acceptable and the
             // refusal has to come from the id.
             b.put("dirs", std::vector<std::string>{m.multiRepo ? "vpd" : ""});
             // A new name makes a wrongly accepted update visible as an extra or moved file in the
             // snapshot.
             b.put("name", "moved");
             m.updateFile(u, b);
         }},
    };
    struct Id {
        const RepoManager* manager;
        std::string id;
    };
    // Covers parent steps, ".git", absolute paths, doubled and backward slashes, links, plain
    // folders and files of another kind. Some would reach a real file if normalized: five ".."
    // after "json/intf/mdb/bmc" leave mdb_interface and end at vpd/a.sr. "vpd/vendor/x.dds" exists
    // too, but it is not a file of the CSR kinds.
    const std::vector<Id> ids = {
        {&ddsManager(), "../outside/secret.dds"},
        {&ddsManager(), "vendor/../../outside/secret.dds"},
        {&ddsManager(), ".git/config"},
        {&ddsManager(), "vendor/.git/config"},
        {&ddsManager(), "/etc/passwd"},
        {&ddsManager(), "vendor//x.dds"},
        {&ddsManager(), "vendor\\x.dds"},
        {&ddsManager(), "vendor/link.dds"},
        {&ddsManager(), "vendor/linkdir/secret.dds"},
        {&ddsManager(), "vendor"},
        {&ddsManager(), "vendor/sub"},
        {&csrManager(), "vpd/../outside/secret.sr"},
        {&csrManager(), "vpd/.git/config"},
        {&csrManager(), "/etc/passwd"},
        {&csrManager(), "vpd/link.sr"},
        {&csrManager(), "vpd/vendor/x.dds"},
        {&csrManager(), "vpd/.git"},
        {&csrManager(), "vpd"},
        {&csrManager(), "vpd/"},
        {&mdbManager(), "json/intf/mdb/bmc/./A.json"},
        {&mdbManager(), "json/intf/mdb/bmc/../../../../../vpd/a.sr"},
    };
    // One snapshot covers the 21 ids times 5 operations, so a change made by any of the 105 calls
    // shows up in the comparison at the end.
    const auto before = ws.snapshot();
    const std::string statusBefore = ws.gitStatus("vpd");
    for (const Id& id : ids) {
        for (const Op& op : ops) {
            // The reason for refusal differs from id to id, so only the fact that something is
            // thrown is checked, not the type or message.
            EXPECT_ANY_THROW(op.run(*id.manager, ws.user, id.id)) << op.name << " " << id.id;
        }
    }
    EXPECT_EQ(ws.snapshot(), before);
    // The snapshot reads only the config inside ".git". Comparing the status as well catches a
    // file that was staged or unstaged without its text changing.
    EXPECT_EQ(ws.gitStatus("vpd"), statusBefore);
    (void)vpd;
}

TEST(RepoManagerHostile, HostileFoldersAndNames) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.addRepo("mdb_interface");
    ws.write("vpd/a.sr", "{}");
    ws.write("vpd/vendor/x.dds", "{}");
    ws.write("mdb_interface/json/intf/mdb/bmc/A.json", "{}");
    ws.commit("vpd");
    struct Case {
        const RepoManager* manager;
        std::string label;
        std::function<void(const RepoManager&, User&)> run;
    };
    // The returned closure runs later, from the case table, so it holds its own copy of the text;
    // a reference to the parameter would dangle by then.
    auto create = [](std::string text) {
        return [text](const RepoManager& m, User& u) { m.createFile(u, body(text)); };
    };
    auto rename = [](std::string text) {
        return [text](const RepoManager& m, User& u) { m.renameFolder(u, body(text)); };
    };
    auto remove = [](std::string text) {
        return [text](const RepoManager& m, User& u) { m.deleteFile(u, body(text)); };
    };
    // Looks at folders and names rather than file ids. Besides escapes it covers folders the
    // manager must keep: the repository root, "vendor" under the CSR manager, and
    // "mdb_interface/json", which contains the kind's own folders. The last case has an empty
    // directory next to ids, so neither field may reach the parent folder "json".
    const std::vector<Case> cases = {
        {&ddsManager(), "create up", create(R"({"dirs":[".."],"name":"x"})")},
        {&ddsManager(), "create absolute dir", create(R"({"dirs":["/etc"],"name":"x"})")},
        {&ddsManager(), "create name up", create(R"({"dirs":[],"name":"../x"})")},
        {&ddsManager(), "create name slash", create(R"({"dirs":[],"name":"a/x"})")},
        {&ddsManager(), "create git", create(R"({"dirs":[".git"],"name":"x"})")},
        {&ddsManager(), "create shell", create(R"({"dirs":[],"name":"x;rm"})")},
        {&csrManager(), "csr into vendor", create(R"({"dirs":["vpd","vendor"],"name":"y"})")},
        {&csrManager(), "csr into git", create(R"({"dirs":["vpd",".git","hooks"],"name":"y"})")},
        {&mdbManager(), "rename git", rename(R"({"path":"../vpd/.git","newName":"g","type":"Interface"})")},
        {&mdbManager(), "rename known", rename(R"({"path":"bmc/dev","newName":"d2","type":"Interface"})")},
        {&mdbManager(), "rename name up", rename(R"({"path":"bmc","newName":"../x","type":"Path"})")},
        {&csrManager(), "rename root", rename(R"({"path":"vpd","newName":"v2"})")},
        {&csrManager(), "rename vendor", rename(R"({"path":"vpd/vendor","newName":"v2"})")},
        {&csrManager(), "rename git", rename(R"({"path":"vpd/.git","newName":"v2"})")},
        {&mdsManager(), "delete git", remove(R"({"directory":"vpd/.git"})")},
        {&mdsManager(), "delete ancestor", remove(R"({"directory":"mdb_interface/json"})")},
        {&mdsManager(), "delete root", remove(R"({"directory":"vpd/"})")},
        {&csrManager(), "delete vendor", remove(R"({"directory":"vpd/vendor"})")},
        {&mdbManager(), "delete up", remove(R"({"directory":"../../vpd","type":"Path"})")},
        {&mdbManager(), "delete ancestor of kind", remove(R"({"directory":"","type":"Path","ids":["json"]})")},
    };
    const auto before = ws.snapshot();
    for (const Case& c : cases) {
        EXPECT_ANY_THROW(c.run(*c.manager, ws.user)) << c.label;
    }
    // The refused creates must not leave even an empty folder behind, because folders are entries
    // of the snapshot too.
    EXPECT_EQ(ws.snapshot(), before);
}

// ---- Create -----------------------------------------------------------------------------------------

TEST(RepoManagerCreate, WritesContentStagesAndLogs) {
    Workspace ws;
    ws.addRepo("mdb_interface", true);
    ws.addRepo("rackmount", true);
    ws.addRepo("vpd", true);
    struct Case {
        const RepoManager* manager;
        std::string body;
        std::string repo;
        std::string rel;
        std::string id;
        std::string content;
    };
    // The extension is added when missing: "A" becomes A.json and "board" becomes board.sr, while
    // "B.json" stays as it is and the mapping file "hello" gets none. JSON kinds take "json" and
    // write it with four spaces of indentation, or "{}" if it is left out. Mapping files take
    // plain text from "content", or stay empty.
    const std::vector<Case> cases = {
        {&mdbManager(), R"({"dirs":["bmc"],"type":"Interface","name":"A","json":{"a":1}})", "mdb_interface",
         "json/intf/mdb/bmc/A.json", "json/intf/mdb/bmc/A.json", "{\n    \"a\": 1\n}"},
        {&mdbManager(), R"({"dirs":["bmc","sys"],"type":"Path","name":"B.json"})", "mdb_interface",
         "json/path/mdb/bmc/sys/B.json", "json/path/mdb/bmc/sys/B.json", "{}"},
        {&mappingManager(), R"({"dirs":["script"],"type":"redfish","name":"s.lua"})", "rackmount",
         "interface_config/redfish/script/s.lua", "interface_config/redfish/script/s.lua", ""},
        {&mappingManager(), R"({"dirs":["echoes","tarvget"],"type":"cli","name":"hello","content":"hi"})", "rackmount",
         "interface_config/cli/echoes/tarvget/hello", "interface_config/cli/echoes/tarvget/hello", "hi"},
        {&csrManager(), R"({"dirs":["vpd","sub"],"name":"board","json":{"Objects":{}}})", "vpd", "sub/board.sr",
         "vpd/sub/board.sr", "{\n    \"Objects\": {}\n}"},
    };
    for (const Case& c : cases) {
        std::string id;
        // The id is assigned inside the closure because the helper's own return value is the log
        // text.
        const std::string log = operationLogDuring([&] { id = c.manager->createFile(ws.user, body(c.body)); });
        EXPECT_EQ(id, c.id) << c.body;
        EXPECT_EQ(ws.read(c.repo + "/" + c.rel), c.content) << c.body;
        // "A  " means the new file is already in the index, so createFile has to stage what it
        // writes.
        EXPECT_NE(ws.gitStatus(c.repo).find("A  " + c.rel), std::string::npos) << ws.gitStatus(c.repo);
        const std::string line = "create file " + ws.path(c.repo + "/" + c.rel).string() + " success";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_NE(log.find("repo_manager"), std::string::npos) << log;
        // Nothing but the file itself was left in its folder.
        for (const auto& entry : fs::directory_iterator(ws.path(c.repo + "/" + c.rel).parent_path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
    // "A.json" and the earlier "A" lead to the same target once the extension is settled, so the
    // second create must be refused. The first content stays in place, as the next check shows.
    EXPECT_EQ(badRequestOf([&] {
                  mdbManager().createFile(ws.user, body(R"({"dirs":["bmc"],"type":"Interface","name":"A.json"})"));
              }),
              "文件已存在");
    EXPECT_EQ(ws.read("mdb_interface/json/intf/mdb/bmc/A.json"), "{\n    \"a\": 1\n}");
    // Content of another kind, or under the other kind's key, would be dropped: nothing is created.
    for (const char* refused : {R"({"dirs":["bmc"],"type":"Interface","name":"C","json":"not an object"})",
                                R"({"dirs":["bmc"],"type":"Interface","name":"C","content":"{}"})"}) {
        EXPECT_ANY_THROW(mdbManager().createFile(ws.user, body(refused))) << refused;
    }
    // The reverse case of the loop above: a text kind receives the "json" key.
    EXPECT_ANY_THROW(mappingManager().createFile(
        ws.user, body(R"({"dirs":["script"],"type":"redfish","name":"t.lua","json":{"a":1}})")));
    EXPECT_FALSE(ws.exists("mdb_interface/json/intf/mdb/bmc/C.json"));
    EXPECT_FALSE(ws.exists("rackmount/interface_config/redfish/script/t.lua"));
}

TEST(RepoManagerCreate, RejectedContentWritesNothing) {
    Workspace ws;
    ws.addRepo("mdb_interface");
    const SpyManager spy;
    EXPECT_EQ(badRequestOf([&] {
                  spy.createFile(ws.user,
                                 body(R"({"dirs":["bmc"],"type":"Interface","name":"A","json":{"reject":1}})"));
              }),
              "rejected");
    EXPECT_EQ(spy.validated, std::vector<std::string>{"json/intf/mdb/bmc/A.json|"});
    // The parent folder is missing as well, which shows that validation runs before any folder is
    // created. Swapping the two steps would leave an empty "bmc" behind a rejected request.
    EXPECT_FALSE(ws.exists("mdb_interface/json/intf/mdb/bmc"));
}

// ---- Update -----------------------------------------------------------------------------------------

TEST(RepoManagerUpdate, RewriteRenameAndMove) {
    struct Case {
        std::string label;
        std::string body;
        std::string id;
        std::vector<std::pair<std::string, std::string>> present;  // rel -> content
        std::vector<std::string> absent;
        std::string error;
    };
    const std::string dir = "mdb_interface/json/intf/mdb/bmc/";
    // Without "json" the file is moved with its text byte for byte, so {"old":1} keeps its compact
    // form; with "json" it is rewritten with indentation. Keeping folder and name means an update
    // in place, and missing target folders are created. A target that is already another file is
    // refused and both files keep their text.
    const std::vector<Case> cases = {
        {"rename keeps text",
         R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc"],"type":"Interface","name":"N"})",
         "json/intf/mdb/bmc/N.json",
         {{dir + "N.json", R"({"old":1})"}},
         {dir + "A.json"},
         ""},
        {"content and new name",
         R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc"],"type":"Interface","name":"N","json":{"n":2}})",
         "json/intf/mdb/bmc/N.json",
         {{dir + "N.json", "{\n    \"n\": 2\n}"}},
         {dir + "A.json"},
         ""},
        {"in place",
         R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc"],"type":"Interface","name":"A","json":{}})",
         "json/intf/mdb/bmc/A.json",
         {{dir + "A.json", "{}"}},
         {},
         ""},
        {"move creates folder",
         R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc","new","deep"],"type":"Interface","name":"A"})",
         "json/intf/mdb/bmc/new/deep/A.json",
         {{dir + "new/deep/A.json", R"({"old":1})"}},
         {dir + "A.json"},
         ""},
        {"onto another file",
         R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc"],"type":"Interface","name":"B"})",
         "",
         {{dir + "A.json", R"({"old":1})"}, {dir + "B.json", R"({"b":1})"}},
         {},
         "文件已存在"},
    };
    for (const Case& c : cases) {
        // A new workspace per case is needed, since most cases move or rewrite A.json.
        Workspace ws;
        // Nothing is committed here, so the updated file shows as a staged addition. With a
        // committed baseline git could report a rename or a modification, and the search for "A  "
        // below would fail.
        ws.addRepo("mdb_interface", true);
        ws.write(dir + "A.json", R"({"old":1})");
        ws.write(dir + "B.json", R"({"b":1})");
        std::string id;
        const std::string error = badRequestOf([&] { id = mdbManager().updateFile(ws.user, body(c.body)); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "no error") << c.label;
            EXPECT_EQ(id, c.id) << c.label;
            EXPECT_NE(ws.gitStatus("mdb_interface").find("A  " + c.id), std::string::npos)
                << c.label << ws.gitStatus("mdb_interface");
        } else {
            EXPECT_EQ(error, c.error) << c.label;
        }
        // Runs for the refused case too, where it shows that source and target both kept their
        // content.
        for (const auto& [rel, content] : c.present) {
            EXPECT_EQ(ws.read(rel), content) << c.label;
        }
        for (const std::string& rel : c.absent) {
            EXPECT_FALSE(ws.exists(rel)) << c.label << " " << rel;
        }
    }
}

TEST(RepoManagerUpdate, ValidationSeesOldPathAndLogLine) {
    Workspace ws;
    ws.addRepo("mdb_interface");
    ws.write("mdb_interface/json/intf/mdb/bmc/A.json", "{}");
    const SpyManager spy;
    std::string log = operationLogDuring([&] {
        spy.updateFile(
            ws.user,
            body(R"({"id":"json/intf/mdb/bmc/A.json","dirs":["bmc"],"type":"Interface","name":"B","json":{}})"));
    });
    // The hook gets the future path first and the present one second, so a validator can leave the
    // file being renamed out of a check for duplicates.
    EXPECT_EQ(spy.validated, std::vector<std::string>{"json/intf/mdb/bmc/B.json|json/intf/mdb/bmc/A.json"});
    // The log names the path after the rename, not the one given by "id".
    EXPECT_NE(log.find("update file " + ws.path("mdb_interface/json/intf/mdb/bmc/B.json").string() + " success"),
              std::string::npos)
        << log;
}

TEST(RepoManagerUpdate, RenameNeedsItsSource) {
    Workspace ws;
    ws.addRepo("vpd");
    EXPECT_EQ(badRequestOf(
                  [&] { ddsManager().updateFile(ws.user, body(R"({"id":"vendor/none.dds","dirs":[],"name":"b"})")); }),
              "File 'vendor/none.dds' does not exist");
    // The source is looked up before the target folder is made; in the other order a failed rename
    // would leave an empty "vendor".
    EXPECT_FALSE(ws.exists("vpd/vendor"));
}

// The first component of "id" names the source repository and the first entry of "dirs" the
// target. Here they are "a" and "b", so the update is refused before the file moves or a folder
// appears in b.
TEST(RepoManagerUpdate, NeverAcrossRepositories) {
    Workspace ws;
    ws.addRepo("a");
    ws.addRepo("b");
    ws.write("a/mds/x.json", "{}");
    EXPECT_EQ(badRequestOf([&] {
                  mdsManager().updateFile(ws.user, body(R"({"id":"a/mds/x.json","dirs":["b","mds"],"name":"x"})"));
              }),
              "Repository changed from 'a' to 'b'");
    EXPECT_TRUE(ws.exists("a/mds/x.json"));
    EXPECT_FALSE(ws.exists("b/mds"));
}

// ---- Compare and revoke -----------------------------------------------------------------------------

TEST(RepoManagerCompare, CommittedAgainstWorkingText) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.write("vpd/vendor/kept.dds", "old");
    ws.write("vpd/vendor/gone.dds", "was");
    ws.commit("vpd");
    ws.write("vpd/vendor/kept.dds", "new");
    ws.write("vpd/vendor/fresh.dds", "fresh");
    fs::remove(ws.path("vpd/vendor/gone.dds"));
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"vendor/kept.dds", "old", "new"},
        {"vendor/fresh.dds", "", "fresh"},
        {"vendor/gone.dds", "was", ""},
    };
    for (const auto& [id, committed, working] : cases) {
        EXPECT_EQ(ddsManager().compareFile(ws.user, id), std::make_pair(committed, working)) << id;
    }
}

// Revoking restores a.sr to its committed text and removes new.sr, which has no committed state to
// return to. keep.sr was changed as well but not named, so it must keep its edit.
TEST(RepoManagerRevoke, BackToCommittedState) {
    Workspace ws;
    ws.addRepo("vpd", true);
    ws.write("vpd/a.sr", "old");
    ws.write("vpd/keep.sr", "keep");
    ws.commit("vpd");
    ws.write("vpd/a.sr", "changed");
    ws.write("vpd/keep.sr", "changed too");
    ws.write("vpd/new.sr", "new");

    const std::string log =
        operationLogDuring([&] { csrManager().revokeFile(ws.user, body(R"({"ids":["vpd/a.sr","vpd/new.sr"]})")); });
    EXPECT_EQ(ws.read("vpd/a.sr"), "old");
    EXPECT_FALSE(ws.exists("vpd/new.sr"));
    EXPECT_EQ(ws.read("vpd/keep.sr"), "changed too");
    EXPECT_NE(log.find("revoke file success, revoked files:[vpd/a.sr, vpd/new.sr]"), std::string::npos) << log;

    // An empty list counts as success here and is logged as such, whereas deleteFile refuses an
    // empty "ids" list.
    const std::string emptyLog = operationLogDuring([&] { csrManager().revokeFile(ws.user, body(R"({"ids":[]})")); });
    EXPECT_NE(emptyLog.find("revoke file success, revoked files:[]"), std::string::npos) << emptyLog;

    // One refused id stops the whole request before anything is reverted.
    EXPECT_ANY_THROW(csrManager().revokeFile(ws.user, body(R"({"ids":["vpd/keep.sr","vpd/../x.sr"]})")));
    EXPECT_EQ(ws.read("vpd/keep.sr"), "changed too");
}

// ---- Rename folder ----------------------------------------------------------------------------------

TEST(RepoManagerRename, MovesAFolderOnlyOntoAFreeName) {
    Workspace ws;
    ws.addRepo("mdb_interface");
    ws.write("mdb_interface/json/path/mdb/bmc/sys/P.json", "{}");
    ws.write("mdb_interface/json/path/mdb/bmc/taken/Q.json", "{}");

    // The expected exception is caught by the inner helper, so the outer one still gets to read
    // the log.
    std::string log = operationLogDuring([&] {
        EXPECT_EQ(badRequestOf([&] {
                      mdbManager().renameFolder(ws.user, body(R"({"path":"bmc/sys","newName":"taken","type":"Path"})"));
                  }),
                  "Target directory already exists");
    });
    const std::string source = ws.path("mdb_interface/json/path/mdb/bmc/sys").string();
    const std::string taken = ws.path("mdb_interface/json/path/mdb/bmc/taken").string();
    // A refused rename is logged with both full paths and the reason, in addition to the 400
    // answer.
    EXPECT_NE(log.find("rename folder from " + source + " to " + taken + " failed: Target directory already exists"),
              std::string::npos)
        << log;
    EXPECT_TRUE(ws.exists("mdb_interface/json/path/mdb/bmc/sys/P.json"));

    log = operationLogDuring([&] {
        EXPECT_EQ(badRequestOf([&] {
                      mdbManager().renameFolder(ws.user, body(R"({"path":"bmc/none","newName":"x","type":"Path"})"));
                  }),
                  "Source directory does not exist");
    });
    // A missing source is logged the same way, with its own reason.
    EXPECT_NE(log.find("failed: Source directory does not exist"), std::string::npos) << log;

    log = operationLogDuring(
        [&] { mdbManager().renameFolder(ws.user, body(R"({"path":"bmc/sys","newName":"system","type":"Path"})")); });
    // The file inside the folder has to arrive along with it. "path" is relative to the base
    // folder chosen by "type", so "bmc/sys" of type Path means json/path/mdb/bmc/sys.
    EXPECT_TRUE(ws.exists("mdb_interface/json/path/mdb/bmc/system/P.json"));
    EXPECT_FALSE(ws.exists("mdb_interface/json/path/mdb/bmc/sys"));
    EXPECT_NE(log.find("rename folder from " + source + " to " +
                       ws.path("mdb_interface/json/path/mdb/bmc/system").string() + " success"),
              std::string::npos)
        << log;
}

// ---- Delete -----------------------------------------------------------------------------------------

TEST(RepoManagerDelete, FoldersAndFiles) {
    struct Case {
        const RepoManager* manager;
        std::string body;
        std::string error;
        std::vector<std::string> deleted;
        std::vector<std::string> gone;
    };
    // A directory is returned with a trailing slash, added only if missing: "bmc/System" becomes
    // "bmc/System/", while "bmc/System//" is returned unchanged. It comes before the ids in the
    // list. An id in an allowed folder whose file does not exist, such as none.json, is still
    // listed and is no error, but one id outside the allowed folders or in an unknown repository
    // stops the request.
    const std::vector<Case> cases = {
        {&csrManager(), R"({"directory":"vpd"})", "目录不支持删除", {}, {}},
        {&mdbManager(), R"({"directory":"bmc","type":"Interface"})", "目录json/intf/mdb/bmc不支持删除", {}, {}},
        {&mdbManager(), R"({"directory":"bmc/dev","type":"Interface"})", "目录json/intf/mdb/bmc/dev不支持删除", {}, {}},
        {&mdbManager(),
         R"({"directory":"bmc/System","type":"Path"})",
         "",
         {"bmc/System/"},
         {"mdb_interface/json/path/mdb/bmc/System"}},
        {&mdbManager(),
         R"({"directory":"bmc/System/","type":"Path"})",
         "",
         {"bmc/System/"},
         {"mdb_interface/json/path/mdb/bmc/System"}},
        {&mdbManager(),
         R"({"directory":"bmc/System//","type":"Path"})",
         "",
         {"bmc/System//"},
         {"mdb_interface/json/path/mdb/bmc/System"}},
        // A body that names nothing to delete is no success.
        {&mdbManager(), R"({})", "Missing 'ids' or 'directory' in request body", {}, {}},
        {&mdbManager(), R"({"ids":[]})", "Invalid 'ids' in request body: the list is empty", {}, {}},
        {&mdbManager(),
         R"({"directory":"bmc/System","type":"Path","ids":["json/intf/mdb/bmc/A.json","json/intf/mdb/bmc/none.json"]})",
         "",
         {"bmc/System/", "json/intf/mdb/bmc/A.json", "json/intf/mdb/bmc/none.json"},
         {"mdb_interface/json/path/mdb/bmc/System", "mdb_interface/json/intf/mdb/bmc/A.json"}},
        {&mdbManager(),
         R"({"ids":["json/intf/mdb/bmc/A.json","other/x.json"]})",
         "文件路径 other/x.json 不在允许范围内",
         {},
         {}},
        {&csrManager(), R"({"ids":["vpd/a.sr","nope/b.sr"]})", "模型仓库不存在", {}, {}},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.addRepo("mdb_interface", true);
        ws.addRepo("vpd", true);
        ws.write("mdb_interface/json/path/mdb/bmc/System/P.json", "{}");
        ws.write("mdb_interface/json/intf/mdb/bmc/A.json", "{}");
        ws.write("vpd/a.sr", "{}");
        // The commit is needed for the status check at the end: removing a file git does not know
        // would leave no staged deletion to find.
        ws.commit("mdb_interface");
        ws.commit("vpd");
        const auto before = ws.snapshot();

        std::vector<std::string> deleted;
        std::string error;
        const std::string log = operationLogDuring(
            [&] { error = badRequestOf([&] { deleted = c.manager->deleteFile(ws.user, body(c.body)); }); });
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.body;
            // In the cases with mixed ids A.json or a.sr could have been deleted, so equal
            // snapshots show that the ids are checked before the first deletion.
            EXPECT_EQ(ws.snapshot(), before) << c.body;
            EXPECT_EQ(log.find("delete file success"), std::string::npos) << c.body;
            continue;
        }
        EXPECT_EQ(error, "no error") << c.body;
        EXPECT_EQ(deleted, c.deleted) << c.body;
        for (const std::string& rel : c.gone) {
            EXPECT_FALSE(ws.exists(rel)) << c.body << " " << rel;
        }
        // The log repeats the returned list joined with ", ", for example "[bmc/System/]".
        EXPECT_NE(
            log.find("delete file success, deleted files:" + ("[" + base::util::stringConcat(c.deleted, ", ") + "]")),
            std::string::npos)
            << log;
        if (c.deleted.empty()) {
            EXPECT_EQ(ws.gitStatus("mdb_interface"), "");
        } else {
            // "D  " in the index column shows that the deletion was staged as well as made on
            // disk. Each successful case in the table removes the System folder, so P.json can
            // stand for them.
            EXPECT_NE(ws.gitStatus("mdb_interface").find("D  json/path/mdb/bmc/System/P.json"), std::string::npos)
                << ws.gitStatus("mdb_interface");
        }
    }
}
