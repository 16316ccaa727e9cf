// The game's screenshots read back as pixels: the developer switch
// ORU_DEV_SCREENSHOT_FRAMES writes each as an uncompressed 32-bit TGA.
#pragma once
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row from the top
    uint32_t At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

// A screenshot as the game writes it: an uncompressed 32-bit TGA, rows from
// the bottom unless the descriptor's bit 5 says from the top.
inline bool ReadPicture(const std::string& tga, Picture* out) {
    FILE* f = fopen(tga.c_str(), "rb");
    if (!f) return false;
    uint8_t header[18];
    bool ok = fread(header, 1, sizeof header, f) == sizeof header && header[2] == 2 && header[16] == 32;
    out->width = header[12] | header[13] << 8;
    out->height = header[14] | header[15] << 8;
    ok = ok && out->width > 0 && out->height > 0 && fseek(f, 18 + header[0], SEEK_SET) == 0;
    std::vector<uint8_t> bgra(ok ? (size_t)out->width * (size_t)out->height * 4 : 0);
    ok = ok && fread(bgra.data(), 1, bgra.size(), f) == bgra.size();
    fclose(f);
    if (!ok) return false;
    bool topFirst = (header[17] & 0x20) != 0;
    out->pixels.assign((size_t)out->width * (size_t)out->height, 0);
    for (int row = 0; row < out->height; row++) {
        int y = topFirst ? row : out->height - 1 - row;
        for (int x = 0; x < out->width; x++) {
            const uint8_t* p = &bgra[((size_t)row * (size_t)out->width + (size_t)x) * 4];
            out->pixels[(size_t)y * (size_t)out->width + (size_t)x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        }
    }
    return true;
}

// Channel 0 red, 1 green, 2 blue of a 0xRRGGBB pixel.
inline int Channel(uint32_t p, int c) { return (int)(p >> (16 - 8 * c)) & 255; }

inline size_t DistinctColours(const Picture& p) { return std::set<uint32_t>(p.pixels.begin(), p.pixels.end()).size(); }

}  // namespace testsupport
