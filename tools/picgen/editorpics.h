// The editor's pictures: the toolbar's 16 x 16 button pictures, the audio
// browser's tree pictures, the program icon and the splash picture, as
// 24-bit BMP files in DATA/editor/.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes every editor picture into data/editor; 0 written, 1 a file cannot be written.
int editorpics_WriteDemo(const std::string& data);
// A 24-bit BMP of width x height pixels (0xRRGGBB, rows from the top); 0
// written, 1 not.
int editorpics_WriteBmp(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb);
