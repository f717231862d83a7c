/*
 * Pins the rules that tie a request path to a repository kind: which known sub-directory it falls
 * in, which names and paths a kind accepts, and which requests are refused. A kind from the pool
 * carries a table of sub-directories, and matching, validation and the choice of a folder for new
 * files all read from it. Most cases are tables of a kind, an input and the expected answer, and
 * need no disk. Only the MDS type case writes real files, because it needs file items. The CSR
 * folder lookup is shared by the whole process, so the case that sets it also takes it away.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/repos/repo_sub_dir.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using base::util::json::FastJsonObject;

namespace {

// An empty expected value means that the kind must find no sub-directory for the path.
struct MatchCase {
    const RepoGenre& genre;
    std::string relPath;
    std::optional<RepoSubDir> expected;
};

TEST(RepoGenreTest, MatchesKnownSubDirectoriesInKindOrder) {
    // Matching goes by whole path segments. "json/intf/mdb/bmcx/a.json" and "mdsx.json" begin with
    // the letters of a known folder but are not inside it, so they match nothing. The parent
    // "json/intf/mdb" is no match either. The CSR kind has the root as its sub-directory and so
    // takes "deep/board.sr".
    const MatchCase cases[] = {
        // The MDB kind lists json/intf/mdb/bmc before its dev folder, so the first wins.
        {RepoGenrePool::MDB(), "json/intf/mdb/bmc/dev/a.json", RepoSubDir::MDB_INTF},
        {RepoGenrePool::MDB(), "json/intf/mdb/bmc", RepoSubDir::MDB_INTF},
        {RepoGenrePool::MDB(), "json/path/mdb/bmc/x/y.json", RepoSubDir::MDB_PATH},
        {RepoGenrePool::MDB(), "json/intf/mdb/bmcx/a.json", std::nullopt},
        {RepoGenrePool::MDB(), "json/intf/mdb", std::nullopt},
        {RepoGenrePool::MDS(), "mds", RepoSubDir::MDS},
        {RepoGenrePool::MDS(), "mds/service.json", RepoSubDir::MDS},
        {RepoGenrePool::MDS(), "mdsx.json", std::nullopt},
        {RepoGenrePool::VPD_DDS(), "vendor/Norvane/General/c.dds", RepoSubDir::VENDOR},
        {RepoGenrePool::VPD_DDS(), "other/c.dds", std::nullopt},
        {RepoGenrePool::VPD_CSR(), "", RepoSubDir::ROOT},
        {RepoGenrePool::VPD_CSR(), "deep/board.sr", RepoSubDir::ROOT},
        {RepoGenrePool::MAPPING(), "interface_config/cli/echoes/tarvset/x", RepoSubDir::CLI_ECHOES_TARVSET},
        {RepoGenrePool::MAPPING(), "interface_config/snmp/script/a.lua", RepoSubDir::SNMP_SCRIPT},
        {RepoGenrePool::MAPPING(), "interface_config/cli/mapping_config/a.json", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<RepoSubDirInfo> info = c.genre.matchRepoSubDir(c.relPath);
        // Stops the test when only one side has a value, so info is known to be filled when it is
        // read below.
        ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.relPath;
        if (c.expected) {
            EXPECT_EQ(info->entry, *c.expected) << c.relPath;
        }
    }
}

TEST(RepoGenreTest, MatchSubDirWithRootAcceptsEveryPath) {
    // The order matters. The root accepts every path, so a more specific folder has to stand
    // before it: "mds/a.json" gives MDS, and only what is left, such as "x/y", falls to the root.
    const std::vector<RepoSubDir> subDirs{RepoSubDir::MDS, RepoSubDir::ROOT};
    EXPECT_EQ(RepoGenre::matchSubDir("", subDirs), RepoSubDir::ROOT);
    EXPECT_EQ(RepoGenre::matchSubDir("mds/a.json", subDirs), RepoSubDir::MDS);
    EXPECT_EQ(RepoGenre::matchSubDir("x/y", subDirs), RepoSubDir::ROOT);
    EXPECT_FALSE(RepoGenre::matchSubDir("x", {RepoSubDir::VENDOR}).has_value());
}

TEST(RepoGenreTest, KindTablesHoldTheirSubDirectories) {
    const auto& mdb = RepoGenrePool::MDB().subDirsInfo;
    ASSERT_EQ(mdb.size(), 3U);
    EXPECT_EQ(mdb[0].pathPrefix, "json/intf/mdb");
    EXPECT_EQ(mdb[1].typeStr, "Path");
    EXPECT_EQ(mdb[2].path, "json/intf/mdb/bmc/dev");
    // The dev folder shares the prefix of the interface folder instead of using its direct parent
    // json/intf/mdb/bmc. Paths shown to the client are cut at this prefix, so a file in dev is
    // listed under "bmc/dev" and not under "dev".
    EXPECT_EQ(mdb[2].pathPrefix, mdb[0].pathPrefix);

    const auto& mapping = RepoGenrePool::MAPPING().subDirsInfo;
    ASSERT_EQ(mapping.size(), 15U);
    const RepoSubDirInfo* echoes = RepoGenrePool::MAPPING().findSubDirInfo(RepoSubDir::CLI_ECHOES_TARVGET);
    ASSERT_NE(echoes, nullptr);
    // An empty suffix together with isJson false marks a folder whose files keep any name and are
    // not parsed as JSON.
    EXPECT_EQ(echoes->fileSuffix, "");
    EXPECT_FALSE(echoes->isJson);
    EXPECT_EQ(echoes->pathPrefix, "interface_config/cli");
    EXPECT_EQ(echoes->typeStr, "cli");
    const RepoSubDirInfo* lua = RepoGenrePool::MAPPING().findSubDirInfo(RepoSubDir::WEB_BACKEND_PLUGINS);
    ASSERT_NE(lua, nullptr);
    EXPECT_EQ(lua->fileSuffix, "lua");
    EXPECT_FALSE(lua->isJson);

    EXPECT_TRUE(RepoGenrePool::VPD_CSR().subDirsInfo.at(0).isJson);
    EXPECT_TRUE(RepoGenrePool::VPD_DDS().subDirsInfo.at(0).isJson);
    EXPECT_TRUE(RepoGenrePool::PRODUCT_CSR().includeRootItem);
    EXPECT_EQ(RepoGenrePool::PRODUCT_CSR().ignoredFolders, (std::vector<std::string>{"temp", "test"}));
    EXPECT_FALSE(RepoGenrePool::MAPPING().includeRootItem);
}

// Name checks respect case, so "MDB_interface" is refused. The product kind looks for the CSR part
// inside the name, while the MDS kind takes any name.
TEST(RepoGenreTest, NameMatchers) {
    struct Case {
        const RepoGenre& genre;
        std::string name;
        bool accepted;
    } cases[] = {
        {RepoGenrePool::MDS(), "anything", true},
        {RepoGenrePool::MDB(), "mdb_interface", true},
        {RepoGenrePool::MDB(), "MDB_interface", false},
        {RepoGenrePool::VPD_CSR(), "vpd", true},
        {RepoGenrePool::VPD_DDS(), "vpd", true},
        {RepoGenrePool::MAPPING(), "rackmount", true},
        {RepoGenrePool::PRODUCT_CSR(), "my_CSR_board", true},
        {RepoGenrePool::PRODUCT_CSR(), "board", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.genre.nameMatcher(c.name), c.accepted) << c.name;
    }
}

TEST(RepoGenreTest, ProductCsrPathMatcherAsksTheRegisteredScanner) {
    // Without a registered lookup the answer is false and not an error. This first check needs a
    // process in which no lookup is set at this point.
    EXPECT_FALSE(RepoGenrePool::PRODUCT_CSR().pathMatcher("/ws/board"));
    setCsrFolderLookup([](const std::string& path) { return path == "/ws/board"; });
    EXPECT_TRUE(RepoGenrePool::PRODUCT_CSR().pathMatcher("/ws/board"));
    EXPECT_FALSE(RepoGenrePool::PRODUCT_CSR().pathMatcher("/ws/other"));
    // The VPD kind does not consult the lookup, even for a path that the lookup accepts.
    EXPECT_FALSE(RepoGenrePool::VPD_CSR().pathMatcher("/ws/board"));
    // The lookup outlives the test, so it is removed here to keep it from answering in later ones.
    setCsrFolderLookup(nullptr);
    EXPECT_FALSE(RepoGenrePool::PRODUCT_CSR().pathMatcher("/ws/board"));
}

TEST(RepoGenreTest, ValidateRelPathAnswersTheSubDirectory) {
    EXPECT_EQ(RepoGenrePool::VPD_DDS().validateRelPath("vendor/a.dds").entry, RepoSubDir::VENDOR);
    EXPECT_EQ(RepoGenrePool::VPD_CSR().validateRelPath("").entry, RepoSubDir::ROOT);
    EXPECT_EQ(RepoGenrePool::VPD_CSR().validateFilePath("board/x.sr").entry, RepoSubDir::ROOT);
    // A trailing slash does not keep a folder path from matching.
    EXPECT_EQ(RepoGenrePool::MDB().validateRelPath("json/path/mdb/bmc/").entry, RepoSubDir::MDB_PATH);
    // Written with try and catch because the message text is checked too. FAIL records the failure
    // and returns from the test when nothing is thrown.
    try {
        RepoGenrePool::VPD_DDS().validateRelPath("other/a.dds");
        FAIL() << "expected a refusal";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "文件路径 other/a.dds 不在允许范围内");
    }
    // The special-character check runs before any matching.
    try {
        // This path also lies outside the vendor folder, so the message is what shows which of the
        // two checks came first.
        RepoGenrePool::VPD_DDS().validateRelPath("other;a.dds");
        FAIL() << "expected a refusal";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "String contains special character ';'");
    }
}

// Each row must be refused, by the file check when the flag is true and by the folder check
// otherwise. "mds/../../etc/passwd" begins with an allowed folder, so comparing the start of the
// path is not enough. The .git folder is refused at any depth and in any case, as "sub/.GIT/x.sr"
// shows. "vendor/x.sr" has the right suffix for a CSR kind but lies in a folder of another kind.
TEST(RepoGenreTest, HostileIdsAreRefused) {
    struct Case {
        const RepoGenre& genre;
        std::string relPath;
        bool file;
    } cases[] = {
        {RepoGenrePool::VPD_CSR(), "../x.sr", true},
        {RepoGenrePool::VPD_CSR(), "a/../../x.sr", true},
        {RepoGenrePool::VPD_CSR(), "./x.sr", true},
        {RepoGenrePool::VPD_CSR(), "/etc/passwd", true},
        {RepoGenrePool::VPD_CSR(), ".git/config", true},
        {RepoGenrePool::VPD_CSR(), "sub/.GIT/x.sr", true},
        {RepoGenrePool::VPD_CSR(), "a//x.sr", true},
        {RepoGenrePool::VPD_CSR(), "a\\..\\x.sr", true},
        {RepoGenrePool::VPD_CSR(), "..", false},
        {RepoGenrePool::VPD_CSR(), "/", false},
        // Root kinds name CSR files only, and stay out of the other kinds' folders.
        {RepoGenrePool::VPD_CSR(), "vendor/x.dds", true},
        {RepoGenrePool::VPD_CSR(), "vendor/x.sr", true},
        {RepoGenrePool::PRODUCT_CSR(), "mds/service.json", true},
        {RepoGenrePool::PRODUCT_CSR(), "notes.txt", true},
        {RepoGenrePool::PRODUCT_CSR(), "mds", false},
        {RepoGenrePool::PRODUCT_CSR(), "interface_config/cli/tarvget", false},
        {RepoGenrePool::MDS(), "mds/../../etc/passwd", true},
        {RepoGenrePool::MDS(), "mds/.git/config", true},
        {RepoGenrePool::VPD_DDS(), "vendor/../.git/config", true},
        {RepoGenrePool::MDB(), "json/intf/mdb/bmc/../../../../../x.json", true},
    };
    for (const auto& c : cases) {
        if (c.file) {
            EXPECT_THROW(c.genre.validateFilePath(c.relPath), BadRequestException) << c.relPath;
        } else {
            EXPECT_THROW(c.genre.validateRelPath(c.relPath), BadRequestException) << c.relPath;
        }
    }
}

// A segment is one name inside one folder, so both kinds of slash are refused along with the empty
// name, the dot names and .git.
TEST(RepoGenreTest, SegmentCheckRefusesEverythingButOnePlainName) {
    EXPECT_NO_THROW(checkRequestPathSegment("newName"));
    for (const std::string name : {"", ".", "..", ".git", "a/b", "a\\b", "/"}) {
        EXPECT_THROW(checkRequestPathSegment(name), BadRequestException) << name;
    }
}

TEST(RepoGenreTest, ProtectedFoldersAreKnownSubDirsAndTheirAncestors) {
    // The empty path counts as protected because it is the ancestor of every known folder. Folders
    // below a known one are free, such as "vendor/Norvane", unless they are known themselves:
    // bmc/dev is protected and bmc/System is not. "jsonx" merely shares its first letters with
    // "json".
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"json", true},
        {"json/intf/mdb", true},
        {"json/intf/mdb/bmc/", true},
        {"json/intf/mdb/bmc/dev", true},
        {"interface_config", true},
        {"vendor", true},
        {"vendor/Norvane", false},
        {"json/intf/mdb/bmc/System", false},
        {"jsonx", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(isKnownSubDirOrAncestor(path), expected) << path;
    }
}

TEST(RepoGenreTest, NewFileFolderFromRequestType) {
    // The request type is compared with the type text of the kind's table, and the answer is the
    // prefix, without the bmc part. The VPD kinds have one folder and need no type, so an empty
    // request is enough for them. Kinds with several folders throw when the type is missing or
    // unknown.
    EXPECT_EQ(RepoGenrePool::MDB().pathPrefixGetter(FastJsonObject(R"({"type":"Interface"})")), "json/intf/mdb");
    EXPECT_EQ(RepoGenrePool::MDB().pathPrefixGetter(FastJsonObject(R"({"type":"Path"})")), "json/path/mdb");
    EXPECT_EQ(RepoGenrePool::MAPPING().pathPrefixGetter(FastJsonObject(R"({"type":"snmp"})")), "interface_config/snmp");
    EXPECT_EQ(RepoGenrePool::VPD_DDS().pathPrefixGetter(FastJsonObject()), "vendor");
    EXPECT_EQ(RepoGenrePool::VPD_CSR().pathPrefixGetter(FastJsonObject()), "");
    EXPECT_THROW(RepoGenrePool::MDB().pathPrefixGetter(FastJsonObject()), std::runtime_error);
    EXPECT_THROW(RepoGenrePool::MAPPING().pathPrefixGetter(FastJsonObject(R"({"type":"ipmi"})")), std::runtime_error);
}

TEST(RepoGenreTest, ContentTypesOfMappingFolders) {
    EXPECT_EQ(MappingRepo::getContentType(RepoSubDir::REDFISH_PLUGINS), "plugins");
    EXPECT_EQ(MappingRepo::getContentType(RepoSubDir::CLI_SCRIPT), "script");
    EXPECT_EQ(MappingRepo::getContentType(RepoSubDir::CLI_ECHOES_TARVGET), "echoes");
    // Folders that are not for plugins, scripts or echoes count as json, whether or not their name
    // says so.
    EXPECT_EQ(MappingRepo::getContentType(RepoSubDir::SNMP_MAPPING_CONFIG), "json");
    EXPECT_EQ(MappingRepo::getContentType(RepoSubDir::CLI_TARVSET), "json");
}

TEST(RepoGenreTest, DdsTypeIsTheStringType) {
    EXPECT_EQ(VpdDdsRepo::getDdsType(FastJsonObject(R"({"Type":"Chip"})")), "Chip");
    // A type that is not a string gives an empty text, the same as a missing one, and does not
    // throw.
    EXPECT_EQ(VpdDdsRepo::getDdsType(FastJsonObject(R"({"Type":3})")), "");
    EXPECT_EQ(VpdDdsRepo::getDdsType(FastJsonObject()), "");
}

TEST(RepoGenreTest, MdsTypeFromFileName) {
    test::TempDir dir;
    RepoInstance repo("comp", dir.str(), RepoGenrePool::MDS(), true);
    const RepoSubDirInfo& info = repo.getSubDirInfo(RepoSubDir::MDS);
    // The whole name before the final .json has to be a known type. "service.bak.json" leaves
    // "service.bak", which is not one, so the type is empty.
    const std::pair<std::string, std::string> cases[] = {
        {"mds/service.json", "service"}, {"mds/factory.json", "factory"}, {"mds/ipmi.json", "ipmi"},
        {"mds/types.json", "types"},     {"mds/service.bak.json", ""},    {"mds/other.json", ""},
    };
    for (const auto& [rel, type] : cases) {
        RepoFileItem item(info, dir.write(rel, "{}"), repo);
        EXPECT_EQ(MdsRepo::getMdsType(item), type) << rel;
    }
    // An item built without a file has no name to take a type from, and the answer is again empty.
    EXPECT_EQ(MdsRepo::getMdsType(RepoFileItem(info, repo)), "");
}

TEST(RepoSubDirTest, TextsAndLookups) {
    EXPECT_EQ(RepoSubDir(RepoSubDir::ROOT).toString(), "");
    EXPECT_EQ(RepoSubDir(RepoSubDir::WEB_BACKEND_SCRIPT).toString(), "interface_config/web_backend/script");
    // The count is fixed on purpose: adding a sub-directory means changing this number.
    EXPECT_EQ(RepoSubDir::values().size(), 21U);
    // Turning each value into text and back must give the same value, so no two may share a text.
    // The root takes part with its empty text.
    for (const RepoSubDir& subDir : RepoSubDir::values()) {
        EXPECT_EQ(RepoSubDir::fromString(subDir.toString()), subDir);
    }
    EXPECT_FALSE(RepoSubDir::fromString("json").has_value());
    // The hash is that of the path text, which keeps it in step with the text lookups.
    EXPECT_EQ(std::hash<RepoSubDir>{}(RepoSubDir::MDS), std::hash<std::string>{}("mds"));
}

}  // namespace
