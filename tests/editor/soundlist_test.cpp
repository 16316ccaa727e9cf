// The map's sound list: ids, the companion file and the export block in
// their exact bytes, the reader's bounds, and the three dialogs driven as a
// person would (the list, the entry and the audio browser over a folder of
// the test's own).
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/soundlist.h"
#include "editor/tabledlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/wintree.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "support/dialog_steps.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::DialogSteps;
using testsupport::ReportCapture;
using testsupport::TempFolder;

// Texts of the message boxes raised so far. The vector outlives each fixture object, so SetUp has
// to empty it before a test counts on its size.
std::vector<std::string> boxes;
// Takes the place of the message box through tabledlg_SetHost, so no dialog waits for a person. It
// answers IDOK each time and keeps a null text as an empty string.
int RecordBox(HWND, const char* text, const char*, UINT) {
    boxes.push_back(text ? text : "");
    return IDOK;
}

// Binary mode keeps each \r\n pair as it is on disk, which the byte comparisons depend on. A file
// that cannot be opened also gives an empty string, so a test for an empty file must check
// separately that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SoundListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Capture starts before the other set-up calls and stops after the last tear-down call, so
        // reports made while the file layer and the list start or end fall within it too.
        ReportCapture::Start();
        file_Init(nullptr);
        soundlist_Init();
        boxes.clear();
        tabledlg_SetHost(nullptr, RecordBox);
    }
    void TearDown() override {
        // The list and the message box function are process-wide, so both are put back here.
        // Otherwise the next test would begin with this one's entries.
        soundlist_Reset();
        tabledlg_SetHost(nullptr, nullptr);
        winuser_Shutdown();
        file_Shutdown();
        ReportCapture::Stop();
    }
    // Hands the reader a writable copy with a zero byte after the text; the size passed leaves
    // that byte out. A failed ASSERT returns from this helper only, so the calling test goes on.
    static void Read(const std::string& text) {
        std::string copy = text;
        copy.push_back(0);
        ASSERT_TRUE(soundlist_ReadTabBuffer(copy.data(), (int)text.size()));
    }
    // The block is built anew on each call, so the result reflects the entries as they are now.
    // "(none)" keeps a missing block apart from one that merely holds zero bytes.
    static std::string Block() {
        soundlist_BuildBlock();
        int size = 0;
        const uint8_t* block = soundlist_GetBlock(&size);
        return block ? std::string((const char*)block, (size_t)size) : std::string("(none)");
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, SOUNDLIST_LISTVIEW); }
    static int Rows(HWND dialog) { return (int)SendMessage(List(dialog), LVM_GETITEMCOUNT, 0, 0); }
    // The row travels in wParam and the column in iSubItem. The buffer starts empty, so a cell
    // that yields no text compares as "".
    static std::string Cell(HWND dialog, int row, int column) {
        char text[256] = "";
        LVITEM item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessage(List(dialog), LVM_GETITEMTEXT, (WPARAM)row, (LPARAM)&item);
        return text;
    }
};

TEST_F(SoundListTest, IdsAreTheHighestPlusOne) {
    // Each case starts from ids 1, 2 and 3. Removing 3 leaves 2 as the highest, so 3 is given out
    // again; removing 2 or 1 leaves 3 as the highest, so the next is 4 and the gap stays unfilled.
    struct Case {
        int removed, next;
    } cases[] = {{3, 3}, {2, 4}, {1, 4}};
    for (const Case& c : cases) {
        soundlist_Reset();
        EXPECT_EQ(soundlist_GetNextId(), 1);
        for (int id = 1; id <= 3; id++) EXPECT_EQ(soundlist_AddString("x.wav"), id);
        EXPECT_TRUE(soundlist_RemoveById(c.removed));
        EXPECT_FALSE(soundlist_RemoveById(c.removed));
        EXPECT_EQ(soundlist_GetNextId(), c.next) << "removed " << c.removed;
    }
    // Insertion moves the later entries down and still takes a new id.
    EXPECT_EQ(soundlist_InsertString(-5, "front.wav"), 4);
    EXPECT_EQ(soundlist_GetEntry(0)->id, 4);
    // The order is now 4, 2, 3, so id 2 has moved from index 0 to index 1. Callers must therefore
    // hold on to ids, not indexes, across an insertion.
    EXPECT_EQ(soundlist_FindIndex(2), 1);
    EXPECT_STREQ(soundlist_GetFile(4), "front.wav");
    // A null file name adds nothing and gives 0, which is never a valid id because ids start at 1.
    EXPECT_EQ(soundlist_AddString(nullptr), 0);
}

TEST_F(SoundListTest, TheBlockAndTheCompanionFileHoldExactlyTheEntries) {
    TempFolder folder("snd");
    // Two entries give 4 x 3 + 8 + 6 bytes and two lines.
    Read("5\tX\ta\\x.wav\r\n9\tY\ty.mp3\r\n");
    const std::string block = Block();
    // The ids come first as 4-byte little-endian numbers, 5 and 9, closed by an id of 0; the file
    // names follow in the same order, each with its zero byte. The names X and Y are not part of
    // the block. The literal's own closing zero, counted by sizeof, ends y.mp3.
    const char expected[] = "\x05\0\0\0\x09\0\0\0\0\0\0\0a\\x.wav\0y.mp3";
    EXPECT_EQ(block, std::string(expected, sizeof expected));
    EXPECT_EQ(block.size(), 26u);
    ASSERT_TRUE(soundlist_WriteTab(std::string(folder / "snd.tab").c_str()));
    EXPECT_EQ(Slurp(folder / "snd.tab"), "5\tX\ta\\x.wav\r\n9\tY\ty.mp3\r\n");

    // An empty list: the 4-byte block 0 and an empty file.
    soundlist_Reset();
    // With no entries only the closing id 0 remains, so a block exists even for an empty list.
    EXPECT_EQ(Block(), std::string(4, '\0'));
    ASSERT_TRUE(soundlist_WriteTab(std::string(folder / "snd.tab").c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder / "snd.tab"));
    EXPECT_EQ(Slurp(folder / "snd.tab"), "");
    // The writer does not create missing folders; it returns false instead.
    EXPECT_FALSE(soundlist_WriteTab((folder / "no such folder/snd.tab").c_str()));
}

TEST_F(SoundListTest, TheReaderKeepsEmptyFieldsAndBoundsLinesAndIds) {
    // An empty name stays empty, the file in its own place.
    Read("5\t\ta.wav\n6\tLoud\tb.wav\n");
    ASSERT_EQ(soundlist_GetCount(), 2);
    EXPECT_STREQ(soundlist_GetEntry(0)->name, "");
    EXPECT_STREQ(soundlist_GetEntry(0)->file, "a.wav");
    EXPECT_STREQ(soundlist_GetEntry(1)->name, "Loud");

    // A line whose id is not a number from 1 up takes no slot and is reported.
    soundlist_Reset();
    ReportCapture::Forget();
    // The four refused ids are zero, letters, a negative number and one too large for 32 bits. The
    // good line comes last, which shows that a refused line does not stop the reading and that 7
    // lands in slot 0.
    Read("0\tzero\tz.wav\nabc\tletters\tl.wav\n-4\tneg\tn.wav\n99999999999\tbig\tb.wav\n7\tkept\tk.wav\n");
    ASSERT_EQ(soundlist_GetCount(), 1);
    EXPECT_EQ(soundlist_GetEntry(0)->id, 7);
    EXPECT_EQ(ReportCapture::Count("is skipped"), 4);

    // More lines than slots: the list is filled and one report counts the rest.
    soundlist_Reset();
    ReportCapture::Forget();
    std::string many;
    // The ids run from 1 in line order, so slot i holds id i + 1. This lets the check on the last
    // slot prove that the first lines are kept and the three at the end dropped.
    for (int i = 1; i <= SOUNDLIST_ENTRIES + 3; i++) many += std::to_string(i) + "\tn\tf.wav\n";
    Read(many);
    EXPECT_EQ(soundlist_GetCount(), SOUNDLIST_ENTRIES);
    EXPECT_EQ(soundlist_GetEntry(SOUNDLIST_ENTRIES - 1)->id, SOUNDLIST_ENTRIES);
    EXPECT_EQ(ReportCapture::Count("3 lines past the 1024"), 1);

    // A full list refuses one more, at level 1, and changes nothing.
    ReportCapture::Forget();
    // Both ways of adding give 0 when the list is full. Inserting at the front must refuse before
    // it moves entries down, or the last one would be lost.
    EXPECT_EQ(soundlist_AddString("more.wav"), 0);
    EXPECT_EQ(soundlist_InsertString(0, "more.wav"), 0);
    EXPECT_TRUE(ReportCapture::Saw("soundlist_AddString(): slist blown!", ERROR_LEVEL_ERROR));
    EXPECT_EQ(soundlist_GetCount(), SOUNDLIST_ENTRIES);
}

TEST_F(SoundListTest, TheListDialogAddsEditsAndDeletesEntries) {
    soundlist_AddString("old.wav");
    soundlist_SetName(0, "Old");
    int rowsSeen = 0;
    std::string noFileRow;
    {
        // The new-entry row, and Cancel in the entry dialog: the list is as it was.
        DialogSteps steps;
        // The double click in the list's step opens the entry dialog, so the second step runs
        // inside the first and ends before the click returns. The checks after the click therefore
        // see the result of the entry dialog.
        steps
            .Then(SOUNDLIST_DLG_LIST,
                  [&](HWND dialog) {
                      rowsSeen = Rows(dialog);
                      EXPECT_EQ(Cell(dialog, 0, 0), "Old");
                      // The row after the last entry stands for a new entry, so the list shows one
                      // row more than soundlist_GetCount gives.
                      EXPECT_EQ(Cell(dialog, 1, 0), "<<  >>");
                      winlistview_UserDoubleClick(List(dialog), 1);
                      // Still one entry and the new-entry row: the entry begun by the double click
                      // is gone after Cancel. Had it stayed there would be three rows.
                      EXPECT_EQ(Rows(dialog), 2);
                      windlg_UserClick(GetDlgItem(dialog, IDOK));
                  })
            .Then(SOUNDLIST_DLG_ENTRY, [](HWND dialog) {
                windlg_UserType(GetDlgItem(dialog, SOUNDLIST_NAME), "Never");
                windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
            });
        soundlist_Show(nullptr);
        EXPECT_TRUE(steps.Done());
        EXPECT_EQ(steps.Unexpected(), 0);
    }
    EXPECT_EQ(rowsSeen, 2);
    EXPECT_EQ(soundlist_GetCount(), 1);

    {
        // A new entry refused without its file, then cancelled; then Delete
        // without a row, on the new-entry row and on the entry itself.
        DialogSteps steps;
        steps
            .Then(SOUNDLIST_DLG_LIST,
                  [&](HWND dialog) {
                      winlistview_UserDoubleClick(List(dialog), 1);
                      windlg_UserClick(GetDlgItem(dialog, SOUNDLIST_DELETE));
                      winlistview_UserClick(List(dialog), 1);
                      windlg_UserClick(GetDlgItem(dialog, SOUNDLIST_DELETE));
                      winlistview_UserClick(List(dialog), 0);
                      windlg_UserClick(GetDlgItem(dialog, SOUNDLIST_DELETE));
                      // Only the new-entry row is left, so the first two Delete clicks removed
                      // nothing and the third took the entry.
                      EXPECT_EQ(Rows(dialog), 1);
                      // Cancel in the list dialog does not bring a deleted entry back; the count
                      // is 0 after the dialog closes.
                      windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
                  })
            .Then(SOUNDLIST_DLG_ENTRY, [&](HWND dialog) {
                windlg_UserType(GetDlgItem(dialog, SOUNDLIST_NAME), "Tab\there");
                windlg_UserClick(GetDlgItem(dialog, IDOK));  // no file: refused
                EXPECT_FALSE(windlg_IsEnded(dialog));
                // A tab separates the fields of a line in the companion file, so one inside a name
                // becomes a space. The new entry already sits at index 1 while its dialog is open,
                // and takes the typed name even though OK was refused.
                EXPECT_STREQ(soundlist_GetEntry(1)->name, "Tab here");
                windlg_UserType(GetDlgItem(dialog, SOUNDLIST_NAME), "");
                windlg_UserClick(GetDlgItem(dialog, IDOK));  // no name: refused
                EXPECT_FALSE(windlg_IsEnded(dialog));
                windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
            });
        soundlist_Show(nullptr);
        EXPECT_TRUE(steps.Done());
    }
    // Counts the boxes of both openings of the dialog, since the vector is emptied only in SetUp.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(soundlist_GetCount(), 0);
}

TEST_F(SoundListTest, TheAudioBrowserListsTheFolderAndPicksAFile) {
    TempFolder folder("snd");
    // The paths below are relative, so the test's own folder has to be the current one before
    // anything is created.
    ASSERT_TRUE(folder.Enter());
    namespace fs = std::filesystem;
    fs::create_directories("audio/Voices/deep");
    // Two folders whose names differ only in case make one item.
    fs::create_directories("audio/Music");
    fs::create_directories("audio/MUSIC");
    std::ofstream("audio/Voices/hello.wav") << "x";
    std::ofstream("audio/Voices/deep/far.MP3") << "x";
    std::ofstream("audio/theme.mp3") << "x";
    std::ofstream("audio/notes.txt") << "x";
    // A link out of the audio folder is not followed.
    fs::create_directories("elsewhere");
    std::ofstream("elsewhere/secret.wav") << "x";
    // The target is made absolute because a relative one would be resolved from the audio folder
    // that holds the link, not from the current folder.
    fs::create_directory_symlink(fs::absolute("elsewhere"), "audio/out");
    // A folder deeper than a path of 259 characters is skipped, once reported.
    std::string deep = "audio/Deep";
    // "audio/Deep" has 10 characters and each step adds 2, so the path grows to 10 + 140 x 2 = 290
    // characters, past the limit of 259.
    for (int i = 0; i < 140; i++) deep += "/d";
    fs::create_directories(deep);
    std::ofstream(deep + "/lost.wav") << "x";

    soundlist_AddString("old.wav");
    soundlist_SetName(0, "Old");
    std::vector<std::string> top;
    int visibleDeepFiles = 0;
    DialogSteps steps;
    steps
        .Then(SOUNDLIST_DLG_LIST,
              [](HWND dialog) {
                  // Row 0 is the existing entry, not the new-entry row, so Cancel in the entry
                  // dialog has no new entry to take away.
                  winlistview_UserDoubleClick(List(dialog), 0);
                  windlg_UserClick(GetDlgItem(dialog, IDOK));
              })
        .Then(SOUNDLIST_DLG_ENTRY,
              [](HWND dialog) {
                  // The click returns only after the browser has closed, so the file field can be
                  // read at once. It holds the path below the audio folder, with a backslash
                  // between folder and file.
                  windlg_UserClick(GetDlgItem(dialog, SOUNDLIST_BROWSE));
                  char shown[256] = "";
                  GetDlgItemText(dialog, SOUNDLIST_FILE, shown, sizeof shown);
                  EXPECT_STREQ(shown, "Voices\\hello.wav");
                  // Cancel: the file chosen stays in the entry that existed.
                  windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
              })
        .Then(SOUNDLIST_DLG_BROWSE, [&](HWND dialog) {
            HWND tree = GetDlgItem(dialog, SOUNDLIST_TREE);
            HTREEITEM root = (HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
            HTREEITEM voices = nullptr;
            // Walks the direct children of the root in the order shown. That order is kept in top,
            // and the item for Voices is remembered so that it can be opened.
            for (auto item = (HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root); item;
                 item = (HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item)) {
                char text[64] = "";
                TVITEM read{};
                read.mask = TVIF_TEXT | TVIF_HANDLE;
                read.hItem = item;
                read.pszText = text;
                read.cchTextMax = sizeof text;
                SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&read);
                top.push_back(text);
                if (strcmp(text, "Voices") == 0) voices = item;
            }
            ASSERT_NE(voices, nullptr);
            // The folder must be open before its files count as visible items. Without this the
            // loop below would not find hello.wav and nothing would be selected for OK.
            wintree_UserExpand(tree, voices, TVE_EXPAND);
            HTREEITEM items[64];
            int n = wintree_VisibleItems(tree, items, 64);
            for (int i = 0; i < n; i++) {
                char text[64] = "";
                TVITEM read{};
                read.mask = TVIF_TEXT | TVIF_HANDLE;
                read.hItem = items[i];
                read.pszText = text;
                read.cchTextMax = sizeof text;
                SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&read);
                if (strcmp(text, "hello.wav") == 0) {
                    wintree_UserClick(tree, items[i]);
                    visibleDeepFiles++;
                }
            }
            windlg_UserClick(GetDlgItem(dialog, IDOK));
        });
    soundlist_Show(nullptr);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(visibleDeepFiles, 1);
    // Folders first, then files; one music folder; the link and the text file left out.
    ASSERT_EQ(top.size(), 4u) << ::testing::PrintToString(top);
    EXPECT_EQ(top[0], "Deep");
    // Either spelling is accepted, because the order in which a directory lists its names is not
    // specified.
    EXPECT_TRUE(top[1] == "Music" || top[1] == "MUSIC") << top[1];
    EXPECT_EQ(top[2], "Voices");
    EXPECT_EQ(top[3], "theme.mp3");
    EXPECT_EQ(ReportCapture::Count("leads out of the audio folder"), 1);
    EXPECT_EQ(ReportCapture::Count("too deep"), 1);
    ASSERT_EQ(soundlist_GetCount(), 1);
    EXPECT_STREQ(soundlist_GetEntry(0)->file, "Voices\\hello.wav");
    EXPECT_STREQ(soundlist_GetEntry(0)->name, "Old");
}

}  // namespace
