// The editor's operations on the ground, beside the game's (terraindraw.h):
// the whole-terrain loops the map document runs when it rebuilds the ground
// after a load, a resize or a texture change, the write of the terrain
// options, the per-chunk overlay textures, and the editor's drawing passes
// (map sides, wireframe, cost, clouds, a material, normals, a cell marker).
// The game never calls them. Main thread only.
//
// The rebuild of the map document, in order:
//   terrain_ReleaseAllChunkSplatBuffers, terrain_FreeAllChunkSplats,
//   terrain_FreeAllChunks, water_FreeAllChunkMeshes, terrain_RemapTextureIds,
//   terrain_BuildChunkVertices, terrain_ComputeChunkBounds,
//   terrain_BuildAllTextureLists, terrain_CreateAllChunkAlphaTextures,
//   water_BuildChunkMeshes, terrain_RestoreDeviceBuffers.
// Every loop visits the chunks in index order (row by row) and reads the
// chunk count again after each call.
#pragma once
#include <cstdint>

struct Material;
struct TerrainVertex;
struct IDirect3DBaseTexture8;

// ---------------------------------------------------------------- one chunk
// The chunk's splat index buffers are forgotten (their buffer manager owns
// and releases them); out-of-range chunks are ignored by all four.
void terrain_ReleaseChunkSplatBuffers(int chunk);
// The chunk's splat passes: alpha textures, index lists and the pass table.
void terrain_FreeChunkSplats(int chunk);
// Everything the chunk holds in memory (vertices, base indices, its splat
// passes and its overlay texture); the chunk record stays, empty.
void terrain_FreeChunkCpuData(int chunk);
// One 128 x 128 A4R4G4B4 alpha texture with a full mip chain per splat pass,
// texel (alpha AND 0xF0) << 8; a pass whose texture cannot be made is
// reported (text 651, caption text 646) and left without one. The passes
// given a texture.
int terrain_CreateChunkAlphaTextures(int chunk);

// ---------------------------------------------------------------- every chunk
// The drawing side of the document's rebuild, the sequence above without the
// texture-id remap (the document runs it first, with the hull grid, through
// terrain_RebuildAll, whose hook this is): every chunk, its splats and the
// water's meshes freed and made again from the maps, then their device
// buffers.
void terrain_RebuildChunks(void);
void terrain_ReleaseAllChunkSplatBuffers(void);
void terrain_FreeAllChunkSplats(void);
// terrain_FreeChunkCpuData for every chunk, then the chunk table is freed
// and forgotten (the chunks' device buffers are released first).
void terrain_FreeAllChunks(void);
// terrain_CreateChunkAlphaTextures for every chunk, then the colour map
// (terrain_BuildBaseMapTexture). The flag is not used.
void terrain_CreateAllChunkAlphaTextures(int flag);

// The terrain option word (0 for the whole run: nothing registers its
// settings page) and its write to "TerrainOptions".
uint32_t terrain_GetOptions(void);
void terrain_SetOptions(uint32_t options);
void terrain_LoadSettings(void);  // a missing "TerrainOptions" leaves the word as it is
void terrain_SaveSettings(void);

// ---------------------------------------------------------------- overlay textures
// The source the overlay textures are read from, rows of 2 x power-of-two
// width entries (two texels a cell): grey bytes (b gives b x 0x010101) or
// colours (taken unchanged), with their count; setting one forgets the
// other, a null source forgets both. Entries beyond the count read as no
// source (0). The caller keeps the source alive while textures are made.
void terrain_SetOverlayGrey(const uint8_t* bytes, uint32_t count);
void terrain_SetOverlayColours(const uint32_t* colours, uint32_t count);
// The texel (x, y) of chunk (column, row)'s overlay (0..63 each), with its
// alpha at least 0x7F.
uint32_t terrain_GetOverlayTexel(int column, int row, int x, int y);
// The chunk's 64 x 64 A8R8G8B8 overlay texture made again from the source
// (the previous one released); 0 when it could not be made (reported).
int terrain_CreateOverlayTexture(int column, int row);
void terrain_CreateAllOverlayTextures(void);

// ---------------------------------------------------------------- editor drawing
// The strip of one map edge (0 the y = 0 edge, 1 the far y edge, 2 the x = 0
// edge, 3 the far x edge): a top vertex at the ground and a bottom vertex at
// z = -10 per edge vertex, both with the edge's outward normal. The vertices
// written (0 when out does not hold them).
int terrain_BuildSideStrip(int edge, TerrainVertex* out, int capacity);
// The four strips with "TerrainSide"; the strips drawn.
int terrain_DrawSides(void);
// Each of these sets the chunk's vertex buffer as stream 0 and draws its
// base indices; nothing for a chunk without buffers.
void terrain_DrawChunkWireframe(int chunk);
void terrain_DrawChunkCost(int chunk, IDirect3DBaseTexture8* texture);
void terrain_DrawChunkClouds(int chunk);
// Every pass of the material, with the depth bias of terrain_GetMaterialDepthBias.
void terrain_DrawChunkMaterial(int chunk, Material* material);
// 3, or 0 on an adapter whose description names "RADEON".
int terrain_GetMaterialDepthBias(void);
void terrain_DrawChunkNormals(int chunk);
// A small marker mesh (20 vertices, 30 indices) at the cell's highest corner.
void terrain_DrawCellMarker(int column, int row);
// The editor's cost view: the visible chunks of the current view and
// projection, each drawn with terrain_DrawChunkCost and the texture. The
// chunks drawn.
int terrain_SetupView(IDirect3DBaseTexture8* texture);
