/*
 * Checks how workspace folders become named repositories, how git working trees are found, and
 * which models belong to a repository name. The fixture builds a throwaway workspace on disk and
 * hands its path to the finders. Their answers are compared as sorted lists or maps, so the order
 * of the directory walk does not matter. The model cases need no disk, since they work on a user
 * object filled by hand. The last case joins the parts: discovery is installed, the default user
 * refreshes its cache, and the scanner and the product CSR kind are then asked about the same
 * folders.
 */
#include "base/common/repos/repo_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/util/process/cmd_util.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::repos::findGitRepos;
using base::common::repos::findRepos;
using base::common::repos::getModelByRepo;
using base::common::repos::getRepoMap;
using base::common::repos::matchRepo;
using base::common::repos::RepoPathList;
using base::common::repos::RepoTypeFilter;
using base::constant::RepoType;

namespace {

class RepoDiscoveryTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return (ws_.path() / name).string(); }
    // The text is written as it stands, so a case can pass broken JSON or JSON of the wrong shape.
    // The folder is relative to the workspace and may not exist yet.
    void service(const std::string& folder, const std::string& json) const {
        ws_.write(folder + "/mds/service.json", json);
    }
    // Takes the list by value and sorts the copy. Both sides of a comparison must go through it,
    // because the expected rows are written in reading order.
    static RepoPathList sorted(RepoPathList list) {
        std::sort(list.begin(), list.end());
        return list;
    }
    // Runs the real git command, which must be available where the tests run. A failed ASSERT
    // leaves only this helper, so the calling test goes on and fails later on its own
    // expectations.
    static void gitInit(const std::string& folder) {
        fs::create_directories(folder);
        ASSERT_TRUE(base::util::process::runCmd("git", {"init", "-q", folder}));
    }

    test::TempDir ws_;
    // Stands apart from the workspace, so that anything reported from here can only have been
    // reached through a link.
    test::TempDir outside_;
};

TEST_F(RepoDiscoveryTest, NamesEverySubFolderOnceWithoutFollowingLinks) {
    service("app1", R"({"name": "demo_app", "type": "application"})");
    service("Board_CSR_cfg", R"({"name": "board"})");
    fs::create_directories(path("plain"));
    // From here to the empty name, each service file lacks a usable name in a different way:
    // broken text, an array, no name, a number, an empty string. The expected name is the folder
    // name in each case.
    service("bad_json", R"({"name": "broken")");
    service("array_json", R"(["name"])");
    service("no_name", R"({"type": "library"})");
    service("number_name", R"({"name": 5})");
    service("empty_name", R"({"name": ""})");
    // Two folders may claim one name. Both stay in the result, as it is a list of name and path
    // pairs and not a map. The numeric type in the second does not spoil its name.
    service("dup1", R"({"name": "same"})");
    service("dup2", R"({"name": "same", "type": 3})");
    // A service file or folder that is a link is not read.
    outside_.write("mds/service.json", R"({"name": "evil"})");
    fs::create_directories(path("linked_service/mds"));
    fs::create_symlink(outside_.path() / "mds/service.json", path("linked_service/mds/service.json"));
    fs::create_directories(path("linked_mds"));
    fs::create_directory_symlink(outside_.path() / "mds", path("linked_mds/mds"));
    // Entries that are no repositories.
    ws_.write("readme.txt", "x");
    fs::create_directory_symlink(path("app1"), path("linked_repo"));
    // A walk that followed this link would leave the workspace for the whole file system.
    fs::create_directory_symlink("/", path("root_link"));
    fs::create_directories(path(".git"));

    struct Case {
        bool southRebuild;
        RepoPathList expected;
    };
    const RepoPathList common = {
        {"demo_app", path("app1")},
        {"plain", path("plain")},
        {"bad_json", path("bad_json")},
        {"array_json", path("array_json")},
        {"no_name", path("no_name")},
        {"number_name", path("number_name")},
        {"empty_name", path("empty_name")},
        {"same", path("dup1")},
        {"same", path("dup2")},
        {"linked_service", path("linked_service")},
        {"linked_mds", path("linked_mds")},
    };
    // Adds the one row that depends on the flag. Board_CSR_cfg keeps its folder name when
    // southRebuild is false and takes the service name "board" when it is true.
    auto with = [&](std::pair<std::string, std::string> extra) {
        RepoPathList list = common;
        list.push_back(std::move(extra));
        return sorted(list);
    };
    const Case cases[] = {
        {false, with({"Board_CSR_cfg", path("Board_CSR_cfg")})},
        {true, with({"board", path("Board_CSR_cfg")})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(findRepos(ws_.str(), c.southRebuild)), c.expected) << "southRebuild " << c.southRebuild;
    }
}

TEST_F(RepoDiscoveryTest, MatchRepoAppliesTypeAndNameFilters) {
    service("app1", R"({"name": "demo_app", "type": "application"})");
    service("untyped", R"({"name": "bare"})");
    service("My_CSR_Board", R"({"name": "board", "type": "library"})");
    auto acceptAll = [](const std::string&) { return true; };
    auto rejectDemo = [](const std::string& name) { return name != "demo_app"; };

    // An empty expected text means that the folder is refused or does not exist, otherwise it is
    // the name the folder matches under.
    struct Case {
        const char* folder;
        RepoTypeFilter type;
        base::common::repos::RepoNameMatcher filter;
        bool southRebuild;
        const char* expected;
    };
    // For app1, whose file says application, the filter application gives "demo_app" and library
    // gives "". No type filter, or a null name filter, lets it pass. A service file without a type
    // counts as untyped, so it matches that type and not tool.
    const Case cases[] = {
        {"app1", std::nullopt, acceptAll, false, "demo_app"},
        {"app1", RepoType::application, acceptAll, false, "demo_app"},
        {"app1", RepoType::library, acceptAll, false, ""},
        {"app1", std::nullopt, rejectDemo, false, ""},
        {"app1", std::nullopt, nullptr, false, "demo_app"},
        {"untyped", RepoType::untyped, acceptAll, false, "bare"},
        {"untyped", RepoType::tool, acceptAll, false, ""},
        // The folder name wins unless on a south-rebuild branch, and then the filters apply.
        {"My_CSR_Board", RepoType::command, rejectDemo, false, "My_CSR_Board"},
        {"My_CSR_Board", RepoType::library, acceptAll, true, "board"},
        {"My_CSR_Board", RepoType::command, acceptAll, true, ""},
        {"missing", std::nullopt, acceptAll, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchRepo(path(c.folder), c.type, c.filter, c.southRebuild), c.expected)
            << c.folder << " type " << (c.type ? c.type->toString() : "any") << " south " << c.southRebuild;
    }

    // The four-argument discovery lists a folder the type filter refuses under its folder name.
    EXPECT_EQ(sorted(findRepos(ws_.str(), RepoType::library, acceptAll, false)),
              sorted({{"My_CSR_Board", path("My_CSR_Board")}, {"app1", path("app1")}, {"untyped", path("untyped")}}));
}

TEST_F(RepoDiscoveryTest, MissingOrEmptyWorkspaceHasNoRepositories) {
    EXPECT_TRUE(findRepos(path("missing"), false).empty());
    EXPECT_TRUE(findRepos(ws_.str(), false).empty());
    // The third way to have no repositories: the given path exists but is a regular file, which
    // must give an empty list and not an error.
    ws_.write("file", "x");
    EXPECT_TRUE(findRepos((ws_.path() / "file").string(), false).empty());
    EXPECT_TRUE(findGitRepos(path("missing")).empty());
}

TEST_F(RepoDiscoveryTest, FindGitReposStopsAtWorkingTreesAndIgnoresLinks) {
    gitInit(path("a"));
    gitInit(path("a/inner"));  // inside a working tree: not reported
    gitInit(path("group/b"));
    gitInit(path("group/deeper/c"));
    fs::create_directories(path("plain/empty"));
    gitInit((outside_.path() / "elsewhere").string());
    fs::create_directory_symlink(outside_.path() / "elsewhere", path("group/linked"));
    // A relative target is resolved from the folder holding the link, so this one leads back to
    // plain and would make a following walk go round without end.
    fs::create_directory_symlink("..", path("plain/empty/up"));
    fs::create_directory_symlink("/", path("plain/root"));

    const std::map<std::string, std::string> expected = {
        {"a", path("a")}, {"b", path("group/b")}, {"c", path("group/deeper/c")}};
    EXPECT_EQ(findGitRepos(ws_.str()), expected);
    // The starting folder may itself be a working tree. It is then reported under its own folder
    // name, and the nested a/inner stays out again.
    EXPECT_EQ(findGitRepos(path("a")), (std::map<std::string, std::string>{{"a", path("a")}}));
}

TEST(RepoModelTest, ModelsOfRepositoriesAndOfTheWholeWorkspace) {
    base::common::users::User user("repo-model-test");
    user.setNeedRefresh(false);
    // The /w paths are not created on disk, as the expected models follow from the repository
    // names.
    user.setRepoPaths({{"vpd", "/w/vpd"}, {"mdb_interface", "/w/mdb"}, {"board", "/w/board"}});

    using Models = std::vector<std::string>;
    struct Case {
        const char* mainRepo;
        Models expected;  // sorted
    };
    // The row for "manifest" is the sorted union over the user's repositories: csr and dds from
    // vpd, device_tree and resource_tree from mdb_interface, factory and mds from board. The user
    // has no rackmount, so interface_mapping is missing there, although asking for rackmount by
    // name still gives it.
    const Case cases[] = {
        {"vpd", {"csr", "dds"}},
        {"rackmount", {"interface_mapping"}},
        {"mdb_interface", {"device_tree", "resource_tree"}},
        {"some_component", {"factory", "mds"}},
        {"default", {"factory", "mds"}},
        {"manifest", {"csr", "dds", "device_tree", "factory", "mds", "resource_tree"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getModelByRepo(user, c.mainRepo), c.expected) << c.mainRepo;
    }

    // Here the models keep the order of each repository kind, such as mds before factory, while
    // getModelByRepo gives them sorted.
    const std::map<std::string, Models> repoMap = {
        {"board", {"mds", "factory"}}, {"mdb_interface", {"resource_tree", "device_tree"}}, {"vpd", {"csr", "dds"}}};
    EXPECT_EQ(getRepoMap(user), repoMap);

    base::common::users::User empty("repo-model-empty");
    empty.setNeedRefresh(false);
    EXPECT_TRUE(getRepoMap(empty).empty());
    EXPECT_TRUE(getModelByRepo(empty).empty());
}

// The user's repository cache and the product CSR kind work over discovery and the scanner once installed.
TEST_F(RepoDiscoveryTest, InstalledDiscoveryFeedsTheUserCacheAndTheProductCsrKind) {
    ws_.write("board/x.sr", "{}");
    service("app1", R"({"name": "demo_app"})");
    // Must come before the refresh below, which relies on the installed discovery to fill the
    // cache.
    base::common::repos::installRepoDiscovery();
    auto& user = base::common::users::SessionController::defaultUser();
    user.setCurrentWorkspacePath(ws_.str());

    user.refreshRepoPaths();

    EXPECT_EQ(user.getRepoPaths(),
              (base::common::users::RepoPathMap{{"board", path("board")}, {"demo_app", path("app1")}}));
    // Only board holds a .sr file, so app1 is in the user's cache but not in the scanner's map.
    // That map goes from path to name, the reverse of the cache.
    EXPECT_EQ(base::common::repos::SrFileRepoScanner::srFileRepos(),
              (base::common::repos::SrFolderMap{{path("board"), "board"}}));
    const auto& productCsr = base::common::repos::RepoGenrePool::PRODUCT_CSR();
    EXPECT_TRUE(productCsr.pathMatcher(path("board")));
    EXPECT_FALSE(productCsr.pathMatcher(path("app1")));
}

}  // namespace
