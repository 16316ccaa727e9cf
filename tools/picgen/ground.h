// The demo data set's ground pictures and terrain texture lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes RUN/textures/*.dds (terrain textures, clouds, sides, decals) and
// RUN/terrain_<climate>_list.txt; 0 when all were written.
int ground_WriteDemo(const std::string& run);

// Helpers the picture writers share: a packed colour (each channel clamped to
// 0..255), a hash of (x, y, seed) in 0..255, and a square picture with its
// mip chain written as a DDS file (false when it could not be written).
uint32_t ground_Argb(int a, int r, int g, int b);
int ground_Hash(int x, int y, int seed);
bool ground_WriteDDS(const std::string& path, const std::vector<uint32_t>& px, int side);
