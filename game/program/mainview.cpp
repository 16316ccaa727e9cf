// The renderer's and the sound's part of a mission (see mainview.h).
#include "game/program/mainview.h"

#include <cstring>

#include "game/play/bmsformat.h"
#include "game/play/bmslist.h"
#include "game/play/bmsload.h"
#include "game/play/bmssave.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/ui/c3cam.h"
#include "game/view/maplights.h"
#include "platform/d3d8/d3d8.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"
#include "shared/core/soundlen.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "shared/world/strips.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

// ---------------------------------------------------------------- map lights

namespace {

void mainview_UnpackColour(uint32_t argb, float out[4]) {
    out[0] = (float)((argb >> 16) & 255) / 255.0f;
    out[1] = (float)((argb >> 8) & 255) / 255.0f;
    out[2] = (float)(argb & 255) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

/*
mainview_ApplyMapLights

The map's lights go to the light manager under their own ids and its scenes
to the mission's scene list, in file order. What is only seen: nothing the
simulation reads comes from here.
*/
void mainview_ApplyMapLights(void) {
    if (!mission_GetData()->scenes) return;  // the mission was not started up
    for (int i = 0; i < bmsload_GetKeptLightCount(); i++) {
        const MapLightRecord* r = bmsload_GetKeptLight(i);
        Light* light = lightmgr_CreateLight(r->kind, r->id);
        if (!light) continue;  // reported
        mainview_UnpackColour(r->ambient, light->ambient);
        mainview_UnpackColour(r->diffuse, light->diffuse);
        mainview_UnpackColour(r->specular, light->specular);
        memcpy(light->direction, r->direction, sizeof light->direction);
        memcpy(light->position, r->position, sizeof light->position);
        memcpy(light->attenuation, r->attenuation, sizeof light->attenuation);
        light->range = r->range;
        light->falloff = r->falloff;
        light->theta = r->theta;
        light->phi = r->phi;
        light_Release(light);  // the manager keeps it
    }
    for (int i = 0; i < bmsload_GetKeptSceneCount(); i++) {
        const MapScene* m = bmsload_GetKeptScene(i);
        Scene* scene = Scene_Create(m->name);
        if (!scene) continue;
        for (uint32_t k = 0; k < m->lightCount; k++) {
            Light* light = lightmgr_FindLight(m->lightIds[k]);
            Scene_AddLight(scene, light);
            light_Release(light);
        }
        mission_AddScene(scene);
        Scene_Release(scene);
    }
}

// ---------------------------------------------------------------- previews

TmTexture* mainview_CreatePreview(const uint32_t* pixels, const char* name, int keyBlack) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!pixels || !device) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (D3D_FAILED(device->CreateTexture(BMSLIST_PREVIEW_SIDE, BMSLIST_PREVIEW_SIDE, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, &texture)) ||
        !texture)
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (D3D_FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "bmslist", "Unable to lock texture");
    } else {
        for (int y = 0; y < BMSLIST_PREVIEW_SIDE; y++) {
            auto* row = (uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
            for (int x = 0; x < BMSLIST_PREVIEW_SIDE; x++) {
                uint32_t p = pixels[y * BMSLIST_PREVIEW_SIDE + x];
                uint32_t out = keyBlack && p == 0xFF000000u ? 0u : p | 0xFF000000u;
                memcpy(row + 4 * x, &out, 4);
            }
        }
        texture->UnlockRect(0);
    }
    TmTexture* record = tmtexture_CreateFromD3DTexture(name, texture);
    texture->Release();  // the record holds its own reference
    return record;
}

// ---------------------------------------------------------------- sound

// The ambient loop holds the last slot of the sound layer.
void mainview_StopAmbientLoop(void) {
    MilesSample* loop = &((MilesData*)miles_GetData())->slots[MILES_AMBIENT_SLOT];
    if (loop->playing) miles_EndSample(loop);
}

void mainview_PlayEffect(const char* name) {
    sound_PlaySound(name, 0.0f, 0.0f, 0, "audio", SOUND_CATEGORY_EFFECTS, 1.0f, 0);
}

// ---------------------------------------------------------------- scenes

// The mission start pushes its first scene: the interface keeps it as the mission's.
void mainview_PushScene(Scene* scene) {
    Scene_Push(scene);
    c3_SetMissionScene(scene);
}
void mainview_PopScene(void) {
    Scene_Pop();
    c3_SetMissionScene(nullptr);
}
void mainview_AddRefScene(Scene* scene) { Scene_AddRef(scene); }
void mainview_ReleaseScene(Scene* scene) { Scene_Release(scene); }
void mainview_AddLight(Scene* scene, Light* light) { Scene_AddLight(scene, light); }
void mainview_PurgeLights(void) { lightmgr_PurgeUnusedLights(); }
void mainview_PurgeMaterials(void) {
    materiallist_PurgeUnused();
    texturemgr_PurgeUnused();
}
void mainview_ReleasePreview(TmTexture* texture) { tmtexture_Release(texture); }
// Ducked once while a cinematic runs and restored at its end, never halved
// twice nor doubled past the levels it found (a voice's end may have
// restored them already).
void mainview_DuckSounds(int on) {
    if (on && !miles_GetData()->ducked)
        miles_DuckVolumes(nullptr);
    else if (!on && miles_GetData()->ducked)
        miles_RestoreVolumes();
}

// The ground's drawing for the map being read (the splat materials it uses
// are the object drawing's, started and shut down with it).
int mainview_HasDevice(void) {
    const DeviceLayerState* d = d3d_GetData();
    return d && d->device;  // a test's program may run without a renderer
}

void mainview_BuildTerrain(void) {
    if (!mainview_HasDevice()) return;
    terrain_Build();
}

// The water over the ground comes with the colour map, once the water cells
// are in.
void mainview_BuildTerrainColourMap(void) {
    if (!mainview_HasDevice()) return;
    terrain_BuildBaseMapTexture();
    water_Init();
}

// A map's river strips replace the last map's.
void mainview_ReadStrips(const uint8_t* data, uint32_t size) {
    static int tableReady = 0;
    if (!tableReady) {
        strip_InitTable();
        tableReady = shutdown_Register(strip_FreeAll);
    }
    strip_MissionEnd();
    strip_ReadChunk(data, size);
}

}  // namespace

void mainview_PlayEntries(PlayImports* imports) {
    PlayImports& play = *imports;
    play.stopAllSounds = miles_StopAllSamples;
    play.stopAmbientLoop = mainview_StopAmbientLoop;
    play.playEffect = mainview_PlayEffect;
    play.playErrorSound = sound_PlayErrorSound;
    play.playGameMessage = sound_PlayGameMessage;
    // Script voices wait for this: the length read from the file's own bytes,
    // the same on every machine (sound device or not) and in the runner.
    play.soundLength = soundlen_OfFile;
    play.duckSounds = mainview_DuckSounds;
    play.applyMapLights = mainview_ApplyMapLights;
    play.saveLiveLights = maplights_SetSceneData;
    play.pushScene = mainview_PushScene;
    play.popScene = mainview_PopScene;
    play.addRefScene = mainview_AddRefScene;
    play.releaseScene = mainview_ReleaseScene;
    play.addLight = mainview_AddLight;
    play.purgeLights = mainview_PurgeLights;
    play.purgeMaterials = mainview_PurgeMaterials;
    play.flushPrimitives = primitive_Flush;
    play.buildTerrain = mainview_BuildTerrain;
    play.buildTerrainColourMap = mainview_BuildTerrainColourMap;
    play.readStrips = mainview_ReadStrips;
    play.createPreview = mainview_CreatePreview;
    play.releasePreview = mainview_ReleasePreview;
}
