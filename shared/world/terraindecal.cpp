// Ground decals and lines: shadows, selection rings, auras and particle
// splats drawn as small meshes over the terrain's own vertices, so that they
// lie exactly on the ground, and flat lines along it.
//
// A decal's square is clamped to the map before any vertex is read, so a
// decal at or beyond the edge draws its part inside the map and never reads a
// height or normal past the arrays; a position that is not a finite number
// draws nothing. Decal vertices are written in the layout the material's
// first pass declares (32 or 52 bytes); a material of another vertex size
// would make the batcher copy more bytes than were written, so it draws
// nothing.
#include <cmath>
#include <cstring>

#include "shared/core/error.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

constexpr int kMaxDecalVertices = 4096;
constexpr int kMaxDecalIndices = 10000;
constexpr uint32_t kShortStride = 32;
constexpr float kTurnPerTick = 0.01256637f;  // a full turn every 500 ticks
constexpr float kLineWidth = 0.1f;

uint8_t decalVertices[kMaxDecalVertices * TERRAIN_VERTEX_SIZE];
uint16_t decalIndices[kMaxDecalIndices];
int32_t reportedLarge;

// A range of vertex columns or rows from floor(a) to ceil(b), clamped to 0..limit;
// false when nothing of it lies on the map.
bool Range(float a, float b, int limit, int* first, int* last) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    float lo = std::floor(a), hi = std::ceil(b);
    if (hi < 0.0f || lo > (float)limit) return false;
    *first = lo < 0.0f ? 0 : (int)lo;
    *last = hi > (float)limit ? limit : (int)hi;
    return *first <= *last;
}

// Writes the vertex of terrain vertex (column, row) with decal coordinates (u, v).
void PutVertex(uint8_t* out, uint32_t stride, int column, int row, float u, float v, uint32_t colour) {
    const TerrainSize& s = *terrain_GetSize();
    int at = row * (s.width + 1) + column;
    float position[3] = {2.0f * (float)column, 2.0f * (float)row, terrain_GetHeightMap()[at] * 0.1f};
    if (stride == kShortStride) {
        memset(out, 0, kShortStride);
        memcpy(out, position, 12);
        memcpy(out + 12, &colour, 4);
        memcpy(out + 16, &u, 4);
        memcpy(out + 20, &v, 4);
        return;
    }
    TerrainVertex t;
    t.x = position[0];
    t.y = position[1];
    t.z = position[2];
    const float* normals = terrain_GetNormals();
    t.nx = normals ? normals[3 * at] : 0.0f;
    t.ny = normals ? normals[3 * at + 1] : 0.0f;
    t.nz = normals ? normals[3 * at + 2] : 1.0f;
    t.colour = colour;
    t.u0 = u;
    t.v0 = v;
    t.u1 = position[0] / 2.0f;
    t.v1 = position[1] / 2.0f;
    t.u2 = position[0] / (2.0f * s.width2);
    t.v2 = position[1] / (2.0f * s.height2);
    memcpy(out, &t, sizeof t);
}

// The stride decal vertices are written with, 0 when the material cannot take them.
uint32_t DecalStride(Material* material, int* pass) {
    *pass = material_GetPass(material, 0);
    if (*pass < 0) return 0;
    uint32_t stride = material_GetPassStreamStride(material, *pass, 0);
    return stride == kShortStride || stride == TERRAIN_VERTEX_SIZE ? stride : 0;
}

bool MapReady(void) { return terrain_IsAllocated() && terrain_GetHeightMap(); }

}  // namespace

uint32_t terrain_SelectionColour(int kind, uint32_t alpha) {
    switch (kind) {
    case 0: return 0xFF02FF19u;
    case 1: return 0xFF33823Fu;
    case 2: return 0xFF9A8D00u;
    case 3: return 0xFF9A0000u;
    case 4: return (alpha << 24) | 0x8080FFu;
    default: return 0xFF000000u;
    }
}

/*
================
terrain_DrawSplatMesh

The square of half side `size` world units around (x, y) over the terrain
vertices under it, one joined strip of row pairs.
================
*/
void terrain_DrawSplatMesh(float x, float y, float size, Material* material, uint32_t colour) {
    if (!material || !MapReady()) return;
    int pass;
    uint32_t stride = DecalStride(material, &pass);
    if (!stride) return;
    const TerrainSize& s = *terrain_GetSize();
    float startX = x / 2.0f - size / 2.0f, startY = y / 2.0f - size / 2.0f;
    int c0, c1, r0, r1;
    if (!(size > 0.0f) || !Range(startX, x / 2.0f + size / 2.0f, s.width, &c0, &c1) ||
        !Range(startY, y / 2.0f + size / 2.0f, s.height, &r0, &r1))
        return;
    int columns = c1 - c0 + 1, rows = r1 - r0 + 1;
    int indexCount = (rows - 1) * columns * 2 + (rows - 2 > 0 ? (rows - 2) * 2 : 0);
    if (rows < 2 || columns < 2) return;
    if (columns * rows > kMaxDecalVertices || indexCount > kMaxDecalIndices) {
        if (!reportedLarge)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrain", "A ground decal of %g units is too large to draw", size);
        reportedLarge = 1;
        return;
    }
    primitive_SetMaterial(material, PRIMITIVE_TRIANGLESTRIP);
    uint8_t* out = decalVertices;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++, out += stride)
            PutVertex(out, stride, c, r, ((float)c - startX) / size, ((float)r - startY) / size, colour);
    int n = 0;
    for (int r = 0; r + 1 < rows; r++) {
        if (r > 0) {  // a degenerate pair joins this strip to the one before
            decalIndices[n] = decalIndices[n - 1];
            n++;
            decalIndices[n++] = (uint16_t)((r + 1) * columns);
        }
        for (int c = 0; c < columns; c++) {
            decalIndices[n++] = (uint16_t)((r + 1) * columns + c);
            decalIndices[n++] = (uint16_t)(r * columns + c);
        }
    }
    const void* sources[1] = {decalVertices};
    primitive_EmitIndexedPrimitive(sources, (uint32_t)(columns * rows), decalIndices, (uint32_t)n);
}

void terrain_DrawSplat(float x, float y, float width, float height, Material* material, uint32_t colour, int ignored) {
    (void)ignored;
    if (!(terrain_GetFlags() & TERRAIN_DRAW_DECALS)) return;
    terrain_DrawSplatMesh(x, y, width > height ? width : height, material, colour);
}

void terrain_DrawShadowDecal(float x, float y, float width, float height, Material* material, uint32_t colour) {
    if (!(terrain_GetFlags() & TERRAIN_DRAW_DECALS) || (terrain_GetDebugFlags() & TERRAIN_DEBUG_OVERLAY)) return;
    terrain_DrawSplatMesh(x, y, width > height ? width : height, material, (colour >> 1) & 0x7F000000u);
}

void terrain_DrawSelectionCircle(float x, float y, float r1, float r2, int kind, uint32_t alpha) {
    if (!(terrain_GetFlags() & TERRAIN_DRAW_DECALS)) return;
    float r = r1 > r2 ? r1 : r2;
    Material* m = splat_GetBase(r > 2.0f ? SPLAT_SELECTION_LARGE : SPLAT_SELECTION);
    terrain_DrawSplatMesh(x, y, r, m, terrain_SelectionColour(kind, alpha));
}

/*
================
terrain_DrawSplatQuad

A rotating decal: each cell under it is its own four-vertex strip, the
texture turned about its centre by the terrain clock through stage 0's
texture transform.
================
*/
void terrain_DrawSplatQuad(float x, float y, float width, float height, Material* material, uint32_t colour,
                           int ignored) {
    (void)ignored;
    if (!(terrain_GetFlags() & TERRAIN_DRAW_ROTATING) || (terrain_GetDebugFlags() & TERRAIN_DEBUG_OVERLAY)) return;
    if (!material || !MapReady()) return;
    int pass;
    uint32_t stride = DecalStride(material, &pass);
    float size = width > height ? width : height;
    if (!stride || !(size > 0.0f)) return;
    const TerrainSize& s = *terrain_GetSize();
    int c0, c1, r0, r1;
    // Cells, not vertices: the last cell of a row starts one vertex before the edge.
    if (!Range(x / 2.0f - size / 4.0f - 1.0f, x / 2.0f + size / 4.0f + 1.0f, s.width - 1, &c0, &c1) ||
        !Range(y / 2.0f - size / 4.0f - 1.0f, y / 2.0f + size / 4.0f + 1.0f, s.height - 1, &r0, &r1))
        return;
    float angle = (float)terrain_GetAnimationStep() * kTurnPerTick;
    float m[16] = {
        std::cos(angle), std::sin(angle), 0, 0, -std::sin(angle), std::cos(angle), 0, 0, 0.5f, 0.5f, 1, 0, 0, 0, 0, 1};
    material_SetPassTransform(material, pass, MATERIAL_TEXTURE_TRANSFORM, m);
    primitive_SetMaterial(material, PRIMITIVE_TRIANGLESTRIP);
    static const uint16_t strip[4] = {0, 1, 2, 3};
    const void* sources[1] = {decalVertices};
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            uint8_t* out = decalVertices;
            for (int k = 0; k < 4; k++, out += stride) {
                int vc = c + (k & 1), vr = r + (k >> 1);
                PutVertex(out, stride, vc, vr, ((float)vc - x / 2.0f) / size, ((float)vr - y / 2.0f) / size, colour);
            }
            primitive_EmitIndexedPrimitive(sources, 4, strip, 4);
        }
}

/*
================
Ground lines
================
*/
void terrain_DrawLine(float x1, float y1, uint32_t colour1, float x2, float y2, uint32_t colour2) {
    if (!MapReady() || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    const TerrainSize& s = *terrain_GetSize();
    // A start off the map would name another chunk (or none) by truncation.
    if (x1 < 0.0f || y1 < 0.0f || x1 >= 2.0f * s.width || y1 >= 2.0f * s.height) return;
    int chunk = (int)(x1 / 64.0f) + (int)(y1 / 64.0f) * terrain_GetChunkCountX();
    const TerrainChunk* c = terrain_GetChunk(chunk);
    if (!c || !c->visible) return;
    float a[3] = {x1, y1, terrain_GetHeight(x1, y1, 0)};
    float b[3] = {x2, y2, terrain_GetHeight(x2, y2, 0)};
    primitive_DrawThickLine3D(a, colour1, b, colour2, kLineWidth, 0, 0);
}

void terrain_DrawPlayableBorder(void) {
    if (!MapReady()) return;
    const TerrainSize& s = *terrain_GetSize();
    float x0 = 2.0f * s.marginLowX, x1 = 2.0f * (float)(s.width - s.marginHighX);
    float y0 = 2.0f * s.marginLowY, y1 = 2.0f * (float)(s.height - s.marginHighY);
    const uint32_t red = 0xFFFF0000u;
    for (float y = y0; y < y1; y += 1.0f) {
        if (s.marginLowX) terrain_DrawLine(x0, y, red, x0, y + 0.9f, red);
        if (s.marginHighX) terrain_DrawLine(x1, y, red, x1, y + 0.9f, red);
    }
    for (float x = x0; x < x1; x += 1.0f) {
        if (s.marginLowY) terrain_DrawLine(x, y0, red, x + 0.9f, y0, red);
        if (s.marginHighY) terrain_DrawLine(x, y1, red, x + 0.9f, y1, red);
    }
}
