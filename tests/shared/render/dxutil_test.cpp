// Buffer managers and the device utilities on the null back end: buffers in
// their pools and released together, vertex sizes, shader objects from files,
// DDS files with their mip levels, formats and refusals of bad files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "render_fixture.h"
#include "shared/core/dwarray.h"
#include "shared/render/dxutil.h"
#include "shared/render/vbmgr.h"

namespace {

using rendertest::MakeDDS;

// The tests built on this fixture use its `device` for creating and resetting and its `reports` to
// see what the managers reported.
class Buffers : public rendertest::NullDevice {};

TEST_F(Buffers, DynamicBuffersAreWriteOnlyInTheDefaultPoolAndStaticOnesManaged) {
    VertexBufferManager vb;
    vbmgr_Init(&vb, device);
    vbmgr_ReleaseAll(&vb);  // an empty manager releases nothing
    EXPECT_EQ(vbmgr_GetCount(&vb), 0);
    vbmgr_Init(&vb, device);
    IDirect3DVertexBuffer8* dynamic = vbmgr_CreateVertexBuffer(&vb, 1024, D3DFVF_XYZ, BUFMGR_DYNAMIC);
    IDirect3DVertexBuffer8* fixed = vbmgr_CreateVertexBuffer(&vb, 512, D3DFVF_XYZ | D3DFVF_DIFFUSE, 0);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_NE(fixed, nullptr);
    D3DVERTEXBUFFER_DESC d;
    dynamic->GetDesc(&d);
    EXPECT_EQ(d.Pool, (D3DPOOL)D3DPOOL_DEFAULT);
    // Both bits are masked out together and compared with both set, so one flag alone fails the
    // check while unrelated usage bits are ignored.
    EXPECT_EQ(d.Usage & (D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC), (uint32_t)(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
    fixed->GetDesc(&d);
    EXPECT_EQ(d.Pool, (D3DPOOL)D3DPOOL_MANAGED);
    // Only the absence of the dynamic bit is required of the static buffer; its other usage bits
    // are left open.
    EXPECT_EQ(d.Usage & D3DUSAGE_DYNAMIC, 0u);
    EXPECT_EQ(d.Size, 512u);

    // A locked, discarded dynamic buffer takes vertices and draws.
    uint8_t* bytes = nullptr;
    // Offset 0 with size 0 locks the whole buffer. Discarding is a lock mode that Direct3D allows
    // only on dynamic buffers, so this also exercises the usage checked above.
    ASSERT_EQ(dynamic->Lock(0, 0, &bytes, D3DLOCK_DISCARD), D3D_OK);
    // One triangle: 3 vertices of 12 bytes, the three position floats of D3DFVF_XYZ, make 36
    // bytes.
    memset(bytes, 0, 36);
    dynamic->Unlock();
    // Direct3D 8 takes a vertex format code in place of a shader handle here. The format has to
    // agree with the stride of 12 given for the stream.
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetStreamSource(0, dynamic, 12);
    device->BeginScene();
    // The counter is read just before the draw and compared as a difference, so draws made earlier
    // on the device do not matter.
    uint32_t before = d3d8_DrawCallCount(device);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    // The stream is unbound before the references are counted below, so a reference belonging to
    // the binding cannot disturb the exact result expected from Release().
    device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(d3d8_DrawCallCount(device), before + 1);

    EXPECT_EQ(vbmgr_GetCount(&vb), 2);
    // This extra reference keeps the buffer alive through vbmgr_ReleaseAll(). Without it the
    // pointer could not be used afterwards to find out how many references were left.
    dynamic->AddRef();
    vbmgr_ReleaseAll(&vb);
    EXPECT_EQ(dynamic->Release(), 0u);  // the manager held the only other reference
    EXPECT_EQ(vbmgr_GetCount(&vb), 0);
}

TEST_F(Buffers, IndexBuffersAreSixteenBitAndAZeroLengthLeavesAnEmptyNode) {
    IndexBufferManager ib;
    ibmgr_Init(&ib, device);
    // A zero length is a quiet case and not an error: the result is null and nothing is reported,
    // but a node is still added, which the count further down includes.
    EXPECT_EQ(ibmgr_CreateIndexBuffer(&ib, 0, 0), nullptr);
    EXPECT_FALSE(reports.SawAny());
    IDirect3DIndexBuffer8* b = ibmgr_CreateIndexBuffer(&ib, 600, BUFMGR_DYNAMIC);
    ASSERT_NE(b, nullptr);
    D3DINDEXBUFFER_DESC d;
    b->GetDesc(&d);
    EXPECT_EQ(d.Format, (D3DFORMAT)D3DFMT_INDEX16);
    EXPECT_EQ(d.Pool, (D3DPOOL)D3DPOOL_DEFAULT);
    // Two nodes: the one without a buffer from the zero-length request and the one holding the
    // 600-byte buffer.
    EXPECT_EQ(ibmgr_GetCount(&ib), 2);
    ibmgr_ReleaseAll(&ib);
    EXPECT_EQ(ibmgr_GetCount(&ib), 0);
}

TEST_F(Buffers, AFailedCreationIsReportedAtLevelOneAndKeepsItsNode) {
    VertexBufferManager vb;
    vbmgr_Init(&vb, device);
    // The failure is armed for one creation only, so it must come directly before the call that is
    // meant to fail.
    d3d8_FailNextCreation(device, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vbmgr_CreateVertexBuffer(&vb, 64, D3DFVF_XYZ, 0), nullptr);
    EXPECT_TRUE(reports.Saw("", 1));
    // The count is of nodes and not of live buffers: the failed request still counts as 1, and
    // vbmgr_ReleaseAll() then has to pass over a node that holds no buffer.
    EXPECT_EQ(vbmgr_GetCount(&vb), 1);
    vbmgr_ReleaseAll(&vb);
}

TEST_F(Buffers, DynamicBuffersAreRebuiltByTheirOwnerAfterAReset) {
    VertexBufferManager vb;
    vbmgr_Init(&vb, device);
    ASSERT_NE(vbmgr_CreateVertexBuffer(&vb, 64, D3DFVF_XYZ, BUFMGR_DYNAMIC), nullptr);
    // The owner's release callback empties the manager; the device then resets.
    vbmgr_ReleaseAll(&vb);
    // Direct3D refuses to reset a device while buffers in the default pool are still alive, which
    // is why the manager is emptied before this point. The state set here is the one in which a
    // reset is possible.
    d3d8_LoseDevice(device, D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d3d_CheckDevice(), D3D_OK);
    // The manager is set up again with the device taken from d3d_GetData() and not with the
    // fixture's pointer, so it works with whatever device the library holds after the reset.
    vbmgr_Init(&vb, d3d_GetData()->device);
    EXPECT_NE(vbmgr_CreateVertexBuffer(&vb, 64, D3DFVF_XYZ, BUFMGR_DYNAMIC), nullptr);
    vbmgr_ReleaseAll(&vb);
}

// ---------------------------------------------------------------- vertex sizes

TEST(VertexSizes, FixedFormatsMeasureTheirParts) {
    // Positions take 12 bytes, or 16 with RHW; a normal 12, each blend weight 4, a colour or point
    // size 4, and a texture coordinate set 8 unless its size is given. The first case is 12 + 12 +
    // 4 + 2 * 8 = 44, the fourth 12 + 5 * 4 + 4 + 4 = 40. The last one has sets of 1, 3 and 4
    // floats, and format 0 measures 0.
    struct Case {
        uint32_t fvf, bytes;
    } cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2, 44},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZB4, 28},
        {D3DFVF_XYZB5 | D3DFVF_PSIZE | D3DFVF_SPECULAR, 40},
        {D3DFVF_XYZ | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2),
         12 + 4 + 12 + 16},
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dxutil_GetFVFVertexSize(c.fvf), c.bytes) << std::hex << c.fvf;
}

TEST(VertexSizes, DeclarationsGiveEachStreamItsStride) {
    // The top three bits of a declaration token give its kind: 1 selects the stream for the tokens
    // that follow, with the stream number in the low bits.
    auto stream = [](uint32_t s) { return 0x20000000u | s; };
    // Kind 2 reads one register from the current stream, with the data type from bit 16 up and the
    // register number in the low bits. Types 1, 2 and 3 are two, three and four floats; type 4 is
    // a packed colour of 4 bytes.
    auto reg = [](uint32_t type, uint32_t r) { return 0x40000000u | (type << 16) | r; };
    const uint32_t decl[] = {stream(0), reg(2, 0), reg(4, 1),  reg(1, 2), 0x50000000u /* skip */,
                             stream(2), reg(3, 3), 0xFFFFFFFFu};
    dwArray* sizes = dwarray_Create(1, nullptr);
    ASSERT_TRUE(dxutil_GetDeclarationStreamSizes(decl, sizes));
    // The array is indexed by stream number, so naming streams 0 and 2 gives three entries. Stream
    // 1 is never selected and keeps its place with a stride of 0. The skip token carries a count
    // of 0 and adds nothing to stream 0.
    ASSERT_EQ(sizes->count, 3u);
    EXPECT_EQ(sizes->data[0], 12u + 4 + 8);
    EXPECT_EQ(sizes->data[1], 0u);
    EXPECT_EQ(sizes->data[2], 16u);
    // The caller creates the array and destroys it; the size function only fills it.
    dwarray_Destroy(sizes);
}

// ---------------------------------------------------------------- shader objects

class ShaderObjects : public rendertest::NullDevice {};

// The loaders take a bare name and add folder and extension themselves: "good" is read from
// vs/good.vso for a vertex shader and from ps/good.pso for a pixel shader.
TEST_F(ShaderObjects, AFileOfTokensBecomesAShaderAndABadOneIsRefused) {
    // The result is not checked, so a folder that already exists does no harm.
    mkdir("vs", 0700);
    mkdir("ps", 0700);
    // Tokens are stored low byte first: these bytes are 0xFFFE0101, the version token of vertex
    // shader 1.1, and 0x0000FFFF, the end token. The pixel shader's version token begins with
    // 0xFFFF instead.
    ASSERT_TRUE(rendertest::WriteBytes("vs/good.vso", {0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0}));
    ASSERT_TRUE(rendertest::WriteBytes("ps/good.pso", {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    // The second token is 0x04030201, so the data runs out before an end token is met.
    ASSERT_TRUE(rendertest::WriteBytes("vs/noend.vso", {0x01, 0x01, 0xFE, 0xFF, 1, 2, 3, 4}));
    // Stream 0, register 0 as three floats, then the end of the declaration.
    const uint32_t decl[] = {0x20000000u, 0x40020000u, 0xFFFFFFFFu};
    uint32_t handle = 0;
    EXPECT_EQ(dxutil_LoadVertexShaderObject("good", decl, device, &handle), D3D_OK);
    // Direct3D 8 sets the low bit of real vertex shader handles and keeps it clear in vertex
    // format codes, since SetVertexShader() accepts either.
    EXPECT_EQ(handle & 1, 1u);
    EXPECT_EQ(dxutil_LoadPixelShaderObject("good", device, &handle), D3D_OK);
    EXPECT_FALSE(reports.SawAny());
    // Missing: E_FAIL, quietly. No end token or a path out of the folder: refused.
    EXPECT_EQ(dxutil_LoadVertexShaderObject("missing", decl, device, &handle), D3D_E_FAIL);
    EXPECT_FALSE(reports.SawAny());
    EXPECT_TRUE(D3D_FAILED(dxutil_LoadVertexShaderObject("noend", decl, device, &handle)));
    EXPECT_TRUE(reports.Saw("unable to load vertex shader", 1));
    // Followed as a path, this name leads to the good file written above, so the refusal is for
    // the way out of the folder and not for a missing file.
    EXPECT_EQ(dxutil_LoadPixelShaderObject("../ps/good", device, &handle), D3D_E_FAIL);
}

// ---------------------------------------------------------------- DDS

class DDSFiles : public rendertest::NullDevice {};

// Byte i is i * 7 + 3 cut to 8 bits: 3, 10, 17 and so on, reaching 255 at i = 36 and wrapping to 6
// at i = 37. The contents are the same on every run.
std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + 3);
    return v;
}

TEST_F(DDSFiles, SkippedMipLevelsLeaveAQuarterSizedTopAndNeverTheLastLevel) {
    // 16 x 16 A8R8G8B8 with 5 levels: 1024 + 256 + 64 + 16 + 4 bytes.
    std::vector<uint8_t> pixels = Ramp(1364);
    auto file = MakeDDS(16, 16, 5, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, pixels);
    IDirect3DTexture8* t = nullptr;
    // The argument after the size is the number of top levels to skip and the next one a limit on
    // the levels kept, with 0 for no limit. Skipping 2 of 5 leaves 3, and the top side becomes 16
    // >> 2 = 4.
    ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 2, 0, &t), D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(memcmp(locked.pBits, pixels.data() + 1024 + 256, 16), 0);  // the third level's first row
    t->UnlockRect(0);
    t->Release();
    // Skipping 9 levels keeps the last one; a level limit of 2 keeps two.
    ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 9, 0, &t), D3D_OK);
    t->GetLevelDesc(0, &d);
    // A width of 1 identifies the last of the five levels, 16, 8, 4, 2, 1. The skip count is held
    // to 4 so that one level remains.
    EXPECT_EQ(d.Width, 1u);
    t->Release();
    ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 2, &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 2u);
    t->Release();
}

// What the writer makes the reader takes back: every level of the chain,
// each a rounded 2 x 2 average of the one above; a 4 x 1 picture ends in a
// 1 x 1 level; sizes the reader could not take are refused.
TEST_F(DDSFiles, WrittenFilesReadBackWithTheirWholeMipChain) {
    const uint32_t argb[8] = {0xFF000000u, 0xFF020202u, 0x80FF0000u, 0x80FD0000u,
                              0xFF000001u, 0xFF000003u, 0x00000000u, 0x00000004u};
    std::vector<uint8_t> file(dxutil_GetDDSFileSize(4, 2));
    // After the header come 4 bytes a pixel for 4 x 2, 2 x 1 and 1 x 1, which is 8 + 2 + 1 pixels.
    ASSERT_EQ(file.size(), DDS_DATA_OFFSET + 4 * (8 + 2 + 1));
    ASSERT_TRUE(dxutil_WriteDDS(argb, 4, 2, file.data(), file.size()));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &t), D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 3u);
    // The left 2 x 2 square has blues 0, 2, 1, 3, averaging 1.5 and rounded up to 2; the right one
    // has alphas 0x80, 0x80, 0, 0, giving 0x40. The last level averages the rounded second level:
    // blue (2 + 1) / 2 gives 2, where averaging the eight original blues, 10 / 8, would give 1.
    const std::vector<std::vector<uint32_t>> levels = {{argb, argb + 8}, {0xFF010102u, 0x407F0001u}, {0xA0400102u}};
    for (uint32_t l = 0; l < 3; l++) {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(l, &d);
        EXPECT_EQ(d.Format, (D3DFORMAT)D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(l, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are found through the locked pitch, since a device may store them wider than their
        // pixels.
        for (uint32_t y = 0; y < d.Height; y++)
            for (uint32_t x = 0; x < d.Width; x++)
                EXPECT_EQ(((const uint32_t*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x],
                          levels[l][y * d.Width + x])
                    << "level " << l << " at " << x << "," << y;
        t->UnlockRect(l);
    }
    t->Release();
    // A size of 0 is how dxutil_GetDDSFileSize() refuses, so a caller has to test for it before
    // allocating.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 4}, {3, 4}, {4, 8192}})
        EXPECT_EQ(dxutil_GetDDSFileSize(w, h), 0u) << w << " x " << h;
    // The buffer must hold the whole file: one byte less is refused.
    EXPECT_FALSE(dxutil_WriteDDS(argb, 4, 2, file.data(), file.size() - 1));
    // The buffer is larger than a 3 x 2 picture needs, so it is the width of 3 that is refused
    // here.
    EXPECT_FALSE(dxutil_WriteDDS(argb, 3, 2, file.data(), file.size()));
}

TEST_F(DDSFiles, ATwoByTwoDXTTextureIsMadeFourByFour) {
    // A DXT1 block is 8 bytes and always covers 4 x 4 pixels, so a 2 x 2 picture already stores
    // everything a 4 x 4 texture needs and no pixels have to be made up.
    auto file = MakeDDS(2, 2, 1, DDPF_FOURCC, D3DFMT_DXT1, 0, 0, 0, 0, 0, Ramp(8));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &t), D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(d.Format, (D3DFORMAT)D3DFMT_DXT1);
    t->Release();
}

TEST_F(DDSFiles, PixelFormatsMapToDeviceFormats) {
    // The first seven fields follow the order of DDSPixelFormat after its size field, so a case
    // can be copied straight into the structure and into MakeDDS().
    struct Case {
        uint32_t flags, fourCC, bits, r, g, b, a;
        D3DFORMAT format;
    } cases[] = {
        {DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
        {DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, D3DFMT_A8R8G8B8},
        {DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
        {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
        {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
        {DDPF_FOURCC, D3DFMT_DXT3, 0, 0, 0, 0, 0, D3DFMT_DXT3},
        {DDPF_FOURCC, D3DFMT_DXT5, 0, 0, 0, 0, 0, D3DFMT_DXT5},
    };
    for (const Case& c : cases) {
        // The leading 32 is the size in bytes of the structure itself, eight 32-bit fields, which
        // the DDS format stores in its first one.
        DDSPixelFormat pf = {32, c.flags, c.fourCC, c.bits, c.r, c.g, c.b, c.a};
        D3DFORMAT f = 0;
        EXPECT_EQ(dxutil_DDSPixelFormatToD3DFormat(&pf, &f), 0);
        EXPECT_EQ(f, c.format);
        // Each loads as such from a 4 x 4 file.
        uint32_t rowBytes = 0, rows = 0;
        // The payload is sized by the function that knows the format: 24-bit pixels give 4 rows of
        // 12 bytes, DXT3 one row of blocks with 16 bytes.
        ASSERT_EQ(dxutil_GetSurfacePitch(f, 4, 4, &rowBytes, &rows), 0);
        auto file = MakeDDS(4, 4, 1, c.flags, c.fourCC, c.bits, c.r, c.g, c.b, c.a, Ramp(rowBytes * rows));
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &t), D3D_OK) << f;
        D3DSURFACE_DESC d;
        t->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, f);
        t->Release();
    }
    DDSPixelFormat odd = {32, DDPF_FOURCC, D3DMAKEFOURCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0};
    D3DFORMAT f = 0;
    // The mapping answers 0 for success, 2 for a format it does not know and 3 for a null
    // argument.
    EXPECT_EQ(dxutil_DDSPixelFormatToD3DFormat(&odd, &f), 2);
    EXPECT_EQ(dxutil_DDSPixelFormatToD3DFormat(nullptr, &f), 3);
}

// The block format decoded pixel by pixel from the file's bytes: 4 x 4 blocks,
// (width + 3) / 4 to a row, the last ones cut at the edge.
uint32_t Expand565(uint16_t c) {
    // A 16-bit colour has 5 bits of red at the top, 6 of green and 5 of blue.
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Each channel is widened by repeating its high bits in the freed low ones, so that full stays
    // full: 31 becomes 248 | 7 = 255. A plain shift would stop at 248.
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Mixes the three colour bytes one at a time by weight, so nothing carries from one channel into
// the next. The division truncates: 255 and 0 at 2 to 1 give 510 / 3 = 170. The top byte of the
// result stays 0 for the caller's alpha.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) out |= ((((a >> shift) & 255) * wa + ((b >> shift) & 255) * wb) / (wa + wb)) << shift;
    return out;
}

// Works out one pixel straight from the stored blocks, independently of d3d8_DecodeDXT(), which it
// is compared with. `level` must point at the first block of the level that `width`, `x` and `y`
// belong to.
uint32_t ReferencePixel(D3DFORMAT format, const uint8_t* level, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    // Blocks run row by row, with a partial block at the right edge counted whole. At width 37
    // there are 10 to a row, so pixel (36, 5) lies in block 1 * 10 + 9 = 19.
    const uint8_t* block = level + ((y / 4) * ((width + 3) / 4) + x / 4) * blockBytes;
    uint32_t i = (y % 4) * 4 + x % 4;
    // DXT3 and DXT5 blocks begin with 8 bytes of alpha; the colour half after them has the layout
    // of a DXT1 block.
    const uint8_t* colour = format == D3DFMT_DXT1 ? block : block + 8;
    uint16_t c0 = (uint16_t)(colour[0] | colour[1] << 8), c1 = (uint16_t)(colour[2] | colour[3] << 8);
    // Each row of four pixels has one byte, two bits a pixel, the leftmost in the lowest bits.
    // Pixel 6 of a block is in byte 4 + 1, shifted down by 4.
    uint32_t code = (colour[4 + i / 4] >> (2 * (i % 4))) & 3;
    // In DXT1 the order of the two end colours selects the mode: c0 > c1 gives two blends between
    // them, otherwise there is one blend and a transparent code. The other formats use four
    // colours whatever the order.
    bool fourColours = format != D3DFMT_DXT1 || c0 > c1;
    uint32_t e0 = Expand565(c0), e1 = Expand565(c1);
    uint32_t rgb = code == 0 ? e0 : code == 1 ? e1 : 0;
    if (code >= 2 && fourColours) rgb = code == 2 ? Blend(e0, e1, 2, 1) : Blend(e0, e1, 1, 2);
    if (code == 2 && !fourColours) rgb = Blend(e0, e1, 1, 1);
    if (code == 3 && !fourColours) return 0;  // punch-through: transparent black
    uint32_t alpha = 255;
    // Four bits a pixel, the even pixel in the low half of the byte. Multiplying by 17 stretches
    // 0..15 to 0..255, so 8 becomes 136.
    if (format == D3DFMT_DXT3) alpha = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
    if (format == D3DFMT_DXT5) {
        uint32_t a0 = block[0], a1 = block[1];
        uint64_t bits = 0;
        // Gathers the 48 bits that hold sixteen 3-bit codes, lowest byte first. They do not line
        // up with bytes, hence the 64-bit value; pixel 15 sits at bit 45.
        for (int k = 0; k < 6; k++) bits |= (uint64_t)block[2 + k] << (8 * k);
        uint32_t a = (uint32_t)(bits >> (3 * i)) & 7;
        // Codes 0 and 1 are the end values themselves. With a0 > a1, codes 2 to 7 step between
        // them in sevenths, code 2 being (6 * a0 + a1) / 7. Otherwise codes 2 to 5 step in fifths,
        // and 6 and 7 stand for 0 and 255.
        if (a == 0)
            alpha = a0;
        else if (a == 1)
            alpha = a1;
        else if (a0 > a1)
            alpha = ((8 - a) * a0 + (a - 1) * a1) / 7;
        else if (a <= 5)
            alpha = ((6 - a) * a0 + (a - 1) * a1) / 5;
        else
            alpha = a == 6 ? 0 : 255;
    }
    return alpha << 24 | rgb;
}

// 37 x 23 with its whole chain (37 x 23, 18 x 11, 9 x 5, 4 x 2, 2 x 1, 1 x 1):
// 10 x 6, 5 x 3, 3 x 2 blocks and one block for each of the last three. Every
// level reads back as the block format defines, and a file one byte short of
// the chain is refused.
TEST_F(DDSFiles, OddSizedDXTPicturesDecodeAsTheBlockFormatDefinesAtEveryLevel) {
    const uint32_t levelBlocks[] = {60, 15, 6, 1, 1, 1};
    for (D3DFORMAT format : {(D3DFORMAT)D3DFMT_DXT1, (D3DFORMAT)D3DFMT_DXT3, (D3DFORMAT)D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
        // 84 is the sum of the blocks of the six levels, 60 + 15 + 6 + 1 + 1 + 1.
        std::vector<uint8_t> blocks(84 * blockBytes);
        uint32_t seed = 12345;
        // A small generator with a fixed seed, so each run sees the same blocks. Unsigned overflow
        // wraps by definition, and the byte is taken from bits 16 to 23 of the state.
        for (uint8_t& b : blocks) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16);
        auto file = MakeDDS(37, 23, 6, DDPF_FOURCC, format, 0, 0, 0, 0, 0, blocks);
        EXPECT_EQ(dxutil_GetMipChainSize(37, 23, 6, format), blocks.size());
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &t), D3D_OK);
        ASSERT_EQ(t->GetLevelCount(), 6u);
        // Where the current level begins in the file's pixel data; it moves on by whole blocks at
        // the end of each pass.
        size_t at = 0;
        for (uint32_t level = 0; level < 6; level++) {
            SCOPED_TRACE(level);
            D3DSURFACE_DESC d;
            t->GetLevelDesc(level, &d);
            // Both sides halve and stop at 1: at level 5, 37 >> 5 is 1 but 23 >> 5 is 0 and is
            // raised to 1.
            EXPECT_EQ(d.Width, std::max(1u, 37u >> level));
            EXPECT_EQ(d.Height, std::max(1u, 23u >> level));
            std::vector<uint32_t> got((size_t)d.Width * d.Height);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            // The decoder is given no pitch, so it takes the rows of blocks as following one
            // another without gaps. It writes the pixels in the same way, which the index below
            // relies on.
            ASSERT_TRUE(d3d8_DecodeDXT(format, (const uint8_t*)locked.pBits, d.Width, d.Height, got.data()));
            t->UnlockRect(level);
            for (uint32_t y = 0; y < d.Height; y++)
                for (uint32_t x = 0; x < d.Width; x++)
                    ASSERT_EQ(got[(size_t)y * d.Width + x], ReferencePixel(format, blocks.data() + at, d.Width, x, y))
                        << x << "," << y;
            at += levelBlocks[level] * blockBytes;
        }
        t->Release();
        file.pop_back();
        EXPECT_EQ(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &t), D3D_E_FAIL);
        // `t` still held the pointer released above, so null here means that the loader clears its
        // result when it refuses a file.
        EXPECT_EQ(t, nullptr);
    }
}

TEST_F(DDSFiles, ShortHugeAndMalformedFilesAreRefused) {
    // An 8 x 8 DXT5 level is 2 x 2 blocks of 16 bytes, 64 in all. The 4 x 4, 2 x 2 and 1 x 1
    // levels take one whole block each.
    auto good = MakeDDS(8, 8, 4, DDPF_FOURCC, D3DFMT_DXT5, 0, 0, 0, 0, 0, Ramp(64 + 16 + 16 + 16));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dxutil_LoadDDSTexture(device, good.data(), good.size(), 0, 0, &t), D3D_OK);
    t->Release();
    // Every cut short of the whole chain is refused.
    for (size_t cut : {size_t(0), size_t(3), size_t(100), good.size() - 1}) {
        EXPECT_EQ(dxutil_LoadDDSTexture(device, good.data(), cut, 0, 0, &t), D3D_E_FAIL) << cut;
        EXPECT_EQ(t, nullptr);
    }
    // A row of 0x40000000 pixels at 4 bytes is exactly 2^32, which would become 0 in 32-bit
    // arithmetic and make the 64 bytes present look like enough.
    auto huge = MakeDDS(0x40000000u, 0x40000000u, 1, DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, Ramp(64));
    EXPECT_EQ(dxutil_LoadDDSTexture(device, huge.data(), huge.size(), 0, 0, &t), D3D_E_FAIL);
    auto notTexture = good;
    // Offset 108 is the capabilities field, counted from the start of the file with its 4-byte
    // signature. Zero clears the bit that marks a texture.
    rendertest::Put32(notTexture, 108, 0);
    EXPECT_EQ(dxutil_LoadDDSTexture(device, notTexture.data(), notTexture.size(), 0, 0, &t), D3D_E_FAIL);
    auto badSize = good;
    // Offset 4 is the header's own size field, which has to be 124.
    rendertest::Put32(badSize, 4, 100);
    EXPECT_EQ(dxutil_LoadDDSTexture(device, badSize.data(), badSize.size(), 0, 0, &t), D3D_E_FAIL);
}

TEST(DeviceFormats, PitchesNamesAndTheDXTAlphaChoice) {
    uint32_t rowBytes = 0, rows = 0;
    EXPECT_EQ(dxutil_GetSurfacePitch(D3DFMT_DXT1, 2, 2, &rowBytes, &rows), 0);
    // A 2 x 2 picture still takes one whole block, and `rows` counts rows of blocks and not of
    // pixels.
    EXPECT_EQ(rowBytes, 8u);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(dxutil_GetSurfacePitch(D3DFMT_R8G8B8, 5, 3, &rowBytes, &rows), 0);
    // 5 pixels of 3 bytes, with no padding to a multiple of 4.
    EXPECT_EQ(rowBytes, 15u);
    EXPECT_EQ(dxutil_GetSurfacePitch(D3DFMT_INDEX16, 5, 3, &rowBytes, &rows), 2);
    EXPECT_EQ(dxutil_GetSurfacePitch(D3DFMT_R8G8B8, 5, 3, nullptr, &rows), 3);
    EXPECT_EQ(dxutil_GetMipChainSize(8, 8, 4, D3DFMT_DXT1), 8u * 4 + 8 + 8 + 8);
    // A side that is not a multiple of 4 ends in a partial block, counted whole.
    EXPECT_EQ(dxutil_GetSurfacePitch(D3DFMT_DXT5, 37, 23, &rowBytes, &rows), 0);
    EXPECT_EQ(rowBytes, 10u * 16);
    EXPECT_EQ(rows, 6u);
    char name[6];
    EXPECT_STREQ(dxutil_GetFormatName(D3DFMT_DXT3, name, sizeof(name)), "DXT3");
    // The buffer of 6 holds five characters and the terminator, so a longer name is cut and still
    // ended properly, while "DXT3" fits whole.
    EXPECT_STREQ(dxutil_GetResourceTypeName(6, name, sizeof(name)), "Verte");
    EXPECT_EQ(dxutil_GetResourceTypeName(8, name, sizeof(name)), nullptr);
    DDSPixelFormat pf;
    EXPECT_EQ(dxutil_D3DFormatToDDSPixelFormat(D3DFMT_A1R5G5B5, &pf), 0);
    EXPECT_EQ(pf.alphaMask, 0x8000u);
    EXPECT_EQ(dxutil_D3DFormatToDDSPixelFormat(D3DFMT_L8, &pf), 2);
    // 16 x 16 DXT5: the inner 2 x 2 blocks are looked at; one with low explicit alpha picks DXT3.
    std::vector<uint8_t> blocks(16 * 16, 0xFF);
    D3DFORMAT chosen = 0;
    int flag = 0;
    EXPECT_EQ(dxutil_ChooseDXTFormatForAlpha(blocks.data(), 16, 16, D3DFMT_DXT5, &chosen, &flag), 0);
    // With every byte 0xFF each pixel looked at is opaque, so the format without an alpha half is
    // enough.
    EXPECT_EQ(chosen, (D3DFORMAT)D3DFMT_DXT1);
    memset(blocks.data() + 3 * 16, 0x11, 8);
    EXPECT_EQ(dxutil_ChooseDXTFormatForAlpha(blocks.data(), 16, 16, D3DFMT_DXT5, &chosen, &flag), 0);
    EXPECT_EQ(chosen, (D3DFORMAT)D3DFMT_DXT3);
    EXPECT_EQ(flag, 1);
    // A source format that is not block compressed is refused with 1.
    EXPECT_EQ(dxutil_ChooseDXTFormatForAlpha(blocks.data(), 16, 16, D3DFMT_L8, &chosen, &flag), 1);
}

TEST_F(DDSFiles, ClearingFillsEveryLevelInPlaceOrThroughACopyForRenderTargets) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(dxutil_ClearTexture(device, t, nullptr, 0x5A), D3D_OK);
    for (uint32_t level = 0; level < 2; level++) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Byte 255 is the last of 8 rows of 32 bytes in the top level; byte 15 ends the first row
        // of the 4 x 4 level.
        EXPECT_EQ(((uint8_t*)locked.pBits)[level ? 15 : 255], 0x5A);
        t->UnlockRect(level);
    }
    t->Release();
    // A texture of this kind in the default pool cannot be locked like the managed one above, so
    // the fill has to reach it another way. The check here is that the call succeeds.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t), D3D_OK);
    EXPECT_EQ(dxutil_ClearTexture(device, t, nullptr, 0x33), D3D_OK);
    t->Release();
    EXPECT_EQ(dxutil_ClearTexture(device, nullptr, nullptr, 0), D3D_E_FAIL);
}

}  // namespace
