// The glTF import of modelc over arbitrary bytes: text or binary glTF,
// with no external file readable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/modelc/gltf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    modelc::Imported imported;
    std::string why;
    modelc::ImportGltf(data, size, "", &imported, &why);
    return 0;
}
