// One big model.json in an application of the fixture product: `kestrel-check check -r <app> -d <product>`
// as the built program in a child process with a private HOME, the app's model.json grown by generated
// classes of 40 properties each (valid: no finding of their own) to about 8 MB and to about 32 MB. The base
// is the same run on the unchanged fixture product, measured in the same program.
//
// The summary gives per size the time and the child's peak resident size (wait4), the time of the 32 MB
// run over the 8 MB one, and each peak against 8 times its file plus the base's peak. Goals: the time
// ratio at most 4.5; every peak below 8 x file + base.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "child_run.h"
#include "installed_files.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr char APP[] = "sensor_app";
// Generated classes: 0 is the unchanged product.
constexpr std::array<int, 3> CLASSES = {0, 4500, 18000};
constexpr int PROPERTIES = 40;

// The fixture model with `classes` more classes, written compactly as a generator would.
std::string grownModel(const std::string& fixtureModel, int classes) {
    if (classes == 0) {
        return fixtureModel;
    }
    const std::size_t close = fixtureModel.rfind('}');
    if (close == std::string::npos) {
        throw std::runtime_error("fixture model.json is no object");
    }
    static constexpr std::array<const char*, 4> TYPES = {"U8", "U32", "String", "Double"};
    std::string out = fixtureModel.substr(0, close);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    char name[32];
    for (int c = 0; c < classes; ++c) {
        std::snprintf(name, sizeof name, "BigClass%05d", c);
        out += ",\"";
        out += name;
        out += "\":{\"description\":\"Generated class " + std::to_string(c) + "\",\"properties\":{";
        for (int p = 0; p < PROPERTIES; ++p) {
            std::snprintf(name, sizeof name, "Prop%02d", p);
            out += p == 0 ? "\"" : ",\"";
            out += name;
            out += "\":{\"baseType\":\"";
            out += TYPES[static_cast<std::size_t>(c + p) % TYPES.size()];
            out += "\",\"usage\":[\"CSR\"]}";
        }
        out += "}}";
    }
    return out + "}";
}

struct Measured {
    double seconds = 0;
    long peakKib = 0;
    int iterations = 0;
    std::uintmax_t modelBytes = 0;
};

std::map<int, Measured>& measured() {
    static std::map<int, Measured> m;
    return m;
}

struct Fixture {
    fs::path root;
    std::string program;
    std::string fixtureModel;

    Fixture() {
        char tmpl[] = "/tmp/kestrel-big-model-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        program = (fs::path(KESTREL_BIN_DIR) / "kestrel-check").string();
        if (::access(program.c_str(), X_OK) != 0) {
            throw std::runtime_error(program + " not found: build kestrel-check first");
        }
        fixtureModel = benchfiles::readAll(fs::path(KESTREL_FIXTURES_DIR) / "product" / APP / "mds" / "model.json");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A copy of the fixture product with the grown model; made once per size.
    fs::path product(int classes) {
        const fs::path dir = root / ("product" + std::to_string(classes));
        if (!fs::exists(dir)) {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", dir, fs::copy_options::recursive);
            std::ofstream(dir / APP / "mds" / "model.json", std::ios::binary | std::ios::trunc)
                << grownModel(fixtureModel, classes);
        }
        return dir;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BigModel(benchmark::State& state) {
    const int classes = CLASSES[static_cast<std::size_t>(state.range(0))];
    Fixture& f = fixture();
    const fs::path product = f.product(classes);
    const std::vector<std::string> args{"check", "-r", (product / APP).string(), "-d", product.string()};
    Measured m;
    m.modelBytes = fs::file_size(product / APP / "mds" / "model.json");
    for (auto _ : state) {
        char tmpl[] = "/tmp/kestrel-big-model-home-XXXXXX";
        const fs::path home = ::mkdtemp(tmpl);
        const benchchild::ChildRun r = benchchild::runChild(f.program, args, home);
        std::error_code ec;
        fs::remove_all(home, ec);
        // 1: the run itself failed; 2 would be a finding or an incomplete model, which this product has none of.
        if (!r.exited || r.exitCode != 0) {
            state.SkipWithError(("kestrel-check exit " + std::to_string(r.exitCode) + ": " + r.err).c_str());
            return;
        }
        m.seconds += r.seconds;
        m.peakKib = std::max(m.peakKib, r.peakKib);
        ++m.iterations;
        state.SetIterationTime(r.seconds);
    }
    measured()[classes] = m;
    state.SetLabel(std::to_string(classes) + " classes, model " + std::to_string(m.modelBytes / 1000000) + " MB");
    state.counters["model_mb"] = static_cast<double>(m.modelBytes) / 1e6;
    state.counters["peak_rss_mb"] = static_cast<double>(m.peakKib) / 1024;
}

BENCHMARK(BM_BigModel)
    ->DenseRange(0, CLASSES.size() - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void printSummary() {
    const auto& all = measured();
    const auto base = all.find(0);
    if (base == all.end() || base->second.iterations == 0) {
        return;
    }
    const double baseMb = static_cast<double>(base->second.peakKib) / 1024;
    std::printf("\n%-8s %10s %9s %10s %18s\n", "classes", "model MB", "time s", "peak MB", "8 x file + base");
    for (const auto& [classes, m] : all) {
        if (m.iterations == 0) {
            continue;
        }
        const double fileMb = static_cast<double>(m.modelBytes) / (1024 * 1024);
        const double peakMb = static_cast<double>(m.peakKib) / 1024;
        std::printf("%-8d %10.1f %9.2f %10.0f %12.0f (%s)\n", classes, fileMb, m.seconds / m.iterations, peakMb,
                    8 * fileMb + baseMb, classes == 0 ? "base" : (peakMb < 8 * fileMb + baseMb ? "met" : "missed"));
    }
    const auto small = all.find(CLASSES[1]);
    const auto big = all.find(CLASSES[2]);
    if (small != all.end() && big != all.end() && small->second.iterations > 0 && big->second.iterations > 0) {
        const double ratio =
            (big->second.seconds / big->second.iterations) / (small->second.seconds / small->second.iterations);
        std::printf("time 32 MB / 8 MB: %.2fx (goal <= 4.5x)\n", ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return benchchild::benchmarkMain(
        argc, argv, [] { fixture(); }, printSummary);
}
