// Descriptions of pixel formats.
#include "shared/render/texfmt.h"

#include <cstring>

#include "shared/render/dxutil.h"

// Both functions clear the caller's description before filling it, so whatever a path leaves unset
// reads zero, even when an error code comes back.
int texfmt_Describe(D3DFORMAT format, TexFormatDescription* d) {
    if (!d) return 3;
    memset(d, 0, sizeof *d);
    switch (format) {
    case D3DFMT_A8R8G8B8:
        *d = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 16, 8, 0, 24, 8, 8, 8, 8, 4, (uint32_t)format};
        return 0;
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    // These formats pack 4 x 4 texels into blocks, so masks and bytesPerPixel stay 0.
    case D3DFMT_DXT5: d->format = (uint32_t)format; return 0;
    default: return 2;
    }
}

int texfmt_DescribeDds(const DDSPixelFormat* pf, TexFormatDescription* d) {
    if (!pf || !d) return 3;
    memset(d, 0, sizeof *d);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int result = dxutil_DDSPixelFormatToD3DFormat(pf, &format);
    if (result == 0) {
        d->format = (uint32_t)format;
        return 0;
    }
    // Counting set bits gives each channel's width, so a mask of 0xF800 yields 5; masks, shifts
    // and format stay 0.
    d->redBits = (uint32_t)__builtin_popcount(pf->redMask);
    d->greenBits = (uint32_t)__builtin_popcount(pf->greenMask);
    d->blueBits = (uint32_t)__builtin_popcount(pf->blueMask);
    d->alphaBits = (uint32_t)__builtin_popcount(pf->alphaMask);
    return result;
}
