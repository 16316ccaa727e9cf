// The on-screen message lines on a fixed clock: the list's limit and cut
// texts, the fade by age with its shadow copy, faded lines removed in the same
// frame; and the experience factor's clamp.
#include "shared/render/gamemsg.h"

#include <gtest/gtest.h>

#include <string>

#include "render_fixture.h"
#include "shared/data/exp.h"
#include "shared/render/fontmgr.h"
#include "shared/render/texturemgr.h"

namespace {

// Drives the message list through a clock it replaces, so that line ages are exact numbers and not
// real time. The fixture hooks in a function that copies clockNow, and a test sets clockNow before
// adding a line and again before drawing; the gap is the age. What gets drawn is read back from
// the font manager's record, which is cleared between frames to keep counts separate. The
// experience factor is tested apart from this, without a fixture.
GameMsgTime clockNow;
void FixedClock(GameMsgTime* now) { *now = clockNow; }
void SetNow(uint32_t seconds, uint16_t milliseconds = 0) { clockNow = {seconds, milliseconds, 0, 0}; }

class MessageLines : public rendertest::FontDevice {
protected:
    void SetUp() override {
        FontDevice::SetUp();
        font = fontmgr_GetFont("Test", 10, 0);
        ASSERT_GT(font, 0);
        gamemsg_SetClock(FixedClock);
        gamemsg_Init();
        SetNow(1000);
        // Leaves the record empty, so the counts in the tests start at zero whatever setup may
        // have drawn.
        fontmgr_ClearRecord();
    }
    void TearDown() override {
        gamemsg_Shutdown();
        gamemsg_SetClock(nullptr);
        FontDevice::TearDown();
    }
    int font = 0;
};

TEST_F(MessageLines, TheTwentyFirstLineDropsTheOldestAndLongTextsAreCut) {
    for (int i = 0; i < 21; i++) gamemsg_AddMessage(("line " + std::to_string(i)).c_str(), 0xFFFFFFFFu, font);
    ASSERT_EQ(gamemsg_GetCount(), GAMEMSG_LINES);
    EXPECT_STREQ(gamemsg_GetLine(0)->text, "line 1");
    EXPECT_STREQ(gamemsg_GetLine(19)->text, "line 20");
    EXPECT_EQ(gamemsg_GetLine(20), nullptr);

    gamemsg_AddMessage(std::string(300, 'x').c_str(), 0xFFFFFFFFu, font);
    EXPECT_EQ(std::string(gamemsg_GetLine(19)->text), std::string(259, 'x'));
    EXPECT_STREQ(gamemsg_GetLine(0)->text, "line 2");
}

TEST_F(MessageLines, AlphaFollowsTheAge) {
    // After one full second the alpha falls by 40 a second from 255: age 1.5 gives 255 - 20 = 235,
    // and age 7.375 gives 255 - 255 = 0, where it stays.
    struct Case {
        float age;
        int alpha;
    } cases[] = {{0.0f, 255}, {1.0f, 255}, {1.025f, 254}, {1.5f, 235}, {2.0f, 215}, {7.0f, 15}, {7.375f, 0}, {9.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(gamemsg_AlphaForAge(c.age), c.alpha) << c.age;
}

TEST_F(MessageLines, ALineIsDrawnWithAShadowAndFadesByTheClockToTheMillisecond) {
    SetNow(1000, 900);
    // The colour comes in with alpha 0 and is still drawn opaque, because the fade sets the alpha
    // byte and keeps the rest.
    gamemsg_AddMessage("hello", 0x00FF8040u, font);
    SetNow(1001, 900);  // one second: still opaque
    gamemsg_DrawMessages();
    ASSERT_EQ(fontmgr_GetRecordCount(), 2);
    // A line makes two records, shadow first so that the text covers it; the shadow is black, one
    // pixel right and down, with the text's alpha.
    const FontDrawRecord* shadow = fontmgr_GetRecord(0);
    const FontDrawRecord* text = fontmgr_GetRecord(1);
    EXPECT_EQ(shadow->x, 11);
    EXPECT_EQ(shadow->y, 1);
    EXPECT_EQ(shadow->colour, 0xFF000000u);
    EXPECT_EQ(text->x, 10);
    EXPECT_EQ(text->y, 0);
    EXPECT_EQ(text->colour, 0xFFFF8040u);
    EXPECT_EQ(text->flags, 0u);
    EXPECT_STREQ(text->text, "hello");

    fontmgr_ClearRecord();
    SetNow(1002, 400);  // 1.5 seconds, across a second boundary
    gamemsg_DrawMessages();
    ASSERT_EQ(fontmgr_GetRecordCount(), 2);
    // Alpha 235 is 0xEB, from 1002.400 - 1000.900 = 1.5 seconds.
    EXPECT_EQ(fontmgr_GetRecord(0)->colour, 0xEB000000u);
    EXPECT_EQ(fontmgr_GetRecord(1)->colour, 0xEBFF8040u);
    EXPECT_EQ(gamemsg_GetLine(0)->colour, 0xEBFF8040u) << "the stored colour carries the fade";

    fontmgr_ClearRecord();
    SetNow(1008, 275);  // 7.375 seconds: gone
    gamemsg_DrawMessages();
    EXPECT_EQ(fontmgr_GetRecordCount(), 0);
    EXPECT_EQ(gamemsg_GetCount(), 0);
}

TEST_F(MessageLines, AFadedLineInTheMiddleMovesTheLaterOnesUpInTheSameFrame) {
    SetNow(1000);
    gamemsg_AddMessage("first", 0xFF0000FFu, font);
    SetNow(990);
    gamemsg_AddMessage("old", 0xFF0000FFu, font);
    SetNow(1000);
    gamemsg_AddMessage("third", 0xFF0000FFu, font);
    SetNow(1001);
    gamemsg_DrawMessages();
    ASSERT_EQ(gamemsg_GetCount(), 2);
    EXPECT_STREQ(gamemsg_GetLine(1)->text, "third");
    ASSERT_EQ(fontmgr_GetRecordCount(), 4);
    EXPECT_STREQ(fontmgr_GetRecord(3)->text, "third");
    EXPECT_EQ(fontmgr_GetRecord(3)->y, GAMEMSG_ROW_HEIGHT) << "drawn in the removed line's row";
    EXPECT_EQ(fontmgr_GetRecord(2)->y, GAMEMSG_ROW_HEIGHT + 1);
}

TEST_F(MessageLines, AnEmptyListDrawsNothing) {
    gamemsg_DrawMessages();
    EXPECT_EQ(fontmgr_GetRecordCount(), 0);
}

TEST(ExperienceFactor, IsClampedToPointOneToTen) {
    struct Case {
        float in, stored;
    } cases[] = {{0.05f, 0.1f}, {0.1f, 0.1f}, {2.5f, 2.5f}, {10.0f, 10.0f}, {25.0f, 10.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(exp_SetExpFactor(c.in), 1);
        EXPECT_FLOAT_EQ(exp_GetExpFactor(), c.stored) << c.in;
    }
    // The factor outlives the test, so it is put back to 1 for whatever runs next.
    exp_SetExpFactor(1.0f);
}

}  // namespace
