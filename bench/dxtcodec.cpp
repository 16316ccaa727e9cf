// The editor codec's block arithmetic beside the device's, on one 256 x 256
// DXT1 texture: decoding its blocks both ways, and encoding its pixels
// beside a plain copy of them (what the end-point search costs over moving
// the bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace {

constexpr uint32_t kSide = 256;

// A picture with smooth areas and edges: a few colours a block, rarely one.
const std::vector<uint32_t>& Pixels() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(kSide * kSide);
        for (uint32_t y = 0; y < kSide; y++)
            for (uint32_t x = 0; x < kSide; x++) {
                uint32_t r = (x * 3 + y) & 0xFF, g = ((x ^ y) * 5) & 0xFF, b = (y * 2 + (x / 16) * 40) & 0xFF;
                p[y * kSide + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        return p;
    }();
    return pixels;
}

const std::vector<uint8_t>& Blocks() {
    static std::vector<uint8_t> blocks = [] {
        std::vector<uint8_t> b((kSide / 4) * (kSide / 4) * 8);
        d3d8_EncodeDXT(D3DFMT_DXT1, Pixels().data(), kSide, kSide, b.data());
        return b;
    }();
    return blocks;
}

void Decode(benchmark::State& state, int arithmetic) {
    std::vector<uint32_t> out(kSide * kSide);
    const std::vector<uint8_t>& blocks = Blocks();
    for (auto _ : state) {
        d3d8_DecodeDXTWith(D3DFMT_DXT1, blocks.data(), kSide, kSide, out.data(), arithmetic);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DecodeCodec(benchmark::State& state) { Decode(state, D3D8_DXT_CODEC); }
void BM_DecodeDevice(benchmark::State& state) { Decode(state, D3D8_DXT_DEVICE); }

void BM_EncodeDxt1(benchmark::State& state) {
    std::vector<uint8_t> blocks(Blocks().size());
    for (auto _ : state) {
        d3d8_EncodeDXT(D3DFMT_DXT1, Pixels().data(), kSide, kSide, blocks.data());
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_CopyPixels(benchmark::State& state) {
    std::vector<uint32_t> out(kSide * kSide);
    for (auto _ : state) {
        memcpy(out.data(), Pixels().data(), out.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_DecodeCodec);
BENCHMARK(BM_DecodeDevice);
BENCHMARK(BM_EncodeDxt1);
BENCHMARK(BM_CopyPixels);
