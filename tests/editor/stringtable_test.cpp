// The map's string table: ids, the block and the companion file, the
// reader's slots and bounds, and the two dialogs with their own clipboard,
// driven as a person would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/stringtable.h"
#include "editor/tabledlg.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "support/dialog_steps.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DialogSteps;
using testsupport::ReportCapture;
using testsupport::TempFolder;

// Drives the editor's string table first through its functions and then through its two dialogs.
// Direct tests add, insert, remove, write and read entries, and judge the result by the table's
// entries, the packed block and the file's bytes. Dialog tests queue one handler for each dialog
// expected to open; the modal call runs them in that order, so an entry handler runs while the
// list handler is still inside its double click. The table and the report capture are shared
// state, so the fixture sets both up before a test and clears them after it.
class StringTableTest : public ::testing::Test {
protected:
    // Capture starts first so that reports raised while the file layer and the table start are
    // kept too; TearDown undoes the steps in reverse order.
    void SetUp() override {
        ReportCapture::Start();
        file_Init(nullptr);
        stringtable_Init();
    }
    void TearDown() override {
        stringtable_Reset();
        winuser_Shutdown();
        file_Shutdown();
        ReportCapture::Stop();
    }
    // Reads text as if it were a whole file. The reader takes a writable buffer, so it gets a copy
    // with one zero byte beyond the size it is told. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    static void Read(const std::string& text) {
        std::string copy = text;
        copy.push_back(0);
        ASSERT_TRUE(stringtable_ReadTabBuffer(copy.data(), (int)text.size()));
    }
    // The block must be rebuilt before it is fetched, or later edits would not be in it. It has
    // zero bytes inside, so the string is made from the size and not from the first terminator.
    static std::string Block() {
        stringtable_BuildBlock();
        int size = 0;
        const uint8_t* block = stringtable_GetBlock(&size);
        return block ? std::string((const char*)block, (size_t)size) : std::string("(none)");
    }
    static std::string Row(HWND dialog, int row) {
        // LB_GETTEXT is given no buffer length, so the buffer has to hold the longest row: a text
        // of 2,047 characters and its id in front.
        char text[4096] = "";
        SendDlgItemMessage(dialog, STRINGTABLE_LIST, LB_GETTEXT, (WPARAM)row, (LPARAM)text);
        return text;
    }
    static int Rows(HWND dialog) { return (int)SendDlgItemMessage(dialog, STRINGTABLE_LIST, LB_GETCOUNT, 0, 0); }
    static std::string Text(int index) {
        const StringTableEntry* e = stringtable_GetEntry(index);
        return e ? e->text : "(none)";
    }
};

TEST_F(StringTableTest, IdsBlocksAndFilesAgree) {
    TempFolder folder("st");
    const std::string path = folder / "st.tab";
    // An empty table still has a block: the four zero bytes of the id 0 that ends the list.
    EXPECT_EQ(Block(), std::string(4, '\0'));
    ASSERT_TRUE(stringtable_WriteTab(path.c_str()));
    std::ifstream empty(path, std::ios::binary);
    EXPECT_EQ(empty.peek(), EOF);

    for (int id = 1; id <= 3; id++) EXPECT_EQ(stringtable_AddString(("t" + std::to_string(id)).c_str()), id);
    EXPECT_TRUE(stringtable_RemoveString(3));
    // The next id is one above the highest in use. With 1 and 2 left it is 3, and once 2 is gone
    // it is 2 again.
    EXPECT_EQ(stringtable_NextId(), 3);
    EXPECT_TRUE(stringtable_RemoveString(2));
    EXPECT_EQ(stringtable_AddString("x"), 2);
    // Inserting sets the position only; the id still comes from the highest in use. An index past
    // the end, such as 99, appends.
    EXPECT_EQ(stringtable_InsertString(0, "first"), 3);
    EXPECT_EQ(stringtable_InsertString(99, "last"), 4);
    // Four-byte ids, low byte first, in table order and closed by an id of 0, then the texts in
    // the same order, each with its zero. That is 20 bytes of ids and 16 of text; sizeof counts
    // the literal's own final zero, which ends "last".
    const char expected[] = "\x03\0\0\0\x01\0\0\0\x02\0\0\0\x04\0\0\0\0\0\0\0first\0t1\0x\0last";
    EXPECT_EQ(Block(), std::string(expected, sizeof expected));
    ASSERT_TRUE(stringtable_WriteTab(path.c_str()));
    std::stringstream written;
    written << std::ifstream(path, std::ios::binary).rdbuf();
    // Lines end in \r\n, and the equal block after the read below shows that the \r does not stay
    // in the texts.
    EXPECT_EQ(written.str(), "3\tfirst\r\n1\tt1\r\n2\tx\r\n4\tlast\r\n");

    // Read back into an empty table: the same entries.
    stringtable_Reset();
    ASSERT_TRUE(stringtable_ReadTab(path.c_str()));
    EXPECT_EQ(Block(), std::string(expected, sizeof expected));
    EXPECT_FALSE(stringtable_ReadTab(std::string(folder / "none.tab").c_str()));
}

TEST_F(StringTableTest, TheReaderKeepsSlotsCutsTextsAndBoundsTheTable) {
    // An empty line takes no slot (an id 0 would end the game's list there);
    // an id alone has an empty text; a tab ends the text.
    Read("4\tfour\n\n7\n8\tleft\tright\n");
    // Four lines give three entries, so the entry index is not the line number once a line is
    // empty.
    ASSERT_EQ(stringtable_GetCount(), 3);
    EXPECT_EQ(stringtable_GetEntry(1)->id, 7);
    EXPECT_EQ(Text(1), "");
    EXPECT_EQ(stringtable_GetEntry(2)->id, 8);
    EXPECT_EQ(Text(2), "left");

    // 3,000 characters are cut to 2,047, added or read.
    stringtable_Reset();
    const std::string longText(3000, 'a');
    stringtable_AddString(longText.c_str());
    Read("1\t" + longText + "\n");
    EXPECT_EQ(Text(0).size(), 2047u);

    // Removing an id two entries share removes the first.
    stringtable_Reset();
    Read("5\tone\n5\ttwo\n");
    // Ids read from a file may repeat, because the reader takes them as they stand and does not
    // number them anew.
    EXPECT_TRUE(stringtable_RemoveString(5));
    EXPECT_EQ(Text(0), "two");

    // Ids that cannot be stored are skipped; lines past the table are counted once.
    stringtable_Reset();
    ReportCapture::Forget();
    std::string many = "0\tzero\n";
    // Two lines more than the table holds, after a line with id 0. The id 0 line uses no slot, so
    // ids from 1 up to STRINGTABLE_ENTRIES fit exactly and the last two are left over.
    for (int i = 1; i <= STRINGTABLE_ENTRIES + 2; i++) many += std::to_string(i) + "\tt\n";
    Read(many);
    EXPECT_EQ(stringtable_GetCount(), STRINGTABLE_ENTRIES);
    EXPECT_EQ(stringtable_GetEntry(0)->id, 1);
    EXPECT_EQ(ReportCapture::Count("is skipped"), 1);
    EXPECT_EQ(ReportCapture::Count("2 lines past"), 1);
    ReportCapture::Forget();
    EXPECT_EQ(stringtable_AddString("more"), 0);
    // A full table gives 0, which is never a valid id, and an insert reports with the same words
    // as an add, hence two reports.
    EXPECT_EQ(stringtable_InsertString(3, "more"), 0);
    EXPECT_EQ(ReportCapture::Count("stringtable_AddString(): slist blown!"), 2);
}

TEST_F(StringTableTest, TheDialogEditsCutsCopiesAndPastesWithNewIds) {
    stringtable_AddString("alpha");
    stringtable_AddString("");
    DialogSteps steps;
    steps
        .Then(STRINGTABLE_DLG_LIST,
              [](HWND dialog) {
                  EXPECT_EQ(Row(dialog, 0), "   1 - alpha");
                  EXPECT_EQ(Row(dialog, 1), "   2 - <<< Blank >>>");
                  EXPECT_EQ(Rows(dialog), 3);
                  HWND list = GetDlgItem(dialog, STRINGTABLE_LIST);
                  windlg_UserDoubleClick(list, 2);  // new entry, cancelled
                  EXPECT_EQ(stringtable_GetCount(), 2);
                  windlg_UserDoubleClick(list, 2);  // new entry, kept
                  // The cancelled entry used up no id, so this one is 3. The tab typed into it
                  // shows as a space.
                  EXPECT_EQ(Row(dialog, 2), "   3 - said \"hi\" twice");
                  windlg_UserDoubleClick(list, 0);  // an entry: 2,046 characters at most
                  windlg_UserSelect(list, 0);
                  windlg_UserClick(GetDlgItem(dialog, STRINGTABLE_CUT));
                  // The cut takes the count from three to two and leaves ids 2 and 3, with the
                  // new-entry row now at index 2.
                  EXPECT_EQ(stringtable_GetCount(), 2);
                  EXPECT_EQ(stringtable_GetClipboard()[0], 'b');
                  // A paste goes in before the selected row: the order becomes 2, 4, 3. Id 1 is
                  // free again but is not used, since 3 is the highest.
                  windlg_UserSelect(list, 1);
                  windlg_UserClick(GetDlgItem(dialog, STRINGTABLE_PASTE));
                  windlg_UserSelect(list, 3);  // the new-entry row: a paste appends
                  windlg_UserClick(GetDlgItem(dialog, STRINGTABLE_PASTE));
                  windlg_UserSelect(list, 0);
                  windlg_UserClick(GetDlgItem(dialog, STRINGTABLE_COPY));
                  // Row 0 is the blank entry, so copying it replaces the long text with an empty
                  // one.
                  EXPECT_STREQ(stringtable_GetClipboard(), "");
                  // Neither Cancel nor the close box ends the dialog.
                  SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                  SendMessage(dialog, WM_CLOSE, 0, 0);
                  EXPECT_FALSE(windlg_IsEnded(dialog));
                  windlg_UserClick(GetDlgItem(dialog, IDOK));
              })
        .Then(STRINGTABLE_DLG_ENTRY,
              [](HWND dialog) {
                  windlg_UserType(GetDlgItem(dialog, STRINGTABLE_EDIT), "gone");
                  windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
              })
        .Then(STRINGTABLE_DLG_ENTRY,
              [](HWND dialog) {
                  char label[64] = "";
                  GetDlgItemText(dialog, STRINGTABLE_LABEL, label, sizeof label);
                  // Only the part from the colon on is compared: the id the entry will get if it
                  // is kept.
                  EXPECT_STREQ(strchr(label, ':'), ": 3");
                  windlg_UserType(GetDlgItem(dialog, STRINGTABLE_EDIT), "said \"hi\"\ttwice");
                  windlg_UserClick(GetDlgItem(dialog, IDOK));
              })
        .Then(STRINGTABLE_DLG_ENTRY, [](HWND dialog) {
            windlg_UserType(GetDlgItem(dialog, STRINGTABLE_EDIT), ("b" + std::string(2999, 'c')).c_str());
            windlg_UserClick(GetDlgItem(dialog, IDOK));
        });
    // Returns when the list handler presses OK. Done then tells whether every queued handler had
    // its dialog.
    stringtable_Show(nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(steps.Unexpected(), 0);
    // The cut text came back twice, each time under a new id.
    ASSERT_EQ(stringtable_GetCount(), 4);
    EXPECT_EQ(stringtable_GetEntry(0)->id, 2);
    EXPECT_EQ(stringtable_GetEntry(1)->id, 4);
    // Typing stops one character short of the 2,047 that an added or read text may have.
    EXPECT_EQ(Text(1).size(), 2046u);
    EXPECT_EQ(stringtable_GetEntry(2)->id, 3);
    EXPECT_EQ(stringtable_GetEntry(3)->id, 5);
    EXPECT_EQ(Text(3), Text(1));
}

TEST_F(StringTableTest, AFullTableHasNoNewEntryRowAndItsLastRowIsEdited) {
    for (int i = 0; i < STRINGTABLE_ENTRIES; i++) stringtable_AddString("t");
    DialogSteps steps;
    steps
        .Then(STRINGTABLE_DLG_LIST,
              [](HWND dialog) {
                  // With no room for another entry the extra row is left out, so the last index is
                  // a real entry and a double click there edits it.
                  EXPECT_EQ(Rows(dialog), STRINGTABLE_ENTRIES);
                  windlg_UserDoubleClick(GetDlgItem(dialog, STRINGTABLE_LIST), STRINGTABLE_ENTRIES - 1);
                  windlg_UserSelect(GetDlgItem(dialog, STRINGTABLE_LIST), 0);
                  windlg_UserClick(GetDlgItem(dialog, STRINGTABLE_PASTE));  // full: nothing
                  windlg_UserClick(GetDlgItem(dialog, IDOK));
              })
        .Then(STRINGTABLE_DLG_ENTRY, [](HWND dialog) {
            windlg_UserType(GetDlgItem(dialog, STRINGTABLE_EDIT), "the last");
            windlg_UserClick(GetDlgItem(dialog, IDOK));
        });
    stringtable_Show(nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(stringtable_GetCount(), STRINGTABLE_ENTRIES);
    EXPECT_EQ(Text(STRINGTABLE_ENTRIES - 1), "the last");
    // Row 0 was selected for the paste; its id is still 1, so nothing was put in front of it.
    EXPECT_EQ(stringtable_GetEntry(0)->id, 1);
}

}  // namespace
