// Resident memory of the built kestrel-server for JSON bodies at the 100 MiB limit, each shape on a server
// of its own: one long string, a long query, integers, an array of objects, three arrays of {} one after
// another (all to POST /toolyard-tool/consistency-check/checkResult), a body of blanks and four long
// strings at once, eight arrays of objects just below the tree limit at once, one body below 1 MiB of {}
// on each of the 256 connections the server serves at once and one body just below the size from which a read
// body's memory is given back on each (POST /toolyard/workspace/set-default). Every
// body goes on a new connection. Per body, or per shape sent at once, it prints the peak above the idle
// server (VmHWM, restarted by clear_refs just before the body) and what the server holds above idle 5 s after
// the answer (VmRSS). Goal: peaks below 1.5 GB above idle however many bodies come at once, and back within
// 100 MB of idle after each answer.
//
// KESTREL_BENCH_SERVER names another kestrel-server to measure (its data beside it), e.g. a landed build.
// Run one benchmark at a time (--benchmark_filter): the landed server took up to 8.5 GB for these.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "server/bounded_server.h"
#include "server/http_server.h"
#include "server_child.h"

namespace {

constexpr std::size_t BODY = server::HttpServer::PAYLOAD_MAX_LENGTH;
constexpr char CHECK_RESULT[] = "/toolyard-tool/consistency-check/checkResult";
constexpr char SET_DEFAULT[] = "/toolyard/workspace/set-default";
constexpr char PAGE[] = R"({"pageSize":10,"currentPage":1,)";
constexpr auto SETTLE = std::chrono::seconds(5);

// A server of its own, idle after a small request of each kind.
struct Child {
    benchserver::Server server;
    long idleKib = 0;

    Child() : server(program()) {
        httplib::Client client("127.0.0.1", server.port);
        client.Get("/toolyard/workspace");
        client.Post(CHECK_RESULT, R"({"pageSize":10,"currentPage":1})", "application/json");
        client.Post(SET_DEFAULT, R"({"unread":"a"})", "application/json");
        idleKib = statusKib("VmRSS");
    }

    static std::filesystem::path program() {
        const char* other = std::getenv("KESTREL_BENCH_SERVER");
        return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                                  : std::filesystem::path(KESTREL_BIN_DIR) / "kestrel-server";
    }

    long statusKib(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(server.pid) + "/status");
        std::string line;
        const std::string prefix = std::string(field) + ":";
        while (std::getline(status, line)) {
            if (line.rfind(prefix, 0) == 0) {
                return std::stol(line.substr(prefix.size()));
            }
        }
        return -1;
    }

    // Starts a new peak from the present resident size.
    void resetPeak() const { std::ofstream("/proc/" + std::to_string(server.pid) + "/clear_refs") << "5"; }

    int post(const char* path, const std::string& body) const {
        httplib::Client client("127.0.0.1", server.port);
        client.set_read_timeout(300);
        client.set_write_timeout(300);
        const auto res = client.Post(path, body, "application/json");
        return res ? res->status : -1;
    }

    double aboveIdleMb(long kib) const { return static_cast<double>(kib - idleKib) / 1024.0; }
};

// `head`, then `unit` as often as fits with `tail` after it, then blanks up to `size` bytes.
std::string filled(const std::string& head, const std::string& unit, const std::string& tail, std::size_t& units,
                   std::size_t size = BODY) {
    std::string body = head;
    units = (size - head.size() - tail.size() + 1) / (unit.size() + 1);
    body.reserve(size);
    for (std::size_t i = 0; i < units; ++i) {
        if (i > 0) {
            body.push_back(',');
        }
        body += unit;
    }
    body += tail;
    body.resize(size, ' ');
    return body;
}

std::string millions(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f M", static_cast<double>(n) / 1e6);
    return text;
}

std::string longString(const std::string& head, const std::string& tail) {
    std::string body = head;
    body.resize(BODY - tail.size(), 'a');
    body += tail;
    return body;
}

// The start of a checkResult body, then `member`.
std::string page(const char* member) {
    std::string head = PAGE;
    head += member;
    return head;
}

// One body to a server idle before it; the figures printed and kept as counters.
void measureOne(benchmark::State& state, const Child& child, const char* path, const std::string& body,
                const std::string& what, const std::string& counterSuffix = "") {
    child.resetPeak();
    const int status = child.post(path, body);
    const double peak = child.aboveIdleMb(child.statusKib("VmHWM"));
    std::this_thread::sleep_for(SETTLE);
    const double after = child.aboveIdleMb(child.statusKib("VmRSS"));
    state.counters["peak_MB" + counterSuffix] = peak;
    state.counters["after_MB" + counterSuffix] = after;
    std::printf("%s: answered %d; peak %ld MB above idle (%ld MB), %ld MB above idle 5 s after the answer\n",
                what.c_str(), status, std::lround(peak), child.idleKib / 1024, std::lround(after));
    std::fflush(stdout);
}

// `times` bodies, one after another, to a server of their own.
void runShape(benchmark::State& state, const char* path, const std::string& body, const std::string& what,
              int times = 1) {
    for (auto _ : state) {
        state.PauseTiming();
        const Child child;
        state.ResumeTiming();
        for (int i = 1; i <= times; ++i) {
            std::string name = what;
            std::string suffix;
            if (times > 1) {
                name.append(", body ").append(std::to_string(i)).append(" of ").append(std::to_string(times));
                suffix.append("_").append(std::to_string(i));
            }
            measureOne(state, child, path, body, name, suffix);
        }
    }
}

void BM_OneLongString(benchmark::State& state) {
    runShape(state, CHECK_RESULT, longString(page(R"("modelName":[")"), "\"]}"), "one long string");
}

void BM_LongQuery(benchmark::State& state) {
    runShape(state, CHECK_RESULT, longString(page(R"("query":")"), "\"}"), "a long query");
}

void BM_Integers(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(page(R"("modelName":[)"), "1", "]}", units);
    runShape(state, CHECK_RESULT, body, millions(units) + " integers");
}

void BM_ArrayOfObjects(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(page(R"("modelName":[)"), R"({"a":1})", "]}", units);
    runShape(state, CHECK_RESULT, body, "an array of " + millions(units) + " objects");
}

void BM_ThreeEmptyObjectArrays(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(page(R"("modelName":[)"), "{}", "]}", units);
    runShape(state, CHECK_RESULT, body, "an array of " + millions(units) + " {}", 3);
}

// The largest trees a body may make (28 MiB of objects, about 500 MB once read), one after another: what
// their reading leaves behind is given back.
void BM_ThreeObjectArraysBelowTheTreeLimit(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(page(R"("modelName":[)"), R"({"a":1})", "]}", units, 28 * 1024 * 1024);
    runShape(state, CHECK_RESULT, body, "a 28 MiB array of " + millions(units) + " objects", 3);
}

void BM_OneBodyOfBlanks(benchmark::State& state) {
    runShape(state, SET_DEFAULT, std::string(BODY, ' '), "one body of blanks");
}

// `count` copies of `body` at once, each on a connection of its own, to a server of their own: the peak and
// what is held 5 s after the last answer, and how the bodies were answered.
void runAtOnce(benchmark::State& state, const std::string& body, int count, const std::string& what) {
    for (auto _ : state) {
        state.PauseTiming();
        const Child child;
        state.ResumeTiming();
        child.resetPeak();
        std::vector<int> statuses(static_cast<std::size_t>(count));
        std::vector<std::thread> clients;
        for (int i = 0; i < count; ++i) {
            clients.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = child.post(SET_DEFAULT, body); });
        }
        for (std::thread& t : clients) {
            t.join();
        }
        const double peak = child.aboveIdleMb(child.statusKib("VmHWM"));
        std::this_thread::sleep_for(SETTLE);
        const double after = child.aboveIdleMb(child.statusKib("VmRSS"));
        state.counters["peak_MB"] = peak;
        state.counters["after_MB"] = after;
        std::map<int, int> answered;
        for (const int status : statuses) {
            ++answered[status];
        }
        std::string answers;
        for (const auto& [status, times] : answered) {
            answers.append(answers.empty() ? "" : ", ").append(std::to_string(times)).append(" answered ");
            answers.append(std::to_string(status));
        }
        std::printf("%s at once: %s; peak %ld MB above idle (%ld MB), %ld MB above idle 5 s after the answers\n",
                    what.c_str(), answers.c_str(), std::lround(peak), child.idleKib / 1024, std::lround(after));
        std::fflush(stdout);
    }
}

void BM_FourLongStringsAtOnce(benchmark::State& state) {
    runAtOnce(state, longString(R"({"unread":")", "\"}"), 4, "four long strings");
}

// Bodies just below the tree limit, all at once: each alone takes a few hundred MB, so they are read in turn
// within the memory bodies may take together.
void BM_EightObjectArraysAtOnce(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(R"({"unread":[)", R"({"a":1,"b":2,"c":3})", "]}", units, 30'000'000);
    runAtOnce(state, body, 8, "eight 30 MB arrays of " + millions(units) + " objects");
}

// As many bodies as connections are served, each below the size from which a body is weighed: their trees
// (30 times their text) are bounded by what each body may take before it is read.
void BM_ManySmallObjectArraysAtOnce(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(R"({"unread":[)", "{}", "]}", units, 1024 * 1024 - 1);
    runAtOnce(state, body, static_cast<int>(server::BoundedServer::WORKER_COUNT),
              std::to_string(server::BoundedServer::WORKER_COUNT) + " arrays of " + millions(units) + " {}");
}

// As many bodies as connections are served, each one byte below the size from which a read body's memory is
// given back (RELEASE_BODY_FROM): what their trees leave in the workers' arenas stays there.
void BM_ManyBodiesBelowTheReleaseSizeAtOnce(benchmark::State& state) {
    std::size_t units = 0;
    const std::string body = filled(R"({"unread":[)", "{}", "]}", units, base::common::http::RELEASE_BODY_FROM - 1);
    runAtOnce(state, body, static_cast<int>(server::BoundedServer::WORKER_COUNT),
              std::to_string(server::BoundedServer::WORKER_COUNT) + " arrays of " + std::to_string(units) +
                  " {} below the release size");
}

BENCHMARK(BM_OneLongString)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongQuery)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Integers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayOfObjects)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeEmptyObjectArrays)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeObjectArraysBelowTheTreeLimit)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneBodyOfBlanks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourLongStringsAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightObjectArraysAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManySmallObjectArraysAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyBodiesBelowTheReleaseSizeAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
