// The demo set of models, animations and binding tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shared/world/modeldata.h"

namespace modelc {

constexpr int ANIM_SLOTS = MODELDATA_SLOTS;  // the bindings table's animation columns

struct DemoFile {
    std::string path;  // relative to the data folder
    std::vector<uint8_t> bytes;
};

// Every file of the set, in the order they are written, made from the
// tables objdef.tab and visualitem.tab in the folder tables; false with the
// reason when a table cannot be read or the set would be unsound.
// The first name that is both a model's and an animation's ("" when none):
// the model file cache keys files by their name alone.
std::string SharedFileName(const std::vector<std::string>& models, const std::vector<std::string>& animations);

bool DemoSet(const std::string& dir, const std::string& tables, std::vector<DemoFile>* files, std::string* why);

}  // namespace modelc
