// Formations: the built headings, sectors, offsets, centres, the type
// setting, class ranks and the debugging pictures.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

class FormationTest : public ::testing::Test {
protected:
    void SetUp() override { formation_Init(); }
};

// Every heading of every type: all coordinates at least 0, and some slot at 0
// on each axis (the normalisation shifts by the smallest coordinate).
TEST_F(FormationTest, EveryHeadingIsShiftedToStartAtZero) {
    for (int t = 0; t < FORMATION_TYPES; t++)
        for (int h = 0; h < FORMATION_HEADINGS; h++) {
            float minX = 1e9f, minY = 1e9f;
            for (int s = 0; s < FORMATION_SLOTS; s++) {
                const FormationSlot* slot = formation_GetSlot(t, h, s);
                ASSERT_NE(slot, nullptr);
                minX = std::min(minX, slot->x);
                minY = std::min(minY, slot->y);
            }
            EXPECT_EQ(minX, 0.0f) << t << "/" << h;
            EXPECT_EQ(minY, 0.0f) << t << "/" << h;
        }
    EXPECT_EQ(formation_GetSlot(4, 0, 0), nullptr);
    EXPECT_EQ(formation_GetSlot(0, 8, 0), nullptr);
    EXPECT_EQ(formation_GetSlot(0, 0, 12), nullptr);
    EXPECT_EQ(formation_GetSlot(-1, 0, 0), nullptr);
}

// East of the row is north turned a quarter turn clockwise: (x, y) -> (y, -x),
// then shifted. North's first rank (-2.5..2.5, 1) becomes a column at x = 1
// running from y = 2.5 down to -2.5; shifted by (-1, -2.5) that is x = 2, y 5..0.
TEST_F(FormationTest, EastOfTheRowIsNorthTurnedAQuarterTurn) {
    const float northX[6] = {-2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f};
    for (int s = 0; s < 6; s++) {
        const FormationSlot* east = formation_GetSlot(FORMATION_ROW, HEADING_EAST, s);
        EXPECT_FLOAT_EQ(east->x, 2.0f) << s;               // y = 1 of north, + 1
        EXPECT_FLOAT_EQ(east->y, -northX[s] + 2.5f) << s;  // -x of north, + 2.5
        const FormationSlot* back = formation_GetSlot(FORMATION_ROW, HEADING_EAST, s + 6);
        EXPECT_FLOAT_EQ(back->x, 0.0f) << s;  // the second rank, y = -1 of north
    }
    // South is the half turn of north; west the three-quarter turn.
    const FormationSlot* south = formation_GetSlot(FORMATION_ROW, HEADING_SOUTH, 0);
    EXPECT_FLOAT_EQ(south->x, 5.0f);  // -(-2.5) shifted by 2.5
    EXPECT_FLOAT_EQ(south->y, 0.0f);  // -1 shifted by 1
    const FormationSlot* west = formation_GetSlot(FORMATION_ROW, HEADING_WEST, 0);
    EXPECT_FLOAT_EQ(west->x, 0.0f);  // -y = -1, shifted by 1
    EXPECT_FLOAT_EQ(west->y, 0.0f);  // x = -2.5, shifted by 2.5
    // Northeast's turns: southeast slot 0 of the files is (3, -2) shifted.
    const FormationSlot* se = formation_GetSlot(FORMATION_FILES, HEADING_SOUTHEAST, 0);
    EXPECT_FLOAT_EQ(se->x, 3.0f + 3.0f);
    EXPECT_FLOAT_EQ(se->y, -2.0f + 3.0f);
}

TEST_F(FormationTest, SectorBoundaries) {
    struct Case {
        uint32_t angle;
        int heading;
    } cases[] = {
        {0x00000000u, HEADING_EAST},      {0x0FFFFFFEu, HEADING_EAST},      {0x0FFFFFFFu, HEADING_NORTHEAST},
        {0x2FFFFFFCu, HEADING_NORTHEAST}, {0x2FFFFFFDu, HEADING_NORTH},     {0x40000000u, HEADING_NORTH},
        {0x4FFFFFFBu, HEADING_NORTHWEST}, {0x6FFFFFF9u, HEADING_WEST},      {0x80000000u, HEADING_WEST},
        {0x8FFFFFF7u, HEADING_SOUTHWEST}, {0xAFFFFFF5u, HEADING_SOUTH},     {0xC0000000u, HEADING_SOUTH},
        {0xCFFFFFF3u, HEADING_SOUTHEAST}, {0xEFFFFFF0u, HEADING_SOUTHEAST}, {0xEFFFFFF1u, HEADING_EAST},
        {0xFFFFFFFFu, HEADING_EAST},
    };
    for (const Case& c : cases) EXPECT_EQ(formation_GetHeading(c.angle), c.heading) << std::hex << c.angle;
}

TEST_F(FormationTest, SlotOffsets) {
    FormationOffset out[FORMATION_SLOTS + 2];
    // One unit centred on its own slot stands on the destination.
    ASSERT_EQ(formation_GetSlotOffsets(1, 3.0f, FORMATION_ROW, out, 0x40000000u, 1), 1);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 0);
    ASSERT_EQ(formation_GetSlotOffsets(1, 3.0f, FORMATION_ROW, out, 0x40000000u, 0), 1);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 0);

    // Row, north, two units: slots (0, 2) and (1, 2) after the shift; mean x
    // 0.5. Spacing 3: centre correction trunc(1.5) = 1, so x offsets -1 and 2.
    ASSERT_EQ(formation_GetSlotOffsets(2, 3.0f, FORMATION_ROW, out, 0x40000000u, 0), 2);
    EXPECT_EQ(out[0].x, 0 - 1);
    EXPECT_EQ(out[1].x, 3 - 1);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[1].y, 0);
    // Centred on the first slot instead.
    formation_GetSlotOffsets(2, 3.0f, FORMATION_ROW, out, 0x40000000u, 1);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].x, 3);

    // Counts are cut to the 12 slots; nothing for 0 or less.
    EXPECT_EQ(formation_GetSlotOffsets(14, 1.0f, FORMATION_BLOCK, out, 0, 0), FORMATION_SLOTS);
    EXPECT_EQ(formation_GetSlotOffsets(0, 1.0f, FORMATION_BLOCK, out, 0, 0), 0);
    EXPECT_EQ(formation_GetSlotOffsets(-3, 1.0f, FORMATION_BLOCK, out, 0, 0), 0);

    // A full block keeps its units apart: twelve different cells at spacing 1.
    formation_GetSlotOffsets(12, 1.0f, FORMATION_BLOCK, out, 0x40000000u, 0);
    for (int i = 0; i < 12; i++)
        for (int j = i + 1; j < 12; j++) EXPECT_FALSE(out[i].x == out[j].x && out[i].y == out[j].y) << i << " " << j;
}

TEST_F(FormationTest, TypeSettingDefaultsToRowWhenOutOfRange) {
    EXPECT_EQ(formation_GetFormationType(), FORMATION_BLOCK);
    testsupport::ReportCapture reports;
    formation_SetFormationType(FORMATION_COLUMN);
    EXPECT_EQ(formation_GetFormationType(), FORMATION_COLUMN);
    EXPECT_FALSE(reports.SawAny());
    formation_SetFormationType(7);
    EXPECT_EQ(formation_GetFormationType(), FORMATION_ROW);
    EXPECT_TRUE(reports.Saw("Formation type out of range, defaulting to row", ERROR_LEVEL_WARNING));
    EXPECT_EQ(reports.Reports().back().caption, "formation_SetFormationType");
    formation_SetFormationType(-1);
    EXPECT_EQ(formation_GetFormationType(), FORMATION_ROW);
}

TEST_F(FormationTest, CentreIsTheMeanOrTheFirstUnit) {
    DCB a = {}, b = {}, c = {};
    a.x = 10 << 16;
    a.y = 4 << 16;
    b.x = 20 << 16;
    b.y = 8 << 16;
    c.x = (16 << 16) + 0x8000;  // 16.5
    c.y = 0;
    DCB* units[3] = {&a, &b, &c};
    float x, y;
    formation_GetCentre(3, units, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 15.5f);
    EXPECT_FLOAT_EQ(y, 4.0f);
    formation_GetCentre(3, units, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_FLOAT_EQ(y, 4.0f);
    formation_GetCentre(0, units, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
}

TEST_F(FormationTest, ClassRanks) {
    DCBExtra extra = {};
    DCB unit = {};
    unit.extra = &extra;
    struct Case {
        int charclass, rank;
    } cases[] = {{0, 0},  {1, 2},  {2, 2},  {3, 3},  {4, 3},  {5, 4},  {6, 4},  {7, 2},  {8, 4},  {9, 1},
                 {10, 2}, {11, 2}, {12, 1}, {13, 3}, {14, 1}, {15, 4}, {16, 5}, {17, 6}, {18, 0}, {-1, 0}};
    for (const Case& c : cases) {
        extra.charclass = c.charclass;
        EXPECT_EQ(formation_GetClassRank(&unit), c.rank) << c.charclass;
    }
    EXPECT_EQ(formation_GetClassRank(nullptr), 0);
}

TEST_F(FormationTest, HeadingPicturesAreWrittenOnePerHeading) {
    testsupport::TempFolder folder("oru_formation");
    std::string pattern = folder.String();
    file_Init(nullptr);
    EXPECT_EQ(formation_WriteHeadingImages(FORMATION_ROW, pattern.c_str()), 8);
    for (const char* name : {"north", "northeast", "east", "southeast", "south", "southwest", "west", "northwest"}) {
        std::string path = pattern + "/" + name + ".tga";
        EXPECT_EQ(std::filesystem::file_size(path), 18u + 8u * 8u * 3u) << name;
    }
    EXPECT_EQ(formation_WriteHeadingImages(9, pattern.c_str()), 0);
    file_Shutdown();
}

}  // namespace
