// The profiler's report: one line per state with its share, columns that
// never run into each other, drawn in 2D inside whatever pass is open.
#include "shared/render/profiledraw.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "shared/core/profile.h"
#include "shared/render/fontmgr.h"
#include "shared/render/primitive.h"

#include "support/profile_fixture.h"

namespace {
using namespace testsupport;

class ProfileDraw : public ProfileFixture {
protected:
    // main_Update() holds 400000 of 500000 cycles with its child AI Funcs,
    // which holds 100000.
    static void ProfileOneFrame(void) {
        At(100000);
        profile_PushState(PROFILE_MAIN_UPDATE);
        At(300000);
        profile_PushState(PROFILE_AI_FUNCS);
        At(400000);
        profile_PopState(PROFILE_AI_FUNCS);
        At(500000);
        profile_PopState(PROFILE_MAIN_UPDATE);
        profile_EndFrame();
    }
};

TEST_F(ProfileDraw, NothingWhileTheProfilerIsOff) {
    ProfileOneFrame();
    profile_PopState(PROFILE_NULL_STATE);
    profile_Enable(0);
    fontmgr_ClearRecord();
    primitive_ClearRecord();
    EXPECT_EQ(profiledraw_Draw(), 0);
    EXPECT_EQ(fontmgr_GetRecordCount(), 0);
    EXPECT_EQ(primitive_GetFlushCount(), 0);
}

TEST_F(ProfileDraw, ReportIsDrawnThroughTheFontManager) {
    ProfileOneFrame();
    fontmgr_ClearRecord();
    primitive_ClearRecord();
    ASSERT_EQ(profiledraw_Draw(), 1);
    EXPECT_EQ(primitive_Is2D(), 0);
    EXPECT_EQ(primitive_GetFlushCount(), 1);
    ASSERT_EQ(fontmgr_GetRecordCount(), PROFILE_STATES);

    int font = fontmgr_GetFont("arial", 10, 1);
    int columnStart[4] = {}, column = -1;
    for (int i = 0; i < PROFILE_STATES; i++) {
        const FontDrawRecord* line = fontmgr_GetRecord(i);
        const ProfileState* state = profile_GetState(i);
        EXPECT_EQ(line->font, font);
        EXPECT_EQ(line->colour, 0xFFFFFFFFu);
        EXPECT_EQ(line->flags, (uint32_t)FONT_SHADOW);
        EXPECT_EQ(line->mode2D, 1);
        char text[128];
        snprintf(text, sizeof text, "%4.1f: %s", state->share / 10.0, state->name);
        EXPECT_STREQ(line->text, text);
        if (state->level == 0) {
            column++;
            columnStart[column] = line->x;
            EXPECT_EQ(line->y, 10);
        } else {
            EXPECT_EQ(line->y, fontmgr_GetRecord(i - 1)->y + 18);
        }
        EXPECT_EQ(line->x, columnStart[column] + 20 * state->level);
    }
    EXPECT_EQ(column, 3);
    // The first column at 20; the next one 20 pixels past the widest line
    // before it ("100.0: Null State", 17 characters at 6 pixels).
    EXPECT_EQ(columnStart[0], 20);
    EXPECT_EQ(columnStart[1], 20 + 17 * 6 + 20);
    // No line runs into the next column.
    column = -1;
    for (int i = 0; i < PROFILE_STATES; i++) {
        const FontDrawRecord* line = fontmgr_GetRecord(i);
        if (profile_GetState(i)->level == 0) column++;
        int width = 0, height = 0;
        ASSERT_TRUE(fontmgr_GetTextExtent(line->font, line->text, 0, &width, &height));
        if (column < 3) {
            EXPECT_LT(line->x + width, columnStart[column + 1]) << line->text;
        }
    }
    // Shares as drawn: main_Update() (390 * 1000 / 488) per mille, AI Funcs
    // 97 * 1000 / 488.
    EXPECT_STREQ(fontmgr_GetRecord(PROFILE_MAIN_UPDATE)->text, "79.9: main_Update()");
    EXPECT_STREQ(fontmgr_GetRecord(PROFILE_AI_FUNCS)->text, "19.8: AI Funcs");
    EXPECT_STREQ(fontmgr_GetRecord(PROFILE_MAIN_RENDER)->text, " 0.0: main_Render()");
}

// Drawn inside an open 2D pass, the report leaves that pass open.
TEST_F(ProfileDraw, LeavesAnOpenPassAsItFoundIt) {
    ProfileOneFrame();
    primitive_Begin2D();
    fontmgr_ClearRecord();
    ASSERT_EQ(profiledraw_Draw(), 1);
    EXPECT_EQ(primitive_Is2D(), 1);
    ASSERT_EQ(fontmgr_GetRecordCount(), PROFILE_STATES);
    EXPECT_EQ(fontmgr_GetRecord(0)->mode2D, 1);
    primitive_End2D();
    EXPECT_EQ(primitive_Is2D(), 0);
}

}  // namespace
