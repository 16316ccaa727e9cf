// Map files and saved games from outside: the map reader in its four load
// modes over bytes in memory.
//
// An input whose first byte is 0 (the container's magic starts so) goes to
// the reader as it is, with the container's checksum made to match so that
// every chunk handler is reached (the container itself has its own target).
//
// Any other first byte starts a packed map, from which the target builds
// the file (its cost chunks computing no cost maps, which the cost-chunk
// target covers): whole maps weigh most of a megabyte in a few chunks of fixed
// size (the header, the water cells, the cost maps, the campaign block)
// whose bytes the reader barely looks at, so a small input gives each chunk
// as its first and last bytes around a run of one fill byte, and a size
// that may be the one its kind must have (taken from the terrain size and
// script counts built before it). Packed seeds come from whole maps (at
// most three chunks of a kind):
//
//   fuzz_bmsload --pack [--light] <map.bms> <seed>
//
// A light seed leaves out the header, the water cells, the campaign block
// and the cost maps: each costs the reader a walk over the 64 KB preview or
// a fresh block of hundreds of kilobytes, so most inputs should not carry
// them; the whole seeds still reach a map that loads to its end.
//
// Packed input: a flags byte (bit 1: a version-0 container, which carries
// no checksum; bits 2-3: the load mode, 0 the full load, 1 the header, 2 the
// string table, 3 the editor's object scan), then chunk records until the
// input ends:
//   kind      u8   index into kIds; 0xFF: a u32 id follows
//   version   u8
//   form      u8   0: size = head + tail; 1: the kind's own size;
//                  2: u32 size follows; 3: own size + the int8 that follows
//   fill      u8
//   head, tail     u16 each, then the head bytes and the tail bytes
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "game/play/bmsload.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "tests/support/file_bytes.h"
#include "tests/support/quiet_errors.h"

namespace {

const uint32_t kIds[] = {BMS_ID_HDR0, BMS_ID_GEN,  BMS_ID_LGHT, BMS_ID_LOST, BMS_ID_TEAM, BMS_ID_DIPT, BMS_ID_BTDL,
                         BMS_ID_SCRI, BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA, BMS_ID_IGCL, BMS_ID_IGCA, BMS_ID_DLGS,
                         BMS_ID_PAD0, BMS_ID_STBL, BMS_ID_ATBL, BMS_ID_SNDL, BMS_ID_HMAP, BMS_ID_TMAP, BMS_ID_WCEL,
                         BMS_ID_DCBE, BMS_ID_DCBG, BMS_ID_STRP, BMS_ID_SCEN, BMS_ID_COST, BMS_ID_CSKY, BMS_ID_FOGW,
                         BMS_ID_CAMR, BMS_ID_CAMP, BMS_ID_MISN, BMS_ID_QSTL, BMS_ID_DEC0, BMS_ID_GRPS, BMS_ID_AI00,
                         BMS_ID_MOTS, BMS_ID_SIMS};
constexpr int kIdCount = (int)(sizeof kIds / sizeof kIds[0]);
constexpr uint8_t kRawId = 0xFF;
constexpr uint8_t kFlagVersion0 = 0x02;
constexpr uint32_t kMaxBuilt = 8u << 20;  // a packed map never builds more
constexpr int kRecordHead = 8;

enum : uint8_t { FORM_EXACT = 0, FORM_OWN = 1, FORM_SIZE = 2, FORM_OWN_DELTA = 3 };

// What earlier chunks fix about the sizes of later ones.
struct Context {
    MapTerrainSize terrain{};
    bool terrainRead = false;
    MapScriptCounts scripts{};
};

// The size a chunk of this kind must have, 0 when its kind has none.
uint32_t OwnSize(uint32_t id, uint32_t version, const Context& c) {
    const MapScriptCounts& s = c.scripts;
    const MapTerrainSize& t = c.terrain;
    switch (id) {
    case BMS_ID_HDR0: return version == 0 ? BMS_HEADER_V0_SIZE : BMS_HEADER_SIZE;
    case BMS_ID_GEN: return BMS_GEN_SIZE;
    case BMS_ID_LGHT: return BMS_LIGHT_SIZE;
    case BMS_ID_TEAM: return TEAM_RECORD_SIZE;
    case BMS_ID_DIPT: return BMS_DIPT_SIZE;
    case BMS_ID_BTDL: return BMS_BTDL_SIZE;
    case BMS_ID_SCRI: return BMS_SCRI_SIZE;
    case BMS_ID_SCRL: return s.scripts * BMS_SCRIPT_SIZE;
    case BMS_ID_SCRC: return s.conditions * BMS_CONDITION_SIZE;
    case BMS_ID_SCRA: return s.actions * BMS_ACTION_SIZE;
    case BMS_ID_IGCL: return s.cinematics * BMS_CINEMATIC_SIZE;
    case BMS_ID_IGCA: return s.cinematicActions * BMS_CINEMATIC_ACTION_SIZE;
    case BMS_ID_DLGS: return s.dialogs * BMS_DIALOG_SIZE;
    case BMS_ID_PAD0: return BMS_PAD_SIZE;
    case BMS_ID_HMAP: return c.terrainRead ? (t.width + 1) * (t.height + 1) : 0;
    case BMS_ID_TMAP: return c.terrainRead ? t.width * t.height : 0;
    case BMS_ID_WCEL: return version == 0 ? BMS_WATER_V0_SIZE : BMS_WATER_SIZE;
    case BMS_ID_COST:
    case BMS_ID_CSKY: return c.terrainRead ? (uint32_t)t.width2 * t.height2 * 4 : 0;
    case BMS_ID_DCBE: return BMS_DCBE_SIZE;
    case BMS_ID_DCBG: return BMS_DCBG_SIZE;
    case BMS_ID_DEC0: return BMS_DEC0_SIZE;
    case BMS_ID_CAMR: return BMS_CAMR_SIZE;
    case BMS_ID_CAMP: return 8 + (version == 0 ? BMS_CAMPAIGN_BLOCK_V0_SIZE : BMS_CAMPAIGN_BLOCK_SIZE);
    case BMS_ID_MISN: return BMS_MISN_SIZE;
    case BMS_ID_GRPS: return 12 + BMS_GROUPS_SIZE;
    case BMS_ID_AI00: return 8 + BMS_AI_SIZE;
    default: return 0;
    }
}

// The chunks whose every copy costs the reader a walk over the header's
// 64 KB preview or a fresh block of hundreds of kilobytes. More than two of
// a kind in one input reach nothing new and only cost time.
constexpr int kMostCostly = 2;
struct CostlyCount {
    int header = 0, water = 0, campaign = 0;
    // 0 when this chunk is one too many.
    bool Take(uint32_t id) {
        int* n = id == BMS_ID_HDR0 ? &header : id == BMS_ID_WCEL ? &water : id == BMS_ID_CAMP ? &campaign : nullptr;
        return !n || ++*n <= kMostCostly;
    }
};

void Learn(uint32_t id, const uint8_t* body, uint32_t size, Context* c) {
    if (id == BMS_ID_GEN) c->terrainRead = bmsformat_DecodeTerrainSize(body, size, &c->terrain) != 0;
    if (id == BMS_ID_SCRI && !bmsformat_DecodeScriptCounts(body, size, &c->scripts)) c->scripts = MapScriptCounts{};
}

// The built map lives in one block kept from input to input: a fresh
// megabyte each time costs more in page faults than the reader's work. The
// bytes past the map's end are poisoned, so that a read beyond it is caught
// as in a block of its exact size.
struct Arena {
    uint8_t* bytes = nullptr;
    uint32_t used = 0;
    uint32_t open = 0;  // [0, open) is unpoisoned

    void Reset(void) {
        if (!bytes) {
            bytes = (uint8_t*)malloc(kMaxBuilt);
            if (!bytes) abort();
            ASAN_POISON_MEMORY_REGION(bytes, kMaxBuilt);
        }
        used = 0;
    }
    // Room for n more bytes; the caller has checked n against kMaxBuilt.
    uint8_t* Take(uint32_t n) {
        if (used + n > open) {
            ASAN_UNPOISON_MEMORY_REGION(bytes + open, used + n - open);
            open = used + n;
        }
        uint8_t* at = bytes + used;
        used += n;
        return at;
    }
    void Close(void) {
        ASAN_POISON_MEMORY_REGION(bytes + used, open - used);
        open = used;
    }
};

void PutHeader(Arena* out, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint8_t* h = out->Take(16);
    byteorder_PutU32(h, a);
    byteorder_PutU32(h + 4, b);
    byteorder_PutU32(h + 8, c);
    byteorder_PutU32(h + 12, d);
}

// Builds the map file a packed input stands for in out.
void Unpack(const uint8_t* data, size_t size, Arena* out) {
    out->Reset();
    uint8_t flags = size ? data[0] : 0;
    PutHeader(out, BINFILE_MAGIC, flags & kFlagVersion0 ? 0 : 1, BMS_USER_VALUE, 0);
    Context context;
    CostlyCount costly;
    size_t at = 1;
    while (size - at >= kRecordHead) {
        const uint8_t* r = data + at;
        at += kRecordHead;
        uint32_t id = r[0] < kIdCount ? kIds[r[0]] : r[0];
        if (r[0] == kRawId) {
            if (size - at < 4) break;
            id = byteorder_GetU32(data + at);
            at += 4;
        }
        uint32_t version = r[1], head = byteorder_GetU16(r + 4), tail = byteorder_GetU16(r + 6);
        uint32_t chunk = head + tail;
        if (r[2] == FORM_OWN) chunk = OwnSize(id, version, context);
        if (r[2] == FORM_SIZE || r[2] == FORM_OWN_DELTA) {
            size_t need = r[2] == FORM_SIZE ? 4 : 1;
            if (size - at < need) break;
            chunk = r[2] == FORM_SIZE ? byteorder_GetU32(data + at)
                                      : OwnSize(id, version, context) + (uint32_t)(int32_t)(int8_t)data[at];
            at += need;
        }
        if (chunk > kMaxBuilt - 16 - out->used) break;
        bool wanted = costly.Take(id);
        // A cut record keeps what it holds.
        head = head < size - at ? head : (uint32_t)(size - at);
        const uint8_t* headBytes = data + at;
        at += head;
        tail = tail < size - at ? tail : (uint32_t)(size - at);
        const uint8_t* tailBytes = data + at;
        at += tail;
        head = head < chunk ? head : chunk;
        tail = tail < chunk - head ? tail : chunk - head;
        if (!wanted) continue;
        // The cost maps a COST chunk (versions 0 and 1) or a water chunk of
        // version 1 computes are the cost-chunk target's: here they would be
        // most of every load. Version 2 of each keeps the reader's checks,
        // the kept chunk and the occupancy grids, and computes nothing.
        if ((id == BMS_ID_COST && version < 2) || (id == BMS_ID_WCEL && version == 1)) version = 2;
        PutHeader(out, id, version, chunk, 0);
        uint8_t* body = out->Take(chunk);
        memcpy(body, headBytes, head);
        memset(body + head, r[3], chunk - head - tail);
        memcpy(body + chunk - tail, tailBytes, tail);
        Learn(id, body, chunk, &context);
    }
    out->Close();
    if (!(flags & kFlagVersion0)) byteorder_PutU32(out->bytes + 12, util_Crc32(0, out->bytes + 16, out->used - 16));
}

/*
==============
Packing
==============
*/
constexpr uint32_t kKeep = 384;  // bytes kept at either end of a packed chunk
constexpr uint32_t kShortestRun = 16;
constexpr int kKeepOfAKind = 3;  // chunks of one kind a seed keeps (teams, objects)

void PutU16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

// One chunk as a record: the longest run of one byte becomes the fill; what
// lies beyond kKeep bytes of either end is lost to the fill as well (the
// reader does not look inside the big chunks).
void PackChunk(uint32_t id, uint32_t version, const uint8_t* body, uint32_t size, Context* context,
               std::vector<uint8_t>* out) {
    uint32_t best = 0, bestAt = 0;
    for (uint32_t i = 0; i < size;) {
        uint32_t j = i;
        while (j < size && body[j] == body[i]) j++;
        if (j - i > best) best = j - i, bestAt = i;
        i = j;
    }
    uint32_t head = size, tail = 0;
    uint8_t fill = 0;
    if (best >= kShortestRun) head = bestAt, tail = size - bestAt - best, fill = body[bestAt];
    if (head > kKeep) head = kKeep;
    if (tail > kKeep) tail = kKeep;
    uint8_t form = head + tail == size ? FORM_EXACT : FORM_SIZE;
    if (size > 0 && OwnSize(id, version, *context) == size) form = FORM_OWN;
    int kind = 0;
    while (kind < kIdCount && kIds[kind] != id) kind++;
    out->push_back(kind < kIdCount ? (uint8_t)kind : kRawId);
    out->push_back((uint8_t)version);
    out->push_back(form);
    out->push_back(fill);
    PutU16(out, head);
    PutU16(out, tail);
    if (kind == kIdCount)
        for (int i = 0; i < 4; i++) out->push_back((uint8_t)(id >> (8 * i)));
    if (form == FORM_SIZE)
        for (int i = 0; i < 4; i++) out->push_back((uint8_t)(size >> (8 * i)));
    out->insert(out->end(), body, body + head);
    out->insert(out->end(), body + size - tail, body + size);
    // Later sizes follow what the unpacked chunk holds.
    std::vector<uint8_t> built(body, body + head);
    built.resize(size - tail, fill);
    built.insert(built.end(), body + size - tail, body + size);
    Learn(id, built.data(), size, context);
}

// The chunks that cost most at each load: a fresh block of hundreds of
// kilobytes (the water cells, the campaign block; the cost maps are refused
// without the water cells) or a walk over the header's whole preview.
bool IsHeavy(uint32_t id) {
    return id == BMS_ID_HDR0 || id == BMS_ID_WCEL || id == BMS_ID_COST || id == BMS_ID_CSKY || id == BMS_ID_CAMP;
}

int Pack(const char* from, const char* to, bool light) {
    std::vector<uint8_t> map = testsupport::ReadFileBytes(from);
    if (map.size() < 16) return fprintf(stderr, "%s: not a map\n", from), 1;
    // Packed maps carry no checksum: the raw seeds reach the container's check.
    std::vector<uint8_t> packed = {kFlagVersion0 | 1};
    Context context;
    int taken[kIdCount + 1] = {};
    for (size_t at = 16; map.size() - at >= 16;) {
        uint32_t id = byteorder_GetU32(map.data() + at), size = byteorder_GetU32(map.data() + at + 8);
        if (size > map.size() - at - 16) break;
        int kind = 0;
        while (kind < kIdCount && kIds[kind] != id) kind++;
        if (taken[kind]++ < kKeepOfAKind && !(light && IsHeavy(id)))
            PackChunk(id, byteorder_GetU32(map.data() + at + 4), map.data() + at + 16, size, &context, &packed);
        at += 16 + size;
    }
    static Arena built;
    Unpack(packed.data(), packed.size(), &built);
    uint32_t checksum = 0;
    int whole = bmsload_LoadMapBuffer("whole", map.data(), (uint32_t)map.size(), &checksum);
    int unpacked = bmsload_LoadMapBuffer("packed", built.bytes, built.used, &checksum);
    printf("%s: %zu bytes packed into %zu; loads whole %d, unpacked %d\n", from, map.size(), packed.size(), whole,
           unpacked);
    FILE* f = fopen(to, "wb");
    if (!f || fwrite(packed.data(), 1, packed.size(), f) != packed.size() || fclose(f) != 0)
        return fprintf(stderr, "%s: not written\n", to), 1;
    return whole == unpacked || light ? 0 : 1;
}

void Start(void) {
    static bool started = false;
    if (started) return;
    testsupport::QuietErrors("fuzz_bmsload");
    // The game's own heap: a map's blocks of hundreds of kilobytes come from
    // its pool again at every load instead of fresh pages of the system's.
    mem_Init(0x6400000, 0x400000, MEM_GAME_FLAGS, nullptr);  // as the game starts it
    file_Init(nullptr);
    teammgr_Init();
    bmsload_Init();
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    bool light = *argc == 5 && strcmp((*argv)[2], "--light") == 0;
    if ((*argc == 4 || light) && strcmp((*argv)[1], "--pack") == 0) {
        Start();
        exit(Pack((*argv)[*argc - 2], (*argv)[*argc - 1], light));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size > 0xFFFFFFFFu) return 0;
    // An exact-size buffer, so that a read one byte past the end is caught.
    static Arena built;
    std::vector<uint8_t> raw;
    const uint8_t* map = (const uint8_t*)"";
    uint32_t length = 0;
    if (size > 0 && data[0] != 0) {
        Unpack(data, size, &built);
        map = built.bytes;
        length = built.used;
    } else if (size > 0) {
        CostlyCount costly;
        for (size_t at = 16; size >= 32 && at <= size - 16; at += 16 + (size_t)byteorder_GetU32(data + at + 8))
            if (!costly.Take(byteorder_GetU32(data + at))) return 0;
        raw.assign(data, data + size);
        if (size >= 16) byteorder_PutU32(raw.data() + 12, util_Crc32(0, raw.data() + 16, size - 16));
        map = raw.data();
        length = (uint32_t)size;
    }

    // A raw input goes through all four load modes; a packed one through the
    // one its flags name, so that the header is not decoded three times.
    int modes = size > 0 && data[0] != 0 ? 1 << ((data[0] >> 2) & 3) : 0xF;
    uint32_t checksum = 0;
    if ((modes & 1) && bmsload_LoadMapBuffer("fuzz.bms", map, length, &checksum)) {
        // What was kept must be readable to its end.
        uint32_t sum = 0;
        for (int which = 0; which < BMSKEEP_COUNT; which++) {
            uint32_t kept = 0;
            const uint8_t* p = bmsload_GetKeptChunk(which, &kept, nullptr);
            for (uint32_t i = 0; p && i < kept; i += 97) sum += p[i];
        }
        bmsload_GetString(1);
        bmsload_ApplyDeferred();
        (void)sum;
    }
    MapHeader header;
    if (modes & 2) bmsload_ReadHeaderBuffer(map, length, &header, &checksum, BMSLOAD_FILTER_ANY);
    if (modes & 4) {
        bmsload_LoadStringTableBuffer("fuzz.bms", map, length);
        bmsload_GetString(2);
    }
    if (modes & 8) bmsload_LoadEditorDCBsBuffer(map, length);
    bmsload_FreeKept();
    return 0;
}
