// The consistency-check handlers' debug-log lines against the built server: each line carries the
// line number of the handler's own call, as the controller's source has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::ServerProcess;

// Sends three requests to a server and checks in its debug log that the start and end line of each
// handler carry the source line number of the logging call. The expected numbers are looked up in
// the controller's source, so code can move there without a change here, as long as the server was
// built from that same source.
const fs::path CONTROLLER_SOURCE = fs::path(KESTREL_SOURCE_DIR) / "src/server/controller/consistency_controller.cpp";

// The 1-based number of the one source line that holds `needle`; 0 when none or several do.
int sourceLineOf(const fs::path& file, const std::string& needle) {
    // A file that cannot be opened yields no lines and so 0, which the test reports through its
    // check for a number above 0.
    std::ifstream in(file);
    std::string line;
    int number = 0;
    int found = 0;
    int count = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.find(needle) != std::string::npos) {
            found = number;
            ++count;
        }
    }
    return count == 1 ? found : 0;
}

// Message -> the line numbers it was logged with by the controller.
std::map<std::string, std::set<int>> controllerLines(const std::string& log) {
    // With a line ending in "] [consistency_controller] [42] checkStatus start", number points at
    // the 4 and close at the bracket after the 2, so the message begins two characters after
    // close. Lines of other components lack the marker and are skipped.
    const std::string marker = "] [consistency_controller] [";
    std::map<std::string, std::set<int>> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        const std::size_t number = at + marker.size();
        const std::size_t close = line.find("] ", number);
        if (close == std::string::npos) {
            continue;
        }
        // A set keeps one entry when a message is logged again from the same line, and gains a
        // second when it comes from another. Text that is not a number makes std::stoi throw.
        lines[line.substr(close + 2)].insert(std::stoi(line.substr(number, close - number)));
    }
    return lines;
}

TEST(ConsistencyControllerLog, EachLineCarriesItsCallSite) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    test::server::request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
    ASSERT_EQ(test::server::request(*client, "GET", "/toolyard-tool/consistency-check/checkStatus").status, 200);
    ASSERT_EQ(test::server::request(*client, "GET", "/toolyard-tool/consistency-check/ruleList").status, 200);
    ASSERT_EQ(
        test::server::request(*client, "POST", "/toolyard-tool/consistency-check/ruleListSelect", R"({"list": []})")
            .status,
        200);

    const auto logged = controllerLines(test::readFile(server.debugLog()));
    const std::vector<std::string> messages = {"checkStatus start", "checkStatus end",      "getRuleList start",
                                               "getRuleList end",   "ruleListSelect start", "ruleListSelect end"};
    std::set<int> numbers;
    for (const std::string& message : messages) {
        const int expected = sourceLineOf(CONTROLLER_SOURCE, "DEBUG_LOG_INFO(\"" + message + "\")");
        ASSERT_GT(expected, 0) << message;
        const auto it = logged.find(message);
        ASSERT_NE(it, logged.end()) << message << " not logged";
        // The whole set is compared, so the message must have been logged from the expected line
        // and from no other.
        EXPECT_EQ(it->second, std::set<int>{expected}) << message;
        numbers.insert(expected);
    }
    // Two calls sharing one source line would make this set smaller than the list of messages.
    EXPECT_EQ(numbers.size(), messages.size());
}

}  // namespace
