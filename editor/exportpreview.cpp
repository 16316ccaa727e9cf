// The preview picture, a least form (see exportpreview.h): nearest-cell
// scaling of the texture map, no lighting, no water and no objects.
#include "editor/exportpreview.h"

#include <cstring>

#include "editor/terr.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

// Paints a small picture of the open map by looking up each pixel's cell, the cell's texture
// number and that texture's listed colour. The output is cleared first, so a pixel that gets no
// colour stays 0. The result tells whether the colour list was read, even when there is no map to
// draw.
int exportpreview_Render(uint32_t* out) {
    if (!out) return 0;
    memset(out, 0, sizeof(uint32_t) * EXPORTPREVIEW_SIDE * EXPORTPREVIEW_SIDE);
    const TerrMapInfo* m = terr_GetMapInfo();
    static TerrainTextureSet set;
    memset(&set, 0, sizeof set);
    const char* list = terrain_GetClimateListName(m->textureSet);
    void* buffer = nullptr;
    int size = file_Exists(list) ? file_ReadWholeFile(list, &buffer, FILE_READ_BINARY, 0) : 0;
    int read = size > 0 && buffer && terrain_ReadTextureList((const char*)buffer, (uint32_t)size, &set) > 0;
    if (buffer) MEM_FREE(buffer);
    const uint8_t* textures = terrain_GetTextureMap();
    const int w = m->width, h = m->height;
    if (!read || !textures || w <= 0 || h <= 0) return read;
    for (int py = 0; py < EXPORTPREVIEW_SIDE; py++)
        for (int px = 0; px < EXPORTPREVIEW_SIDE; px++) {
            // Integer scaling stays inside the map: with w 64, px 127 gives 127 x 64 / 128 = 63,
            // the last column.
            int cx = px * w / EXPORTPREVIEW_SIDE, cy = py * h / EXPORTPREVIEW_SIDE;
            int id = textures[cy * w + cx];
            if (id < 0 || id >= TERRAIN_LIST_ROWS) continue;
            const int32_t* c = set.colours[id];
            // A channel outside 0..255 would spill into its neighbours once shifted.
            auto clamp = [](int32_t v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
            out[py * EXPORTPREVIEW_SIDE + px] = 0xFF000000u | clamp(c[0]) << 16 | clamp(c[1]) << 8 | clamp(c[2]);
        }
    return 1;
}
