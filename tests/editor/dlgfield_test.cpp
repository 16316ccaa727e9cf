// Dialog fields through their shared buffer, the water tool's wheel and the
// point table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/dlgfield.h"
#include "editor/point.h"
#include "editor/waterwnd.h"
#include "platform/win32/windlg.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

constexpr int kField = 1200;
const DialogItem kItems[] = {{"EDIT", "", kField, 4, 4, 60, 12, WS_TABSTOP}};
// The id 9102 has to match the one SetUp passes to CreateDialogParam, and the closing 1 is the
// number of entries in kItems.
const DialogTemplate kDialog = {9102, "Fields", 0, 0, 0, 80, 30, kItems, 1};
INT_PTR Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class DlgFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        windlg_RegisterTemplate(&kDialog);
        dialog = CreateDialogParam(nullptr, MAKEINTRESOURCE(9102), nullptr, Proc, 0);
        // A fatal failure here skips the test body, so no test runs against a null dialog.
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { winuser_Shutdown(); }
    std::string Text() {
        // Larger than the shared buffer, so when a long text comes back cut, the cut was not made
        // by this read.
        char text[2048] = "";
        GetDlgItemText(dialog, kField, text, sizeof text);
        return text;
    }
    HWND dialog = nullptr;
};

TEST_F(DlgFieldTest, NumbersAreReadFromTheFieldsLeadingDigits) {
    struct Case {
        const char* text;
        int integer;
        double number;
    } cases[] = {
        {"12abc", 12, 12.0}, {"", 0, 0.0},    {"0.35", 0, 0.35},   {"-7", -7, -7.0},
        {"  42", 42, 42.0},  {"abc", 0, 0.0}, {"3.9e1x", 3, 39.0}, {"99999999999", 0x7FFFFFFF, 99999999999.0},
    };
    // The integer stops at the first character that is no digit, so "3.9e1x" gives 3, while the
    // float reading takes the exponent too and gives 39. Eleven nines do not fit an int and come
    // back as its largest value.
    for (const Case& c : cases) {
        SetDlgItemText(dialog, kField, c.text);
        EXPECT_EQ(dlgfield_GetInt(dialog, kField), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(dlgfield_GetFloat(dialog, kField), c.number) << c.text;
    }
}

TEST_F(DlgFieldTest, NumbersAreWrittenThroughTheSharedBuffer) {
    EXPECT_TRUE(dlgfield_SetFloat(dialog, kField, 2.0));
    EXPECT_EQ(Text(), "2.00");
    EXPECT_TRUE(dlgfield_SetInt(dialog, kField, -15));
    EXPECT_EQ(Text(), "-15");
    EXPECT_TRUE(dlgfield_SetTextf(dialog, kField, "%d x %d", 64, 96));
    EXPECT_EQ(Text(), "64 x 96");
    // Formatting never writes past the buffer: a longer text is cut at 1,023.
    std::string longText(3000, 'w');
    EXPECT_TRUE(dlgfield_SetTextf(dialog, kField, "%s", longText.c_str()));
    EXPECT_EQ(strlen(dlgfield_GetBuffer()), (size_t)DLGFIELD_BUFFER_SIZE - 1);
    EXPECT_EQ(Text(), longText.substr(0, DLGFIELD_BUFFER_SIZE - 1));
    // Reading a field longer than the buffer stops at it too.
    SetDlgItemText(dialog, kField, ("7" + longText).c_str());
    EXPECT_EQ(dlgfield_GetInt(dialog, kField), 7);
    EXPECT_EQ(strlen(dlgfield_GetBuffer()), (size_t)DLGFIELD_BUFFER_SIZE - 1);
    // Without a dialog nothing is written.
    EXPECT_FALSE(dlgfield_SetInt(nullptr, kField, 3));
    // Zero also shows that the 7 read from the real dialog is not handed out again.
    EXPECT_EQ(dlgfield_GetInt(nullptr, kField), 0);
}

TEST(DlgFieldWheel, TurnsTheWaterRotationInModeThreeOnly) {
    struct Case {
        int mode, from, delta, to;
    } cases[] = {
        {3, 357, 120, 2}, {3, 3, -120, 358},  {3, 0, -1, 355}, {3, 355, 1, 0},
        {3, 90, 240, 95}, {2, 357, 120, 357}, {0, 3, -120, 3},
    };
    // Only the sign of the delta counts: 120, 240 and 1 each turn by 5 degrees. The result wraps
    // into 0 to 359: 357 + 5 = 362 gives 2, and 3 - 5 = -2 gives 358.
    for (const Case& c : cases) {
        waterwnd_SetMode(c.mode);
        waterwnd_SetRotation(c.from);
        dlgfield_MouseWheelRotation(c.delta);
        EXPECT_EQ(waterwnd_GetRotation(), c.to) << c.mode << " " << c.from << " " << c.delta;
    }
    // The mode outlives the test, so it is put back to 0 for whatever runs next.
    waterwnd_SetMode(0);
}

TEST(PointTable, AddRemoveAndAFullTable) {
    ReportCapture capture;
    PointTable table;
    point_RemoveAll(&table);
    EXPECT_EQ(point_CountUsed(&table), 0);
    // Slots are handed out in rising order. An assert, because the checks below need a full table.
    for (int i = 0; i < POINT_TABLE_SIZE; i++) ASSERT_EQ(point_Add(&table, i, 2 * i, 3 * i), i);
    EXPECT_EQ(point_CountUsed(&table), POINT_TABLE_SIZE);
    EXPECT_FALSE(capture.SawAny());
    // The 101st: reported, nothing stored, entry 0 as it was.
    EXPECT_EQ(point_Add(&table, 77, 77, 77), -1);
    EXPECT_TRUE(capture.Saw("Max points exceeded", ERROR_LEVEL_WARNING));
    // Entry 0 was filled with zeros, so a 77 here would mean the refused point had landed in it.
    EXPECT_EQ(table.entries[0].value[0], 0);
    EXPECT_EQ(table.entries[0].value[1], 0);
    EXPECT_EQ(point_CountUsed(&table), POINT_TABLE_SIZE);

    // 100 is the first index past the end, and -1 is what a refused point_Add returns.
    for (int bad : {100, -1, 1000}) {
        // Without this, the report from the previous index would satisfy the check.
        capture.Forget();
        point_Remove(&table, bad);
        EXPECT_TRUE(capture.Saw("Bad remove", ERROR_LEVEL_WARNING)) << bad;
        EXPECT_EQ(point_CountUsed(&table), POINT_TABLE_SIZE);
    }
    point_Remove(&table, 42);
    EXPECT_EQ(point_CountUsed(&table), POINT_TABLE_SIZE - 1);
    // 42 is the only gap, so the search and the next add must both arrive at it.
    EXPECT_EQ(point_FindFree(&table), 42);
    EXPECT_EQ(point_Add(&table, 5, 6, 7), 42);
    // The first fill left 3 * 42 = 126 here, so 7 proves the slot was overwritten.
    EXPECT_EQ(table.entries[42].value[2], 7);
}

}  // namespace
