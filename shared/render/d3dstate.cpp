// The device layer's state cache (see d3dstate.h).
//
// Every setter is a table lookup and a compare before the device call: the
// immediate-mode batcher sets the same few states over and over, and most of
// those calls change nothing. Constant uploads are merged into runs so that a
// changed matrix costs one device call, not four.
#include "shared/render/d3dstate.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/d3dx.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/core/str.h"
#include "shared/render/renderint.h"

// Keeps a record of what the device was last told and puts Direct3D 8 calls behind it. The inline
// setters in the header test the record first; what they can't skip arrives at the send functions
// here, which call the device and then store the value. Transforms go to the fixed pipeline and,
// on a device with shaders, also through the constant upload. The named options at the end reach
// the same setters through the force functions, which lock what they set. d3d_ResetStateCache has
// to run before the first setter, because a record still full of zeros would match a value of 0
// and skip it.
D3DStateCache d3dStateCache;

namespace {
D3DStateCache& cache = d3dStateCache;

// A version word has a fixed tag in its high half and the version in its low half, so vertex
// shader 1.1 is 0xFFFE0101 and compares greater than this value. The tests use > and <= instead of
// equality, so a version left at 0 also counts as having no shaders.
constexpr uint32_t VS_VERSION_NONE = 0xFFFE0000u;
constexpr uint32_t PS_VERSION_NONE = 0xFFFF0000u;
// The Direct3D vertex format flags for an untransformed position (0x02) and a diffuse colour
// (0x40), combined.
constexpr uint32_t FIXED_FORMAT_XYZ_DIFFUSE = 0x42;

// Asked for at each use instead of being kept, so a setter follows a device that is replaced or
// goes away. The result can be null, and callers here test it before use.
IDirect3DDevice8* d3d_Device(void) { return d3d_GetData()->device; }

const D3DMATRIX identityMatrix = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Element [r][c] lands at 4 * c + r, so each register receives one column of the matrix. A
// translation in m[3][0], m[3][1] and m[3][2] ends up at 3, 7 and 11, the fourth components of the
// first three registers, and a shader can transform a row vector with one dot product per
// register.
void d3d_Transpose(float out[16], const D3DMATRIX& m) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * c + r] = m.m[r][c];
}

// Both shader kinds have to be present: a device with vertex shaders but no pixel shaders gets its
// transforms through the fixed pipeline alone.
bool d3d_MirrorsTransforms(void) {
    const DeviceLayerState* d = d3d_GetData();
    return d->vertexShaderVersion > VS_VERSION_NONE && d->pixelShaderVersion > PS_VERSION_NONE;
}

/*
d3d_UploadConstants

Walks the registers from the first to the last the device has. A register
that is unlocked and differs from the cache starts a run, which grows over the
following unlocked registers within the caller's data; the run is sent in one
call (changed or not inside it) and copied into the cache.
*/
void d3d_UploadConstants(bool vertex, int first, const float* data, int count) {
    const DeviceLayerState* d = d3d_GetData();
    IDirect3DDevice8* device = d->device;
    if (!device || !data || first < 0 || count <= 0) return;
    // A device without this shader kind ignores the upload, and the cached constants stay as they
    // were.
    if (vertex ? d->vertexShaderVersion <= VS_VERSION_NONE : d->pixelShaderVersion <= PS_VERSION_NONE) return;
    int registers = vertex ? d->vertexConstantCount : D3D_PIXEL_CONSTANTS;
    if (registers > (vertex ? D3D_VERTEX_CONSTANTS : D3D_PIXEL_CONSTANTS))
        registers = vertex ? D3D_VERTEX_CONSTANTS : D3D_PIXEL_CONSTANTS;
    // Registers past the end are cut off, not reported: four registers from 94 on a device with 96
    // give an end of 96, so 94 and 95 are considered and the other two dropped.
    int end = first + count < registers ? first + count : registers;  // one past the last register
    float(*values)[4] = vertex ? cache.vertexConstants : cache.pixelConstants;
    uint32_t* locks = vertex ? cache.vertexConstantLocks : cache.pixelConstantLocks;
    int r = first;
    while (r < end) {
        // The caller's data begins at register first, not at register 0, so the offset is relative
        // to it.
        const float* in = data + (size_t)(r - first) * 4;
        // Comparing by subtraction also makes an infinity count as changed when the cache holds
        // the same one, since infinity minus infinity is NaN.
        bool changed = in[0] - values[r][0] != 0.0f || in[1] - values[r][1] != 0.0f || in[2] - values[r][2] != 0.0f ||
                       in[3] - values[r][3] != 0.0f;
        // NaN compares unequal to everything, so a NaN is always sent.
        if ((locks[r] & 1) || !changed) {
            r++;
            continue;
        }
        // With registers 0 to 3 all changed and register 2 locked, the first run is 0 and 1,
        // register 2 is stepped over, and a second run sends 3 alone. A run must stop at a lock
        // because one device call can't leave a gap.
        int start = r;
        while (r < end && !(locks[r] & 1)) r++;
        const float* run = data + (size_t)(start - first) * 4;
        if (vertex)
            device->SetVertexShaderConstant((uint32_t)start, run, (uint32_t)(r - start));
        else
            device->SetPixelShaderConstant((uint32_t)start, run, (uint32_t)(r - start));
        // The whole run is stored, including registers that had not changed, so the cache matches
        // what the device was sent. Locked registers were never part of the run and keep their
        // cached values.
        memcpy(values[start], run, sizeof(float) * 4 * (size_t)(r - start));
    }
}

// Goes through the public constant setter, so register locks hold for matrices too and an
// unchanged matrix sends nothing.
void d3d_MirrorMatrix(int reg, const D3DMATRIX& m) {
    float t[16];
    d3d_Transpose(t, m);
    d3d_SetVertexShaderConstants(reg, t, 4);
}

// The product depends on all three cached matrices, so each transform setter calls this after
// storing its own. The world comes first in the product because Direct3D multiplies row vectors
// from the left.
void d3d_MirrorWorldViewProjection(void) {
    D3DMATRIX wv, wvp;
    matrix_Multiply(&wv.m[0][0], &cache.world.m[0][0], &cache.view.m[0][0]);
    matrix_Multiply(&wvp.m[0][0], &wv.m[0][0], &cache.projection.m[0][0]);
    d3d_MirrorMatrix(D3D_VSREG_WORLDVIEWPROJ, wvp);
}

D3DXVECTOR3 d3d_Normalised(float x, float y, float z) {
    D3DXVECTOR3 v(x, y, z), out;
    D3DXVec3Normalize(&out, &v);
    return out;
}
}  // namespace

// This is the live record, not a snapshot: later setter calls show through the pointer.
const D3DStateCache* d3d_GetStateCache(void) { return &cache; }

// ---------------------------------------------------------------- states

void d3d_ResetStateCache(void) {
    // Filling with the byte 0xFE makes each entry equal D3D_STATE_NOT_SENT, so the next ordinary
    // value differs from it and is sent. Cached shader handles and constant values are not touched
    // here; d3d_ResetShaderConstants deals with those.
    memset(cache.renderStates, 0xFE, sizeof(cache.renderStates));
    memset(cache.stageStates, 0xFE, sizeof(cache.stageStates));
    memset(cache.renderLocks, 0, sizeof(cache.renderLocks));
    memset(cache.stageLocks, 0, sizeof(cache.stageLocks));
    memset(cache.vertexConstantLocks, 0, sizeof(cache.vertexConstantLocks));
    memset(cache.pixelConstantLocks, 0, sizeof(cache.pixelConstantLocks));
    cache.vertexShaderLock = cache.pixelShaderLock = 0;
}

void d3d_SendRenderState(uint32_t state, uint32_t value) {
    if (state >= (uint32_t)D3D_CACHED_RENDERSTATES) {
        REPORT(ERROR_LEVEL_WARNING, "Renderstate overflow");
        return;
    }
    // The inline setter has made this test already, but the function is public and can be called
    // directly, so it is made again after the range check.
    if ((cache.renderLocks[state] & 1) || cache.renderStates[state] == value) return;
    IDirect3DDevice8* device = d3d_Device();
    // Without a device the cache is left alone; storing the value here would make a later call
    // skip a state the device never received.
    if (!device) return;
    device->SetRenderState(state, value);
    cache.renderStates[state] = value;
}

uint32_t d3d_GetRenderState(uint32_t state) {
    return state < (uint32_t)D3D_CACHED_RENDERSTATES ? cache.renderStates[state] : D3D_STATE_NOT_SENT;
}

// Locking sends nothing and freezes the value last set. Locks don't nest: one call with 0 undoes
// any number of earlier locks.
void d3d_LockRenderState(uint32_t state, int lock) {
    if (state >= (uint32_t)D3D_CACHED_RENDERSTATES) return;
    cache.renderLocks[state] = lock ? 1 : 0;
}

void d3d_ForceRenderState(uint32_t state, uint32_t value) {
    if (state >= (uint32_t)D3D_CACHED_RENDERSTATES) {
        REPORT(ERROR_LEVEL_WARNING, "Renderstate overflow");
        return;
    }
    // The old lock has to go first, or the setter below would skip the new value. It is also what
    // makes 0xFFFFFFFF work as a plain unlock: the state keeps its value until the next ordinary
    // set.
    cache.renderLocks[state] = 0;
    if (value == 0xFFFFFFFFu) return;
    d3d_SetRenderState(state, value);
    cache.renderLocks[state] = 1;
}

void d3d_SendTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= (uint32_t)D3D_CACHED_STAGES || state >= (uint32_t)D3D_CACHED_STAGESTATES) {
        REPORT(ERROR_LEVEL_WARNING, "Texturestage overflow");
        return;
    }
    if ((cache.stageLocks[stage][state] & 1) || cache.stageStates[stage][state] == value) return;
    IDirect3DDevice8* device = d3d_Device();
    if (!device) return;
    device->SetTextureStageState(stage, state, value);
    cache.stageStates[stage][state] = value;
}

uint32_t d3d_GetTextureStageState(uint32_t stage, uint32_t state) {
    if (stage >= (uint32_t)D3D_CACHED_STAGES || state >= (uint32_t)D3D_CACHED_STAGESTATES) return D3D_STATE_NOT_SENT;
    return cache.stageStates[stage][state];
}

void d3d_LockTextureStageState(uint32_t stage, uint32_t state, int lock) {
    if (stage >= (uint32_t)D3D_CACHED_STAGES || state >= (uint32_t)D3D_CACHED_STAGESTATES) return;
    cache.stageLocks[stage][state] = lock ? 1 : 0;
}

// Applies one value to the eight cached stages, whatever number the device supports. Each stage is
// unlocked, set and locked again in that order, for the same reason as in d3d_ForceRenderState.
void d3d_ForceTextureStageState(uint32_t state, uint32_t value) {
    if (state >= (uint32_t)D3D_CACHED_STAGESTATES) {
        REPORT(ERROR_LEVEL_WARNING, "Texturestage overflow");
        return;
    }
    for (int stage = 0; stage < D3D_CACHED_STAGES; stage++) {
        cache.stageLocks[stage][state] = 0;
        if (value == 0xFFFFFFFFu) continue;
        d3d_SetTextureStageState((uint32_t)stage, state, value);
        cache.stageLocks[stage][state] = 1;
    }
}

void d3d_DisableZ(void) { d3d_SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }

void d3d_SetLinearFilterStage0(void) {
    d3d_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d3d_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

// Textures are unbound on the device passed in, while the stage states go through the cache to the
// device layer's own device, so the two are expected to be the same. Stage states that are locked
// keep their values.
void d3d_ResetStages(IDirect3DDevice8* device) {
    if (!device) return;
    D3DCAPS8 caps;
    if (D3D_FAILED(device->GetDeviceCaps(&caps))) return;
    // The stage loop must stay inside the cache's eight stages even when a device reports more, or
    // the setters would report an overflow.
    uint32_t stages = caps.MaxTextureBlendStages < (uint32_t)D3D_CACHED_STAGES ? caps.MaxTextureBlendStages
                                                                               : (uint32_t)D3D_CACHED_STAGES;
    for (uint32_t s = 0; s < stages; s++) {
        // A device can have more blend stages than textures it can bind at once, so this has a
        // limit of its own.
        if (s < caps.MaxSimultaneousTextures) device->SetTexture(s, nullptr);
        d3d_SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        d3d_SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d_SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d_SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d_SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d3d_SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d3d_SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
}

// Returns the number of passes the device says the current states need; with no device it stays 0.
uint32_t d3d_ValidateDevice(IDirect3DDevice8* device) {
    uint32_t passes = 0;
    if (device) device->ValidateDevice(&passes);
    return passes;
}

// ---------------------------------------------------------------- shaders

void d3d_SetVertexShader(uint32_t handle, int fixedFormat) {
    // Handle 0 is ignored here, while for pixel shaders it is a real value meaning none. The fixed
    // format flag is updated together with the handle, so a repeated handle with a different flag
    // changes nothing.
    if (cache.vertexShaderLock || handle == 0 || handle == cache.vertexShader) return;
    IDirect3DDevice8* device = d3d_Device();
    if (!device) return;
    cache.vertexShader = handle;
    cache.fixedFormat = fixedFormat ? 1 : 0;
    device->SetVertexShader(handle);
}

uint32_t d3d_GetVertexShader(void) { return cache.vertexShader; }
int d3d_IsFixedVertexFormat(void) { return cache.fixedFormat; }
// The lock holds back d3d_SetVertexShader; d3d_ResetShaderConstants writes the device and the
// cache regardless of it.
void d3d_LockVertexShader(int lock) { cache.vertexShaderLock = lock ? 1 : 0; }

void d3d_SetPixelShader(uint32_t handle) {
    // Setting 0 passes through when a shader is active, which is how a caller returns to the fixed
    // pixel pipeline.
    if (cache.pixelShaderLock || handle == cache.pixelShader) return;
    IDirect3DDevice8* device = d3d_Device();
    if (!device) return;
    cache.pixelShader = handle;
    device->SetPixelShader(handle);
}

uint32_t d3d_GetPixelShader(void) { return cache.pixelShader; }
int d3d_NoPixelShaderSet(void) { return cache.pixelShader == 0; }
void d3d_LockPixelShader(int lock) { cache.pixelShaderLock = lock ? 1 : 0; }

void d3d_SetVertexShaderConstants(int first, const float* data, int count) {
    d3d_UploadConstants(true, first, data, count);
}

void d3d_SetPixelShaderConstants(int first, const float* data, int count) {
    d3d_UploadConstants(false, first, data, count);
}

// A locked register splits any upload that crosses it. Registers outside the cache are ignored.
void d3d_LockVertexShaderConstant(int reg, int lock) {
    if (reg >= 0 && reg < D3D_VERTEX_CONSTANTS) cache.vertexConstantLocks[reg] = lock ? 1 : 0;
}

void d3d_LockPixelShaderConstant(int reg, int lock) {
    if (reg >= 0 && reg < D3D_PIXEL_CONSTANTS) cache.pixelConstantLocks[reg] = lock ? 1 : 0;
}

/*
d3d_ResetShaderConstants

Zeroes the constants of a device with shaders (cache and device alike), then
returns to the plain fixed format (position and colour) with no textures
bound: the state every reset and the start leave behind.
*/
void d3d_ResetShaderConstants(void) {
    const DeviceLayerState* d = d3d_GetData();
    IDirect3DDevice8* device = d->device;
    if (!device) return;
    // Sized for the vertex registers; the smaller pixel upload below reads its first eight rows.
    static const float zeros[D3D_VERTEX_CONSTANTS][4] = {};
    if (d->vertexShaderVersion > VS_VERSION_NONE) {
        // The device may have fewer registers than the cache, or more; the smaller number is sent,
        // while the memset below clears the whole cached array.
        int count = d->vertexConstantCount < D3D_VERTEX_CONSTANTS ? d->vertexConstantCount : D3D_VERTEX_CONSTANTS;
        memset(cache.vertexConstants, 0, sizeof(cache.vertexConstants));
        // Sent straight to the device, because d3d_UploadConstants would find the freshly zeroed
        // cache equal to the data and skip the call, and it would also leave out locked registers.
        if (count > 0) device->SetVertexShaderConstant(0, zeros, (uint32_t)count);
        if (d->pixelShaderVersion > PS_VERSION_NONE) {
            device->SetPixelShader(0);
            cache.pixelShader = 0;
            memset(cache.pixelConstants, 0, sizeof(cache.pixelConstants));
            device->SetPixelShaderConstant(0, zeros, D3D_PIXEL_CONSTANTS);
        }
    }
    // Cache and device are written together, bypassing d3d_SetVertexShader, which would do nothing
    // if the cache already held this format or the shader were locked.
    cache.vertexShader = FIXED_FORMAT_XYZ_DIFFUSE;
    cache.fixedFormat = 1;
    device->SetVertexShader(FIXED_FORMAT_XYZ_DIFFUSE);
    uint32_t stages = d->caps.MaxSimultaneousTextures;
    for (uint32_t s = 0; s < stages && s < (uint32_t)D3D_CACHED_STAGES; s++) device->SetTexture(s, nullptr);
}

// ---------------------------------------------------------------- transforms

void d3d_SetWorldTransform(const D3DMATRIX* matrix) {
    IDirect3DDevice8* device = d3d_Device();
    // Stored before anything is sent, because the combined product below reads the matrix back
    // from the cache. The cache is updated even without a device.
    cache.world = matrix ? *matrix : identityMatrix;
    if (device) device->SetTransform(D3DTS_WORLD, &cache.world);
    if (!d3d_MirrorsTransforms()) return;
    d3d_MirrorMatrix(D3D_VSREG_WORLD, cache.world);
    d3d_MirrorWorldViewProjection();
}

// Besides sending the view, this keeps its inverse in the cache, so the two change together. The
// inverse is worked out whether or not the device has shaders.
void d3d_SetViewTransform(const D3DMATRIX* matrix) {
    IDirect3DDevice8* device = d3d_Device();
    cache.view = matrix ? *matrix : identityMatrix;
    if (device) device->SetTransform(D3DTS_VIEW, &cache.view);
    D3DXMATRIX view(cache.view), inverse;
    // D3DXMatrixInverse returns null when the matrix can't be inverted.
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        cache.inverseView = inverse;
    else
        cache.inverseView = identityMatrix;  // a singular view has no inverse; keep something usable
    if (!d3d_MirrorsTransforms()) return;
    d3d_MirrorMatrix(D3D_VSREG_VIEW, cache.view);
    d3d_MirrorWorldViewProjection();
}

void d3d_SetProjectionTransform(const D3DMATRIX* matrix) {
    IDirect3DDevice8* device = d3d_Device();
    cache.projection = matrix ? *matrix : identityMatrix;
    if (device) device->SetTransform(D3DTS_PROJECTION, &cache.projection);
    if (!d3d_MirrorsTransforms()) return;
    d3d_MirrorMatrix(D3D_VSREG_PROJECTION, cache.projection);
    d3d_MirrorWorldViewProjection();
}

void d3d_SetTextureTransform(uint32_t stage, const D3DMATRIX* matrix) {
    // Texture transforms are not cached or compared: unless the stage is locked, each call goes to
    // the device.
    if (stage >= (uint32_t)D3D_CACHED_STAGES || (cache.textureTransformLocks[stage] & 2)) return;
    IDirect3DDevice8* device = d3d_Device();
    if (device) device->SetTransform(D3DTS_TEXTURE0 + stage, matrix ? matrix : &identityMatrix);
}

// Uses bit 1 of the word, unlike the other locks, which use bit 0, so it has to be tested with 2.
// Setting and clearing by mask leaves the other bits alone.
void d3d_LockTextureTransform(uint32_t stage, int lock) {
    if (stage >= (uint32_t)D3D_CACHED_STAGES) return;
    if (lock)
        cache.textureTransformLocks[stage] |= 2;
    else
        cache.textureTransformLocks[stage] &= ~2u;
}

void d3d_SetViewerPosition(float x, float y, float z, float w) {
    cache.viewerPosition[0] = x;
    cache.viewerPosition[1] = y;
    cache.viewerPosition[2] = z;
    // The w value goes to the shader register but is not kept in viewerPosition, which has three
    // components.
    const float reg[4] = {x, y, z, w};
    d3d_SetVertexShaderConstants(D3D_VSREG_VIEWER, reg, 1);
}

void d3d_GetCameraAxes(D3DVECTOR* toViewer, D3DVECTOR* up, D3DVECTOR* side) {
    const D3DMATRIX& v = cache.view;
    // The view's columns are the camera's axes in world space. The z column points into the scene,
    // so its negative points back at the viewer.
    D3DXVECTOR3 t = d3d_Normalised(-v._13, -v._23, -v._33);
    D3DXVECTOR3 u = d3d_Normalised(v._12, v._22, v._32);
    D3DXVECTOR3 s;
    // The order of the factors sets the sign. With an identity view, toViewer is (0, 0, -1) and up
    // is (0, 1, 0), and their cross product is (1, 0, 0), the right of the screen. For a mirrored
    // view the cross product turns the other way, which is where d3d_GetScreenRight differs.
    D3DXVec3Cross(&s, &t, &u);
    if (toViewer) *toViewer = t;
    if (up) *up = u;
    if (side) *side = s;
}

void d3d_GetScreenRight(D3DVECTOR* right) {
    const D3DMATRIX& v = cache.view;
    if (right) *right = d3d_Normalised(v._11, v._21, v._31);
}

// ---------------------------------------------------------------- textures

void d3d_SetTextureWithBytes(uint32_t stage, IDirect3DBaseTexture8* texture, uint32_t bytes) {
    IDirect3DDevice8* device = d3d_Device();
    if (!device) return;
    device->SetTexture(stage, texture);
    // Counts binds, not distinct textures: binding the same 1,000-byte texture twice adds 2,000.
    // The total grows until d3d_ResetTextureBytes, and unbinding adds nothing.
    if (texture) cache.textureBytes += bytes;
}

void d3d_SetD3DTexture(uint32_t stage, IDirect3DBaseTexture8* texture) {
    IDirect3DDevice8* device = d3d_Device();
    if (device) device->SetTexture(stage, texture);
}

void d3d_SetStripTexture(uint32_t stage, IDirect3DBaseTexture8* texture) { d3d_SetD3DTexture(stage, texture); }
void d3d_ResetTextureBytes(void) { cache.textureBytes = 0; }
uint32_t d3d_GetTextureBytes(void) { return cache.textureBytes; }

// ---------------------------------------------------------------- render targets and viewport

int d3d_SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) {
    IDirect3DDevice8* device = d3d_Device();
    if (!device) return 0;
    return D3D_SUCCEEDED(device->SetRenderTarget(colour, depth)) ? 1 : 0;
}

// Direct3D adds a reference to the surface it hands out, so the caller has to release it. Null
// means there is no device or the query failed. d3d_GetDepthStencilSurface works the same way.
IDirect3DSurface8* d3d_GetRenderTarget(void) {
    IDirect3DDevice8* device = d3d_Device();
    IDirect3DSurface8* surface = nullptr;
    if (device && D3D_FAILED(device->GetRenderTarget(&surface))) surface = nullptr;
    return surface;
}

IDirect3DSurface8* d3d_GetDepthStencilSurface(void) {
    IDirect3DDevice8* device = d3d_Device();
    IDirect3DSurface8* surface = nullptr;
    if (device && D3D_FAILED(device->GetDepthStencilSurface(&surface))) surface = nullptr;
    return surface;
}

HRESULT d3d_SetViewport(const D3DVIEWPORT8* viewport) {
    DeviceLayerState* d = d3d_GetData();
    if (!d->device || !viewport) return D3D_E_FAIL;
    HRESULT hr = d->device->SetViewport(viewport);
    // Recorded only once the device has accepted it, because d3d_GetViewport answers from this
    // record and doesn't ask the device.
    if (D3D_SUCCEEDED(hr)) d->viewport = *viewport;
    return hr;
}

HRESULT d3d_GetViewport(D3DVIEWPORT8* viewport) {
    const DeviceLayerState* d = d3d_GetData();
    if (!d->device || !viewport) return D3D_E_FAIL;
    *viewport = d->viewport;
    return D3D_OK;
}

// ---------------------------------------------------------------- named render options

namespace {
struct NamedValue {
    const char* name;
    uint32_t value;
};
// Values are Direct3D's own filter numbers. "Material" maps to the value the force functions take
// as unlock, which hands the state back to the ordinary setters.
const NamedValue mipFilters[] = {{"Material", 0xFFFFFFFFu}, {"None", 0},     {"Point", 1},       {"Linear", 2},
                                 {"Anisotropic", 3},        {"FlatCube", 4}, {"GaussianCube", 5}};
const NamedValue fillModes[] = {{"Material", 0xFFFFFFFFu}, {"Solid", 3}, {"WireFrame", 2}, {"Point", 1}};

bool d3d_LookUp(const NamedValue* table, int count, const char* text, uint32_t* value) {
    for (int i = 0; i < count; i++)
        if (strcasecmp(table[i].name, text) == 0) {
            *value = table[i].value;
            return true;
        }
    return false;
}

// A state not sent since the last reset matches no row and reads as "Unknown".
const char* d3d_NameOf(const NamedValue* table, int count, uint32_t value) {
    for (int i = 0; i < count; i++)
        if (table[i].value == value) return table[i].name;
    return "Unknown";
}

// Text that isn't a number becomes 0 through atoi and is forced like any other level, while "-1"
// converts to 0xFFFFFFFF and so unlocks just as "Material" does.
const char* d3d_OptionMaxMipMap(const char* value) {
    d3d_ForceTextureStageState(D3DTSS_MAXMIPLEVEL,
                               strcasecmp(value, "Material") == 0 ? 0xFFFFFFFFu : (uint32_t)atoi(value));
    return value;
}

const char* d3d_OptionMipMapBias(const char* value) {
    if (strcasecmp(value, "Material") == 0) {
        d3d_ForceTextureStageState(D3DTSS_MIPMAPLODBIAS, 0xFFFFFFFFu);
        return value;
    }
    float bias = (float)atof(value);
    uint32_t bits;
    // Direct3D takes the bias as the bits of a float in an integer, so they are copied, not
    // converted: "-0.5" becomes 0xBF000000.
    memcpy(&bits, &bias, 4);
    d3d_ForceTextureStageState(D3DTSS_MIPMAPLODBIAS, bits);
    return value;
}

const char* d3d_OptionMipFilter(const char* value) {
    uint32_t v;
    // A name that isn't in the table changes nothing, and the text is still returned;
    // d3d_OptionFog returns null in that case.
    if (!d3d_LookUp(mipFilters, (int)(sizeof(mipFilters) / sizeof(mipFilters[0])), value, &v)) return value;
    d3d_ForceTextureStageState(D3DTSS_MIPFILTER, v);
    return value;
}

const char* d3d_OptionFillMode(const char* value) {
    uint32_t v;
    if (!d3d_LookUp(fillModes, (int)(sizeof(fillModes) / sizeof(fillModes[0])), value, &v)) return value;
    d3d_ForceRenderState(D3DRS_FILLMODE, v);
    return value;
}

const char* d3d_OptionFogColor(const char* value) {
    // The text is read as hexadecimal, so "FF8040" gives 0x00FF8040. "FFFFFFFF" is the unlock
    // value and forces no colour.
    d3d_ForceRenderState(D3DRS_FOGCOLOR, (uint32_t)strtoul(value, nullptr, 16));
    return value;
}

const char* d3d_OptionFog(const char* value) {
    if (strcasecmp(value, "Material") == 0)
        d3d_ForceRenderState(D3DRS_FOGENABLE, 0xFFFFFFFFu);
    else if (strcasecmp(value, "on") == 0)
        d3d_ForceRenderState(D3DRS_FOGENABLE, 1);
    else if (strcasecmp(value, "off") == 0)
        d3d_ForceRenderState(D3DRS_FOGENABLE, 0);
    else
        return nullptr;
    return value;
}

const char* d3d_LockText(uint32_t lock) { return (lock & 1) ? "true" : "false"; }

// Reads stage 0 on behalf of the others, since d3d_ForceTextureStageState gives each cached stage
// the same value and lock. A typical result is "Linear(true)".
int d3d_DescribeMipFilter(char* buffer, int size) {
    return str_SafeSprintf(buffer, size, "%s(%s)",
                           d3d_NameOf(mipFilters, (int)(sizeof(mipFilters) / sizeof(mipFilters[0])),
                                      cache.stageStates[0][D3DTSS_MIPFILTER]),
                           d3d_LockText(cache.stageLocks[0][D3DTSS_MIPFILTER]));
}

int d3d_DescribeFillMode(char* buffer, int size) {
    return str_SafeSprintf(
        buffer, size, "%s(%s)",
        d3d_NameOf(fillModes, (int)(sizeof(fillModes) / sizeof(fillModes[0])), cache.renderStates[D3DRS_FILLMODE]),
        d3d_LockText(cache.renderLocks[D3DRS_FILLMODE]));
}

int d3d_DescribeFogColor(char* buffer, int size) {
    return str_SafeSprintf(buffer, size, "%08X(%u)", cache.renderStates[D3DRS_FOGCOLOR],
                           cache.renderLocks[D3DRS_FOGCOLOR]);
}

int d3d_DescribeFog(char* buffer, int size) {
    return str_SafeSprintf(buffer, size, "%u(%u)", cache.renderStates[D3DRS_FOGENABLE],
                           cache.renderLocks[D3DRS_FOGENABLE]);
}

// Binds an option's name to its two actions. apply gets text that is not null and returns it, or
// null to refuse it; describe may be null for an option that can't be shown.
struct RenderOption {
    char name[64];
    const char* (*apply)(const char* value);
    int (*describe)(char* buffer, int size);
};

const RenderOption renderOptions[] = {
    {"MaxMipMap", d3d_OptionMaxMipMap, nullptr},
    {"MipMapBias", d3d_OptionMipMapBias, nullptr},
    {"MipFilter", d3d_OptionMipFilter, d3d_DescribeMipFilter},
    {"FillMode", d3d_OptionFillMode, d3d_DescribeFillMode},
    {"FogColor", d3d_OptionFogColor, d3d_DescribeFogColor},
    {"Fog", d3d_OptionFog, d3d_DescribeFog},
};

const RenderOption* d3d_FindOption(const char* name) {
    if (!name) return nullptr;
    for (const RenderOption& o : renderOptions)
        if (strcasecmp(o.name, name) == 0) return &o;
    return nullptr;
}
}  // namespace

const char* d3d_ApplyRenderOption(const char* name, const char* value) {
    const RenderOption* option = d3d_FindOption(name);
    if (!option || !value) return nullptr;
    // On success the result is the caller's own value pointer, so it lives as long as that text
    // does.
    return option->apply(value);
}

int d3d_DescribeRenderOption(const char* name, char* buffer, int size) {
    const RenderOption* option = d3d_FindOption(name);
    // The 1 returned below means that a description exists, not that it fitted the buffer.
    if (!option || !option->describe || !buffer || size <= 0) return 0;
    option->describe(buffer, size);
    return 1;
}
