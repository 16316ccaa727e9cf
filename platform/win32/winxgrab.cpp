// Screen pixels through Xlib (see winxgrab.h). A connection of its own for
// each grab: grabs are rare, and the toolkit's connection stays its own.
#include "platform/win32/winxgrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <string>

// Copies a rectangle of the X root window into a vector of 0xRRGGBB values, and writes such a
// vector to disk as a TGA image. The two functions share no state: the vector with its width and
// height is what passes from one to the other, and the writer refuses a vector whose size is not
// width times height. Both give 1 on success and 0 on failure.
int winxgrab_Screen(int x, int y, int width, int height, std::vector<uint32_t>* pixels) {
    if (!pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    XSync(display, False);
    int screenW = DisplayWidth(display, DefaultScreen(display));
    int screenH = DisplayHeight(display, DefaultScreen(display));
    pixels->assign((size_t)width * (size_t)height, 0);
    // Only the part on the screen can be read.
    int left = std::max(0, x), top = std::max(0, y);
    // With x = -10 and width = 100 on a wide enough screen, left is 0 and right is 90: screen
    // columns 0 to 89 land in result columns 10 to 99, and the first ten stay black.
    int right = std::min(screenW, x + width), bottom = std::min(screenH, y + height);
    int ok = 1;
    if (right > left && bottom > top) {
        XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, (unsigned)(right - left),
                                  (unsigned)(bottom - top), AllPlanes, ZPixmap);
        if (!image) {
            ok = 0;
        } else {
            for (int row = top; row < bottom; row++)
                for (int col = left; col < right; col++) {
                    unsigned long p = XGetPixel(image, col - left, row - top);
                    // Dividing by the mask scales a channel of another position or depth to
                    // 0..255: under red_mask 0xF800, a full 0xF800 gives 255. The max avoids a
                    // division by zero.
                    uint32_t r = (uint32_t)((p & image->red_mask) * 255 / std::max(1ul, image->red_mask));
                    uint32_t g = (uint32_t)((p & image->green_mask) * 255 / std::max(1ul, image->green_mask));
                    uint32_t b = (uint32_t)((p & image->blue_mask) * 255 / std::max(1ul, image->blue_mask));
                    (*pixels)[(size_t)(row - y) * (size_t)width + (size_t)(col - x)] = r << 16 | g << 8 | b;
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return ok;
}

int winxgrab_WriteTga(const char* path, const std::vector<uint32_t>& pixels, int width, int height) {
    if (!path || width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
        pixels.size() != (size_t)width * (size_t)height)
        return 0;
    std::string temporary = std::string(path) + ".part";
    FILE* f = fopen(temporary.c_str(), "wb");
    if (!f) return 0;
    uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = (uint8_t)width;
    header[13] = (uint8_t)(width >> 8);
    header[14] = (uint8_t)height;
    header[15] = (uint8_t)(height >> 8);
    header[16] = 32;
    header[17] = 0x28;  // eight alpha bits, top row first
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;
    std::vector<uint8_t> row((size_t)width * 4);
    for (int y = 0; ok && y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * (size_t)width + (size_t)x];
            // Blue goes first: 0x112233 is written as 33 22 11 FF.
            row[(size_t)x * 4] = (uint8_t)p;
            row[(size_t)x * 4 + 1] = (uint8_t)(p >> 8);
            row[(size_t)x * 4 + 2] = (uint8_t)(p >> 16);
            row[(size_t)x * 4 + 3] = 255;
        }
        ok = fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose stands first so that the file is closed even after a failed write; an error while
    // flushing counts too.
    ok = fclose(f) == 0 && ok;
    // The rename comes only after a complete write, so a failure leaves an older file at path as
    // it was.
    if (!ok || rename(temporary.c_str(), path) != 0) {
        remove(temporary.c_str());
        return 0;
    }
    return 1;
}
