// Block-compressed textures: decoding DXT1 to DXT5 to A8R8G8B8, for drivers
// without compressed-texture support and for reading such textures back,
// and encoding A8R8G8B8 to DXT1 or DXT3 for the editor's texture codec.
// DXT2 and DXT4 carry premultiplied colour; they decode like DXT3 and DXT5 and
// stay premultiplied, as the card would sample them.
//
// One decoder serves both users; the arithmetic it widens and blends with
// is a parameter: the device's, and the editor codec's.
#include <cstring>

#include "platform/d3d8/d3d8.h"

namespace {

// The device's widening: the field's top bits repeat below it.
uint32_t rgb565(uint16_t c) {
    uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // A field of 31 becomes 248 | 7 = 255 and a field of 16 becomes 128 | 4 = 132, so the full
    // range of a byte is reached without a division.
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}

// Blends the low three bytes separately and rounds down; the top byte comes out zero. The weights
// must add up to div, or a channel could pass 255 and spill into its neighbour. With weights 2, 1
// and div 3, channels 255 and 0 give 510 / 3 = 170.
uint32_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        out |= ((ca * wa + cb * wb) / div) << shift;
    }
    return out;
}

// The codec's widening of a sum of fields: trunc(sum x 255 / max) in double.
uint32_t widen(uint32_t sum, uint32_t max) { return (uint32_t)((double)sum * 255.0 / (double)max); }

// The codec's palette entry from weighted fields of colour0 and colour1.
uint32_t codecEntry(uint16_t c0, uint16_t c1, uint32_t w0, uint32_t w1, uint32_t div) {
    uint32_t r = ((c0 >> 11) & 31) * w0 + ((c1 >> 11) & 31) * w1;
    uint32_t g = ((c0 >> 5) & 63) * w0 + ((c1 >> 5) & 63) * w1;
    uint32_t b = (c0 & 31) * w0 + (c1 & 31) * w1;
    // The weighted sum is widened first and divided afterwards, so it truncates twice. Fields 31
    // and 0 with weights 2 and 1 give 62, widened to 510, then 170. Until the division these
    // values can exceed a byte, so packing has to come last. An unblended field of 16 gives 131
    // here, against 132 from rgb565.
    uint32_t wr = widen(r, 31), wg = widen(g, 63), wb = widen(b, 31);
    if (div == 3) {
        wr /= 3;
        wg /= 3;
        wb /= 3;
    } else if (div == 2) {
        wr >>= 1;
        wg >>= 1;
        wb >>= 1;
    }
    return (wr << 16) | (wg << 8) | wb;
}

// Decodes the colour half of a block into 16 ARGB values with alpha 255 (the
// caller replaces it); transparent marks the DXT1 punch-through entries.
void colourBlock(const uint8_t* b, bool dxt1, int arithmetic, uint32_t* argb, bool* transparent) {
    uint16_t c0 = (uint16_t)(b[0] | (b[1] << 8)), c1 = (uint16_t)(b[2] | (b[3] << 8));
    uint32_t p[4];
    // In DXT1 the order of the packed end points selects the mode: c0 > c1 means four colours,
    // otherwise three colours and a transparent entry. The other formats use four colours whatever
    // the order.
    bool four = !dxt1 || c0 > c1;
    if (arithmetic == D3D8_DXT_CODEC) {
        p[0] = codecEntry(c0, c1, 1, 0, 1);
        p[1] = codecEntry(c0, c1, 0, 1, 1);
        p[2] = four ? codecEntry(c0, c1, 2, 1, 3) : codecEntry(c0, c1, 1, 1, 2);
        // The codec's transparent entry has alpha 0 but keeps green and blue at 255, whereas the
        // device's is zero throughout.
        p[3] = four ? codecEntry(c0, c1, 1, 2, 3) : 0x0000FFFFu;
    } else {
        p[0] = rgb565(c0);
        p[1] = rgb565(c1);
        p[2] = four ? mix(p[0], p[1], 2, 1, 3) : mix(p[0], p[1], 1, 1, 2);
        p[3] = four ? mix(p[0], p[1], 1, 2, 3) : 0;
    }
    // Two bits per pixel, row by row from the top left, with pixel 0 in the lowest bits.
    uint32_t bits = (uint32_t)b[4] | ((uint32_t)b[5] << 8) | ((uint32_t)b[6] << 16) | ((uint32_t)b[7] << 24);
    for (int i = 0; i < 16; i++) {
        uint32_t idx = (bits >> (2 * i)) & 3;
        transparent[i] = !four && idx == 3;
        argb[i] = transparent[i] ? p[3] : (0xFF000000u | p[idx]);
    }
}

// ---- encoding ----

uint16_t pack565(uint32_t c) {
    uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // The low bits are cut off, not rounded, and the top byte of c is ignored: 0xFF8040 packs to
    // 0xFC08.
    return (uint16_t)((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

int channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); }

// Squared distance over red, green and blue; alpha does not count. The largest result is 3 x 255 x
// 255 = 195075, well within an int.
int distance2(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int x = channel(a, shift) - channel(b, shift);
        d += x * x;
    }
    return d;
}

// The squared error of the 16 pixels against the palette of two end points.
long long paletteError(const uint32_t* pixels, uint32_t a, uint32_t b) {
    // The trial palette is always the four-colour one and works on 8-bit channels, before any
    // rounding to 565. Swapping a and b only swaps the entries, so the error does not depend on
    // their order.
    uint32_t p[4] = {a, b, 0, 0};
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t ca = (uint32_t)channel(a, shift), cb = (uint32_t)channel(b, shift);
        p[2] |= ((2 * ca + cb) / 3) << shift;
        p[3] |= ((ca + 2 * cb) / 3) << shift;
    }
    long long sum = 0;
    for (int i = 0; i < 16; i++) {
        int best = distance2(pixels[i], p[0]);
        for (int e = 1; e < 4; e++) {
            int d = distance2(pixels[i], p[e]);
            if (d < best) best = d;
        }
        sum += best;
    }
    return sum;
}

// The value must lie in 0..255: it is not masked, so a larger one would run into the next channel.
uint32_t withChannel(uint32_t c, int shift, int value) { return (c & ~(0xFFu << shift)) | ((uint32_t)value << shift); }

// Writes the 8 bytes low byte first, the layout colourBlock reads. The end points are stored in
// the order given, so the caller decides which DXT1 mode the block gets.
void putColourBlock(uint8_t* out, uint16_t c0, uint16_t c1, uint32_t indices) {
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    for (int i = 0; i < 4; i++) out[4 + i] = (uint8_t)(indices >> (8 * i));
}

// Compares raw fields without scaling them to a common range, so green weighs more: a full green
// difference adds 63 x 63 = 3969, a full red or blue one 31 x 31 = 961.
int fieldDistance(uint16_t a, uint16_t b) {
    int dr = ((a >> 11) & 31) - ((b >> 11) & 31), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
    return dr * dr + dg * dg + db * db;
}

/*
The end points of three or more colours: the pair whose channel differences
make the largest product, then each channel in which they differ searched in
steps of 4 within 16 either side, for the palette nearest the pixels.
*/
void encodeMany(const uint32_t* pixels, const uint32_t* colours, int count, uint8_t* out) {
    uint32_t a = colours[0], b = colours[1];
    long long bestProduct = -1;
    for (int i = 0; i < count; i++) {
        for (int j = i + 1; j < count; j++) {
            long long product = 1;
            for (int shift = 0; shift <= 16; shift += 8) {
                int d = channel(colours[i], shift) - channel(colours[j], shift);
                // An equal channel counts as 1 so that it does not cancel the others: differences
                // of 10, 0 and 5 score 50. On a tie the earlier pair stays.
                product *= d == 0 ? 1 : (d < 0 ? -d : d);
            }
            if (product > bestProduct) {
                bestProduct = product;
                a = colours[i];
                b = colours[j];
            }
        }
    }
    // The channels are searched one after another, not jointly: green is tried with the blue
    // values already chosen, and red with both. Each channel costs at most 9 x 9 palette trials.
    for (int shift = 0; shift <= 16; shift += 8) {  // blue, green, red
        int va = channel(a, shift), vb = channel(b, shift);
        if (va == vb) continue;
        // The window is clamped at 0 by moving its start, and at 255 by cutting its end: 100 tries
        // 84 to 116, 10 tries 0 to 32, and 250 tries 234 to 254.
        int startA = va - 16 > 0 ? va - 16 : 0, endA = startA + 32 < 255 ? startA + 32 : 255;
        int startB = vb - 16 > 0 ? vb - 16 : 0, endB = startB + 32 < 255 ? startB + 32 : 255;
        long long best = 1LL << 62;
        int bestA = va, bestB = vb;
        for (int ca = startA; ca <= endA; ca += 4) {
            for (int cb = startB; cb <= endB; cb += 4) {
                long long e = paletteError(pixels, withChannel(a, shift, ca), withChannel(b, shift, cb));
                if (e < best) {
                    best = e;
                    bestA = ca;
                    bestB = cb;
                }
            }
        }
        a = withChannel(a, shift, bestA);
        b = withChannel(b, shift, bestB);
    }
    uint16_t e0 = pack565(a), e1 = pack565(b);
    // The larger packed value goes first so that a DXT1 decoder picks the four-colour mode, which
    // the two blended entries below assume.
    uint16_t c0 = e0 > e1 ? e0 : e1, c1 = e0 > e1 ? e1 : e0;
    uint16_t p[4] = {c0, c1, 0, 0};
    uint32_t f0[3] = {(uint32_t)(c0 >> 11) & 31, (uint32_t)(c0 >> 5) & 63, (uint32_t)c0 & 31};
    uint32_t f1[3] = {(uint32_t)(c1 >> 11) & 31, (uint32_t)(c1 >> 5) & 63, (uint32_t)c1 & 31};
    p[2] = (uint16_t)(((2 * f0[0] + f1[0]) / 3) << 11 | ((2 * f0[1] + f1[1]) / 3) << 5 | (2 * f0[2] + f1[2]) / 3);
    p[3] = (uint16_t)(((f0[0] + 2 * f1[0]) / 3) << 11 | ((f0[1] + 2 * f1[1]) / 3) << 5 | (f0[2] + 2 * f1[2]) / 3);
    uint32_t indices = 0;
    for (int i = 0; i < 16; i++) {
        uint16_t v = pack565(pixels[i]);
        // The strict comparison below keeps the lowest index on a tie. If both end points pack to
        // the same value, all four entries are equal and every pixel gets index 0, so the
        // transparent index 3 of the three-colour mode is not used.
        int best = fieldDistance(v, p[0]), index = 0;
        for (int e = 1; e < 4; e++) {
            int d = fieldDistance(v, p[e]);
            if (d < best) {
                best = d;
                index = e;
            }
        }
        indices |= (uint32_t)index << (2 * i);
    }
    putColourBlock(out, c0, c1, indices);
}

}  // namespace

// Returns false before writing anything if an argument is unusable. Otherwise blocks must hold
// every block, partial ones included, row by row without padding, and argb must have room for
// width x height pixels.
bool d3d8_DecodeDXTWith(D3DFORMAT format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb,
                        int arithmetic) {
    if (!d3d8_IsDXTFormat(format) || !blocks || !argb || width == 0 || height == 0) return false;
    uint32_t blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
    // Rounds up to whole blocks: a 5 x 5 picture takes 2 x 2 blocks.
    uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (uint32_t by = 0; by < bh; by++) {
        for (uint32_t bx = 0; bx < bw; bx++) {
            const uint8_t* b = blocks + ((size_t)by * bw + bx) * blockBytes;
            uint32_t alpha[16];
            const uint8_t* colour = b;
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; i++) {
                    uint32_t nib = (b[i / 2] >> ((i & 1) * 4)) & 15;
                    // The device spreads 0..15 over 0..255 (15 x 17 = 255), while the codec only
                    // shifts, so its highest alpha is 240.
                    alpha[i] = arithmetic == D3D8_DXT_CODEC ? nib << 4 : nib * 17;
                }
                colour = b + 8;
            } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
                uint32_t a[8];
                a[0] = b[0];
                a[1] = b[1];
                // The order of the two alphas selects the ramp. 200 then 100 gives six steps
                // between them, the first (6 x 200 + 100) / 7 = 185. 100 then 200 gives four
                // steps, 120, 140, 160 and 180, plus fixed 0 and 255. Equal values take the second
                // form.
                if (a[0] > a[1]) {
                    for (int i = 1; i < 7; i++) a[1 + i] = ((7 - i) * a[0] + i * a[1]) / 7;
                } else {
                    for (int i = 1; i < 5; i++) a[1 + i] = ((5 - i) * a[0] + i * a[1]) / 5;
                    a[6] = 0;
                    a[7] = 255;
                }
                // The sixteen 3-bit indices straddle byte boundaries, so the six bytes are joined
                // into one 48-bit value first.
                uint64_t bits = 0;
                for (int i = 0; i < 6; i++) bits |= (uint64_t)b[2 + i] << (8 * i);
                for (int i = 0; i < 16; i++) alpha[i] = a[(bits >> (3 * i)) & 7];
                colour = b + 8;
            } else {
                for (auto& v : alpha) v = 255;
            }
            uint32_t pixel[16];
            bool transparent[16];
            colourBlock(colour, format == D3DFMT_DXT1, arithmetic, pixel, transparent);
            for (uint32_t i = 0; i < 16; i++) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Blocks on the right and bottom edges can reach past the picture; those pixels
                // are dropped.
                if (x >= width || y >= height) continue;
                // A transparent pixel keeps its palette value, alpha 0 included; the others take
                // the alpha decoded above.
                argb[(size_t)y * width + x] = transparent[i] ? pixel[i] : (alpha[i] << 24) | (pixel[i] & 0xFFFFFF);
            }
        }
    }
    return true;
}

bool d3d8_DecodeDXT(D3DFORMAT format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb) {
    return d3d8_DecodeDXTWith(format, blocks, width, height, argb, D3D8_DXT_DEVICE);
}

/*
================
d3d8_EncodeDXTBlock
================
*/
void d3d8_EncodeDXTBlock(const uint32_t pixels[16], bool dxt3, uint8_t* out) {
    // A DXT3 block is 16 bytes, alpha first, and a DXT1 block is 8. Alpha keeps its top four bits,
    // leftmost pixel in the lowest nibble: 0x8F is stored as 8, which the device arithmetic reads
    // back as 136. For DXT1 alpha is ignored and the block decodes as opaque.
    if (dxt3) {
        for (int row = 0; row < 4; row++) {
            uint32_t bits = 0;
            for (int c = 0; c < 4; c++) bits |= (pixels[row * 4 + c] >> 28) << (4 * c);
            out[row * 2] = (uint8_t)bits;
            out[row * 2 + 1] = (uint8_t)(bits >> 8);
        }
        out += 8;
    }
    // The distinct colours, alpha aside, in the order they first appear.
    uint32_t colours[16];
    int count = 0;
    for (int i = 0; i < 16; i++) {
        uint32_t c = pixels[i] & 0xFFFFFF;
        bool seen = false;
        for (int j = 0; j < count && !seen; j++) seen = colours[j] == c;
        if (!seen) colours[count++] = c;
    }
    if (count == 1) {
        // One colour needs no search. A nonzero c0 is stored above a zero c1, with every index 0.
        // Black would make both end points equal, so it is stored as the second end point under
        // 0xFFFF, with every index 1.
        uint16_t c0 = pack565(colours[0]);
        if (c0 == 0)
            putColourBlock(out, 0xFFFF, 0, 0x55555555u);
        else
            putColourBlock(out, c0, 0, 0);
        return;
    }
    if (count == 2) {
        // Each pixel matches one of the two colours exactly. The end points stay in order of
        // appearance, which may select the three-colour mode in DXT1; that does no harm, since
        // indices 0 and 1 mean the end points in both modes.
        uint32_t indices = 0;
        for (int i = 0; i < 16; i++)
            if (distance2(pixels[i], colours[1]) <= distance2(pixels[i], colours[0])) indices |= 1u << (2 * i);
        putColourBlock(out, pack565(colours[0]), pack565(colours[1]), indices);
        return;
    }
    encodeMany(pixels, colours, count, out);
}

bool d3d8_EncodeDXT(D3DFORMAT format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* blocks) {
    if ((format != D3DFMT_DXT1 && format != D3DFMT_DXT3) || !argb || !blocks || width == 0 || height == 0) return false;
    bool dxt3 = format == D3DFMT_DXT3;
    uint32_t blockBytes = dxt3 ? 16 : 8;
    uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (uint32_t by = 0; by < bh; by++) {
        for (uint32_t bx = 0; bx < bw; bx++) {
            // Positions outside the picture stay zero and are encoded as black pixels, so they
            // count among the block's colours. The second block of a white 5 x 4 picture therefore
            // holds two colours, white and black.
            uint32_t pixels[16] = {};
            for (uint32_t i = 0; i < 16; i++) {
                uint32_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                if (x < width && y < height) pixels[i] = argb[(size_t)y * width + x];
            }
            d3d8_EncodeDXTBlock(pixels, dxt3, blocks + ((size_t)by * bw + bx) * blockBytes);
        }
    }
    return true;
}
