// The map's build tree: the BuildTree dialog's boxes against the masks, the
// two buildings of megafaction 1 that an OK always forbids, Escape, and bits
// past the 13 slots that only an OK clears.
#include <gtest/gtest.h>

#include "editor/buildtreedlg.h"
#include "editor/teamedit.h"
#include "platform/win32/winuser.h"
#include "support/dialog_steps.h"
#include "support/report_capture.h"

namespace {

using testsupport::DialogSteps;
using testsupport::ReportCapture;

// Tests what the build tree dialog shows for a faction's mask and what it writes back. A set bit
// in a mask forbids the building in that slot, and its box shows unchecked. Each test queues a
// step for the dialog's id before calling buildtreedlg_Show, then uses Done to check that the step
// ran. The masks outlive a single showing, so the fixture resets them before and after each test.
class BuildTreeDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportCapture::Start();
        buildtreedlg_Reset();
    }
    void TearDown() override {
        buildtreedlg_Reset();
        winuser_Shutdown();
        ReportCapture::Stop();
    }
    // Ids run on by 13 per faction: Box(2, 12) is the first box plus 38, the last of 39.
    static int Box(int faction, int slot) { return BUILDTREEDLG_FIRST_BOX + 13 * faction + slot; }
};

TEST_F(BuildTreeDlgTest, ANewMapOffersEveryBuildingButTwoWhichOKForbids) {
    int checked = 0, disabled = 0;
    DialogSteps steps;
    steps.Then(BUILDTREEDLG_ID, [&](HWND dialog) {
        for (int f = 0; f < 3; f++)
            for (int b = 0; b < 13; b++) {
                checked += IsDlgButtonChecked(dialog, Box(f, b)) == BST_CHECKED;
                disabled += !IsWindowEnabled(GetDlgItem(dialog, Box(f, b)));
            }
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1268), (UINT)BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 1269), (UINT)BST_UNCHECKED);
        windlg_UserClick(GetDlgItem(dialog, IDOK));
    });
    buildtreedlg_Show(nullptr);
    EXPECT_TRUE(steps.Done());
    // 3 factions of 13 slots make 39 boxes, less the two unchecked ones.
    EXPECT_EQ(checked, 37);
    EXPECT_EQ(disabled, 2);
    EXPECT_EQ(buildtreedlg_GetMask(0), (1u << 10) | (1u << 11));
    EXPECT_EQ(buildtreedlg_GetMask(1), 0u);
    EXPECT_EQ(buildtreedlg_GetMask(2), 0u);
    // The record the writer takes holds megafaction 1's mask second, after the unused first.
    EXPECT_EQ(buildtreedlg_GetRecord()->buildingMasks[0], 0u);
    EXPECT_EQ(buildtreedlg_GetRecord()->buildingMasks[1], (1u << 10) | (1u << 11));
    EXPECT_EQ(teamedit_GetBuildMask(0), buildtreedlg_GetMask(0));
}

TEST_F(BuildTreeDlgTest, EscapeKeepsTheMasksAndHighBitsStayUntilOK) {
    // Bit 1 lies within slots 0 to 12; bits 16 to 31 have no box.
    buildtreedlg_SetMask(1, 0xFFFF0002u);
    buildtreedlg_SetMask(2, 1u << 12);
    // Cancel must come first: it leaves the masks alone, so both passes open on the same boxes.
    // After an OK, Box(2, 3) would start unchecked and the click would allow it again.
    for (const int answer : {IDCANCEL, IDOK}) {
        DialogSteps steps;
        steps.Then(BUILDTREEDLG_ID, [&](HWND dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, Box(1, 1)), (UINT)BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, Box(1, 0)), (UINT)BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, Box(2, 12)), (UINT)BST_UNCHECKED);
            windlg_UserClick(GetDlgItem(dialog, Box(2, 3)));  // unchecked: forbidden on OK
            SendMessage(dialog, WM_COMMAND, (WPARAM)answer, 0);
        });
        buildtreedlg_Show(nullptr);
        EXPECT_TRUE(steps.Done());
        if (answer == IDCANCEL) {
            EXPECT_EQ(buildtreedlg_GetMask(1), 0xFFFF0002u);
            EXPECT_EQ(buildtreedlg_GetMask(2), 1u << 12);
            EXPECT_EQ(buildtreedlg_GetMask(0), 0u);
        }
    }
    EXPECT_EQ(buildtreedlg_GetMask(1), 0x2u);
    // Bit 12 was set beforehand and bit 3 comes from the click, giving 0x1008.
    EXPECT_EQ(buildtreedlg_GetMask(2), (1u << 12) | (1u << 3));
    EXPECT_EQ(buildtreedlg_GetMask(0), (1u << 10) | (1u << 11));
}

}  // namespace
