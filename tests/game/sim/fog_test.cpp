// The fog of war, invisibility and traps: reveal circles on a small map
// against values worked by hand, the fade, the blur against a plain
// computation, the seer and detector lists, opacities for the local team,
// and that the local team never reaches the game-state checksum.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "shared/data/builtinids.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

constexpr int kW = 12, kH = 10;

class FogTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(fow_Init());
        ASSERT_TRUE(fow_CreateMap(kW, kH));
        // Team 1 (local) is allied with 3 and hostile to 2.
        for (int a = 1; a <= 3; a++)
            for (int b = 1; b <= 3; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        teammgr_SetRelation(1, 3, ATTITUDE_ALLIED);
        teammgr_SetRelation(3, 1, ATTITUDE_ALLIED);
        dcbs_SetLocalTeam(1);
    }
    void TearDown() override {
        fow_SetRimDrawn(0);
        fow_FreeMap();
        ObjectsTest::TearDown();
    }

    // A reveal of no objects at frame 4 after the start at 0: step 4 x 20 / 8.
    static void StepTen() {
        dcbs_SetGameFrame(4);
        fow_UpdateDCB(dcbs_GetData()->slots, 0);
        ASSERT_EQ(fow_GetFadeStep(), 10);
    }

    // The map as rows of letters: '#' 254, 'r' 255, '.' any other byte.
    static std::vector<std::string> Picture() {
        std::vector<std::string> rows;
        for (int y = 0; y < kH; y++) {
            std::string row;
            for (int x = 0; x < kW; x++) {
                int v = fow_GetCell(x, y);
                row += v == FOW_NEVER_SEEN ? '#' : v == FOW_RIM ? 'r' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // A copy of a definition with extra flag bits, kept for the objects made from it.
    ObjDef flagged[4];
    const ObjDef* WithFlags(int slot, int defID, uint32_t attrib, int id = 0) {
        flagged[slot] = *Def(defID);
        flagged[slot].attrib |= attrib;
        if (id) flagged[slot].id = id;
        return &flagged[slot];
    }
    static DCB* MakeFrom(const ObjDef* def, float x, float y, int team) {
        DCBPlacement p = Place(x, y, team);
        return dcbs_CreateNewDCB(def, &p, 1.0f);
    }
};

TEST_F(FogTest, NewMapIsNeverSeenToTheLastCell) {
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) ASSERT_EQ(fow_GetCell(x, y), FOW_NEVER_SEEN) << x << "," << y;
    EXPECT_EQ(fow_GetCell(-1, 0), FOW_NEVER_SEEN);
    EXPECT_EQ(fow_GetCell(kW, 0), FOW_NEVER_SEEN);
    uint32_t size = 0;
    EXPECT_NE(fow_GetMap(&size), nullptr);
    EXPECT_EQ(size, (uint32_t)(kW * (kH + 2) + 2));
    fow_UpdateAll(FOW_SEEN);
    EXPECT_EQ(fow_GetCell(kW - 1, kH - 1), FOW_SEEN);
    EXPECT_EQ(fow_GetCell(0, 0), FOW_SEEN);
}

TEST_F(FogTest, RevealCirclesMatchHandWorkedCells) {
    StepTen();
    // Radius 2 around (5.7, 4.2): the cells within a squared distance of 4 of (5, 4).
    fow_RevealCircle(5.7f, 4.2f, 2, FOW_SEEN);
    const std::vector<std::string> radius2 = {
        "############", "############", "#####.######", "####...#####", "###.....####",
        "####...#####", "#####.######", "############", "############", "############",
    };
    EXPECT_EQ(Picture(), radius2);
    EXPECT_EQ(fow_GetCell(5, 4), 234);  // 254 moves 2 x 10 toward 0
    EXPECT_EQ(fow_GetCell(3, 4), 234);
    // Eleven more reveals bring it to 14, the next to 0 and never past.
    for (int i = 0; i < 11; i++) fow_RevealCircle(5.7f, 4.2f, 2, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(5, 4), 14);
    fow_RevealCircle(5.7f, 4.2f, 2, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(5, 4), 0);
    fow_RevealCircle(5.7f, 4.2f, 2, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(5, 4), 0);
    // A target other than 0 is the goal in the whole circle: 0 rises toward 128.
    fow_RevealCircle(5.0f, 4.0f, 0, 128);
    EXPECT_EQ(fow_GetCell(5, 4), 20);
    EXPECT_EQ(fow_GetCell(4, 4), 0);
}

TEST_F(FogTest, RimOnlyWhenDrawnAndOnlyOnNeverSeenCells) {
    StepTen();
    // Sight range 0 without the rim: its own cell alone.
    fow_RevealCircle(2.5f, 2.5f, 0, FOW_SEEN);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            EXPECT_EQ(fow_GetCell(x, y), x == 2 && y == 2 ? 234 : FOW_NEVER_SEEN) << x << "," << y;
    // With the rim: radius 1 plus 6 cells of 255 around it, cut by the map edge.
    fow_SetRimDrawn(1);
    fow_RevealCircle(2.5f, 2.5f, 1, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(2, 2), 214);
    EXPECT_EQ(fow_GetCell(3, 2), 234);
    EXPECT_EQ(fow_GetCell(3, 3), FOW_RIM);         // squared distance 2 > 1
    EXPECT_EQ(fow_GetCell(9, 2), FOW_RIM);         // 49, on the rim's edge
    EXPECT_EQ(fow_GetCell(9, 3), FOW_NEVER_SEEN);  // 50
    EXPECT_EQ(fow_GetCell(7, 7), FOW_NEVER_SEEN);  // 50
    EXPECT_EQ(fow_GetCell(6, 6), FOW_RIM);         // 32
    // A cell already seen is left alone by the rim; a rim cell is revealed like any other.
    fow_RevealCircle(9.0f, 2.0f, 0, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(9, 2), 235);
    fow_RevealCircle(2.5f, 2.5f, 1, FOW_SEEN);
    EXPECT_EQ(fow_GetCell(9, 2), 235);
}

// Reveals of every size, with and without the rim, toward seen and toward
// other goals, centred inside, on the edges and off the map, in an order that
// switches sizes back and forth: after each one the whole map matches the
// rule applied cell by cell over the square around the circle.
TEST_F(FogTest, RevealCirclesMatchTheCellByCellRule) {
    StepTen();
    const int move = 2 * fow_GetFadeStep();
    std::vector<int> model((size_t)kW * kH, FOW_NEVER_SEEN);
    auto reveal = [&](float x, float y, int radius, int target, int rim) {
        fow_SetRimDrawn(rim);
        fow_RevealCircle(x, y, radius, target);
        int cx = (int)x, cy = (int)y, reach = radius + (rim ? FOW_RIM_CELLS : 0);
        for (int j = 0; j < kH; j++)
            for (int i = 0; i < kW; i++) {
                int64_t d2 = (int64_t)(i - cx) * (i - cx) + (int64_t)(j - cy) * (j - cy);
                if (d2 > (int64_t)reach * reach || std::abs(i - cx) > reach || std::abs(j - cy) > reach) continue;
                int& v = model[(size_t)j * kW + i];
                int goal = (target != 0 || d2 <= (int64_t)radius * radius) ? target : FOW_RIM;
                if (goal == FOW_RIM) {
                    if (v == FOW_NEVER_SEEN) v = FOW_RIM;
                } else if (v > goal) {
                    v = v - move < goal ? goal : v - move;
                } else if (v < goal) {
                    v = v + move > goal ? goal : v + move;
                }
            }
        for (int j = 0; j < kH; j++)
            for (int i = 0; i < kW; i++)
                ASSERT_EQ(fow_GetCell(i, j), model[(size_t)j * kW + i])
                    << "cell " << i << "," << j << " after a reveal at " << x << "," << y << " radius " << radius
                    << " goal " << target << " rim " << rim;
    };
    struct Case {
        float x, y;
        int radius, target, rim;
    };
    const Case cases[] = {
        {5.5f, 4.5f, 3, FOW_SEEN, 0},     {5.5f, 4.5f, 3, FOW_SEEN, 1},     {0.0f, 0.0f, 4, FOW_SEEN, 1},
        {11.9f, 9.9f, 2, FOW_SEEN, 1},    {-3.0f, 4.0f, 5, FOW_SEEN, 1},    {14.0f, 2.0f, 4, FOW_SEEN, 1},
        {6.0f, -2.0f, 3, FOW_SEEN, 0},    {3.0f, 7.0f, 0, FOW_SEEN, 1},     {5.5f, 4.5f, 20, FOW_SEEN, 0},
        {5.5f, 4.5f, 3, FOW_EXPLORED, 1}, {2.0f, 2.0f, 6, FOW_EXPLORED, 0}, {8.0f, 5.0f, 1, 40, 1},
        {8.0f, 5.0f, 7, FOW_SEEN, 1},     {1.0f, 8.0f, 3, FOW_SEEN, 1},     {1.0f, 8.0f, 2, FOW_SEEN, 1},
        {10.0f, 1.0f, 300, FOW_SEEN, 0},  {4.0f, 4.0f, 2, FOW_SEEN, 1},
    };
    for (const Case& c : cases) reveal(c.x, c.y, c.radius, c.target, c.rim);
    std::mt19937 random(49);
    std::uniform_int_distribution<int> at(-40, 170), radius(0, 9), pick(0, 3);
    for (int n = 0; n < 300; n++) {
        int goal = pick(random) == 0 ? FOW_EXPLORED : FOW_SEEN;
        reveal((float)at(random) / 10.0f, (float)at(random) / 10.0f, radius(random), goal, pick(random) & 1);
        if (HasFatalFailure()) return;
    }
}

TEST_F(FogTest, FadeRisesToExploredAndStops) {
    StepTen();
    fow_UpdateAll(FOW_SEEN);
    std::vector<int> seen;
    for (int i = 0; i < 15; i++) {
        fow_UpdateAll(FOW_FADE);
        seen.push_back(fow_GetCell(4, 4));
    }
    const std::vector<int> want = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 130, 130};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(fow_GetCell(kW - 1, kH - 1), 130);
    // Never-seen cells do not fade.
    fow_UpdateAll(FOW_NEVER_SEEN);
    fow_UpdateAll(FOW_FADE);
    EXPECT_EQ(fow_GetCell(4, 4), FOW_NEVER_SEEN);
}

// The step follows the frames since the last reveal, bounded so that a
// fading byte never carries past 253 and wraps to "seen now".
TEST_F(FogTest, FadeStepIsBounded) {
    struct Case {
        int32_t from, to;
        int step;
    } cases[] = {{0, 4, 10}, {4, 5, 2}, {5, 5, 1}, {100, 40, 1}, {0, 100000, 127}, {0, 51, 127}, {0, 50, 125}};
    for (const Case& c : cases) {
        dcbs_SetGameFrame(c.from);
        fow_UpdateDCB(dcbs_GetData()->slots, 0);
        dcbs_SetGameFrame(c.to);
        fow_UpdateDCB(dcbs_GetData()->slots, 0);
        EXPECT_EQ(fow_GetFadeStep(), c.step) << c.from << " -> " << c.to;
    }
    // The largest step on the largest fading byte: 127 + 127 stops at 253.
    fow_UpdateAll(FOW_SEEN);
    dcbs_SetGameFrame(0);
    fow_UpdateDCB(dcbs_GetData()->slots, 0);
    dcbs_SetGameFrame(1000);
    fow_UpdateDCB(dcbs_GetData()->slots, 0);
    ASSERT_EQ(fow_GetFadeStep(), FOW_MAX_STEP);
    fow_RevealCircle(3.0f, 3.0f, 0, 127);
    ASSERT_EQ(fow_GetCell(3, 3), 127);
    fow_UpdateAll(FOW_FADE);
    EXPECT_EQ(fow_GetCell(3, 3), FOW_FADE_CEILING);
    EXPECT_EQ(fow_GetCell(4, 4), FOW_MAX_STEP);  // 0 + 127
}

// Plain blur: each neighbour by its offset in the buffer, as the map lies in
// memory (guard rows above and below, row ends running on to the next row).
std::vector<int> BruteBlur(const uint8_t* map, int w, int h) {
    static const int weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    std::vector<int> out;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sum = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) sum += weights[dy + 1][dx + 1] * map[w + 1 + (y + dy) * w + (x + dx)];
            out.push_back(sum / 16);
        }
    return out;
}

TEST_F(FogTest, BlurMatchesPlainComputationAndFillsTexels) {
    // Hand-worked: every cell never seen, the guard row below still 0. Rows
    // above the last blur to 254; the last row takes three zeros of weight 4
    // (254 x 12 / 16 = 190); the last cell also runs on into the guard row
    // on its right (254 x 10 / 16 = 158).
    const uint8_t* blur = fow_UpdateTerrain();
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur[0], 254);
    EXPECT_EQ(blur[(kH - 2) * kW + 5], 254);
    EXPECT_EQ(blur[(kH - 1) * kW + 5], 190);
    EXPECT_EQ(blur[(kH - 1) * kW + kW - 1], 158);
    std::vector<uint32_t> texels(kW * kH + 4, 0x12345678u);
    ASSERT_TRUE(fow_WriteTexels(texels.data(), kW * 4));
    EXPECT_EQ(texels[0], 0x01000000u);
    EXPECT_EQ(texels[(kH - 1) * kW + 5], (uint32_t)(255 - 190) << 24);
    EXPECT_EQ(texels[kW * kH], 0x12345678u);  // nothing past the last row
    EXPECT_FALSE(fow_WriteTexels(texels.data(), kW * 4 - 1));

    // Random maps through the saved-game restore, against the plain blur.
    fow_FreeMap();
    terrain_Free();
    ASSERT_TRUE(terrain_Allocate(5, 4));  // powers of two 8 x 4: a fog map of 16 x 8
    ASSERT_EQ(terrain_GetSize()->width2, 8);
    std::mt19937 random(7);
    for (int round = 0; round < 3; round++) {
        std::vector<uint8_t> bytes(fow_BufferSize(16, 8));
        for (uint8_t& b : bytes) b = (uint8_t)random();
        ASSERT_TRUE(fow_RestoreMap(bytes.data(), (uint32_t)bytes.size()));
        const uint8_t* blurred = fow_UpdateTerrain();
        ASSERT_NE(blurred, nullptr);
        EXPECT_EQ(std::vector<int>(blurred, blurred + 16 * 8), BruteBlur(bytes.data(), 16, 8)) << round;
    }
    terrain_Free();
}

TEST_F(FogTest, BlurOfTheSmallMapMatchesPlainComputation) {
    std::mt19937 random(3);
    for (int i = 0; i < 40; i++)
        fow_RevealCircle((float)(random() % kW), (float)(random() % kH), (int)(random() % 3), (int)(random() % 200));
    fow_UpdateAll(FOW_FADE);
    uint32_t size = 0;
    const uint8_t* map = fow_GetMap(&size);
    std::vector<int> want = BruteBlur(map, kW, kH);
    const uint8_t* blur = fow_UpdateTerrain();
    std::vector<int> got(blur, blur + kW * kH);
    EXPECT_EQ(got, want);
}

TEST_F(FogTest, RestoreRefusesOtherSizesAndNeedsTerrain) {
    terrain_Free();
    std::vector<uint8_t> bytes(fow_BufferSize(16, 8), 7);
    EXPECT_FALSE(fow_RestoreMap(bytes.data(), (uint32_t)bytes.size()));  // no terrain
    ASSERT_TRUE(terrain_Allocate(5, 4));
    EXPECT_FALSE(fow_RestoreMap(bytes.data(), (uint32_t)bytes.size() - 1));
    EXPECT_TRUE(fow_IsMapCreated());  // the small map of the fixture stands
    int w = 0, h = 0;
    fow_GetMapSize(&w, &h);
    EXPECT_EQ(w, kW);
    ASSERT_TRUE(fow_RestoreMap(bytes.data(), (uint32_t)bytes.size()));
    fow_GetMapSize(&w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(fow_GetCell(15, 7), 7);
    terrain_Free();
}

// Through the object update: every 4th frame the map fades, then the local
// team's and its allies' objects reveal; a unit that stands still keeps its
// circle, and cells it leaves fade to explored.
TEST_F(FogTest, ObjectsRevealForTheLocalTeamOnly) {
    DCB* own = Make(kTroop, 2.5f, 2.5f, 1);
    DCB* ally = Make(kTroop, 9.5f, 2.5f, 3);
    DCB* enemy = Make(kTroop, 5.5f, 7.5f, 2);
    ASSERT_TRUE(own && ally && enemy);
    own->extra->sightRange = 1;
    ally->extra->sightRange = 0;
    enemy->extra->sightRange = 3;
    RunFrames(3);  // frame 3: the first reveal, step 3 x 20 / 8 = 7, moves 14
    EXPECT_EQ(fow_GetFadeStep(), 7);
    EXPECT_EQ(fow_GetCell(3, 2), 240);
    EXPECT_EQ(fow_GetCell(5, 7), FOW_NEVER_SEEN);
    // Then every 4th frame 20 down; below 128 the fade first adds 10 back.
    std::vector<int> own22 = {fow_GetCell(2, 2)}, ally92 = {fow_GetCell(9, 2)};
    for (int i = 0; i < 19; i++) {
        RunFrames(4);
        own22.push_back(fow_GetCell(2, 2));
        ally92.push_back(fow_GetCell(9, 2));
    }
    const std::vector<int> want = {240, 220, 200, 180, 160, 140, 120, 110, 100, 90,
                                   80,  70,  60,  50,  40,  30,  20,  10,  0,   0};
    EXPECT_EQ(own22, want);
    EXPECT_EQ(ally92, want);
    EXPECT_EQ(fow_GetCell(4, 2), FOW_NEVER_SEEN);  // outside a radius of 1
    EXPECT_EQ(fow_GetCell(5, 7), FOW_NEVER_SEEN);  // the enemy reveals nothing for team 1
    // A unit that stands still keeps its circle: the fade and the reveal of
    // one frame cancel.
    RunFrames(3);
    EXPECT_EQ(fow_GetCell(2, 2), 0);
    RunFrames(1);
    EXPECT_EQ(fow_GetCell(2, 2), 0);
    // The unit leaves: its old cells fade to explored and stay there.
    own->x = own->y = 8 * 65536 + 32768;
    RunFrames(4 * 14);
    EXPECT_EQ(fow_GetCell(2, 2), 130);
    EXPECT_LT(fow_GetCell(8, 8), FOW_EXPLORED);
    // Seen from team 2's side, its own unit reveals and team 1's do not.
    fow_UpdateAll(FOW_NEVER_SEEN);
    dcbs_SetLocalTeam(2);
    RunFrames(4);
    EXPECT_NE(fow_GetCell(5, 7), FOW_NEVER_SEEN);
    EXPECT_EQ(fow_GetCell(8, 8), FOW_NEVER_SEEN);
}

// Vision is lent, not taken: a team's objects reveal for the local team when
// that team counts the local team as an ally, whatever the local team
// declares toward it.
TEST_F(FogTest, VisionFollowsTheLendingTeamsAttitude) {
    struct Case {
        const char* what;
        int localToOther, otherToLocal;
        bool revealed;
    };
    const Case cases[] = {
        {"allied both ways", ATTITUDE_ALLIED, ATTITUDE_ALLIED, true},
        {"the other side offers its vision", ATTITUDE_HOSTILE, ATTITUDE_ALLIED, true},
        {"the local side declares alone", ATTITUDE_ALLIED, ATTITUDE_HOSTILE, false},
        {"neutral both ways", ATTITUDE_NEUTRAL, ATTITUDE_NEUTRAL, false},
    };
    DCB* other = Make(kTroop, 5.5f, 5.5f, 2);
    ASSERT_TRUE(other);
    other->extra->sightRange = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fow_UpdateAll(FOW_NEVER_SEEN);
        teammgr_SetRelation(1, 2, c.localToOther);
        teammgr_SetRelation(2, 1, c.otherToLocal);
        RunFrames(4);
        EXPECT_EQ(fow_GetCell(5, 5) != FOW_NEVER_SEEN, c.revealed);
    }
}

TEST_F(FogTest, SeerAndDetectorListsFromUnitsAndBuildings) {
    const ObjDef* seerDef = WithFlags(0, kTroop, OBJDEF_SEE_INVISIBLE);
    const ObjDef* detectorDef = WithFlags(1, kTroop, OBJDEF_DETECT_TRAPS);
    const ObjDef* towerDef = WithFlags(2, kBuilding, OBJDEF_SEE_INVISIBLE | OBJDEF_DETECT_TRAPS);
    DCB* seer = MakeFrom(seerDef, 3.5f, 3.5f, 1);
    MakeFrom(detectorDef, 4.5f, 3.5f, 2);
    MakeFrom(towerDef, 20.5f, 20.5f, 2);
    Make(kTroop, 5.5f, 3.5f, 1);
    invis_GenerateListServer();
    traps_GenerateListServer();
    EXPECT_EQ(invis_GetSeerCount(), 2);
    EXPECT_EQ(traps_GetDetectorCount(), 2);
    seer->flags |= DCBF_DYING;  // the dying are left out
    invis_GenerateListServer();
    EXPECT_EQ(invis_GetSeerCount(), 1);
}

TEST_F(FogTest, ListOverflowsAreReportedAndLeftOut) {
    const ObjDef* both = WithFlags(0, kTroop, OBJDEF_SEE_INVISIBLE | OBJDEF_DETECT_TRAPS);
    for (int i = 0; i < FOW_MAX_SEERS + 1; i++)
        ASSERT_NE(MakeFrom(both, 1.5f + i % 40, 1.5f + i / 40, 1), nullptr) << i;
    ClearReports();
    invis_GenerateListServer();
    traps_GenerateListServer();
    EXPECT_EQ(invis_GetSeerCount(), FOW_MAX_SEERS);
    EXPECT_EQ(traps_GetDetectorCount(), FOW_MAX_DETECTORS);
    EXPECT_TRUE(Saw("See invis unit list blown - server", ERROR_LEVEL_WARNING)) << AllReports();
    EXPECT_EQ(testsupport::ReportCapture::Count("Detect trap unit list blown - server"), 1) << AllReports();
    EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
}

TEST_F(FogTest, InvisibleUnitsShowToTeamsWithSeersInSight) {
    const ObjDef* seerDef = WithFlags(0, kTroop, OBJDEF_SEE_INVISIBLE);
    DCB* seer = MakeFrom(seerDef, 10.0f, 10.0f, 1);
    DCB* sneak = Make(kTroop, 15.5f, 10.5f, 2);
    ASSERT_TRUE(seer && sneak);
    seer->extra->sightRange = 5;
    sneak->flags |= DCBF_INVISIBLE;
    sneak->footprintWidth = sneak->footprintHeight = 1;
    ASSERT_EQ(dcb_DistanceToDCB(seer, sneak), 25);
    invis_GenerateListServer();
    struct Case {
        const char* what;
        int localTeam;
        int sneakTeam;
        int32_t sneakY;  // cell
        bool invisible;
        float want;
    } cases[] = {
        {"seer in sight, squared distance 25", 1, 2, 10, true, 0.5f},
        {"seer out of sight at 26", 1, 2, 11, true, 0.0f},
        {"not invisible", 1, 2, 11, false, 1.0f},
        {"own invisible unit", 1, 1, 30, true, 0.5f},
        {"ally's invisible unit", 1, 3, 30, true, 0.5f},
        {"team 2 has no seer", 2, 1, 10, true, 0.0f},
        {"team 2 sees its own", 2, 2, 10, true, 0.5f},
    };
    for (const Case& c : cases) {
        dcbs_SetLocalTeam(c.localTeam);
        sneak->extra->team = (uint8_t)c.sneakTeam;
        sneak->y = c.sneakY * 65536 + 32768;
        sneak->flags = c.invisible ? (sneak->flags | DCBF_INVISIBLE) : (sneak->flags & ~DCBF_INVISIBLE);
        sneak->fade = sneak->fadeTarget = 0.25f;
        invis_UpdateVisibility(sneak);
        EXPECT_EQ(sneak->fadeTarget, c.want) << c.what;
    }
    // A hostile team's seer does not show team 2's unit to team 1.
    dcbs_SetLocalTeam(1);
    seer->extra->team = 2;
    sneak->extra->team = 2;
    sneak->y = 10 * 65536 + 32768;
    sneak->flags |= DCBF_INVISIBLE;
    sneak->fade = sneak->fadeTarget = 0.25f;
    invis_UpdateVisibility(sneak);
    EXPECT_EQ(sneak->fadeTarget, 0.0f);
}

// The once-a-second pass of the object update rebuilds the lists and sets
// the opacities: an invisible enemy is hidden until a seer comes near.
TEST_F(FogTest, OnceASecondTheUpdateHidesAndShows) {
    DCB* sneak = Make(kTroop, 15.5f, 10.5f, 2);
    sneak->flags |= DCBF_INVISIBLE;
    RunFrames(50);
    EXPECT_EQ(sneak->fadeTarget, 0.0f);
    const ObjDef* seerDef = WithFlags(0, kTroop, OBJDEF_SEE_INVISIBLE);
    DCB* seer = MakeFrom(seerDef, 14.5f, 10.5f, 1);
    seer->extra->sightRange = 4;
    RunFrames(49);
    EXPECT_EQ(sneak->fadeTarget, 0.0f);  // not before the next second
    RunFrames(1);
    EXPECT_EQ(sneak->fadeTarget, 0.5f);
}

TEST_F(FogTest, TrapsShowToTheirTeamAndToDetectorsInSight) {
    const ObjDef* trapDef = WithFlags(0, kBuilding, 0, 539);
    const ObjDef* detectorDef = WithFlags(1, kTroop, OBJDEF_DETECT_TRAPS);
    DCB* trap = MakeFrom(trapDef, 20.5f, 20.5f, 2);
    DCB* detector = MakeFrom(detectorDef, 40.5f, 20.5f, 1);
    ASSERT_TRUE(trap && detector && dcbs_IsTrap(trap));
    detector->extra->sightRange = 3;
    traps_GenerateListServer();
    traps_UpdateVisibility(trap);
    EXPECT_EQ(trap->fade, 0.0f);  // at once, not a fade
    EXPECT_EQ(trap->fadeTarget, 0.0f);
    detector->x = 23 * 65536 + 32768;
    ASSERT_LE(dcb_DistanceToDCB(detector, trap), 9);
    traps_UpdateVisibility(trap);
    EXPECT_EQ(trap->fade, 1.0f);
    detector->x = 40 * 65536;
    traps_UpdateVisibility(trap);
    EXPECT_EQ(trap->fade, 0.0f);
    dcbs_SetLocalTeam(2);  // its own team sees it
    traps_UpdateVisibility(trap);
    EXPECT_EQ(trap->fade, 1.0f);
    // Not a trap: left alone.
    DCB* troop = Make(kTroop, 30.5f, 30.5f, 2);
    troop->fade = troop->fadeTarget = 0.75f;
    dcbs_SetLocalTeam(1);
    traps_UpdateVisibility(troop);
    EXPECT_EQ(troop->fade, 0.75f);
}

// The same frames under two local teams: the fog bytes and the opacities
// differ, the game-state checksum of every frame does not.
// Drawing through the fog: each kind's rule in each fog class, on cells made
// seen (A), remembered (B), never seen (C) and rim (D).
TEST_F(FogTest, EachKindIsDrawnThroughTheFogByItsRule) {
    constexpr float kA[2] = {2.5f, 2.5f}, kB[2] = {6.5f, 2.5f}, kC[2] = {10.5f, 8.5f}, kD[2] = {2.5f, 6.5f};
    fow_SetRimDrawn(1);
    StepTen();
    for (int i = 0; i < 13; i++) fow_RevealCircle(kB[0], kB[1], 0, 0);
    for (int i = 0; i < 13; i++) fow_UpdateAll(FOW_FADE);
    for (int i = 0; i < 13; i++) fow_RevealCircle(kA[0], kA[1], 0, 0);
    ASSERT_EQ(fow_GetCell(2, 2), FOW_SEEN);
    ASSERT_EQ(fow_GetCell(6, 2), 130);
    ASSERT_EQ(fow_GetCell(10, 8), FOW_NEVER_SEEN);
    ASSERT_EQ(fow_GetCell(2, 6), FOW_RIM);

    const struct {
        const char* what;
        int def;
        const float* at;
        int firstTime;
        int shown;
    } cases[] = {
        {"unit seen", kTroop, kA, 1, 1},
        {"unit remembered", kTroop, kB, 0, 0},
        {"unit never seen", kTroop, kC, 0, 0},
        {"unit on the rim", kTroop, kD, 0, 0},
        {"building never seen, first time", kBuilding, kC, 1, 0},
        {"building never seen, drawn before", kBuilding, kC, 0, 1},
        {"building on the rim, first time", kBuilding, kD, 1, 0},
        {"building remembered, never seen", kBuilding, kB, 0, 0},
        {"prop never seen, first time", kProp, kC, 1, 0},
        {"prop on the rim, first time", kProp, kD, 1, 1},
        {"prop remembered", kProp, kB, 0, 1},
        {"treasure chest remembered", OBJDEF_ID_GROUND_ITEM, kB, 0, 0},
        {"treasure chest seen", OBJDEF_ID_GROUND_ITEM, kA, 0, 1},
        {"marker without a visual", kMarker, kA, 0, 0},
        {"click marker never seen", OBJDEF_ID_CLICK_MARKER, kC, 1, 1},
        {"effect never seen", kEffect, kC, 1, 0},
        {"effect remembered, never seen", kEffect, kB, 0, 0},
        {"projectile remembered", kProjectile, kB, 0, 1},
    };
    // Only what is drawn changes: never the game-state checksum.
    auto visible = [](DCB* o, int firstTime) {
        uint32_t checksum = dcbs_ComputeChecksum();
        int shown = dcb_IsVisibleThroughFog(o, firstTime);
        EXPECT_EQ(dcbs_ComputeChecksum(), checksum);
        return shown;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DCB* o = Make(c.def, c.at[0], c.at[1], 2);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(visible(o, c.firstTime), c.shown);
        dcbs_RemoveDCB(o);
    }

    // A unit's emitters stop out of sight and run again in it.
    DCB* unit = Make(kTroop, kC[0], kC[1], 2);
    EXPECT_FALSE(visible(unit, 0));
    EXPECT_EQ(dcbs_GetVisual(unit)->emittersHidden, 1);
    unit->x = (int32_t)(kA[0] * 65536.0f), unit->y = (int32_t)(kA[1] * 65536.0f);
    EXPECT_TRUE(visible(unit, 0));
    EXPECT_EQ(dcbs_GetVisual(unit)->emittersHidden, 0);

    // Buildings and effects once seen stay drawn under remembered fog.
    for (int def : {kBuilding, kEffect}) {
        SCOPED_TRACE(def);
        DCB* o = Make(def, kB[0], kB[1], 2);
        EXPECT_FALSE(visible(o, 0));
        o->x = (int32_t)(kA[0] * 65536.0f), o->y = (int32_t)(kA[1] * 65536.0f);
        EXPECT_TRUE(visible(o, 0));
        o->x = (int32_t)(kB[0] * 65536.0f), o->y = (int32_t)(kB[1] * 65536.0f);
        EXPECT_TRUE(visible(o, 0));
    }

    // Without a fog map every cell counts as the rim: units are not drawn
    // and buildings are, once drawn before.
    fow_FreeMap();
    EXPECT_FALSE(visible(unit, 0));
    DCB* hall = Make(kBuilding, kA[0], kA[1], 2);
    EXPECT_FALSE(visible(hall, 1));
    EXPECT_TRUE(visible(hall, 0));
}

TEST_F(FogTest, LocalTeamNeverReachesTheChecksum) {
    auto run = [this](int localTeam, std::vector<uint32_t>* sums, std::vector<int>* fog, std::vector<float>* alpha) {
        dcbs_RemoveAllDCBs();
        dcbs_ResetIDs();
        dcbs_SetGameFrame(0);
        rand_Seed(1, 1);
        fow_FreeMap();
        ASSERT_TRUE(fow_Init());
        ASSERT_TRUE(fow_CreateMap(kW, kH));
        dcbs_SetLocalTeam(localTeam);
        const ObjDef* seerDef = WithFlags(0, kTroop, OBJDEF_SEE_INVISIBLE | OBJDEF_DETECT_TRAPS);
        const ObjDef* trapDef = WithFlags(1, kBuilding, 0, 539);
        for (int team = 1; team <= 2; team++) {
            DCB* seer = MakeFrom(seerDef, 2.5f + 6 * (team - 1), 3.5f, team);
            seer->extra->sightRange = 3;
            DCB* sneak = Make(kTroop, 3.5f + 6 * (team - 1), 6.5f, team);
            sneak->flags |= DCBF_INVISIBLE;
            MakeFrom(trapDef, 4.5f + 6 * (team - 1), 8.5f, team);
        }
        for (int f = 0; f < 120; f++) {
            RunFrames(1);
            sums->push_back(dcbs_ComputeChecksum());
        }
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) fog->push_back(fow_GetCell(x, y));
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++)
            if (dcbs_GetData()->slots[i].kind) alpha->push_back(dcbs_GetData()->slots[i].fade);
    };
    std::vector<uint32_t> sums1, sums2;
    std::vector<int> fog1, fog2;
    std::vector<float> alpha1, alpha2;
    run(1, &sums1, &fog1, &alpha1);
    run(2, &sums2, &fog2, &alpha2);
    EXPECT_EQ(sums1, sums2);
    EXPECT_NE(fog1, fog2);
    EXPECT_NE(alpha1, alpha2);
}

}  // namespace
