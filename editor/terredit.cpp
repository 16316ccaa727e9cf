/*
The map document's edits of the ground (see terredit.h).

A height change stores the byte in the terrain's height map, then the
height in the system-memory vertices of every chunk holding the vertex (one,
or two or four on a chunk border) with the normals of the vertex and its
eight neighbours, so the next frame's upload shows it without a rebuild.
The undo record of a height change keeps the delta that was asked for, not
the one applied after clamping: 250 + 10 stores 255 and records +10, and
the reversal subtracts the change that was actually applied, read back from
the record's second parameter pair, so undo gives 250 back.

The noise draws from the C library's rand: what it makes is only seen in
the editor and never reaches the simulation's streams.
*/
#include "editor/terredit.h"

#include <cmath>
#include <cstdlib>

#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/terr.h"
#include "editor/undo.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

constexpr int kDefaultHeight = TERR_DEFAULT_FILL_HEIGHT;
constexpr int kCurveLines = 512;
// Convex a and concave b of the Curve slider's eleven shapes.
constexpr float kCurveA[11] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0};
constexpr float kCurveB[11] = {0, 0, 0, 0, 0, 0, 0.2f, 0.4f, 0.6f, 0.7f, 1.0f};

int OnMap(int column, int row) {
    return column >= 0 && row >= 0 && column <= terr_GetWidth() && row <= terr_GetHeight() && terrain_IsAllocated();
}

void GroupStart(void) { undo_BeginGroup(); }
void GroupEnd(void) { undo_EndGroup(); }

// The vertex's height and normals in every chunk that holds it.
void UpdateChunkVertex(int column, int row, float z) {
    int chunksX = terrain_GetChunkCountX(), chunksY = terrain_GetChunkCountY();
    for (int cy = row / TERRAIN_CHUNK_CELLS - 1; cy <= row / TERRAIN_CHUNK_CELLS; cy++)
        for (int cx = column / TERRAIN_CHUNK_CELLS - 1; cx <= column / TERRAIN_CHUNK_CELLS; cx++) {
            if (cx < 0 || cy < 0 || cx >= chunksX || cy >= chunksY) continue;
            int k = column - cx * TERRAIN_CHUNK_CELLS, j = row - cy * TERRAIN_CHUNK_CELLS;
            if (k < 0 || j < 0 || k >= TERRAIN_CHUNK_SIDE || j >= TERRAIN_CHUNK_SIDE) continue;
            TerrainChunk* chunk = terrain_GetChunkForEdit(cy * chunksX + cx);
            if (!chunk || !chunk->vertices) continue;
            chunk->vertices[j * TERRAIN_CHUNK_SIDE + k].z = z;
            for (int dj = -1; dj <= 1; dj++)
                for (int dk = -1; dk <= 1; dk++) {
                    int nk = k + dk, nj = j + dj;
                    if (nk < 0 || nj < 0 || nk >= TERRAIN_CHUNK_SIDE || nj >= TERRAIN_CHUNK_SIDE) continue;
                    int mx = column + dk, my = row + dj;
                    if (mx < 0 || my < 0 || mx > terr_GetWidth() || my > terr_GetHeight()) continue;
                    float n[3];
                    terrain_ComputeVertexNormal(mx, my, n);
                    TerrainVertex& v = chunk->vertices[nj * TERRAIN_CHUNK_SIDE + nk];
                    v.nx = n[0];
                    v.ny = n[1];
                    v.nz = n[2];
                }
        }
}

// Undo of a height change: p1 column, p2 row, p3 the delta asked for, p4
// the change applied.
void ReverseHeight(const UndoRecord* r) {
    int applied = r->p[3];
    int column = r->p[0], row = r->p[1];
    int now = terr_GetVertexHeight(column, row);
    if (now < 0) return;
    int back = now - applied;
    back = back < 0 ? 0 : (back > 255 ? 255 : back);
    undo_Push(UNDO_VERTEX_HEIGHT, column, row, -r->p[2], back - now, 0, 0, 0, 0, 0, 0, "");
    terr_SetVertexHeight(column, row, back);
}

// Undo of a texture paint: p1 column, p2 row, p3 the old texture, p4 the
// brush (1), p5 the old blend.
void ReversePaint(const UndoRecord* r) {
    int column = r->p[0], row = r->p[1];
    if (column < 0 || row < 0 || column >= terr_GetWidth() || row >= terr_GetHeight() || !terrain_IsAllocated()) return;
    const uint8_t* textures = terrain_GetTextureMap();
    uint8_t* blend = terr_GetBlendMap();
    int at = row * terr_GetWidth() + column;
    undo_Push(UNDO_PAINT_TEXTURE, column, row, textures[at], 1, blend ? blend[at] : 0, 0, 0, 0, 0, 0, "");
    terrain_SetTextureId(column, row, (uint8_t)r->p[2]);
    if (blend) blend[at] = (uint8_t)r->p[4];
    terr_SetModified();
}

}  // namespace

void terredit_Init(void) {
    undo_SetReversal(UNDO_VERTEX_HEIGHT, ReverseHeight);
    undo_SetReversal(UNDO_PAINT_TEXTURE, ReversePaint);
}

/*
==============
Single vertices
==============
*/
int terr_GetVertexHeight(int column, int row) {
    if (!OnMap(column, row)) return -1;
    return terrain_GetHeightMap()[row * (terr_GetWidth() + 1) + column];
}

void terr_SetVertexHeight(int column, int row, int value) {
    if (!OnMap(column, row)) return;
    value = value < 0 ? 0 : (value > 255 ? 255 : value);
    terrain_SetHeightByte(column, row, (uint8_t)value);
    UpdateChunkVertex(column, row, (float)value * 0.1f);
    terr_SetModified();
    // The cost cells of the four tiles round the vertex (and one more each side).
    costmapwnd_MarkSteepCells(2 * column - 3, 2 * row - 3, 2 * column + 2, 2 * row + 2);
    costmapwnd_MarkWaterCells(2 * column - 3, 2 * row - 3, 2 * column + 2, 2 * row + 2);
}

void terr_AddHeight(int column, int row, int delta) {
    int old = terr_GetVertexHeight(column, row);
    if (old < 0) return;
    int value = old + delta;
    value = value < 0 ? 0 : (value > 255 ? 255 : value);
    undo_Push(UNDO_VERTEX_HEIGHT, column, row, delta, value - old, 0, 0, 0, 0, 0, 0, "");
    terr_SetVertexHeight(column, row, value);
}

void terr_SetHeightWorld(float x, float y, float height) {
    terr_SetVertexHeight((int)(x * 0.5f), (int)(y * 0.5f), (int)((height + 0.0001f) * 10.0f));
}

void terr_ReseatAfterHeightEdit(int column, int row) {
    int all = column == 0 && row == 0;
    int patches = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id) continue;
        int vx = (int)o->position[0] / 2, vy = (int)o->position[1] / 2;
        if (all ? !hgt_IsSelected(vx, vy) : (vx != column || vy != row)) continue;
        int water = o->definition && (o->definition->attrib & OBJDEF_FLOATS) ? 1 : 0;
        o->position[2] = terrain_GetHeight(o->position[0], o->position[1], water);
    }
    const TerrainDetailPatch* p = terrain_GetDetailPatches();
    for (int i = 0; i < terrain_GetDetailPatchCount() && !patches; i++)
        for (int c = 0; c < 4 && !patches; c++) {
            int vx = (int)p[i].x[c] / 2, vy = (int)p[i].y[c] / 2;
            patches = all ? hgt_IsSelected(vx, vy) : vx == column && vy == row;
        }
    // The patches' corners are taken again from the map, the touched ones with them.
    if (patches) terrain_RefreshDetailPatches();
}

/*
==============
The selection
==============
*/
void terr_SetSelectedHeights(int value) {
    if (value < 0) return;
    GroupStart();
    for (int i = 0; i < hgt_GetSelectionCount(); i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        terr_AddHeight(v->column, v->row, value - terr_GetVertexHeight(v->column, v->row));
    }
    GroupEnd();
    terr_ReseatAfterHeightEdit(0, 0);
}

int terr_ResetSelectedHeights(void) {
    GroupStart();
    for (int i = 0; i < hgt_GetSelectionCount(); i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        terr_AddHeight(v->column, v->row, kDefaultHeight - terr_GetVertexHeight(v->column, v->row));
    }
    GroupEnd();
    terr_ReseatAfterHeightEdit(0, 0);
    return hgt_GetSelectionCount();
}

void terr_NoiseSelectedHeights(int intensity, int chance) {
    if (intensity < 0) intensity = 0;
    GroupStart();
    for (int i = 0; i < hgt_GetSelectionCount(); i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        if (rand() % 100 < chance) terr_AddHeight(v->column, v->row, rand() % (2 * intensity + 1) - intensity);
    }
    GroupEnd();
    terr_ReseatAfterHeightEdit(0, 0);
}

void terr_SmoothSelectedHeights(void) {
    int width = terr_GetWidth(), height = terr_GetHeight();
    GroupStart();
    for (int i = 0; i < hgt_GetSelectionCount(); i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        int c = v->column, r = v->row;
        int own = terr_GetVertexHeight(c, r);
        if (own < 0) continue;
        int sum = own, n = 1;
        const int near[4][2] = {{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}};
        for (const auto& p : near)
            if (p[0] >= 0 && p[0] <= width && p[1] >= 0 && p[1] <= height) {
                sum += terr_GetVertexHeight(p[0], p[1]);
                n++;
            }
        terr_AddHeight(c, r, sum / n - own);
    }
    GroupEnd();
    terr_ReseatAfterHeightEdit(0, 0);
}

void terr_CurveSelectedHeights(int direction) {
    int count = hgt_GetSelectionCount();
    if (count <= 0) return;
    int delta = hgt_GetHeightDelta();
    if (direction < 0) delta = -delta;
    int shape = hgt_GetCurveShape();
    float a = kCurveA[shape], b = kCurveB[shape];
    float* weight = (float*)malloc(sizeof(float) * (size_t)count);
    if (!weight) return;
    for (int i = 0; i < count; i++) weight[i] = 1.0f;
    // Pass 0 over columns (the rows of each column's vertices), pass 1 over rows.
    for (int pass = 0; pass < 2; pass++)
        for (int line = 0; line < kCurveLines; line++) {
            int lo = 0x7FFFFFFF, hi = -1;
            for (int i = 0; i < count; i++) {
                const HgtVertex* v = hgt_GetVertex(i);
                if ((pass == 0 ? v->column : v->row) != line) continue;
                int along = pass == 0 ? v->row : v->column;
                if (along < lo) lo = along;
                if (along > hi) hi = along;
            }
            if (hi < 0) continue;
            float half = (float)(hi - lo) * 0.5f;
            for (int i = 0; i < count; i++) {
                const HgtVertex* v = hgt_GetVertex(i);
                if ((pass == 0 ? v->column : v->row) != line) continue;
                int along = pass == 0 ? v->row : v->column;
                float t = half > 0.0f ? fabsf((float)along - (float)(lo + hi) * 0.5f) / half : 0.0f;
                if (t > 1.0f) t = 1.0f;
                float s = 1.0f - t, k = s * s * s - s;
                weight[i] *= -k * a + k * b + s;
            }
        }
    GroupStart();
    for (int i = 0; i < count; i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        terr_AddHeight(v->column, v->row, (int)((float)delta * weight[i]));
    }
    GroupEnd();
    free(weight);
    terr_ReseatAfterHeightEdit(0, 0);
}

int terr_GetSelectionHeight(int* height) {
    int count = hgt_GetSelectionCount();
    *height = 0;
    if (count == 0) return 1;
    const HgtVertex* first = hgt_GetVertex(0);
    *height = terr_GetVertexHeight(first->column, first->row);
    for (int i = 1; i < count; i++) {
        const HgtVertex* v = hgt_GetVertex(i);
        if (terr_GetVertexHeight(v->column, v->row) != *height) return 0;
    }
    return 1;
}

void terr_ShowSelectionHeight(void) {
    int height = 0;
    if (terr_GetSelectionHeight(&height))
        hgt_SetHeightField(height);
    else
        hgt_ClearHeightField();
}

void terr_SaveHeightSnapshot(void) {
    int width = terr_GetWidth(), height = terr_GetHeight();
    if (!terrain_IsAllocated() || !terr_AllocHeightData(width, height)) return;
    const uint8_t* map = terrain_GetHeightMap();
    uint8_t* snapshot = terr_GetHeightData();
    for (int i = 0; i < (width + 1) * (height + 1); i++) snapshot[i] = map[i];
}

/*
==============
Textures
==============
*/
void terr_PaintTexture(int column, int row, int texture, int brush, int blend) {
    int from = 0, to = -1;
    if (brush == 1) {
        to = 0;
    } else if (brush == 3) {
        from = -1;
        to = 1;
    } else if (brush == 5) {
        from = -2;
        to = 2;
    } else if (brush > 0) {
        to = brush - 1;
    }
    int width = terr_GetWidth(), height = terr_GetHeight();
    uint8_t* blendMap = terr_GetBlendMap();
    for (int dy = from; dy <= to && terrain_IsAllocated(); dy++)
        for (int dx = from; dx <= to; dx++) {
            int c = column + dx, r = row + dy;
            if (c < 0 || r < 0 || c >= width || r >= height) continue;
            int at = r * width + c;
            int old = terrain_GetTextureMap()[at];
            if (old == texture) continue;
            undo_Push(UNDO_PAINT_TEXTURE, c, r, old, 1, blendMap ? blendMap[at] : 0, 0, 0, 0, 0, 0, "");
            terrain_SetTextureId(c, r, (uint8_t)texture);
            if (blendMap) blendMap[at] = (uint8_t)blend;
        }
    terr_SetModified();
}
