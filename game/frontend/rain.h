// The menu scene's rain: a fixed pool of drops started at random points of a
// box, falling along one slanted direction, drawn as thin streaks facing the
// camera with one material. Stepped every 10 ms tick; only seen, so it draws
// from the C library's random numbers, never the simulation's.
#pragma once
#include <cstdint>

struct Material;

struct RainDrop {
    float position[3];
    uint32_t colours[2];
    float speedFactor;
    RainDrop* next;
    RainDrop* previous;
};

// One block holds the header and every drop; spawning and retiring only relink.
struct RainCloud {
    float boxMin[3], boxMax[3];
    float direction[3];
    float speed;
    int32_t activeCount;
    int32_t capacity;
    RainDrop* active;
    RainDrop* free;
    RainDrop* drops;
};

constexpr int RAIN_MAX_SPAWN_PER_STEP = 40;
constexpr float RAIN_FLOOR = -5.0f;
constexpr uint32_t RAIN_COLOUR = 0xff7f7f7fu;
// The front end's cloud over the menu scene.
constexpr int RAIN_FRONTEND_DROPS = 2000;
constexpr const char* RAIN_MATERIAL = "FrontendRain";

// A cloud of count drops (at least 2), every one free; null when memory ran out.
RainCloud* frontend_CreateRain(const float boxMin[3], const float boxMax[3], int count);
void frontend_FreeRain(RainCloud* cloud);
// Starts up to 40 drops, then moves every active drop and retires those below the floor.
void frontend_UpdateRain(RainCloud* cloud);
// Draws the active drops with the material and the active camera of the
// scene on top of the stack; nothing without either.
void frontend_DrawRain(RainCloud* cloud, Material* material);
// The streak's half width vector for a camera turned by angle about z.
void frontend_RainSideVector(const RainCloud* cloud, uint32_t cameraAngleZ, float side[3]);
