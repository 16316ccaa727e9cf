// Octree colour quantizer: reduces the colours of a 32-bit picture to a
// palette of at most a given number, and finds a colour's nearest palette
// entry. Pixels are the bytes blue, green, red and one ignored; palette
// entries blue, green, red and 0.
#pragma once
#include <cstdint>

#include "platform/win32/wingdi.h"

constexpr int QUANTIZE_LEVELS = 9;  // levels 0 .. 8
constexpr uint32_t QUANTIZE_MAX_BITS = 8;

struct OctreeNode {
    uint8_t leaf;
    uint32_t pixelCount;
    uint32_t red, green, blue;  // sums of the pixels it holds
    OctreeNode* children[8];    // by (red bit << 2) | (green bit << 1) | blue bit
    OctreeNode* next;           // in its level's reducible list
};

struct OctreeQuantizer {
    OctreeNode* root;
    uint32_t leafCount;
    OctreeNode* reducible[QUANTIZE_LEVELS];
    uint32_t maxColours;
    uint32_t bits;  // per channel, at most 8
};

void quantize_Init(OctreeQuantizer* q, uint32_t maxColours, uint32_t bitsPerChannel);
void quantize_Free(OctreeQuantizer* q);
// Adds every pixel of rows x columns, skipping extra pixels after each row,
// and reduces the tree to the maximum. 0 when a node could not be made (the
// colours added until then stay).
int quantize_BuildPalette(OctreeQuantizer* q, const void* pixels, int rows, int columns, int extraPerRow);
int quantize_AddColour(OctreeQuantizer* q, uint8_t red, uint8_t green, uint8_t blue);
// Folds the newest inner node of the deepest level into a leaf; 0 when none is left.
int quantize_ReduceTree(OctreeQuantizer* q);
uint32_t quantize_GetColourCount(const OctreeQuantizer* q);
// One entry per leaf, depth first with children 0 to 7, each the mean of its pixels.
void quantize_GetPalette(const OctreeQuantizer* q, RGBQUAD* palette);
// A pixel of a 8, 4 or 1 bit picture; 0 for another depth.
uint8_t quantize_GetPixel(int x, int y, int bitsPerPixel, int stride, const uint8_t* data);
// The first entry nearest the colour's three low bytes (blue, green, red) in
// the sum of squared differences; 0 for a count of 0 (nothing is read).
int quantize_FindNearestColour(uint32_t colour, const RGBQUAD* palette, int count);
