// The screen's pixels under X, for the dialog module's grab: a program's
// windows as the display shows them, OpenGL views included. Only the
// module's own sources include this (Xlib's names stay out of the rest).
#pragma once
#include <cstdint>
#include <vector>

// Reads width x height pixels from (x, y) of the screen as 0xRRGGBB, rows
// from the top; pixels off the screen are black. 0 when there is no display
// or it cannot be read.
int winxgrab_Screen(int x, int y, int width, int height, std::vector<uint32_t>* pixels);
// Writes pixels (0xRRGGBB, rows from the top) as an uncompressed 32-bit TGA
// with its top row first, through a temporary name renamed over path.
int winxgrab_WriteTga(const char* path, const std::vector<uint32_t>& pixels, int width, int height);
