// Presenting a frame: the 320 x 200 picture upscaled with nearest sampling into
// the texture's pixels, against a plain copy of as many bytes.
#include "platform/machine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

picture testpicture() {
    picture pic;
    pic.width = 320, pic.height = 200;
    pic.rgb.resize(size_t(320) * 200 * 3);
    for (size_t i = 0; i < pic.rgb.size(); i++) pic.rgb[i] = uint8_t(i * 7 + i / 960);
    return pic;
}

// Arguments: the factors across and down (3 x 3 fills a 960 x 720 window, 4 x 5 a
// 1440 x 1080 one).
void upscale(benchmark::State &state) {
    picture pic = testpicture();
    int fx = int(state.range(0)), fy = int(state.range(1));
    std::vector<uint32_t> out(size_t(320 * fx) * 200 * fy);
    for (auto _ : state) {
        upscalepicture(pic, fx, fy, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 4));
}
BENCHMARK(upscale)->Args({1, 1})->Args({3, 3})->Args({4, 5})->Args({8, 8});

void copysamebytes(benchmark::State &state) {
    int fx = int(state.range(0)), fy = int(state.range(1));
    std::vector<uint32_t> in(size_t(320 * fx) * 200 * fy, 0x12345678), out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * 4));
}
BENCHMARK(copysamebytes)->Args({1, 1})->Args({3, 3})->Args({4, 5})->Args({8, 8});

} // namespace
