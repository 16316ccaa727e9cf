// The data folder an editor under test reads, made in a test's own folder:
// the texts and the editor's pictures, the tables it reads as it starts (a
// missing one stops it with a box), the climates' texture lists the texture
// tool loads, and the textures, models and animations, linked, since they
// are only read (without the materials, the ground and models are not drawn
// in their pictures).
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline std::filesystem::path MakeEditorData(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path run = ORU_RUN_DIR, data = folder / "data";
    fs::create_directories(data);
    fs::copy_file(run / "globaltext.txt", data / "globaltext.txt");
    fs::copy(run / "editor", data / "editor");
    for (const auto& entry : fs::directory_iterator(run)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() &&
            (entry.path().extension() == ".tab" || name == "description.txt" || name.rfind("terrain_", 0) == 0))
            fs::copy_file(entry.path(), data / name);
    }
    fs::create_directory_symlink(run / "textures", data / "textures");
    // The object tool's list starts on a definition, whose model it loads.
    fs::create_directory_symlink(run / "models", data / "models");
    fs::create_directory_symlink(run / "animations", data / "animations");
    return data;
}

// The whole runnable folder for an editor that draws (models, materials,
// pictures): its editor folder copied, everything else linked, never written.
inline std::filesystem::path LinkEditorRunData(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path run = ORU_RUN_DIR, data = folder / "data";
    fs::create_directories(data);
    fs::copy(run / "editor", data / "editor");
    for (const fs::directory_entry& e : fs::directory_iterator(run)) {
        const std::string name = e.path().filename().string();
        if (name == "editor" || fs::exists(data / name)) continue;
        if (e.is_directory())
            fs::create_directory_symlink(e.path(), data / name);
        else if (e.is_regular_file())
            fs::create_symlink(e.path(), data / name);
    }
    return data;
}

// The variables an editor under test runs with: its data folder, settings
// and runtime folders in the test's folder, and the script it follows;
// headless or on the display, its dialogs answered with their defaults or not.
inline std::vector<std::pair<std::string, std::string>> EditorEnv(const std::filesystem::path& folder,
                                                                  const std::string& data, const std::string& script,
                                                                  bool headless, bool dialogDefaults) {
    return {{"ORU_HEADLESS", headless ? "1" : "0"},
            {"ORU_DIALOG_DEFAULTS", dialogDefaults ? "1" : "0"},
            {"ORU_DATA", data},
            {"XDG_CONFIG_HOME", folder / "config"},
            {"XDG_RUNTIME_DIR", folder / "runtime"},
            {"ORU_DEV_EDITOR_SCRIPT", script}};
}

// The lines of a map source's section "begin <name> ..." to its "end <name>".
inline std::vector<std::string> SourceSection(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("begin " + name, 0) == 0) {
            inside = true;
            continue;
        }
        if (inside && line == "end " + name) break;
        if (inside) lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
