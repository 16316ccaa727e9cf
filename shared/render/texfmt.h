// Descriptions of pixel formats: masks, shifts, bit counts and bytes per
// pixel of a Direct3D format or of a DDS file's pixel-format block.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct DDSPixelFormat;

struct TexFormatDescription {
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t redShift, greenShift, blueShift, alphaShift;
    uint32_t redBits, greenBits, blueBits, alphaBits;
    uint32_t bytesPerPixel;
    uint32_t format;
};

// A8R8G8B8 in full, DXT1, DXT3 and DXT5 by their format alone; 2 for
// another format, 3 for a null description.
int texfmt_Describe(D3DFORMAT format, TexFormatDescription* description);
// The format of the block, or, when it maps to none, the bit counts of its masks.
int texfmt_DescribeDds(const DDSPixelFormat* pixelFormat, TexFormatDescription* description);
