// Octree colour quantizer.
//
// Each colour walks down from the root by one bit of each channel per level
// (the most significant first) to a leaf at the level of the bits per
// channel, which sums the pixels that reach it. While there are more leaves
// than colours wanted, the node made last on the deepest level that still
// has inner nodes folds its children into itself: the colours that differ
// least go first, and each leaf's mean is its palette colour.
//
// Threads: a quantizer belongs to one thread at a time.
#include "editor/quantize.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"

namespace {

constexpr int kNearestStart = 200000;  // above the largest distance, 3 x 255^2

OctreeNode* quantize_CreateNode(OctreeQuantizer* q, uint32_t level) {
    OctreeNode* node = (OctreeNode*)MEM_ALLOC(sizeof(OctreeNode), MEMA_ZERO, "quantization node");
    if (!node) return nullptr;
    if (level == q->bits) {
        node->leaf = 1;
        q->leafCount++;
    } else {
        node->next = q->reducible[level];
        q->reducible[level] = node;
    }
    return node;
}

void quantize_FreeNode(OctreeNode* node) {
    if (!node) return;
    for (OctreeNode* child : node->children) quantize_FreeNode(child);
    MEM_FREE(node);
}

void quantize_Collect(const OctreeNode* node, RGBQUAD* palette, uint32_t* index) {
    if (!node) return;
    if (node->leaf) {
        uint32_t n = node->pixelCount ? node->pixelCount : 1;
        palette[*index] = {(BYTE)(node->blue / n), (BYTE)(node->green / n), (BYTE)(node->red / n), 0};
        (*index)++;
        return;
    }
    for (const OctreeNode* child : node->children) quantize_Collect(child, palette, index);
}

}  // namespace

void quantize_Init(OctreeQuantizer* q, uint32_t maxColours, uint32_t bitsPerChannel) {
    if (!q) return;
    memset(q, 0, sizeof *q);
    q->bits = bitsPerChannel < QUANTIZE_MAX_BITS ? bitsPerChannel : QUANTIZE_MAX_BITS;
    q->maxColours = maxColours;
}

void quantize_Free(OctreeQuantizer* q) {
    if (!q || !q->root) return;
    quantize_FreeNode(q->root);
    q->root = nullptr;
    q->leafCount = 0;
    memset(q->reducible, 0, sizeof q->reducible);
}

/*
================
quantize_AddColour
================
*/
int quantize_AddColour(OctreeQuantizer* q, uint8_t red, uint8_t green, uint8_t blue) {
    OctreeNode** slot = &q->root;
    for (uint32_t level = 0;; level++) {
        if (!*slot && !(*slot = quantize_CreateNode(q, level))) return 0;
        OctreeNode* node = *slot;
        if (node->leaf) {
            node->pixelCount++;
            node->red += red;
            node->green += green;
            node->blue += blue;
            return 1;
        }
        int shift = 7 - (int)level;
        int child = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
        slot = &node->children[child];
    }
}

/*
================
quantize_ReduceTree

A node on a level whose list below is empty has only leaves for children,
so folding them keeps every pixel in exactly one leaf.
================
*/
int quantize_ReduceTree(OctreeQuantizer* q) {
    int level = (int)q->bits - 1;
    while (level > 0 && !q->reducible[level]) level--;
    if (level < 0 || !q->reducible[level]) return 0;
    OctreeNode* node = q->reducible[level];
    q->reducible[level] = node->next;
    node->next = nullptr;
    uint32_t merged = 0;
    for (OctreeNode*& child : node->children) {
        if (!child) continue;
        node->pixelCount += child->pixelCount;
        node->red += child->red;
        node->green += child->green;
        node->blue += child->blue;
        quantize_FreeNode(child);
        child = nullptr;
        merged++;
    }
    node->leaf = 1;
    q->leafCount -= merged;
    q->leafCount++;
    return 1;
}

/*
================
quantize_BuildPalette

A tree that cannot be reduced further (every inner node folded) stops the
reduction, whatever the maximum asks.
================
*/
int quantize_BuildPalette(OctreeQuantizer* q, const void* pixels, int rows, int columns, int extraPerRow) {
    if (!q || !pixels || rows <= 0 || columns <= 0) return 1;
    const uint8_t* p = (const uint8_t*)pixels;
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < columns; x++, p += 4) {
            if (!quantize_AddColour(q, p[2], p[1], p[0])) return 0;
            while (q->leafCount > q->maxColours && quantize_ReduceTree(q)) {}
        }
        if (extraPerRow > 0) p += (size_t)extraPerRow * 4;
    }
    return 1;
}

uint32_t quantize_GetColourCount(const OctreeQuantizer* q) { return q ? q->leafCount : 0; }

void quantize_GetPalette(const OctreeQuantizer* q, RGBQUAD* palette) {
    if (!q || !palette) return;
    uint32_t index = 0;
    quantize_Collect(q->root, palette, &index);
}

uint8_t quantize_GetPixel(int x, int y, int bitsPerPixel, int stride, const uint8_t* data) {
    if (!data) return 0;
    const uint8_t* row = data + (ptrdiff_t)y * stride;
    switch (bitsPerPixel) {
    case 8: return row[x];
    case 4: return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    default: return 0;
    }
}

/*
================
quantize_FindNearestColour
================
*/
int quantize_FindNearestColour(uint32_t colour, const RGBQUAD* palette, int count) {
    if (!palette || count <= 0) return 0;
    int blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    int best = 0, bestDistance = kNearestStart;
    for (int i = 0; i < count; i++) {
        int db = palette[i].rgbBlue - blue, dg = palette[i].rgbGreen - green, dr = palette[i].rgbRed - red;
        int distance = db * db + dg * dg + dr * dr;
        if (distance == 0) return i;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
