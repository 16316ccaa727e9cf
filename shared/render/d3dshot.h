// The device layer's image output: the back buffer saved as a 32-bit TGA file
// under ScreenShots (the screenshot key, and the editor's tiled map pictures),
// tiles joined into one picture, and a texture's top level written out for
// looking at rebuilt font sheets. Every file is written under a temporary name
// and renamed, so a failed write leaves no partial picture. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

constexpr const char* D3DSHOT_FOLDER = "ScreenShots";
constexpr const char* D3DSHOT_BASE = "sskests";  // numbered 000..999 when no name is given

// Saves the top-left width x height pixels of the back buffer (0 for the whole;
// larger values are cut to it) as "ScreenShots\<name>.tga", or as the first
// free "ScreenShots\sskests###.tga" when name is null or empty. The folder is
// made when missing. An unsupported back-buffer format still writes the file,
// all pixels zero. 1 when the file was written.
int d3d_ScreenShot(int width, int height, const char* name);
// The same for any lockable surface; d3d_ScreenShot hands it the back buffer.
int d3d_ScreenShotSurface(IDirect3DSurface8* surface, int width, int height, const char* name);
// Joins the tiles "ScreenShots\<name>_<column>_<row>.tga", each
// (width / columns) x (height / rows), into "ScreenShots\detail_<name>.tga",
// deleting each tile it used. A missing or unreadable tile is reported, left
// on disk and its place left black. 1 when the joined file was written.
int d3d_CombineScreenShots(const char* name, int columns, int rows, int width, int height);
// Writes the top level of a texture as "<name>.tga" (32-bit, each channel
// moved to the top of its byte). 1 when written.
int d3d_DumpTexture(const char* name, IDirect3DTexture8* texture);
