// Drawing the particle pool: the draw list sorted by material and depth, one
// quad per particle through the primitive batcher (billboards, flat, upright
// and stretched quads), texts through the particle font, and splats last.
//
// The sort key is a small index of the material, not its address: runs of one
// material stay together and alpha-blended materials come first, the same on
// every machine. Within a material, particles are drawn far to near.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shared/render/d3dstate.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/world/pdef.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"

namespace {

constexpr int kMaxMaterials = 256;
constexpr int kRsDestBlend = 2;
constexpr uint32_t kBlendInvSrcAlpha = 6;
constexpr uint32_t kCentre = 4;
constexpr int kDigitBits = 11;
constexpr int kDigitValues = 1 << kDigitBits;

struct SortEntry {
    uint64_t key;
    int32_t place;  // in the draw list
};

struct PHandlerDraw {
    int hidden;
    PHandlerSplatFn splat;
    Particle* order[PHANDLER_MAX_PARTICLES];
    Particle* sorted[PHANDLER_MAX_PARTICLES];
    SortEntry entries[PHANDLER_MAX_PARTICLES];
    Material* materials[kMaxMaterials];
    uint32_t materialKeys[kMaxMaterials];
    int materialCount;
    int lastMaterial;
    int16_t slots[1024];  // index + 1 of the material, 0 empty
    int16_t usedSlots[kMaxMaterials];
    int usedSlotCount;
    SortEntry spare[PHANDLER_MAX_PARTICLES];
    int counts[kDigitValues + 1];
};
PHandlerDraw draw;

// out = a * s; here rather than the pool's, so that the quad code inlines it.
inline void Scale(float* out, const float* a, float s) {
    for (int k = 0; k < 3; k++) out[k] = a[k] * s;
}

void Cross(float* out, const float* a, const float* b) {
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

// v turned about the unit axis k by the angle (radians).
void Rotate(float* out, const float* v, const float* k, float angle) {
    float c = cosf(angle), s = sinf(angle);
    float kv[3];
    Cross(kv, k, v);
    float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    for (int i = 0; i < 3; i++) out[i] = v[i] * c + kv[i] * s + k[i] * dot * (1.0f - c);
}

// The materials seen this frame, found by their address through a small
// open-addressed table: a frame mixes a few dozen of them, often one after
// another.
constexpr int kMaterialSlots = 1024;  // a power of two, well above kMaxMaterials

uint32_t MaterialKey(Material* m) {
    // Runs of one material are common: the last answer first.
    if (draw.materialCount > 0 && draw.materials[draw.lastMaterial] == m) return draw.materialKeys[draw.lastMaterial];
    uint32_t slot = (uint32_t)(((uintptr_t)m >> 4) * 2654435761u) & (kMaterialSlots - 1);
    while (draw.slots[slot] != 0) {
        int i = draw.slots[slot] - 1;
        if (draw.materials[i] == m) {
            draw.lastMaterial = i;
            return draw.materialKeys[i];
        }
        slot = (slot + 1) & (kMaterialSlots - 1);
    }
    int index = draw.materialCount < kMaxMaterials ? draw.materialCount : kMaxMaterials - 1;
    uint32_t blended = m && material_GetPassRenderState(m, material_GetPass(m, 0), kRsDestBlend) == kBlendInvSrcAlpha;
    uint32_t key = blended << 9 | (uint32_t)(kMaxMaterials - index);  // ten bits
    if (draw.materialCount < kMaxMaterials) {
        draw.materials[index] = m;
        draw.materialKeys[index] = key;
        draw.lastMaterial = index;
        draw.materialCount++;
        draw.slots[slot] = (int16_t)(index + 1);
        draw.usedSlots[draw.usedSlotCount++] = (int16_t)slot;
    }
    return key;
}

void ForgetMaterials(void) {
    for (int i = 0; i < draw.usedSlotCount; i++) draw.slots[draw.usedSlots[i]] = 0;
    draw.usedSlotCount = 0;
    draw.materialCount = 0;
}

// A float's order as an unsigned integer's.
uint32_t OrderedBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// One key a particle: the material's ten-bit key above its depth's 32 bits,
// both decreasing; equal keys keep the draw list's order. A radix sort of the
// inverted keys in digits of at most 11 bits (stable, so ties stay in list
// order; four passes at most), over the bits in which the keys differ.
void Sort(int count) {
    const View* view = (const View*)phandler_GetView();
    ForgetMaterials();
    uint64_t all = ~0ull, any = 0;
    for (int i = 0; i < count; i++) {
        Particle* p = draw.order[i];
        if (view) {
            float out[4];
            view_TransformPoint(view, out, p->position);
            p->depth = out[0];
        }
        uint64_t key = ~((uint64_t)MaterialKey(p->material) << 32 | OrderedBits(p->depth));
        draw.entries[i].key = key;
        draw.entries[i].place = i;
        all &= key;
        any |= key;
    }
    SortEntry* from = draw.entries;
    SortEntry* to = draw.spare;
    // Only the bits in which some keys differ are sorted on, in as few
    // digits of at most 11 bits as cover them, each as narrow as it can be.
    uint64_t differ = all ^ any;
    if (differ != 0) {
        int low = __builtin_ctzll(differ), span = 64 - __builtin_clzll(differ) - low;
        int passes = (span + kDigitBits - 1) / kDigitBits;
        int bits = (span + passes - 1) / passes;
        uint64_t mask = (1ull << bits) - 1;
        int values = 1 << bits;
        for (int shift = low; shift < low + span; shift += bits) {
            int* counts = draw.counts;
            memset(counts, 0, sizeof(int) * (size_t)(values + 1));
            for (int i = 0; i < count; i++) counts[((from[i].key >> shift) & mask) + 1]++;
            for (int b = 0; b < values; b++) counts[b + 1] += counts[b];
            for (int i = 0; i < count; i++) to[counts[(from[i].key >> shift) & mask]++] = from[i];
            SortEntry* t = from;
            from = to;
            to = t;
        }
    }
    for (int i = 0; i < count; i++) draw.sorted[i] = draw.order[from[i].place];
    memcpy(draw.order, draw.sorted, sizeof(Particle*) * (size_t)count);
}

// The quads of a run of one material go to the batcher in one call: four
// corners each (position with the colour's bits as w, then u and v; 24-byte
// vertices, as the scratch form would write them), written straight into the
// room the batcher gives, and one strip whose quads are joined by repeating
// the last index of one and the first of the next, just as the batcher joins
// strips emitted one by one. Splats drawn as flat quads wait here instead.
constexpr int kRunQuads = 64;
constexpr int kRunIndices = kRunQuads * 6 - 2;

// The strip of a run of kRunQuads quads; a shorter run takes its beginning.
struct RunStrip {
    uint16_t indices[kRunIndices];
    constexpr RunStrip() : indices() {
        int n = 0;
        for (int q = 0; q < kRunQuads; q++) {
            if (q > 0) {
                indices[n++] = (uint16_t)(4 * q - 1);
                indices[n++] = (uint16_t)(4 * q);
            }
            for (int k = 0; k < 4; k++) indices[n++] = (uint16_t)(4 * q + k);
        }
    }
};
constexpr RunStrip kRunStrip;

struct QuadRun {
    float vertices[kRunQuads * 4][6];
    uint16_t indices[kRunQuads * 6];
    int quads;
    int indexCount;
};
QuadRun run;

void FlushRun(void) {
    if (run.quads == 0) return;
    const void* sources[1] = {run.vertices};
    primitive_EmitIndexedPrimitive(sources, (uint32_t)run.quads * 4, run.indices, (uint32_t)run.indexCount);
    run.quads = 0;
    run.indexCount = 0;
}

// The next quad's four vertices in the run: the quad code writes the corners'
// positions straight into them, EmitQuad the rest.
typedef float (*QuadCorners)[6];
QuadCorners NextCorners(void) { return &run.vertices[run.quads * 4]; }

void EmitQuad(const Particle* p) {
    float w;
    memcpy(&w, &p->colour, 4);
    uint16_t first = (uint16_t)(run.quads * 4);
    float(*v)[6] = &run.vertices[first];
    for (int k = 0; k < 4; k++) {
        v[k][3] = w;
        v[k][4] = p->u[k];
        v[k][5] = p->v[k];
    }
    uint16_t* i = &run.indices[run.indexCount];
    if (run.quads > 0) {
        *i++ = (uint16_t)(first - 1);
        *i++ = first;
    }
    for (int k = 0; k < 4; k++) *i++ = (uint16_t)(first + k);
    run.indexCount = (int)(i - run.indices);
    if (++run.quads == kRunQuads) FlushRun();
}

// A quad's colour and coordinates beside its corners.
inline void QuadColour(QuadCorners v, const Particle* p) {
    float w;
    memcpy(&w, &p->colour, 4);
    for (int k = 0; k < 4; k++) {
        v[k][3] = w;
        v[k][4] = p->u[k];
        v[k][5] = p->v[k];
    }
}

void Corners(QuadCorners out, const float* c, const float* right, const float* up) {
    for (int k = 0; k < 3; k++) {
        out[0][k] = c[k] - right[k] + up[k];
        out[1][k] = c[k] + right[k] + up[k];
        out[2][k] = c[k] - right[k] - up[k];
        out[3][k] = c[k] + right[k] - up[k];
    }
}

// Billboards and upright quads: right and up are unit axes.
void FacingQuad(QuadCorners out, const Particle* p, const float* toViewer, const float* rightAxis,
                const float* upAxis) {
    float c[3];
    memcpy(c, p->position, sizeof c);
    uint32_t effectFlags = p->definition ? p->definition->flags : 0;
    if (effectFlags & (PDEF_PUSH_CAMERA | PDEF_PUSH_AWAY_CAMERA)) {
        const float* camera = phandler_GetCameraPosition();
        float d[3] = {camera[0] - c[0], camera[1] - c[1], camera[2] - c[2]};
        float norm = fabsf(d[0]) + fabsf(d[1]) + fabsf(d[2]);
        float sign = (effectFlags & PDEF_PUSH_CAMERA) ? 1.0f : -1.0f;
        if (norm > 0.0f)
            for (int k = 0; k < 3; k++) c[k] += sign * d[k] / norm;
    }
    float s = p->size;
    float angle = p->rotation + p->spin;
    float r[3], u[3];
    if (angle == 0.0f) {
        Scale(r, rightAxis, s);
        Scale(u, upAxis, s);
        Corners(out, c, r, u);
        return;
    }
    if (p->reference[0] != 0.0f || p->reference[1] != 0.0f) {
        Scale(r, rightAxis, s);
        Scale(u, upAxis, s);
        float shifted[3];
        for (int k = 0; k < 3; k++)
            shifted[k] = c[k] - (p->reference[0] * s * rightAxis[k] + p->reference[1] * s * upAxis[k]);
        Corners(out, shifted, r, u);
        for (int i = 0; i < 4; i++) {
            float rel[3] = {out[i][0] - c[0], out[i][1] - c[1], out[i][2] - c[2]};
            float turned[3];
            Rotate(turned, rel, toViewer, angle);
            for (int k = 0; k < 3; k++) out[i][k] = c[k] + turned[k];
        }
        return;
    }
    float turnedUp[3], turnedRight[3];
    Rotate(turnedUp, upAxis, toViewer, angle);
    // toViewer x up is the side axis, so angle 0 and a tiny angle agree.
    Cross(turnedRight, toViewer, turnedUp);
    Scale(r, turnedRight, s);
    Scale(u, turnedUp, s);
    Corners(out, c, r, u);
}

void FlatQuad(QuadCorners out, const Particle* p) {
    float s = p->size;
    const float* c = p->position;
    float shift[2] = {-p->reference[0] * s, -p->reference[1] * s};
    float local[4][2] = {{-s, s}, {s, s}, {-s, -s}, {s, -s}};
    float angle = p->rotation + p->spin;
    float ca = 1.0f, sa = 0.0f;  // cos 0 and sin 0, without the call
    if (angle != 0.0f) ca = cosf(angle), sa = sinf(angle);
    for (int i = 0; i < 4; i++) {
        float x = local[i][0] + shift[0], y = local[i][1] + shift[1];
        out[i][0] = c[0] + x * ca - y * sa;
        out[i][1] = c[1] + x * sa + y * ca;
        out[i][2] = c[2];
    }
}

void StretchedQuad(QuadCorners out, const Particle* p, const float* toViewer) {
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = p->attach[k] - p->position[k];
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length != 0.0f) Scale(d, d, 1.0f / length);
    float n[3];
    Cross(n, d, toViewer);
    Scale(n, n, p->size);
    for (int k = 0; k < 3; k++) {
        float far = p->position[k] + length * d[k];
        out[0][k] = p->position[k] + n[k];
        out[1][k] = far + n[k];
        out[2][k] = p->position[k] - n[k];
        out[3][k] = far - n[k];
    }
}

}  // namespace

void phandler_SetSplatFunc(PHandlerSplatFn drawSplat) { draw.splat = drawSplat; }
void phandler_SetHidden(int hidden) { draw.hidden = hidden ? 1 : 0; }

int phandler_Render(void) {
    int count = phandler_GetDrawCount();
    if (count == 0 || draw.hidden) return 0;
    memcpy(draw.order, phandler_GetDrawList(), sizeof(Particle*) * (size_t)count);
    int unitViewOnly = phandler_GetUnitViewOnly();
    if (!unitViewOnly) Sort(count);
    D3DVECTOR tv, up, side;
    d3d_GetCameraAxes(&tv, &up, &side);
    float toViewer[3] = {tv.x, tv.y, tv.z}, upAxis[3] = {up.x, up.y, up.z}, sideAxis[3] = {side.x, side.y, side.z};
    // Upright quads turn about the vertical alone; their axes are their own.
    float uprightUp[3] = {0.0f, 0.0f, 1.0f};
    float uprightSide[3] = {side.x, side.y, 0.0f};
    float flatLength = sqrtf(uprightSide[0] * uprightSide[0] + uprightSide[1] * uprightSide[1]);
    if (flatLength > 0.0f) Scale(uprightSide, uprightSide, 1.0f / flatLength);
    Material* current = nullptr;
    int drawn = 0, splats = 0;
    auto drawable = [unitViewOnly](const Particle* p) {
        if (p->lifetime == 0 || !p->material) return false;
        return !unitViewOnly || (p->emitter && (p->emitter->flags & PEMITTER_PORTRAIT));
    };
    for (int i = 0; i < count;) {
        Particle* p = draw.order[i];
        if (!drawable(p)) {
            i++;
            continue;
        }
        if (p->flags & PARTICLE_SPLAT) {
            splats++;
            i++;
            continue;
        }
        if (p->flags & PARTICLE_TEXT) {
            i++;
            Font* font = (Font*)fontmgr_GetFontRecord(pdef_GetFont());
            Material* shape = pdef_GetFontShape();
            if (font && shape) {
                p->text[PHANDLER_TEXT_SIZE - 1] = 0;  // a text filled to the brim still ends
                D3DVECTOR at = {p->position[0], p->position[1], p->position[2]};
                font_DrawTextInWorld(font, shape, &at, p->colour, p->text, kCentre);
                current = nullptr;
                drawn++;
            }
            continue;
        }
        // The run: the quads of this material up to the next text or other
        // material (what is not drawn, and splats, in between), written
        // straight into the batch's vertices.
        Material* material = p->material;
        Particle* quads[kRunQuads];
        int n = 0;
        for (; i < count && n < kRunQuads; i++) {
            Particle* q = draw.order[i];
            if (!drawable(q)) continue;
            if (q->flags & PARTICLE_SPLAT) {
                splats++;
                continue;
            }
            if ((q->flags & PARTICLE_TEXT) || q->material != material) break;
            quads[n++] = q;
        }
        if (material != current) {
            primitive_SetMaterial(material, PRIMITIVE_TRIANGLESTRIP);
            current = material;
        }
        void* room = primitive_EmitIndexedInPlace((uint32_t)n * 4, kRunStrip.indices, (uint32_t)n * 6 - 2);
        // Nowhere to draw them (reported by the batcher): written and
        // dropped. Vertices not 4-byte aligned are written here and copied.
        bool inPlace = room && ((uintptr_t)room & 3) == 0;
        QuadCorners v = inPlace ? static_cast<QuadCorners>(room) : run.vertices;
        for (int k = 0; k < n; k++, v += 4) {
            const Particle* q = quads[k];
            if (q->flags & PARTICLE_FLAT)
                FlatQuad(v, q);
            else if (q->flags & PARTICLE_UPRIGHT)
                FacingQuad(v, q, toViewer, uprightSide, uprightUp);
            else if (q->flags & PARTICLE_STRETCHED)
                StretchedQuad(v, q, toViewer);
            else
                FacingQuad(v, q, toViewer, sideAxis, upAxis);
            QuadColour(v, q);
        }
        if (room && !inPlace) memcpy(room, run.vertices, sizeof(run.vertices[0]) * 4 * (size_t)n);
        drawn += n;
    }
    for (int i = 0; i < count && splats > 0; i++) {
        Particle* p = draw.order[i];
        if (!(p->flags & PARTICLE_SPLAT) || p->lifetime == 0 || !p->material) continue;
        if (unitViewOnly && (!p->emitter || !(p->emitter->flags & PEMITTER_PORTRAIT))) continue;
        splats--;
        if (draw.splat) {
            FlushRun();
            draw.splat(p->position[0], p->position[1], p->size, p->size, p->material, p->colour);
        } else {
            // Without the ground's splat drawing, a splat is a flat quad on its spot.
            if (p->material != current) {
                FlushRun();
                primitive_SetMaterial(p->material, PRIMITIVE_TRIANGLESTRIP);
                current = p->material;
            }
            FlatQuad(NextCorners(), p);
            EmitQuad(p);
        }
        drawn++;
    }
    FlushRun();
    return drawn;
}
