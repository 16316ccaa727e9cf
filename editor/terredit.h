// The map document's edits of the ground in place: vertex heights, the
// height tool's selection operations (set, reset, noise, smooth, curve),
// texture painting with the texture tool's brushes, and what must follow a
// height change (the placed objects' and detail patches' heights, the
// chunks' vertices and normals). Each records its undo and sets the
// modified flag. Main thread only.
#pragma once
#include <cstdint>

// Installs the undo reversals of texture painting and height changes.
void terredit_Init(void);

// ---- single vertices (column 0..width, row 0..height; others ignored)
void terr_SetVertexHeight(int column, int row, int value);
// Records the delta asked for (undo kind 11), then the clamped height.
void terr_AddHeight(int column, int row, int delta);
// The vertex under world point (x, y) gets trunc((height + 0.0001) x 10); no undo.
void terr_SetHeightWorld(float x, float y, float height);
// The byte at a vertex; -1 outside the map.
int terr_GetVertexHeight(int column, int row);
// Objects and detail patches on a vertex take the ground's height again;
// (0, 0) stands for every selected vertex.
void terr_ReseatAfterHeightEdit(int column, int row);

// ---- the selection (each one undo group)
void terr_SetSelectedHeights(int value);  // -1 does nothing
int terr_ResetSelectedHeights(void);      // back to 64; the selection count
void terr_NoiseSelectedHeights(int intensity, int chance);
void terr_SmoothSelectedHeights(void);
void terr_CurveSelectedHeights(int direction);
// The selection's common height: 1 with it (0 for no selection), 0 when
// the selected vertices differ.
int terr_GetSelectionHeight(int* height);
void terr_ShowSelectionHeight(void);
// The height map copied aside when a height drag begins.
void terr_SaveHeightSnapshot(void);

// ---- textures
// Paints texture with blend over the brush square around (column, row):
// size 1 the cell, 3 and 5 centred, another n the n x n square from it.
void terr_PaintTexture(int column, int row, int texture, int brush, int blend);
