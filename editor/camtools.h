// The camera tools' camera states in their least form: the map's 100 cameras
// of 10 states each, part of the map document, which the map source writes
// and reads. The Camera Tools sheet comes with its module, which replaces
// this one in place. Main thread only.
#pragma once
#include <cstdint>

constexpr int CAMTOOLS_CAMERAS = 100;
constexpr int CAMTOOLS_STATES = 10;
constexpr int CAMTOOLS_NAME_SIZE = 260;

// (The game's simulation names another record CameraState.)
struct CamToolsState {
    char name[CAMTOOLS_NAME_SIZE];
    int32_t pointAt;  // unit id looked at; -1 none
    int32_t chase;    // unit id followed; -1 none
    float height, yaw, pitch;
    int32_t terrIndex;  // slot of the state's placed object; -1 none (the state is not written)
    uint8_t iris;       // 1 full, 0 closed
};

// Every state cleared with terrIndex -1 (a new or opened map).
void camtools_ResetStates(void);
CamToolsState* camtools_GetState(int camera, int state);  // null outside the table
