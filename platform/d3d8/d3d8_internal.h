// Inside of the Direct3D 8 stand-in: the records behind the interfaces and the
// back-end seam. The common code (d3d8.cpp) validates every call, keeps every
// state and every resource's bytes in memory and runs the lost-device rules;
// a back end only mirrors that into a real API. The null back end is the seam
// with nothing behind it.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <vector>
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8capture.h"

namespace d3d8impl {

struct Object;
struct Device;
struct Texture;
struct Surface;
struct VertexBuffer;
struct IndexBuffer;

// One draw, already validated against the bound buffers.
struct DrawArgs {
    D3DPRIMITIVETYPE type;
    uint32_t primitiveCount;
    uint32_t fvf;
    uint32_t stride;
    const uint8_t* vertices;  // vertex 0 (after the base vertex index)
    uint32_t vertexCount;     // vertices readable from `vertices`
    const void* indices;      // null for a non-indexed draw
    uint32_t indexSize;       // 2 or 4
    uint32_t indexCount;
    const VertexBuffer* source;  // the stream's buffer, null for the caller's memory
    // The vertices an indexed draw reads, [lowIndex, highIndex]: found once
    // by the device, for the checks, the frame report and the back end.
    uint32_t lowIndex = 0;
    uint32_t highIndex = 0;
};

// Per-device back end. Every hook has the null back end's behaviour by default.
struct Backend {
    virtual ~Backend() = default;
    virtual bool IsNull() const { return true; }
    // First creation and every Reset: make the presentation match pp.
    virtual HRESULT Start(Device& d, D3DPRESENT_PARAMETERS& pp) { return D3D_OK; }
    virtual HRESULT Restart(Device& d, D3DPRESENT_PARAMETERS& pp) { return D3D_OK; }
    virtual void Stop(Device& d) {}
    // Client size of the window a windowed presentation uses.
    virtual bool WindowSize(void* window, uint32_t* w, uint32_t* h) { return false; }
    // Loss the platform itself detects (window changes): D3D_OK, DEVICELOST or DEVICENOTRESET.
    virtual HRESULT PollLost(Device& d) { return D3D_OK; }
    virtual bool CreateTexture(Texture& t) { return true; }
    virtual void DestroyTexture(Texture& t) {}
    virtual void UploadLevel(Texture& t, uint32_t level) {}
    virtual void DestroyVertexBuffer(VertexBuffer& b) {}
    // Surfaces that live on the card (back buffer, render targets, depth buffers).
    virtual bool CreateSurface(Surface& s) { return true; }
    virtual void DestroySurface(Surface& s) {}
    // Card to memory (before a read) and memory to card (after a write) for surfaces the card draws into.
    virtual void ReadSurface(Surface& s) {}
    // One pixel of it to memory (the tests read pixels one at a time): the whole surface unless the card
    // can give the one.
    virtual void ReadSurfacePixel(Surface& s, uint32_t x, uint32_t y) { ReadSurface(s); }
    virtual void WriteSurface(Surface& s) {}
    virtual void Clear(Device& d, uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                       uint32_t stencil);
    virtual void Draw(Device& d, const DrawArgs& args) {}
    virtual HRESULT Present(Device& d) { return D3D_OK; }
    virtual void ApplyGamma(Device& d) {}
    // False when the platform refused the cursor image.
    virtual bool ApplyCursor(Device& d) { return true; }
    virtual void ApplyCursorVisible(Device& d) {}
    virtual void MoveCursor(Device& d, int32_t x, int32_t y) {}
    virtual bool ReadPresentedPixel(Device& d, uint32_t x, uint32_t y, uint32_t* argb) { return false; }
};

// A back end that draws, from a library of its own (d3d8_gl.cpp), which the
// program installs; without one every object is the null one.
struct Renderer {
    std::unique_ptr<Backend> (*make)();
    // Adapter facts for a new object: the desktop mode and the display modes;
    // false when the renderer cannot start. Holds what release lets go.
    bool (*readModes)(D3DDISPLAYMODE* desktop, std::vector<D3DDISPLAYMODE>* modes);
    void (*release)();
};

// The renderer that Direct3DCreate8 chooses from now on (null: none).
void d3d8_SetRenderer(const Renderer* renderer);

// Anything the device must detach when it goes away before its resources.
struct Tracked {
    Device* device = nullptr;
    virtual void Orphan() = 0;
    virtual size_t Bytes() const { return 0; }

protected:
    ~Tracked() = default;
};

enum class SurfaceKind { Level, Image, BackBuffer, RenderTarget, DepthStencil };

struct Surface final : IDirect3DSurface8, Tracked {
    SurfaceKind kind = SurfaceKind::Image;
    Texture* container = nullptr;  // levels only: references go to the texture
    uint32_t level = 0;
    uint32_t refs = 1;
    D3DSURFACE_DESC desc{};
    uint32_t pitch = 0, rows = 0;
    std::vector<uint8_t> bits;
    uint32_t lockCount = 0;
    uint32_t lockFlags = 0;
    bool autoCreated = false;  // the device's back buffer or automatic depth buffer
    uint32_t glName = 0;       // back end's object (texture or renderbuffer)
    uint32_t glFormatFlags = 0;

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** out) override;
    HRESULT GetContainer(IDirect3DBaseTexture8** out) override;
    HRESULT GetDesc(D3DSURFACE_DESC* out) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    void Orphan() override;
    bool OnCard() const;  // drawn into by the card, so reads must fetch it first
    ~Surface() override;
};

template <class I>
struct ResourceBase : I, Tracked {
    uint32_t refs = 1;
    uint32_t priority = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    uint32_t usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;

    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** out) override;
    uint32_t SetPriority(uint32_t p) override {
        uint32_t old = priority;
        priority = p;
        return old;
    }
    uint32_t GetPriority() override { return priority; }
    void PreLoad() override {}
};

struct Texture final : ResourceBase<IDirect3DTexture8> {
    uint32_t width = 0, height = 0;
    uint32_t lod = 0;
    std::vector<std::unique_ptr<Surface>> levels;
    uint32_t glName = 0;
    bool glCompressed = false;
    uint32_t glPendingLevels = 0;  // levels written since the back end last uploaded them

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t l) override;
    uint32_t GetLOD() override { return lod; }
    uint32_t GetLevelCount() override { return (uint32_t)levels.size(); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT* rect) override { return D3D_OK; }
    void Orphan() override;
    size_t Bytes() const override {
        size_t n = 0;
        for (auto& l : levels) n += l->bits.size();
        return n;
    }
    ~Texture() override;
};

struct VertexBuffer final : ResourceBase<IDirect3DVertexBuffer8> {
    uint32_t fvf = 0;
    std::vector<uint8_t> bytes;
    uint32_t lockCount = 0;
    uint32_t writes = 0;      // locks for writing so far
    uint32_t discards = 0;    // of them, locks that gave up the old contents
    uint32_t writtenLow = 0;  // bytes written since the back end last took them, [low, high)
    uint32_t writtenHigh = 0;
    mutable uint32_t glName = 0;  // back end's copy on the card, and the writes it holds
    mutable uint32_t glWrites = 0;
    mutable uint32_t glDiscards = 0;
    mutable uint32_t glValidLow = 0;  // bytes the card's copy holds, [low, high) (a dynamic buffer)
    mutable uint32_t glValidHigh = 0;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    void Orphan() override;
    ~VertexBuffer() override;
};

struct IndexBuffer final : ResourceBase<IDirect3DIndexBuffer8> {
    std::vector<uint8_t> bytes;
    uint32_t lockCount = 0;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    void Orphan() override;
    ~IndexBuffer() override;
};

struct LightSlot {
    D3DLIGHT8 light;
    bool enabled;
};

struct ShaderRecord {
    std::vector<uint32_t> declaration;
    std::vector<uint32_t> function;
};

constexpr uint32_t kStreams = 16;
constexpr uint32_t kVertexConstants = 96;
constexpr uint32_t kPixelConstants = 8;
constexpr uint32_t kClipPlanes = 6;
constexpr uint32_t kTransformSlots = 2 + 8 + 4;  // view, projection, 8 texture, 4 world

struct Device final : IDirect3DDevice8 {
    uint32_t refs = 1;
    Object* object = nullptr;
    std::unique_ptr<Backend> backend;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    D3DPRESENT_PARAMETERS pp{};
    D3DCAPS8 caps{};
    std::vector<Tracked*> live;
    uint32_t defaultPoolCount = 0;

    // Loss and test hooks.
    HRESULT lost = D3D_OK;  // D3D_OK, DEVICELOST or DEVICENOTRESET
    HRESULT failNextCreation = D3D_OK;
    HRESULT failNextReset = D3D_OK;
    uint32_t drawCalls = 0, primitives = 0;
    bool counting = false;
    D3D8FrameCounts counts{};
    bool inScene = false;
    // A frame being captured (d3d8_CaptureFrame) until the next Present.
    struct Capturing {
        std::string path;
        D3D8Capture capture{};
        std::map<const Texture*, uint32_t> textureIds;
        std::map<const VertexBuffer*, uint32_t> bufferIds;
    };
    std::unique_ptr<Capturing> capturing;

    // States.
    std::array<uint32_t, D3D8_RENDERSTATE_COUNT> renderStates{};
    std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT> stageStates{};
    std::array<D3DMATRIX, kTransformSlots> transforms{};
    uint32_t transformSerial = 0;  // bumped on every transform change
    D3DVIEWPORT8 viewport{};
    D3DMATERIAL8 material{};
    std::map<uint32_t, LightSlot> lights;
    uint32_t lightSerial = 0;
    float clipPlanes[kClipPlanes][4]{};
    uint32_t clipSerial = 0;
    std::array<Texture*, D3D8_STAGE_COUNT> textures{};
    struct Stream {
        VertexBuffer* buffer;
        uint32_t stride;
    };
    std::array<Stream, kStreams> streams{};
    IndexBuffer* indices = nullptr;
    uint32_t baseVertexIndex = 0;
    uint32_t vertexShader = 0;
    uint32_t pixelShader = 0;
    float vsConstants[kVertexConstants][4]{};
    float psConstants[kPixelConstants][4]{};
    std::map<uint32_t, ShaderRecord> vertexShaders, pixelShaders;
    uint32_t nextShaderHandle = 1;

    Surface* backBuffer = nullptr;
    Surface* autoDepth = nullptr;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;

    D3DGAMMARAMP gamma{};
    uint32_t cursorHotX = 0, cursorHotY = 0, cursorWidth = 0, cursorHeight = 0;
    std::vector<uint32_t> cursorPixels;  // A8R8G8B8
    bool cursorVisible = false;
    int32_t cursorX = 0, cursorY = 0;

    // IUnknown8
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override;

    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* out) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT SetCursorProperties(uint32_t hotX, uint32_t hotY, IDirect3DSurface8* image) override;
    void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override;
    int32_t ShowCursor(int32_t show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, void* destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    void SetGammaRamp(uint32_t flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multi,
                               int32_t lockable, IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multi,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, uint32_t count, IDirect3DSurface8* dest,
                      const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;

    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* vp) override;
    HRESULT GetViewport(D3DVIEWPORT8* vp) override;
    HRESULT SetMaterial(const D3DMATERIAL8* m) override;
    HRESULT GetMaterial(D3DMATERIAL8* m) override;
    HRESULT SetLight(uint32_t index, const D3DLIGHT8* light) override;
    HRESULT GetLight(uint32_t index, D3DLIGHT8* light) override;
    HRESULT LightEnable(uint32_t index, int32_t enable) override;
    HRESULT GetLightEnable(uint32_t index, int32_t* enable) override;
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT GetClipPlane(uint32_t index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT ValidateDevice(uint32_t* passes) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertices, uint32_t stride) override;

    HRESULT CreateVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                               uint32_t usage) override;
    HRESULT SetVertexShader(uint32_t handle) override;
    HRESULT GetVertexShader(uint32_t* handle) override;
    HRESULT DeleteVertexShader(uint32_t handle) override;
    HRESULT SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    HRESULT GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer, uint32_t stride) override;
    HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer, uint32_t* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* baseVertexIndex) override;
    HRESULT CreatePixelShader(const uint32_t* function, uint32_t* handle) override;
    HRESULT SetPixelShader(uint32_t handle) override;
    HRESULT GetPixelShader(uint32_t* handle) override;
    HRESULT DeletePixelShader(uint32_t handle) override;
    HRESULT SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) override;
    HRESULT GetPixelShaderConstant(uint32_t reg, void* data, uint32_t count) override;

    // Common helpers.
    void SetDefaultStates();
    HRESULT MakePresentation(D3DPRESENT_PARAMETERS& p);  // validates
    void FillWindowedSize(D3DPRESENT_PARAMETERS& p);
    HRESULT MakeAutoSurfaces();
    void DropAutoSurfaces();
    void UnbindAll();
    void Untrack(Tracked* t);
    bool TakeCreationFailure(HRESULT* code);
    HRESULT Draw(DrawArgs& args);
    void CountDraw(const DrawArgs& args);
    void CaptureStates(D3D8CaptureEvent* e);
    void CaptureDraw(const DrawArgs& args);
    void FinishCapture();
    const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE t) const;
    ~Device() override;
};

// Index of a transform state in Device::transforms, -1 when not one.
int transformSlot(D3DTRANSFORMSTATETYPE t);
// Vertices a primitive count needs.
uint32_t primitiveVertices(D3DPRIMITIVETYPE type, uint32_t count);
// Converts one pixel of a surface format to A8R8G8B8 (false for formats without plain pixels).
bool pixelToARGB(D3DFORMAT format, const uint8_t* p, uint32_t* argb);
bool argbToPixel(D3DFORMAT format, uint32_t argb, uint8_t* p);
uint32_t bytesPerPixel(D3DFORMAT format);

}  // namespace d3d8impl
