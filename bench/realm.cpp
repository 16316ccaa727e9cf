// Parsing the two largest replies the realm client meets, a 64 KiB channel
// list and a channel of 512 members, beside copying the same bytes, so that
// one run shows how many copies' time a parse takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "realm/realmreply.h"

namespace {

void U16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}
void Wide(std::vector<uint8_t>& b, const std::string& s) {
    U32(b, static_cast<uint32_t>(s.size()));
    for (char c : s) U16(b, static_cast<uint8_t>(c));
}
void Head(std::vector<uint8_t>& b, uint16_t type) {
    U16(b, type);
    U32(b, 1);
    U32(b, 0);
}

// A channel list of as many channels as fit into 64 KiB: name, second text
// and two numbers each.
const std::vector<uint8_t>& ChannelList() {
    static std::vector<uint8_t> body;
    if (!body.empty()) return body;
    const size_t perChannel = (4 + 2 * 12) + (4 + 2 * 16) + 4 + 4;
    const uint32_t n = static_cast<uint32_t>((65536 - 10 - 16) / perChannel);
    Head(body, 14);
    U32(body, n);
    for (uint32_t i = 0; i < n; i++) Wide(body, "Channel " + std::to_string(1000 + i));
    U32(body, n);
    for (uint32_t i = 0; i < n; i++) Wide(body, "Topic of chan " + std::to_string(10 + i % 90));
    U32(body, n);
    for (uint32_t i = 0; i < n; i++) U32(body, i);
    U32(body, n);
    for (uint32_t i = 0; i < n; i++) U32(body, 100 - i % 100);
    return body;
}

// A channel joined with 512 members and as many entries in its second list.
const std::vector<uint8_t>& Channel512() {
    static std::vector<uint8_t> body;
    if (!body.empty()) return body;
    Head(body, 12);
    Wide(body, "Lobby");
    Wide(body, "Welcome to the lobby");
    U32(body, 512);
    for (int i = 0; i < 512; i++) Wide(body, "Member" + std::to_string(i));
    U32(body, 512);
    for (int i = 0; i < 512; i++) Wide(body, "m" + std::to_string(i));
    return body;
}

void Parse(benchmark::State& state, const std::vector<uint8_t>& body) {
    uint16_t type = static_cast<uint16_t>(body[0] | (body[1] << 8));
    for (auto _ : state) {
        RealmFieldReply reply(type, 0);
        reply.Parse(body.data(), body.size());
        RealmArgs args;
        reply.HandlerValues(&args);
        if (reply.Result() != 0) state.SkipWithError("the reply did not parse");
        benchmark::DoNotOptimize(args.items[0].texts);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void Copy(benchmark::State& state, const std::vector<uint8_t>& body) {
    for (auto _ : state) {
        std::vector<uint8_t> copy(body);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_ParseChannelList64K(benchmark::State& state) { Parse(state, ChannelList()); }
void BM_CopyChannelList64K(benchmark::State& state) { Copy(state, ChannelList()); }
void BM_ParseChannel512Members(benchmark::State& state) { Parse(state, Channel512()); }
void BM_CopyChannel512Members(benchmark::State& state) { Copy(state, Channel512()); }

}  // namespace

BENCHMARK(BM_ParseChannelList64K);
BENCHMARK(BM_CopyChannelList64K);
BENCHMARK(BM_ParseChannel512Members);
BENCHMARK(BM_CopyChannel512Members);
