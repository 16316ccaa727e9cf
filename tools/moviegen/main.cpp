// moviegen: draws the demo movies by code and encodes them with FFmpeg.
//
//   moviegen [--lossless] DATA   writes DATA/Movies/intro.bik (12 seconds at
//                                25 frames a second, 640 x 480, with sound)
//                                and DATA/Movies/Hdg_logo.bik (3 seconds),
//                                printing each path written; --lossless
//                                writes FFV1 video and PCM sound, whose
//                                frames equal the drawn ones exactly
//   exit 0 written, 1 a file cannot be written, 2 bad usage
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/moviegen/moviegen.h"

namespace {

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
    const struct {
        const char* name;
        MovieGenSpec spec;
    } movies[] = {
        {"intro.bik", {"ORU", 640, 480, 300, 25, 44100, lossless ? 1 : 0}},
        {"Hdg_logo.bik", {"HDG", 640, 480, 75, 25, 44100, lossless ? 1 : 0}},
    };
    for (const auto& movie : movies) {
        std::string path = folder + "/" + movie.name;
        char error[128];
        if (!moviegen_Write(path.c_str(), &movie.spec, error, sizeof error)) {
            std::fprintf(stderr, "moviegen: %s cannot be written: %s\n", path.c_str(), error);
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
