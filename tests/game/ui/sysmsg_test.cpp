// System alerts: what each kind plays and shows, unknown kinds refused, the
// holding back of located repeats by place and time, the ring of 32, the
// stepping back through the alerts, and the jump key moving the player's
// camera to an alert's place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/movobject.h"
#include "game/ui/c3.h"
#include "game/ui/sysmsg.h"
#include "platform/win32/winuser.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/data/objdef.h"
#include "shared/sound/sound.h"
#include "support/demo_texts.h"
#include "support/file_bytes.h"
#include "support/objects_fixture.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

int32_t clockNow;
int32_t Clock(void) { return clockNow; }

// The game messages asked for since the last clear, oldest first.
std::vector<int> Voices() {
    std::vector<int> out;
    int kept = sound_GetRequestCount() < SOUND_KEPT ? sound_GetRequestCount() : SOUND_KEPT;
    for (int i = kept - 1; i >= 0; i--) {
        const SoundRequest* r = sound_GetRequest(i);
        int n = 0;
        if (r && r->kind == SOUND_REQUEST_FILE && sscanf(r->name, "GameMessage_%d.mp3", &n) == 1) out.push_back(n);
    }
    return out;
}

class SysMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports.Clear();
        c3_Init();
        clockNow = 1000;
        ASSERT_TRUE(sysmsg_Init(Clock));
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        sound_ClearRequests();
        srand(7);
    }
    void TearDown() override {
        sysmsg_Shutdown();
        c3_Shutdown();
        text_Shutdown();
    }
    ReportCapture reports;
};

// Each kind plays its voice (one of two at random where it has two) and adds
// its text as an alert line that names the entry; a kind without a voice
// plays nothing, one without a text adds an empty line.
TEST_F(SysMsgTest, EachKindPlaysItsVoiceAndShowsItsText) {
    struct Case {
        int kind;
        std::set<int> voices;  // every voice the kind may play
        int text;              // 0: none
    };
    const Case cases[] = {
        {1, {9}, TEXT_ALERT_MINE_EMPTY_ID},
        {2, {19}, TEXT_ALERT_BUILDING_FINISHED_ID},
        {3, {20}, TEXT_ALERT_UNIT_READY_ID},
        {4, {21}, TEXT_ALERT_REINFORCEMENTS_ID},
        {5, {24}, TEXT_ALERT_BUILDING_UPGRADE_ID},
        {6, {23}, TEXT_ALERT_RESEARCH_DONE_ID},
        {7, {25}, TEXT_ALERT_KEST_FALLEN_ID},
        {8, {27}, TEXT_ALERT_ENEMY_KEST_FALLEN_ID},
        {9, {26}, TEXT_ALERT_KNIGHT_FALLEN_ID},
        {10, {28}, TEXT_ALERT_ENEMY_KNIGHT_FALLEN_ID},
        {11, {}, TEXT_ALERT_NEW_OBJECTIVE_ID},
        {12, {44, 45}, TEXT_ALERT_BUILDING_LOST_ID},
        {13, {42, 43}, TEXT_ALERT_BUILDING_CAPTURED_ID},
        {14, {11}, TEXT_ALERT_LOW_PLAT_ID},
        {15, {12, 13}, TEXT_ALERT_BUILDING_ATTACKED_ID},
        {16, {14, 15}, TEXT_ALERT_TROOPS_ATTACKED_ID},
        {17, {15}, TEXT_ALERT_TROOPS_ATTACKED_ID},
        {18, {17}, TEXT_ALERT_KEST_ATTACKED_ID},
        {19, {16, 17}, TEXT_ALERT_KEST_ATTACKED_ID},
        {20, {18}, TEXT_ALERT_KNIGHT_ATTACKED_ID},
        {21, {41}, TEXT_ALERT_ALLY_ATTACKED_ID},
        {22, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sysmsg_Reset();
        c3_ClearMessageLines();
        sound_ClearRequests();
        ASSERT_EQ(sysmsg_Post(c.kind, 12.5f, 40.0f, 0, 0), 1);
        const SysMsgAlert* e = sysmsg_Entry(0);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->x, 12.5f);
        EXPECT_EQ(e->y, 40.0f);
        EXPECT_EQ(e->expiry, 1000u + SYSMSG_HOLD_STEPS);
        std::vector<int> heard = Voices();
        if (c.voices.empty()) {
            EXPECT_TRUE(heard.empty());
        } else {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_TRUE(c.voices.count(heard[0])) << heard[0];
        }
        ASSERT_EQ(c3_GetMessageLineCount(), 1);
        const C3MessageLine* line = c3_GetMessageLine(0);
        EXPECT_EQ(line->type, SYSMSG_LINE_TYPE);
        EXPECT_EQ(line->value, 0);
        if (c.text) {
            EXPECT_STREQ(line->text, text_GetText(c.text));
            EXPECT_NE(std::string(line->text).rfind("Unused", 0), 0u) << "the demo texts word every alert";
        } else {
            EXPECT_STREQ(line->text, "");
        }

        // Over many plays, exactly the kind's voices are heard.
        sound_ClearRequests();
        std::set<int> all;
        for (int i = 0; i < 48; i++) {
            const char* text = sysmsg_GetEventMessage(c.kind);
            EXPECT_EQ(text != nullptr, c.text != 0);
            for (int v : Voices()) all.insert(v);
            sound_ClearRequests();
        }
        EXPECT_EQ(all, c.voices);
    }
}

TEST_F(SysMsgTest, UnknownKindsAreRefused) {
    for (int kind : {0, -1, SYSMSG_LAST_KIND + 1, 1000}) {
        SCOPED_TRACE(kind);
        reports.Forget();
        sound_ClearRequests();
        EXPECT_EQ(sysmsg_Post(kind, 5.0f, 5.0f, 0, 0), 0);
        ASSERT_EQ(ReportCapture::Reports().size(), 1u);
        EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
        EXPECT_EQ(sysmsg_GetNewestIndex(), -1);
        EXPECT_EQ(sysmsg_PreviousAlert(), nullptr);
        EXPECT_EQ(c3_GetMessageLineCount(), 0);
        EXPECT_EQ(sysmsg_GetEventMessage(kind), nullptr);
        EXPECT_TRUE(Voices().empty());
    }
}

// A located alert (kinds 15..22) is held back while any located alert posted
// less than 3,000 frame steps before lies within 10 cells; a held-back alert
// is neither kept, heard nor shown. Kinds without a place are never held
// back and hold nothing back.
TEST_F(SysMsgTest, LocatedRepeatsAreHeldBackByPlaceAndTime) {
    struct Post {
        int kind;
        float x, y;
        int32_t at;  // clock
        int answer;
    };
    struct Case {
        const char* name;
        std::vector<Post> posts;
    };
    const Case cases[] = {
        {"squared distance 50 is near", {{15, 50, 50, 0, 1}, {15, 55, 55, 10, 0}}},
        {"squared distance 100 is not", {{15, 50, 50, 0, 1}, {15, 60, 50, 10, 1}}},
        {"any located kind holds back any other", {{15, 50, 50, 0, 1}, {20, 52, 50, 10, 0}, {22, 50, 49, 10, 0}}},
        {"an older entry than the newest holds back", {{16, 50, 50, 0, 1}, {16, 80, 80, 1, 1}, {19, 51, 50, 2, 0}}},
        {"held back until 3,000 steps have passed",
         {{15, 50, 50, 0, 1}, {15, 50, 50, 2999, 0}, {15, 50, 50, 3000, 1}, {15, 50, 50, 3001, 0}}},
        {"a held-back post does not extend the hold",
         {{15, 50, 50, 0, 1}, {15, 50, 50, 2000, 0}, {15, 50, 50, 3000, 1}}},
        {"kinds without a place are never held back", {{13, 50, 50, 0, 1}, {13, 50, 50, 1, 1}, {14, 0, 0, 2, 1}}},
        {"kinds without a place hold nothing back", {{13, 50, 50, 0, 1}, {8, 50, 50, 0, 1}, {15, 50, 50, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sysmsg_Init(Clock));
        c3_ClearMessageLines();
        int kept = 0;
        for (const Post& p : c.posts) {
            clockNow = 100000 + p.at;
            sound_ClearRequests();
            EXPECT_EQ(sysmsg_Post(p.kind, p.x, p.y, 0, 0), p.answer) << "at " << p.at;
            kept += p.answer;
            EXPECT_EQ(sysmsg_GetPostedCount(), kept);
            EXPECT_EQ(sysmsg_GetNewestIndex(), kept - 1);
            EXPECT_EQ(c3_GetMessageLineCount(), kept);
            if (!p.answer) {
                EXPECT_TRUE(Voices().empty());
            }
        }
    }
}

// The 33rd alert overwrites the oldest; nothing else leaves the ring.
TEST_F(SysMsgTest, TheRingKeepsTheLast32) {
    for (int i = 0; i < SYSMSG_KEPT + 1; i++) ASSERT_EQ(sysmsg_Post(13, (float)i, 1.0f, 0, 0), 1);
    EXPECT_EQ(sysmsg_GetNewestIndex(), 0);
    EXPECT_EQ(sysmsg_Entry(0)->x, (float)SYSMSG_KEPT);
    EXPECT_EQ(sysmsg_Entry(1)->x, 1.0f);
    EXPECT_EQ(sysmsg_Entry(SYSMSG_KEPT - 1)->x, (float)(SYSMSG_KEPT - 1));
    EXPECT_EQ(c3_GetMessageLine(0)->value, 0);
    EXPECT_EQ(c3_GetMessageLine(1)->value, SYSMSG_KEPT - 1);
    EXPECT_EQ(sysmsg_GetAlert(0)->x, (float)SYSMSG_KEPT);
    EXPECT_EQ(sysmsg_GetAlert(SYSMSG_KEPT - 1)->x, 1.0f);
    EXPECT_EQ(sysmsg_GetAlert(SYSMSG_KEPT), nullptr);
}

TEST_F(SysMsgTest, BadEntryIndexesAreReported) {
    for (int index : {-1, SYSMSG_KEPT, 1 << 30}) {
        SCOPED_TRACE(index);
        reports.Forget();
        EXPECT_EQ(sysmsg_Entry(index), nullptr);
        ASSERT_EQ(ReportCapture::Reports().size(), 1u);
        EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_ERROR);
        EXPECT_EQ(ReportCapture::Reports()[0].message, "Bad index in sysmsg_Entry()");
    }
    EXPECT_NE(sysmsg_Entry(0), nullptr);
    EXPECT_NE(sysmsg_Entry(SYSMSG_KEPT - 1), nullptr);
}

// Stepping answers the newest, then each older one, then the newest again;
// a new alert restarts it at the new newest. Alerts are told apart by x.
TEST_F(SysMsgTest, SteppingBackCyclesFromTheNewest) {
    constexpr int kNew = -1;  // in "steps": post a new alert at x = 100 + step
    struct Case {
        const char* name;
        int alerts;               // posted first at x = 0, 1, 2, ...
        std::vector<int> steps;   // kNew, or a step whose answer's x is listed
        std::vector<float> seen;  // x of each answer; -1 for none
    };
    const Case cases[] = {
        {"empty ring", 0, {0, 0}, {-1, -1}},
        {"one alert", 1, {0, 0, 0}, {0, 0, 0}},
        {"three alerts wrap to the newest", 3, {0, 0, 0, 0, 0}, {2, 1, 0, 2, 1}},
        {"a new alert restarts at the newest", 3, {0, 0, kNew, 0, 0, 0}, {2, 1, -2, 102, 2, 1}},
        {"a full ring wraps through index 0", SYSMSG_KEPT + 2, {0, 0, 0, 0}, {33, 32, 31, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sysmsg_Init(Clock));
        for (int i = 0; i < c.alerts; i++) ASSERT_EQ(sysmsg_Post(14, (float)i, 0.0f, 0, 0), 1);
        std::vector<float> seen;
        for (size_t s = 0; s < c.steps.size(); s++) {
            if (c.steps[s] == kNew) {
                ASSERT_EQ(sysmsg_Post(2, 100.0f + (float)s, 5.0f, 0, 0), 1);
                EXPECT_EQ(sysmsg_GetBrowseIndex(), -1);
                seen.push_back(-2);
                continue;
            }
            const SysMsgAlert* a = sysmsg_PreviousAlert();
            seen.push_back(a ? a->x : -1.0f);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(SysMsgTest, AFullCycleVisitsEveryEntryOnce) {
    for (int i = 0; i < SYSMSG_KEPT + 5; i++) ASSERT_EQ(sysmsg_Post(14, (float)i, 0.0f, 0, 0), 1);
    std::set<float> seen;
    for (int i = 0; i < SYSMSG_KEPT; i++) {
        const SysMsgAlert* a = sysmsg_PreviousAlert();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(sysmsg_GetBrowseIndex(), (sysmsg_GetNewestIndex() - i + SYSMSG_KEPT) % SYSMSG_KEPT);
        seen.insert(a->x);
    }
    EXPECT_EQ(seen.size(), (size_t)SYSMSG_KEPT);
    EXPECT_EQ(*seen.begin(), 5.0f);
    EXPECT_EQ(sysmsg_PreviousAlert()->x, (float)(SYSMSG_KEPT + 4)) << "back at the newest";
}

// The jump key in a mission: Space steps back through the alerts, and the
// player's camera looks at each one with a place; an alert without one (or on
// an edge at 0) leaves the camera where it is. A new mission empties the ring.
class SysMsgJumpTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        c3_Init();
        sysmsg_Init(Clock);
        clockNow = 0;
        DCBPlacement p = Place(5.5f, 5.5f, 0);
        p.id = DCBS_ID_CAMERA;
        camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
        ASSERT_NE(camera, nullptr);
        c3_SetPlayerCamera(camera);
        movfunc_SetCameraTarget(camera, nullptr, 5.5f, 5.5f, 0.0f);
    }
    void TearDown() override {
        c3_EndMission();
        c3_Shutdown();
        sysmsg_Shutdown();
        ObjectsTest::TearDown();
    }
    DCB* camera = nullptr;
    std::pair<float, float> Look() const { return {camera->extra->camera.lookX, camera->extra->camera.lookY}; }
};

TEST_F(SysMsgJumpTest, SpaceMovesTheCameraToEachAlertWithAPlace) {
    ASSERT_EQ(sysmsg_Post(15, 20.5f, 30.5f, 0, 0), 1);
    ASSERT_EQ(sysmsg_Post(8, 0.0f, 0.0f, 0, 0), 1);
    ASSERT_EQ(sysmsg_Post(2, 0.0f, 12.5f, 0, 0), 1);
    ASSERT_EQ(sysmsg_Post(16, 40.5f, 12.5f, 0, 0), 1);
    using Look2 = std::pair<float, float>;
    const Look2 expected[] = {
        {40.5f, 12.5f},  // the newest
        {40.5f, 12.5f},  // x 0: stays
        {40.5f, 12.5f},  // no place: stays
        {20.5f, 30.5f},  // the oldest
        {40.5f, 12.5f},  // round again
    };
    for (const Look2& e : expected) {
        EXPECT_NE(c3_HandleKeyDown(VK_SPACE, 0), 0);
        EXPECT_EQ(Look(), e);
    }
    EXPECT_EQ(c3_HandleKeyDown('A', 0), 0) << "other keys go on to the toolkit";

    c3_BeginMission();
    EXPECT_EQ(sysmsg_GetNewestIndex(), -1);
    EXPECT_NE(c3_HandleKeyDown(VK_SPACE, 0), 0) << "taken even with nothing to step to";
    EXPECT_EQ(Look(), Look2(40.5f, 12.5f));
}

}  // namespace
