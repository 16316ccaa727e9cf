// Small Direct3D operations several renderer modules share: compiled vertex
// and pixel shader objects read from files, vertex sizes of fixed vertex
// formats and shader declarations, the program's own DDS reader, surface pitch
// arithmetic and clearing every level of a texture. Main thread only.
//
// Results: the device-facing operations answer with Direct3D codes; the format
// helpers answer 0 (done), 1, 2 (unsupported) or 3 (missing argument).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct dwArray;

// The DDS pixel format block (32 bytes in the file).
struct DDSPixelFormat {
    uint32_t size, flags, fourCC, rgbBitCount;
    uint32_t redMask, greenMask, blueMask, alphaMask;
};

// The DDS header after the magic (124 bytes in the file).
struct DDSHeader {
    uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount;
    uint32_t reserved1[11];
    DDSPixelFormat pixelFormat;
    uint32_t caps, caps2, caps3, caps4, reserved2;
};

constexpr uint32_t DDS_MAGIC = 0x20534444u;  // "DDS "
constexpr size_t DDS_HEADER_BYTES = 124;
constexpr size_t DDS_DATA_OFFSET = 4 + DDS_HEADER_BYTES;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;

HRESULT dxutil_LoadVertexShaderObject(const char* name, const uint32_t* declaration, IDirect3DDevice8* device,
                                      uint32_t* handle);
HRESULT dxutil_LoadPixelShaderObject(const char* name, IDirect3DDevice8* device, uint32_t* handle);
// A shader object file's bytes into its tokens (MEM_FREE them): E_FAIL for a
// length that is not whole tokens or past 1 MB, or without an end token after
// the first. The loaders above read "vs\<name>.vso" and "ps\<name>.pso" and
// call it.
HRESULT dxutil_ReadShaderTokensBuffer(const uint8_t* data, size_t length, uint32_t** tokens);

uint32_t dxutil_GetFVFVertexSize(uint32_t fvf);
// Adds each stream's bytes per vertex to sizes (grown to hold the stream);
// false for a declaration without an end token within 65,536 tokens.
bool dxutil_GetDeclarationStreamSizes(const uint32_t* declaration, dwArray* sizes);

int dxutil_DDSPixelFormatToD3DFormat(const DDSPixelFormat* pixelFormat, D3DFORMAT* format);
int dxutil_D3DFormatToDDSPixelFormat(D3DFORMAT format, DDSPixelFormat* pixelFormat);
int dxutil_GetDXTBlockSize(D3DFORMAT format, uint32_t* bytes);
// Bytes of a row and the row count; DXT rows are rows of 4 x 4 blocks, a
// partial block at an edge counting whole.
int dxutil_GetSurfacePitch(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t* rowBytes, uint32_t* rows);
int dxutil_GetBytesPerPixel(D3DFORMAT format, uint32_t* bytes);
bool dxutil_IsDXTFormat(D3DFORMAT format);
// Total bytes of the first `levels` levels (0 for an unknown format).
uint64_t dxutil_GetMipChainSize(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format);
char* dxutil_GetResourceTypeName(uint32_t type, char* buffer, size_t size);
char* dxutil_GetFormatName(D3DFORMAT format, char* buffer, size_t size);
int dxutil_ChooseDXTFormatForAlpha(const uint8_t* blocks, uint32_t width, uint32_t height, D3DFORMAT format,
                                   D3DFORMAT* chosen, int* explicitAlpha);

// Reads the header and pixel format (false for a file that is not a DDS texture
// or is shorter than its header).
bool dxutil_ReadDDSHeader(const uint8_t* data, size_t length, DDSHeader* header);
// Bytes of an uncompressed A8R8G8B8 DDS file with its full mip chain (0 when
// a side is 0, not a power of two, or above 4,096).
size_t dxutil_GetDDSFileSize(uint32_t width, uint32_t height);
// Writes that file into out (at least dxutil_GetDDSFileSize bytes): the top
// level from argb (row by row, 0xAARRGGBB), each smaller one a 2 x 2 average
// of the one above down to 1 x 1. False for sizes the reader cannot take.
bool dxutil_WriteDDS(const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* out, size_t outSize);
// The next smaller mip level of width x height pixels: (width / 2) x
// (height / 2), at least 1 x 1, each channel the rounded 2 x 2 average.
void dxutil_HalveLevel(const uint32_t* argb, uint32_t width, uint32_t height, uint32_t* out);
// A managed texture from a DDS file held in memory. levelsToSkip drops that
// many top levels (never the last); maxLevels <= 0 keeps every remaining one.
// E_FAIL for a short, inconsistent or unsupported file.
HRESULT dxutil_LoadDDSTexture(IDirect3DDevice8* device, const uint8_t* data, size_t length, int levelsToSkip,
                              int maxLevels, IDirect3DTexture8** texture);
HRESULT dxutil_ClearTexture(IDirect3DDevice8* device, IDirect3DTexture8* texture, const RECT* rect, uint8_t value);
