// Reading registry files that delete what they created, value by value and key by key, and
// files of keys nested to the store's limit: the time must grow in proportion to the file.
#include "RegistryFileParser.h"
#include "RegistryFileWriter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using platform::ParseRegistryFile;

// `count` values set and then removed again, every other one first.
std::string ValueDeletions(int64_t count) {
    std::string file = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Mass]\r\n";
    for (int64_t i = 0; i < count; ++i) {
        file += "\"v" + std::to_string(i) + "\"=dword:1\r\n";
    }
    for (int64_t pass = 0; pass < 2; ++pass) {
        for (int64_t i = pass; i < count; i += 2) {
            file += "\"v" + std::to_string(i) + "\"=-\r\n";
        }
    }
    return file;
}

// `count` keys created and then deleted, every other one first.
std::string KeyDeletions(int64_t count) {
    std::string file = "REGEDIT4\r\n";
    for (int64_t i = 0; i < count; ++i) {
        file += "[HKEY_CURRENT_USER\\Software\\Mass\\k" + std::to_string(i) + "]\r\n";
    }
    for (int64_t pass = 0; pass < 2; ++pass) {
        for (int64_t i = pass; i < count; i += 2) {
            file += "[-HKEY_CURRENT_USER\\Software\\Mass\\k" + std::to_string(i) + "]\r\n";
        }
    }
    return file;
}

void Parse(benchmark::State &state, const std::string &file) {
    if (!ParseRegistryFile(file).problem.empty()) {
        state.SkipWithError("the file passes the store's limits");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseRegistryFile(file));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_ValueDeletions(benchmark::State &state) {
    Parse(state, ValueDeletions(state.range(0)));
}
BENCHMARK(BM_ValueDeletions)->RangeMultiplier(2)->Range(1 << 10, 1 << 16)->Complexity();

void BM_KeyDeletions(benchmark::State &state) {
    Parse(state, KeyDeletions(state.range(0)));
}
BENCHMARK(BM_KeyDeletions)->RangeMultiplier(2)->Range(1 << 10, 1 << 15)->Complexity();

// A chain of keys to the store's depth limit, each with a value, read and written again.
void BM_DeepChainRoundTrip(benchmark::State &state) {
    std::string file = "REGEDIT4\r\n";
    std::string path = "HKEY_CURRENT_USER";
    for (size_t level = 0; level < platform::kMaxRegistryKeyDepth; ++level) {
        path += "\\k";
        file += "[" + path + "]\r\n\"V\"=dword:1\r\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::FormatRegistryFile(ParseRegistryFile(file)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DeepChainRoundTrip);

} // namespace

BENCHMARK_MAIN();
