// The frame capture: a null device records a frame's clears and draws (their
// states, the vertices they read, the textures they sample) and the picture,
// the file reads back the same, and a damaged file is refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8capture.h"
#include "support/temp_folder.h"

namespace {

// A fixture creates a 64 by 32 device on the null backend, and DrawFrame issues one fixed sequence
// that the tests rely on: event 0 is the clear, event 1 the indexed draw, event 2 the strip. A
// capture has to be requested before the drawing and is finished by Present, so each device test
// runs in that order. The refusal test takes one good capture as its base, then cuts its bytes or
// edits the parsed form and writes it out again. The last test reads a stored capture and needs no
// device.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Has to describe Vertex exactly: three floats of position, a 32-bit colour, then one pair of
// texture coordinates, 24 bytes in all.
constexpr uint32_t kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class FrameCapture : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still call TearDown, so either
    // pointer can be null there.
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 32;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  D3D_OK);
    }
    void TearDown() override {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }

    // A frame of a clear, an indexed draw from a static buffer reading
    // vertices 5 to 9 under a texture, and a strip from the caller's memory.
    void DrawFrame() {
        // A failed ASSERT in this helper returns from the helper alone; the calling test carries
        // on with its next statement.
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(dev->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Fills level 0 as packed rows: 4 by 4 texels of 4 bytes are 64 bytes. The second level is
        // left unwritten.
        std::memset(locked.pBits, 0x5A, 16 * 4);
        tex->UnlockRect(0);
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(16 * sizeof(Vertex), 0, kFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
        uint8_t* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        for (int i = 0; i < 16; i++) {
            // Both x and the low bits of the colour carry the vertex number, so a captured vertex
            // shows which one it was.
            Vertex v{(float)i, 0, 0, 0xFF000000u | (uint32_t)i, 0, 0};
            std::memcpy(p + i * sizeof(Vertex), &v, sizeof v);
        }
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        // The lowest index is 5 and the highest 9. Vertex 8 lies inside that range though no
        // triangle uses it, so a range copy holds five vertices, not four.
        const uint16_t idx[6] = {5, 9, 7, 7, 9, 6};
        std::memcpy(p, idx, sizeof idx);
        ib->Unlock();
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), D3D_OK);
        dev->SetVertexShader(kFVF);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        dev->SetIndices(ib, 0);
        dev->SetTexture(0, tex);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The call declares vertices 0 to 15, wider than what the indices use. The range of 5 to 9
        // that the test expects can therefore come only from reading the indices.
        ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 16, 0, 2), D3D_OK);
        // Unbinding the texture between the draws shows that each event keeps the state of its own
        // moment.
        dev->SetTexture(0, nullptr);
        // A strip of two triangles takes 2 + 2 = 4 vertices.
        Vertex strip[4] = {};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        tex->Release();
        vb->Release();
        ib->Release();
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(FrameCapture, RecordsTheFrameUntilPresentAndReadsItBack) {
    testsupport::TempFolder folder{"oru_capture"};
    std::string path = folder.String() + "/frame.capture";
    // Requested before DrawFrame, so that the clear, the first call to be recorded, is included.
    ASSERT_TRUE(d3d8_CaptureFrame(dev, path.c_str()));
    DrawFrame();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3D8Capture c;
    std::string why;
    ASSERT_TRUE(d3d8capture_ReadFile(path.c_str(), &c, &why)) << why;
    EXPECT_EQ(c.width, 64u);
    EXPECT_EQ(c.height, 32u);
    ASSERT_EQ(c.picture.size(), 64u * 32u);
    // The mask drops the top byte, which carries no colour in an X8R8G8B8 back buffer.
    EXPECT_EQ(c.picture[0] & 0xFFFFFFu, 0x336699u);
    ASSERT_EQ(c.events.size(), 3u);
    EXPECT_EQ(c.events[0].kind, (uint32_t)D3D8CAPTURE_CLEAR);
    EXPECT_EQ(c.events[0].clearColour, 0xFF336699u);

    const D3D8CaptureEvent& indexed = c.events[1];
    EXPECT_EQ(indexed.kind, (uint32_t)D3D8CAPTURE_DRAW);
    EXPECT_EQ(indexed.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    // A draw from a vertex buffer has source 1 and one from the caller's memory has source 0. The
    // buffer was created without the dynamic usage flag, hence dynamic 0.
    EXPECT_EQ(indexed.source, 1u);
    EXPECT_EQ(indexed.dynamic, 0u);
    // Vertices 5 to 9 only, the indices made relative to vertex 5.
    ASSERT_EQ(indexed.vertices.size(), 5 * sizeof(Vertex));
    Vertex first;
    std::memcpy(&first, indexed.vertices.data(), sizeof first);
    EXPECT_EQ(first.x, 5.0f);
    ASSERT_EQ(indexed.indexSize, 2u);
    // The index data is held as bytes, so the 12 bytes are copied into 16-bit values before
    // comparing. Subtracting 5 from 5, 9, 7, 7, 9, 6 gives 0, 4, 2, 2, 4, 1.
    uint16_t idx[6];
    ASSERT_EQ(indexed.indices.size(), sizeof idx);
    std::memcpy(idx, indexed.indices.data(), sizeof idx);
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 6), (std::vector<uint16_t>{0, 4, 2, 2, 4, 1}));
    // Texture numbers start at 1, with 0 for an empty stage: 1 here means c.textures[0], and the
    // strip below has 0.
    ASSERT_EQ(indexed.textures[0], 1u);
    ASSERT_EQ(c.textures.size(), 1u);
    EXPECT_EQ(c.textures[0].levels.size(), 2u);
    EXPECT_EQ(c.textures[0].levels[0].bits[0], 0x5A);

    const D3D8CaptureEvent& strip = c.events[2];
    EXPECT_EQ(strip.source, 0u);
    EXPECT_EQ(strip.textures[0], 0u);
    // An index size of 0 marks a draw without indices.
    EXPECT_EQ(strip.indexSize, 0u);
    EXPECT_EQ(strip.vertices.size(), 4 * sizeof(Vertex));

    // The capture ended with that Present: the next frame writes nothing.
    std::remove(path.c_str());
    // The old file was removed first, so a file at this path after the second Present could only
    // come from a second write.
    DrawFrame();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(FrameCapture, DamagedFilesAreRefused) {
    testsupport::TempFolder folder{"oru_capture"};
    std::string path = folder.String() + "/frame.capture";
    ASSERT_TRUE(d3d8_CaptureFrame(dev, path.c_str()));
    DrawFrame();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    D3D8Capture c;
    std::string why;
    // The undamaged bytes have to read first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(d3d8capture_Read(good.data(), good.size(), &c, &why)) << why;

    // Cut short anywhere: refused, never read past the end.
    for (size_t cut :
         {(size_t)0, (size_t)7, (size_t)12, (size_t)40, good.size() / 3, good.size() / 2, good.size() - 1}) {
        // A copy of exactly the cut length keeps the remaining good bytes from lying behind the
        // pointer. With a cut of 0 the vector is empty and data() may be null.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + (long)cut);
        // Cleared so that a message left by an earlier refusal cannot pass for this one.
        why.clear();
        EXPECT_FALSE(d3d8capture_Read(bytes.data(), bytes.size(), &c, &why)) << "cut at " << cut;
        EXPECT_FALSE(why.empty());
    }

    // Well formed on the outside, wrong on the inside.
    struct Case {
        const char* name;
        void (*spoil)(D3D8Capture*);
    };
    // Each edit breaks one rule. Index data is bytes, so on a little-endian machine byte 2 is the
    // low half of the second index: 4 becomes 9, while the five vertices allow 0 to 4. Dropping
    // one byte from the strip leaves 95, not a multiple of 24. Level 1 is 2 by 2 texels, 16 bytes,
    // cut to 3.
    const Case cases[] = {
        {"index past the vertices", [](D3D8Capture* k) { k->events[1].indices[2] = 9; }},
        {"vertices not whole", [](D3D8Capture* k) { k->events[2].vertices.pop_back(); }},
        {"unknown texture", [](D3D8Capture* k) { k->events[1].textures[3] = 7; }},
        {"bad primitive type", [](D3D8Capture* k) { k->events[2].type = (D3DPRIMITIVETYPE)99; }},
        {"picture too small", [](D3D8Capture* k) { k->picture.pop_back(); }},
        {"level short of its size", [](D3D8Capture* k) { k->textures[0].levels[1].bits.resize(3); }},
        {"unknown event", [](D3D8Capture* k) { k->events[0].kind = 9; }},
    };
    for (const Case& test : cases) {
        D3D8Capture spoilt;
        // Read afresh for each case, so that one edit does not carry over into the next.
        ASSERT_TRUE(d3d8capture_Read(good.data(), good.size(), &spoilt, &why));
        test.spoil(&spoilt);
        std::string spoiltPath = folder.String() + "/spoilt.capture";
        // The writer has to accept the spoilt capture, which leaves the refusal to the reader.
        ASSERT_TRUE(d3d8capture_Write(spoilt, spoiltPath.c_str(), &why)) << why;
        why.clear();
        EXPECT_FALSE(d3d8capture_ReadFile(spoiltPath.c_str(), &c, &why)) << test.name;
        EXPECT_FALSE(why.empty()) << test.name;
    }
}

}  // namespace

namespace {

// The fuzz target's seed is a whole capture: a clear and one indexed triangle.
TEST(FrameCaptureFile, TheFuzzSeedReads) {
    D3D8Capture c;
    std::string why;
    // ORU_SOURCE_DIR must be defined by the build as a string literal, since it is joined to the
    // path at compile time.
    ASSERT_TRUE(d3d8capture_ReadFile(ORU_SOURCE_DIR "/fuzz/corpus/framecapture/clear_and_triangle.capture", &c, &why))
        << why;
    ASSERT_EQ(c.events.size(), 2u);
    EXPECT_EQ(c.events[1].primitiveCount, 1u);
    EXPECT_EQ(c.picture.size(), 16u);
}

}  // namespace
