/*
 * Checks the DXT codec and its DDS files, the device's own DXT decoder and the descriptions of
 * texture formats. Small blocks are built by hand, wrapped in the codec's header and decoded in
 * memory, so expected pixels can be worked out from the block's bits. The encoder is tested by
 * decoding its blocks again, and the device's decoder by hashes recorded for fixed input. The
 * tests that write, read and convert whole files run in a temporary folder with the file layer
 * started.
 */
#include "shared/render/dxtcodec.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/render/dxutil.h"
#include "shared/render/texfmt.h"
#include "support/file_bytes.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A DXT1 block is two little-endian R5G6B5 end points and one index byte for each of its four
// rows. The same byte is used for all rows, and it holds four 2-bit indices: 0x00, 0x55, 0xAA and
// 0xFF select entry 0, 1, 2 and 3 for the whole block.
void PutBlock(Bytes* out, uint16_t c0, uint16_t c1, uint8_t indices) {
    const uint8_t b[8] = {(uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)c1, (uint8_t)(c1 >> 8), indices, indices, indices,
                          indices};
    out->insert(out->end(), b, b + 8);
}

// A DDS file: the codec's own header, then the blocks.
Bytes File(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels, const Bytes& blocks) {
    // Only the header depends on the sizes. The blocks are appended as given, so a test can pass
    // fewer than the header promises.
    Bytes file(DXTCODEC_HEADER_BYTES);
    EXPECT_EQ(dxtcodec_BuildDdsHeader(file.data(), format, width, height, levels), DXTCODEC_OK);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

std::vector<uint32_t> Decode(const Bytes& file, int* result, uint32_t* width = nullptr) {
    uint32_t* pixels = nullptr;
    uint32_t w = 0, h = 0;
    *result = dxtcodec_ReadDdsBuffer(file.data(), file.size(), &pixels, &w, &h);
    std::vector<uint32_t> out;
    // The codec's buffer has at least 16 pixels, one whole block, however small the picture: a 2 x
    // 2 picture has 4 pixels but 16 are copied.
    if (pixels) out.assign(pixels, pixels + (w * h < 16 ? 16 : w * h));
    // The buffer belongs to the caller and is released with free, which also accepts the null of a
    // failed read.
    free(pixels);
    if (width) *width = w;
    return out;
}

TEST(DxtCodec, PalettesOfTheCodecsArithmetic) {
    struct Case {
        const char* name;
        uint16_t c0, c1;
        uint8_t indices;
        uint32_t want;
    };
    // A first end point above the second selects four colours, otherwise there are three and a
    // transparent entry. Between white and black, two thirds is 2 x 255 / 3 = 170 = 0xAA, one
    // third is 85 = 0x55, and half is 255 / 2 = 127 = 0x7F. The transparent entry has alpha 0, but
    // its colour is 0x00FFFF and not black.
    const Case cases[] = {
        {"three colours, transparent entry", 0x0000, 0xFFFF, 0xFF, 0x0000FFFFu},
        {"four colours, two thirds", 0xFFFF, 0x0000, 0xAA, 0xFFAAAAAAu},
        {"four colours, one third", 0xFFFF, 0x0000, 0xFF, 0xFF555555u},
        {"end point fields 1, 2, 1 widen to 8", 0x0841, 0x0000, 0x00, 0xFF080808u},
        {"three colours, half", 0x0000, 0xFFFF, 0xAA, 0xFF7F7F7Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes blocks;
        PutBlock(&blocks, c.c0, c.c1, c.indices);
        int result = -1;
        std::vector<uint32_t> px = Decode(File(D3DFMT_DXT1, 4, 4, 1, blocks), &result);
        ASSERT_EQ(result, DXTCODEC_OK);
        for (uint32_t p : px) EXPECT_EQ(p, c.want);
    }
    // DXT3: alpha row 0xFFFF gives 240, 0x1111 gives 16.
    Bytes dxt3 = {0xFF, 0xFF, 0x11, 0x11, 0, 0, 0, 0};
    // In DXT3 the eight alpha bytes come before the colour block.
    PutBlock(&dxt3, 0xFFFF, 0x0000, 0x00);
    int result = -1;
    std::vector<uint32_t> px = Decode(File(D3DFMT_DXT3, 4, 4, 1, dxt3), &result);
    ASSERT_EQ(result, DXTCODEC_OK);
    // Four alpha bits become 15 x 16 = 240, so an opaque pixel does not come back as 255. Each row
    // has two alpha bytes, so pixel 4 begins the second row and pixel 8 the third.
    EXPECT_EQ(px[0] >> 24, 240u);
    EXPECT_EQ(px[3] >> 24, 240u);
    EXPECT_EQ(px[4] >> 24, 16u);
    EXPECT_EQ(px[8] >> 24, 0u);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DxtCodec, SmallAndRaggedImages) {
    Bytes one;
    PutBlock(&one, 0xFFFF, 0x0000, 0x00);
    int result = -1;
    std::vector<uint32_t> px = Decode(File(D3DFMT_DXT1, 2, 2, 1, one), &result);
    ASSERT_EQ(result, DXTCODEC_OK);
    ASSERT_EQ(px.size(), 16u);  // a buffer of 64 bytes
    // The four pixels of the picture are packed at the start of the buffer, without the block's
    // row width, and the other twelve are zero.
    for (int i = 0; i < 16; i++) EXPECT_EQ(px[i], i < 4 ? 0xFFFFFFFFu : 0u) << i;

    // 6 x 6 takes 2 x 2 blocks: the last column and row are decoded too.
    Bytes four;
    for (int i = 0; i < 4; i++) PutBlock(&four, 0xFFFF, 0x0000, 0x00);
    uint32_t width = 0;
    px = Decode(File(D3DFMT_DXT1, 6, 6, 1, four), &result, &width);
    ASSERT_EQ(result, DXTCODEC_OK);
    ASSERT_EQ(px.size(), 36u);
    for (uint32_t p : px) EXPECT_EQ(p, 0xFFFFFFFFu);

    // One byte short of its blocks, a side above 4,096, a side of 0, another format, no magic.
    Bytes shortFile = File(D3DFMT_DXT1, 6, 6, 1, four);
    // The 6 x 6 picture needs four blocks of 8 bytes, and this leaves 31.
    shortFile.pop_back();
    Bytes bigFile = File(D3DFMT_DXT1, 4, 4, 1, one);
    // Offset 16 of a DDS file holds the width; 4097 is one above the largest side taken.
    byteorder_PutU32(bigFile.data() + 16, 4097);
    Bytes zeroFile = File(D3DFMT_DXT1, 4, 4, 1, one);
    // Offset 12 holds the height, so this header describes a picture without rows.
    byteorder_PutU32(zeroFile.data() + 12, 0);
    // The header builder accepts DXT5; it is the reader that refuses it.
    Bytes dxt5File = File(D3DFMT_DXT5, 4, 4, 1, Bytes(16));
    Bytes notDds = File(D3DFMT_DXT1, 4, 4, 1, one);
    notDds[0] = 'X';
    const struct {
        const char* name;
        const Bytes* file;
        size_t length;
        int want;
    } bad[] = {
        {"short", &shortFile, shortFile.size(), DXTCODEC_READ_FAILED},
        {"too wide", &bigFile, bigFile.size(), DXTCODEC_UNSUPPORTED},
        {"no width", &zeroFile, zeroFile.size(), DXTCODEC_UNSUPPORTED},
        {"DXT5", &dxt5File, dxt5File.size(), DXTCODEC_UNSUPPORTED},
        {"no magic", &notDds, notDds.size(), DXTCODEC_UNSUPPORTED},
        {"header cut", &one, 8, DXTCODEC_READ_FAILED},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // An exact-size copy, so a read past the end is caught by the sanitizer build.
        Bytes exact(c.file->begin(), c.file->begin() + (ptrdiff_t)c.length);
        uint32_t* pixels = nullptr;
        // Width and height may be null when the caller does not want them.
        EXPECT_EQ(dxtcodec_ReadDdsBuffer(exact.data(), exact.size(), &pixels, nullptr, nullptr), c.want);
        // On failure the caller gets no buffer, so there is nothing to free.
        EXPECT_EQ(pixels, nullptr);
    }
}

TEST(DxtCodec, Encoder) {
    uint8_t out[16];
    uint32_t black[16] = {};
    for (uint32_t& p : black) p = 0xFF000000u;
    // With false the encoder writes an 8-byte colour block. With true, as for the ramp below, 8
    // bytes of alpha come first, which is why the buffer has 16.
    d3d8_EncodeDXTBlock(black, false, out);
    // Black is 0 as an end point and so can never be the larger one that four-colour mode needs
    // first. The block therefore has white as colour 0 and black as colour 1, and 0x55 gives each
    // pixel index 1.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}));

    // One colour, two colours, and a ramp of many: decoded back, near the pixels.
    uint32_t single[16], two[16], ramp[16];
    for (int i = 0; i < 16; i++) {
        single[i] = 0xFFFF0000u;
        // Pixel 0 is white and so are all multiples of 3; the rest are blue.
        two[i] = i % 3 ? 0xFF0000FFu : 0xFFFFFFFFu;
        // Red rises by 16 a pixel while green falls by 16, so the block has 16 different colours
        // and its four-entry palette can only come near them.
        ramp[i] = 0xFF000000u | (uint32_t)(i * 16) << 16 | (uint32_t)(255 - i * 16) << 8 | 0x40;
    }
    d3d8_EncodeDXTBlock(single, false, out);
    // Red is 0xF800, which is above 0, so it can stand first and each index is 0.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}));
    d3d8_EncodeDXTBlock(two, false, out);
    EXPECT_EQ(byteorder_GetU16(out), 0xFFFF);  // the first colour seen is colour 0
    EXPECT_EQ(byteorder_GetU16(out + 2), 0x001F);
    uint32_t back[16];
    ASSERT_TRUE(d3d8_DecodeDXTWith(D3DFMT_DXT1, out, 4, 4, back, D3D8_DXT_CODEC));
    // Exact, because white and blue are end points that R5G6B5 holds without loss.
    for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], two[i]) << i;
    d3d8_EncodeDXTBlock(ramp, true, out);
    EXPECT_EQ(out[0], 0xFF);                                           // DXT3 alpha: 15 for every pixel
    ASSERT_GT(byteorder_GetU16(out + 8), byteorder_GetU16(out + 10));  // four-colour mode
    ASSERT_TRUE(d3d8_DecodeDXTWith(D3DFMT_DXT3, out, 4, 4, back, D3D8_DXT_CODEC));
    for (int i = 0; i < 16; i++) {
        // The shifts 0, 8 and 16 take blue, green and red. Alpha is left out, since DXT3 returns
        // 240 for 255.
        for (int shift = 0; shift <= 16; shift += 8) {
            int d = (int)((back[i] >> shift) & 0xFF) - (int)((ramp[i] >> shift) & 0xFF);
            EXPECT_LE(std::abs(d), 40) << i << " shift " << shift;
        }
    }
}

// The device's decode of a fixed set of blocks, as it was before the codec's
// arithmetic joined it.
TEST(DxtCodec, DeviceDecodeIsUnchanged) {
    const D3DFORMAT formats[5] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    const uint64_t expected[5] = {0x7E58D030D7116248ull, 0x3C91B519963627F8ull, 0xCE61D79D6510EFB8ull,
                                  0xC3FE36EF433A3FA3ull, 0x9D26767C53761908ull};
    uint32_t state = 1;
    for (int f = 0; f < 5; f++) {
        // A picture of 30 x 34 takes 8 x 9 blocks, counting the partly filled ones at the edges.
        // The size is that of 16-byte blocks; DXT1 has 8-byte blocks and needs only the first
        // half.
        Bytes blocks(8 * 9 * 16);
        for (auto& b : blocks) {
            // The state runs on from one format to the next, so the recorded hashes depend on the
            // order of the formats and on the full buffer being filled each time. The top byte is
            // taken because the low bits of such a generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            b = (uint8_t)(state >> 24);
        }
        std::vector<uint32_t> px(30 * 34);
        ASSERT_TRUE(d3d8_DecodeDXT(formats[f], blocks.data(), 30, 34, px.data()));
        // Each pixel goes into the hash byte by byte from the lowest, so the result does not
        // depend on the machine's byte order. The recorded values hold only for this start value
        // and multiplier.
        uint64_t h = 1469598103934665603ull;
        for (uint32_t p : px)
            for (int i = 0; i < 4; i++) {
                h ^= (p >> (8 * i)) & 0xFF;
                h *= 1099511628211ull;
            }
        EXPECT_EQ(h, expected[f]) << f;
    }
}

class DxtCodecFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Enter();
        file_Init(nullptr);
    }
    void TearDown() override { file_Shutdown(); }
    std::string Path(const char* name) { return folder_ / name; }
    // Binary mode keeps the bytes on disk exactly as given, with no line-end translation.
    void Store(const char* name, const Bytes& bytes) {
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    testsupport::TempFolder folder_{"dxtcodec"};
    testsupport::ReportCapture capture_{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, nullptr, "dxtcodec_test"};
};

TEST_F(DxtCodecFiles, WriteReadAndHeaders) {
    // An 8 x 8 picture of red and blue with its 4 x 4, 2 x 2 and 1 x 1 levels.
    std::vector<uint32_t> chain;
    // Halving the side takes it through 8, 4, 2 and 1 to 0, which ends the loop. With only two
    // colours in a block, both exact in R5G6B5, nothing is lost, so the pixels can be compared
    // exactly below.
    for (uint32_t side = 8; side >= 1; side /= 2)
        for (uint32_t i = 0; i < side * side; i++) chain.push_back(i % 2 ? 0xFFFF0000u : 0xFF0000FFu);
    ASSERT_EQ(dxtcodec_WriteDds(Path("rb.dds").c_str(), chain.data(), 8, 8, 4, D3DFMT_DXT1), DXTCODEC_OK);
    Bytes file = testsupport::ReadFileBytes(Path("rb.dds").c_str());
    // The 8 x 8 level takes four blocks of 8 bytes. The 4 x 4, 2 x 2 and 1 x 1 levels take one
    // whole block each.
    ASSERT_EQ(file.size(), DXTCODEC_HEADER_BYTES + 4 * 8 + 8 + 8 + 8);
    // The offsets are those of a DDS file: flags at 8, the top level's size in bytes at 20, the
    // number of levels at 28, the format code at 84 and the caps at 108.
    EXPECT_EQ(byteorder_GetU32(file.data() + 8), DXTCODEC_FLAGS_MIPMAPS);
    EXPECT_EQ(byteorder_GetU32(file.data() + 20), 32u);
    EXPECT_EQ(byteorder_GetU32(file.data() + 28), 4u);
    EXPECT_EQ(byteorder_GetU32(file.data() + 84), (uint32_t)D3DFMT_DXT1);
    EXPECT_EQ(byteorder_GetU32(file.data() + 108), DXTCODEC_CAPS_MIPMAPS);
    uint32_t* pixels = nullptr;
    ASSERT_EQ(dxtcodec_ReadDds(Path("rb.dds").c_str(), &pixels), DXTCODEC_OK);
    // Reading returns the top level, the first 64 pixels of the chain.
    for (int i = 0; i < 64; i++) EXPECT_EQ(pixels[i], chain[i]) << i;
    free(pixels);
    DxtCodecHeader header{};
    ASSERT_EQ(dxtcodec_ReadDdsHeader(Path("rb.dds").c_str(), &header), DXTCODEC_OK);
    EXPECT_EQ(header.width, 8u);
    EXPECT_EQ(header.format, D3DFMT_DXT1);

    EXPECT_EQ(dxtcodec_ReadDds(Path("none.dds").c_str(), &pixels), DXTCODEC_CANNOT_OPEN);
    EXPECT_EQ(dxtcodec_ReadDds(nullptr, &pixels), DXTCODEC_BAD_ARGUMENT);
    EXPECT_EQ(dxtcodec_ReadDdsHeader("", &header), DXTCODEC_BAD_ARGUMENT);
    // Format 0 is chosen for A8R8G8B8 data, which stays A8R8G8B8: no codec format.
    EXPECT_EQ(dxtcodec_WriteDds(Path("chosen.dds").c_str(), chain.data(), 8, 8, 1, D3DFMT_UNKNOWN),
              DXTCODEC_UNSUPPORTED);
    Bytes cut = file;
    cut.pop_back();
    // The 8 x 8 level needs 32 bytes after the header, and the file keeps 31.
    Store("cut.dds", Bytes(cut.begin(), cut.begin() + DXTCODEC_HEADER_BYTES + 31));
    EXPECT_EQ(dxtcodec_ReadDds(Path("cut.dds").c_str(), &pixels), DXTCODEC_READ_FAILED);
    uint8_t built[DXTCODEC_HEADER_BYTES];
    EXPECT_EQ(dxtcodec_BuildDdsHeader(built, D3DFMT_A8R8G8B8, 4, 4, 1), DXTCODEC_UNSUPPORTED);
    EXPECT_EQ(dxtcodec_BuildDdsHeader(nullptr, D3DFMT_DXT1, 4, 4, 1), DXTCODEC_BAD_ARGUMENT);
}

TEST_F(DxtCodecFiles, OpaqueDxt3BecomesDxt1) {
    // 16 x 16 with two levels, every alpha 15.
    std::vector<uint32_t> chain;
    // Two levels, 16 and 8 pixels wide, make 16 + 4 = 20 blocks.
    for (uint32_t side = 16; side >= 8; side /= 2)
        for (uint32_t i = 0; i < side * side; i++) chain.push_back(0xFF000000u | (i * 97u & 0xFFFFFF));
    ASSERT_EQ(dxtcodec_WriteDds(Path("a.dds").c_str(), chain.data(), 16, 16, 2, D3DFMT_DXT3), DXTCODEC_OK);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // The target comes first and the source second.
    ASSERT_EQ(dxtcodec_ConvertDds(Path("b.dds").c_str(), Path("a.dds").c_str(), &format), DXTCODEC_OK);
    EXPECT_EQ(format, D3DFMT_DXT1);
    Bytes a = testsupport::ReadFileBytes(Path("a.dds").c_str()), b = testsupport::ReadFileBytes(Path("b.dds").c_str());
    // A DXT3 block has 16 bytes and a DXT1 block 8, so 320 bytes of blocks become 160. Opaque
    // alpha carries nothing that DXT1 would lose.
    ASSERT_EQ(b.size() - DXTCODEC_HEADER_BYTES, (a.size() - DXTCODEC_HEADER_BYTES) / 2);
    // The colour halves are the source's.
    EXPECT_EQ(memcmp(b.data() + DXTCODEC_HEADER_BYTES, a.data() + DXTCODEC_HEADER_BYTES + 8, 8), 0);
    // The number of levels is carried over to the new header.
    EXPECT_EQ(byteorder_GetU32(b.data() + 28), 2u);

    // A DXT1 source: nothing to do, nothing written.
    format = D3DFMT_UNKNOWN;
    // The result is the same code that reading a missing file gives. Here the reported format
    // shows that the source was opened and read.
    EXPECT_EQ(dxtcodec_ConvertDds(Path("c.dds").c_str(), Path("b.dds").c_str(), &format), DXTCODEC_CANNOT_OPEN);
    EXPECT_EQ(format, D3DFMT_DXT1);
    EXPECT_FALSE(file_Exists(Path("c.dds").c_str()));
}

TEST(TexFmt, Descriptions) {
    TexFormatDescription d;
    ASSERT_EQ(texfmt_Describe(D3DFMT_A8R8G8B8, &d), 0);
    EXPECT_EQ(d.redMask, 0xFF0000u);
    EXPECT_EQ(d.alphaShift, 24u);
    EXPECT_EQ(d.bytesPerPixel, 4u);
    ASSERT_EQ(texfmt_Describe(D3DFMT_DXT3, &d), 0);
    EXPECT_EQ(d.format, (uint32_t)D3DFMT_DXT3);
    // A compressed format has no channel masks.
    EXPECT_EQ(d.redMask, 0u);
    // The result is 0 for a described format. This one gives 2, and a null output gives 3.
    EXPECT_EQ(texfmt_Describe(D3DFMT_R5G6B5, &d), 2);
    EXPECT_EQ(texfmt_Describe(D3DFMT_DXT1, nullptr), 3);
    DDSPixelFormat pf{32, DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0x3000};  // no format of these masks
    // The result is not 0 since no format matches, yet the description is still filled from the
    // masks: 0xF00 has four bits and 0x3000 two.
    EXPECT_NE(texfmt_DescribeDds(&pf, &d), 0);
    EXPECT_EQ(d.redBits, 4u);
    EXPECT_EQ(d.alphaBits, 2u);
}

}  // namespace
