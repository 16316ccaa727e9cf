/*
 * Checks the reduction of 32-bit pixels to a palette by an octree, and the colour and pixel
 * lookups that go with it. A quantizer is initialised with a maximum and a bit depth, builds its
 * tree from rows of pixels, and then reports its colour count, which must be read before the
 * palette array is sized. The tests also walk the tree itself and compare its leaves with the
 * palette. The lookups at the end need no quantizer, just a palette or packed rows.
 */
#include "editor/quantize.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Blue is in the low byte and the top byte stays 0: Pixel(10, 20, 30) is 0x000A141E.
uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16; }

TEST(Quantize, ThreeHundredColoursBecomeAtMost256Means) {
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 300; i++) pixels.push_back(Pixel((uint8_t)(i * 7), (uint8_t)(i * 13 + 5), (uint8_t)(i * 29)));
    OctreeQuantizer q;
    quantize_Init(&q, 256, 8);
    // The sizes are rows first, then pixels in a row, then the extra pixels after each row: 15
    // rows of 20 make the 300.
    ASSERT_EQ(quantize_BuildPalette(&q, pixels.data(), 15, 20, 0), 1);
    uint32_t count = quantize_GetColourCount(&q);
    EXPECT_LE(count, 256u);
    EXPECT_GT(count, 100u);
    std::vector<RGBQUAD> palette(count);
    quantize_GetPalette(&q, palette.data());

    // Each entry is the mean of the pixels that fall in its cell: group the
    // pixels by the entry nearest the walk they take, here by recomputing
    // each leaf's sums from the tree.
    uint32_t total = 0;
    std::vector<const OctreeNode*> stack = {q.root};
    size_t leaf = 0;
    std::vector<const OctreeNode*> leaves;
    while (!stack.empty()) {
        const OctreeNode* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        if (n->leaf) {
            leaves.push_back(n);
            continue;
        }
        // The stack hands back the last push first, so pushing child 7 down to child 0 visits
        // child 0 first. The leaves then come in the order of the palette, which the comparison by
        // index below depends on.
        for (int c = 7; c >= 0; c--) stack.push_back(n->children[c]);
    }
    ASSERT_EQ(leaves.size(), count);
    for (const OctreeNode* n : leaves) {
        total += n->pixelCount;
        // The division drops the remainder, so a red sum of 31 over 2 pixels gives 15.
        EXPECT_EQ(palette[leaf].rgbRed, n->red / n->pixelCount);
        EXPECT_EQ(palette[leaf].rgbGreen, n->green / n->pixelCount);
        EXPECT_EQ(palette[leaf].rgbBlue, n->blue / n->pixelCount);
        EXPECT_EQ(palette[leaf].rgbReserved, 0);
        leaf++;
    }
    EXPECT_EQ(total, 300u);  // every pixel in exactly one leaf
    quantize_Free(&q);
    EXPECT_EQ(q.root, nullptr);
}

TEST(Quantize, OneColourTwiceIsOneLeaf) {
    uint32_t pixels[3] = {Pixel(10, 20, 30), 0xDEADBEEF, Pixel(10, 20, 30)};
    OctreeQuantizer q;
    quantize_Init(&q, 256, 8);
    // Two rows of one pixel with one extra each: indexes 0 and 2 are read and index 1 is skipped.
    // Reading it would add a second colour.
    quantize_BuildPalette(&q, pixels, 2, 1, 1);  // the middle pixel is the row's extra
    ASSERT_EQ(quantize_GetColourCount(&q), 1u);
    RGBQUAD entry;
    quantize_GetPalette(&q, &entry);
    EXPECT_EQ(entry.rgbRed, 10);
    EXPECT_EQ(entry.rgbGreen, 20);
    EXPECT_EQ(entry.rgbBlue, 30);
    const OctreeNode* n = q.root;
    // A single colour makes a single chain of nodes, so following whichever child is not null
    // leads to its leaf.
    while (n && !n->leaf) {
        const OctreeNode* next = nullptr;
        for (const OctreeNode* c : n->children) next = c ? c : next;
        n = next;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->pixelCount, 2u);
    quantize_Free(&q);
}

TEST(Quantize, BitsAboveEightWorkAsEightAndNoMaximumEndsTheReduction) {
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 64; i++) pixels.push_back(Pixel((uint8_t)(i * 4), (uint8_t)(255 - i), (uint8_t)(i * 3)));
    OctreeQuantizer a, b;
    quantize_Init(&a, 16, 12);
    quantize_Init(&b, 16, 8);
    EXPECT_EQ(a.bits, 8u);
    quantize_BuildPalette(&a, pixels.data(), 8, 8, 0);
    quantize_BuildPalette(&b, pixels.data(), 8, 8, 0);
    ASSERT_EQ(quantize_GetColourCount(&a), quantize_GetColourCount(&b));
    std::vector<RGBQUAD> pa(quantize_GetColourCount(&a)), pb(pa.size());
    quantize_GetPalette(&a, pa.data());
    quantize_GetPalette(&b, pb.data());
    // Comparing raw bytes covers the order of the entries and rgbReserved too.
    EXPECT_EQ(memcmp(pa.data(), pb.data(), pa.size() * sizeof(RGBQUAD)), 0);
    quantize_Free(&a);
    quantize_Free(&b);
    // A maximum of 0 folds the tree to its root and stops there.
    OctreeQuantizer none;
    quantize_Init(&none, 0, 8);
    quantize_BuildPalette(&none, pixels.data(), 8, 8, 0);
    EXPECT_EQ(quantize_GetColourCount(&none), 1u);
    quantize_Free(&none);
}

TEST(Quantize, NearestColourAndPixels) {
    RGBQUAD palette[12] = {};
    for (int i = 0; i < 12; i++) palette[i] = {(BYTE)(i * 20), (BYTE)(i * 10), (BYTE)(i * 5), 0};
    // Entries 5 and 9 are now equal, so the searches below also show that the lower index wins a
    // tie. RGBQUAD starts with blue, so entry 5 is red 25, green 50, blue 100.
    palette[9] = palette[5];
    EXPECT_EQ(quantize_FindNearestColour(Pixel(25, 50, 100), palette, 12), 5);
    EXPECT_EQ(quantize_FindNearestColour(0xFF000000u | Pixel(26, 51, 101), palette, 12),
              5);  // the top byte is not looked at
    EXPECT_EQ(quantize_FindNearestColour(Pixel(255, 255, 255), palette, 12), 11);
    // With no entries the answer is 0, and the palette may then be null.
    EXPECT_EQ(quantize_FindNearestColour(Pixel(1, 2, 3), nullptr, 0), 0);
    EXPECT_EQ(quantize_FindNearestColour(Pixel(1, 2, 3), palette, 0), 0);

    const uint8_t rows[2][4] = {{0x12, 0x34, 0x56, 0x78}, {0x9A, 0xBC, 0x80, 0x01}};
    // The leftmost pixel is in a byte's high bits. At 4 bits, x = 3 in row 0 is the low half of
    // 0x34, so 4, and x = 2 is the high half, so 3. At 1 bit, x = 0 in row 1 is the top bit of
    // 0x9A, so 1. A depth of 2 is not handled and gives 0, although the bits of 0x12 there are not
    // zero.
    struct Case {
        int x, y, bits;
        uint8_t want;
    } cases[] = {
        {3, 0, 4, 0x4}, {2, 0, 4, 0x3}, {0, 1, 4, 0x9}, {2, 1, 8, 0x80},
        {0, 1, 1, 1},   {7, 0, 1, 0},   {15, 0, 1, 0},  {3, 0, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quantize_GetPixel(c.x, c.y, c.bits, 4, &rows[0][0]), c.want) << c.x << "," << c.y << "@" << c.bits;
}

}  // namespace
