// What giving an answer's memory back costs the answers of clients polling at once: 32 clients, each on a
// keep-alive connection of its own, ask the built kestrel-server on the generated product for one app's MDS
// files all at once, an answer of some 30 KB, past RELEASE_ANSWER_FROM (given back once written: a trim of every
// malloc arena), against the app's class names (the floor: the same model file read and parsed, an answer of a
// few hundred bytes, not given back), sampled in turn. Each sample is the time until all 32 are answered;
// prints the ratio of the medians. Goal: a few tenths above the floor, where trims that each walked every arena
// at once took several times as long.
//
// KESTREL_BENCH_SERVER names another kestrel-server to measure (its data beside it), e.g. a landed build.
#include <benchmark/benchmark.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "generated_server.h"
#include "route_timing.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int CLIENTS = 32;

fs::path program() {
    const char* other = std::getenv("KESTREL_BENCH_SERVER");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(KESTREL_BIN_DIR) / "kestrel-server";
}

// An app's MDS files (service, model and types), some 30 KB: given back once written.
const std::string APP_FILES = "/toolyard-tool/mds?id=app_3";
// The class names of its model file: the same model file read and parsed, an answer of some hundred bytes.
const std::string APP_CLASSES = "/toolyard-tool/mds-factory/getClassList?appName=app_3";

std::unique_ptr<benchserver::Server> child;

// The clients, each with a connection of its own, that ask at once when told.
class Clients {
  public:
    explicit Clients(int port) : start_(CLIENTS + 1), end_(CLIENTS + 1) {
        for (int i = 0; i < CLIENTS; ++i) {
            clients_.push_back(benchserver::keepAliveClient(port));
        }
        for (int i = 0; i < CLIENTS; ++i) {
            threads_.emplace_back([this, i] {
                for (;;) {
                    start_.arrive_and_wait();
                    if (done_) {
                        return;
                    }
                    const auto res = clients_[static_cast<std::size_t>(i)]->Get(path_);
                    if (!res || res->status != 200) {
                        failed_ = true;
                    }
                    end_.arrive_and_wait();
                }
            });
        }
    }
    ~Clients() {
        done_ = true;
        start_.arrive_and_wait();
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    // Every client asks for `path` once; false when one was not answered 200.
    bool askAll(const std::string& path) {
        path_ = path;
        start_.arrive_and_wait();
        end_.arrive_and_wait();
        return !failed_;
    }

  private:
    std::vector<std::unique_ptr<httplib::Client>> clients_;
    std::vector<std::thread> threads_;
    std::barrier<> start_;
    std::barrier<> end_;
    std::string path_;
    bool done_ = false;
    bool failed_ = false;
};

std::unique_ptr<Clients> clients;

benchserver::Timed timedAnswers(benchmark::State& state, const std::string& name, const std::string& path) {
    return {name, [&state, path] {
                if (!clients->askAll(path)) {
                    state.SkipWithError("an answer failed");
                }
            }};
}

void BM_AnswersAtOnce(benchmark::State& state) {
    benchserver::interleaved(state, {timedAnswers(state, "answers-given-back", APP_FILES),
                                     timedAnswers(state, "answers-below", APP_CLASSES)});
}

BENCHMARK(BM_AnswersAtOnce)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    child = std::make_unique<benchserver::Server>(program());
    if (child->port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    {
        const auto client = benchserver::keepAliveClient(child->port);
        benchserver::generateMainWorkspace(*child, *client);
        const auto files = client->Get(APP_FILES);
        const auto classes = client->Get(APP_CLASSES);
        if (!files || !classes || files->body.size() < base::common::http::RELEASE_ANSWER_FROM ||
            classes->body.size() >= base::common::http::RELEASE_ANSWER_FROM) {
            std::fprintf(stderr, "the app's answers are not of the sizes measured\n");
            return 1;
        }
    }
    clients = std::make_unique<Clients>(child->port);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchserver::printRatio("32 answers at once of an app's MDS files, given back", "answers-given-back",
                            "its class names, the same model file parsed, not given back", "answers-below", 1.3);
    benchserver::printLoad();
    clients.reset();
    child.reset();
    return 0;
}
