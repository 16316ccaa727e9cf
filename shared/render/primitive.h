// The primitive layer: everything drawn outside the skinned-model path.
//
// Batches: geometry is handed over with a material and gathered in one batch
// per material (a pool of PRIMITIVE_MAX_BATCHES), their vertices in one staging
// buffer; primitive_Flush draws the batches in the order of their material's
// first-pass priority (equal priorities in creation order). A full pool, full
// staging buffer, a stride change or a full index scratch flushes and goes on.
//
// The strip path: a fixed-function vertex format, vertices and indices written
// into the layer's strip scratch and drawn at once, or gathered between
// primitive_StartBatch and primitive_EndBatch into one joined strip.
//
// The drawing operations (screen quads, lines, tiles, 3D debug shapes) are
// built on both. Main thread only.
#pragma once
#include <cstdint>

struct IDirect3DDevice8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct Material;
struct TmTexture;

constexpr int PRIMITIVE_MAX_BATCHES = 100;
constexpr uint32_t PRIMITIVE_BATCH_INDEX_BYTES = 20000;
constexpr uint32_t PRIMITIVE_VERTEX_BYTES = 0xF0000;
constexpr uint32_t PRIMITIVE_INDEX_BUFFER_BYTES = 0x20000;

// Direct3D primitive types the batches draw.
constexpr uint32_t PRIMITIVE_LINELIST = 2;
constexpr uint32_t PRIMITIVE_TRIANGLELIST = 4;
constexpr uint32_t PRIMITIVE_TRIANGLESTRIP = 5;

// One material's batch of a flush cycle.
struct PrimitiveData {
    uint8_t scratch[PRIMITIVE_BATCH_INDEX_BYTES + 7];
    uint16_t* indexBegin;  // scratch aligned up to 8
    uint16_t* indexWrite;
    int32_t firstVertex;  // in the staging buffer; -1 while empty
    uint32_t vertexSpan;
    uint32_t indexCount;
    uint32_t stride;
    int32_t indexSize;  // always 2
    int16_t reserved;
    uint32_t primitiveType;
    uint32_t streamCount;
    Material* material;  // one reference while pending
};

struct PrimitiveVertexLock {
    uint32_t user;
    uint32_t baseVertex;
    uint32_t vertexCount;
    uint32_t streamCount;
    uint8_t* write[1];
};

struct PrimitiveVertexRange {
    uint32_t baseVertex;
    uint32_t vertexCount;
    uint32_t streamCount;
};

struct PrimitiveIndexLock {
    uint16_t* write;  // null when the lock was refused
    int32_t join;
    uint32_t indexCount;
    PrimitiveVertexRange range;
    PrimitiveData* batch;
};

// What a device draw of the layer sent, for diagnostics and tests: the batch
// (null for the strip path), the vertex bytes and the indices.
struct PrimitiveDrawInfo {
    const PrimitiveData* batch;
    uint32_t primitiveType;
    const uint8_t* vertices;
    uint32_t vertexBytes;
    uint32_t stride;
    const uint16_t* indices;  // null for a non-indexed strip
    uint32_t indexCount;
    uint32_t primitiveCount;
    int32_t baseVertex;
};
typedef void (*PrimitiveDrawObserver)(const PrimitiveDrawInfo* info);

// ---------------------------------------------------------------- life and device
int primitive_Init(void* device);  // null: the device layer's device
void primitive_Shutdown(void);
void primitive_RefreshDevice(void);
void primitive_SetDevice(IDirect3DDevice8* device);
void primitive_ReleaseDeviceObjects(void);
void primitive_RestoreDeviceObjects(void);
void primitive_SetDrawObserver(PrimitiveDrawObserver observer);

// ---------------------------------------------------------------- batches
void primitive_SetMaterial(Material* material, uint32_t primitiveType);
PrimitiveData* primitive_GetPrimitiveData(Material* material, uint32_t primitiveType);
void primitive_InitPrimitive(PrimitiveData* record, Material* material, uint32_t primitiveType);
const PrimitiveData* primitive_GetCurrent(void);
int primitive_GetBatchCount(void);
int primitive_GetBatchIndex(const PrimitiveData* record);  // its place in the pool
void primitive_HoldMaterial(void);
void primitive_ReleaseMaterialHold(void);
// The batch hold: while it is on, 2D quads stay in their pending batch until
// the next flush instead of being drawn one by one, so that a window's quads
// go out together. Answers the previous value, for the caller to restore.
int primitive_BatchHold(int hold);
int primitive_GetBatchHold(void);
// 2D drawing: between primitive_Begin2D and primitive_End2D coloured quads
// wait in their batch for the next flush instead of going out one by one.
// Pairs nest, so a drawing pass inside another leaves the outer one's mode
// as it found it; the layer's start and shutdown end every pass.
void primitive_Begin2D(void);
void primitive_End2D(void);
int primitive_Is2D(void);  // 1 inside a Begin2D / End2D pair
void primitive_EmitIndexedPrimitive(const void* const* sources, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount);
// As primitive_EmitIndexedPrimitive, but the vertices are not copied in: the
// room they take in the batch's vertices is returned, and the caller writes
// all vertexCount of them there before its next call to the batcher. Null
// when nothing was emitted (no material, or larger than a batch).
void* primitive_EmitIndexedInPlace(uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
int primitive_AppendIndices(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount);
void primitive_EmitPosition(float x, float y, float z, float w, int ignored = 0, int stream = 0);
void primitive_EmitColor(uint32_t colour, int ignored = 0, int stream = 0);
void primitive_EmitTexCoord(float u, float v, int ignored = 0, int stream = 0);
void primitive_EmitIndex(uint16_t index);  // into the drawing index scratch
void primitive_ResetScratch(void);
int primitive_EmitScratch(void);  // 0 emitted, -1 nothing to emit
void primitive_LockVertexBuffer(uint32_t vertexCount, uint32_t streamCount, const uint32_t* strides,
                                PrimitiveVertexLock* lock);
void primitive_UnlockVertexBuffer(PrimitiveVertexLock* lock, PrimitiveVertexRange* range);
void primitive_LockIndexBuffer(uint32_t indexCount, const PrimitiveVertexRange* range, PrimitiveIndexLock* lock);
void primitive_UnlockIndexBuffer(PrimitiveIndexLock* lock);
void primitive_DrawPrimitiveData(PrimitiveData* record, IDirect3DDevice8* device);
void primitive_DiscardPending(void);
// Sends every pending batch to the device and empties the pending set.
void primitive_Flush(void);
void primitive_RenderTranslucentPrimitive(const void* const* sources, uint32_t vertexCount, const uint16_t* indices,
                                          uint32_t indexCount);
int primitive_CompareTranslucent(const PrimitiveData* existing, const PrimitiveData* added);

// ---------------------------------------------------------------- strip path
void primitive_ResetVertexFormat(void);
void primitive_SetVertexFormat(uint8_t flags);
uint32_t primitive_GetVertexFormat(void);
uint32_t primitive_GetVertexSize(void);
void primitive_SetVertexFormatCode(uint32_t fvf, uint32_t size);  // a material pass's format
// Where the announced vertices or indices go; null when they cannot fit (the
// strip is then dropped, reported once).
uint8_t* primitive_BeginVertices(uint32_t count);
void primitive_AdvanceVertices(uint32_t bytes);  // after writing at the returned pointer
void primitive_EndVertices(void);
uint16_t* primitive_BeginIndices(uint32_t count);
void primitive_AdvanceIndices(uint32_t count);
void primitive_PushStripIndex(uint16_t index);
uint32_t primitive_GetStripFirstVertex(void);
void primitive_EndIndices(void);
void primitive_DrawStrip(int flag, uint32_t triangleCount);
void primitive_StartBatch(void);
void primitive_EndBatch(void);
void primitive_FlushStripBatch(void);
void primitive_PushOldScratchPair(float a, float b);
void primitive_PushOldScratchPosition(float x, float y, float z, float w);
void primitive_PushOldScratchWord(uint32_t word);

// ---------------------------------------------------------------- drawing operations
struct ImageFit {
    int32_t imageWidth, imageHeight;
    int32_t displayX, displayY, displayWidth, displayHeight;
    int32_t sourceLeft, sourceTop, sourceRight, sourceBottom;
    int32_t side;
    int32_t textureWidth, textureHeight;
    float offsetX, offsetY;
    float scaleX, scaleY;
    float left, top, width, height;
    float uLeft, vTop, uRight, vBottom;
};

void primitive_DrawColorQuad2D(float x, float y, float w, float h, uint32_t colour);
void primitive_DrawCornerGradientQuad2D(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, uint32_t c2,
                                        uint32_t c3);
void primitive_DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour0, uint32_t colour1, float width);
void primitive_DrawRect2D(float x0, float y0, float x1, float y1, uint32_t colour, float width);
void primitive_DrawClippedLine2D(float x0, float y0, float x1, float y1, uint32_t colour0, uint32_t colour1,
                                 float width, float minX, float maxX, float minY, float maxY);
void primitive_DrawTextureFrame(float x, float y, float w, float h, const TmTexture* texture, uint32_t colour,
                                int frame, int frameCount);
void primitive_DrawTextureUV(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                             const TmTexture* texture, uint32_t colour);
void primitive_DrawTextureTiled(float x, float y, float w, float h, const TmTexture* texture, uint32_t colour);
void primitive_DrawQuadUV(float x, float y, float w, float h, uint32_t colour, float uLeft, float vTop, float uRight,
                          float vBottom);
void primitive_DrawThickLine3D(const float* start, uint32_t startColour, const float* end, uint32_t endColour,
                               float width, uint32_t ignored, int vertical);
void primitive_DrawTriangleOutline3D(const float* p0, const float* p1, const float* p2, uint32_t colour, float width);
void primitive_DrawRectOutline3D(float x0, float y0, float x1, float y1, uint32_t colour);
void primitive_DrawSimpleQuad3D(const float* xs, const float* ys, const float* zs, const uint32_t* colours);
// One quad of four coloured corners (world x, y, z and ARGB; corners 0, 1, 2
// and 2, 1, 3 make its triangles), with "Simple", drawn at once together with
// every pending batch: 0, or -1 without a draw when "Simple" has no pass.
int primitive_DrawColoredQuad3D(const float* xs, const float* ys, const float* zs, const uint32_t* colours);
void primitive_DrawSphere(const float* centre, float radius, uint32_t colour);

// Immediate quads through the strip path, drawn at once.
void primitive_DrawImmediateQuad(Material* material, float x, float y, float w, float h, float a0, float b0, float a1,
                                 float b1, const TmTexture* texture, const TmTexture* second, uint32_t colour,
                                 int sourceBlend, int destBlend);
void primitive_DrawTexturedQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                                  const TmTexture* texture, const TmTexture* second, uint32_t colour, int sourceBlend,
                                  int destBlend);
void primitive_DrawTiledTexturedQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                                       const TmTexture* texture, const TmTexture* second, uint32_t colour,
                                       int sourceBlend, int destBlend);
void primitive_DrawTiledQuad(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                             const TmTexture* texture, const TmTexture* second, uint32_t colour, int sourceBlend,
                             int destBlend);
// The same with Direct3D textures and explicit texture coordinates; width
// and height 0 take the texture's surface size.
void primitive_DrawImmediateD3DQuad(Material* material, float x, float y, float w, float h, float uLeft, float vTop,
                                    float uRight, float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                    uint32_t colour, int sourceBlend, int destBlend);
void primitive_DrawD3DTextureQuad2D(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                                    float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                    uint32_t colour, int sourceBlend, int destBlend);
void primitive_DrawTiledD3DTextureQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                                       float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                       uint32_t colour, int sourceBlend, int destBlend);
// One frame of a vertical strip, the offsets added, filtered as asked
// (0: point); the blend states are left as they are.
void primitive_DrawTextureFrameFiltered(float x, float y, float w, float h, int frameCount, int frame,
                                        const TmTexture* texture, uint32_t colour, float uOffset, float vOffset,
                                        uint32_t filter);
// The whole surface at its own size, opaque white.
void primitive_DrawTextureUnscaled(float x, float y, const TmTexture* texture);
void primitive_DrawFOWQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                           IDirect3DTexture8* texture, IDirect3DTexture8* second, uint32_t colour);
// The same through a material of the caller's whose pass gives both stages
// their states (its vertices may carry a second pair of coordinates).
void primitive_DrawMaterialFOWQuad(Material* material, float x, float y, float w, float h, float uLeft, float vTop,
                                   float uRight, float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                   uint32_t colour);
void primitive_DrawGradientQuad2D(float x, float y, float w, float h, uint32_t c0, uint32_t c1, uint32_t c2,
                                  uint32_t c3, int additive);
void primitive_DrawQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                          const TmTexture* texture, const TmTexture* second, uint32_t colour, int tiled);

void primitive_FitImageRect(ImageFit* fit);
uint32_t primitive_ScaleAlpha(uint32_t alpha, uint32_t colour);
void primitive_SetTexture(IDirect3DBaseTexture8* texture);
Material* primitive_GetBuiltInMaterial(int index);  // 0..5 in the order of the names below

enum {
    PRIMITIVE_MAT_QUADTEX,
    PRIMITIVE_MAT_FOWTEX,
    PRIMITIVE_MAT_QUADTEXTILED,
    PRIMITIVE_MAT_QUADCOLOR,
    PRIMITIVE_MAT_SIMPLE,
    PRIMITIVE_MAT_SIMPLETEX,
    PRIMITIVE_MAT_COUNT
};

// Diagnostics: primitive_Flush calls and primitive_DrawQuad2D calls since
// the last clear.
int primitive_GetFlushCount(void);
int primitive_GetQuadCount(void);
void primitive_ClearRecord(void);
