// Serving from the packaged asset table: lookup plus Brotli decompression of
// the largest entries, the start page, and the lookup alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/packaged_files.h"

namespace {

using zkv::AssetTable;
using zkv::PackagedFile;

void serve(benchmark::State& state, std::string path) {
    const AssetTable& table = AssetTable::packaged();
    std::size_t plain = 0;
    for (auto _ : state) {
        auto served = table.serve(path);
        if (!served) {
            state.SkipWithError("request not answered");
            return;
        }
        plain = served->body.size();
        benchmark::DoNotOptimize(served->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
    state.counters["plain_bytes"] = static_cast<double>(plain);
}

void lookup_only(benchmark::State& state) {
    const AssetTable& table = AssetTable::packaged();
    std::vector<std::string> keys;
    for (const PackagedFile& f : table.entries()) keys.emplace_back(f.path);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
}

void fallback_key(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zkv::request_key("/firmware/R731_A_3395_KOVAX_F904_260309_V2.2.5%281%29.bin"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const PackagedFile*> largest;
    for (const PackagedFile& f : AssetTable::packaged().entries()) largest.push_back(&f);
    std::sort(largest.begin(), largest.end(),
              [](const PackagedFile* a, const PackagedFile* b) { return a->brotli.size() > b->brotli.size(); });
    largest.resize(std::min<std::size_t>(largest.size(), 5));
    for (const PackagedFile* f : largest) {
        benchmark::RegisterBenchmark(("serve_largest" + std::string(f->path)).c_str(), serve, std::string(f->path));
    }
    benchmark::RegisterBenchmark("serve_start_page", serve, std::string("/"));
    benchmark::RegisterBenchmark("serve_unknown_route", serve, std::string("/a/b/c"));
    benchmark::RegisterBenchmark("lookup_only", lookup_only);
    benchmark::RegisterBenchmark("request_key", fallback_key);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
