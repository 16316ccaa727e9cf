// The ground of the current map and the questions asked of it.
//
// The map reader fills the size record, the height and texture maps and the
// water table chunk by chunk; the hull grid is derived from them. The fixed
// point height query feeds the lockstep simulation, so its integer steps are
// kept exactly as they are: every machine must answer the same bits. The
// float queries serve the camera, picking and effects.
//
// Drawing the ground (chunks, textures, normals) is in terraindraw.cpp, which
// only the drawing program links; it frees itself through the hooks.
#include "shared/world/terrain.h"

#include <cmath>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/text.h"

namespace {

struct TerrainData {
    int32_t allocated;
    TerrainSize size;
    uint8_t* heights;   // (width + 1) x (height + 1) vertices
    uint8_t* textures;  // width x height cells
    uint8_t* hull;      // hullWidth x hullHeight
    int32_t hullWidth, hullHeight;
    TerrainWaterCell water[TERRAIN_WATER_SIDE][TERRAIN_WATER_SIDE];  // [row][column]
    TerrainFrustum frustum;
    int32_t animationStep;
    int32_t buffersReleased;
    TerrainDrawHooks drawHooks;
    TerrainDrawHooks waterHooks;  // the water over the ground, when it is built
    int32_t chunkColumns, chunkRows;
    void (*rebuild)(void);  // the drawing side's remake of everything it derives
    int32_t detailCount;
    TerrainDetailPatch detail[TERRAIN_MAX_DETAIL_PATCHES];
};
TerrainData terrain;
// Rows of the water table from this one on hold only zeros: a load, a new
// map and the end of a mission clear the table, and most maps wet only a
// few of its 256 rows (or none), so only the rows written are cleared.
int waterRowsUsed = TERRAIN_WATER_SIDE;

constexpr float kLevelLimit = 30000.0f;  // 16.16 holds up to 32767

uint16_t PowerOfTwo(int n) {
    uint16_t p = 1;
    while (p < n) p = (uint16_t)(p << 1);
    return p;
}

// Height byte of vertex (x, y); the callers keep inside 0..width, 0..height.
int H(int x, int y) { return terrain.heights[y * (terrain.size.width + 1) + x]; }

int HullByte(int x, int y) {
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= terrain.hullWidth) x = terrain.hullWidth - 1;
    if (y >= terrain.hullHeight) y = terrain.hullHeight - 1;
    return terrain.hull[y * terrain.hullWidth + x];
}

float WaterLevel(int column, int row) {
    if (column < 0 || row < 0 || column >= TERRAIN_WATER_SIDE || row >= TERRAIN_WATER_SIDE) return 0.0f;
    return terrain.water[row][column].level;
}

// Interpolation over the triangle of a cell that holds (fx, fy), in tenths.
double Triangle(double h00, double h10, double h01, double h11, double fx, double fy) {
    if (fx > fy) return h10 + (h00 - h10) * (1.0 - fx) + fy * (h11 - h10);
    return h01 + (h00 - h01) * (1.0 - fy) + fx * (h11 - h01);
}

// The same in 16.16 fractions; the byte differences stay in 32 bits.
int32_t TriangleFixed(int32_t h00, int32_t h10, int32_t h01, int32_t h11, int32_t fx, int32_t fy) {
    if (fy < fx) return 65536 * h10 + fy * (h11 - h10) + (65536 - fx) * (h00 - h10);
    return 65536 * h01 + fx * (h11 - h01) + (65536 - fy) * (h00 - h01);
}

int32_t TenthsToFixed(int32_t g) { return (int32_t)(((int64_t)g * 6554) >> 16); }

int RoundHalf(float v) { return (int)std::floor(v + 0.5f); }

float PlaneValue(const float* plane, const float* p) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// General 4 x 4 inverse (a projection is not affine), in doubles.
int Invert4(double out[16], const double m[16]) {
    double a[4][8];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 8; c++) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) return 0;
        if (pivot != c)
            for (int k = 0; k < 8; k++) {
                double t = a[c][k];
                a[c][k] = a[pivot][k];
                a[pivot][k] = t;
            }
        double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; k++) a[c][k] *= inv;
        for (int r = 0; r < 4; r++) {
            if (r == c || a[r][c] == 0.0) continue;
            double f = a[r][c];
            for (int k = 0; k < 8; k++) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[r * 4 + c] = a[r][c + 4];
    return 1;
}

void FreeArrays(void) {
    if (terrain.heights) MEM_FREE(terrain.heights);
    if (terrain.textures) MEM_FREE(terrain.textures);
    if (terrain.hull) MEM_FREE(terrain.hull);
    terrain.heights = terrain.textures = terrain.hull = nullptr;
}

}  // namespace

/*
==============
Life
==============
*/
int terrain_Allocate(int width, int height) {
    if (width < 1 || height < 1 || width > TERRAIN_MAX_CELLS || height > TERRAIN_MAX_CELLS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_Allocate", "A map of %i x %i cells is not 1 to %i a side", width,
                       height, TERRAIN_MAX_CELLS);
        return 0;
    }
    terrain_Free();
    terrain.size = TerrainSize{};
    terrain.size.width = width;
    terrain.size.height = height;
    terrain.size.width2 = PowerOfTwo(width);
    terrain.size.height2 = PowerOfTwo(height);
    terrain.hullWidth = width / TERRAIN_HULL_CELL + 1;
    terrain.hullHeight = height / TERRAIN_HULL_CELL + 1;
    terrain.chunkColumns = width / 32;
    terrain.chunkRows = height / 32;
    uint32_t vertices = (uint32_t)(width + 1) * (uint32_t)(height + 1);
    // Heights and hull are filled flat below: only the textures need zeros.
    terrain.heights = (uint8_t*)MEM_ALLOC(vertices, 0, "HeightData");
    terrain.textures = (uint8_t*)MEM_ALLOC((uint32_t)(width * height), MEMA_ZERO, "TextureData");
    terrain.hull = (uint8_t*)MEM_ALLOC((uint32_t)(terrain.hullWidth * terrain.hullHeight), 0, "HullData");
    if (!terrain.heights || !terrain.textures || !terrain.hull) {
        FreeArrays();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terrain_Allocate", "Out of memory for a map of %i x %i cells", width,
                       height);
        return 0;
    }
    memset(terrain.heights, TERRAIN_FLAT_HEIGHT, vertices);
    memset(terrain.hull, TERRAIN_FLAT_HEIGHT, (size_t)(terrain.hullWidth * terrain.hullHeight));
    terrain_ClearWaterCells();
    terrain.allocated = 1;
    return 1;
}

void terrain_Free(void) {
    if (terrain.waterHooks.free) terrain.waterHooks.free();  // the water reads the chunks: it goes first
    if (terrain.drawHooks.free) terrain.drawHooks.free();    // the chunks read the maps: they go first
    FreeArrays();
    terrain.allocated = 0;
    terrain.size = TerrainSize{};
    terrain.hullWidth = terrain.hullHeight = 0;
    terrain.chunkColumns = terrain.chunkRows = 0;
    terrain.detailCount = 0;
    terrain_ClearWaterCells();
}

int terrain_IsAllocated(void) { return terrain.allocated; }

int terrain_SetMargins(int highY, int highX, int lowY, int lowX) {
    const TerrainSize& s = terrain.size;
    // The playable area must keep at least its outline inside the map.
    if (highY < 0 || highX < 0 || lowY < 0 || lowX < 0 || lowX + highX >= s.width || lowY + highY >= s.height) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_SetMargins",
                       "Margins %i, %i, %i, %i leave no playable area of %i x %i", highY, highX, lowY, lowX, s.width,
                       s.height);
        return 0;
    }
    terrain.size.marginHighY = (uint16_t)highY;
    terrain.size.marginHighX = (uint16_t)highX;
    terrain.size.marginLowY = (uint16_t)lowY;
    terrain.size.marginLowX = (uint16_t)lowX;
    return 1;
}

void terrain_SetClimate(int climate) { terrain.size.climate = climate; }
const TerrainSize* terrain_GetSize(void) { return &terrain.size; }

int terrain_SetHeightMap(const uint8_t* heights, uint32_t size) {
    uint32_t want = terrain.allocated ? (uint32_t)(terrain.size.width + 1) * (uint32_t)(terrain.size.height + 1) : 0;
    if (!terrain.allocated || !heights || size != want) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_SetHeightMap", "Height map of %u bytes for a map that needs %u",
                       size, want);
        return 0;
    }
    memcpy(terrain.heights, heights, size);
    return 1;
}

int terrain_SetTextureMap(const uint8_t* ids, uint32_t size) {
    uint32_t want = terrain.allocated ? (uint32_t)(terrain.size.width * terrain.size.height) : 0;
    if (!terrain.allocated || !ids || size != want) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_SetTextureMap", "Texture map of %u bytes for a map that needs %u",
                       size, want);
        return 0;
    }
    memcpy(terrain.textures, ids, size);
    return 1;
}

const uint8_t* terrain_GetHeightMap(void) { return terrain.heights; }
const uint8_t* terrain_GetTextureMap(void) { return terrain.textures; }

void terrain_SetHeightByte(int x, int y, uint8_t height) {
    if (!terrain.allocated || x < 0 || y < 0 || x > terrain.size.width || y > terrain.size.height) return;
    terrain.heights[y * (terrain.size.width + 1) + x] = height;
}

void terrain_SetTextureId(int column, int row, uint8_t id) {
    if (!terrain.allocated || column < 0 || row < 0 || column >= terrain.size.width || row >= terrain.size.height)
        return;
    terrain.textures[row * terrain.size.width + column] = id;
}

int terrain_SetWaterCells(const uint8_t* bytes, uint32_t size) {
    terrain_ClearWaterCells();
    if (size > (uint32_t)(TERRAIN_WATER_SIDE * TERRAIN_WATER_SIDE * 8) || size % 8 != 0 || (size && !bytes)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_SetWaterCells", "Water table of %u bytes is not 0 to 65536 cells",
                       size);
        return 0;
    }
    for (uint32_t i = 0; i < size / 8; i++) {
        const uint8_t* cell = bytes + i * 8;
        // The table is clear: an all-zero cell (no water) is already there.
        uint32_t levelBits = byteorder_GetU32(cell), colour = byteorder_GetU32(cell + 4);
        if (levelBits == 0 && colour == 0) continue;
        float level = byteorder_GetF32(cell);
        // The fixed-point query turns a level into 16.16: a level that is no
        // number is no water, and one beyond any height is held to one that
        // still converts.
        if (std::isnan(level)) level = 0.0f;
        if (level > kLevelLimit) level = kLevelLimit;
        if (level < -kLevelLimit) level = -kLevelLimit;
        int row = (int)(i / TERRAIN_WATER_SIDE);
        terrain.water[row][i % TERRAIN_WATER_SIDE] = {level, colour};
        if (waterRowsUsed <= row) waterRowsUsed = row + 1;
    }
    return 1;
}

void terrain_SetWaterCell(int column, int row, float level, uint32_t colour) {
    if (column < 0 || row < 0 || column >= TERRAIN_WATER_SIDE || row >= TERRAIN_WATER_SIDE) return;
    if (std::isnan(level)) level = 0.0f;
    if (level > kLevelLimit) level = kLevelLimit;
    if (level < -kLevelLimit) level = -kLevelLimit;
    terrain.water[row][column] = {level, colour};
    if (waterRowsUsed <= row) waterRowsUsed = row + 1;
}

TerrainWaterCell terrain_GetWaterCell(int column, int row) {
    if (column < 0 || row < 0 || column >= TERRAIN_WATER_SIDE || row >= TERRAIN_WATER_SIDE) return {0.0f, 0};
    return terrain.water[row][column];
}

void terrain_ClearWaterCells(void) {
    memset(terrain.water, 0, (size_t)waterRowsUsed * sizeof terrain.water[0]);
    waterRowsUsed = 0;
}

/*
==============
Hull grid

Each hull byte is the mean of the ground-or-water heights (in tenths) over
the 9 x 9 vertices around its sample vertex, so the camera glides over it.
==============
*/
void terrain_ComputeHullHeights(void) {
    if (!terrain.allocated) return;
    const int width = terrain.size.width, height = terrain.size.height;
    // Every vertex a window reads, once: the ground-or-water height in tenths
    // exactly as terrain_GetHeight gives it at a vertex (the cell's second
    // triangle with no fraction) truncated as the mean's terms are. The
    // windows overlap about five times over, and a map is loaded at every
    // mission start. Main thread only, like every map load.
    static int32_t tenths[TERRAIN_MAX_CELLS * TERRAIN_MAX_CELLS];
    for (int vy = 0; vy < height; vy++)
        for (int vx = 0; vx < width; vx++) {
            double h00 = H(vx, vy) * 0.1, h01 = H(vx, vy + 1) * 0.1, h11 = H(vx + 1, vy + 1) * 0.1;
            float ground = (float)(h01 + (h00 - h01) * (1.0 - 0.0) + 0.0 * (h11 - h01));
            float level = WaterLevel(vx, vy);
            float v = level != 0.0f && level > ground ? level : ground;
            tenths[vy * width + vx] = (int32_t)(v * 10.0f);
        }
    // Window sums a hull row at a time: the nine rows added per column, then
    // nine columns per hull cell. Integer sums, so the order is free.
    int64_t columns[TERRAIN_MAX_CELLS];
    for (int i = 0; i < terrain.hullHeight; i++) {
        int sy = i * height / terrain.hullHeight;
        int y0 = sy - 4 < 0 ? 0 : sy - 4, y1 = sy + 4 > height - 1 ? height - 1 : sy + 4;
        for (int vx = 0; vx < width; vx++) {
            int64_t sum = 0;
            for (int vy = y0; vy <= y1; vy++) sum += tenths[vy * width + vx];
            columns[vx] = sum;
        }
        for (int j = 0; j < terrain.hullWidth; j++) {
            int sx = j * width / terrain.hullWidth;
            int x0 = sx - 4 < 0 ? 0 : sx - 4, x1 = sx + 4 > width - 1 ? width - 1 : sx + 4;
            if (y1 < y0 || x1 < x0) continue;
            int64_t sum = 0;
            for (int vx = x0; vx <= x1; vx++) sum += columns[vx];
            int count = (x1 - x0 + 1) * (y1 - y0 + 1);
            terrain.hull[i * terrain.hullWidth + j] = (uint8_t)(int)(sum / count);
        }
    }
}

int terrain_GetHullWidth(void) { return terrain.hullWidth; }
int terrain_GetHullHeightCount(void) { return terrain.hullHeight; }
const uint8_t* terrain_GetHullGrid(void) { return terrain.hull; }

/*
==============
Heights
==============
*/
float terrain_GetHeight(float x, float y, int withWater) {
    if (!terrain.allocated) return 0.0f;
    const int width = terrain.size.width, height = terrain.size.height;
    // The far edge answers its last cell rather than the outside.
    if (x == 2.0f * (float)width) x = 2.0f * (float)width - 0.1f;
    if (y == 2.0f * (float)height) y = 2.0f * (float)height - 0.1f;
    double cx = (double)x * 0.5, cy = (double)y * 0.5;
    if (!(cx >= 0.0 && cx <= width && cy >= 0.0 && cy <= height)) return 0.0f;
    int ix = (int)cx, iy = (int)cy;
    // A point exactly on the far line (reachable only through the rounding
    // above) reads the last cell.
    if (ix >= width) ix = width - 1;
    if (iy >= height) iy = height - 1;
    double fx = cx - ix, fy = cy - iy;
    double h = Triangle(H(ix, iy) * 0.1, H(ix + 1, iy) * 0.1, H(ix, iy + 1) * 0.1, H(ix + 1, iy + 1) * 0.1, fx, fy);
    float ground = (float)h;
    if (withWater) {
        float level = WaterLevel(RoundHalf((float)cx), RoundHalf((float)cy));
        if (level != 0.0f && level > ground) return level;
    }
    return ground;
}

int32_t terrain_GetHeightFixed(int32_t x, int32_t y, int withWater) {
    if (!terrain.allocated) return 0;
    const int32_t width = terrain.size.width, height = terrain.size.height;
    if (x < 0 || y < 0 || (x >> 1) >= width * 65536 || (y >> 1) >= height * 65536) return 0;
    int32_t column = x >> 17, row = y >> 17;
    int32_t fx = (x >> 1) - column * 65536, fy = (y >> 1) - row * 65536;
    int32_t g = TriangleFixed(H(column, row), H(column + 1, row), H(column, row + 1), H(column + 1, row + 1), fx, fy);
    int32_t result = TenthsToFixed(g);
    if (withWater) {
        float level = WaterLevel((x + 65536) >> 17, (y + 65536) >> 17);
        if (level != 0.0f && (double)level > (double)result / 65536.0) result = (int32_t)(level * 65536.0f);
    }
    return result;
}

int32_t terrain_GetHullHeightFixed(int32_t x, int32_t y) {
    if (!terrain.allocated) return TenthsToFixed(TERRAIN_FLAT_HEIGHT * 65536);
    int32_t hx = x >> 3, hy = y >> 3;
    int32_t maxX = (terrain.hullWidth - 1) * 65536, maxY = (terrain.hullHeight - 1) * 65536;
    if (hx < 0 || hy < 0 || hx > maxX || hy > maxY) return TenthsToFixed(TERRAIN_FLAT_HEIGHT * 65536);
    if (hx == maxX && maxX > 0) hx--;
    if (hy == maxY && maxY > 0) hy--;
    int32_t column = hx >> 16, row = hy >> 16, fx = hx & 0xFFFF, fy = hy & 0xFFFF;
    int32_t g = TriangleFixed(HullByte(column, row), HullByte(column + 1, row), HullByte(column, row + 1),
                              HullByte(column + 1, row + 1), fx, fy);
    return TenthsToFixed(g);
}

float terrain_GetHullHeight(float x, float y) {
    if (!terrain.allocated) return TERRAIN_FLAT_HEIGHT * 0.1f;
    float hx = x * 0.125f, hy = y * 0.125f;
    float maxX = (float)(terrain.hullWidth - 1), maxY = (float)(terrain.hullHeight - 1);
    if (!(hx >= 0.0f && hx <= maxX && hy >= 0.0f && hy <= maxY)) return TERRAIN_FLAT_HEIGHT * 0.1f;
    if (hx == maxX && maxX > 0.0f) hx -= 0.001f;
    if (hy == maxY && maxY > 0.0f) hy -= 0.001f;
    int ix = (int)hx, iy = (int)hy;
    double fx = (double)hx - ix, fy = (double)hy - iy;
    return (float)Triangle(HullByte(ix, iy) * 0.1, HullByte(ix + 1, iy) * 0.1, HullByte(ix, iy + 1) * 0.1,
                           HullByte(ix + 1, iy + 1) * 0.1, fx, fy);
}

namespace {
// The type of a cell whose corner heights come from heightAt(k), k = 0..3:
// corners are looked up only while the water still stands above all before
// them, and most cells are dry at the first.
template <typename HeightAt>
int WaterType(int x, int y, HeightAt heightAt) {
    if (!terrain.allocated) return TERRAIN_TYPE_DRY;
    if (x < 0 || y < 0 || x / 2 > terrain.size.width - 1 || y / 2 > terrain.size.height - 1)
        return TERRAIN_TYPE_OFF_MAP;
    TerrainWaterCell cell = terrain_GetWaterCell(RoundHalf((float)x * 0.5f), RoundHalf((float)y * 0.5f));
    float lowest = 0.0f;
    for (int k = 0; k < 4; k++) {
        float v = heightAt(k);
        if (!(cell.level > v)) return TERRAIN_TYPE_DRY;
        if (k == 0 || v < lowest) lowest = v;
    }
    if (cell.level - lowest >= 1.0f) return TERRAIN_TYPE_DEEP_WATER;
    uint32_t red = (cell.colour >> 16) & 0xFF, green = (cell.colour >> 8) & 0xFF, blue = cell.colour & 0xFF;
    return red > green && red > blue ? TERRAIN_TYPE_SHALLOW_HOT : TERRAIN_TYPE_SHALLOW_WATER;
}
}  // namespace

int terrain_GetWaterType(int x, int y) {
    // (The cost maps ask every cell of the map at each load, with the corner
    // heights they have already: terrain_GetWaterTypeFrom.)
    const float fx = (float)x, fy = (float)y;
    const float corners[4][2] = {{fx, fy}, {fx + 1.0f, fy}, {fx, fy + 1.0f}, {fx + 1.0f, fy + 1.0f}};
    return WaterType(x, y, [&](int k) { return terrain_GetHeight(corners[k][0], corners[k][1], 0); });
}

int terrain_GetWaterTypeFrom(int x, int y, const float corners[4]) {
    return WaterType(x, y, [&](int k) { return corners[k]; });
}

int terrain_IsSteepCell(int x, int y) {
    if (!terrain.allocated || x < 0 || y < 0 || x >= terrain.size.width || y >= terrain.size.height) return 0;
    int c[4] = {H(x, y), H(x + 1, y), H(x, y + 1), H(x + 1, y + 1)};
    int lo = c[0], hi = c[0];
    for (int v : c) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return (float)(hi - lo) * 0.1f > TERRAIN_STEEP_SPAN;
}

/*
==============
Rays and segments
==============
*/
bool terrain_ClipSegmentToPlane(float p[3], float q[3], float a, float b, float c, float d) {
    const float plane[4] = {a, b, c, d};
    float f = PlaneValue(plane, p), g = PlaneValue(plane, q);
    if (f <= 0.0f && g <= 0.0f) return false;
    if (f >= 0.0f && g >= 0.0f) return true;
    // Move the end on the negative side to the crossing.
    float* moved = f < 0.0f ? p : q;
    const float* other = f < 0.0f ? q : p;
    float neg = f < 0.0f ? f : g, pos = f < 0.0f ? g : f;
    float t = std::fabs(neg) / (std::fabs(neg) + pos);
    for (int i = 0; i < 3; i++) moved[i] += (other[i] - moved[i]) * t;
    return true;
}

int terrain_IntersectRay(const float origin[3], const float direction[3], float out[3]) {
    if (!terrain.allocated) return 0;
    const float w2 = 2.0f * (float)terrain.size.width, h2 = 2.0f * (float)terrain.size.height;
    float length = std::sqrt(origin[0] * origin[0] + origin[1] * origin[1] + origin[2] * origin[2]);
    float reach = (w2 > h2 ? w2 : h2) + 2.0f * length;
    float p[3] = {origin[0], origin[1], origin[2]};
    float q[3] = {origin[0] + reach * direction[0], origin[1] + reach * direction[1], origin[2] + reach * direction[2]};
    const float planes[6][4] = {{1, 0, 0, 0},   {-1, 0, 0, w2}, {0, 1, 0, 0},
                                {0, -1, 0, h2}, {0, 0, 1, 1},   {0, 0, -1, 25.5f}};
    for (const float* plane : planes)
        if (!terrain_ClipSegmentToPlane(p, q, plane[0], plane[1], plane[2], plane[3])) return 0;
    float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    float clipped = std::sqrt(dx * dx + dy * dy + dz * dz);
    for (float t = 0.0f; t <= clipped; t += 0.3f) {
        float at[3] = {p[0] + t * direction[0], p[1] + t * direction[1], p[2] + t * direction[2]};
        if (terrain_GetHeight(at[0], at[1], 0) > at[2]) {
            memcpy(out, at, sizeof at);
            return 1;
        }
    }
    return 0;
}

bool terrain_IsSegmentBlocked(const float start[3], const float end[3]) {
    for (int k = 0; k < 100; k++) {
        float t = (float)k * 0.01f;
        float x = start[0] + t * (end[0] - start[0]), y = start[1] + t * (end[1] - start[1]);
        float z = start[2] + t * (end[2] - start[2]);
        if (terrain_GetHeight(x, y, 0) > z) return true;
    }
    return false;
}

void terrain_ClampToPlayableArea(float out[4], const float in[4]) {
    const TerrainSize& s = terrain.size;
    memcpy(out, in, 4 * sizeof(float));
    float highY = 2.0f * (float)(s.height - s.marginHighY), lowY = 2.0f * (float)s.marginLowY;
    float lowX = 2.0f * (float)s.marginLowX, highX = 2.0f * (float)(s.width - s.marginHighX);
    if (out[1] > highY) out[1] = highY;
    if (out[1] < lowY) out[1] = lowY;
    if (out[0] < lowX) out[0] = lowX;
    if (out[0] > highX) out[0] = highX;
}

/*
==============
Frustum
==============
*/
int terrain_BuildFrustum(const float* view, const float* projection) {
    double m[16], inverse[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += (double)projection[r * 4 + k] * view[k * 4 + c];
            m[r * 4 + c] = sum;
        }
    if (!Invert4(inverse, m)) return 0;
    TerrainFrustum f;
    // Corner i: x = bit 0, y = bit 1, z (near 0, far 1) = bit 2.
    double centre[3] = {0, 0, 0};
    for (int i = 0; i < 8; i++) {
        double v[4] = {(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : 0.0, 1.0}, w[4];
        for (int r = 0; r < 4; r++)
            w[r] = inverse[r * 4] * v[0] + inverse[r * 4 + 1] * v[1] + inverse[r * 4 + 2] * v[2] +
                   inverse[r * 4 + 3] * v[3];
        if (w[3] == 0.0) return 0;
        for (int k = 0; k < 3; k++) {
            f.corners[i][k] = (float)(w[k] / w[3]);
            centre[k] += f.corners[i][k] / 8.0;
        }
    }
    // Near, far, left, right, bottom, top from three corners of each face.
    static const int faces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 2, 4}, {1, 5, 3}, {0, 4, 1}, {2, 3, 6}};
    for (int p = 0; p < 6; p++) {
        const float* a = f.corners[faces[p][0]];
        const float* b = f.corners[faces[p][1]];
        const float* c = f.corners[faces[p][2]];
        double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len == 0.0) return 0;
        double d = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
        // Inside is the side of the centre, with values <= 0.
        double atCentre = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] + d;
        double sign = atCentre > 0.0 ? -1.0 : 1.0;
        for (int k = 0; k < 3; k++) f.planes[p][k] = (float)(sign * n[k] / len);
        f.planes[p][3] = (float)(sign * d / len);
    }
    terrain.frustum = f;
    return 1;
}

const TerrainFrustum* terrain_GetFrustum(void) { return &terrain.frustum; }

void terrain_MakeBox(const float lo[3], const float hi[3], float corners[8][3], float planes[6][4]) {
    for (int k = 0; k < 8; k++) {
        bool maxX = k == 1 || k == 2 || k == 5 || k == 6, maxY = k == 2 || k == 3 || k == 6 || k == 7;
        corners[k][0] = maxX ? hi[0] : lo[0];
        corners[k][1] = maxY ? hi[1] : lo[1];
        corners[k][2] = k >= 4 ? hi[2] : lo[2];
    }
    static const int triples[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};
    for (int p = 0; p < 6; p++) {
        const float* a = corners[triples[p][0]];
        const float* b = corners[triples[p][1]];
        const float* d = corners[triples[p][2]];
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (l > 0.0f)
            for (float& c : n) c /= l;
        planes[p][0] = n[0];
        planes[p][1] = n[1];
        planes[p][2] = n[2];
        planes[p][3] = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
    }
}

bool terrain_IsBoxVisible(const float corners[8][3], const float planes[6][4]) {
    (void)planes;
    const TerrainFrustum& f = terrain.frustum;
    unsigned all = 0x3F;
    for (int i = 0; i < 8; i++) {
        unsigned mask = 0;
        for (int p = 0; p < 6; p++)
            if (PlaneValue(f.planes[p], corners[i]) > 0.0f) mask |= 1u << p;
        if (mask == 0) return true;
        all &= mask;
    }
    if (all) return false;
    // The fine test: the frustum misses the box when all its corners lie
    // beyond one side of the box's bounds. Bounds hold the box whatever its
    // stored planes say, so a box that meets the frustum is never hidden.
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = corners[0][k];
    for (int i = 1; i < 8; i++)
        for (int k = 0; k < 3; k++) {
            if (corners[i][k] < lo[k]) lo[k] = corners[i][k];
            if (corners[i][k] > hi[k]) hi[k] = corners[i][k];
        }
    for (int k = 0; k < 3; k++) {
        int below = 0, above = 0;
        for (int i = 0; i < 8; i++) {
            below += f.corners[i][k] < lo[k];
            above += f.corners[i][k] > hi[k];
        }
        if (below == 8 || above == 8) return false;
    }
    return true;
}

/*
==============
Clock and device
==============
*/
void terrain_AdvanceAnimation(int steps) {
    terrain.animationStep += steps;
    if (terrain.waterHooks.advance) terrain.waterHooks.advance(steps);
}
int32_t terrain_GetAnimationStep(void) { return terrain.animationStep; }
void terrain_ReleaseDeviceBuffers(void) {
    if (terrain.drawHooks.releaseBuffers) terrain.drawHooks.releaseBuffers();
    if (terrain.waterHooks.releaseBuffers) terrain.waterHooks.releaseBuffers();
    terrain.buffersReleased = 1;
}
void terrain_RestoreDeviceBuffers(void) {
    if (terrain.drawHooks.restoreBuffers) terrain.drawHooks.restoreBuffers();
    if (terrain.waterHooks.restoreBuffers) terrain.waterHooks.restoreBuffers();
    terrain.buffersReleased = 0;
}
void terrain_SetDrawHooks(const TerrainDrawHooks* hooks) { terrain.drawHooks = hooks ? *hooks : TerrainDrawHooks{}; }
void terrain_SetWaterHooks(const TerrainDrawHooks* hooks) { terrain.waterHooks = hooks ? *hooks : TerrainDrawHooks{}; }

/*
==================
terrain_GetClimateText / terrain_GetMapSizeText
==================
*/
const char* terrain_GetClimateText(int climate) {
    if (climate >= 0 && climate <= 4) return text_GetText(TEXT_CLIMATE_FIRST_ID + climate);
    return text_GetText(TEXT_CLIMATE_UNKNOWN_ID);
}

const char* terrain_GetMapSizeText(int width, int height) {
    // Widened: a header's sizes are outside bytes and may be anything.
    int64_t cells = (int64_t)width * (int64_t)height;
    if (cells <= 4096) return text_GetText(TEXT_MAP_SIZE_SMALL_ID);
    if (cells <= 9216) return text_GetText(TEXT_MAP_SIZE_SMALL_ID + 1);
    if (cells <= 16384) return text_GetText(TEXT_MAP_SIZE_SMALL_ID + 2);
    return text_GetText(TEXT_MAP_SIZE_SMALL_ID + 3);
}

/*
==============
Editor operations
==============
*/
int terrain_SetSize(int width, int height, int highY, int highX, int lowY, int lowX) {
    if (width < 1 || height < 1 || width > TERRAIN_MAX_CELLS || height > TERRAIN_MAX_CELLS || highY < 0 || highX < 0 ||
        lowY < 0 || lowX < 0 || highY > 0xFFFF || highX > 0xFFFF || lowY > 0xFFFF || lowX > 0xFFFF) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain_SetSize", "A map of %i x %i cells with margins %i, %i, %i, %i",
                       width, height, highY, highX, lowY, lowX);
        return 0;
    }
    // The arrays must always match the recorded size, or every query would
    // read past them: a new size gets new (flat) maps.
    if (terrain.allocated && (width != terrain.size.width || height != terrain.size.height)) {
        int32_t climate = terrain.size.climate;
        if (!terrain_Allocate(width, height)) return 0;
        terrain.size.climate = climate;
    }
    terrain.size.width = width;
    terrain.size.height = height;
    terrain.size.width2 = PowerOfTwo(width);
    terrain.size.height2 = PowerOfTwo(height);
    terrain.size.marginHighY = (uint16_t)highY;
    terrain.size.marginHighX = (uint16_t)highX;
    terrain.size.marginLowY = (uint16_t)lowY;
    terrain.size.marginLowX = (uint16_t)lowX;
    terrain.chunkColumns = width / 32;
    terrain.chunkRows = height / 32;
    return 1;
}

int terrain_GetChunkColumns(void) { return terrain.chunkColumns; }
int terrain_GetChunkRows(void) { return terrain.chunkRows; }

void terrain_ResetMaps(void) {
    if (terrain.allocated) {
        memset(terrain.heights, TERRAIN_FLAT_HEIGHT,
               (size_t)(terrain.size.width + 1) * (size_t)(terrain.size.height + 1));
        memset(terrain.textures, 0, (size_t)terrain.size.width * (size_t)terrain.size.height);
        memset(terrain.hull, TERRAIN_FLAT_HEIGHT, (size_t)(terrain.hullWidth * terrain.hullHeight));
    }
    terrain_ClearWaterCells();
}

void terrain_RebuildAll(void) {
    if (!terrain.allocated) return;
    terrain_ComputeHullHeights();
    if (terrain.rebuild) terrain.rebuild();
}

void terrain_SetRebuildHook(void (*rebuild)(void)) { terrain.rebuild = rebuild; }

void terrain_RemapTextureIds(void) {
    static const uint8_t steep[28] = {9,  9,  9, 9, 5, 5, 5, 5, 9, 9, 9, 9, 12, 12,
                                      12, 12, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,  9};
    if (!terrain.allocated) return;
    const int width = terrain.size.width, height = terrain.size.height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t& id = terrain.textures[y * width + x];
            if (id < 28 && terrain_IsSteepCell(x, y)) id = steep[id];
        }
}

namespace {
// The scatter's own generator, the platform's classic rand() sequence, so a
// seed gives the same patches on every machine and no other user of rand()
// is disturbed.
struct PatchRandom {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7FFF);
    }
};

void Normalise(float v[3]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        for (int k = 0; k < 3; k++) v[k] /= l;
}

int TextureAt(int x, int y) { return terrain.textures[y * terrain.size.width + x]; }
}  // namespace

int terrain_ScatterDetailPatches(int density, uint32_t seed) {
    terrain.detailCount = 0;
    if (!terrain.allocated) return 0;
    PatchRandom random{seed};
    const int width = terrain.size.width, height = terrain.size.height;
    const int chance = (int)((float)density * 1.5f);
    float u = 0.0f, v = 0.0f;  // variants 4-7 keep the previous patch's quarter
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (terrain.detailCount >= TERRAIN_MAX_DETAIL_PATCHES) return terrain.detailCount;
            int id = TextureAt(x, y);
            // Only neighbours a cell inside the border are compared.
            if ((x >= 2 && TextureAt(x - 1, y) != id) || (x <= width - 3 && TextureAt(x + 1, y) != id) ||
                (y >= 2 && TextureAt(x, y - 1) != id) || (y <= height - 3 && TextureAt(x, y + 1) != id))
                continue;
            if (random.Next() % 100 >= chance) continue;
            TerrainDetailPatch& p = terrain.detail[terrain.detailCount++];
            p = TerrainDetailPatch{};
            p.cellX = (int16_t)x;
            p.cellY = (int16_t)y;
            int quadrant = random.Next() & 3;
            int X = 2 * x + (quadrant & 1), Y = 2 * y + (quadrant >> 1);
            const int cx[4] = {X, X + 1, X, X + 1}, cy[4] = {Y + 1, Y + 1, Y, Y};
            for (int k = 0; k < 4; k++) {
                p.x[k] = (float)cx[k];
                p.y[k] = (float)cy[k];
                p.z[k] = terrain_GetHeight(p.x[k], p.y[k], 0);
            }
            p.variant = (int16_t)(random.Next() & 7);
            if (p.variant < 4) {
                u = (p.variant & 1) ? 0.5f : 0.0f;
                v = (p.variant & 2) ? 0.5f : 0.0f;
            }
            const float us[4] = {u, u + 0.5f, u, u + 0.5f}, vs[4] = {v, v, v + 0.5f, v + 0.5f};
            for (int k = 0; k < 4; k++) {
                p.u[k] = us[k];
                p.v[k] = vs[k];
            }
            float a[3] = {p.x[1] - p.x[0], p.y[1] - p.y[0], p.z[1] - p.z[0]};
            float b[3] = {p.x[2] - p.x[0], p.y[2] - p.y[0], p.z[2] - p.z[0]};
            float la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            float lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            if (la >= 0.00001f && lb >= 0.00001f) {
                Normalise(a);
                Normalise(b);
                p.normal[0] = a[1] * b[2] - a[2] * b[1];
                p.normal[1] = a[2] * b[0] - a[0] * b[2];
                p.normal[2] = a[0] * b[1] - a[1] * b[0];
                Normalise(p.normal);
            }
            p.chunk = (int16_t)(x / 32 + (y / 32) * (width / 32));
        }
    return terrain.detailCount;
}

void terrain_ClassifyDetailPatches(void) {
    if (!terrain.allocated) return;
    for (int i = 0; i < terrain.detailCount; i++) {
        TerrainDetailPatch& p = terrain.detail[i];
        if (p.cellX >= terrain.size.width || p.cellY >= terrain.size.height) continue;
        p.state = (int16_t)(TextureAt(p.cellX, p.cellY) != 0 ? 2 : (p.variant > 3 ? 1 : 0));
    }
}

void terrain_RefreshDetailPatches(void) {
    for (int i = 0; i < terrain.detailCount; i++) {
        TerrainDetailPatch& p = terrain.detail[i];
        for (int k = 0; k < 4; k++) p.z[k] = terrain_GetHeight(p.x[k], p.y[k], 0);
    }
}

int terrain_GetDetailPatchCount(void) { return terrain.detailCount; }
const TerrainDetailPatch* terrain_GetDetailPatches(void) { return terrain.detail; }
