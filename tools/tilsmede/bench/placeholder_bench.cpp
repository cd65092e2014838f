/*
 * Times a loop that only hands a constant to DoNotOptimize.
 */
#include <benchmark/benchmark.h>
static void placeholder(benchmark::State &s) { for (auto _ : s) benchmark::DoNotOptimize(0); }
BENCHMARK(placeholder);
