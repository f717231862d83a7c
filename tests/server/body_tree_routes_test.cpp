// JSON bodies whose values would take too much memory once read are refused with 413 naming the reason,
// before anything of them is built, on routes that read an object and on the one that reads an array;
// bodies as large that hold few values, and many values in a smaller body, are read and answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::server::Answer;
using test::server::ServerProcess;

constexpr char TOO_MANY_VALUES[] =
    "Payload Too Large: the JSON body holds too many values: once read they would take more than 512 MiB of "
    "memory";

// `head`, then `unit` `count` times separated by commas, then `tail`.
std::string repeated(const std::string& head, const std::string& unit, std::size_t count, const std::string& tail) {
    std::string body = head;
    body.reserve(head.size() + count * (unit.size() + 1) + tail.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            body.push_back(',');
        }
        body += unit;
    }
    body += tail;
    return body;
}

class BodyTreeRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
};

TEST_F(BodyTreeRoutes, BodiesOfTooManyValuesAreRefusedWith413) {
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        std::string body;
    };
    const std::size_t mib = 1024 * 1024;
    // 8 M objects, 25 M integers, 8 M arrays: each well past the limit once read, all far below the body limit.
    const std::vector<Case> cases = {
        {"objects", "POST", "/toolyard-tool/consistency-check/checkResult",
         repeated(R"({"pageSize":10,"currentPage":1,"modelName":[)", "{}", 8 * mib, "]}")},
        {"integers", "POST", "/toolyard/workspace/set-default",
         repeated(R"({"workspace":"main","padding":[)", "0", 25 * mib, "]}")},
        {"arrays", "POST", "/toolyard-tool/mds/pull", repeated("[", "[]", 8 * mib, "]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, 413) << a.body.substr(0, 200);
        EXPECT_EQ(a.msg(), TOO_MANY_VALUES);
    }
    // Nothing was done, and the server serves on.
    const Answer list = call("GET", "/toolyard/workspace");
    ASSERT_EQ(list.status, 200) << list.body;
    EXPECT_EQ(list.data()["defaultWorkspace"], "");
}

TEST_F(BodyTreeRoutes, LargeBodiesWithinTheLimitAreReadAsBefore) {
    openProduct();
    // A file saved through JSON: one long string, read into the text's own memory.
    const std::string script = "interface_config/redfish/script/sensor/reading.lua";
    const std::string content = "-- " + std::string(60 * 1024 * 1024, 'x') + "\n";
    const Answer saved = call("PUT", "/toolyard-tool/mapping/file",
                              json{{"id", script},
                                   {"dirs", {"script", "sensor"}},
                                   {"name", "reading.lua"},
                                   {"type", "redfish"},
                                   {"content", content}}
                                  .dump());
    ASSERT_EQ(saved.status, 200) << saved.body.substr(0, 200);
    EXPECT_EQ(fs::file_size(workspace() / "rackmount" / script), content.size());
    // Four million values: a tree of about 100 MB, read whole.
    const Answer page = call("POST", "/toolyard-tool/consistency-check/checkResult",
                             repeated(R"({"pageSize":10,"currentPage":1,"modelName":[)", R"("7")", 4 * 1024 * 1024,
                                      R"(],"alarm":["high"]})"));
    ASSERT_EQ(page.status, 200) << page.body.substr(0, 200);
    EXPECT_EQ(page.data()["total"], 0);
}

}  // namespace
