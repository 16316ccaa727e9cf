// The OpenGL back end of the Direct3D 8 stand-in (see d3d8.h), a library of
// its own (platform_d3d8_gl) so that a program that draws nothing links no
// OpenGL. A program that draws installs it before it makes its Direct3D
// object; until then, and in every program that does not, Direct3DCreate8
// gives the null back end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8capture.h"

// Makes OpenGL the back end Direct3DCreate8 chooses (D3D8_BACKEND_AUTO
// without ORU_HEADLESS=1, and D3D8_BACKEND_OPENGL).
void d3d8gl_Install(void);

// Test hooks.
// Makes the OpenGL back end keep a copy of every picture Present hands to the
// window (off by default: it costs a read-back per frame).
void d3d8_CapturePresents(bool capture);
// Who decodes DXT textures: D3D8_DXT_AUTO the driver, unless it has no
// compressed textures or rasterises in software (then the layer, at upload);
// D3D8_DXT_LAYER the layer always; D3D8_DXT_DRIVER the driver whenever it can
// (for testing each path on any machine).
enum D3D8DXTDecoding : int { D3D8_DXT_AUTO, D3D8_DXT_LAYER, D3D8_DXT_DRIVER };
void d3d8_SetDXTDecoding(D3D8DXTDecoding who);

// Whether the current OpenGL context takes DXT textures compressed, by the
// back end's rule (D3D8_DXT_AUTO above): a program drawing with OpenGL of its
// own uploads them as the device would.
bool d3d8gl_KeepsDXTCompressed(void);

// Drawing a frame capture (d3d8capture.h) with OpenGL of one's own, as the
// drawing benchmark's yardstick does, in the current context and with the
// states the back end would set: a stage's GL texture, its captured lod and
// level count (name 0: the stage has none and samples white).
struct D3D8GLTextureRef {
    uint32_t name, lod, levels;
};
struct D3D8GLCaps {
    uint32_t maxStages;
    bool anisotropic, fogDistance;  // GL_EXT_texture_filter_anisotropic, GL_NV_fog_distance
};
// Every fixed-function state of the event's draw (render states, the transforms
// for a target kept top row first, lights, material, texture stages); the number
// of active stages.
uint32_t d3d8gl_ApplyCapturedStates(const D3D8CaptureEvent& e, const D3D8GLTextureRef textures[8],
                                    uint32_t whiteTexture, const D3D8GLCaps& caps);
// The client arrays of count vertices of the event's format at vertices (an
// offset when an array buffer is bound; screen positions need memory, which
// scratch holds converted).
void d3d8gl_SetCapturedArrays(const D3D8CaptureEvent& e, const uint8_t* vertices, uint32_t count, uint32_t active,
                              std::vector<float>* scratch);
void d3d8gl_DisableArrays(void);
// Allocates a level of the bound 2D texture from the device's bytes of it
// (compressed: the driver takes DXT blocks as they are).
void d3d8gl_UploadLevel(D3DFORMAT format, uint32_t level, uint32_t width, uint32_t height, const uint8_t* bits,
                        size_t size, bool compressed);
// The GL primitive of a device primitive type.
uint32_t d3d8gl_Primitive(D3DPRIMITIVETYPE type);
