// What the mission-view benchmarks share: the scenes they draw and the
// fields they read off the game's standard error.
#pragma once
#include <cstdlib>
#include <string>

namespace missionscenes {

struct Scene {
    const char* name;
    const char* map;
    const char* camera;  // empty: the mission camera
    int fighters;        // over 0: the map is made by mapmaker --fight
};

// The value of " name=<v>" in a line; -1 without it.
inline double Field(const std::string& line, const char* name) {
    std::string key = std::string(" ") + name + "=";
    size_t at = line.find(key);
    return at == std::string::npos ? -1.0 : strtod(line.c_str() + at + key.size(), nullptr);
}

// The line starting with word that stands last before end ("" for none).
inline std::string LastBefore(const std::string& errors, const std::string& word, size_t end) {
    size_t at = errors.rfind("\n" + word + " ", end);
    if (at == std::string::npos) return "";
    at++;
    return errors.substr(at, errors.find('\n', at) - at);
}

}  // namespace missionscenes
