/*
rain.cpp

The menu scene's rain (see rain.h).

The drops never allocate after the cloud is made: the active and free lists
are threaded through the one block, so 2,000 drops cost one allocation and
each step only relinks. A drop moves one step per tick while it is above
the floor and goes back to the free list once it reaches it.
*/
#include "game/frontend/rain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "shared/core/error.h"
#include "shared/core/imath.h"
#include "shared/core/mem.h"
#include "shared/render/camera.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"

namespace {

constexpr float kDirection[3] = {0.0f, -0.70710677f, -0.70710677f};
constexpr float kSpeed = 0.2f;
constexpr float kHalfWidth = 0.025f;
constexpr float kStreakLength = 2.0f;
constexpr float kSpeedSpread = 7.0f;

// 0 to 1 from the C library's generator. Its range here reaches 2^31 - 1,
// far past the 15 bits the spread of the drops was made for: only the low
// 15 bits are used, so the factor stays within 1 to 8 and drops stay in the box.
constexpr int kRandomBits = 0x7FFF;
float Random01(void) { return (float)(rand() & kRandomBits) / (float)kRandomBits; }

void Unlink(RainDrop** list, RainDrop* drop) {
    if (drop->previous)
        drop->previous->next = drop->next;
    else
        *list = drop->next;
    if (drop->next) drop->next->previous = drop->previous;
    drop->next = drop->previous = nullptr;
}

void PushFront(RainDrop** list, RainDrop* drop) {
    drop->previous = nullptr;
    drop->next = *list;
    if (*list) (*list)->previous = drop;
    *list = drop;
}

void Spawn(RainCloud* cloud, uint32_t first, uint32_t second) {
    RainDrop* drop = cloud->free;
    if (!drop) return;
    Unlink(&cloud->free, drop);
    PushFront(&cloud->active, drop);
    for (int i = 0; i < 3; i++)
        drop->position[i] = cloud->boxMin[i] + Random01() * (cloud->boxMax[i] - cloud->boxMin[i]);
    drop->colours[0] = first;
    drop->colours[1] = second;
    drop->speedFactor = 1.0f + kSpeedSpread * Random01();
    cloud->activeCount++;
}

void EmitCorner(const float at[3], const float side[3], float sign, uint32_t colour, float v) {
    float packed;
    memcpy(&packed, &colour, sizeof(packed));
    primitive_EmitPosition(at[0] + sign * side[0], at[1] + sign * side[1], at[2] + sign * side[2], packed);
    primitive_EmitTexCoord(sign > 0 ? 1.0f : 0.0f, v);
}
}  // namespace

RainCloud* frontend_CreateRain(const float boxMin[3], const float boxMax[3], int count) {
    if (count < 2) count = 2;
    size_t size = sizeof(RainCloud) + (size_t)count * sizeof(RainDrop);
    auto* cloud = (RainCloud*)MEM_ALLOC(size, MEMA_ZERO, "RainCloud");
    if (!cloud) {
        REPORT(ERROR_LEVEL_WARNING, "frontend_CreateRain(): no memory for %i drops", count);
        return nullptr;
    }
    memcpy(cloud->boxMin, boxMin, sizeof(cloud->boxMin));
    memcpy(cloud->boxMax, boxMax, sizeof(cloud->boxMax));
    memcpy(cloud->direction, kDirection, sizeof(cloud->direction));
    cloud->speed = kSpeed;
    cloud->capacity = count;
    cloud->drops = (RainDrop*)(cloud + 1);
    // The free list in order: the first drop started is the block's first.
    for (int i = count - 1; i >= 0; i--) PushFront(&cloud->free, &cloud->drops[i]);
    return cloud;
}

void frontend_FreeRain(RainCloud* cloud) {
    if (cloud) MEM_FREE(cloud);
}

void frontend_UpdateRain(RainCloud* cloud) {
    if (!cloud) return;
    int room = cloud->capacity - cloud->activeCount;
    int spawn = room < RAIN_MAX_SPAWN_PER_STEP ? room : RAIN_MAX_SPAWN_PER_STEP;
    for (int i = 0; i < spawn; i++) Spawn(cloud, RAIN_COLOUR, RAIN_COLOUR);
    for (RainDrop* drop = cloud->active; drop;) {
        RainDrop* next = drop->next;
        if (drop->position[2] > RAIN_FLOOR) {
            float step = cloud->speed * drop->speedFactor;
            for (int i = 0; i < 3; i++) drop->position[i] += cloud->direction[i] * step;
        } else {
            Unlink(&cloud->active, drop);
            PushFront(&cloud->free, drop);
            cloud->activeCount--;
        }
        drop = next;
    }
}

void frontend_RainSideVector(const RainCloud* cloud, uint32_t cameraAngleZ, float side[3]) {
    int32_t sine = 0, cosine = 0;
    imath_SinCos(cameraAngleZ, &sine, &cosine);
    float one = (float)imath_GetSinTable()[IMATH_CSTABLESIZE / 4];
    float view[3] = {(float)cosine / one, (float)sine / one, 0.0f};
    float back[3] = {-cloud->direction[0], -cloud->direction[1], -cloud->direction[2]};
    // Perpendicular to both the streak and the way the camera looks.
    float cross[3] = {back[1] * view[2] - back[2] * view[1], back[2] * view[0] - back[0] * view[2],
                      back[0] * view[1] - back[1] * view[0]};
    float length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    for (int i = 0; i < 3; i++) side[i] = length > 0 ? cross[i] / length * kHalfWidth : 0.0f;
}

void frontend_DrawRain(RainCloud* cloud, Material* material) {
    if (!cloud || !material || !cloud->active) return;
    Scene* scene = Scene_GetCurrent();
    if (!scene) return;
    Camera* camera = Scene_GetActiveCamera(scene);
    if (camera) {
        float side[3];
        frontend_RainSideVector(cloud, camera->angleZ, side);
        primitive_SetMaterial(material, D3DPT_TRIANGLESTRIP);
        for (const RainDrop* drop = cloud->active; drop; drop = drop->next) {
            float tail[3];
            for (int i = 0; i < 3; i++) tail[i] = drop->position[i] - cloud->direction[i] * kStreakLength;
            primitive_ResetScratch();
            EmitCorner(drop->position, side, 1.0f, drop->colours[0], 1.0f);
            EmitCorner(drop->position, side, -1.0f, drop->colours[0], 1.0f);
            EmitCorner(tail, side, 1.0f, drop->colours[1], 0.0f);
            EmitCorner(tail, side, -1.0f, drop->colours[1], 0.0f);
            for (uint16_t k = 0; k < 4; k++) primitive_EmitIndex(k);
            primitive_EmitScratch();
        }
        camera_Release(camera);
    }
    Scene_Release(scene);
}
