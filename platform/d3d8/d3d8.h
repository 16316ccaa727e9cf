// Direct3D 8 stand-in: the object, device and resource interfaces the renderer
// calls, with the original numbering of states, formats, pools, usages, FVF bits
// and result codes, so that values stored in data files and registry settings
// keep their meaning.
//
// Two back ends sit behind the same interfaces, chosen when the object is made:
//   - OpenGL 2.1 (compatibility profile, fixed-function pipeline) in an SDL2
//     window; the window handle given to CreateDevice is an SDL_Window*. It is
//     a library of its own (platform_d3d8_gl, see d3d8_gl.h), which a program
//     that draws installs.
//   - null: keeps every state and resource in memory, counts draws and draws
//     nothing; used for headless runs and tests (ORU_HEADLESS=1 selects it),
//     and the only one of a program that installed no other.
// Neither reports programmable shaders (vertex and pixel shader version 0):
// shader token streams are accepted and stored, so callers fall back to the
// fixed-function paths.
//
// Sub-objects follow the reference rules callers expect: every getter that hands
// out an interface adds a reference; a texture's level surfaces share the
// texture's count; a device holds its Direct3D object. A resource does not hold
// its device (the device's bindings hold resources, which would make a cycle);
// a device released before its resources detaches them, and they refuse calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/windefs.h"

constexpr uint32_t D3D_SDK_VERSION = 220;

// ---------------------------------------------------------------- result codes
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_MAKE(uint32_t code) { return (HRESULT)(0x88760000u | code); }
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = D3DERR_MAKE(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = D3DERR_MAKE(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = D3DERR_MAKE(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = D3DERR_MAKE(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = D3DERR_MAKE(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = D3DERR_MAKE(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = D3DERR_MAKE(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = D3DERR_MAKE(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = D3DERR_MAKE(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = D3DERR_MAKE(2082);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = D3DERR_MAKE(2087);
constexpr HRESULT D3DERR_NOTFOUND = D3DERR_MAKE(2150);
constexpr HRESULT D3DERR_MOREDATA = D3DERR_MAKE(2151);
constexpr HRESULT D3DERR_DEVICELOST = D3DERR_MAKE(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = D3DERR_MAKE(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = D3DERR_MAKE(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = D3DERR_MAKE(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = D3DERR_MAKE(2155);
constexpr HRESULT D3DERR_INVALIDCALL = D3DERR_MAKE(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = D3DERR_MAKE(2157);
constexpr HRESULT D3D_E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT D3D_E_FAIL = (HRESULT)0x80004005u;
inline bool D3D_FAILED(HRESULT hr) { return hr < 0; }
inline bool D3D_SUCCEEDED(HRESULT hr) { return hr >= 0; }

// ---------------------------------------------------------------- formats
typedef uint32_t D3DFORMAT;
constexpr uint32_t D3DMAKEFOURCC(char a, char b, char c, char d) {
    return (uint32_t)(uint8_t)a | ((uint32_t)(uint8_t)b << 8) | ((uint32_t)(uint8_t)c << 16) |
           ((uint32_t)(uint8_t)d << 24);
}
enum : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_G16R16 = 34,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_W11V11U10 = 65,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = D3DMAKEFOURCC('U', 'Y', 'V', 'Y'),
    D3DFMT_YUY2 = D3DMAKEFOURCC('Y', 'U', 'Y', '2'),
    D3DFMT_DXT1 = D3DMAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = D3DMAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = D3DMAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = D3DMAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = D3DMAKEFOURCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

// ---------------------------------------------------------------- enums
typedef uint32_t D3DPOOL;
enum : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum : uint32_t {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_SOFTWAREPROCESSING = 0x10,
    D3DUSAGE_DONOTCLIP = 0x20,
    D3DUSAGE_POINTS = 0x40,
    D3DUSAGE_RTPATCHES = 0x80,
    D3DUSAGE_NPATCHES = 0x100,
    D3DUSAGE_DYNAMIC = 0x200,
};

enum : uint32_t {
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOSYSLOCK = 0x800,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DLOCK_NO_DIRTY_UPDATE = 0x8000,
};

typedef uint32_t D3DRESOURCETYPE;
enum : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

typedef uint32_t D3DDEVTYPE;
enum : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum : uint32_t {
    D3DCREATE_FPU_PRESERVE = 0x2,
    D3DCREATE_MULTITHREADED = 0x4,
    D3DCREATE_PUREDEVICE = 0x10,
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
};

typedef uint32_t D3DSWAPEFFECT;
enum : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4
};
enum : uint32_t { D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1 };
enum : uint32_t {
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u
};
typedef uint32_t D3DMULTISAMPLE_TYPE;
enum : uint32_t { D3DMULTISAMPLE_NONE = 0 };
typedef uint32_t D3DBACKBUFFER_TYPE;
enum : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum : uint32_t { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4 };
enum : uint32_t { D3DSGR_NO_CALIBRATION = 0, D3DSGR_CALIBRATE = 1 };
enum : uint32_t { D3DCURSOR_IMMEDIATE_UPDATE = 1 };
enum : uint32_t { D3DENUM_NO_WHQL_LEVEL = 2 };

typedef uint32_t D3DPRIMITIVETYPE;
enum : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

typedef uint32_t D3DTRANSFORMSTATETYPE;
enum : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
    D3DTS_WORLD1 = 257,
    D3DTS_WORLD2 = 258,
    D3DTS_WORLD3 = 259,
};
constexpr uint32_t D3DTS_WORLDMATRIX(uint32_t index) { return 256 + index; }

// Render states, by their Direct3D 8 numbers.
typedef uint32_t D3DRENDERSTATETYPE;
enum : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_PATCHSEGMENTS = 164,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONORDER = 172,
    D3DRS_NORMALORDER = 173,
};
// Render-state numbers run below this bound; higher numbers are refused.
constexpr uint32_t D3D8_RENDERSTATE_COUNT = 256;

// Texture-stage states.
typedef uint32_t D3DTEXTURESTAGESTATETYPE;
enum : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
constexpr uint32_t D3D8_STAGESTATE_COUNT = 32;
constexpr uint32_t D3D8_STAGE_COUNT = 8;

enum : uint32_t {
    D3DTSS_TCI_PASSTHRU = 0,
    D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
    D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
    D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};

enum : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

enum : uint32_t {
    D3DTA_SELECTMASK = 0xF,
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_SPECULAR = 4,
    D3DTA_TEMP = 5,
    D3DTA_COMPLEMENT = 0x10,
    D3DTA_ALPHAREPLICATE = 0x20,
};

enum : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_FLATCUBE = 4,
    D3DTEXF_GAUSSIANCUBE = 5,
};
enum : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};
enum : uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};

enum : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};
enum : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5
};
enum : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum : uint32_t {
    D3DCOLORWRITEENABLE_RED = 1,
    D3DCOLORWRITEENABLE_GREEN = 2,
    D3DCOLORWRITEENABLE_BLUE = 4,
    D3DCOLORWRITEENABLE_ALPHA = 8,
};

typedef uint32_t D3DLIGHTTYPE;
enum : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// Flexible vertex format bits.
enum : uint32_t {
    D3DFVF_RESERVED0 = 0x1,
    D3DFVF_POSITION_MASK = 0xE,
    D3DFVF_XYZ = 0x2,
    D3DFVF_XYZRHW = 0x4,
    D3DFVF_XYZB1 = 0x6,
    D3DFVF_XYZB2 = 0x8,
    D3DFVF_XYZB3 = 0xA,
    D3DFVF_XYZB4 = 0xC,
    D3DFVF_XYZB5 = 0xE,
    D3DFVF_NORMAL = 0x10,
    D3DFVF_PSIZE = 0x20,
    D3DFVF_DIFFUSE = 0x40,
    D3DFVF_SPECULAR = 0x80,
    D3DFVF_TEXCOUNT_MASK = 0xF00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_TEX0 = 0x000,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_TEX2 = 0x200,
    D3DFVF_TEX3 = 0x300,
    D3DFVF_TEX4 = 0x400,
    D3DFVF_TEX5 = 0x500,
    D3DFVF_TEX6 = 0x600,
    D3DFVF_TEX7 = 0x700,
    D3DFVF_TEX8 = 0x800,
    D3DFVF_LASTBETA_UBYTE4 = 0x1000,
    D3DFVF_TEXTUREFORMAT2 = 0,
    D3DFVF_TEXTUREFORMAT1 = 3,
    D3DFVF_TEXTUREFORMAT3 = 1,
    D3DFVF_TEXTUREFORMAT4 = 2,
};
constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE2(uint32_t set) { return D3DFVF_TEXTUREFORMAT2; }
constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

// Capability bits the callers read.
enum : uint32_t {
    D3DCAPS2_FULLSCREENGAMMA = 0x20000,
    D3DCAPS2_CANRENDERWINDOWED = 0x80000,
    D3DCAPS2_DYNAMICTEXTURES = 0x20000000,
    D3DCURSORCAPS_COLOR = 0x1,
    D3DCURSORCAPS_LOWRES = 0x2,
    D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10,
    D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40,
    D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200,
    D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400,
    D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800,
    D3DDEVCAPS_HWRASTERIZATION = 0x80000,
    D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    D3DPMISCCAPS_MASKZ = 0x2,
    D3DPMISCCAPS_CULLNONE = 0x10,
    D3DPMISCCAPS_CULLCW = 0x20,
    D3DPMISCCAPS_CULLCCW = 0x40,
    D3DPMISCCAPS_COLORWRITEENABLE = 0x80,
    D3DPMISCCAPS_BLENDOP = 0x800,
    D3DPRASTERCAPS_DITHER = 0x1,
    D3DPRASTERCAPS_ZTEST = 0x10,
    D3DPRASTERCAPS_FOGVERTEX = 0x80,
    D3DPRASTERCAPS_FOGTABLE = 0x100,
    D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000,
    D3DPRASTERCAPS_ZBIAS = 0x4000,
    D3DPRASTERCAPS_FOGRANGE = 0x10000,
    D3DPRASTERCAPS_ANISOTROPY = 0x20000,
    D3DPRASTERCAPS_WFOG = 0x100000,
    D3DPTEXTURECAPS_PERSPECTIVE = 0x1,
    D3DPTEXTURECAPS_POW2 = 0x2,
    D3DPTEXTURECAPS_ALPHA = 0x4,
    D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
    D3DPTEXTURECAPS_PROJECTED = 0x400,
    D3DPTEXTURECAPS_MIPMAP = 0x4000,
    D3DFVFCAPS_TEXCOORDCOUNTMASK = 0xFFFF,
    D3DFVFCAPS_DONOTSTRIPELEMENTS = 0x80000,
    D3DVTXPCAPS_TEXGEN = 0x1,
    D3DVTXPCAPS_MATERIALSOURCE7 = 0x2,
    D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8,
    D3DVTXPCAPS_POSITIONALLIGHTS = 0x10,
    D3DVTXPCAPS_LOCALVIEWER = 0x20,
};

// ---------------------------------------------------------------- records
typedef uint32_t D3DCOLOR;
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(uint32_t r, uint32_t g, uint32_t b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DRECT {
    int32_t x1, y1, x2, y2;
};
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
struct D3DVIEWPORT8 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
struct D3DLIGHT8 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DGAMMARAMP {
    uint16_t red[256], green[256], blue[256];
};
struct D3DDISPLAYMODE {
    uint32_t Width, Height, RefreshRate;
    D3DFORMAT Format;
};
struct D3DADAPTER_IDENTIFIER8 {
    char Driver[512];
    char Description[512];
    int64_t DriverVersion;
    uint32_t VendorId, DeviceId, SubSysId, Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};
struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth, BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    void* hDeviceWindow;  // SDL_Window*
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t FullScreen_PresentationInterval;
};
struct D3DDEVICE_CREATION_PARAMETERS {
    uint32_t AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    void* hFocusWindow;
    uint32_t BehaviorFlags;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t Width, Height;
};
struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};
struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};
struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
};
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
    uint32_t PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, ShadeCaps;
    uint32_t TextureCaps, TextureFilterCaps, CubeTextureFilterCaps, VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat, MaxTextureAspectRatio, MaxAnisotropy;
    float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
    uint32_t StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices,
        MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
    uint32_t VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
    float MaxPixelShaderValue;
};

// ---------------------------------------------------------------- interfaces
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DSurface8;

struct IUnknown8 {
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown8() = default;
};

struct IDirect3DResource8 : IUnknown8 {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual uint32_t GetPriority() = 0;
    virtual void PreLoad() = 0;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t GetLevelCount() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

struct IDirect3DSurface8 : IUnknown8 {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // The owning texture with a reference; D3DERR_INVALIDCALL for a surface of its own.
    virtual HRESULT GetContainer(IDirect3DBaseTexture8** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DDevice8 : IUnknown8 {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
    virtual HRESULT SetCursorProperties(uint32_t hotX, uint32_t hotY, IDirect3DSurface8* image) = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
    virtual int32_t ShowCursor(int32_t show) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, void* destWindow, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
    virtual void SetGammaRamp(uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* ramp) = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multi,
                                       int32_t lockable, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multi, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) = 0;
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, uint32_t count,
                              IDirect3DSurface8* dest, const POINT* destPoints) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) = 0;

    virtual HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depthStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** target) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    virtual HRESULT SetLight(uint32_t index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(uint32_t index, D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HRESULT GetLightEnable(uint32_t index, int32_t* enable) = 0;
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(uint32_t index, float* plane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture8** texture) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual HRESULT ValidateDevice(uint32_t* passes) = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, uint32_t stride) = 0;

    // Shaders: handles of created shaders are odd numbers so they never collide
    // with a fixed vertex format (whose bit 0 is reserved and clear).
    virtual HRESULT CreateVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                                       uint32_t usage) = 0;
    virtual HRESULT SetVertexShader(uint32_t handle) = 0;
    virtual HRESULT GetVertexShader(uint32_t* handle) = 0;
    virtual HRESULT DeleteVertexShader(uint32_t handle) = 0;
    virtual HRESULT SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer, uint32_t stride) = 0;
    virtual HRESULT GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer, uint32_t* stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* function, uint32_t* handle) = 0;
    virtual HRESULT SetPixelShader(uint32_t handle) = 0;
    virtual HRESULT GetPixelShader(uint32_t* handle) = 0;
    virtual HRESULT DeletePixelShader(uint32_t handle) = 0;
    virtual HRESULT SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstant(uint32_t reg, void* data, uint32_t count) = 0;
};

struct IDirect3D8 : IUnknown8 {
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               int32_t windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    // focusWindow and the present parameters' device window are SDL_Window*
    // (ignored by the null back end).
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow, uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// ---------------------------------------------------------------- entry
enum D3D8Backend : int {
    D3D8_BACKEND_AUTO = 0,  // null when ORU_HEADLESS=1 or OpenGL is not installed, else OpenGL
    D3D8_BACKEND_OPENGL = 1,
    D3D8_BACKEND_NULL = 2,
};

// Makes the Direct3D object; null when the SDK version differs from
// D3D_SDK_VERSION or the back end cannot start (OpenGL not installed, or no
// video for it).
IDirect3D8* Direct3DCreate8(uint32_t sdkVersion, D3D8Backend backend = D3D8_BACKEND_AUTO);

// ---------------------------------------------------------------- helpers
// Bytes per vertex of a fixed vertex format (0 for an unknown position code).
uint32_t d3d8_FVFVertexSize(uint32_t fvf);
// Row pitch and row count of a surface of the format (DXT rows are 4-pixel block
// rows); false for a format the layer does not store.
bool d3d8_SurfacePitch(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t* pitch, uint32_t* rows);
bool d3d8_IsDXTFormat(D3DFORMAT format);

// ---------------------------------------------------------------- test hooks
// Which back end an object or device runs on.
bool d3d8_IsNullBackend(IDirect3D8* d3d);
// Makes CheckDeviceFormat answer D3DERR_NOTAVAILABLE for the format (as any
// usage) and resource creation in it fail; refuse = false lifts it.
void d3d8_RefuseFormat(IDirect3D8* d3d, D3DFORMAT format, bool refuse);
// The next CreateDevice fails with the code (D3D_OK clears it).
void d3d8_FailNextDeviceCreation(IDirect3D8* d3d, HRESULT code);
// Loses the device: D3DERR_DEVICELOST (not yet resettable) or
// D3DERR_DEVICENOTRESET (resettable); D3D_OK ends a DEVICELOST phase, making it
// resettable.
void d3d8_LoseDevice(IDirect3DDevice8* device, HRESULT state);
// Stands for another card: the cursor and texture capability bits the device reports.
void d3d8_SetDeviceCaps(IDirect3DDevice8* device, uint32_t cursorCaps, uint32_t textureCaps);
// The next resource creation (texture, buffer, surface) fails with the code.
void d3d8_FailNextCreation(IDirect3DDevice8* device, HRESULT code);
// The next Reset fails with the code.
void d3d8_FailNextReset(IDirect3DDevice8* device, HRESULT code);
// Draw calls and primitives accepted since the device was made.
uint32_t d3d8_DrawCallCount(IDirect3DDevice8* device);
uint32_t d3d8_PrimitiveCount(IDirect3DDevice8* device);
// What the device was asked to do since the counts were last taken: draws
// reaching the back end, state calls (render, stage, transform, material,
// light, clip plane, viewport, shader and stream settings), triangles, the
// vertices the draws read (an indexed draw's lowest to highest index) and
// texture bindings that changed a stage. Counted only while counting is on.
struct D3D8FrameCounts {
    uint64_t draws, states, triangles, verticesSent, textures;
};
void d3d8_SetCounting(IDirect3DDevice8* device, bool on);
// Copies the counts to out and starts them again from zero.
void d3d8_TakeFrameCounts(IDirect3DDevice8* device, D3D8FrameCounts* out);
// Reads one pixel of the back buffer as A8R8G8B8 (the current frame, before Present).
bool d3d8_ReadBackBufferPixel(IDirect3DDevice8* device, uint32_t x, uint32_t y, uint32_t* argb);
// Reads one pixel (window coordinates) of the last captured Present (OpenGL only).
bool d3d8_ReadPresentedPixel(IDirect3DDevice8* device, uint32_t x, uint32_t y, uint32_t* argb);
// One pixel of a plain (not block-compressed) format as A8R8G8B8; false for others.
bool d3d8_PixelToARGB(D3DFORMAT format, const uint8_t* pixel, uint32_t* argb);
// Decodes DXT1..DXT5 blocks to A8R8G8B8 pixels (width x height, rows of width).
bool d3d8_DecodeDXT(D3DFORMAT format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb);
// The arithmetic of a decode: the device's (5 and 6-bit fields widened by
// repeating their top bits, DXT3 alpha n x 17, punch-through black) or the
// editor codec's (fields widened as trunc(field x 255 / 31 or 63) in double,
// the middle entries from the fields, DXT3 alpha n << 4, punch-through
// 0x0000FFFF).
enum D3D8DxtArithmetic : int {
    D3D8_DXT_DEVICE = 0,
    D3D8_DXT_CODEC = 1,
};
bool d3d8_DecodeDXTWith(D3DFORMAT format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb,
                        int arithmetic);
// Encodes one 4 x 4 block of A8R8G8B8 pixels (rows of 4, missing pixels 0)
// as DXT1 (8 bytes) or DXT3 (16: the alpha rows, then the colour block).
void d3d8_EncodeDXTBlock(const uint32_t pixels[16], bool dxt3, uint8_t* out);
// Encodes width x height pixels into ((width + 3) / 4) x ((height + 3) / 4)
// blocks, row by row; false for a format other than DXT1 and DXT3.
bool d3d8_EncodeDXT(D3DFORMAT format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* blocks);
