#include "base/util/files/file_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

class WalkTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& rel) const { return dir_.path() / rel; }
    std::string str(const std::string& rel) const { return at(rel).string(); }

    void SetUp() override {
        dir_.write("repo/.git/HEAD", "ref");
        dir_.write("repo/.git/objects/ab", "obj");
        dir_.write("repo/a.db", "");
        dir_.write("repo/sub/b.db", "");
        dir_.write("repo/sub/README", "");
        dir_.write("repo/sub/.gitignore", "");
        fs::create_directory_symlink(at("repo"), at("repo/sub/up"));  // a cycle
    }

    std::vector<std::string> collect(const std::function<void(const base::util::files::FileCallback&)>& walk) const {
        std::vector<std::string> out;
        walk([&](const fs::directory_entry& e) {
            out.push_back(base::util::files::FileOperate::getRelativePath(e.path(), dir_.path() / "repo"));
        });
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TempDir dir_;
};

TEST_F(WalkTest, TraversalsVisitFilesDepthFirstWithoutLooping) {
    const std::string repo = str("repo");
    EXPECT_EQ(collect([&](auto cb) { base::util::files::traverseRepoFiles(repo, cb); }),
              (std::vector<std::string>{".git", "a.db", "sub/.gitignore", "sub/README", "sub/b.db"}));
    EXPECT_EQ(
        collect([&](auto cb) { base::util::files::traverseFiles(repo, cb); }),
        (std::vector<std::string>{".git/HEAD", ".git/objects/ab", "a.db", "sub/.gitignore", "sub/README", "sub/b.db"}));
    EXPECT_EQ(collect([&](auto cb) { base::util::files::traverseFiles(repo, "db", cb); }),
              (std::vector<std::string>{"a.db", "sub/b.db"}));
    EXPECT_EQ(collect([&](auto cb) { base::util::files::traverseFiles(repo, "", cb); }),
              (std::vector<std::string>{".git/HEAD", ".git/objects/ab", "sub/README"}));
    EXPECT_EQ(collect([&](auto cb) { base::util::files::traverseFiles(repo, "gitignore", cb); }),
              (std::vector<std::string>{"sub/.gitignore"}));
    EXPECT_TRUE(collect([&](auto cb) { base::util::files::traverseFiles(str("missing"), cb); }).empty());
    EXPECT_TRUE(collect([&](auto cb) { base::util::files::traverseFiles(str("repo/a.db"), cb); }).empty());
}

TEST_F(WalkTest, FindFileStopsAtTheFirstAcceptedFile) {
    int calls = 0;
    EXPECT_TRUE(base::util::files::findFile(str("repo"), "db", [&](const fs::directory_entry&) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(base::util::files::findFile(
        str("repo"), [](const fs::directory_entry& e) { return e.path().filename() == "nothing"; }));
    EXPECT_TRUE(base::util::files::findFile(
        str("repo"), [](const fs::directory_entry& e) { return e.path().filename() == "README"; }));
    EXPECT_THROW(base::util::files::findFile(str("missing"), [](const fs::directory_entry&) { return true; }),
                 fs::filesystem_error);
}

}  // namespace
