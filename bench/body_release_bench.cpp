// What giving a read body's memory back costs a request: every request whose body is RELEASE_BODY_FROM or more
// runs giveFreedMemoryBack (malloc_trim, which walks every malloc arena, and a 96 KiB block freed into the top
// of the worker's arena) once it is answered.
//  - Through the built kestrel-server, warmed by one body on each of its 256 workers at once (an arena each, as
//    many as glibc makes): a save (set-default, its body padded) of RELEASE_BODY_FROM bytes, which is given
//    back, against the same save one byte shorter, which is not.
//  - In this process, with 256 threads beside it that read such a body each: the work of a 16 KiB save (the
//    body read as the routes read it, a file written) with giveFreedMemoryBack after it, against the same
//    work without it (the floor), and giveFreedMemoryBack alone.
// The two of each pair are sampled in turn; each ratio is of medians. Prints the load beside them.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/util/files/file_operate.h"
#include "server/bounded_server.h"
#include "server_child.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t SAVE_BYTES = 16 * 1024;
constexpr char SET_DEFAULT[] = "/toolyard/workspace/set-default";

// A set-default body of `size` bytes: the workspace, padded.
std::string saveBody(std::size_t size) {
    std::string body = R"({"workspace":"main","pad":")";
    body.resize(size - 2, 'p');
    body += "\"}";
    return body;
}

const std::string SAVE = saveBody(SAVE_BYTES);
const std::string AT_SIZE = saveBody(base::common::http::RELEASE_BODY_FROM);
const std::string BELOW = saveBody(base::common::http::RELEASE_BODY_FROM - 1);

std::unique_ptr<benchserver::Server> child;
std::unique_ptr<httplib::Client> client;
fs::path savedFile;

benchserver::Timed timedSave(benchmark::State& state, const std::string& name, const std::string& body) {
    return {name, [&state, &body] {
                const auto res = client->Post(SET_DEFAULT, body, "application/json");
                if (!res || res->status != 200) {
                    state.SkipWithError("set-default failed");
                }
            }};
}

void BM_SaveThroughTheServer(benchmark::State& state) {
    benchserver::interleaved(state,
                             {timedSave(state, "save-given-back", AT_SIZE), timedSave(state, "save-below", BELOW)});
}

// The save's own work: its body read as the routes read it, and the file written.
void saveInProcess() {
    httplib::Request request;
    request.body = SAVE;
    const base::common::http::RequestObject body(request);
    benchmark::DoNotOptimize(body.getString("workspace"));
    base::util::files::FileOperate::writeFileReplacing(savedFile, request.body);
}

void BM_SaveInProcess(benchmark::State& state) {
    benchserver::interleaved(state, {{"in-process-given-back",
                                      [] {
                                          saveInProcess();
                                          base::common::http::giveFreedMemoryBack();
                                      }},
                                     {"in-process-save", saveInProcess},
                                     {"give-back-alone", base::common::http::giveFreedMemoryBack}});
}

BENCHMARK(BM_SaveThroughTheServer)->Iterations(400);
BENCHMARK(BM_SaveInProcess)->Iterations(400);

// One 16 KiB body on each of the server's workers at once, so that each has used an arena.
void warmServer(int port) {
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < server::BoundedServer::WORKER_COUNT; ++i) {
        clients.emplace_back([port] {
            httplib::Client c("127.0.0.1", port);
            c.Post(SET_DEFAULT, AT_SIZE, "application/json");
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
}

// Threads that each read a 16 KiB body, as the server's workers do, and stay until released.
class Workers {
  public:
    Workers() {
        for (std::size_t i = 0; i < server::BoundedServer::WORKER_COUNT; ++i) {
            threads_.emplace_back([this] {
                {
                    httplib::Request request;
                    request.body = SAVE;
                    const base::common::http::RequestObject body(request);
                    benchmark::DoNotOptimize(body.getString("workspace"));
                }
                std::unique_lock<std::mutex> lock(mutex_);
                ++ready_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return done_; });
            });
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_ == threads_.size(); });
    }
    ~Workers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

  private:
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t ready_ = 0;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    child = std::make_unique<benchserver::Server>();
    if (child->port == 0) {
        std::fprintf(stderr, "kestrel-server did not start\n");
        return 1;
    }
    client = benchserver::keepAliveClient(child->port);
    // The saves set the default workspace again, which changes nothing once it is set.
    client->Post(SET_DEFAULT, R"({"workspace":"main"})", "application/json");
    warmServer(child->port);
    savedFile = child->home / "saved.json";
    const Workers workers;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchserver::printRatio("save of RELEASE_BODY_FROM bytes through the server, given back", "save-given-back",
                            "the same save one byte shorter, not given back", "save-below", 2);
    benchserver::printRatio("16 KiB save in this process, given back", "in-process-given-back",
                            "the same save, not given back", "in-process-save", 2);
    std::printf("giving back alone: median %.1f us\n", benchserver::median(benchserver::samples("give-back-alone")));
    benchserver::printLoad();
    client.reset();
    child.reset();
    return 0;
}
