// The editor's drawing passes over the terrain it edits: each frame the
// visible chunks' system-memory vertices are copied into their vertex
// buffers, so height edits show without rebuilding the ground, then the
// chunks' texture passes, the grid (the fog pass), the selected vertices,
// the playable border. The 3D view calls them in its order. Main thread only.
#pragma once
#include <cstdint>

// The chunks drawn: marked visible, uploaded and, unless the document's
// overlay flag is set, drawn with their base and splat passes; then the
// map's side strips.
int terrrender_DrawTerrain(void);
// The cells painted since the ground was last built (blend byte not 0), or
// every cell while the document's overlay flag is set, drawn as quads of
// their texture with "TerrainEditorOverlay" over the visible chunks. The
// quads drawn; none without the material or on a map of under 32 rows.
int terrrender_DrawPaintOverlay(void);
// The visible chunks drawn again with the cost-map tool's texture over them
// (the cost view); the chunks drawn, 0 without the texture.
int terrrender_DrawCostTexture(void);
// Forgets the overlay material (the renderer stops).
void terrrender_Shutdown(void);
// The terrain's fog pass over every chunk marked visible (the grid lines).
int terrrender_DrawFogPass(void);
// The visible chunks' vertices uploaded again; nothing drawn.
int terrrender_PostPass(void);
// A flat red square 0.2 units a side at each selected vertex.
int terrrender_DrawSelectedVertices(void);
void terrrender_DrawPlayableBorder(void);
// The chunks uploaded since the start (tests).
int terrrender_GetUploads(void);
// After a device reset: the editor's buffer managers made again on the
// device, and every chunk given a dynamic vertex buffer of its own from them
// (the default pool: the per-frame upload fills it). Before a reset, and
// when the renderer stops, the release drops them, which a reset needs: a
// buffer of the default pool alive keeps the device from resetting. The 3D
// view puts both on the device's list.
void terr_RestoreDeviceBuffers(void);
void terr_ReleaseDeviceBuffers(void);
// The buffers the editor's managers hold (tests).
int terrrender_GetDeviceBufferCount(void);

constexpr const char* TERRRENDER_MATERIALS = "materials\\TerrainEditorMaterials.rmt";
constexpr const char* TERRRENDER_OVERLAY = "TerrainEditorOverlay";
constexpr uint32_t TERRRENDER_SELECTED_COLOUR = 0xFFFF0000u;
constexpr float TERRRENDER_VERTEX_HALF = 0.1f;
