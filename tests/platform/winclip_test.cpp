// The clipboard: text put on it comes back as a terminated CF_TEXT block, an
// unterminated block ends at its size, handles are checked, and the
// open/close rules hold. WinClip runs on SDL's dummy driver (the test
// environment's); WinClipX on a real X server, where the text goes through
// the X selection.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/winclip.h"
#include "platform/win32/winsdl.h"
#include "support/xvfb.h"

namespace {

// Puts bytes on the clipboard as a block of the given size (the text and
// its terminator when size is 0).
bool Put(const std::string& bytes, size_t size = 0) {
    if (!size) size = bytes.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    char* at = (char*)GlobalLock(block);
    if (!at) return false;
    memcpy(at, bytes.data(), bytes.size() < size ? bytes.size() : size);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) return false;
    bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, block) == block;
    CloseClipboard();
    return ok;
}

// The clipboard's text, or "<none>".
std::string Get() {
    if (!OpenClipboard(nullptr)) return "<not opened>";
    std::string text = "<none>";
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const char* at = (const char*)GlobalLock(block);
        size_t size = GlobalSize(block);
        EXPECT_NE(at, nullptr);
        EXPECT_GT(size, 0u);
        if (at && size) {
            EXPECT_EQ(at[size - 1], 0) << "terminated";
            text.assign(at, strnlen(at, size));
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

void RoundTrips() {
    struct Case {
        std::string put;
        size_t blockSize;  // 0: the text and its terminator
        std::string expected;
    } cases[] = {
        {"plain text", 0, "plain text"},
        {"two\nlines\tand a tab", 0, "two\nlines\tand a tab"},
        {std::string(5000, 'x'), 0, std::string(5000, 'x')},
        {"unterminated", 5, "unter"},               // the block ends before the text does
        {std::string("cut\0after", 9), 10, "cut"},  // the text ends at its terminator
        {"", 0, "<none>"},                          // an empty clipboard has no text
        {"caf\xc3\xa9", 0, "caf\xc3\xa9"},          // bytes pass unchanged
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Put(c.put, c.blockSize)) << c.expected;
        EXPECT_EQ(Get(), c.expected);
        EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT), c.expected != "<none>") << c.expected;
    }
}

TEST(WinClip, TextRoundTripsThroughTheClipboard) { RoundTrips(); }

TEST(WinClip, OpeningHandlesAndFormatsAreChecked) {
    ASSERT_TRUE(Put("kept"));
    // Closed: nothing is read or written.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_EQ(EmptyClipboard(), 0);
    EXPECT_EQ(CloseClipboard(), 0);
    // Open once only.
    ASSERT_EQ(OpenClipboard(nullptr), 1);
    EXPECT_EQ(OpenClipboard(nullptr), 0);
    // Other formats and foreign handles are refused, and leave the text.
    EXPECT_EQ(GetClipboardData(2), nullptr);
    EXPECT_EQ(SetClipboardData(2, block), nullptr);
    int local = 0;
    EXPECT_EQ(SetClipboardData(CF_TEXT, (HANDLE)&local), nullptr);
    EXPECT_EQ(CloseClipboard(), 1);
    EXPECT_EQ(Get(), "kept");
    // A freed block cannot be locked, sized or freed again.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFree(block), block);
    // The block read from the clipboard is gone once it is closed.
    ASSERT_EQ(OpenClipboard(nullptr), 1);
    HANDLE read = GetClipboardData(CF_TEXT);
    ASSERT_NE(read, nullptr);
    CloseClipboard();
    EXPECT_EQ(GlobalLock(read), nullptr);
}

// On a real X server the text goes through the selection.
TEST(WinClipX, TextRoundTripsThroughTheXSelection) {
    if (!testsupport::EnsureDisplay("640x480x24")) GTEST_SKIP() << "no X server";
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started with another driver";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("ORU_HEADLESS");
    winsdl_Install();
    if (!winuser_InitVideo()) GTEST_SKIP() << "SDL cannot open the X display";
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    RoundTrips();
}

}  // namespace
