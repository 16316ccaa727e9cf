// One captured frame of a device: every clear and draw with the states it
// was drawn under, the vertices and indices it read, the textures it sampled
// and the picture that was presented. Drawing-speed measurements draw it again
// another way and compare the pictures; a capture is a file of its own
// ("ORUFRAME", version 1, little-endian), read back with every count, length and
// index checked.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

struct D3D8CaptureLevel {
    uint32_t width, height;
    std::vector<uint8_t> bits;  // as the device keeps them (rows of its pitch)
};

struct D3D8CaptureTexture {
    uint32_t id;  // 1.. in the order the frame first used them
    D3DFORMAT format;
    uint32_t lod;
    std::vector<D3D8CaptureLevel> levels;
};

enum D3D8CaptureKind : uint32_t { D3D8CAPTURE_CLEAR = 1, D3D8CAPTURE_DRAW = 2 };

constexpr uint32_t D3D8CAPTURE_TRANSFORMS = 14;  // view, projection, eight texture, four world
constexpr uint32_t D3D8CAPTURE_CLIP_PLANES = 6;

struct D3D8CaptureEvent {
    uint32_t kind;
    // A clear.
    uint32_t clearFlags;
    D3DCOLOR clearColour;
    float clearZ;
    uint32_t clearStencil;
    // The states every event is made under.
    std::array<uint32_t, D3D8_RENDERSTATE_COUNT> renderStates;
    std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT> stageStates;
    std::array<D3DMATRIX, D3D8CAPTURE_TRANSFORMS> transforms;
    D3DVIEWPORT8 viewport;
    D3DMATERIAL8 material;
    std::vector<D3DLIGHT8> lights;  // the enabled ones, by index
    float clipPlanes[D3D8CAPTURE_CLIP_PLANES][4];
    std::array<uint32_t, D3D8_STAGE_COUNT> textures;  // texture ids, 0 for none
    uint32_t depth;                                   // 1 when a depth buffer is bound
    // A draw.
    D3DPRIMITIVETYPE type;
    uint32_t primitiveCount, fvf, stride;
    uint32_t source;                // the vertex buffer's id (1..), 0 for the caller's memory
    uint32_t dynamic;               // 1 when that buffer is rewritten as it is drawn
    std::vector<uint8_t> vertices;  // those the draw reads, from its lowest index on
    uint32_t indexSize;             // 0 (not indexed), 2 or 4
    std::vector<uint8_t> indices;   // less the lowest index
};

struct D3D8Capture {
    uint32_t width, height;
    std::vector<D3D8CaptureTexture> textures;
    std::vector<D3D8CaptureEvent> events;
    std::vector<uint32_t> picture;  // A8R8G8B8, width x height, top row first
};

// Writes the capture to path (a temporary name renamed over it); false with why.
bool d3d8capture_Write(const D3D8Capture& capture, const char* path, std::string* why);
// Reads a capture from size bytes; false with why when anything is malformed or out of bounds.
bool d3d8capture_Read(const uint8_t* bytes, size_t size, D3D8Capture* out, std::string* why);
bool d3d8capture_ReadFile(const char* path, D3D8Capture* out, std::string* why);

// Makes the device record from now until its next Present, which writes the
// capture to path. False when the device is null or path is empty.
bool d3d8_CaptureFrame(IDirect3DDevice8* device, const char* path);
// Vertices of a draw of this primitive type and count (0 for an unknown type).
uint32_t d3d8_PrimitiveVertices(D3DPRIMITIVETYPE type, uint32_t count);
