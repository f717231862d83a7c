// Parse and write a model-like document through our JSON wrappers and through nlohmann::json directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/util/json/fast_json_object.h"

namespace {

// About 5 MB: a few objects with thousands of keys each, whose members hold small property
// objects with strings, integers, floats, Bools, nulls and nested arrays; plus a long list of rows.
const std::string& modelText() {
    static const std::string TEXT = [] {
        std::uint64_t seed = 42;
        auto next = [&seed] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return seed >> 33;
        };
        nlohmann::ordered_json doc;
        doc["FormatVersion"] = "1.0";
        doc["DataVersion"] = "3.1.4";
        for (int c = 0; c < 4; ++c) {
            nlohmann::ordered_json objects = nlohmann::ordered_json::object();
            for (int k = 0; k < 3000; ++k) {
                nlohmann::ordered_json prop;
                prop["baseType"] = (k % 3 == 0) ? "U32" : (k % 3 == 1) ? "String" : "Double";
                prop["default"] = static_cast<std::int64_t>(next() % 100000);
                prop["scale"] = static_cast<double>(next() % 100000) / 977.0;
                prop["readOnly"] = (k % 2) == 0;
                prop["options"] = nullptr;
                prop["description"] = "Property number " + std::to_string(k) + " of the \"component\" path\t/bmc/dev";
                prop["usage"] = {"CSR", "Memory", std::to_string(next() % 1000)};
                prop["range"] = {static_cast<std::int64_t>(next() % 10),
                                 static_cast<std::int64_t>(next() % 1000),
                                 {{"min", 0.25}, {"max", 1e6}}};
                objects["Object_" + std::to_string(c) + "_Prop_" + std::to_string(k)] = std::move(prop);
            }
            doc["Component_" + std::to_string(c)] = std::move(objects);
        }
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        std::size_t size = doc.dump().size();
        while (size < 5'000'000) {
            nlohmann::ordered_json row;
            for (int i = 0; i < 50; ++i) {
                row.push_back({{"id", static_cast<std::int64_t>(next())},
                               {"ratio", static_cast<double>(next()) / 3.0},
                               {"name", "row-" + std::to_string(next() % 100000)}});
            }
            size += row.dump().size() + 1;
            rows.push_back(std::move(row));
        }
        doc["Rows"] = std::move(rows);
        return doc.dump();
    }();
    return TEXT;
}

void BM_ParseWrappers(benchmark::State& state) {
    const std::string& text = modelText();
    for (auto _ : state) {
        base::util::json::FastJsonObject obj(text);
        benchmark::DoNotOptimize(obj);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseNlohmann(benchmark::State& state) {
    const std::string& text = modelText();
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WritePrettyWrappers(benchmark::State& state) {
    base::util::json::FastJsonObject obj(modelText());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out = obj.toJsonString();
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WritePrettyNlohmann(benchmark::State& state) {
    nlohmann::json j = nlohmann::json::parse(modelText());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string out = j.dump(4);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WriteCompactWrappers(benchmark::State& state) {
    base::util::json::FastJsonObject obj(modelText());
    for (auto _ : state) {
        std::string out = obj.toString();
        benchmark::DoNotOptimize(out);
    }
}

void BM_WriteCompactNlohmann(benchmark::State& state) {
    nlohmann::json j = nlohmann::json::parse(modelText());
    for (auto _ : state) {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_ParseWrappers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePrettyWrappers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePrettyNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactWrappers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactNlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
