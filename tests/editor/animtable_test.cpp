// The map's animation table: ids and the export block, and its two dialogs
// with the folder browser answered in the test, over an animations folder of
// the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/animtable.h"
#include "editor/tabledlg.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "support/dialog_steps.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DialogSteps;
using testsupport::ReportCapture;
using testsupport::TempFolder;

// Shared by the whole file and written by RecordBox. SetUp empties it and the dialogs test does so
// again before its second run, so a count means the boxes since the last clear.
std::vector<std::string> boxes;
// Takes the place of the message box and answers OK at once, so a refusal doesn't hold up a
// scripted dialog. A null text is kept as an empty string, so the box still counts.
int RecordBox(HWND, const char* text, const char*, UINT) {
    boxes.push_back(text ? text : "");
    return IDOK;
}

// The folder browser's answer: a path (relative ones lie in the folder shown), or Cancel.
struct BrowserAnswer {
    // AnswerBrowser passes on a pointer into this string, so it may change only between Browse
    // clicks, not while a pick is being handled.
    std::string path;
    bool ok = true;
    std::string title, folder;
    bool showFiles = false;
};
// A step sets the path before it clicks Browse. Title, folder and showFiles are overwritten by
// each call, so checks made after a run see the last browser shown.
BrowserAnswer answer;
// Copies what the browser was asked to show before filling in the answer, so the test can check
// the request as well as the outcome.
void AnswerBrowser(CommonDialogScreen* screen, void*) {
    answer.title = screen->title ? screen->title : "";
    answer.folder = screen->folder ? screen->folder : "";
    answer.showFiles = screen->showFiles;
    screen->ok = answer.ok;
    screen->pathCount = 1;
    screen->paths[0] = answer.path.c_str();
}

class AnimTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture starts first and TearDown stops it last, so reports made during setup and
        // shutdown fall inside it.
        ReportCapture::Start();
        file_Init(nullptr);
        animtable_Init();
        boxes.clear();
        tabledlg_SetHost(nullptr, RecordBox);
        wincommdlg_SetDriver(AnswerBrowser, nullptr);
        ASSERT_TRUE(
            testsupport::LoadTexts({{1542, "Choose an animation"}, {1544, "%s is no animation of this folder"}}));
    }
    void TearDown() override {
        animtable_Reset();
        wincommdlg_SetDriver(nullptr, nullptr);
        tabledlg_SetHost(nullptr, nullptr);
        winuser_Shutdown();
        text_Shutdown();
        file_Shutdown();
        ReportCapture::Stop();
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, ANIMTABLE_LISTVIEW); }
    // Row goes in the message's WPARAM, the column in iSubItem. The buffer starts empty, so a cell
    // that yields nothing reads as "".
    static std::string Cell(HWND dialog, int row, int column) {
        char text[600] = "";
        LVITEM item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessage(List(dialog), LVM_GETITEMTEXT, (WPARAM)row, (LPARAM)&item);
        return text;
    }
};

// The same file added twice gets two ids, 1 and 2. Removing id 1 doesn't free its number while
// higher ones are in use: the next id is 4.
TEST_F(AnimTableTest, IdsAndTheBlockKeepEachEntrysOwnNumber) {
    EXPECT_EQ(animtable_AddAnim("walk.gr2"), 1);
    EXPECT_EQ(animtable_AddAnim("walk.gr2"), 2);
    EXPECT_EQ(animtable_InsertAnim(-1, "sub\\run.gr2"), 3);
    EXPECT_TRUE(animtable_RemoveAnim(1));
    EXPECT_EQ(animtable_NextId(), 4);
    // The insert at -1 put id 3 ahead of id 2, so once id 1 is gone, id 2 stands at index 1.
    EXPECT_EQ(animtable_FindIndex(2), 1);
    EXPECT_STREQ(animtable_GetFile(3), "sub\\run.gr2");
    EXPECT_EQ(animtable_GetFile(1), nullptr);
    animtable_BuildBlock();
    int size = 0;
    const uint8_t* block = animtable_GetBlock(&size);
    // Little-endian ids 3 and 2 in list order, a zero id that ends them, then the file names in
    // the same order, each with its NUL. That is 12 + 12 + 9 = 33 bytes; sizeof counts the last
    // NUL too.
    const char expected[] = "\x03\0\0\0\x02\0\0\0\0\0\0\0sub\\run.gr2\0walk.gr2";
    ASSERT_NE(block, nullptr);
    // Both strings are built with a length, because a C string comparison would stop at the first
    // zero byte.
    EXPECT_EQ(std::string((const char*)block, (size_t)size), std::string(expected, sizeof expected));

    animtable_Reset();
    animtable_BuildBlock();
    // An empty table still gives a block, which starts with the zero id that ends the list.
    EXPECT_EQ(std::string((const char*)animtable_GetBlock(&size), 4), std::string(4, '\0'));
    for (int i = 0; i < ANIMTABLE_ENTRIES; i++) animtable_AddAnim("a.gr2");
    // Ids start at 1, which leaves 0 to mean that the table is full. Adding and inserting both
    // report an error then and leave the count as it was.
    EXPECT_EQ(animtable_AddAnim("b.gr2"), 0);
    EXPECT_EQ(animtable_InsertAnim(3, "b.gr2"), 0);
    EXPECT_TRUE(ReportCapture::Saw("animtable_AddAnim(): alist blown!", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(ReportCapture::Saw("animtable_InsertAnim(): alist blown!", ERROR_LEVEL_ERROR));
    EXPECT_EQ(animtable_GetCount(), ANIMTABLE_ENTRIES);
}

TEST_F(AnimTableTest, TheDialogsPickFilesBelowTheAnimationsFolderOnly) {
    TempFolder folder("anim");
    ASSERT_TRUE(folder.Enter());
    namespace fs = std::filesystem;
    fs::create_directories("animations/sub");
    fs::create_directories("other");
    for (const char* f : {"animations/sub/wave.gr2", "animations/WALK.GR2", "animations/run.gr2", "other/far.gr2"})
        std::ofstream(f) << "x";
    // The canonical path resolves links in the temporary folder's own path, so it can be compared
    // with the folder the browser is given.
    const std::string animations = fs::canonical("animations").string();

    animtable_AddAnim("");  // an entry without a file yet
    animtable_SetName(0, "Old \"one\"\t", ANIMTABLE_NAME_LIMIT);
    std::string noFile;
    // The three entry steps are used in the order in which the list step opens entries: new,
    // existing, new. Each double click returns only when its entry dialog has closed, so the list
    // step can check the result on its next line.
    DialogSteps steps;
    steps
        .Then(ANIMTABLE_DLG_LIST,
              [&](HWND dialog) {
                  noFile = Cell(dialog, 0, 0);
                  // A new entry, cancelled after a pick: it goes again.
                  winlistview_UserDoubleClick(List(dialog), 1);
                  // Row 1 lies just past the only entry, so the double click there made a new one,
                  // and Cancel brought the count back from 2 to 1.
                  EXPECT_EQ(animtable_GetCount(), 1);
                  // The entry that exists keeps what Browse picked before Cancel.
                  winlistview_UserDoubleClick(List(dialog), 0);
                  // A new entry named and given a file.
                  winlistview_UserDoubleClick(List(dialog), 1);
                  EXPECT_EQ(Cell(dialog, 1, 0), "Run");
                  EXPECT_EQ(Cell(dialog, 1, 1), "run.gr2");
                  windlg_UserClick(GetDlgItem(dialog, IDOK));
              })
        .Then(ANIMTABLE_DLG_ENTRY,
              [&](HWND dialog) {
                  answer.path = "run.gr2";
                  windlg_UserClick(GetDlgItem(dialog, ANIMTABLE_BROWSE));
                  windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
              })
        .Then(ANIMTABLE_DLG_ENTRY,
              [&](HWND dialog) {
                  answer.path = "WALK.GR2";  // upper case: refused
                  windlg_UserClick(GetDlgItem(dialog, ANIMTABLE_BROWSE));
                  // A refused pick leaves 0 as the picker's result, and the entry dialog stays
                  // open for the next try.
                  EXPECT_EQ(animtable_GetPickerResult(), 0);
                  answer.path = "sub/wave.gr2";
                  windlg_UserClick(GetDlgItem(dialog, ANIMTABLE_BROWSE));
                  char shown[64] = "";
                  GetDlgItemText(dialog, ANIMTABLE_FILE, shown, sizeof shown);
                  // The part below the animations folder is what is kept, with the forward slash
                  // turned into a backslash.
                  EXPECT_STREQ(shown, "sub\\wave.gr2");
                  windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
              })
        .Then(ANIMTABLE_DLG_ENTRY, [&](HWND dialog) {
            windlg_UserType(GetDlgItem(dialog, ANIMTABLE_NAME), "Run");
            windlg_UserClick(GetDlgItem(dialog, IDOK));  // no file: refused
            // OK without a file must leave the dialog open, or the Browse and OK that follow would
            // have nothing to act on.
            EXPECT_FALSE(windlg_IsEnded(dialog));
            answer.path = "run.gr2";
            windlg_UserClick(GetDlgItem(dialog, ANIMTABLE_BROWSE));
            windlg_UserClick(GetDlgItem(dialog, IDOK));
        });
    animtable_Show(nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(steps.Unexpected(), 0);
    // The id is padded to four characters, and nothing stands between the marks because the file
    // is empty.
    EXPECT_EQ(noFile, "   1 - <<<  >>>");
    EXPECT_EQ(answer.title, "Choose an animation");
    EXPECT_EQ(answer.folder, animations);
    EXPECT_TRUE(answer.showFiles);
    ASSERT_EQ(animtable_GetCount(), 2);
    EXPECT_STREQ(animtable_Get(0)->file, "sub\\wave.gr2");
    // Double quotes become single ones and the tab becomes a blank.
    EXPECT_STREQ(animtable_Get(0)->name, "Old 'one' ");
    EXPECT_EQ(animtable_Get(1)->id, 2);  // the cancelled entry's id was free again
    // The refusal names the path in the table's text.
    ASSERT_EQ(boxes.size(), 2u);
    // The box shows the full path as it was picked, forward slash included. The other box belongs
    // to the OK without a file.
    EXPECT_EQ(boxes[0], animations + "/WALK.GR2 is no animation of this folder");

    // Without an animations folder the browser shows everything; a file
    // outside where that folder would be is refused.
    fs::rename("animations", "moved");
    boxes.clear();
    DialogSteps outside;
    outside.Then(ANIMTABLE_DLG_LIST, [](HWND dialog) {
        winlistview_UserDoubleClick(List(dialog), 0);
        windlg_UserClick(GetDlgItem(dialog, IDOK));
    });
    outside.Then(ANIMTABLE_DLG_ENTRY, [&](HWND dialog) {
        // An absolute path, since a relative one would be taken as lying in the folder shown.
        answer.path = fs::absolute("other/far.gr2").string();
        windlg_UserClick(GetDlgItem(dialog, ANIMTABLE_BROWSE));
        windlg_UserClick(GetDlgItem(dialog, IDOK));
    });
    animtable_Show(nullptr);
    // The one box is for the refused pick. OK adds none, because the entry still has its earlier
    // file.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(animtable_Get(0)->file, "sub\\wave.gr2");
}

}  // namespace

namespace {

// The texts the tables fill as formats: exactly the expected markers, or
// the text as it stands.
TEST(TableDlgFormat, ATextWithOtherMarkersIsShownAsItStands) {
    struct Case {
        const char* text;
        // One letter for each marker the caller will fill: s goes with %s, i with %d.
        const char* signature;
        const char* shown;
    } cases[] = {
        {"%s is refused", "s", "walk.gr2 is refused"},
        {"100%% of %s", "s", "100% of walk.gr2"},
        {"%s is refused %d", "s", "%s is refused %d"},
        {"%n%s", "s", "%n%s"},
        {"Team %d", "i", "Team 7"},
        {"Team %s", "i", "Team %s"},
        {"Team %d of %d", "i", "Team %d of %d"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::LoadTexts({{1544, c.text}}));
        char out[64];
        // Both values are passed in every case and the signature decides which is used: "i" gives
        // 7 although the string comes first. A mismatched text must not reach the formatter, where
        // a stray %d or %n would take an argument of the wrong kind.
        tabledlg_FormatText(out, sizeof out, 1544, c.signature, "walk.gr2", 7);
        EXPECT_STREQ(out, c.shown) << c.text;
    }
    text_Shutdown();
}

}  // namespace
