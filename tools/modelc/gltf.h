// glTF 2.0 import: a skinned, textured model and its animations as model
// and animation file images.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace modelc {

struct Imported {
    std::vector<uint8_t> model;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> animations;  // name, image
};

// A glTF (text) or GLB (binary) file held in memory. External buffers and
// images are read below baseDir only (empty: none are read). False with the
// reason for anything out of bounds or unsupported; nothing is half made.
bool ImportGltf(const uint8_t* data, size_t size, const std::string& baseDir, Imported* out, std::string* why);

}  // namespace modelc
