// Block-compressed texture decoding (DXT1 to DXT5) to A8R8G8B8, for drivers
// without compressed-texture support and for reading such textures back.
// DXT2 and DXT4 carry premultiplied colour; they decode like DXT3 and DXT5 and
// stay premultiplied, as the card would sample them.
#include <cstring>

#include "platform/d3d8/d3d8.h"

namespace {

uint32_t rgb565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

uint32_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        out |= ((ca * wa + cb * wb) / div) << shift;
    }
    return out;
}

// Decodes the colour half of a block into 16 RGB values (alpha set by the caller);
// transparent marks the DXT1 punch-through entries.
void colourBlock(const uint8_t* b, bool dxt1, uint32_t* rgb, bool* transparent) {
    uint16_t c0 = (uint16_t)(b[0] | (b[1] << 8)), c1 = (uint16_t)(b[2] | (b[3] << 8));
    uint32_t p[4];
    p[0] = rgb565(c0);
    p[1] = rgb565(c1);
    bool four = !dxt1 || c0 > c1;
    if (four) {
        p[2] = mix(p[0], p[1], 2, 1, 3);
        p[3] = mix(p[0], p[1], 1, 2, 3);
    } else {
        p[2] = mix(p[0], p[1], 1, 1, 2);
        p[3] = 0;
    }
    uint32_t bits = (uint32_t)b[4] | ((uint32_t)b[5] << 8) | ((uint32_t)b[6] << 16) | ((uint32_t)b[7] << 24);
    for (int i = 0; i < 16; i++) {
        uint32_t idx = (bits >> (2 * i)) & 3;
        rgb[i] = p[idx];
        transparent[i] = !four && idx == 3;
    }
}

}  // namespace

bool d3d8_DecodeDXT(D3DFORMAT format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb) {
    if (!d3d8_IsDXTFormat(format) || !blocks || !argb || width == 0 || height == 0) return false;
    uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (uint32_t by = 0; by < bh; by++) {
        for (uint32_t bx = 0; bx < bw; bx++) {
            const uint8_t* b = blocks + ((size_t)by * bw + bx) * blockBytes;
            uint32_t alpha[16];
            const uint8_t* colour = b;
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; i++) {
                    uint32_t nib = (b[i / 2] >> ((i & 1) * 4)) & 15;
                    alpha[i] = nib * 17;
                }
                colour = b + 8;
            } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
                uint32_t a[8];
                a[0] = b[0];
                a[1] = b[1];
                if (a[0] > a[1]) {
                    for (int i = 1; i < 7; i++) a[1 + i] = ((7 - i) * a[0] + i * a[1]) / 7;
                } else {
                    for (int i = 1; i < 5; i++) a[1 + i] = ((5 - i) * a[0] + i * a[1]) / 5;
                    a[6] = 0;
                    a[7] = 255;
                }
                uint64_t bits = 0;
                for (int i = 0; i < 6; i++) bits |= (uint64_t)b[2 + i] << (8 * i);
                for (int i = 0; i < 16; i++) alpha[i] = a[(bits >> (3 * i)) & 7];
                colour = b + 8;
            } else {
                for (auto& v : alpha) v = 255;
            }
            uint32_t rgb[16];
            bool transparent[16];
            colourBlock(colour, format == D3DFMT_DXT1, rgb, transparent);
            for (uint32_t i = 0; i < 16; i++) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                if (x >= width || y >= height) continue;
                uint32_t a = transparent[i] ? 0 : alpha[i];
                argb[(size_t)y * width + x] = (a << 24) | rgb[i];
            }
        }
    }
    return true;
}
