// The route table of CONTRIBUTING.md against the routes the server registers: every method and path
// once, each with a handler function that its file defines. The registration the server runs is run
// here in-process (so a route the table lacks is seen too), and the built server is asked for the
// methods of every path in the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "server/http_server.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::common::http::RegisteredRoute;
using base::common::http::RequestMethod;

// Compares two lists of method and path pairs: the rows of a Markdown table and the routes that
// registration records in this process. parseRouteTable turns the text into rows and notes
// malformed ones by line number; tableProblems takes that result, the registered routes and a
// source root, and returns one text per difference, so an empty list means agreement. Since the
// checker gets its whole input as arguments, one test runs it on the real table and another on
// small made-up ones. The last test goes round the checker and compares the parsed rows with the
// CORS preflight answers of a started server.
struct TableRow {
    std::string method;
    std::string path;
    std::string file;
    std::string handler;
    // Counted from 1 in the parsed text, so that a problem can point at its row.
    int line = 0;
};

// A row can be in both lists: one with a bad method, path or handler is reported and still kept,
// while one with the wrong number of cells is only reported.
struct RouteTable {
    std::vector<TableRow> rows;
    std::vector<std::string> problems;
};

// Strips blanks at both ends but a carriage return only at the end, so that a table line of a CRLF
// file still closes with its bar when cells() looks at it.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return "";
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The cells of a Markdown table line ("| a | b |"); nothing when the line is not one.
std::vector<std::string> cells(std::string_view line) {
    const std::string row = trimmed(line);
    // Both outer bars are required; the size check keeps a lone "|" from counting as the two of
    // them.
    if (row.size() < 2 || row.front() != '|' || row.back() != '|') {
        return {};
    }
    std::vector<std::string> out;
    // Starts behind the leading bar and closes a cell at each later one: "| GET | /a |" gives
    // "GET" and "/a". Every bar splits, so a cell cannot contain one, and an empty cell stays as
    // "" and counts.
    std::size_t start = 1;
    for (std::size_t bar = row.find('|', start); bar != std::string::npos; bar = row.find('|', start)) {
        out.push_back(trimmed(std::string_view(row).substr(start, bar - start)));
        start = bar + 1;
    }
    return out;
}

std::string where(int line) {
    return "CONTRIBUTING.md line " + std::to_string(line) + ": ";
}

// The rows of the table headed "| Method | Path | File | Handler |".
RouteTable parseRouteTable(const std::string& text) {
    RouteTable table;
    const std::vector<std::string> header{"Method", "Path", "File", "Handler"};
    // Views into text, which must outlive them; cells() copies what is kept.
    std::vector<std::string_view> lines;
    // A last line without a newline ends at text.size(), since min replaces npos, and end + 1 then
    // stops the loop. Text that ends in a newline gives one more, empty line.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    std::size_t i = 0;
    while (i < lines.size() && cells(lines[i]) != header) {
        ++i;
    }
    if (i == lines.size()) {
        table.problems.push_back("no route table (a header row \"| Method | Path | File | Handler |\")");
        return table;
    }
    // The separator is skipped unread. If the header is the last line, i is now past the end, the
    // loop does not run and the lack of rows is reported below.
    i += 2;  // the header and its separator
    for (; i < lines.size(); ++i) {
        const std::vector<std::string> row = cells(lines[i]);
        // The first line that is not a table line ends the table; rows behind a blank line are not
        // read.
        if (row.empty()) {
            break;
        }
        const int line = static_cast<int>(i) + 1;
        // The row is dropped, so a registered route it was meant for is reported as missing too.
        if (row.size() != 4) {
            table.problems.push_back(where(line) + "a row needs four cells");
            continue;
        }
        TableRow entry{row[0], row[1], row[2], row[3], line};
        // These three checks only add problems and leave the row in, so one row can yield several
        // and is still compared with the routes.
        if (!RequestMethod::parse(entry.method)) {
            table.problems.push_back(where(line) + "\"" + entry.method + "\" is not a method");
        }
        if (entry.path.empty() || entry.path.front() != '/') {
            table.problems.push_back(where(line) + "the path must be absolute, not \"" + entry.path + "\"");
        }
        if (entry.handler.find("::") == std::string::npos) {
            table.problems.push_back(where(line) + "the handler must be Class::function, not \"" + entry.handler +
                                     "\"");
        }
        table.rows.push_back(std::move(entry));
    }
    if (table.rows.empty()) {
        table.problems.push_back("the route table has no rows");
    }
    return table;
}

// The form both sides are compared in, such as "GET /a". The match is exact, so the table must
// spell a method as toString() does.
std::string key(std::string_view method, std::string_view path) {
    return test::cat(method, " ", path);
}

// Every way the table and the registered routes differ; empty when they agree.
std::vector<std::string> tableProblems(const RouteTable& table, const std::vector<RegisteredRoute>& registered,
                                       const fs::path& sourceRoot) {
    // Starting from the parse problems keeps an unreadable table from passing as one that agrees.
    std::vector<std::string> problems = table.problems;
    std::set<std::string> served;
    std::map<std::string, std::vector<std::string>> methodsOfPath;
    for (const RegisteredRoute& route : registered) {
        const std::string pair = key(route.method.toString(), route.path);
        if (!served.insert(pair).second) {
            problems.push_back(pair + " is registered twice");
        }
        // Holds the methods in registration order, for the hint given when a row has a known path
        // but the wrong method.
        methodsOfPath[route.path].emplace_back(route.method.toString());
    }
    std::set<std::string> listed;
    for (const TableRow& row : table.rows) {
        const std::string pair = key(row.method, row.path);
        // A repeated row is reported and then goes through the checks below like any other.
        if (!listed.insert(pair).second) {
            problems.push_back(where(row.line) + pair + " is listed twice");
        }
        if (served.count(pair) == 0) {
            std::string problem = where(row.line) + pair + " is not registered by the server";
            // For a row PUT /a where GET and POST are registered, this adds "(it serves this path
            // for GET POST)"; an unknown path gets no hint.
            if (const auto it = methodsOfPath.find(row.path); it != methodsOfPath.end()) {
                problem += " (it serves this path for";
                for (const std::string& method : it->second) {
                    problem += " " + method;
                }
                problem += ")";
            }
            problems.push_back(problem);
        }
        const fs::path file = sourceRoot / row.file;
        // With an error code to fill, a path that cannot be examined counts as no file instead of
        // throwing and ending the check.
        std::error_code ec;
        // The handler is searched as plain text together with its opening parenthesis: in a file
        // that has only "A::list(", both A::lis and A::lists are reported. The class must
        // therefore be written out in the file as it is in the table.
        if (!fs::is_regular_file(file, ec)) {
            problems.push_back(where(row.line) + "no file " + row.file);
        } else if (test::readFile(file).find(row.handler + "(") == std::string::npos) {
            problems.push_back(where(row.line) + row.file + " defines no " + row.handler);
        }
    }
    // The opposite direction: a route without a row can only be found by going through the
    // registered ones.
    for (const RegisteredRoute& route : registered) {
        const std::string pair = key(route.method.toString(), route.path);
        if (listed.count(pair) == 0) {
            problems.push_back(pair + " is registered but missing from the route table");
        }
    }
    return problems;
}

// What the server's own registration registers, run once in this process.
const std::vector<RegisteredRoute>& serverRoutes() {
    // A function-local static, so the lambda runs on the first call only and later callers share
    // its result. The routes are read after registerRoutes has run; the server object never
    // listens and is gone when the lambda returns.
    static const std::vector<RegisteredRoute> routes = [] {
        httplib::Server server;
        server::HttpServer::registerRoutes(server);
        return base::common::http::registeredRoutes();
    }();
    return routes;
}

RouteTable contributingTable() {
    return parseRouteTable(test::readFile(fs::path(KESTREL_SOURCE_DIR) / "CONTRIBUTING.md"));
}

TEST(RouteTable, ListsEveryRegisteredRouteWithItsHandler) {
    const std::vector<RegisteredRoute>& routes = serverRoutes();
    // Stops with one plain failure when nothing was registered, instead of a problem for each row.
    ASSERT_FALSE(routes.empty());
    const std::vector<std::string> problems = tableProblems(contributingTable(), routes, KESTREL_SOURCE_DIR);
    EXPECT_TRUE(problems.empty()) << test::indentedLines(problems);
}

TEST(RouteTable, CheckNamesEachDifference) {
    const test::TempDir root;
    // Contains "A::list(" and "A::save(", the two texts the handler lookup can find in the cases
    // below.
    root.write("src/a.cpp", "void A::list(HttpContext& c) {}\nvoid A::save(HttpContext& c) {}\n");
    const std::string head = "# Routes\n\n| Method | Path | File | Handler |\n|---|---|---|---|\n";
    const std::vector<RegisteredRoute> registered{{RequestMethod::GET, "/a"}, {RequestMethod::POST, "/a"}};
    struct Case {
        std::string name;
        std::string rows;
        std::vector<std::string> expected;  // one problem each, as a part of its text
    };
    const std::vector<Case> cases = {
        {"agreeing table", "| GET | /a | src/a.cpp | A::list |\n| POST | /a | src/a.cpp | A::save |\n", {}},
        {"route missing from the table",
         "| GET | /a | src/a.cpp | A::list |\n",
         {"POST /a is registered but missing from the route table"}},
        {"row the server does not register",
         "| GET | /a | src/a.cpp | A::list |\n| POST | /a | src/a.cpp | A::save |\n| GET | /b | src/a.cpp | A::list "
         "|\n",
         {"line 7: GET /b is not registered by the server"}},
        {"wrong method",
         "| GET | /a | src/a.cpp | A::list |\n| PUT | /a | src/a.cpp | A::save |\n",
         {"line 6: PUT /a is not registered by the server (it serves this path for GET POST)",
          "POST /a is registered but missing from the route table"}},
        {"handler file that does not exist",
         "| GET | /a | src/b.cpp | A::list |\n| POST | /a | src/a.cpp | A::save |\n",
         {"line 5: no file src/b.cpp"}},
        {"function the file does not define",
         "| GET | /a | src/a.cpp | A::lists |\n| POST | /a | src/a.cpp | A::save |\n",
         {"line 5: src/a.cpp defines no A::lists"}},
        {"row listed twice",
         "| GET | /a | src/a.cpp | A::list |\n| GET | /a | src/a.cpp | A::list |\n| POST | /a | src/a.cpp | A::save "
         "|\n",
         {"line 6: GET /a is listed twice"}},
        {"malformed row",
         "| GET | /a | src/a.cpp | A::list |\n| POST | /a | A::save |\n",
         {"line 6: a row needs four cells", "POST /a is registered but missing from the route table"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems =
            tableProblems(parseRouteTable(head + c.rows), registered, root.path());
        // The count makes a surplus problem fail the case; the search below then makes sure that
        // each expected one is there, in whatever order.
        EXPECT_EQ(problems.size(), c.expected.size()) << c.name << test::indentedLines(problems);
        for (const std::string& part : c.expected) {
            bool found = false;
            for (const std::string& problem : problems) {
                found = found || problem.find(part) != std::string::npos;
            }
            EXPECT_TRUE(found) << c.name << ": no problem \"" << part << "\" among" << test::indentedLines(problems);
        }
    }
    EXPECT_FALSE(tableProblems(parseRouteTable("no table here\n"), registered, root.path()).empty());
}

// The built server serves each path of the table for exactly the table's methods, as its preflight
// answer tells.
TEST(RouteTable, BuiltServerServesEachPathForTheTablesMethods) {
    const RouteTable table = contributingTable();
    // Needed first: a row dropped as malformed would make the server look as if it served a method
    // too many.
    ASSERT_TRUE(table.problems.empty()) << test::indentedLines(table.problems);
    // Grouped by path, because one preflight answer covers all methods of a path.
    std::map<std::string, std::set<std::string>> methodsOfPath;
    for (const TableRow& row : table.rows) {
        methodsOfPath[row.path].insert(row.method);
    }
    test::server::ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const auto client = server.client();
    for (const auto& [path, methods] : methodsOfPath) {
        // A path is in the map only with at least one method, so begin() is valid. One method per
        // path is enough to ask for, as the answer lists them all.
        const httplib::Result res = client->Options(
            path.c_str(), {{"Origin", "http://127.0.0.1:5173"}, {"Access-Control-Request-Method", *methods.begin()}});
        ASSERT_TRUE(res) << path;
        ASSERT_EQ(res->status, 204) << path << ": " << res->body;
        std::set<std::string> allowed;
        const std::string list = res->get_header_value("Access-Control-Allow-Methods");
        // Splits at commas and trims, so "GET, POST" gives GET and POST. An empty header leaves
        // the set empty and fails the comparison.
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            allowed.insert(trimmed(std::string_view(list).substr(start, comma - start)));
            start = comma + 1;
        }
        // Equal sets mean that neither a missing nor an additional method passes, while their
        // order in the header does not matter.
        EXPECT_EQ(allowed, methods) << path << " answers " << list;
    }
}

}  // namespace
