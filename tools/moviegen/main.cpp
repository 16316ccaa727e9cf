// moviegen: draws the demo movies by code and encodes them with FFmpeg.
//
//   moviegen [--lossless] DATA   writes DATA/Movies/intro.bik (12 seconds at
//                                25 frames a second, 640 x 480, with sound: a
//                                flight over DATA/maps/"Twin Fords.bms" drawn
//                                with its climate's ground pictures from DATA,
//                                so the maps and pictures are written first)
//                                and DATA/Movies/Hdg_logo.bik (3 seconds),
//                                printing each path written; --lossless
//                                writes FFV1 video and PCM sound, whose
//                                frames equal the drawn ones exactly
//   exit 0 written, 1 a file cannot be written, 2 bad usage
#include <sys/stat.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "shared/core/byteorder.h"
#include "shared/render/dxtcodec.h"
#include "shared/render/dxutil.h"
#include "tools/moviegen/moviegen.h"

namespace {

constexpr const char* kFlightMap = "maps/Twin Fords.bms";
constexpr int kMaxGroundIds = 50;  // a climate list's index range

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The top picture of a square DDS file of at most 1,024 a side, as the
// ground writer makes them: DXT-compressed or uncompressed 32-bit; false for
// any other file.
bool ReadPicture(const std::string& path, MovieGenGround::Texture* out) {
    std::vector<uint8_t> file;
    DDSHeader header;
    if (!ReadWhole(path, &file) || !dxutil_ReadDDSHeader(file.data(), file.size(), &header)) return false;
    if (header.width != header.height || header.width == 0 || header.width > 1024) return false;
    // The climates' terrain textures are DXT1: decoded by the codec, which checks the blocks cover the picture.
    if (header.pixelFormat.flags & DDPF_FOURCC) {
        uint32_t* pixels = nullptr;
        uint32_t width = 0, height = 0;
        if (dxtcodec_ReadDdsBuffer(file.data(), file.size(), &pixels, &width, &height) != DXTCODEC_OK) return false;
        out->side = (int)width;
        out->argb.assign(pixels, pixels + (size_t)width * height);
        free(pixels);
        return true;
    }
    if (header.pixelFormat.rgbBitCount != 32) return false;
    size_t count = (size_t)header.width * header.height;
    if (file.size() < DDS_DATA_OFFSET + count * 4) return false;
    out->side = (int)header.width;
    out->argb.resize(count);
    for (size_t i = 0; i < count; i++) out->argb[i] = byteorder_GetU32(&file[DDS_DATA_OFFSET + i * 4]);
    return true;
}

// The flight's ground: the map's size, heights and texture ids, and the
// pictures its climate's list names. An empty answer with `why` set when a
// file is missing or does not hold what it should.
bool ReadGround(const std::string& data, MovieGenGround* g, std::string* why) {
    std::vector<uint8_t> file;
    std::string map = data + "/" + kFlightMap;
    if (!ReadWhole(map, &file) || file.size() < 16) {
        *why = map + " cannot be read";
        return false;
    }
    MapTerrainSize size = {};
    bool sized = false;
    for (size_t at = 16; at + 16 <= file.size();) {
        uint32_t id = byteorder_GetU32(&file[at]), length = byteorder_GetU32(&file[at + 8]);
        if (length > file.size() - at - 16) break;
        const uint8_t* body = &file[at + 16];
        if (id == BMS_ID_GEN) sized = bmsformat_DecodeTerrainSize(body, length, &size) == 1;
        if (id == BMS_ID_HMAP) g->heights.assign(body, body + length);
        if (id == BMS_ID_TMAP) g->ids.assign(body, body + length);
        at += 16 + length;
    }
    g->width = (int)size.width;
    g->height = (int)size.height;
    if (!sized || g->heights.size() != (size_t)(g->width + 1) * (g->height + 1) ||
        g->ids.size() != (size_t)g->width * g->height) {
        *why = map + " has no whole ground";
        return false;
    }
    // Plains maps are drawn with the forest set, as the game draws them.
    static const char* const kLists[5] = {"forest", "desert", "forest", "snow", "blight"};
    std::string list = data + "/terrain_" + kLists[size.textureSet < 5 ? size.textureSet : 0] + "_list.txt";
    FILE* f = std::fopen(list.c_str(), "r");
    if (!f) {
        *why = list + " cannot be read";
        return false;
    }
    char line[256];
    g->textures.assign(kMaxGroundIds, MovieGenGround::Texture{});
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        int index = -1;
        char name[64];
        if (std::sscanf(line, "%d %63s", &index, name) != 2 || index < 0 || index >= kMaxGroundIds) continue;
        if (!strcasecmp(name, "NONE")) break;
        if (!strcasecmp(name, "NOTUSED")) continue;
        std::string picture = data + "/textures/" + name + ".dds";
        if (!ReadPicture(picture, &g->textures[index])) {
            *why = picture + " is not a ground picture";
            ok = false;
        }
    }
    std::fclose(f);
    g->waterId = 2;  // the maps' river and lake beds
    return ok;
}

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: moviegen [--lossless] DATA\n"
                 "  writes DATA/Movies/intro.bik and DATA/Movies/Hdg_logo.bik (MPEG-4 video and MP3 sound\n"
                 "  in Matroska; --lossless: FFV1 video and PCM sound) and prints each path written\n");
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
    bool lossless = false;
    const char* data = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help")) {
            Usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--lossless")) {
            lossless = true;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "moviegen: unknown option %s\n", argv[i]);
            Usage(stderr);
            return 2;
        } else if (data) {
            std::fprintf(stderr, "moviegen: one data folder only\n");
            Usage(stderr);
            return 2;
        } else {
            data = argv[i];
        }
    }
    if (!data) {
        Usage(stderr);
        return 2;
    }
    std::string folder = std::string(data) + "/Movies";
    if (!MakeFolder(data) || !MakeFolder(folder)) {
        std::fprintf(stderr, "moviegen: %s cannot be made: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    MovieGenGround ground;
    std::string why;
    if (!ReadGround(data, &ground, &why)) {
        std::fprintf(stderr, "moviegen: no ground to fly over: %s\n", why.c_str());
        return 1;
    }
    const struct {
        const char* name;
        MovieGenSpec spec;
        const MovieGenGround* ground;
    } movies[] = {
        {"intro.bik", {"ORU", 640, 480, 300, 25, 44100, lossless ? 1 : 0}, &ground},
        {"Hdg_logo.bik", {"HDG", 640, 480, 75, 25, 44100, lossless ? 1 : 0}, nullptr},
    };
    for (const auto& movie : movies) {
        std::string path = folder + "/" + movie.name;
        char error[128];
        if (!moviegen_Write(path.c_str(), &movie.spec, error, sizeof error, movie.ground)) {
            std::fprintf(stderr, "moviegen: %s cannot be written: %s\n", path.c_str(), error);
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
