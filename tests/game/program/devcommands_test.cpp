// Developer command files: every line read as the simulation runner reads
// it, the file kept in frame order, and a file with a bad line feeding
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/play/player.h"
#include "game/program/devcommands.h"
#include "support/report_capture.h"

namespace {

// A result of 1 is a command, 0 a line with nothing in it and -1 a refused line, whose message
// must contain the text in why.
TEST(DevCommands, LinesReadAsTheRunnerReadsThem) {
    // A kind of -1 means the number is not compared. In rows whose result is not 1 the numeric
    // columns are only fillers, as the loop never looks at them.
    struct Case {
        const char* line;
        int result;
        int frame, team, kind, count, firstId, target, x, y, v1, queued;
        const char* why;
    };
    const Case cases[] = {
        {"5 1 Harvest ids=25,26 target=4  # to the mine", 1, 5, 1, -1, 2, 25, 4, 0, 0, 0, 0, nullptr},
        {"10 1 Build v1=74 x=12 y=26", 1, 10, 1, -1, 0, 0, 0, 12, 26, 74, 0, nullptr},
        {"14 2 MoveTo ids=7 x=-3 y=9 queued", 1, 14, 2, -1, 1, 7, 0, -3, 9, 0, 1, nullptr},
        {"20 1 SkipCinematic", 1, 20, 1, PLAYER_CMD_SKIPCINEMATIC, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"   # only a comment", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"\t\r", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"5 1", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "expected"},
        {"0 1 Cancel", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad frame"},
        {"5 16 Cancel", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad team"},
        {"5 1 Fly", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "unknown command kind"},
        {"5 1 MoveTo ids=1,2,3,4,5,6,7,8,9,10,11,12,13", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad id list"},
        {"5 1 MoveTo ids=70000", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad id list"},
        {"5 1 MoveTo ids=", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad id list"},
        {"5 1 MoveTo x=0x10", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad number"},
        {"5 1 MoveTo x=99999999999", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "bad number"},
        {"5 1 MoveTo z=3", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "unknown field"},
        {"5 1 MoveTo fast", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "unknown word"},
    };
    for (const Case& c : cases) {
        DevCommand got{};
        // Starts empty so that the failure messages below can print it even when the parser wrote
        // nothing.
        char why[128] = "";
        int result = devcommands_ParseLine(c.line, strlen(c.line), &got, why, sizeof why);
        ASSERT_EQ(result, c.result) << c.line << ": " << why;
        if (c.why) {
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.line << ": " << why;
        }
        // Only an accepted line has fields worth comparing.
        if (result != 1) continue;
        EXPECT_EQ(got.frame, c.frame) << c.line;
        // The frame is held twice, in the entry and in the command inside it, and the two must
        // agree.
        EXPECT_EQ(got.command.frame, c.frame) << c.line;
        EXPECT_EQ(got.command.team, c.team) << c.line;
        if (c.kind >= 0) {
            EXPECT_EQ(got.command.kind, c.kind) << c.line;
        }
        EXPECT_EQ(got.command.count, c.count) << c.line;
        // Without ids the first slot has no meaning, so it is compared only when the count is not
        // zero.
        if (c.count) {
            EXPECT_EQ(got.command.ids[0], c.firstId) << c.line;
        }
        EXPECT_EQ(got.command.target, c.target) << c.line;
        EXPECT_EQ(got.command.x, c.x) << c.line;
        EXPECT_EQ(got.command.y, c.y) << c.line;
        // The field written as v1= in the line arrives in the command's value.
        EXPECT_EQ(got.command.value, c.v1) << c.line;
        EXPECT_EQ(got.command.queued, c.queued) << c.line;
    }
    // The table leaves the kind of its first row open; here it is checked through the name the
    // game gives that number.
    DevCommand harvest{};
    char why[128];
    ASSERT_EQ(devcommands_ParseLine(cases[0].line, strlen(cases[0].line), &harvest, why, sizeof why), 1);
    EXPECT_STREQ(player_GetCommandName(harvest.command.kind), "Harvest");
}

TEST(DevCommands, AFileIsKeptInFrameOrderAndABadLineFeedsNothing) {
    testsupport::ReportCapture reports;
    // Clears commands left by an earlier test, since the count below must be exactly 4.
    devcommands_Reset();
    const std::string file = "# header\n12 1 Cancel ids=3\n5 2 Cancel ids=4\n12 2 Cancel ids=5\n5 1 Cancel ids=6";
    ASSERT_EQ(devcommands_ReadBuffer(file.data(), file.size(), "test.txt"), 1);
    ASSERT_EQ(devcommands_Count(), 4);
    const int ids[] = {4, 6, 3, 5};  // frame 5 in file order, then frame 12
    const int lines[] = {3, 5, 2, 4};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(devcommands_Get(i)->command.ids[0], ids[i]) << i;
        EXPECT_EQ(devcommands_Get(i)->line, lines[i]) << i;
    }
    EXPECT_EQ(devcommands_Get(4), nullptr);

    // Only the second line is wrong, yet the good lines around it must not be taken either.
    const std::string bad = "5 1 Cancel ids=1\n6 1 Cancel ids=x\n7 1 Cancel ids=2\n";
    EXPECT_EQ(devcommands_ReadBuffer(bad.data(), bad.size(), "bad.txt"), 0);
    EXPECT_EQ(reports.Count("bad.txt:2: bad id list"), 1) << reports.Text();
    EXPECT_EQ(devcommands_Count(), 4) << "the good file's commands stay";

    // A line holding a NUL byte is refused, not cut short.
    const std::string nul("5 1 Cancel ids=1\0 x", 17);
    // The 17 bytes are the 16 characters up to "ids=1" and the NUL. Text cut at the NUL would be a
    // valid command, so the refusal shows that the whole length is examined.
    EXPECT_EQ(devcommands_ReadBuffer(nul.data(), nul.size(), "nul.txt"), 0);
    // The list is global, so it is emptied for the tests that run afterwards.
    devcommands_Reset();
}

}  // namespace
