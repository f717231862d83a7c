#include "base/util/git/git_branch_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/process/cmd_util.h"
#include "support/test_env.h"

namespace {

using base::util::git::hasControlCharacter;
using base::util::git::isValidGitBranchName;

struct Case {
    std::string name;
    bool valid;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> CASES = {
        // Names in use today.
        {"master", true},
        {"feature/x", true},
        {"release-1.0", true},
        {"v1.0", true},
        {"分支/开发", true},
        {"Trunk/main", true},
        {"a@b", true},
        {"@a", true},
        {"a@", true},
        {"x/@", true},
        {"a{b}", true},
        {"a.lock.b", true},
        {"a.lockb", true},
        {"a./b", true},
        {"HEADx", true},
        {"a/HEAD", true},
        {"refs/heads/x", true},
        {"a#b", true},
        // Shell characters mean nothing to git; the commands that take a shell line refuse them apart.
        {"a;b", true},
        {"a$b|c&d", true},
        {"a'b\"c", true},
        // A refspec, revision expressions and glob characters.
        {"x:refs/heads/evil", false},
        {"a..b", false},
        {"..", false},
        {"a~1", false},
        {"a^", false},
        {"a?", false},
        {"a*", false},
        {"a[b", false},
        {"a\\b", false},
        {"a@{1}", false},
        {"@{-1}", false},
        {"@{", false},
        // Blanks and control characters.
        {"a b", false},
        {"a\tb", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f"
         "b",
         false},
        {"\x1b[31m", false},
        // Options, HEAD and its synonym.
        {"-x", false},
        {"--force", false},
        {"HEAD", false},
        {"@", false},
        {"", false},
        // Components.
        {".a", false},
        {".", false},
        {"a/.b", false},
        {"a/..", false},
        {"a.lock", false},
        {"a/b.lock/c", false},
        {"a//b", false},
        {"/a", false},
        {"a/", false},
        {"a.", false},
        {"x.", false},
    };
    return CASES;
}

TEST(GitBranchNameTest, FollowsGitsBranchNameRules) {
    for (const Case& c : cases()) {
        EXPECT_EQ(isValidGitBranchName(c.name), c.valid) << "'" << c.name << "'";
    }
}

// The table agrees with git itself, except for "@" alone, which git takes for HEAD and is refused here.
TEST(GitBranchNameTest, TableAgreesWithGit) {
    const test::TempDir outside;
    for (const Case& c : cases()) {
        if (c.name == "@" || c.name.find('\0') != std::string::npos) {
            continue;  // a NUL byte cannot reach git's argument list at all
        }
        const base::util::process::CmdResult r =
            base::util::process::runCmdWithOutput("git", {"check-ref-format", "--branch", c.name}, outside.path());
        EXPECT_EQ(r.success, c.valid) << "'" << c.name << "': " << r.err;
    }
}

TEST(GitBranchNameTest, ControlCharacters) {
    EXPECT_FALSE(hasControlCharacter("repo-1.0_分支"));
    EXPECT_FALSE(hasControlCharacter(""));
    EXPECT_TRUE(hasControlCharacter("n\nx"));
    EXPECT_TRUE(hasControlCharacter("a\rb"));
    EXPECT_TRUE(hasControlCharacter("tab\t"));
    EXPECT_TRUE(hasControlCharacter(std::string("a\0b", 3)));
    EXPECT_TRUE(hasControlCharacter("del\x7f"));
}

TEST(GitBranchNameTest, MessageNamesTheBranch) {
    EXPECT_EQ(base::util::git::invalidBranchNameMessage("x:y"), "分支名称'x:y'不符合git分支命名规则");
}

}  // namespace
