/*
 * Checks how a repository on disk is turned into the records a client sees: full listings, change
 * lists against git, plain file lists and directory walks. A RepoInstance joins a name, a path and
 * a kind, and the kind decides which folders are entered and which suffixes count. Records pass
 * through a predicate for each sub-directory, which can change or drop them before they are
 * returned. When the instance is one of several repositories, its ids and paths start with the
 * repository name. The git cases commit a starting state, change the working tree and then ask for
 * the difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/util/git/git_test_repo.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using base::util::json::FastJsonObject;
namespace fs = std::filesystem;

namespace {

// Reduces items to short texts and keeps their order, so listings can be compared directly. Folder
// items carry no id, so they show up as their path, such as "<folder:bmc>".
std::vector<std::string> ids(const std::vector<RepoFileItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.json.getString("id", "<folder:" + item.json.getString("path", "") + ">"));
    }
    return out;
}

TEST(RepoInstanceTest, SingleRepoMdbItemRecord) {
    test::TempDir ws;
    ws.write("mdb_interface/json/intf/mdb/bmc/x.json", R"({"bmc.A":{}})");
    ws.write("mdb_interface/json/intf/mdb/bmc/dev/d.json", "{}");
    RepoInstance repo("mdb_interface", (ws.path() / "mdb_interface").string(), RepoGenrePool::MDB());

    std::vector<RepoFileItem> items = repo.getSubDirFileItems(RepoSubDir::MDB_INTF, acceptAllItems());
    // The folder item sorts before the files inside it; the dev folder is walked too.
    ASSERT_EQ(ids(items),
              (std::vector<std::string>{"<folder:bmc>", "json/intf/mdb/bmc/dev/d.json", "json/intf/mdb/bmc/x.json"}));
    const RepoFileItem& folder = items[0];
    // Compares the whole text, which fixes the order of the keys as well as their values. A folder
    // record has no id, content or size.
    EXPECT_EQ(
        folder.json.toString(),
        R"({"webkitRelativePath":"mdb_interface/json/intf/mdb/bmc","dirs":["bmc"],"path":"bmc","type":"Interface"})");

    const RepoFileItem& x = items[2];
    EXPECT_EQ(x.json.getString("webkitRelativePath"), "mdb_interface/json/intf/mdb/bmc/x.json");
    // The path is the folder of the file without the kind's prefix: json/intf/mdb/bmc less
    // json/intf/mdb leaves "bmc". The dirRelPath below keeps the full folder.
    EXPECT_EQ(x.json.getString("path"), "bmc");
    EXPECT_EQ(x.json.getStringArray("dirs"), std::vector<std::string>{"bmc"});
    EXPECT_EQ(x.json.getString("name"), "x");
    EXPECT_EQ(x.json.getString("type"), "Interface");
    EXPECT_EQ(x.json.getString("content"), R"({"bmc.A":{}})");
    EXPECT_TRUE(x.json.getChild("json").hasKey("bmc.A"));
    // The size is that of the file in bytes, and {"bmc.A":{}} has 12.
    EXPECT_EQ(x.json.getInt("size"), 12);
    EXPECT_GT(x.json.getInt("lastModified"), 0);
    EXPECT_EQ(x.dirRelPath, "json/intf/mdb/bmc");
    EXPECT_EQ(x.json.getKeys(), (std::vector<std::string>{"content", "json", "size", "lastModified", "name", "path",
                                                          "dirs", "id", "webkitRelativePath", "type"}));
    EXPECT_EQ(items[1].json.getString("path"), "bmc/dev");
}

TEST(RepoInstanceTest, MultiRepoMdsItemRecord) {
    test::TempDir ws;
    ws.write("comp/mds/service.json", R"({"name":"comp"})");
    // The last argument marks one repository among several. It puts "comp/" before the id, the
    // path and the dirs, which would otherwise start at "mds".
    RepoInstance repo("comp", (ws.path() / "comp").string(), RepoGenrePool::MDS(), true);

    std::vector<RepoFileItem> items = repo.getFileItems(toAcceptAllPairs({RepoSubDir::MDS}), true);
    ASSERT_EQ(items.size(), 1U);  // MDS asks for no folder item
    const RepoFileItem& item = items[0];
    EXPECT_EQ(item.json.getString("id"), "comp/mds/service.json");
    EXPECT_EQ(item.json.getString("path"), "comp/mds");
    EXPECT_EQ(item.json.getStringArray("dirs"), (std::vector<std::string>{"comp", "mds"}));
    EXPECT_EQ(item.json.getString("type"), "service");
    EXPECT_EQ(item.dirRelPath, "comp/mds");
}

TEST(RepoInstanceTest, CsrListingsSkipIgnoredAndForeignFolders) {
    test::TempDir ws;
    for (const char* rel :
         {"board.sr", "test.sr", "Temp/a.sr", "sub/temp/b.sr", "vendor/v.sr", "mds/m.sr", "readme.md", "deep/x/c.sr"}) {
        ws.write(std::string("prod_csr/") + rel, "{}");
        ws.write(std::string("vpd/") + rel, "{}");
    }
    RepoInstance product("prod_csr", (ws.path() / "prod_csr").string(), RepoGenrePool::PRODUCT_CSR(), true);
    // Ignored names count at the top level only and without regard to case, so Temp/a.sr is left
    // out while sub/temp/b.sr stays. The file test.sr is left out as well. The vendor and mds
    // folders belong to other kinds, and readme.md has the wrong suffix.
    EXPECT_EQ(ids(product.getFileItems(toAcceptAllPairs({RepoSubDir::ROOT}), true)),
              (std::vector<std::string>{"<folder:prod_csr>", "prod_csr/board.sr", "prod_csr/deep/x/c.sr",
                                        "prod_csr/sub/temp/b.sr"}));

    RepoInstance vpd("vpd", (ws.path() / "vpd").string(), RepoGenrePool::VPD_CSR(), true);
    // The VPD kind ignores no names, so Temp/a.sr and test.sr come back. The order does not depend
    // on case: "Temp" stands between "sub" and "test.sr", where a plain byte order would put it
    // first.
    EXPECT_EQ(ids(vpd.getFileItems(toAcceptAllPairs({RepoSubDir::ROOT}), true)),
              (std::vector<std::string>{"<folder:vpd>", "vpd/board.sr", "vpd/deep/x/c.sr", "vpd/sub/temp/b.sr",
                                        "vpd/Temp/a.sr", "vpd/test.sr"}));
    // A single-repository root listing carries no folder item for the root itself.
    RepoInstance single("vpd", (ws.path() / "vpd").string(), RepoGenrePool::VPD_CSR(), false);
    EXPECT_EQ(single.getFileItems(toAcceptAllPairs({RepoSubDir::ROOT}), true).front().json.getString("id"), "board.sr");
}

TEST(RepoInstanceTest, InvalidJsonAndPredicates) {
    test::TempDir ws;
    // This is valid JSON, but a record needs an object at the top, so an array is treated like the
    // broken file below.
    ws.write("comp/mds/model.json", "[1, 2]");
    ws.write("comp/mds/types.json", "{ broken");
    ws.write("comp/mds/service.json", R"({"name":"comp"})");
    RepoInstance repo("comp", (ws.path() / "comp").string(), RepoGenrePool::MDS(), true);

    // With false, files that do not parse are still listed, with validJson unset and an empty json
    // child. With true, as in the last call on all files, they are dropped and only service.json
    // is left.
    std::vector<RepoFileItem> all = repo.getFileItems(toAcceptAllPairs({RepoSubDir::MDS}), false);
    ASSERT_EQ(all.size(), 3U);
    for (const auto& item : all) {
        const bool valid = item.json.getString("name") == "service";
        EXPECT_EQ(item.validJson, valid) << item.json.getString("name");
        if (!valid) {
            EXPECT_TRUE(item.json.getChild("json").isEmpty());
        }
    }
    EXPECT_EQ(repo.getFileItems(toAcceptAllPairs({RepoSubDir::MDS}), true).size(), 1U);

    // Predicates see the record, may add to it, and decide what is kept.
    SubDirCallbackPairs pairs{{RepoSubDir::MDS,
                               [](FastJsonObject& record) {
                                   // The record is passed by reference, so the added key reaches
                                   // the caller in the kept item.
                                   record.put("seen", true);
                                   // The two invalid files have an empty json child and thus no
                                   // name, so this predicate drops them.
                                   return record.getChild("json").hasKey("name");
                               }},
                              {RepoSubDir::VENDOR, acceptAllItems()}};  // not a folder of this kind
    // The pair for the vendor folder is skipped silently, since the MDS kind does not hold it.
    // Asking getSubDirInfo for such a folder throws instead.
    std::vector<RepoFileItem> kept = repo.getFileItems(pairs, false);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(kept[0].json.getBool("seen"));
}

TEST(RepoInstanceTest, WalksNeverFollowLinksNorEnterGit) {
    test::TempDir ws;
    test::TempDir outside;
    outside.write("secret.sr", R"({"secret":1})");
    outside.write("inner/deep.sr", "{}");
    const fs::path repoDir = ws.path() / "vpd";
    ws.write("vpd/real.sr", "{}");
    ws.write("vpd/.git/config.sr", "{}");
    fs::create_directory_symlink(outside.path(), repoDir / "out");
    fs::create_directory_symlink("/", repoDir / "rootlink");
    fs::create_symlink(outside.path() / "secret.sr", repoDir / "linked.sr");
    fs::create_directories(repoDir / "a");
    // A link to an ancestor: a walk that followed it would never come to an end.
    fs::create_directory_symlink(repoDir, repoDir / "a" / "loop");

    RepoInstance repo("vpd", repoDir.string(), RepoGenrePool::VPD_CSR());
    EXPECT_EQ(ids(repo.getFileItems(toAcceptAllPairs({RepoSubDir::ROOT}), false)), std::vector<std::string>{"real.sr"});

    std::vector<std::string> walked;
    // The callback receives files only. The real folder "a" is entered but not reported.
    walkRepoFiles(repoDir, [&](const fs::directory_entry& e) { walked.push_back(e.path().filename().string()); });
    EXPECT_EQ(walked, std::vector<std::string>{"real.sr"});
    // A sub-directory reached through a link is refused outright.
    fs::create_directory_symlink(outside.path(), repoDir / "vendor");
    RepoInstance dds("vpd", repoDir.string(), RepoGenrePool::VPD_DDS());
    EXPECT_THROW(dds.getFileItems(toAcceptAllPairs({RepoSubDir::VENDOR}), false), std::runtime_error);
}

TEST(RepoInstanceTest, TraverseDirectoryStaysInsideKindFolders) {
    test::TempDir ws;
    ws.write("mdb_interface/json/path/mdb/bmc/sub/a.json", "{}");
    ws.write("mdb_interface/json/path/mdb/bmc/b.json", "{}");
    ws.write("mdb_interface/json/path/mdb/bmc/sub/c.txt", "");
    ws.write("mdb_interface/other/d.json", "{}");
    RepoInstance repo("mdb_interface", (ws.path() / "mdb_interface").string(), RepoGenrePool::MDB());

    auto visit = [&](const std::string& dir) {
        std::vector<std::string> names;
        repo.traverseDirectory(dir, [&](const fs::directory_entry& e) { names.push_back(e.path().filename()); });
        return names;
    };
    // Only files below the given folder with the kind's suffix are visited, so b.json one level up
    // and c.txt are both missing.
    EXPECT_EQ(visit("json/path/mdb/bmc/sub"), std::vector<std::string>{"a.json"});
    // The folder exists and holds a JSON file, but it is outside the kind's folders, so nothing is
    // visited. A path with dot segments is refused with an exception instead, even though it would
    // lead to the same folder.
    EXPECT_TRUE(visit("other").empty());
    EXPECT_THROW(visit("json/path/mdb/bmc/../../../../other"), BadRequestException);

    EXPECT_TRUE(repo.findSubDirFile(RepoSubDir::MDB_PATH,
                                    [](const fs::directory_entry& e) { return e.path().filename() == "a.json"; }));
    // The interface folder was never created. A missing folder gives false, even though the
    // predicate would accept any file.
    EXPECT_FALSE(repo.findSubDirFile(RepoSubDir::MDB_INTF, [](const fs::directory_entry&) { return true; }));
}

TEST(RepoInstanceTest, UnknownSubDirFails) {
    // The path does not exist, so the failure below must come from the kind's table and not from
    // the disk.
    RepoInstance repo("rackmount", "/nowhere", RepoGenrePool::MAPPING());
    try {
        repo.getSubDirInfo(RepoSubDir::VENDOR);
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid subDir vendor for repo 'rackmount'");
    }
}

TEST(RepoInstanceTest, FileListParsesObjectsAndSkipsTheExcludedFile) {
    test::TempDir ws;
    ws.write("vpd/vendor/a.dds", R"({"Type":"Chip"})");
    ws.write("vpd/vendor/b.dds", R"({"Type":"Component"})");
    ws.write("vpd/vendor/c.dds", "[]");
    RepoInstance repo("vpd", (ws.path() / "vpd").string(), RepoGenrePool::VPD_DDS());
    // The excluded file is named relative to the repository, while the returned paths are
    // absolute. Here a.dds is excluded and c.dds holds an array instead of an object, which leaves
    // b.dds alone.
    auto list = repo.getFileList({RepoSubDir::VENDOR}, "vendor/a.dds");
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].first, (ws.path() / "vpd/vendor/b.dds").string());
    EXPECT_EQ(list[0].second.getString("Type"), "Component");
}

TEST(RepoInstanceTest, FileNames) {
    const RepoSubDirInfo json(RepoSubDir::MDS, "", "");
    const RepoSubDirInfo echoes(RepoSubDir::CLI_ECHOES_TARVGET, "interface_config/cli", "cli", "");
    struct Case {
        const RepoSubDirInfo& info;
        std::string raw;
        // The suffix is added unless the name already ends with it. "model.json.bak" ends
        // otherwise and becomes "model.json.bak.json". With an empty suffix the name stays as
        // given.
        std::string expected;
    } cases[] = {
        {json, "model", "model.json"},
        {json, "model.json", "model.json"},
        {json, "model.json.bak", "model.json.bak.json"},
        {echoes, "show", "show"},
        {echoes, "show.txt", "show.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepoInstance::getFileName(c.raw, c.info), c.expected) << c.raw;
    }
    for (const std::string bad : {"a;b", "../x", "a/b", ".git", ""}) {
        EXPECT_THROW(RepoInstance::getFileName(bad, json), BadRequestException) << bad;
    }
}

TEST(InterfaceInfoTest, ContentAndSelectors) {
    InterfaceInfo info(FastJsonObject(R"({"defs":{"T":1},"bmc.A":{"properties":{"P":{}}}})"));
    EXPECT_EQ(info.interfaceName, "bmc.A");
    // A selected part that the interface lacks gives an empty object.
    EXPECT_EQ(info.toJson("methods").toString(), "{}");
    EXPECT_EQ(info.toJson("properties").toString(), R"({"properties":{"P":{}}})");
    // Without a selector all three parts are present, and missing ones are filled with empty
    // objects. Definitions from the input come first, but when they are missing, as in the next
    // object, the empty defs stands last.
    EXPECT_EQ(info.toJson().toString(), R"({"defs":{"T":1},"properties":{"P":{}},"methods":{}})");

    InterfaceInfo noDefs(FastJsonObject(R"({"bmc.A":{},"bmc.B":{"methods":{"M":{}}}})"));
    // The later interface replaces the earlier one entirely, so its methods are the ones returned.
    EXPECT_EQ(noDefs.interfaceName, "bmc.B");  // a later interface replaces an earlier one
    EXPECT_EQ(noDefs.toJson().toString(), R"({"properties":{},"methods":{"M":{}},"defs":{}})");
}

class RepoInstanceGitTest : public test::GitTestBase {};

TEST_F(RepoInstanceGitTest, ChangeListOfSubDirectories) {
    // These files form the committed state. The later writes and removals are left uncommitted,
    // and they are what the change list has to report.
    const std::string repoPath = makeRepo(
        "vpd",
        {{"a.sr", R"({"v":1})"}, {"b.sr", "{}"}, {"vendor/chip.dds", R"({"Type":"Chip"})"}, {"vendor/keep.dds", "{}"}});
    // Of another size: git takes a rewrite of the same size within the second of the commit for unchanged
    // (seen on a loaded machine), and this test is about the listing, not git's clock.
    write(repoPath, "a.sr", R"({"v":20})");
    fs::remove(fs::path(repoPath) / "b.sr");
    write(repoPath, "c.sr", "{}");
    // Neither this file nor notes.txt appears in the result: the first does not parse and the
    // second has the wrong suffix. The changes under vendor belong to the DDS listing further
    // down.
    write(repoPath, "broken.sr", "{ nope");
    write(repoPath, "notes.txt", "x");
    write(repoPath, "vendor/new.dds", R"({"Type":"Component"})");
    fs::remove(fs::path(repoPath) / "vendor/chip.dds");

    RepoInstance csr("vpd", repoPath, RepoGenrePool::VPD_CSR(), true);
    bool sawJson = false;
    std::vector<RepoFileItem> items = csr.getFileDiffItems({{RepoSubDir::ROOT, [&](FastJsonObject& record) {
                                                                 // The predicate can still read the parsed content,
                                                                 // but the returned items no longer carry it, as the
                                                                 // loop below checks. The flag is kept once set,
                                                                 // because a single record with content is enough.
                                                                 sawJson = sawJson || record.hasKey("json");
                                                                 return true;
                                                             }}});
    EXPECT_TRUE(sawJson);
    std::map<std::string, std::string> changes;
    for (const auto& item : items) {
        changes[item.json.getString("id")] = item.json.getString("modifiedType");
        EXPECT_FALSE(item.json.hasKey("json"));
        EXPECT_FALSE(item.json.hasKey("content"));
    }
    EXPECT_EQ(changes, (std::map<std::string, std::string>{
                           {"vpd/a.sr", "updated"}, {"vpd/b.sr", "deleted"}, {"vpd/c.sr", "created"}}));
    auto deleted = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.deleted; });
    ASSERT_NE(deleted, items.end());
    // A deleted file has nothing on disk to measure, so its size and time are reported as zero.
    EXPECT_EQ(deleted->json.getInt("size"), 0);
    EXPECT_EQ(deleted->json.getInt("lastModified"), 0);

    // Made as a single repository, so these ids have no "vpd/" in front. The unchanged keep.dds
    // must not be listed.
    RepoInstance dds("vpd", repoPath, RepoGenrePool::VPD_DDS());
    std::map<std::string, std::string> types;
    for (const auto& item : dds.getFileDiffItems(toAcceptAllPairs({RepoSubDir::VENDOR}))) {
        types[item.json.getString("id") + " " + item.json.getString("modifiedType")] = item.json.getString("type", "");
    }
    // A deleted DDS file is typed from its committed text.
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"vendor/chip.dds deleted", "Chip"},
                                                         {"vendor/new.dds created", "Component"}}));
    // Sub-directories the kind does not hold give nothing.
    EXPECT_TRUE(csr.getFileDiffItems(toAcceptAllPairs({RepoSubDir::MDS})).empty());
}

}  // namespace
