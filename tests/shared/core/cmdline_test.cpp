/*
 * Drives the command-line parser through its global state: cmdline_Init clears the two switches,
 * cmdline_Parse sets them wherever their text turns up in the line, and the getters read them back
 * as 0 or 1.
 */
#include "shared/core/cmdline.h"
#include <gtest/gtest.h>
#include <string>

TEST(CommandLine, ResetVideoInAnyCase) {
    struct Case {
        const char* line;
        int resetVideo;
        int runClean;
    } cases[] = {
        {"/resetvideo", 1, 0},
        {"ORU.exe /ResetVideo", 1, 0},
        {"oru /RESETVIDEO -window", 1, 0},
        {"x/rEsEtViDeOy", 1, 0},  // anywhere in the line
        {"/runclean", 0, 1},
        {"/RunClean /resetVIDEO", 1, 1},
        {"/reset video", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        cmdline_Init();
        // Parsing rewrites the text in place, and c.line points at a literal, so each case hands
        // over a writable copy. The messages below still show the original spelling.
        std::string line = c.line;
        cmdline_Parse(line.data());
        EXPECT_EQ(cmdline_GetResetVideo(), c.resetVideo) << c.line;
        EXPECT_EQ(cmdline_GetRunClean(), c.runClean) << c.line;
    }
}

TEST(CommandLine, LowerCasesTheCallersText) {
    cmdline_Init();
    EXPECT_EQ(cmdline_IsEnabled(), 1);
    char line[] = "ORU.EXE /ResetVideo Map=Big";
    cmdline_Parse(line);
    EXPECT_STREQ(line, "oru.exe /resetvideo map=big");
}

TEST(CommandLine, InitClearsTheSwitchesAndNullIsIgnored) {
    cmdline_Init();
    char line[] = "/resetvideo";
    cmdline_Parse(line);
    ASSERT_EQ(cmdline_GetResetVideo(), 1);
    cmdline_Init();
    EXPECT_EQ(cmdline_GetResetVideo(), 0);
    cmdline_Parse(nullptr);
    EXPECT_EQ(cmdline_GetResetVideo(), 0);
}
