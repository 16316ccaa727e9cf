/*
 * Checks the conversion between the ANSI code page and UTF-16 in both directions: a full round
 * trip of the byte values 1 to 255, then lengths, replacement characters and refused calls.
 */
#include "platform/win32/winnls.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(WinNls, EveryByteRoundTripsThroughTheCodePage) {
    char bytes[256];
    // Index i holds byte i + 1, so byte b is found at wide[b - 1]. The last slot is filler, as 255
    // bytes are converted.
    for (int i = 0; i < 256; i++) bytes[i] = (char)(i + 1 == 256 ? 1 : i + 1);
    WCHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 255, wide, 256), 255);
    char back[256];
    // It starts as TRUE so that FALSE afterwards proves the call wrote it.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 255, back, 256, nullptr, &usedDefault), 255);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(memcmp(bytes, back, 255), 0);
    EXPECT_EQ(wide[0x80 - 1], 0x20AC);  // the euro sign
    EXPECT_EQ(wide[0x9F - 1], 0x0178);
    EXPECT_EQ(wide[0xFF - 1], 0x00FF);
}

TEST(WinNls, SizesDefaultsAndRefusals) {
    // Length -1 counts the terminator too: three letters and the zero make 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR two[2];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, two, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, two, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", -1, two, 2), 0);  // not offered
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, two, 2), 0);

    const WCHAR mixed[] = {'a', 0x3042, 0xD83D, 0xDE00, 0xDC00, 0};
    char out[8];
    BOOL usedDefault = FALSE;
    // The five are the letter, 0x3042, the surrogate pair, the lone half and the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, mixed, -1, nullptr, 0, nullptr, &usedDefault), 5);
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, mixed, -1, out, 8, "*", &usedDefault), 5);
    EXPECT_STREQ(out, "a***");  // a pair is one character; a lone half is one too
    // Four bytes are one short of the five needed, so the call fails.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, mixed, -1, out, 4, nullptr, nullptr), 0);
}
