// The editor's pictures (see editorpics.h), drawn from integer arithmetic
// alone, so every build writes the same bytes. Each toolbar picture is a
// small sign of its command on a light face with a dark edge: a page, a
// folder, a disk, arrows, a hill, a brush, a checker, a tree, waves, a grid.
#include "tools/picgen/editorpics.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Draws small pictures pixel by pixel in memory and saves each as an uncompressed 24-bit BMP. A
// drawing function starts a Pic with one fill colour and lays shapes on it, so later calls cover
// earlier ones and their order decides what shows. WriteBmp then turns the finished pixels into
// file bytes. One entry point walks tables that pair a file number with a sign and joins the
// results into one failure flag; the other sends a caller's own pixels through the same writer.
struct Pic {
    int w, h;
    std::vector<uint32_t> px;  // 0xRRGGBB, rows from the top
    Pic(int width, int height, uint32_t fill) : w(width), h(height), px((size_t)width * height, fill) {}
    // Pixels outside the picture are dropped, so a shape may run over an edge; Box and Frame draw
    // through here and are clipped the same way.
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    // Both corners belong to the box: Box(7, 10, 8, 13) fills 2 x 4 pixels. Reversed corners draw
    // nothing.
    void Box(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int x = x0; x <= x1; x++) Set(x, y0, c), Set(x, y1, c);
        for (int y = y0; y <= y1; y++) Set(x0, y, c), Set(x1, y, c);
    }
};

constexpr uint32_t kFace = 0xD8D4CC, kEdge = 0x404040, kInk = 0x202020;

int WriteBmp(const std::string& path, const Pic& p) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as
    // 16. The padding stays zero from the buffer's fill.
    int row = (p.w * 3 + 3) & ~3;
    uint32_t pixels = (uint32_t)(row * p.h), size = 54 + pixels;
    std::vector<uint8_t> b(size, 0);
    // Header numbers are stored low byte first, whatever the machine's own byte order.
    auto u16 = [&](int at, uint32_t v) { b[at] = (uint8_t)v, b[at + 1] = (uint8_t)(v >> 8); };
    auto u32 = [&](int at, uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    b[0] = 'B', b[1] = 'M';
    u32(2, size);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    u32(10, 54);
    u32(14, 40);
    u32(18, (uint32_t)p.w);
    u32(22, (uint32_t)p.h);  // rows from the bottom
    u16(26, 1);
    u16(28, 24);
    u32(34, pixels);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            // Pic keeps its top row first, but a positive height in the header means bottom row
            // first, so the rows are flipped here.
            uint32_t c = p.px[(size_t)(p.h - 1 - y) * p.w + x];
            uint8_t* d = &b[54 + (size_t)y * row + (size_t)x * 3];
            // Each pixel is stored blue, green, red.
            d[0] = (uint8_t)c, d[1] = (uint8_t)(c >> 8), d[2] = (uint8_t)(c >> 16);
        }
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(b.data(), 1, b.size(), f) == b.size();
    // The file is closed even after a short write, and a failing close counts as a failure because
    // buffered bytes may only reach the disk then.
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "picgen: cannot write %s\n", path.c_str());
    return ok ? 0 : 1;
}

// One toolbar picture: its sign drawn on the face.
enum Sign {
    kPage,
    kFolder,
    kDisk,
    kCut,
    kCopy,
    kUndo,
    kRedo,
    kHill,
    kBrush,
    kChecker,
    kTree,
    kWaves,
    kCost,
    kGrid,
    kBorder,
    kExport
};

Pic Button(Sign sign) {
    Pic p(16, 16, kFace);
    p.Frame(0, 0, 15, 15, kEdge);
    switch (sign) {
    case kPage: p.Box(4, 2, 11, 13, 0xFFFFFF), p.Frame(4, 2, 11, 13, kInk); break;
    case kFolder: p.Box(2, 5, 13, 12, 0xE8C040), p.Box(2, 3, 6, 5, 0xE8C040), p.Frame(2, 5, 13, 12, kInk); break;
    case kDisk: p.Box(3, 3, 12, 12, 0x3050A0), p.Box(5, 3, 10, 6, 0xE0E0E0), p.Box(5, 9, 10, 12, 0x202840); break;
    case kCut:
        // Two crossing blades, from (4, 3) to (11, 10) and mirrored; the red handles go on
        // afterwards and cover their lower ends.
        for (int i = 0; i < 8; i++) p.Set(4 + i, 3 + i, kInk), p.Set(11 - i, 3 + i, kInk);
        p.Frame(3, 10, 6, 13, 0xC02020), p.Frame(9, 10, 12, 13, 0xC02020);
        break;
    case kCopy: p.Frame(3, 3, 9, 10, kInk), p.Box(6, 6, 12, 13, 0xFFFFFF), p.Frame(6, 6, 12, 13, kInk); break;
    case kUndo:
    case kRedo:
        for (int x = 4; x <= 11; x++) p.Set(x, 8, 0x2060C0), p.Set(x, 9, 0x2060C0);
        for (int i = 0; i < 4; i++) {
            // The arrow head opens away from its tip: undo runs from column 4 to 7, redo is its
            // mirror from 11 to 8.
            int tip = sign == kUndo ? 4 + i : 11 - i;
            p.Set(tip, 8 - i, 0x2060C0), p.Set(tip, 9 + i, 0x2060C0);
        }
        break;
    case kHill:
        // The slope rises two rows a column, from row 13 at column 2 to a peak at row 3 in columns
        // 7 and 8.
        for (int x = 2; x <= 13; x++)
            for (int y = 13 - (x < 8 ? x - 2 : 13 - x) * 2; y <= 13; y++) p.Set(x, y, 0x608040);
        break;
    case kBrush:
        // Doubled coordinates put the centre at 7.5 without fractions; 81 is 9 squared, a radius
        // of 4.5 pixels. Column 3 gives at least 81 + 1, so the disc covers columns 4 to 11.
        for (int y = 3; y <= 12; y++)
            for (int x = 3; x <= 12; x++)
                if ((2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15) <= 81) p.Set(x, y, 0xA06030);
        break;
    case kChecker:
        for (int y = 3; y <= 12; y++)
            for (int x = 3; x <= 12; x++) p.Set(x, y, ((x - 3) / 3 + (y - 3) / 3) % 2 ? 0x70A050 : 0xC0A070);
        break;
    case kTree:
        p.Box(7, 10, 8, 13, 0x704020);
        // The crown widens by a pixel on each side every second row, from columns 7 to 8 at the
        // top to 3 to 12 at row 10, where it covers the trunk's first row.
        for (int y = 2; y <= 10; y++)
            for (int x = 8 - (y - 2) / 2 - 1; x <= 7 + (y - 2) / 2 + 1; x++) p.Set(x, y, 0x208030);
        break;
    case kWaves:
        for (int x = 2; x <= 13; x++)
            for (int band = 0; band < 3; band++) p.Set(x, 5 + band * 3 + ((x / 2) % 2), 0x2070D0);
        break;
    case kCost:
        for (int y = 3; y <= 12; y++)
            for (int x = 3; x <= 12; x++) p.Set(x, y, (x + y) % 5 == 0 ? 0xC03030 : 0x50B050);
        break;
    case kGrid:
        for (int i = 3; i <= 12; i++)
            for (int k = 3; k <= 12; k += 3) p.Set(i, k, kInk), p.Set(k, i, kInk);
        break;
    case kBorder: p.Frame(2, 2, 13, 13, 0xC03030), p.Frame(5, 5, 10, 10, kInk); break;
    case kExport:
        p.Box(3, 4, 8, 12, 0xFFFFFF), p.Frame(3, 4, 8, 12, kInk);
        for (int x = 8; x <= 13; x++) p.Set(x, 8, 0xC03030);
        for (int i = 0; i < 3; i++) p.Set(12 - i, 8 - i - 1, 0xC03030), p.Set(12 - i, 8 + i + 1, 0xC03030);
        break;
    }
    return p;
}

// The toolbar's pictures by resource id, in the editor's image order.
struct Entry {
    int id;
    Sign sign;
};
// The id becomes the file name, so it must be unique among all the tables here or a later picture
// overwrites an earlier one. Signs may repeat.
const Entry kButtons[] = {
    {173, kPage},   {176, kFolder},  {179, kDisk},    {164, kCut},  {178, kCopy},   {181, kUndo}, {310, kRedo},
    {169, kHill},   {382, kBrush},   {180, kChecker}, {174, kTree}, {291, kWaves},  {363, kCost}, {165, kGrid},
    {361, kBorder}, {167, kChecker}, {166, kTree},    {362, kCost}, {168, kExport},
};

// The audio browser's tree pictures: a closed and an open folder, and a
// note for a sound file, blue for .wav and green for .mp3.
enum TreeSign { kClosedFolder, kOpenFolder, kWavNote, kMp3Note };

Pic TreePicture(TreeSign sign) {
    Pic p(16, 16, 0xFFFFFF);
    switch (sign) {
    case kClosedFolder:
        p.Box(1, 4, 6, 5, 0xC89820), p.Box(1, 5, 14, 13, 0xE6C83C), p.Frame(1, 5, 14, 13, 0x806010);
        break;
    case kOpenFolder:
        p.Box(1, 4, 6, 5, 0xC89820), p.Box(1, 5, 12, 13, 0xC89820), p.Frame(1, 5, 12, 13, 0x806010);
        // The front flap is drawn last, over the body, and narrows upwards: columns 3 to 14 at row
        // 13, 5 to 12 at row 8.
        for (int y = 8; y <= 13; y++)
            for (int x = 3 + (13 - y) / 2; x <= 14 - (13 - y) / 2 && x <= 14; x++) p.Set(x, y, 0xFAE16E);
        break;
    case kWavNote:
    case kMp3Note: {
        uint32_t c = sign == kWavNote ? 0x3C78DC : 0x3CB45A;
        p.Box(9, 2, 10, 11, c), p.Box(10, 2, 13, 3, c), p.Box(13, 3, 13, 5, c);
        // Doubling the vertical term flattens the note's head: it spans columns 4 to 10 but only
        // rows 9 to 13.
        for (int y = 9; y <= 13; y++)
            for (int x = 4; x <= 10; x++)
                if ((2 * x - 14) * (2 * x - 14) + (2 * y - 22) * (2 * y - 22) * 2 <= 40) p.Set(x, y, c);
        break;
    }
    }
    return p;
}

// The object list's category pictures: a unit's head and shoulders, a
// house, a tree, a grey diamond for the rest, and a plain page.
enum ListSign { kUnitSign, kHouseSign, kTreeSign, kOtherSign, kPageSign };

Pic ListPicture(ListSign sign) {
    Pic p(16, 16, 0xFFFFFF);
    switch (sign) {
    case kUnitSign:
        // The head ends at row 7 and the shoulders start at row 9, which leaves a blank row
        // between them.
        for (int y = 2; y <= 7; y++)
            for (int x = 5; x <= 10; x++)
                if ((2 * x - 15) * (2 * x - 15) + (2 * y - 9) * (2 * y - 9) <= 30) p.Set(x, y, 0x3C64C8);
        p.Box(3, 9, 12, 14, 0x3C64C8);
        break;
    case kHouseSign:
        // The roof grows to columns 2 to 13 at row 7, one pixel past the walls on each side.
        for (int y = 2; y <= 7; y++) p.Box(8 - (y - 1), y, 7 + (y - 1), y, 0xB43C28);
        p.Box(3, 8, 12, 14, 0xC8A064), p.Box(7, 11, 8, 14, 0x64401C);
        break;
    case kTreeSign:
        for (int y = 1; y <= 10; y++)
            for (int x = 2; x <= 13; x++)
                if ((2 * x - 15) * (2 * x - 15) + (2 * y - 11) * (2 * y - 11) <= 100) p.Set(x, y, 0x32A03C);
        p.Box(7, 11, 8, 14, 0x785028);
        break;
    case kOtherSign:
        for (int y = 1; y <= 14; y++) {
            // Rows 7 and 8 both get half = 6, so the diamond is symmetric in an even height.
            int half = y <= 7 ? y - 1 : 14 - y;
            p.Box(7 - half, y, 8 + half, y, 0x8C8C8C);
        }
        break;
    case kPageSign: p.Box(3, 1, 12, 14, 0xF0F0F0), p.Frame(3, 1, 12, 14, 0x606060); break;
    }
    return p;
}

// The program's icon: a gold ring on the dusk blue of the splash.
Pic Icon() {
    Pic p(32, 32, 0x283C70);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // Squared distance from the centre in half pixels: 400 and 784 are 20 and 28 squared,
            // radii of 10 and 14 pixels.
            int r = (2 * x - 31) * (2 * x - 31) + (2 * y - 31) * (2 * y - 31);
            if (r >= 400 && r <= 784) p.Set(x, y, 0xE0B040);
        }
    p.Box(8, 15, 23, 16, 0xE0B040);
    return p;
}

// The splash picture: sky over hills, the ring, and a frame.
Pic SplashPicture() {
    const int w = 224, h = 96;
    Pic p(w, h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // t runs from 0 to 252, which keeps each channel within its byte: the top row is (20,
            // 24, 90), the bottom row (146, 87, 6).
            int t = y * 255 / h;
            uint32_t c = (uint32_t)(20 + t / 2) << 16 | (uint32_t)(24 + t / 4) << 8 | (uint32_t)(90 - t / 3);
            int period = w / 4, phase = x % period;
            // A triangle wave 56 pixels long: the hill line lies at row 72 where a period starts
            // and rises to row 66 at phase 28, 28 * 96 / 448 = 6 rows.
            int hill = h * 3 / 4 - (phase < period / 2 ? phase : period - phase) * h / (2 * w);
            if (y > hill) c = 0x123010;
            int dx = 2 * x - w, dy = 2 * y - h, r = dx * dx + dy * dy;
            // Tested after the hills so that the ring, 30 to 38 pixels from the centre, passes in
            // front of them.
            if (r >= 60 * 60 && r <= 76 * 76) c = 0xE0B040;
            p.Set(x, y, c);
        }
    p.Frame(0, 0, w - 1, h - 1, 0xC8A050);
    return p;
}

}  // namespace

int editorpics_WriteDemo(const std::string& data) {
    std::string folder = data + "/editor";
    // The result is ignored because the folder may already exist; if it cannot be made, opening
    // the files fails and is reported there. The data folder itself must exist, as mkdir makes one
    // level only.
    mkdir(folder.c_str(), 0755);
    // A failure does not stop the run, so each file that cannot be written gets its own message.
    int failed = 0;
    for (const Entry& e : kButtons)
        failed |= WriteBmp(folder + "/bitmap" + std::to_string(e.id) + ".bmp", Button(e.sign));
    const struct {
        int id;
        TreeSign sign;
    } tree[] = {{302, kClosedFolder}, {304, kOpenFolder}, {379, kWavNote}, {378, kMp3Note}};
    for (const auto& t : tree)
        failed |= WriteBmp(folder + "/bitmap" + std::to_string(t.id) + ".bmp", TreePicture(t.sign));
    const struct {
        int id;
        ListSign sign;
    } list[] = {{306, kUnitSign}, {307, kHouseSign}, {301, kTreeSign}, {308, kOtherSign}, {303, kPageSign}};
    for (const auto& l : list)
        failed |= WriteBmp(folder + "/bitmap" + std::to_string(l.id) + ".bmp", ListPicture(l.sign));
    failed |= WriteBmp(folder + "/icon107.bmp", Icon());
    failed |= WriteBmp(folder + "/bitmap299.bmp", SplashPicture());
    // The texture tool's BLEND and Rebuild buttons.
    failed |= WriteBmp(folder + "/bitmap201.bmp", Button(kChecker));
    failed |= WriteBmp(folder + "/bitmap199.bmp", Button(kHill));
    return failed;
}

int editorpics_WriteBmp(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
    Pic p(width, height, 0);
    // WriteBmp indexes by width and height, so a pixel count that differs is refused before a file
    // is opened, with no message. Only the product is compared: swapped sides pass.
    if (rgb.size() != p.px.size()) return 1;
    p.px = rgb;
    return WriteBmp(path, p);
}
