// Fuzz target: the .bmp reader of the editor's pictures, over arbitrary bytes
// held in a buffer of exactly their length; every bitmap made is read back
// whole and freed.
#include <cstdint>
#include <vector>

#include "platform/win32/wingdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    HBITMAP bitmap = wingdi_ReadBmp(bytes.data(), bytes.size());
    int width = 0, height = 0;
    if (bitmap && wingdi_BitmapSize(bitmap, &width, &height)) {
        uint32_t sum = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) sum += wingdi_GetPixel(bitmap, x, y);
        (void)sum;
        DeleteObject(bitmap);
    }
    return 0;
}
