// The demo data set's ground pictures and terrain texture lists.
#pragma once
#include <string>

// Writes RUN/textures/*.dds (terrain textures, clouds, sides, decals) and
// RUN/terrain_<climate>_list.txt; 0 when all were written.
int ground_WriteDemo(const std::string& run);
