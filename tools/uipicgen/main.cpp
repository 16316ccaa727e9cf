// uipicgen: draws the window toolkit's interface pictures (frame pieces,
// button and check box strips, arrow buttons, the message box background,
// folder icons, cursors, the campaigns' maps and the icons of the tables' units,
// buildings, upgrades, spells and items, each a symbol of its kind) from a
// table into 32-bit TGA files through the game's own writer. Nothing is
// random: the shapes are fixed figures on a fixed grid, so a build writes the
// same bytes each time.
//
//   uipicgen TABLE DATA   writes DATA/textures/interface/*.tga; exit 0 written,
//                         1 a file cannot be written or a line is bad, 2 bad usage
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/tload.h"

namespace {

// Bounds the two numbers of a table line before the frame count multiplies the height, so a strip6
// line of height 1024 still makes a picture of 6144 rows.
constexpr int kMaxSide = 1024;  // the options window is 800 wide
constexpr int kCursorSide = 32;

// Pixels lie row by row from the top, each as 0xAARRGGBB. The size is fixed when the picture is
// made, and px always holds w * h values.
struct Picture {
    std::vector<uint32_t> px;
    int w, h;
    Picture(int width, int height, uint32_t fill) : px((size_t)width * height, fill), w(width), h(height) {}
    // Pixels outside the picture are dropped without a word. The drawing code relies on this:
    // cursor shapes, hills and bevels may run past an edge without checks of their own.
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    // x1 and y1 are exclusive, so neighbouring fills can share a coordinate without overlapping,
    // and a range whose end is not above its start draws nothing.
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) Set(x, y, c);
    }
};

// A colour's RGB scaled by percent, its alpha kept.
uint32_t Shade(uint32_t c, int percent) {
    // Each channel is capped before it is shifted back, or the excess would spill into the next
    // one: 200 at 140 percent gives 280, which becomes 255.
    auto part = [&](int shift) {
        int v = (int)((c >> shift) & 0xFF) * percent / 100;
        return (uint32_t)(v > 255 ? 255 : v) << shift;
    };
    return (c & 0xFF000000u) | part(16) | part(8) | part(0);
}

// A bevelled panel: light top-left edge, dark bottom-right edge.
void Panel(Picture& p, int x0, int y0, int x1, int y1, uint32_t face, uint32_t edge, bool sunken) {
    p.Fill(x0, y0, x1, y1, face);
    // A sunken panel only swaps the two edge tones. With an edge channel of 200 a raised panel has
    // 200 above and left and 100 below and right; a sunken one has the reverse.
    uint32_t light = sunken ? Shade(edge, 50) : edge, dark = sunken ? edge : Shade(edge, 50);
    for (int x = x0; x < x1; x++) {
        p.Set(x, y0, light);
        p.Set(x, y1 - 1, dark);
    }
    // The sides come after the top and bottom and so own the corners: the bottom-left pixel ends
    // light and the top-right one dark.
    for (int y = y0; y < y1; y++) {
        p.Set(x0, y, light);
        p.Set(x1 - 1, y, dark);
    }
}

// The four states of a button: normal, pressed, hover, disabled.
const int kStateShade[6] = {100, 70, 135, 55, 0, 0};

// Stacks the frames downwards, so the picture must be four frame heights tall. Frame 1 is the one
// drawn sunken, and frame 3 dims its edge to 60 percent as well as its face to 55.
void Strip4(Picture& p, int frameHeight, uint32_t face, uint32_t edge) {
    for (int f = 0; f < 4; f++)
        Panel(p, 0, f * frameHeight, p.w, (f + 1) * frameHeight, Shade(face, kStateShade[f]),
              f == 3 ? Shade(edge, 60) : edge, f == 1);
}

// Normal, hover, disabled; then the same three checked (a mark in the middle).
void Strip6(Picture& p, int frameHeight, uint32_t face, uint32_t mark) {
    // Indexed by f % 3, so a checked frame has the same face shade as its unchecked partner three
    // frames above.
    const int shade[3] = {100, 140, 55};
    for (int f = 0; f < 6; f++) {
        int y0 = f * frameHeight;
        Panel(p, 0, y0, p.w, y0 + frameHeight, Shade(face, shade[f % 3]), Shade(mark, 70), true);
        // The mark fills the middle half of the frame in both directions: in a 16 x 16 frame it
        // covers pixels 4 to 11. It takes the frame's own shade, so it brightens on hover and dims
        // when disabled.
        if (f >= 3)
            p.Fill(p.w / 4, y0 + frameHeight / 4, p.w * 3 / 4, y0 + frameHeight * 3 / 4, Shade(mark, shade[f % 3]));
    }
}

// Draws the button strip first and lays a triangle over each frame. The triangle is measured from
// the picture's width alone, so the frames are expected to be about square.
void Arrow(Picture& p, int frameHeight, uint32_t face, uint32_t mark, bool up) {
    Strip4(p, frameHeight, face, mark);
    for (int f = 0; f < 4; f++) {
        int y0 = f * frameHeight, side = p.w;
        // Row 0 is the tip, and the rows widen by two pixels every second step. For a width of 16
        // there are six rows, 2, 2, 4, 4, 6 and 6 pixels wide; an up arrow has them at y 4 to 9 of
        // the frame, a down arrow at 12 back to 7.
        for (int r = 0; r < side / 2 - 2; r++) {
            int y = up ? y0 + side / 4 + r : y0 + side * 3 / 4 - r;
            for (int x = side / 2 - r / 2 - 1; x <= side / 2 + r / 2; x++) p.Set(x, y, Shade(mark, kStateShade[f]));
        }
    }
}

// An arrow pointer from the hot spot, or a ring round it for centred cursors.
Picture Cursor(int hotX, int hotY, uint32_t colour, uint32_t outline) {
    Picture p(kCursorSide, kCursorSide, 0);
    // A hot spot from 5 to 26 on both axes counts as centred and gets the ring; one nearer to any
    // border gets the arrow.
    bool centred = hotX > 4 && hotX < kCursorSide - 5 && hotY > 4 && hotY < kCursorSide - 5;
    for (int y = 0; y < kCursorSide; y++)
        for (int x = 0; x < kCursorSide; x++) {
            int dx = x - hotX, dy = y - hotY;
            bool inside, edge;
            if (centred) {
                // Squared distances avoid a root: the ring runs from radius 8 to 12, the one-pixel
                // cross reaches 14, and the outline covers 7 to 13 wherever the colour itself does
                // not.
                int d = dx * dx + dy * dy;
                inside = (d >= 64 && d <= 144) || (dx == 0 && dy * dy <= 196) || (dy == 0 && dx * dx <= 196);
                edge = d >= 49 && d <= 169;
            } else {
                // The absolute values mirror the wedge into all four quadrants, and a hot spot in
                // a corner leaves just one of them inside the picture. From hot spot (0, 0) the
                // pixel (8, 8) is inside, while (10, 4) fails the slope test and falls in the
                // outline.
                int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                inside = ax + ay < 18 && ax <= ay * 2 && ay <= ax * 2 + 1;
                edge = ax + ay < 20 && ax <= ay * 2 + 2 && ay <= ax * 2 + 3;
            }
            if (inside)
                p.Set(x, y, colour);
            else if (edge)
                p.Set(x, y, outline);
        }
    return p;
}

void Folder(Picture& p, uint32_t face, uint32_t edge) {
    // The caller hands over a picture filled with the face colour, so it is cleared to transparent
    // first. At a height of 32 the body then takes rows 8 to 30 and the tab rows 4 to 7 of the
    // left half.
    p.Fill(0, 0, p.w, p.h, 0);
    Panel(p, 1, p.h / 4, p.w - 1, p.h - 1, face, edge, false);
    p.Fill(1, p.h / 8, p.w / 2, p.h / 4, face);
}

// A triangle wave of the period and amplitude at t, in whole pixels.
int Wave(int t, int period, int amplitude) {
    // The second modulo brings a negative t into range. The period must not be 0. With period 46
    // and amplitude 10 the wave is -10 at t = 0, 0 at t = 12 and 10 at t = 23, then falls again.
    int phase = ((t % period) + period) % period, half = period / 2;
    int rise = phase < half ? phase : period - phase;
    return half > 0 ? rise * 2 * amplitude / half - amplitude : 0;
}

// A campaign map: land in the first colour against a sea along the right
// and top edges, the coast, a few hills and a winding road in the second
// colour, and a border. A small congruential generator seeded by the size
// places the hills, so every build draws the same map.
void CampaignMap(Picture& p, uint32_t land, uint32_t ink) {
    const uint32_t sea = 0xFF5E7E98u, shallows = 0xFF86A2B4u;
    for (int y = 0; y < p.h; y++) {
        // Two waves of unrelated periods are added so that the coast does not visibly repeat. At a
        // width of 320 the east coast swings round x = 224 by up to 20 and 3 pixels.
        int east = p.w * 7 / 10 + Wave(y, 46, p.w / 16) + Wave(y, 17, 3);
        for (int x = 0; x < p.w; x++) {
            int north = p.h / 10 + Wave(x, 38, p.h / 30) + Wave(x, 13, 2);
            // The nearer of the two coasts decides. The bands below follow from it: -5 is open
            // sea, -4 to -1 shallows, 0 and 1 the dark coast line, and 2 or more land.
            int inland = std::min(east - x, y - north);  // pixels from the coast, negative at sea
            uint32_t c = inland < -4 ? sea : inland < 0 ? shallows : inland < 2 ? Shade(ink, 80) : land;
            // Faint field strokes keep the land from looking flat.
            if (inland >= 2 && (x * 3 + y * 5) % 23 == 0) c = Shade(land, 92);
            p.Set(x, y, c);
        }
    }
    // The hills depend on nothing but the size, so two maps of equal size have their hills in the
    // same places, whatever their colours.
    uint32_t seed = (uint32_t)(p.w * 7919 + p.h);
    auto next = [&seed](int range) {
        // The product is meant to wrap, which is well defined for unsigned values. The result is
        // taken from the upper 16 bits because the low bits of such a generator repeat after a few
        // steps.
        seed = seed * 1103515245u + 12345u;
        // A range of 0, as p.w * 6 / 10 gives for a width of 1, is treated as 1 so that the
        // remainder never divides by zero.
        return (int)((seed >> 16) % (uint32_t)(range > 0 ? range : 1));
    };
    for (int i = 0; i < 14; i++) {
        // The three draws happen in this order for each hill. Another call of next, or a different
        // order, moves every hill after it and so changes the written pictures.
        int cx = 8 + next(p.w * 6 / 10), cy = p.h / 6 + next(p.h * 3 / 4), size = 3 + next(4);
        // Two strokes start 2 * size apart and climb one pixel a step until they meet at (cx, cy -
        // size), which makes an open peak.
        for (int k = 0; k <= size; k++) {
            p.Set(cx - size + k, cy - k, ink);
            p.Set(cx + size - k, cy - k, ink);
        }
    }
    // The road from the south-west corner towards the north-east, dashed.
    for (int y = p.h - 4; y > p.h / 6; y--) {
        // The straight part crosses half the width over the full height, and the wave bends it by
        // up to 9 pixels. Integer division by 3 below turns it into dashes of three rows drawn and
        // three left out.
        int x = (p.h - y) * p.w / 2 / p.h + 10 + Wave(y, 60, 9);
        if ((y / 3) % 2 == 0) {
            p.Set(x, y, Shade(ink, 70));
            p.Set(x + 1, y, Shade(ink, 70));
        }
    }
    // The border comes last so that it covers sea, hills and road where they reach the edge.
    for (int x = 0; x < p.w; x++)
        for (int t = 0; t < 2; t++) {
            p.Set(x, t, ink);
            p.Set(x, p.h - 1 - t, ink);
        }
    for (int y = 0; y < p.h; y++)
        for (int t = 0; t < 2; t++) {
            p.Set(t, y, ink);
            p.Set(p.w - 1 - t, y, ink);
        }
}

// The symbols of the icons: each drawn into a mask on a 32 x 32 grid (the
// picture's side scaled to it), a cell holding the paint it takes. Kinds of
// thing get shapes a player knows at a glance (a sword for a fighter, a bow
// for an archer, a house for a hall, a flame for a fire spell), so that no
// button reads as letters or as a flat square.
enum Paint : uint8_t { kEmpty = 0, kInk = 1, kMetal = 2, kWood = 3, kGold = 4, kSkin = 5 };

// Holds which paint each pixel takes, not its colour; Symbol turns cells into colours afterwards.
// Both axes use the scale taken from the width, so a picture taller than wide has spare rows below
// the grid. Symbol may change scale and origin before anything is drawn, to place a badge.
struct Mask {
    int w, h;
    double scale, ox, oy;  // grid units to pixels, and where the grid's origin falls
    std::vector<uint8_t> cell;
    Mask(int width, int height)
        : w(width), h(height), scale(width / 32.0), ox(0), oy(0), cell((size_t)width * height) {}
    // Sets every pixel whose centre, in grid units, passes the test.
    template <class Inside>
    void Paint(uint8_t paint, Inside inside) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The 0.5 tests the pixel's centre. In a picture 64 wide the scale is 2, so pixel
                // 0 is tested at 0.25 and pixel 63 at 31.75 grid units.
                double gx = ((x + 0.5) - ox) / scale, gy = ((y + 0.5) - oy) / scale;
                // A later shape replaces an earlier one, so the order of calls is the stacking
                // order, and painting kEmpty cuts a hole.
                if (inside(gx, gy)) cell[(size_t)y * w + x] = paint;
            }
    }
    void Disc(uint8_t p, double cx, double cy, double r) {
        Paint(p, [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }
    void Ellipse(uint8_t p, double cx, double cy, double rx, double ry) {
        Paint(p, [&](double x, double y) {
            // Both radii are divided by and must not be 0.
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
        });
    }
    void Ring(uint8_t p, double cx, double cy, double r0, double r1) {
        Paint(p, [&](double x, double y) {
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d >= r0 * r0 && d <= r1 * r1;
        });
    }
    void Rect(uint8_t p, double x0, double y0, double x1, double y1) {
        Paint(p, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void Line(uint8_t p, double x0, double y0, double x1, double y1, double width) {
        double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        Paint(p, [&](double x, double y) {
            // t is the nearest point along the segment, held to 0..1. The ends are therefore
            // round, and a line of no length becomes a disc.
            double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
            // width is the full thickness, so the squared distance is compared with the square of
            // its half.
            return ex * ex + ey * ey <= width * width / 4;
        });
    }
    // A polygon of n corners (x, y pairs), filled by the even-odd rule.
    void Poly(uint8_t p, std::initializer_list<double> xy) {
        std::vector<double> v(xy);
        size_t n = v.size() / 2;
        Paint(p, [&](double x, double y) {
            bool in = false;
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                double xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
                // The first test is true only if the two corners lie on different sides of y, so
                // yj - yi cannot be 0 in the division. Counting a corner on one side only keeps a
                // ray through it from being counted twice.
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        });
    }
};

// Draws one named shape; false when the name is unknown.
bool Shape(Mask& m, const std::string& s) {
    // Each branch draws in grid units from back to front. Holes cut with kEmpty let the icon's
    // face show through, and in a badge they go through its dark disc as well. The names are the
    // words used in the table's shapes column.
    if (s == "sword") {
        m.Line(kMetal, 9, 23, 25, 7, 3.5);
        m.Line(kInk, 6, 20, 12, 26, 3);
        m.Line(kWood, 5, 27, 9, 23, 2.5);
        m.Disc(kGold, 4.5, 27.5, 2);
    } else if (s == "axe") {
        m.Line(kWood, 8, 28, 21, 5, 2.5);
        m.Poly(kMetal, {17, 6, 27, 4, 29, 14, 21, 14});
    } else if (s == "spear") {
        m.Line(kWood, 5, 28, 23, 8, 2.8);
        m.Poly(kMetal, {20, 8, 28, 3, 25, 12});
        m.Line(kInk, 18, 9, 22, 13, 2);
    } else if (s == "bow") {
        // Keeps only the part of a ring round (22, 16) left of x = 18, so the bow's belly reaches
        // out to x = 6.5.
        m.Paint(kWood, [](double x, double y) {
            double d = (x - 22) * (x - 22) + (y - 16) * (y - 16);
            return d >= 13 * 13 && d <= 15.5 * 15.5 && x < 18;
        });
        m.Line(kMetal, 11, 3.5, 11, 28.5, 1);
        m.Line(kWood, 7, 16, 27, 16, 1.6);
        m.Poly(kMetal, {25, 13, 30, 16, 25, 19});
        m.Poly(kInk, {6, 13, 9, 16, 6, 19, 4, 16});
    } else if (s == "staff") {
        m.Line(kWood, 11, 29, 18, 8, 2.6);
        m.Disc(kInk, 19, 7, 5);
        m.Disc(kGold, 18, 6, 2);
    } else if (s == "hammer") {
        m.Line(kWood, 8, 28, 18, 10, 2.6);
        m.Poly(kMetal, {12, 9, 21, 3, 27, 11, 18, 17});
    } else if (s == "shield") {
        m.Poly(kInk, {6, 5, 26, 5, 26, 15, 16, 29, 6, 15});
        m.Poly(kMetal, {9, 8, 23, 8, 23, 15, 16, 25, 9, 15});
        m.Rect(kInk, 14.5, 8, 17.5, 24);
        m.Rect(kInk, 9, 12, 23, 15);
    } else if (s == "horse") {
        m.Poly(kInk, {8, 29, 12, 14, 16, 6, 18, 3, 20, 6, 27, 14, 25, 18, 19, 14, 18, 29});
        m.Disc(kMetal, 17, 9, 1.3);
        m.Line(kWood, 14, 6, 10, 22, 2);
    } else if (s == "wolf") {
        m.Poly(kInk, {6, 4, 12, 11, 20, 11, 26, 4, 26, 16, 16, 29, 6, 16});
        m.Disc(kGold, 11.5, 15, 1.6);
        m.Disc(kGold, 20.5, 15, 1.6);
        m.Poly(kMetal, {13, 22, 19, 22, 16, 26});
    } else if (s == "wing") {
        // Five overlapping feathers alternate between the two paints. Their centres step from (10,
        // 12) to (24, 24) while their half length shrinks from 9 to 5.
        for (int i = 0; i < 5; i++) m.Ellipse(i % 2 ? kMetal : kInk, 10 + i * 3.5, 12 + i * 3, 9 - i, 3.2);
        m.Disc(kInk, 6, 9, 4);
    } else if (s == "skull") {
        m.Disc(kMetal, 16, 13, 9);
        m.Rect(kMetal, 11, 18, 21, 26);
        // Sockets, nose and the gaps between the teeth are cut after the bone is laid down; the
        // outline step in Symbol then darkens their rims from within.
        m.Disc(kEmpty, 12.5, 13, 2.6);
        m.Disc(kEmpty, 19.5, 13, 2.6);
        m.Poly(kEmpty, {16, 16, 14.5, 19.5, 17.5, 19.5});
        for (int i = 0; i < 3; i++) m.Rect(kEmpty, 12.6 + i * 2.6, 22, 13.6 + i * 2.6, 26);
    } else if (s == "cart") {
        m.Rect(kWood, 4, 11, 28, 20);
        m.Rect(kGold, 7, 7, 25, 11);
        m.Ring(kInk, 10, 23, 2, 4.5);
        m.Ring(kInk, 22, 23, 2, 4.5);
    } else if (s == "catapult") {
        m.Rect(kWood, 4, 20, 28, 24);
        m.Line(kWood, 9, 20, 25, 6, 2.5);
        m.Disc(kMetal, 25, 6, 3.5);
        m.Line(kWood, 14, 20, 18, 12, 2);
        m.Ring(kInk, 8, 25, 1.5, 3.5);
        m.Ring(kInk, 24, 25, 1.5, 3.5);
    } else if (s == "drum") {
        m.Rect(kWood, 7, 14, 25, 26);
        m.Ellipse(kMetal, 16, 14, 9, 3.5);
        m.Line(kInk, 7, 18, 25, 24, 1.4);
        m.Line(kInk, 7, 24, 25, 18, 1.4);
        m.Line(kWood, 10, 3, 14, 12, 1.6);
        m.Line(kWood, 24, 3, 19, 12, 1.6);
    } else if (s == "darts") {
        // The same dart three times, shifted by -6, 0 and 6.
        for (int i = 0; i < 3; i++) {
            double dx = i * 6.0 - 6;
            m.Line(kWood, 10 + dx, 27, 18 + dx, 11, 1.6);
            m.Poly(kMetal, {16 + dx, 11, 21 + dx, 4, 20 + dx, 13});
        }
    } else if (s == "tree") {
        m.Rect(kWood, 13.5, 17, 18.5, 29);
        m.Disc(kInk, 16, 11, 8);
        m.Disc(kInk, 10, 15, 5);
        m.Disc(kInk, 22, 15, 5);
    } else if (s == "totem") {
        m.Rect(kWood, 10, 4, 22, 29);
        m.Rect(kInk, 6, 11, 26, 13);
        m.Disc(kGold, 13.5, 8, 1.6);
        m.Disc(kGold, 18.5, 8, 1.6);
        m.Rect(kInk, 12, 18, 20, 20);
        m.Disc(kGold, 16, 24, 2);
    } else if (s == "bust") {
        m.Ellipse(kInk, 16, 30, 13, 9);
        m.Disc(kSkin, 16, 13, 6.5);
        m.Rect(kSkin, 13.5, 18, 18.5, 22);
        m.Ellipse(kWood, 16, 8.5, 7, 3.5);
        m.Disc(kEmpty, 13.5, 13, 0.9);
        m.Disc(kEmpty, 18.5, 13, 0.9);
    } else if (s == "hall") {
        m.Poly(kWood, {2, 15, 16, 4, 30, 15});
        m.Rect(kInk, 5, 15, 27, 28);
        m.Rect(kWood, 13, 19, 19, 28);
        m.Line(kGold, 16, 4, 16, 1, 1.5);
    } else if (s == "tower") {
        m.Rect(kMetal, 10, 9, 22, 29);
        // Three battlements at x 9, 14.5 and 20, each 3 wide, so the outer two stand out one unit
        // past the shaft.
        for (int i = 0; i < 3; i++) m.Rect(kMetal, 9 + i * 5.5, 4, 12 + i * 5.5, 9);
        m.Rect(kInk, 14, 13, 18, 18);
        m.Rect(kWood, 13.5, 23, 18.5, 29);
    } else if (s == "barracks") {
        m.Poly(kInk, {3, 17, 16, 8, 29, 17});
        m.Rect(kWood, 5, 17, 27, 28);
        m.Rect(kInk, 14, 21, 18, 28);
        m.Line(kWood, 24, 13, 24, 2, 1.2);
        m.Poly(kGold, {24.5, 2, 30, 4, 24.5, 6.5});
    } else if (s == "mine") {
        m.Paint(kMetal, [](double x, double y) {
            double d = (x - 16) * (x - 16) + (y - 22) * (y - 22);
            return d <= 13 * 13 && y <= 28;
        });
        // The opening is cut before the gold and the beam are drawn, or it would remove them.
        m.Paint(kEmpty, [](double x, double y) {
            double d = (x - 16) * (x - 16) + (y - 22) * (y - 22);
            return d <= 7 * 7 && y <= 28;
        });
        m.Disc(kGold, 13, 26, 2.2);
        m.Disc(kGold, 18.5, 25.5, 1.8);
        m.Rect(kWood, 8, 26, 24, 29);
    } else if (s == "wall") {
        m.Rect(kMetal, 3, 12, 29, 28);
        for (int i = 0; i < 4; i++) m.Rect(kMetal, 3 + i * 7, 7, 8 + i * 7, 12);
        for (int row = 0; row < 4; row++) m.Rect(kInk, 3, 15.5 + row * 4, 29, 16.5 + row * 4);
        // The upright joints repeat every 7 units, and odd rows shift by 3.5, half a brick, to
        // give the usual bond.
        for (int row = 0; row < 4; row++)
            for (int i = 0; i < 4; i++)
                m.Rect(kInk, 6 + i * 7 + (row % 2) * 3.5, 12 + row * 4, 7 + i * 7 + (row % 2) * 3.5, 15.5 + row * 4);
    } else if (s == "gate") {
        m.Ring(kMetal, 16, 16, 8, 13);
        m.Disc(kInk, 16, 16, 5);
        m.Disc(kGold, 16, 16, 2);
        // The nested choices place the studs right, below, left and above, for i = 0 to 3, at 10.5
        // units from the centre.
        for (int i = 0; i < 4; i++)
            m.Disc(kGold, 16 + 10.5 * (i % 2 ? 0 : i ? -1 : 1), 16 + 10.5 * (i % 2 ? (i == 1 ? 1 : -1) : 0), 1.6);
    } else if (s == "temple") {
        m.Poly(kMetal, {3, 11, 16, 3, 29, 11});
        m.Rect(kMetal, 4, 26, 28, 29);
        for (int i = 0; i < 4; i++) m.Rect(kMetal, 6 + i * 6, 12, 9 + i * 6, 26);
        m.Disc(kGold, 16, 8, 1.6);
    } else if (s == "pen") {
        for (int i = 0; i < 5; i++) {
            double x = 4.0 + i * 6;
            m.Poly(kWood, {x, 28, x, 10, x + 1.5, 7, x + 3, 10, x + 3, 28});
        }
        m.Rect(kWood, 2, 13, 30, 15);
        m.Rect(kWood, 2, 22, 30, 24);
    } else if (s == "nest") {
        m.Ellipse(kWood, 16, 22, 13, 6);
        m.Ellipse(kMetal, 11, 16, 3.5, 4.5);
        m.Ellipse(kMetal, 16, 15, 3.5, 4.5);
        m.Ellipse(kMetal, 21, 16, 3.5, 4.5);
        m.Line(kInk, 4, 21, 28, 24, 1);
    } else if (s == "flame") {
        m.Poly(kInk, {16, 2, 24, 14, 25, 22, 20, 29, 12, 29, 7, 22, 8, 15, 12, 18});
        m.Poly(kGold, {16, 12, 20, 20, 19, 27, 13, 27, 12, 21});
    } else if (s == "heal") {
        m.Rect(kInk, 12, 4, 20, 28);
        m.Rect(kInk, 4, 12, 28, 20);
        m.Rect(kMetal, 14, 6, 18, 26);
        m.Rect(kMetal, 6, 14, 26, 18);
    } else if (s == "star") {
        m.Poly(kGold, {16, 2, 19, 12, 30, 12, 21, 18, 25, 29, 16, 22, 7, 29, 11, 18, 2, 12, 13, 12});
        m.Disc(kInk, 16, 16, 3);
    } else if (s == "swirl") {
        m.Paint(kInk, [](double x, double y) {
            double dx = x - 16, dy = y - 16, r = std::sqrt(dx * dx + dy * dy);
            // Moves the angle from -pi..pi to 0..2 pi, so the spiral below has a single place
            // where the angle starts over.
            double a = std::atan2(dy, dx) + 3.14159265;  // 0..2 pi
            // The arm moves out 6 units in one turn, which is exactly one period, so it joins up
            // where the angle starts over. The 60 keeps the argument positive, since fmod would
            // return a negative remainder for a negative one.
            double phase = std::fmod(r - a * 6.0 / 6.2831853 + 60.0, 6.0);
            return r < 14 && r > 1.5 && phase < 2.6;
        });
    } else if (s == "eye") {
        m.Paint(kMetal, [](double x, double y) {
            // The lens is 7 units high either side of the middle and closes 14 units from it, at x
            // = 2 and 30. The test for half > 0 is needed because squaring would turn the negative
            // values beyond the corners into painted areas.
            double dy = y - 16, half = 7.0 * (1.0 - (x - 16) * (x - 16) / 196.0);
            return half > 0 && dy * dy <= half * half;
        });
        m.Disc(kInk, 16, 16, 5);
        m.Disc(kGold, 16, 16, 2);
    } else if (s == "leaf") {
        m.Paint(kInk, [](double x, double y) {
            // Turns the axes by 45 degrees to tilt an ellipse. 22.6 is 32 / 1.4142, which puts its
            // centre at (16, 16).
            double u = (x + y) / 1.4142 - 22.6, v = (x - y) / 1.4142;
            return (u / 13) * (u / 13) + (v / 6.5) * (v / 6.5) <= 1.0;
        });
        m.Line(kGold, 8, 24, 25, 7, 1.2);
    } else if (s == "trap") {
        m.Ring(kMetal, 16, 16, 9, 12);
        for (int i = 0; i < 6; i++) {
            double x = 8 + i * 3.2;
            m.Poly(kMetal, {x, 12, x + 1.6, 19, x + 3.2, 12});
        }
        m.Line(kInk, 2, 28, 30, 28, 2);
    } else if (s == "coin") {
        m.Disc(kGold, 16, 16, 11);
        m.Ring(kWood, 16, 16, 7.5, 9);
        m.Rect(kWood, 14.5, 10, 17.5, 22);
    } else if (s == "bolt") {
        m.Poly(kGold, {19, 2, 7, 18, 15, 18, 11, 30, 25, 12, 17, 12, 22, 2});
    } else if (s == "armour") {
        m.Poly(kMetal, {6, 6, 12, 4, 16, 7, 20, 4, 26, 6, 25, 15, 23, 28, 9, 28, 7, 15});
        m.Line(kInk, 16, 9, 16, 27, 1.4);
        m.Line(kInk, 9, 17, 23, 17, 1.2);
    } else if (s == "ring") {
        m.Ring(kGold, 16, 19, 6.5, 9.5);
        m.Disc(kInk, 16, 8, 4);
    } else if (s == "potion") {
        m.Disc(kInk, 16, 20, 9);
        m.Rect(kMetal, 13, 4, 19, 12);
        m.Rect(kWood, 12, 2, 20, 5);
        m.Ellipse(kMetal, 13, 17, 2, 3);
    } else if (s == "boot") {
        m.Poly(kWood, {9, 3, 19, 3, 19, 20, 28, 23, 28, 29, 7, 29, 9, 20});
        m.Rect(kInk, 7, 27, 28, 29);
    } else if (s == "amulet") {
        m.Paint(kGold, [](double x, double y) {
            double d = (x - 16) * (x - 16) + (y - 8) * (y - 8) / 1.8;
            return d >= 9.5 * 9.5 && d <= 11 * 11 && y < 18;
        });
        m.Poly(kInk, {16, 14, 23, 21, 16, 29, 9, 21});
        m.Disc(kGold, 16, 21, 2.5);
    } else if (s == "flag") {
        m.Line(kWood, 8, 29, 8, 3, 2);
        m.Poly(kInk, {9, 4, 27, 7, 22, 11, 27, 15, 9, 15});
    } else if (s == "stop") {
        m.Poly(kInk, {11, 3, 21, 3, 29, 11, 29, 21, 21, 29, 11, 29, 3, 21, 3, 11});
        m.Rect(kMetal, 8, 14, 24, 18);
    } else if (s == "patrol") {
        m.Ring(kInk, 16, 16, 8, 11.5);
        // Opens the ring on both sides. The arrowheads go into these gaps afterwards, the left one
        // pointing down and the right one up.
        m.Paint(kEmpty, [](double x, double y) { return y > 13 && y < 19 && (x < 9 || x > 23); });
        m.Poly(kInk, {1, 15, 10, 15, 5.5, 22});
        m.Poly(kInk, {22, 17, 31, 17, 26.5, 10});
    } else if (s == "cancel") {
        m.Line(kInk, 6, 6, 26, 26, 5);
        m.Line(kInk, 26, 6, 6, 26, 5);
    } else if (s == "check") {
        m.Line(kInk, 5, 17, 13, 25, 4.5);
        m.Line(kInk, 13, 25, 27, 7, 4.5);
    } else if (s == "drop") {
        m.Disc(kInk, 16, 20, 8);
        m.Poly(kInk, {16, 2, 23.5, 17, 8.5, 17});
        m.Ellipse(kMetal, 13, 20, 2, 3);
    } else if (s == "up") {
        m.Poly(kGold, {16, 3, 28, 15, 21, 15, 21, 29, 11, 29, 11, 15, 4, 15});
    } else {
        // An empty name ends here too, so a stray '+' in the shapes is refused like a misspelt
        // word.
        return false;
    }
    return true;
}

// An icon: a shaded face with a bevel, the first shape large and the next
// ones as badges in the corners, every shape outlined in black so it stands
// off the face; the picture's number as faint marks along the top edge
// keeps two icons of the same shapes on the same face apart.
bool Symbol(Picture& p, const std::string& shapes, uint32_t face, uint32_t ink, int number) {
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            // The light centre is halfway across and a quarter of the way down. Both distances are
            // doubled to stay in whole numbers.
            int dx = 2 * x - p.w, dy = 2 * y - p.h / 2;
            int d = (dx * dx + dy * dy) * 100 / (p.w * p.w * 2);
            // At 64 x 64 the face is 140 percent at the light centre, 78 in the top-left corner
            // and 60 in the bottom-left one, where the cap of 80 applies.
            p.Set(x, y, Shade(face, 140 - (d > 80 ? 80 : d)));
        }
    for (int x = 0; x < p.w; x++) {  // the bevel: light above and left, dark below and right
        p.Set(x, 0, Shade(face, 200));
        p.Set(x, p.h - 1, Shade(face, 45));
    }
    for (int y = 0; y < p.h; y++) {
        p.Set(0, y, Shade(face, 200));
        p.Set(p.w - 1, y, Shade(face, 45));
    }
    std::vector<std::string> list;
    // The loop also runs when at equals the length, so "sword+" yields "sword" and an empty name
    // instead of hiding the stray '+'.
    for (size_t at = 0; at <= shapes.size();) {
        size_t plus = shapes.find('+', at);
        if (plus == std::string::npos) plus = shapes.size();
        list.push_back(shapes.substr(at, plus - at));
        at = plus + 1;
    }
    // Indexed by the Paint values; only ink comes from the table. The badge disc's cell value 6
    // has no entry here and must be handled before any lookup.
    const uint32_t paints[6] = {0, ink, 0xFFD8D8E0u, 0xFF8B5A2Bu, 0xFFE8C040u, 0xFFE0B890u};
    for (size_t i = 0; i < list.size(); i++) {
        Mask m(p.w, p.h);
        if (i > 0) {  // a badge: half size in the bottom-right, then the top-right corner
            // The grid's 32 units now span half the width. Every shape from the third on uses the
            // top-right corner, so a fourth would be drawn over the third.
            m.scale = p.w / 64.0;
            m.ox = p.w / 2.0;
            m.oy = i == 1 ? p.h / 2.0 : 0;
            m.Disc(kInk, 16, 16, 15);
            // Turns every painted cell into the disc value, so it must run while the disc is all
            // the mask holds, before Shape adds the symbol.
            for (uint8_t& c : m.cell) c = c ? 6 : 0;  // the badge's dark disc
        }
        // On an unknown name the picture is left half drawn; the caller must not write it.
        if (!Shape(m, list[i])) return false;
        // Outline: the empty pixels next to a painted one darken.
        std::vector<uint32_t> before = p.px;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                uint8_t c = m.cell[(size_t)y * p.w + x];
                if (c == 6) {
                    p.Set(x, y, 0xFF202020u);
                } else if (c) {
                    // Lit from the top left: the paint a little lighter above, darker below.
                    int light = 115 - (y * 30 / p.h) - (x * 10 / p.w);
                    // Runs from 115 percent in the top-left pixel to 77 in the bottom-right one of
                    // a 64 x 64 picture.
                    p.Set(x, y, Shade(paints[c], light));
                } else {
                    bool edge = false;
                    for (int k = 0; k < 4 && !edge; k++) {
                        // k picks the neighbour to the right, left, below or above. The bounds are
                        // tested before the cell is read, and disc cells do not count, so a
                        // badge's disc gets no outline.
                        int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                        edge = nx >= 0 && ny >= 0 && nx < p.w && ny < p.h && m.cell[(size_t)ny * p.w + nx] &&
                               m.cell[(size_t)ny * p.w + nx] != 6;
                    }
                    // Darkens what is already there to a quarter instead of painting plain black,
                    // so the outline keeps a tint of the face or of the shape beneath.
                    if (edge) p.Set(x, y, Shade(before[(size_t)y * p.w + x], 25));
                }
            }
    }
    // Writes the low 12 bits of the number as dots two pixels apart in row 1: number 5 marks x = 3
    // and x = 7. The number is the table's line number, so adding a line near the top changes the
    // bytes of every symbol below it.
    for (int bit = 0; bit < 12 && 3 + bit * 2 < p.w - 2; bit++)
        if (number & (1 << bit)) p.Set(3 + bit * 2, 1, Shade(face, 230));
    return true;
}

// Returns 0 or 1 so that callers can combine results with |=. The name is used as it stands: table
// names need their own file ending, except for frames, where Frame adds it.
int Write(const std::string& folder, const std::string& name, const Picture& p) {
    std::string path = folder + "/" + name;
    if (tload_WriteTGA32(path.c_str(), p.w, p.h, p.px.data(), true) != 1) {
        fprintf(stderr, "uipicgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

// The nine frame pieces: corners are bevelled squares, edges bands.
int Frame(const std::string& folder, const char* name, int side, uint32_t face, uint32_t edge) {
    static const char* const pieces[9] = {"TopLeft", "TopRight",   "Top",         "Left",  "Right",
                                          "Bottom",  "BottomLeft", "BottomRight", "Resize"};
    int failed = 0;
    for (int i = 0; i < 9; i++) {
        // The index alone decides the form, so the order of the names above matters: 2 and 5 are
        // half height, 3 and 4 half width, and 8 is the one that gets the grip.
        bool horizontal = i == 2 || i == 5, vertical = i == 3 || i == 4;
        int w = vertical ? side / 2 : side, h = horizontal ? side / 2 : side;
        Picture p(w, h, 0);
        Panel(p, 0, 0, w, h, face, edge, false);
        // The grip is a set of diagonal strokes across the bottom-right corner, four pixels apart;
        // a side of 16 gets four of them.
        if (i == 8)
            for (int k = 3; k < side; k += 4)
                for (int t = 0; t < k; t++) p.Set(side - 1 - t, side - 1 - (k - t), Shade(edge, 140));
        // A failed piece does not stop the others, but it still makes the whole frame count as
        // failed.
        failed |= Write(folder, std::string(name) + "_" + pieces[i] + ".tga", p);
    }
    return failed;
}

int Line(const std::string& folder, const char* line, int number) {
    char kind[16], name[64];
    int w, h;
    unsigned a, b;
    // Zero is let through here because a cursor's two numbers are its hot spot, for which 0 is
    // valid. The field widths in the format keep kind and name inside their buffers.
    if (sscanf(line, "%15s %63s %d %d %x %x", kind, name, &w, &h, &a, &b) != 6 || w < 0 || h < 0 || w > kMaxSide ||
        h > kMaxSide) {
        fprintf(stderr, "uipicgen: line %d is not kind name width height colour colour\n", number);
        return 1;
    }
    std::string k = kind;
    // Must come before the size check: w and h are the hot spot here, and the picture itself is
    // always 32 x 32.
    if (k == "cursor") return Write(folder, name, Cursor(w, h, a, b));
    if (w == 0 || h == 0) {
        fprintf(stderr, "uipicgen: line %d: a picture needs a size\n", number);
        return 1;
    }
    // Only the width is used, as the side of a corner piece, yet the height column must still be
    // present and not 0.
    if (k == "frame") return Frame(folder, name, w, a, b);
    if (k == "strip4" || k == "arrowup" || k == "arrowdown") {
        // The table gives the height of one frame; the file holds all four below each other.
        Picture p(w, h * 4, 0);
        if (k == "strip4")
            Strip4(p, h, a, b);
        else
            Arrow(p, h, a, b, k == "arrowup");
        return Write(folder, name, p);
    }
    if (k == "strip6") {
        Picture p(w, h * 6, 0);
        Strip6(p, h, a, b);
        return Write(folder, name, p);
    }
    if (k == "campmap") {
        Picture p(w, h, a);
        CampaignMap(p, a, b);
        return Write(folder, name, p);
    }
    if (k == "tile" || k == "icon") {
        Picture p(w, h, a);
        if (k == "tile")
            Panel(p, 0, 0, w, h, a, b, false);
        else
            Folder(p, a, b);
        return Write(folder, name, p);
    }
    if (k == "symbol") {
        // symbol NAME W H FACE INK SHAPES: SHAPES one shape or several joined
        // by '+', the first drawn large, the others as corner badges.
        char shapes[64] = "";
        // Reads the line again for the seventh field. The skipped fields are not counted by
        // sscanf, so 1 means the shapes were found.
        if (sscanf(line, "%*s %*s %*d %*d %*x %*x %63s", shapes) != 1) {
            fprintf(stderr, "uipicgen: line %d: a symbol needs its shapes\n", number);
            return 1;
        }
        Picture p(w, h, a);
        if (!Symbol(p, shapes, a, b, number)) {
            fprintf(stderr, "uipicgen: line %d: unknown shape in %s\n", number, shapes);
            return 1;
        }
        return Write(folder, name, p);
    }
    fprintf(stderr, "uipicgen: line %d: unknown kind %s\n", number, kind);
    return 1;
}

}  // namespace

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    (void)level;
    (void)flags;
    fprintf(stderr, "uipicgen: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    const char* usage = "usage: uipicgen TABLE DATA    draw the interface pictures into DATA/textures/interface\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    // Any argument that begins with '-' is refused, and so is a help option given together with
    // other arguments.
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "uipicgen: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc != 3) {
        fputs(usage, stderr);
        return 2;
    }
    FILE* table = fopen(argv[1], "r");
    if (!table) {
        fprintf(stderr, "uipicgen: cannot read %s\n", argv[1]);
        return 1;
    }
    error_Init(ShowReport, nullptr, nullptr, 0, "uipicgen");
    file_Init(nullptr);
    std::string folder = std::string(argv[2]) + "/textures/interface";
    char line[512];
    int failed = 0, number = 0;
    while (fgets(line, sizeof(line), table)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line in the table. Symbol draws its marks from the same number.
        number++;
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '#' || *p == '\n' || *p == '\r' || !*p) continue;
        // A bad line is reported and the rest are still drawn, so one run shows every fault in the
        // table; the exit code is 1 if any line failed.
        failed |= Line(folder, p, number);
    }
    fclose(table);
    file_Shutdown();
    return failed;
}
