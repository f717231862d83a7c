// The answer builders of the file routes: merged items and the pull answer.
#include "server/controller/repo_files_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"

namespace {

using base::common::repos::RepoFileItem;
using base::util::json::FastJsonObject;
using server::controller::RepoFilesController;

// An item whose record is exactly `record` (the managers fill records; only the record counts here).
RepoFileItem itemWith(const std::string& record) {
    // The repository and the directory info serve only to construct the item; no test here reads
    // them or touches the path.
    const base::common::repos::RepoInstance repo("app", "/tmp/app", base::common::repos::RepoGenrePool::MDS());
    const base::common::repos::RepoSubDirInfo info(base::common::repos::RepoSubDir::ROOT, "", "", "json");
    RepoFileItem item(info, repo);
    // Replaces the record as a whole, so a key a test leaves out of its text is really absent.
    item.json = FastJsonObject(record);
    return item;
}

// Records with 3, 0 and 1 elements give 3 + 0 + 1 = 4 merged items. Each has the element's Dirs,
// Name and Type under lower-case keys, the element itself under "json", and a copy of the file's
// own fields.
TEST(FormatFileItems, OneMergedItemPerElementInOrder) {
    const std::vector<RepoFileItem> items = {
        itemWith(R"({"json":[{"Name":"a","Dirs":["x"],"Type":"T1"},{"Name":"b","Dirs":[],"Type":"T2"},)"
                 R"({"Name":"c","Dirs":["y","z"],"Type":"T3"}],"size":12,"lastModified":"5","path":"p/f.json",)"
                 R"("id":"app/p/f.json","webkitRelativePath":"app/p"})"),
        itemWith(R"({"json":[],"size":1,"lastModified":"6","path":"q","id":"q","webkitRelativePath":"w"})"),
        itemWith(R"({"json":[{"Name":"d","Dirs":[],"Type":"T4"}],"lastModified":"7","path":"r","id":"r2",)"
                 R"("webkitRelativePath":"w2"})"),
    };
    const auto merged = RepoFilesController::formatFileItems(items);
    // Compared as text, so key order counts. The last record has no "size" and comes out with 0,
    // which makes size the one file field that may be missing.
    EXPECT_EQ(merged.toString(),
              R"([{"dirs":["x"],"name":"a","type":"T1","json":{"Name":"a","Dirs":["x"],"Type":"T1"},)"
              R"("lastModified":"5","size":12,"path":"p/f.json","id":"app/p/f.json","webkitRelativePath":"app/p"},)"
              R"({"dirs":[],"name":"b","type":"T2","json":{"Name":"b","Dirs":[],"Type":"T2"},"lastModified":"5",)"
              R"("size":12,"path":"p/f.json","id":"app/p/f.json","webkitRelativePath":"app/p"},)"
              R"({"dirs":["y","z"],"name":"c","type":"T3","json":{"Name":"c","Dirs":["y","z"],"Type":"T3"},)"
              R"("lastModified":"5","size":12,"path":"p/f.json","id":"app/p/f.json","webkitRelativePath":"app/p"},)"
              R"({"dirs":[],"name":"d","type":"T4","json":{"Name":"d","Dirs":[],"Type":"T4"},"lastModified":"7",)"
              R"("size":0,"path":"r","id":"r2","webkitRelativePath":"w2"}])");
}

TEST(FormatFileItems, MissingRequiredKeyFailsTheWhole) {
    // Each record lacks one required key: "json", then "webkitRelativePath", then the element's
    // "Name". The last two have no "size" either, but that alone gives 0 and no exception.
    const std::vector<std::string> broken = {
        R"({"size":1,"lastModified":"5","path":"p","id":"i","webkitRelativePath":"w"})",
        R"({"json":[{"Name":"a","Dirs":[],"Type":"T"}],"lastModified":"5","path":"p","id":"i"})",
        R"({"json":[{"Dirs":[],"Type":"T"}],"lastModified":"5","path":"p","id":"i","webkitRelativePath":"w"})",
    };
    for (const std::string& record : broken) {
        // One bad record makes the call throw; it does not return a list without that item.
        EXPECT_ANY_THROW(RepoFilesController::formatFileItems({itemWith(record)})) << record;
    }
}

// With the flag false the answer is one boolean, true as soon as any repository is true: b alone
// decides for a, b and c, while a lone false gives false. With the flag true each repository keeps
// its own value.
TEST(PullAnswer, OverallFlagOrGroupedByRepository) {
    const std::map<std::string, bool> results = {{"a", false}, {"b", true}, {"c", false}};
    EXPECT_EQ(RepoFilesController::pullAnswer(results, false).toString(), R"({"confirmRequired":true})");
    EXPECT_EQ(RepoFilesController::pullAnswer(results, true).toString(),
              R"({"confirmRequired":{"a":false,"b":true,"c":false}})");
    EXPECT_EQ(RepoFilesController::pullAnswer({{"a", false}}, false).toString(), R"({"confirmRequired":false})");
    // No repositories give an empty object, not false or null.
    EXPECT_EQ(RepoFilesController::pullAnswer({}, true).toString(), R"({"confirmRequired":{}})");
}

TEST(ParseInvalidJsonFiles, PairsInOrder) {
    // Each pair becomes an array of two strings, not an object with keys, so the position tells
    // the two parts apart.
    EXPECT_EQ(RepoFilesController::parseInvalidJsonFiles({{"d1", "a.json"}, {"d2", "b.json"}}).toString(),
              R"([["d1","a.json"],["d2","b.json"]])");
}

}  // namespace
