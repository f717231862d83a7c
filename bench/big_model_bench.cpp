// One big model.json in an application of the fixture product: `kestrel-check check -r <app> -d <product>`
// as the built program in a child process with a private HOME, the app's model.json grown by generated
// classes of 40 properties each to about 8 MB and to about 32 MB, in two shapes:
// - valid: classes with no finding of their own;
// - findings: classes whose path lies outside the resource tree and whose one interface (a defined one) has
//   40 properties its definition lacks, so that each class gets four findings; at 8, 16 and 32 MB.
// The base is the same run on the unchanged fixture product, measured in the same program.
//
// The summary gives per shape and size the time and the child's peak resident size (wait4), the time of the
// 32 MB run over the 8 MB one, and each peak against its goal: 8 times its file plus the base's peak (valid),
// plus 100 MB (findings). Goals: the time ratio at most 4.5; every peak below its goal.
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
constexpr int PROPERTIES = 40;
constexpr int FINDINGS_PER_CLASS = 4;

enum class Shape { valid, findings };

// The runs: a shape and a number of generated classes (0 is the unchanged product).
struct Size {
    Shape shape;
    int classes;
};
constexpr std::array<Size, 6> SIZES = {{{Shape::valid, 0},
                                        {Shape::valid, 4500},
                                        {Shape::valid, 18000},
                                        {Shape::findings, 4500},
                                        {Shape::findings, 9000},
                                        {Shape::findings, 18000}}};

const char* shapeName(Shape shape) {
    return shape == Shape::valid ? "valid" : "findings";
}

// The fixture model with `classes` more classes, written compactly as a generator would.
std::string grownModel(const std::string& fixtureModel, Shape shape, int classes) {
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
        if (shape == Shape::valid) {
            std::snprintf(name, sizeof name, "BigClass%05d", c);
            out += ",\"";
            out += name;
            out += "\":{\"description\":\"Generated class " + std::to_string(c) + "\",\"properties\":{";
        } else {
            // A path no tree declares, no factory rule creating the class, and an interface of the resource
            // tree whose definition has none of these properties.
            std::snprintf(name, sizeof name, "Fan%05d", c);
            out += ",\"";
            out += name;
            out += "\":{\"path\":\"/bmc/vireo/Outside/";
            out += name;
            out += "\",\"interfaces\":{\"bmc.vireo.Sensor\":{\"properties\":{";
        }
        for (int p = 0; p < PROPERTIES; ++p) {
            std::snprintf(name, sizeof name, "Prop%02d", p);
            out += p == 0 ? "\"" : ",\"";
            out += name;
            out += "\":{\"baseType\":\"";
            out += TYPES[static_cast<std::size_t>(c + p) % TYPES.size()];
            out += "\",\"usage\":[\"CSR\"]}";
        }
        out += shape == Shape::valid ? "}}" : "}}}}";
    }
    return out + "}";
}

// The number of issue records in an issues.json.
std::size_t issueCount(const fs::path& issues) {
    const std::string text = benchfiles::readAll(issues);
    std::size_t count = 0;
    for (std::size_t at = text.find("\"rule\": "); at != std::string::npos; at = text.find("\"rule\": ", at + 1)) {
        ++count;
    }
    return count;
}

struct Measured {
    double seconds = 0;
    long peakKib = 0;
    int iterations = 0;
    std::uintmax_t modelBytes = 0;
};

std::map<std::size_t, Measured>& measured() {
    static std::map<std::size_t, Measured> m;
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

    // A copy of the fixture product with the grown model; made once per shape and size.
    fs::path product(const Size& size) {
        const fs::path dir = root / (std::string(shapeName(size.shape)) + std::to_string(size.classes));
        if (!fs::exists(dir)) {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", dir, fs::copy_options::recursive);
            std::ofstream(dir / APP / "mds" / "model.json", std::ios::binary | std::ios::trunc)
                << grownModel(fixtureModel, size.shape, size.classes);
        }
        return dir;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_BigModel(benchmark::State& state) {
    const auto index = static_cast<std::size_t>(state.range(0));
    const Size& size = SIZES[index];
    Fixture& f = fixture();
    const fs::path product = f.product(size);
    const std::vector<std::string> args{"check", "-r", (product / APP).string(), "-d", product.string()};
    Measured m;
    m.modelBytes = fs::file_size(product / APP / "mds" / "model.json");
    for (auto _ : state) {
        char tmpl[] = "/tmp/kestrel-big-model-home-XXXXXX";
        const fs::path home = ::mkdtemp(tmpl);
        const benchchild::ChildRun r = benchchild::runChild(f.program, args, home);
        const std::size_t issues =
            r.exited && r.exitCode == 0 ? issueCount(home / "bmc_kestrel/var/data/cli_data/issues.json") : 0;
        std::error_code ec;
        fs::remove_all(home, ec);
        // 1: the run itself failed; 2: part of the check did not complete, which this product has none of.
        if (!r.exited || r.exitCode != 0) {
            state.SkipWithError(("kestrel-check exit " + std::to_string(r.exitCode) + ": " + r.err).c_str());
            return;
        }
        if (size.shape == Shape::findings &&
            issues < static_cast<std::size_t>(FINDINGS_PER_CLASS) * static_cast<std::size_t>(size.classes)) {
            state.SkipWithError(("only " + std::to_string(issues) + " issues").c_str());
            return;
        }
        m.seconds += r.seconds;
        m.peakKib = std::max(m.peakKib, r.peakKib);
        ++m.iterations;
        state.SetIterationTime(r.seconds);
    }
    measured()[index] = m;
    state.SetLabel(std::string(shapeName(size.shape)) + ", " + std::to_string(size.classes) + " classes, model " +
                   std::to_string(m.modelBytes / 1000000) + " MB");
    state.counters["model_mb"] = static_cast<double>(m.modelBytes) / 1e6;
    state.counters["peak_rss_mb"] = static_cast<double>(m.peakKib) / 1024;
}

BENCHMARK(BM_BigModel)->DenseRange(0, SIZES.size() - 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void printSummary() {
    const auto& all = measured();
    const auto base = all.find(0);
    if (base == all.end() || base->second.iterations == 0) {
        return;
    }
    const double baseMb = static_cast<double>(base->second.peakKib) / 1024;
    std::printf("\n%-9s %-8s %10s %9s %10s %10s\n", "shape", "classes", "model MB", "time s", "peak MB", "goal MB");
    for (const auto& [index, m] : all) {
        if (m.iterations == 0) {
            continue;
        }
        const Size& size = SIZES[index];
        const double fileMb = static_cast<double>(m.modelBytes) / (1024 * 1024);
        const double peakMb = static_cast<double>(m.peakKib) / 1024;
        const double goalMb = 8 * fileMb + (size.shape == Shape::valid ? baseMb : 100);
        std::printf("%-9s %-8d %10.1f %9.2f %10.0f %10.0f (%s)\n", shapeName(size.shape), size.classes, fileMb,
                    m.seconds / m.iterations, peakMb, goalMb,
                    size.classes == 0 ? "base" : (peakMb < goalMb ? "met" : "missed"));
    }
    // Per shape, its 4,500-class run against its 18,000-class run.
    for (const Shape shape : {Shape::valid, Shape::findings}) {
        const Measured* small = nullptr;
        const Measured* big = nullptr;
        for (const auto& [index, m] : all) {
            if (SIZES[index].shape == shape && m.iterations > 0) {
                small = SIZES[index].classes == 4500 ? &m : small;
                big = SIZES[index].classes == 18000 ? &m : big;
            }
        }
        if (small != nullptr && big != nullptr) {
            const double ratio = (big->seconds / big->iterations) / (small->seconds / small->iterations);
            std::printf("%s: time 32 MB / 8 MB: %.2fx (goal <= 4.5x)\n", shapeName(shape), ratio);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return benchchild::benchmarkMain(
        argc, argv, [] { fixture(); }, printSummary);
}
