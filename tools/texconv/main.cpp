// texconv: shows the game's pictures to a modder. Reads a TGA, PCX or DDS file
// (the first level of any format the game reads) through the game's own
// readers and writes it as a 32-bit TGA through the game's own writer, or
// prints one line about it. The TGA is written top-left, its rows stored in
// the picture's order: a viewer that ignores the origin bit (ImageMagick does
// until told -auto-orient) would show the bottom-left form upside down.
//
//   texconv IN OUT.tga      exit 0 written, 1 IN cannot be read or OUT written
//   texconv --info IN       "<width> <height> <format> <mips>", format as the
//                           device names it (D3DFMT_DXT1, D3DFMT_A8R8G8B8, ...)
//   texconv --help          this text; a bad command line exits 2
//
// DDS files go through the program's DDS reader onto a device of the null
// back end, so a file the game would refuse is refused here too.
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/dxutil.h"
#include "shared/render/tload.h"

namespace {

constexpr const char* kUsage =
    "usage: texconv IN OUT.tga     convert a TGA, PCX or DDS picture to a 32-bit TGA\n"
    "       texconv --info IN      print <width> <height> <format> <mips>\n"
    "       texconv --help\n";

struct Picture {
    int width = 0, height = 0, mips = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint32_t> argb;  // top-down
};

const char* FormatName(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_R8G8B8: return "D3DFMT_R8G8B8";
    case D3DFMT_A8R8G8B8: return "D3DFMT_A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case D3DFMT_R5G6B5: return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "D3DFMT_A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "D3DFMT_A4R4G4B4";
    case D3DFMT_R3G3B2: return "D3DFMT_R3G3B2";
    case D3DFMT_A8: return "D3DFMT_A8";
    case D3DFMT_A8R3G3B2: return "D3DFMT_A8R3G3B2";
    case D3DFMT_X4R4G4B4: return "D3DFMT_X4R4G4B4";
    case D3DFMT_A2B10G10R10: return "D3DFMT_A2B10G10R10";
    case D3DFMT_G16R16: return "D3DFMT_G16R16";
    case D3DFMT_P8: return "D3DFMT_P8";
    case D3DFMT_L8: return "D3DFMT_L8";
    case D3DFMT_A8L8: return "D3DFMT_A8L8";
    case D3DFMT_DXT1: return "D3DFMT_DXT1";
    case D3DFMT_DXT2: return "D3DFMT_DXT2";
    case D3DFMT_DXT3: return "D3DFMT_DXT3";
    case D3DFMT_DXT4: return "D3DFMT_DXT4";
    case D3DFMT_DXT5: return "D3DFMT_DXT5";
    default: return "D3DFMT_UNKNOWN";
    }
}

bool ReadAll(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool ReadTGA(const std::vector<uint8_t>& file, Picture* p) {
    TgaInfo info;
    if (!tload_ReadTGAInfo(file.data(), file.size(), &info)) return false;
    p->width = info.width;
    p->height = info.height;
    p->format = info.type == 3 ? D3DFMT_L8 : info.bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    p->argb.resize((size_t)info.width * info.height);
    return tload_ReadTGA32(file.data(), file.size(), p->argb.data(), p->argb.size());
}

bool ReadPCX(const std::vector<uint8_t>& file, Picture* p) {
    PcxInfo info;
    if (!tload_ReadPCXInfo(file.data(), file.size(), &info)) return false;
    p->width = info.width;
    p->height = info.height;
    p->format = info.planes == 3 ? D3DFMT_R8G8B8 : D3DFMT_P8;
    p->argb.resize((size_t)info.width * info.height);
    return tload_ReadPCX32(file.data(), file.size(), p->argb.data(), p->argb.size());
}

// The first level through the game's DDS reader on a null-back-end device.
bool ReadDDS(const std::vector<uint8_t>& file, Picture* p) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = 1;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    bool ok = false;
    if (D3D_SUCCEEDED(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)) &&
        D3D_SUCCEEDED(dxutil_LoadDDSTexture(device, file.data(), file.size(), 0, 0, &texture)) && texture) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (D3D_SUCCEEDED(texture->GetLevelDesc(0, &desc)) &&
            D3D_SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            p->width = (int)desc.Width;
            p->height = (int)desc.Height;
            p->format = desc.Format;
            p->mips = (int)texture->GetLevelCount();
            p->argb.resize((size_t)desc.Width * desc.Height);
            if (dxutil_IsDXTFormat(desc.Format)) {
                ok = d3d8_DecodeDXT(desc.Format, (const uint8_t*)locked.pBits, desc.Width, desc.Height, p->argb.data());
            } else {
                uint32_t bytes = 0;
                ok = dxutil_GetBytesPerPixel(desc.Format, &bytes) == 0;
                for (uint32_t y = 0; ok && y < desc.Height; y++)
                    for (uint32_t x = 0; ok && x < desc.Width; x++)
                        ok = d3d8_PixelToARGB(desc.Format,
                                              (const uint8_t*)locked.pBits + (size_t)y * locked.Pitch + x * bytes,
                                              &p->argb[(size_t)y * desc.Width + x]);
            }
            texture->UnlockRect(0);
        }
    }
    if (texture) texture->Release();
    if (device) device->Release();
    d3d->Release();
    return ok;
}

bool ReadPicture(const char* path, Picture* p) {
    std::vector<uint8_t> file;
    if (!ReadAll(path, &file)) return false;
    size_t n = strlen(path);
    const char* ext = n >= 3 ? path + n - 3 : "";
    if (strcasecmp(ext, "tga") == 0) return ReadTGA(file, p);
    if (strcasecmp(ext, "pcx") == 0) return ReadPCX(file, p);
    if (strcasecmp(ext, "dds") == 0) return ReadDDS(file, p);
    return false;
}

}  // namespace

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "texconv: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    error_Init(ShowReport, nullptr, nullptr, 0, "texconv");
    file_Init(nullptr);
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    bool info = argc > 1 && strcmp(argv[1], "--info") == 0;
    for (int i = info ? 2 : 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "texconv: unknown option %s\n", argv[i]);
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    const char* in = info ? argv[2] : argv[1];
    Picture p;
    if (!ReadPicture(in, &p)) {
        fprintf(stderr, "texconv: cannot read %s\n", in);
        return 1;
    }
    if (info) {
        printf("%d %d %s %d\n", p.width, p.height, FormatName(p.format), p.mips);
        return 0;
    }
    if (tload_WriteTGA32TopLeft(argv[2], p.width, p.height, p.argb.data(), true) != 1) {
        fprintf(stderr, "texconv: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
