// Shader objects, vertex sizes and DDS textures (see dxutil.h).
//
// The DDS reader takes the file's bytes and their length and checks every level
// it copies against that length; sizes are summed in 64 bits, so a header that
// claims a huge picture is refused instead of wrapping. A shader object's tokens
// are handed to the device only when the file ends in the end token, since the
// device walks the tokens until it meets one.
#include "shared/render/dxutil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/core/dwarray.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

namespace {

// The version token of a shader never ends the stream, so the end search in
// dxutil_ReadShaderTokensBuffer starts at the second token.
constexpr uint32_t kShaderEndToken = 0x0000FFFFu;
constexpr size_t kMaxShaderBytes = 1u << 20;  // far past any shader of this device generation
// A declaration has no length of its own; this token is what stops the walk in
// dxutil_GetDeclarationStreamSizes.
constexpr uint32_t kDeclEnd = 0xFFFFFFFFu;
// A 32-bit side shrinks to 1 within 32 levels, so no real mip chain is cut by this cap. It also
// keeps the skip count in dxutil_LoadDDSTexture at 31 or less, which its 32-bit shifts need.
constexpr int kMaxDDSLevels = 32;

// 4-pixel blocks along a side, the last one partial when the side is not a
// multiple of 4 (counted in 64 bits so the largest side cannot wrap).
uint32_t dxutil_BlockCount(uint32_t pixels) { return (uint32_t)(((uint64_t)pixels + 3) / 4); }

// A plain relative name: no parent step, no absolute path, no drive.
bool dxutil_IsPlainName(const char* name) {
    // The empty name is refused here, before the loop. The colon test covers drive letters
    // anywhere in the name.
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return false;
    // Two dots count only at the start of a path component, so "a..b" passes while "../a",
    // "a\..\b" and even "..a" are refused. The test for p == name comes before p[-1], which would
    // otherwise read in front of the string.
    for (const char* p = name; *p; p++)
        if (p[0] == '.' && p[1] == '.' && (p == name || p[-1] == '/' || p[-1] == '\\')) return false;
    return true;
}

// Reads a shader object file into tokens (see dxutil_ReadShaderTokensBuffer);
// E_FAIL when the file is missing.
HRESULT dxutil_ReadShaderTokens(const char* path, uint32_t** tokens) {
    *tokens = nullptr;
    // *tokens is already null here, so a caller may test it after any failure.
    if (!file_Exists(path)) return D3D_E_FAIL;
    void* data = nullptr;
    int size = file_ReadWholeFile(path, &data, FILE_READ_BINARY, 0);
    // A zero or negative size is turned into E_FAIL before the cast to size_t could make it a huge
    // length.
    HRESULT hr = size > 0 ? dxutil_ReadShaderTokensBuffer((const uint8_t*)data, (size_t)size, tokens) : D3D_E_FAIL;
    if (data) MEM_FREE(data);
    return hr;
}

int dxutil_CountBits(uint32_t v) { return __builtin_popcount(v); }

}  // namespace

/*
dxutil_ReadShaderTokensBuffer

A shader object is little-endian 32-bit tokens; it must hold an end token
after its version token, so that the device, which reads a token stream to
its end token, never reads past what the file held.
*/
HRESULT dxutil_ReadShaderTokensBuffer(const uint8_t* data, size_t length, uint32_t** tokens) {
    *tokens = nullptr;
    // The length must be whole tokens, since the loop below reads four bytes at a time. The size
    // cap also makes the cast to 32 bits in the allocation lossless.
    if (!data || length == 0 || length % 4 != 0 || length > kMaxShaderBytes) return D3D_E_FAIL;
    // On success this buffer belongs to the caller, who releases it with MEM_FREE; on failure it
    // is freed here.
    uint32_t* out = (uint32_t*)MEM_ALLOC((uint32_t)length, 0, "shaderTokens");
    if (!out) return D3D_E_OUTOFMEMORY;
    bool ended = false;
    for (size_t i = 0; i < length / 4; i++) {
        out[i] = byteorder_GetU32(data + i * 4);
        // The end token may stand anywhere after the first token, and whatever follows it is kept.
        // A four-byte file holds one token only and is therefore always refused.
        if (i > 0 && out[i] == kShaderEndToken) ended = true;
    }
    if (!ended) {
        MEM_FREE(out);
        return D3D_E_FAIL;
    }
    *tokens = out;
    return D3D_OK;
}

/*
dxutil_LoadVertexShaderObject

Creates a vertex shader from "vs\<name>.vso" and the declaration. A missing file
gives E_FAIL without a report; any other failure is reported.
*/
HRESULT dxutil_LoadVertexShaderObject(const char* name, const uint32_t* declaration, IDirect3DDevice8* device,
                                      uint32_t* handle) {
    char path[FILE_PATH_SIZE];
    if (!dxutil_IsPlainName(name) || !device || !handle) return D3D_E_FAIL;
    str_SafeSprintf(path, sizeof(path), "vs\\%s.vso", name);
    // Testing here, apart from the test inside the reader, is what keeps a missing file silent:
    // past this point every failure reaches the report below.
    if (!file_Exists(path)) return D3D_E_FAIL;
    uint32_t* tokens = nullptr;
    HRESULT hr = dxutil_ReadShaderTokens(path, &tokens);
    // The device is called only with a checked token stream. If reading failed, hr passes
    // unchanged to the report and *handle is not touched here.
    if (D3D_SUCCEEDED(hr)) hr = device->CreateVertexShader(declaration, tokens, handle, 0);
    if (tokens) MEM_FREE(tokens);
    if (D3D_FAILED(hr)) REPORT_CAPTION(ERROR_LEVEL_ERROR, "gpuprog Error", "unable to load vertex shader %s", path);
    return hr;
}

HRESULT dxutil_LoadPixelShaderObject(const char* name, IDirect3DDevice8* device, uint32_t* handle) {
    char path[FILE_PATH_SIZE];
    // The name becomes part of a path, so it is checked before it is formatted.
    if (!dxutil_IsPlainName(name) || !device || !handle) return D3D_E_FAIL;
    str_SafeSprintf(path, sizeof(path), "ps\\%s.pso", name);
    if (!file_Exists(path)) return D3D_E_FAIL;
    uint32_t* tokens = nullptr;
    // The same sequence as for vertex shaders: read, create, free the tokens, then report. There
    // is no declaration to pass.
    HRESULT hr = dxutil_ReadShaderTokens(path, &tokens);
    if (D3D_SUCCEEDED(hr)) hr = device->CreatePixelShader(tokens, handle);
    if (tokens) MEM_FREE(tokens);
    if (hr == D3DERR_INVALIDCALL)
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "d3d Error", "Invalid call on vertex shader %s", path);
    else if (D3D_FAILED(hr))
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "d3d Error", "unable to load vertex shader %s", path);
    return hr;
}

// ---------------------------------------------------------------- vertex sizes

// The stand-in measures formats by the same rule for its draws.
uint32_t dxutil_GetFVFVertexSize(uint32_t fvf) { return d3d8_FVFVertexSize(fvf); }

// Adds up the bytes per vertex of each stream a declaration uses, indexed by stream number. Sizes
// are added to what the array already holds, so a caller who wants plain totals passes it empty.
// Elements with type codes 2 and 4 on stream 0, for example, give 12 + 4 = 16. On false the array
// may be partly filled.
bool dxutil_GetDeclarationStreamSizes(const uint32_t* declaration, dwArray* sizes) {
    if (!declaration || !sizes) return false;
    static constexpr uint32_t kTypeBytes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
    uint32_t stream = 0;
    // The bound ends the walk when no end token turns up. The declaration must still be readable
    // up to its end token, as its length is not known here.
    for (uint32_t i = 0; i < 65536; i++) {
        uint32_t token = declaration[i];
        if (token == kDeclEnd) return true;
        // The top three bits give the kind of token; kinds not handled below are passed over.
        uint32_t type = (token >> 29) & 7;
        if (type == 1) {
            // The stream stays selected for the element tokens that follow, until another stream
            // token changes it.
            stream = token & 0xF;
            // Entries are appended as zeros up to the selected stream, so a declaration that
            // starts with stream 2 also gets entries 0 and 1 with size 0.
            if (sizes->count <= stream) {
                uint32_t zero = 0;
                while (sizes->count <= stream)
                    if (!dwarray_InsertElements(sizes, sizes->count, &zero, 1)) return false;
            }
        } else if (type == 2) {
            bool skip = (token & 0x10000000u) != 0;
            uint32_t dataType = (token >> 16) & 0xF;
            // The table has eight entries, so larger type codes add nothing. The last test covers
            // elements that come before any stream token while the array is still empty.
            if (!skip && dataType < 8 && stream < sizes->count) sizes->data[stream] += kTypeBytes[dataType];
        } else if (type == 4) {
            i += (token >> 25) & 0xF;  // a constant-memory token carries its data words
        } else if (type == 5) {
            i += (token >> 24) & 0x1F;  // an extension token carries its data words
        }
    }
    return false;
}

// ---------------------------------------------------------------- formats

int dxutil_DDSPixelFormatToD3DFormat(const DDSPixelFormat* pf, D3DFORMAT* format) {
    // Results here and in the format functions below: 0 is success, 2 an unsupported format and 3
    // a null argument. This function also gives 1 for a 16-bit format with an unexpected number of
    // alpha bits.
    if (!pf || !format) return 3;
    if (pf->flags & DDPF_FOURCC) {
        switch (pf->fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        // The D3DFMT_DXT values are the four-character codes themselves, so the code is stored
        // without translation.
        case D3DFMT_DXT5: *format = pf->fourCC; return 0;
        default: return 2;
        }
    }
    if (!(pf->flags & DDPF_RGB)) return 2;
    // Formats are told apart by how many bits the green and alpha masks have, not by where the
    // bits lie; the red and blue masks are not looked at. A 16-bit format with green mask 0x7E0 (6
    // bits) and no alpha becomes R5G6B5. The alpha mask counts even when the alpha flag is not
    // set.
    int g = dxutil_CountBits(pf->greenMask), a = dxutil_CountBits(pf->alphaMask);
    switch (pf->rgbBitCount) {
    case 16:
        if (a == 0) {
            if (g == 4)
                *format = D3DFMT_X4R4G4B4;
            else if (g == 5)
                *format = D3DFMT_X1R5G5B5;
            else if (g == 6)
                *format = D3DFMT_R5G6B5;
            else
                return 2;
        } else if (a == 1) {
            *format = D3DFMT_A1R5G5B5;
        } else if (a == 4) {
            *format = D3DFMT_A4R4G4B4;
        } else if (a == 8) {
            if (g == 3)
                *format = D3DFMT_A8R3G3B2;
            else if (g == 0)
                *format = D3DFMT_A8L8;
            else
                return 2;
        } else {
            return 1;
        }
        return 0;
    case 24: *format = D3DFMT_R8G8B8; return 0;
    case 32:
        // Eight alpha bits mean A8R8G8B8 and any other nonzero number A2B10G10R10. Without alpha,
        // 8 green bits mean X8R8G8B8, and any other number is taken as G16R16.
        if (a == 8)
            *format = D3DFMT_A8R8G8B8;
        else if (a != 0)
            *format = D3DFMT_A2B10G10R10;
        else if (g == 8)
            *format = D3DFMT_X8R8G8B8;
        else
            *format = D3DFMT_G16R16;
        return 0;
    default: return 2;
    }
}

int dxutil_D3DFormatToDDSPixelFormat(D3DFORMAT format, DDSPixelFormat* pf) {
    if (!pf) return 3;
    // Clearing first leaves the masks zero for the block formats and fourCC zero for the RGB ones.
    // An unsupported format leaves a structure with only its size set.
    memset(pf, 0, sizeof(*pf));
    pf->size = 32;
    // The alpha flag follows from the mask, so the two cannot disagree.
    auto rgb = [pf](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        pf->flags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
        pf->rgbBitCount = bits;
        pf->redMask = r;
        pf->greenMask = g;
        pf->blueMask = b;
        pf->alphaMask = a;
    };
    switch (format) {
    case D3DFMT_R8G8B8: rgb(24, 0xFF0000, 0xFF00, 0xFF, 0); return 0;
    case D3DFMT_A8R8G8B8: rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); return 0;
    case D3DFMT_R5G6B5: rgb(16, 0xF800, 0x7E0, 0x1F, 0); return 0;
    case D3DFMT_A1R5G5B5: rgb(16, 0x7C00, 0x3E0, 0x1F, 0x8000); return 0;
    case D3DFMT_R3G3B2: rgb(8, 0xE0, 0x1C, 0x3, 0); return 0;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        pf->flags = DDPF_FOURCC;
        pf->fourCC = format;
        return 0;
    default: return 2;
    }
}

bool dxutil_IsDXTFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Bytes of one 4 x 4 block: DXT1 has 8 bytes of colour, the others put 8 bytes of alpha in front
// of it. A result of 2 also serves callers as the test for a format without blocks.
int dxutil_GetDXTBlockSize(D3DFORMAT format, uint32_t* bytes) {
    if (!bytes) return 3;
    if (!dxutil_IsDXTFormat(format)) return 2;
    *bytes = format == D3DFMT_DXT1 ? 8 : 16;
    return 0;
}

int dxutil_GetBytesPerPixel(D3DFORMAT format, uint32_t* bytes) {
    if (!bytes) return 3;
    switch (format) {
    case D3DFMT_R8G8B8: *bytes = 3; return 0;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16: *bytes = 4; return 0;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8: *bytes = 2; return 0;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: *bytes = 1; return 0;
    default: return 2;
    }
}

// Gives the tightly packed row size and the number of rows to copy. For block formats a row is a
// row of blocks: 10 x 6 pixels in DXT1 are 3 x 2 blocks, so 24 bytes and 2 rows. A zero side
// counts as one block there, but gives zero for the other formats, so callers raise sides to 1
// first.
int dxutil_GetSurfacePitch(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t* rowBytes, uint32_t* rows) {
    if (!rowBytes || !rows) return 3;
    uint32_t block = 0;
    if (dxutil_GetDXTBlockSize(format, &block) == 0) {
        // A partial block at the right or bottom edge is still a whole block.
        *rowBytes = std::max(1u, dxutil_BlockCount(width)) * block;
        *rows = std::max(1u, dxutil_BlockCount(height));
        return 0;
    }
    uint32_t bytes = 0;
    if (dxutil_GetBytesPerPixel(format, &bytes) != 0) return 2;
    *rowBytes = width * bytes;
    *rows = height;
    return 0;
}

// Sums the levels with sides halved each time and never below 1. An 8 x 8 DXT1 picture with 4
// levels takes 32 + 8 + 8 + 8 = 56 bytes, as the small levels still fill a block. An unsupported
// format gives 0.
uint64_t dxutil_GetMipChainSize(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels && i < kMaxDDSLevels; i++) {
        uint32_t rowBytes = 0, rows = 0;
        if (dxutil_GetSurfacePitch(format, std::max(1u, width), std::max(1u, height), &rowBytes, &rows) != 0) return 0;
        total += (uint64_t)rowBytes * rows;
        width /= 2;
        height /= 2;
    }
    return total;
}

namespace {
char* dxutil_CopyName(const char* name, char* buffer, size_t size) {
    if (!name || !buffer || size == 0) return nullptr;
    // The copy function takes its size as an int, so a larger size_t is clamped before the cast.
    str_SafeCopy(buffer, name, (int)std::min<size_t>(size, 0x7FFFFFFF));
    return buffer;
}
}  // namespace

char* dxutil_GetResourceTypeName(uint32_t type, char* buffer, size_t size) {
    static constexpr const char* kNames[] = {"Surface",      "Volume",        "Texture",     "Volume Texture",
                                             "Cube Texture", "Vertex Buffer", "Index Buffer"};
    // The types count from 1 and the table from 0; the range test must come before the table is
    // indexed.
    if (type < 1 || type > 7) return nullptr;
    return dxutil_CopyName(kNames[type - 1], buffer, size);
}

char* dxutil_GetFormatName(D3DFORMAT format, char* buffer, size_t size) {
    const char* name = nullptr;
    switch (format) {
    case D3DFMT_A8R8G8B8: name = "A8R8G8B8"; break;
    case D3DFMT_A4R4G4B4: name = "A4R4G4B4"; break;
    case D3DFMT_DXT1: name = "DXT1"; break;
    case D3DFMT_DXT2: name = "DXT2"; break;
    case D3DFMT_DXT3: name = "DXT3"; break;
    case D3DFMT_DXT4: name = "DXT4"; break;
    case D3DFMT_DXT5: name = "DXT5"; break;
    default: return nullptr;
    }
    return dxutil_CopyName(name, buffer, size);
}

int dxutil_ChooseDXTFormatForAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, D3DFORMAT format,
                                   D3DFORMAT* chosen, int* explicitAlpha) {
    // *explicitAlpha is written only when DXT3 is chosen for its alpha, so the caller sets it to 0
    // beforehand.
    if (!chosen || !explicitAlpha) return 1;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_DXT1: *chosen = format; return 0;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: break;
    default: return 1;
    }
    *chosen = D3DFMT_DXT1;
    // Without block data there is no alpha to look at, and DXT1 stands.
    if (!blocks) return 0;
    uint32_t columns = std::max(1u, dxutil_BlockCount(width)), rows = std::max(1u, dxutil_BlockCount(height));
    uint64_t examined = (rows > 2 ? rows - 2 : 0) * (uint64_t)(columns > 2 ? columns - 2 : 0);
    for (uint64_t b = 0; b < examined; b++) {
        const uint8_t* block = blocks + b * 16;
        uint32_t total = 0;
        // The first 8 bytes of a DXT3 block are sixteen 4-bit alpha values, one per pixel. Fully
        // opaque they sum to 16 * 15 = 240. The limit 224 is 16 * 14, so a block whose average
        // alpha is below 14 of 15 selects DXT3 and ends the search.
        for (int i = 0; i < 8; i++) total += (block[i] & 0xF) + (block[i] >> 4);
        if (total < 224) {
            *chosen = D3DFMT_DXT3;
            *explicitAlpha = 1;
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- DDS

bool dxutil_ReadDDSHeader(const uint8_t* data, size_t length, DDSHeader* h) {
    // The length is tested before the magic is read, and it covers the 31 header words read below.
    if (!data || !h || length < DDS_DATA_OFFSET || byteorder_GetU32(data) != DDS_MAGIC) return false;
    const uint8_t* p = data + 4;
    uint32_t words[31];
    // The words are read one by one as little-endian, so the result depends on neither the host's
    // byte order nor the structure's layout.
    for (int i = 0; i < 31; i++) words[i] = byteorder_GetU32(p + 4 * i);
    h->size = words[0];
    h->flags = words[1];
    h->height = words[2];
    h->width = words[3];
    h->pitchOrLinearSize = words[4];
    h->depth = words[5];
    h->mipMapCount = words[6];
    // Words 7 to 17 are reserved; the pixel format follows at word 18.
    memcpy(h->reserved1, &words[7], sizeof(h->reserved1));
    DDSPixelFormat& pf = h->pixelFormat;
    pf.size = words[18];
    pf.flags = words[19];
    pf.fourCC = words[20];
    pf.rgbBitCount = words[21];
    pf.redMask = words[22];
    pf.greenMask = words[23];
    pf.blueMask = words[24];
    pf.alphaMask = words[25];
    h->caps = words[26];
    h->caps2 = words[27];
    h->caps3 = words[28];
    h->caps4 = words[29];
    h->reserved2 = words[30];
    // This test comes last, so *h is filled even when the header is refused for its size or for
    // lacking the texture flag.
    return h->size == DDS_HEADER_BYTES && (h->caps & DDSCAPS_TEXTURE) != 0;
}

// Counts the levels down to 1 x 1. The longer side decides: 256 x 64 gives 9 levels, the short
// side staying at 1 for the last ones.
static uint32_t dxutil_MipLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        levels++;
    }
    return levels;
}

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass that
// test and is excluded first.
static bool dxutil_IsWritableSide(uint32_t side) { return side != 0 && side <= 4096 && (side & (side - 1)) == 0; }

// The exact size dxutil_WriteDDS fills, so callers use it to size the buffer; 0 means the sides
// cannot be written. A 4 x 4 picture has 16 + 4 + 1 = 21 pixels, 84 bytes after the header.
size_t dxutil_GetDDSFileSize(uint32_t width, uint32_t height) {
    if (!dxutil_IsWritableSide(width) || !dxutil_IsWritableSide(height)) return 0;
    return DDS_DATA_OFFSET +
           (size_t)dxutil_GetMipChainSize(width, height, dxutil_MipLevels(width, height), D3DFMT_A8R8G8B8);
}

// One channel of the average of four pixels, rounded.
static uint32_t dxutil_Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int shift) {
    // The sum is at most 4 * 255 = 1020, and (1020 + 2) / 4 is still 255, so a channel cannot
    // spill into the next one. Values 1, 2, 2, 2 give (7 + 2) / 4 = 2.
    uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
    return ((sum + 2) / 4) << shift;
}

bool dxutil_WriteDDS(const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* out, size_t outSize) {
    size_t size = dxutil_GetDDSFileSize(width, height);
    // All refusals happen here, before the first byte of the output is written. The size of 0 for
    // unusable sides must be tested on its own, since every outSize would be large enough for it.
    if (!argb || !out || size == 0 || outSize < size) return false;
    uint32_t levels = dxutil_MipLevels(width, height);
    // Words not set below, such as the depth and the reserved ones, stay zero in the file.
    uint32_t words[31] = {};
    words[0] = DDS_HEADER_BYTES;
    words[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | DDSD_MIPMAPCOUNT;  // caps, height, width, pixel format, pitch
    words[2] = height;
    words[3] = width;
    words[4] = width * 4;
    words[6] = levels;
    DDSPixelFormat pf;
    dxutil_D3DFormatToDDSPixelFormat(D3DFMT_A8R8G8B8, &pf);
    const uint32_t format[8] = {pf.size,    pf.flags,     pf.fourCC,   pf.rgbBitCount,
                                pf.redMask, pf.greenMask, pf.blueMask, pf.alphaMask};
    memcpy(&words[18], format, sizeof format);
    words[26] = DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    byteorder_PutU32(out, DDS_MAGIC);
    for (int i = 0; i < 31; i++) byteorder_PutU32(out + 4 + 4 * i, words[i]);
    uint8_t* at = out + DDS_DATA_OFFSET;
    // The levels are made in working copies, so the caller's pixels are not changed.
    std::vector<uint32_t> level(argb, argb + (size_t)width * height), next;
    for (uint32_t l = 0; l < levels; l++) {
        for (uint32_t v : level) {
            byteorder_PutU32(at, v);
            at += 4;
        }
        uint32_t w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
        // The buffer must have its new size before dxutil_HalveLevel writes through the bare
        // pointer.
        next.assign((size_t)w * h, 0);
        dxutil_HalveLevel(level.data(), width, height, next.data());
        // The smaller level becomes the source of the next round; width and height must change
        // along with it, as they are its row length and row count.
        level.swap(next);
        width = w;
        height = h;
    }
    return true;
}

// Makes the next mip level by averaging 2 x 2 pixels. The caller provides room for max(1, width /
// 2) * max(1, height / 2) pixels.
void dxutil_HalveLevel(const uint32_t* level, uint32_t width, uint32_t height, uint32_t* next) {
    uint32_t w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // A side of 1 has no second pixel, so the same one is used twice and the average runs
            // along the other side only. With an odd side the last column or row is left out:
            // width 5 gives 2 pixels from columns 0 to 3.
            uint32_t x0 = width > 1 ? 2 * x : 0, x1 = width > 1 ? 2 * x + 1 : 0;
            uint32_t y0 = height > 1 ? 2 * y : 0, y1 = height > 1 ? 2 * y + 1 : 0;
            uint32_t a = level[(size_t)y0 * width + x0], b = level[(size_t)y0 * width + x1];
            uint32_t c = level[(size_t)y1 * width + x0], d = level[(size_t)y1 * width + x1];
            uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8) v |= dxutil_Average(a, b, c, d, shift);
            next[(size_t)y * w + x] = v;
        }
}

/*
dxutil_LoadDDSTexture

Skips the top levels the detail setting drops, creates a managed texture of the
rest and copies each level row by row into its locked surface. Every level is
checked against the file's length before anything is created.
*/
HRESULT dxutil_LoadDDSTexture(IDirect3DDevice8* device, const uint8_t* data, size_t length, int levelsToSkip,
                              int maxLevels, IDirect3DTexture8** texture) {
    if (texture) *texture = nullptr;
    DDSHeader h;
    if (!device || !texture || !dxutil_ReadDDSHeader(data, length, &h)) return D3D_E_FAIL;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (dxutil_DDSPixelFormatToD3DFormat(&h.pixelFormat, &format) != 0) return D3D_E_FAIL;
    // Sizes past what any device takes are refused before any arithmetic on them.
    D3DCAPS8 caps;
    if (D3D_FAILED(device->GetDeviceCaps(&caps))) return D3D_E_FAIL;
    // These limits also keep the 32-bit product of width and pixel size in dxutil_GetSurfacePitch
    // from wrapping.
    if (h.width == 0 || h.height == 0 || h.width > caps.MaxTextureWidth || h.height > caps.MaxTextureHeight)
        return D3D_E_FAIL;
    uint32_t levels = 1, skip = 0;
    // The level count is believed only when both caps bits and the header flag agree; otherwise
    // the file is taken as a single level.
    if ((h.caps & DDSCAPS_MIPMAP) && (h.caps & DDSCAPS_COMPLEX) && (h.flags & DDSD_MIPMAPCOUNT)) {
        uint32_t count = h.mipMapCount ? h.mipMapCount : 1;
        count = std::min<uint32_t>(count, kMaxDDSLevels);
        // At least one level always remains: with a count of 3 and a request to skip 5, two are
        // skipped and the smallest is loaded.
        skip = std::min<uint32_t>(levelsToSkip > 0 ? (uint32_t)levelsToSkip : 0, count - 1);
        levels = count - skip;
        // Zero or a negative maxLevels means no limit.
        if (maxLevels > 0) levels = std::min(levels, (uint32_t)maxLevels);
    }
    uint64_t offset = DDS_DATA_OFFSET;
    uint32_t width = h.width, height = h.height;
    // The offset is advanced with the sizes the skipped levels have in the file. A side may reach
    // 0 in a long chain, hence the raise to 1.
    for (uint32_t i = 0; i < skip; i++) {
        uint32_t rowBytes = 0, rows = 0;
        dxutil_GetSurfacePitch(format, std::max(1u, width), std::max(1u, height), &rowBytes, &rows);
        offset += (uint64_t)rowBytes * rows;
        width /= 2;
        height /= 2;
    }
    if (offset > length) return D3D_E_FAIL;
    width = std::max(1u, h.width >> skip);
    height = std::max(1u, h.height >> skip);
    bool dxt = dxutil_IsDXTFormat(format);
    // A block texture's top level is made at least 4 x 4. The data size does not change, since a 2
    // x 2 level already fills one whole block.
    if (dxt) {
        width = std::max(4u, width);
        height = std::max(4u, height);
    }
    // A level chain longer than the picture allows is cut to what it holds.
    uint32_t full = 1;
    // For 16 x 4 the longer side runs 16, 8, 4, 2, 1, giving 5 levels.
    for (uint32_t w = width, hh = height; w > 1 || hh > 1; w = std::max(1u, w / 2), hh = std::max(1u, hh / 2)) full++;
    levels = std::min(levels, full);
    // This single check covers every copy below, which steps through the same level sizes without
    // testing the length again.
    if (offset + dxutil_GetMipChainSize(width, height, levels, format) > length) return D3D_E_FAIL;

    IDirect3DTexture8* made = nullptr;
    HRESULT hr = device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &made);
    // A success code with no texture is also treated as a failure.
    if (D3D_FAILED(hr) || !made) return D3D_FAILED(hr) ? hr : D3D_E_FAIL;
    uint32_t w = width, hh = height;
    for (uint32_t level = 0; level < levels; level++) {
        uint32_t rowBytes = 0, rows = 0;
        dxutil_GetSurfacePitch(format, std::max(1u, w), std::max(1u, hh), &rowBytes, &rows);
        D3DLOCKED_RECT locked;
        hr = made->LockRect(level, &locked, nullptr, 0);
        if (D3D_FAILED(hr)) break;
        uint8_t* out = (uint8_t*)locked.pBits;
        // The copy takes no more than the surface's row holds; a negative pitch becomes 0 before
        // the cast to unsigned.
        uint32_t copy = std::min<uint32_t>(rowBytes, (uint32_t)std::max(0, locked.Pitch));
        for (uint32_t r = 0; r < rows; r++) {
            memcpy(out, data + offset, copy);
            // The file's rows are tightly packed while the surface's rows are pitch bytes apart,
            // so the two positions advance by different steps.
            offset += rowBytes;
            out += locked.Pitch;
        }
        made->UnlockRect(level);
        w /= 2;
        hh /= 2;
    }
    // The loop breaks only on a failed lock, so no level is still locked here. Releasing drops the
    // half-filled texture, and *texture stays null.
    if (D3D_FAILED(hr)) {
        made->Release();
        return hr;
    }
    *texture = made;
    return hr;
}

namespace {
// Fills the rectangle's rows of one locked level.
void dxutil_FillLocked(const D3DLOCKED_RECT& locked, uint32_t rowBytes, uint32_t rows, uint8_t value) {
    uint8_t* out = (uint8_t*)locked.pBits;
    // Only the rectangle's own bytes are set; the rest of each pitch belongs to neighbouring
    // pixels or padding.
    for (uint32_t r = 0; r < rows; r++, out += locked.Pitch) memset(out, value, rowBytes);
}
}  // namespace

// Sets every byte of the rectangle to one value, in the top level and, scaled down, in each
// smaller one. The value is a byte, not a colour: in a 32-bit format 0x80 gives 0x80808080.
HRESULT dxutil_ClearTexture(IDirect3DDevice8* device, IDirect3DTexture8* texture, const RECT* rect, uint8_t value) {
    if (!device || !texture) return D3D_E_FAIL;
    D3DSURFACE_DESC desc;
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (D3D_FAILED(hr)) return hr;
    RECT r = rect ? *rect : RECT{0, 0, (int32_t)desc.Width, (int32_t)desc.Height};
    uint32_t levels = texture->GetLevelCount();
    IDirect3DTexture8* target = texture;
    // A texture in the default pool cannot be locked in general, so a system-memory twin of the
    // same shape is filled and copied over. Otherwise target is the caller's own texture and must
    // not be released here.
    if (desc.Pool == D3DPOOL_DEFAULT) {
        hr = device->CreateTexture(desc.Width, desc.Height, levels, 0, desc.Format, D3DPOOL_SYSTEMMEM, &target);
        if (D3D_FAILED(hr)) return hr;
    }
    RECT level = r;
    for (uint32_t i = 0; i < levels; i++) {
        uint32_t rowBytes = 0, rows = 0;
        uint32_t w = (uint32_t)std::max(1, (int)(level.right - level.left));
        uint32_t h = (uint32_t)std::max(1, (int)(level.bottom - level.top));
        // The size is that of the rectangle, not of the level, as the lock below returns a pointer
        // to the rectangle's first pixel.
        if (dxutil_GetSurfacePitch(desc.Format, w, h, &rowBytes, &rows) != 0) {
            hr = D3D_E_FAIL;
            break;
        }
        D3DLOCKED_RECT locked;
        hr = target->LockRect(i, &locked, &level, 0);
        if (D3D_FAILED(hr)) break;
        dxutil_FillLocked(locked, rowBytes, rows, value);
        // The twin's level must be unlocked before it can serve as the source of CopyRects.
        target->UnlockRect(i);
        if (target != texture) {
            IDirect3DSurface8 *from = nullptr, *to = nullptr;
            target->GetSurfaceLevel(i, &from);
            texture->GetSurfaceLevel(i, &to);
            POINT at = {level.left, level.top};
            if (from && to) hr = device->CopyRects(from, &level, 1, to, &at);
            // GetSurfaceLevel adds a reference, so both surfaces are released before a failed copy
            // leaves the loop.
            if (from) from->Release();
            if (to) to->Release();
            if (D3D_FAILED(hr)) break;
        }
        // The rectangle is halved for the next level but keeps at least one pixel: left 4 and
        // right 5 become 2 and max(3, 2) = 3, where plain halving would leave it empty.
        level = {level.left / 2, level.top / 2, std::max(level.left / 2 + 1, (int32_t)(level.right / 2)),
                 std::max(level.top / 2 + 1, (int32_t)(level.bottom / 2))};
    }
    // The error paths inside the loop use break rather than return so that they pass this release.
    if (target != texture) target->Release();
    return hr;
}
