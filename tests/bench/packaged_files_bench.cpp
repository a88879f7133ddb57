// Serving from the packaged asset table: for the largest entries and the
// start page, the whole way a request takes through the scheme handler (lookup,
// decompression, the reply's body device, and the engine's copy out of it in
// 64 KiB reads), the table's part alone (lookup plus decompression), and the
// lookup alone. tests/bench/packaged.ts runs it and sets it against an earlier
// build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/packaged_files.h"
#include "shell/window/qt_scheme.h"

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

// What the engine gets: the reply, then every byte copied out of its body.
void serve_to_engine(benchmark::State& state, std::string path) {
    const AssetTable& table = AssetTable::packaged();
    std::vector<char> engine_buffer(64 * 1024);
    std::size_t plain = 0;
    for (auto _ : state) {
        auto reply = zkv::shell::packaged_reply(table, path);
        if (!reply) {
            state.SkipWithError("request not answered");
            return;
        }
        plain = 0;
        for (;;) {
            const auto n = reply->body->read(engine_buffer.data(), qint64(engine_buffer.size()));
            if (n <= 0) break;
            plain += std::size_t(n);
        }
        benchmark::DoNotOptimize(engine_buffer.data());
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
    // The largest entries by their plain size, then the start page.
    std::vector<const PackagedFile*> largest;
    std::vector<std::size_t> plain;
    for (const PackagedFile& f : AssetTable::packaged().entries()) {
        largest.push_back(&f);
        plain.push_back(zkv::brotli_decompress(f.brotli).value_or(std::vector<std::uint8_t>{}).size());
    }
    std::vector<std::size_t> order(largest.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return plain[a] > plain[b]; });
    order.resize(std::min<std::size_t>(order.size(), 6));
    for (std::size_t i : order) {
        const std::string path(largest[i]->path);
        benchmark::RegisterBenchmark(("serve_to_engine" + path).c_str(), serve_to_engine, path);
        benchmark::RegisterBenchmark(("serve_largest" + path).c_str(), serve, path);
    }
    benchmark::RegisterBenchmark("serve_to_engine/", serve_to_engine, std::string("/"));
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
