// The frame capture's file: written and read word by word, little-endian.
//
//   "ORUFRAME" u32 version(1) u32 width u32 height
//   u32 textureCount, each: u32 id u32 format u32 lod u32 levelCount,
//       each level: u32 width u32 height u32 byteCount bytes
//   u32 eventCount, each: u32 kind, the states (render states, stage states,
//       transforms, viewport, material, u32 lightCount lights, clip planes,
//       texture ids, u32 depth), then a clear's flags, colour, z and stencil or a
//       draw's type, count, fvf, stride, source, dynamic, u32 vertexBytes bytes,
//       u32 indexSize, u32 indexBytes bytes
//   the picture: width x height u32 pixels
//
// The records the states are kept in (matrices, viewport, material, lights)
// are made of 4-byte fields only, so each is written as its words in order.
#include "platform/d3d8/d3d8capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Turns a captured frame into one flat run of bytes and back. Writer appends to a buffer that goes
// to disk in one piece; Reader walks the caller's bytes and notes a shortage in ok. The format has
// no field tags, so the writing and reading sides must name the same fields in the same order.
// Each count is checked before it sizes a vector, and a draw's indices before its event is kept. A
// failed read can leave *out partly filled, so callers must go by the return value.
constexpr char kMagic[8] = {'O', 'R', 'U', 'F', 'R', 'A', 'M', 'E'};
constexpr uint32_t kVersion = 1;
// Bounds of what a reader accepts before it trusts a count.
constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxLevels = 16;
constexpr uint32_t kMaxLights = 64;
constexpr uint32_t kMaxTextures = 1u << 16;
constexpr uint32_t kMaxEvents = 1u << 20;

// Words copies a record through an array of sizeof(T) / 4 words, so a size that is not a multiple
// of 4 would overrun it. The exact sizes also pin the file layout, which a new field would shift.
static_assert(sizeof(D3DMATRIX) == 64 && sizeof(D3DVIEWPORT8) == 24 && sizeof(D3DMATERIAL8) == 68 &&
                  sizeof(D3DLIGHT8) == 104,
              "state records are whole 4-byte words");

struct Writer {
    std::vector<uint8_t> out;
    void U32(uint32_t v) {
        // Lowest byte first whatever the host's order: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    template <class T>
    void Words(const T& record) {
        uint32_t words[sizeof(T) / 4];
        std::memcpy(words, &record, sizeof(T));
        for (uint32_t w : words) U32(w);
    }
    void Bytes(const std::vector<uint8_t>& b) {
        U32((uint32_t)b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
};

// Borrows the bytes at p, which must outlive it. Nothing sets ok back to true, so one test after a
// group of reads covers them all.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint32_t U32() {
        if (left < 4) {
            // p and left stay put on a short read, so later U32 calls also give 0 and the reader
            // does not pass the end.
            ok = false;
            return 0;
        }
        uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
        p += 4;
        left -= 4;
        return v;
    }
    float F32() {
        uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    template <class T>
    void Words(T* record) {
        uint32_t words[sizeof(T) / 4];
        for (uint32_t& w : words) w = U32();
        std::memcpy(record, words, sizeof(T));
    }
    // A length-prefixed run of bytes no longer than limit.
    bool Bytes(std::vector<uint8_t>* b, size_t limit) {
        uint32_t n = U32();
        // n is compared with left, not added to p first, so a huge length cannot wrap. With 10
        // bytes left, a prefix of 12 fails before b is touched.
        if (!ok || n > left || n > limit) return ok = false;
        b->assign(p, p + n);
        p += n;
        left -= n;
        return true;
    }
};

// Only the lights carry a count. The other groups have lengths fixed at compile time, so changing
// one of those constants changes the file layout.
void WriteStates(Writer& w, const D3D8CaptureEvent& e) {
    for (uint32_t v : e.renderStates) w.U32(v);
    for (const auto& stage : e.stageStates)
        for (uint32_t v : stage) w.U32(v);
    for (const D3DMATRIX& m : e.transforms) w.Words(m);
    w.Words(e.viewport);
    w.Words(e.material);
    w.U32((uint32_t)e.lights.size());
    for (const D3DLIGHT8& l : e.lights) w.Words(l);
    for (const auto& plane : e.clipPlanes)
        for (float f : plane) w.F32(f);
    for (uint32_t id : e.textures) w.U32(id);
    w.U32(e.depth);
}

// Mirrors WriteStates field for field. It fills why only for too many lights; on a short buffer
// why stays untouched and the caller's truncated() supplies the text.
bool ReadStates(Reader& r, D3D8CaptureEvent* e, std::string* why) {
    for (uint32_t& v : e->renderStates) v = r.U32();
    for (auto& stage : e->stageStates)
        for (uint32_t& v : stage) v = r.U32();
    for (D3DMATRIX& m : e->transforms) r.Words(&m);
    r.Words(&e->viewport);
    r.Words(&e->material);
    uint32_t lights = r.U32();
    if (!r.ok) return false;
    if (lights > kMaxLights) {
        *why = "too many lights (" + std::to_string(lights) + ")";
        return false;
    }
    e->lights.resize(lights);
    for (D3DLIGHT8& l : e->lights) r.Words(&l);
    for (auto& plane : e->clipPlanes)
        for (float& f : plane) f = r.F32();
    for (uint32_t& id : e->textures) id = r.U32();
    e->depth = r.U32();
    return r.ok;
}

// Whether every index of the draw names one of its vertices and the counts agree.
bool DrawIsWhole(const D3D8CaptureEvent& e, std::string* why) {
    uint32_t size = d3d8_FVFVertexSize(e.fvf);
    uint32_t needed = d3d8_PrimitiveVertices(e.type, e.primitiveCount);
    // A stride above the format's size allows padding between vertices; one below it would make
    // them overlap. As size is not 0 past this test, neither is the stride, and the divisions by
    // it below are defined.
    if (size == 0 || e.stride < size || e.stride > 1024) {
        *why = "a draw has a bad vertex format or stride";
        return false;
    }
    if (needed == 0) {
        *why = "a draw has a bad primitive type or count";
        return false;
    }
    if (e.vertices.size() % e.stride != 0) {
        *why = "a draw's vertices are not whole";
        return false;
    }
    uint64_t vertexCount = e.vertices.size() / e.stride;
    // Without indices the vertices are taken in order, so extra ones are allowed but missing ones
    // are not.
    if (e.indexSize == 0) {
        if (!e.indices.empty() || vertexCount < needed) {
            *why = "a draw reads more vertices than it holds";
            return false;
        }
        return true;
    }
    // The byte count must match exactly: two triangles of a list with 2-byte indices need 6 x 2 =
    // 12 bytes. The loop below relies on this to stay inside indices.
    if ((e.indexSize != 2 && e.indexSize != 4) || e.indices.size() != (size_t)needed * e.indexSize) {
        *why = "a draw's indices do not match its primitives";
        return false;
    }
    for (uint32_t i = 0; i < needed; i++) {
        // Zeroed first because a 2-byte index fills only the low half: bytes 05 01 give 0x0105, or
        // 261, which needs at least 262 vertices.
        uint32_t v = 0;
        std::memcpy(&v, e.indices.data() + (size_t)i * e.indexSize, e.indexSize);  // little-endian host
        if (v >= vertexCount) {
            *why = "a draw's index names no vertex";
            return false;
        }
    }
    return true;
}

}  // namespace

bool d3d8capture_Write(const D3D8Capture& c, const char* path, std::string* why) {
    Writer w;
    w.out.insert(w.out.end(), kMagic, kMagic + 8);
    w.U32(kVersion);
    w.U32(c.width);
    w.U32(c.height);
    w.U32((uint32_t)c.textures.size());
    for (const D3D8CaptureTexture& t : c.textures) {
        w.U32(t.id);
        w.U32((uint32_t)t.format);
        w.U32(t.lod);
        w.U32((uint32_t)t.levels.size());
        for (const D3D8CaptureLevel& l : t.levels) {
            w.U32(l.width);
            w.U32(l.height);
            w.Bytes(l.bits);
        }
    }
    w.U32((uint32_t)c.events.size());
    for (const D3D8CaptureEvent& e : c.events) {
        w.U32(e.kind);
        WriteStates(w, e);
        // The kind decides which fields follow, and the reader branches on it too. A clear's draw
        // fields are not stored, so they read back as zero or empty.
        if (e.kind == D3D8CAPTURE_CLEAR) {
            w.U32(e.clearFlags);
            w.U32(e.clearColour);
            w.F32(e.clearZ);
            w.U32(e.clearStencil);
            continue;
        }
        w.U32((uint32_t)e.type);
        w.U32(e.primitiveCount);
        w.U32(e.fvf);
        w.U32(e.stride);
        w.U32(e.source);
        w.U32(e.dynamic);
        w.Bytes(e.vertices);
        w.U32(e.indexSize);
        w.Bytes(e.indices);
    }
    // No count goes before the pixels. The reader works it out from width and height, so picture
    // must hold exactly width x height values.
    for (uint32_t p : c.picture) w.U32(p);

    // Writing beside the target and renaming last means a failed write leaves a file already at
    // path as it was.
    std::string temporary = std::string(path) + ".part";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(w.out.data()), (std::streamsize)w.out.size());
    // Closing flushes the stream, so the single test below catches a failed open, write or flush.
    file.close();
    if (!file) {
        *why = "cannot write " + temporary;
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        *why = std::string("cannot rename ") + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool d3d8capture_Read(const uint8_t* bytes, size_t size, D3D8Capture* out, std::string* why) {
    std::string dummy;
    if (!why) why = &dummy;
    *out = {};
    if (!bytes || size < 8 || std::memcmp(bytes, kMagic, 8) != 0) {
        *why = "not a frame capture";
        return false;
    }
    Reader r{bytes + 8, size - 8};
    auto truncated = [&]() {
        // Keeps a more exact message, such as the light count from ReadStates, instead of
        // replacing it.
        if (why->empty()) *why = "the capture ends early";
        return false;
    };
    uint32_t version = r.U32();
    out->width = r.U32();
    out->height = r.U32();
    // Tested before the version, so a header cut short is reported as such and not as version 0.
    if (!r.ok) return truncated();
    if (version != kVersion) {
        *why = "unknown capture version " + std::to_string(version);
        return false;
    }
    if (out->width == 0 || out->height == 0 || out->width > kMaxSide || out->height > kMaxSide) {
        *why = "bad picture size";
        return false;
    }
    uint32_t textures = r.U32();
    if (!r.ok) return truncated();
    // A texture takes at least 16 bytes for its four header words, so the bytes left bound the
    // count before resize allocates: 160 bytes allow at most 10.
    if (textures > kMaxTextures || textures > r.left / 16) {
        *why = "bad texture count";
        return false;
    }
    std::set<uint32_t> ids;
    out->textures.resize(textures);
    for (D3D8CaptureTexture& t : out->textures) {
        t.id = r.U32();
        t.format = (D3DFORMAT)r.U32();
        t.lod = r.U32();
        uint32_t levels = r.U32();
        if (!r.ok) return truncated();
        // An event uses 0 for no texture, so 0 cannot be an id. The set filled here is also what
        // the events' texture ids are checked against later.
        if (t.id == 0 || !ids.insert(t.id).second) {
            *why = "a texture id is 0 or used twice";
            return false;
        }
        if (levels == 0 || levels > kMaxLevels) {
            *why = "bad level count";
            return false;
        }
        t.levels.resize(levels);
        for (D3D8CaptureLevel& l : t.levels) {
            l.width = r.U32();
            l.height = r.U32();
            uint32_t pitch = 0, rows = 0;
            if (!r.ok) return truncated();
            if (l.width == 0 || l.height == 0 || l.width > kMaxSide || l.height > kMaxSide ||
                !d3d8_SurfacePitch(t.format, l.width, l.height, &pitch, &rows)) {
                *why = "a texture level has a bad size or format";
                return false;
            }
            if (!r.Bytes(&l.bits, (size_t)pitch * rows)) return truncated();
            if (l.bits.size() != (size_t)pitch * rows) {
                *why = "a texture level's bytes do not fill it";
                return false;
            }
        }
    }
    uint32_t events = r.U32();
    if (!r.ok) return truncated();
    if (events > kMaxEvents) {
        *why = "bad event count";
        return false;
    }
    // Only a first allocation. An event's transforms, viewport, material and clip planes alone
    // take 896 + 24 + 68 + 96 = 1084 bytes, so left / 1024 + 1 covers as many events as the bytes
    // can hold, whatever count the file claims.
    out->events.reserve(std::min<size_t>(events, r.left / 1024 + 1));
    for (uint32_t i = 0; i < events; i++) {
        D3D8CaptureEvent e{};
        e.kind = r.U32();
        if (!ReadStates(r, &e, why)) return truncated();
        for (uint32_t id : e.textures)
            if (id != 0 && !ids.count(id)) {
                *why = "an event names a texture the capture does not hold";
                return false;
            }
        if (e.kind == D3D8CAPTURE_CLEAR) {
            e.clearFlags = r.U32();
            e.clearColour = r.U32();
            e.clearZ = r.F32();
            e.clearStencil = r.U32();
        } else if (e.kind == D3D8CAPTURE_DRAW) {
            e.type = (D3DPRIMITIVETYPE)r.U32();
            e.primitiveCount = r.U32();
            e.fvf = r.U32();
            e.stride = r.U32();
            e.source = r.U32();
            e.dynamic = r.U32();
            if (!r.Bytes(&e.vertices, r.left)) return truncated();
            e.indexSize = r.U32();
            if (!r.Bytes(&e.indices, r.left)) return truncated();
            if (!DrawIsWhole(e, why)) return false;
        } else {
            *why = "unknown event kind " + std::to_string(e.kind);
            return false;
        }
        // Needed for a clear, whose last fields are plain reads; in a draw the Bytes calls have
        // already caught a shortage.
        if (!r.ok) return truncated();
        out->events.push_back(std::move(e));
    }
    size_t pixels = (size_t)out->width * out->height;
    // Equality refuses trailing bytes as well as missing ones, and the pixel reads below cannot
    // run short. At the largest size 16384 x 16384 x 4 is 1 GiB, which fits even a 32-bit size_t.
    if (r.left != pixels * 4) {
        *why = "the picture does not fill the rest of the capture";
        return false;
    }
    out->picture.resize(pixels);
    for (uint32_t& p : out->picture) p = r.U32();
    return true;
}

bool d3d8capture_ReadFile(const char* path, D3D8Capture* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (why) *why = std::string("cannot open ") + path;
        return false;
    }
    // An empty file gives a size of 0, which d3d8capture_Read turns away as no capture.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return d3d8capture_Read(bytes.data(), bytes.size(), out, why);
}
