// modelc: the model tool. It imports glTF 2.0 files as model files (and
// their animations as one file each), writes the demo data set's models,
// animations and binding tables, pre-transforms a model file into the
// archive mode's image and dumps any model or animation file as text.
//
//   modelc import IN.gltf|IN.glb OUT.gr2 [--animations DIR]
//   modelc demo DIR [--tables DIR]   writes DIR/models, DIR/animations and the
//                                    tables; one "wrote <path> <bytes>" line a file
//   modelc raw IN.gr2 OUT.raw
//   modelc dump FILE
//
// Exit 0 done (and --help), 1 an input unreadable or refused or an output
// that cannot be written (the reason on standard error; an output is
// replaced only once all of it is written), 2 bad usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/granny/granny.h"
#include "tools/modelc/demo.h"
#include "tools/modelc/gltf.h"
#include "tools/modelc/tree.h"

namespace {

namespace fs = std::filesystem;

int Usage(FILE* to, int code) {
    fprintf(to,
            "usage: modelc import IN.gltf|IN.glb OUT.gr2 [--animations DIR]\n"
            "       modelc demo DIR [--tables DIR]\n"
            "       modelc raw IN.gr2 OUT.raw\n"
            "       modelc dump FILE\n");
    return code;
}

int Bad(const std::string& what) {
    fprintf(stderr, "modelc: %s\n", what.c_str());
    return Usage(stderr, 2);
}

int Fail(const std::string& why) {
    fprintf(stderr, "modelc: %s\n", why.c_str());
    return 1;
}

// A model file as the runtime reads it.
struct Loaded {
    std::vector<uint8_t> bytes;
    granny_file* file = nullptr;
    ~Loaded() { GrannyFreeFile(file); }
};
bool Load(const std::string& path, Loaded* loaded, std::string* why) {
    if (!modelc::ReadWhole(path, &loaded->bytes, why)) return false;
    if (loaded->bytes.size() > 0x7fffffff) {
        *why = path + ": too big";
        return false;
    }
    loaded->file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(loaded->bytes.size()), loaded->bytes.data());
    if (!loaded->file) {
        *why = path + ": " + GrannyGetLastError();
        return false;
    }
    return true;
}

int Dump(const std::string& path) {
    Loaded loaded;
    std::string why;
    if (!Load(path, &loaded, &why)) return Fail(why);
    std::string text =
        modelc::DumpTree(GrannyGetFileInfo(loaded.file), fs::path(path).filename().string(), loaded.bytes.size(),
                         (GrannyGetFileFlags(loaded.file) & GrannyImageInEngineBasis) != 0);
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// The engine basis: 100 units a metre, right (0, 1, 0), up (0, 0, 1),
// back (1, 0, 0), as the model file cache converts to.
int Raw(const std::string& in, const std::string& out) {
    Loaded loaded;
    std::string why;
    if (!Load(in, &loaded, &why)) return Fail(why);
    granny_file_info* info = GrannyGetFileInfo(loaded.file);
    if (!(GrannyGetFileFlags(loaded.file) & GrannyImageInEngineBasis)) {
        static const float origin[3] = {0, 0, 0}, right[3] = {0, 1, 0}, up[3] = {0, 0, 1}, back[3] = {1, 0, 0};
        float affine[3], linear[9], inverse[9];
        if (info && GrannyComputeBasisConversion(info, 100.0f, origin, right, up, back, affine, linear, inverse))
            GrannyTransformFile(info, affine, linear, inverse, 1e-5f, 1e-5f,
                                GrannyRenormalizeNormals | GrannyReorderTriangleIndices);
    }
    std::vector<uint8_t> image;
    if (!GrannyWriteFileImage(info, GrannyImageInEngineBasis, image)) return Fail(in + ": " + GrannyGetLastError());
    if (!modelc::WriteWhole(out, image, &why)) return Fail(why);
    return 0;
}

int Import(const std::string& in, const std::string& out, const std::string& animations) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!modelc::ReadWhole(in, &bytes, &why)) return Fail(why);
    modelc::Imported imported;
    std::string base = fs::path(in).parent_path().string();
    if (base.empty()) base = ".";
    if (!modelc::ImportGltf(bytes.data(), bytes.size(), base + "/", &imported, &why)) return Fail(in + ": " + why);
    // Every output is made before the first is written.
    if (!animations.empty()) {
        std::error_code error;
        fs::create_directories(animations, error);
        if (error) return Fail("cannot make " + animations);
        for (const auto& [name, image] : imported.animations)
            if (!modelc::WriteWhole(animations + "/" + name + ".gr2", image, &why)) return Fail(why);
    }
    if (!modelc::WriteWhole(out, imported.model, &why)) return Fail(why);
    return 0;
}

int Demo(const std::string& dir, const std::string& tables) {
    std::vector<modelc::DemoFile> files;
    std::string why;
    if (!modelc::DemoSet(dir, tables.empty() ? dir : tables, &files, &why)) return Fail(why);
    for (const modelc::DemoFile& f : files) {
        fs::path path = fs::path(dir) / f.path;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) return Fail("cannot make " + path.parent_path().string());
        if (!modelc::WriteWhole(path.string(), f.bytes, &why)) return Fail(why);
        printf("wrote %s %zu\n", f.path.c_str(), f.bytes.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
    if (args.empty()) return Usage(stderr, 2);
    std::string command = args[0];
    std::vector<std::string> plain;
    std::string animations, tables;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& a = args[i];
        if ((a == "--animations" && command == "import") || (a == "--tables" && command == "demo")) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return Bad(a + " needs a value");
            (a == "--animations" ? animations : tables) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return Bad("unknown option " + a);
        } else {
            plain.push_back(a);
        }
    }
    if (command == "import") {
        if (plain.size() != 2) return Usage(stderr, 2);
        return Import(plain[0], plain[1], animations);
    }
    if (command == "demo") {
        if (plain.size() != 1) return Usage(stderr, 2);
        return Demo(plain[0], tables);
    }
    if (command == "raw") {
        if (plain.size() != 2) return Usage(stderr, 2);
        return Raw(plain[0], plain[1]);
    }
    if (command == "dump") {
        if (plain.size() != 1) return Usage(stderr, 2);
        return Dump(plain[0]);
    }
    return Bad("unknown command " + command);
}
