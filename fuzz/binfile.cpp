// Chunked binary files from outside: the whole-file reader, the
// chunk-by-chunk reader and the user-value check, all over bytes in memory
// (the target writes no files).
//
// An input whose first byte is 0 (the magic starts so) is a file as it is,
// read by both readers once as given and once with the checksum made to
// match.
//
// Any other first byte starts a chunk list from which the target builds a
// well-formed file, so that mutations change chunks rather than break the
// checksum and the lengths:
//   flags     u8   bit 1: a version-0 container; bit 2: also build it
//                  through the writer in memory (when undamaged) and read
//                  it back chunk by chunk; bit 3: damage follows
//   user      u8   the user value
//   damage    u16 offset, u8 xor (only with bit 3)
//   chunks    id u8 (0-2: 1, 2, "HDR0"; 0xFF: a u32 id follows; else
//             itself), version u8, length u16, then the body
// An undamaged file must be read to its end: every chunk with a handler
// reaches it in order with its bytes, until a handler stops the reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr uint32_t kHeaderId = 0x48445230;
constexpr uint8_t kFlagVersion0 = 0x02;
constexpr uint8_t kFlagDisk = 0x04;
constexpr uint8_t kFlagDamage = 0x08;
constexpr uint8_t kRawId = 0xFF;

// Whether a handler lets the reading go on: not for a non-empty chunk
// whose bytes and version sum to 0xFF in their low byte.
bool GoesOn(uint32_t version, const uint8_t* p, uint32_t size) {
    uint32_t sum = version;
    for (uint32_t i = 0; i < size; i++) sum += p[i];
    return size == 0 || (sum & 0xFF) != 0xFF;
}

struct Seen {
    uint32_t id, version, size, crc;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> seen;

int Record(uint32_t id, uint32_t version, void* data, uint32_t size) {
    // Every byte handed over must be readable.
    const uint8_t* p = (const uint8_t*)data;
    seen.push_back({id, version, size, util_Crc32(0, p, size)});
    return GoesOn(version, p, size);
}
int One(uint32_t version, void* data, uint32_t size) { return Record(1, version, data, size); }
int Header(uint32_t version, void* data, uint32_t size) { return Record(kHeaderId, version, data, size); }

const MapChunkHandler kTable[] = {
    {1, "One", One},
    {2, "Two", nullptr},
    {kHeaderId, "Header", Header},
    {0, "Must Be LAST!", nullptr},
};

struct Chunk {
    uint32_t id, version;
    const uint8_t* body;
    uint32_t size;
};

// The file a chunk list stands for, and what its reading must hand over.
struct Built {
    std::vector<uint8_t> bytes;
    std::vector<Chunk> chunks;
    std::vector<Seen> expected;
    uint32_t user = 0;
    bool damaged = false;
};

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    byteorder_PutU32(b, v);
    out->insert(out->end(), b, b + 4);
}

Built Build(const uint8_t* data, size_t size) {
    Built b;
    uint8_t flags = data[0];
    size_t at = 1;
    if (at < size) b.user = data[at++];
    uint32_t damageAt = 0;
    uint8_t damage = 0;
    if ((flags & kFlagDamage) && size - at >= 3) {
        damageAt = byteorder_GetU16(data + at);
        damage = data[at + 2];
        at += 3;
    }
    PutU32(&b.bytes, BINFILE_MAGIC);
    PutU32(&b.bytes, flags & kFlagVersion0 ? 0 : 1);
    PutU32(&b.bytes, b.user);
    PutU32(&b.bytes, 0);
    bool stopped = false;
    while (size - at >= 4) {
        const uint8_t* r = data + at;
        at += 4;
        uint32_t id = r[0] < 3 ? (r[0] == 0 ? 1 : r[0] == 1 ? 2 : kHeaderId) : r[0];
        if (r[0] == kRawId) {
            if (size - at < 4) break;
            id = byteorder_GetU32(data + at);
            at += 4;
        }
        uint32_t length = byteorder_GetU16(r + 2);
        if (length > size - at) length = (uint32_t)(size - at);
        const uint8_t* body = data + at;
        at += length;
        b.chunks.push_back({id, r[1], body, length});
        PutU32(&b.bytes, id);
        PutU32(&b.bytes, r[1]);
        PutU32(&b.bytes, length);
        PutU32(&b.bytes, 0);
        b.bytes.insert(b.bytes.end(), body, body + length);
        if (!stopped && (id == 1 || id == kHeaderId)) {
            b.expected.push_back({id, r[1], length, util_Crc32(0, body, length)});
            stopped = !GoesOn(r[1], body, length);
        }
    }
    byteorder_PutU32(b.bytes.data() + 12, util_Crc32(0, b.bytes.data() + 16, b.bytes.size() - 16));
    if (damage && damageAt < b.bytes.size()) {
        b.bytes[damageAt] ^= damage;
        b.damaged = true;
    }
    return b;
}

void Check(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "fuzz_binfile: %s\n", what);
    abort();
}

// The file as the writer builds it in memory (half the chunks built in
// pieces) when it is whole and of the version the writer writes, else the
// bytes as they are.
bool WriteBytes(const Built& b, bool version0, std::vector<uint8_t>* out) {
    if (b.damaged || version0) {
        *out = b.bytes;
        return true;
    }
    int file = binfile_CreateBinBuffer(b.user);
    if (!file) return false;
    for (size_t i = 0; i < b.chunks.size(); i++) {
        const Chunk& c = b.chunks[i];
        if (i % 2 == 0) {
            if (!binfile_WriteChunk(file, c.id, c.version, c.body, (int)c.size))
                return binfile_DiscardBinFile(file), false;
            continue;
        }
        BinFileChunk* chunk = binfile_ChunkOpen(file, c.id, c.version);
        if (!chunk) return binfile_DiscardBinFile(file), false;
        uint32_t half = c.size / 2;
        binfile_ChunkAddData(chunk, c.body, (int)half);
        binfile_ChunkAddData(chunk, c.body + half, (int)(c.size - half));
        if (!binfile_ChunkClose(chunk)) return binfile_DiscardBinFile(file), false;
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!binfile_TakeBinBuffer(file, &data, &size)) return false;
    // An exact-size copy, so that a read one byte past the end is caught.
    out->assign(data, data + size);
    MEM_FREE(data);
    Check(*out == b.bytes, "the writer did not build the file the chunks stand for");
    return true;
}

void ReadStructured(const uint8_t* data, size_t size) {
    Built b = Build(data, size);
    // An exact-size copy, so that a read one byte past the end is caught.
    b.bytes = std::vector<uint8_t>(b.bytes.begin(), b.bytes.end());
    bool version0 = (data[0] & kFlagVersion0) != 0;
    uint32_t value = 0, checksum = 0;
    seen.clear();
    int read = binfile_ReadBinFileBuffer("fuzz", b.bytes.data(), (uint32_t)b.bytes.size(), kTable, nullptr, &checksum);
    if (!b.damaged) {
        Check(read == 1 && seen == b.expected, "a well-formed file was not handed over chunk by chunk");
        Check(binfile_ReadUserValueBuffer(b.bytes.data(), (uint32_t)b.bytes.size(), &value) && value == b.user,
              "a well-formed file's user value was not read");
    }
    if (!(data[0] & kFlagDisk)) return;
    std::vector<uint8_t> written;
    if (!WriteBytes(b, version0, &written)) return;
    seen.clear();
    read = binfile_ReadBinFileNoPreLoadBuffer("fuzz", written.data(), (uint32_t)written.size(), kTable, nullptr,
                                              &checksum);
    if (!b.damaged) Check(read == 1 && seen == b.expected, "a file written whole was not read back as written");
    binfile_ReadUserValueBuffer(written.data(), (uint32_t)written.size(), &value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_binfile");
        file_Init(nullptr);
        started = true;
    }
    if (size > 0xFFFFFFFFu) return 0;
    if (size > 0 && data[0] != 0) {
        ReadStructured(data, size);
        return 0;
    }
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            if (bytes.size() < 16) break;
            uint32_t crc = util_Crc32(0, bytes.data() + 16, bytes.size() - 16);
            for (int i = 0; i < 4; i++) bytes[12 + i] = (uint8_t)(crc >> (8 * i));
        }
        const uint8_t* file = bytes.empty() ? (const uint8_t*)"" : bytes.data();
        uint32_t value = 0, checksum = 0;
        seen.clear();
        binfile_ReadUserValueBuffer(file, (uint32_t)bytes.size(), &value);
        binfile_ReadBinFileBuffer("fuzz", file, (uint32_t)bytes.size(), kTable, nullptr, &checksum);
        seen.clear();
        binfile_ReadBinFileNoPreLoadBuffer("fuzz", file, (uint32_t)bytes.size(), kTable, nullptr, &checksum);
    }
    return 0;
}
