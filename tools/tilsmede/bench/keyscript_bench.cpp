// The key script parser on 16 MiB scripts of single keys and of arrow keys: its
// speed beside a copy of the same text, and the memory the parsed queue holds per
// byte of script (the counter bytes_per_script_byte; the text itself is one).
#include "platform/machine.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

constexpr size_t SCRIPTBYTES = 16 << 20;

std::string script(const std::string &unit) {
    std::string text;
    text.reserve(SCRIPTBYTES + unit.size());
    while (text.size() < SCRIPTBYTES) text += unit;
    return text;
}

size_t heapinuse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void parse(benchmark::State &state, const std::string &unit) {
    const std::string text = script(unit);
    double held = 0;
    for (auto _ : state) {
        const size_t before = heapinuse();
        keyscript parsed;
        std::string error;
        if (parsekeyscript(text.c_str(), parsed, error) != 0) state.SkipWithError(error.c_str());
        held = double(heapinuse() - before);
        benchmark::DoNotOptimize(parsed.code.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["bytes_per_script_byte"] = held / double(text.size());
}

void BM_parsekeys_single(benchmark::State &state) {
    parse(state, "a");
}
BENCHMARK(BM_parsekeys_single)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_parsekeys_arrows(benchmark::State &state) {
    parse(state, "{left}");
}
BENCHMARK(BM_parsekeys_arrows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the same text copied.
void BM_parsekeys_copy(benchmark::State &state) {
    const std::string text = script("a");
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_parsekeys_copy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
