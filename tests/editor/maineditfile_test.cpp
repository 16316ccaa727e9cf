// The map file commands in this process, headless, driven by control id:
// the save question in front of every command that replaces the map, the
// read-only map, the export's file name, the open dialog's preview, the
// recent files, Resize's refusals, the check before saving and the batch
// export.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/export.h"
#include "editor/program/editscript.h"
#include "editor/program/mainedit.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winmenu.h"
#include "shared/core/binfile.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/world/terrain.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

constexpr int kOakTree = 1600;  // a decoration
constexpr int kWarrior = 10;    // a unit (kind Object)

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string, so a
// caller comparing two results must know that at least one of the files existed.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Dialogs and common dialogs answered as a person would; every one counted.
struct Driving {
    // Left empty, each dialog is answered with a click on its Cancel button.
    std::function<void(HWND, int)> dialog;
    // Left empty, the screen is only counted and goes back with its fields as they came.
    std::function<void(CommonDialogScreen*)> common;
    int dialogs = 0, commons = 0;
};
// The drivers are registered with a null context, so they reach the running test's answers through
// this pointer. It is set only between SetUp and TearDown.
Driving* driving = nullptr;
// Counts the dialog before answering it, so a test can prove that none was opened. Exactly one of
// the two paths runs: the test's own handler, or the Cancel click.
void DriveDialog(HWND dialog, int templateId, void*) {
    driving->dialogs++;
    if (driving->dialog)
        driving->dialog(dialog, templateId);
    else
        windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
}
void DriveCommon(CommonDialogScreen* screen, void*) {
    driving->commons++;
    if (driving->common) driving->common(screen);
}

// One editor and one temp folder serve the whole suite, while the map, the drivers and the answers
// are renewed for each test. Files and the recent list carry over from test to test, so each test
// uses file names of its own or removes what would mislead it.
class MainEditFile : public ::testing::Test {
protected:
    static testsupport::TempFolder* folder;
    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder("maineditfile");
        // The environment is complete before mainedit_Init, so whatever the editor reads from it
        // at start already points into the temp folder and not at the user's own data or settings.
        setenv("ORU_HEADLESS", "1", 1);
        setenv("ORU_DIALOG_DEFAULTS", "1", 1);
        testsupport::MakeEditorData(folder->Path());
        std::filesystem::create_directories(*folder / "maps");
        setenv("ORU_DATA", (*folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*folder / "config").c_str(), 1);
        // A script path inherited from the calling shell must not reach this editor; the tests
        // load their scripts through Answer.
        unsetenv("ORU_DEV_EDITOR_SCRIPT");
        ASSERT_EQ(mainedit_Init(nullptr, ""), 1);
    }
    static void TearDownTestSuite() {
        mainedit_Shutdown();
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        windlg_SetDriver(DriveDialog, nullptr);
        wincommdlg_SetDriver(DriveCommon, nullptr);
        // Fresh counters and no handlers; the pointer is set before terr_NewMap, so a dialog
        // opened from here on finds a valid target.
        drive = Driving{};
        driving = &drive;
        ASSERT_TRUE(terr_NewMap(64, 64));
        // The read-only state is held twice, in the editor's data and in the terrain module. Both
        // are cleared, since a test that failed halfway may have left either one set.
        mainedit_Data()->readOnly = 0;
        terr_SetReadOnly(0);
    }
    void TearDown() override {
        // The drivers go before the pointer is cleared, because both handlers dereference it
        // without a check.
        windlg_SetDriver(nullptr, nullptr);
        wincommdlg_SetDriver(nullptr, nullptr);
        driving = nullptr;
        editscript_Reset();
        terr_ClearModified();
    }
    static HWND Main() { return mainedit_GetData()->mainWindow; }
    // SendMessage returns only after the window has handled the command, with any dialogs it ran,
    // so a test can check the results on the next line.
    static void Command(int id) { SendMessage(Main(), WM_COMMAND, (WPARAM)id, 0); }
    // The next message boxes' answers; the script's own dialog driver gives way to the test's.
    static void Answer(const std::string& script) {
        // The script is loaded, begun and advanced by one frame so that its answer lines are in
        // place before the command that needs them. Call this right before that command.
        editscript_LoadBuffer(script.c_str(), (int)script.size());
        editscript_Begin(Main());
        editscript_Frame();
        // This has to follow editscript_Begin and the frame: done earlier, the script's driver
        // would stay on top and the test's handlers and counters would see nothing.
        windlg_SetDriver(DriveDialog, nullptr);
        wincommdlg_SetDriver(DriveCommon, nullptr);
    }
    static std::string Path(const std::string& name) { return *folder / name; }
    // A source of the demo definitions: count objects of a definition on a 128 map.
    static std::string Source(const std::string& name, int definition, int count, int plat) {
        std::ostringstream s;
        s << "begin general\n\tdimension 128 128\nend general\nbegin objectlist " << count << "\n";
        for (int i = 0; i < count; i++)
            s << "\tbegin object " << i << "\n\t\tid " << definition << "\n\t\tposition " << 2 + 2 * (i % 120) << ".5 "
              << 2 + 2 * (i / 120) << ".5 0\n\t\tplat " << (i == 0 ? plat : 0) << "\n\tend object " << i << "\n";
        s << "end objectlist\n";
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << s.str();
        return path;
    }
    Driving drive;
};
testsupport::TempFolder* MainEditFile::folder = nullptr;

TEST_F(MainEditFile, EveryCommandThatReplacesTheMapStopsOnCancelOrAFailedSave) {
    // The recent-file command needs an entry behind its menu id; without one it would have nothing
    // to open and would pass for the wrong reason.
    ASSERT_TRUE(mainedit_OpenMapFile(Source("recent.lxt", kOakTree, 1, 0).c_str()));
    mainedit_AddRecentFile("recent.lxt", Path("recent.lxt").c_str());
    mainedit_InsertRecentFiles();
    struct Case {
        const char* what;
        int command;
    };
    const Case commands[] = {{"New", ID_FILE_NEW},
                             {"Open", ID_FILE_OPEN},
                             {"Resize", ID_RESIZE_MAP},
                             {"a recent file", MAINEDIT_RECENT_FIRST},
                             {"Batch BMS Update", ID_BATCH_BMS}};
    // Cancel; or Yes with a map path whose folder is missing, so the save fails.
    const char* answers[] = {"answer cancel\n", "answer yes\n"};
    for (const Case& c : commands)
        for (const char* answer : answers) {
            SCOPED_TRACE(std::string(c.what) + " / " + answer);
            // Each round starts from a 96 map with one marked height and the modified flag set, so
            // a replaced map shows in its size, the mark or the flag.
            ASSERT_TRUE(terr_NewMap(96, 96));
            terrain_SetHeightByte(5, 5, 99);
            terr_SetModified();
            // Set after terr_NewMap so that the Yes answer tries to save into the missing folder
            // and fails.
            str_SafeCopy(mainedit_Data()->mapPath, Path("missing/m.lxt").c_str(), MAINEDIT_PATH_SIZE);
            drive = Driving{};
            Answer(answer);
            Command(c.command);
            // The save question is answered by the script and isn't counted here; a count above 0
            // means the command went on to its own dialog.
            EXPECT_EQ(drive.dialogs + drive.commons, 0);
            EXPECT_EQ(terr_GetWidth(), 96);
            // A map of 96 cells has 97 height points to a row, so point 5, 5 is at index 5 * 97 +
            // 5 = 490.
            EXPECT_EQ(terrain_GetHeightMap()[5 * 97 + 5], 99);
            EXPECT_TRUE(terr_IsModified());
            EXPECT_STREQ(mainedit_GetData()->mapPath, Path("missing/m.lxt").c_str());
        }
}

TEST_F(MainEditFile, NewOffersTheSizesAndTheNextFreeDefaultName) {
    std::filesystem::create_directories(Path("names"));
    // Number 000 is taken, so the next free name is orumap001.
    std::ofstream(Path("names/orumap000.lxt")) << "/\n";
    // The trailing slash belongs to the save path.
    str_SafeCopy(mainedit_Data()->savePath, (Path("names") + "/").c_str(), MAINEDIT_PATH_SIZE);
    std::vector<std::string> widths;
    std::string offered;
    drive.dialog = [&](HWND dialog, int id) {
        ASSERT_EQ(id, MAINEDIT_DLG_NEW);
        HWND combo = GetDlgItem(dialog, 1001);
        for (int i = 0; i < (int)SendMessage(combo, CB_GETCOUNT, 0, 0); i++) {
            char text[16] = "";
            SendMessage(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
            widths.push_back(text);
        }
        char text[MAINEDIT_PATH_SIZE] = "";
        GetDlgItemText(dialog, 1002, text, sizeof text);
        offered = text;
        // Index 2 of the listed widths is 128; index 1 in the height list is 96. Different values
        // show that the two are not swapped.
        windlg_UserSelect(combo, 2);
        windlg_UserSelect(GetDlgItem(dialog, 1003), 1);
        // Typed with another extension on purpose: the map path must come out as fresh.lxt.
        windlg_UserType(GetDlgItem(dialog, 1002), Path("fresh.map").c_str());
        windlg_UserClick(GetDlgItem(dialog, IDOK));
    };
    Command(ID_FILE_NEW);
    EXPECT_EQ(widths, (std::vector<std::string>{"64", "96", "128", "160", "192", "224", "256"}));
    EXPECT_EQ(offered, Path("names") + "/orumap001.lxt");
    EXPECT_EQ(terr_GetWidth(), 128);
    EXPECT_EQ(terr_GetHeight(), 96);
    EXPECT_STREQ(mainedit_GetData()->mapPath, Path("fresh.lxt").c_str());
    // Cancel keeps the map, and the default name set before the dialog.
    drive.dialog = nullptr;
    Command(ID_FILE_NEW);
    EXPECT_EQ(terr_GetWidth(), 128);
    // No file named orumap001.lxt was written in between, so the same number is offered again.
    EXPECT_EQ(std::string(mainedit_GetData()->mapPath), Path("names") + "/orumap001.lxt");
}

TEST_F(MainEditFile, AReadOnlyMapRefusesSaveUntilSavedAsAnotherName) {
    std::string path = Source("locked.lxt", kOakTree, 1, 0);
    chmod(path.c_str(), 0444);
    int shown = 0;
    // Answers by turn: the first dialog is cancelled, later ones take button 1276, which opens the
    // map read-only. The text must name the file's full path.
    drive.dialog = [&](HWND dialog, int id) {
        ASSERT_EQ(id, MAINEDIT_DLG_READ_ONLY);
        char text[512] = "";
        GetDlgItemText(dialog, 1278, text, sizeof text);
        EXPECT_NE(std::string(text).find(path), std::string::npos) << text;
        shown++;
        windlg_UserClick(GetDlgItem(dialog, shown == 1 ? IDCANCEL : 1276));
    };
    terrain_SetHeightByte(1, 1, 90);
    EXPECT_FALSE(mainedit_OpenMapFile(path.c_str()));  // Cancel: the open map stays
    // A 64 map has 65 points to a row, so this is index 66, the height set before the refused
    // open.
    EXPECT_EQ(terrain_GetHeightMap()[1 * 65 + 1], 90);
    ASSERT_TRUE(mainedit_OpenMapFile(path.c_str()));  // Read-Only
    EXPECT_EQ(mainedit_GetData()->readOnly, 1);
    terr_SetModified();
    EXPECT_FALSE(terr_IsModified());  // a read-only map never counts as modified

    // The box counter runs on for the whole suite, so only the difference from here counts.
    int boxes = mainedit_GetData()->boxCount;
    EXPECT_EQ(mainedit_SaveMap(), 0);
    EXPECT_EQ(mainedit_GetData()->boxCount, boxes + 1);
    EXPECT_STREQ(mainedit_GetData()->lastBoxText, text_GetTextOr(1323, "?"));
    EXPECT_STREQ(mainedit_GetData()->lastBoxCaption, text_GetTextOr(1324, "?"));

    // Saving under another name lifts the read-only state and makes that name the map's path; the
    // modified flag and a plain save then work again.
    EXPECT_TRUE(mainedit_SaveMapTo(Path("unlocked.lxt").c_str()));
    EXPECT_EQ(mainedit_GetData()->readOnly, 0);
    EXPECT_STREQ(mainedit_GetData()->mapPath, Path("unlocked.lxt").c_str());
    terr_SetModified();
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(mainedit_SaveMap(), 1);
    chmod(path.c_str(), 0644);
}

TEST_F(MainEditFile, CheckOutFromTheReadOnlyDialogWithoutSourceControlStops) {
    std::string path = Source("locked3.lxt", kOakTree, 1, 0);
    chmod(path.c_str(), 0444);
    int shown = 0;
    // Button 1277 asks for the check out. Counting the calls shows whether the dialog comes back
    // after the failure.
    drive.dialog = [&](HWND dialog, int id) {
        ASSERT_EQ(id, MAINEDIT_DLG_READ_ONLY);
        shown++;
        windlg_UserClick(GetDlgItem(dialog, 1277));
    };
    const int boxes = mainedit_GetData()->boxCount;
    terrain_SetHeightByte(1, 1, 91);
    EXPECT_FALSE(mainedit_OpenMapFile(path.c_str()));
    EXPECT_EQ(shown, 1);  // no server: nothing ran, so the file is not asked again
    EXPECT_EQ(mainedit_GetData()->boxCount, boxes + 1);
    EXPECT_STREQ(mainedit_GetData()->lastBoxText, text_GetTextOr(1580, "?"));
    EXPECT_EQ(terrain_GetHeightMap()[1 * 65 + 1], 91);
    chmod(path.c_str(), 0644);
}

TEST_F(MainEditFile, ANewMapIsNeverReadOnly) {
    std::string path = Source("locked2.lxt", kOakTree, 1, 0);
    chmod(path.c_str(), 0444);
    // One handler serves both dialogs of this test: the read-only one while the file opens, then
    // the New dialog, accepted with its defaults.
    drive.dialog = [&](HWND dialog, int id) {
        if (id == MAINEDIT_DLG_READ_ONLY) windlg_UserClick(GetDlgItem(dialog, 1276));
        if (id == MAINEDIT_DLG_NEW) windlg_UserClick(GetDlgItem(dialog, IDOK));
    };
    ASSERT_TRUE(mainedit_OpenMapFile(path.c_str()));
    // Without this the test would prove nothing, as the flag would already be 0 before New.
    ASSERT_EQ(mainedit_GetData()->readOnly, 1);
    Command(ID_FILE_NEW);
    EXPECT_EQ(mainedit_GetData()->readOnly, 0);
    terr_SetModified();
    EXPECT_TRUE(terr_IsModified());
    chmod(path.c_str(), 0644);
}

TEST_F(MainEditFile, AnExportBaseNameIsCutTo27Characters) {
    struct Case {
        std::string base;
        std::string written;
        bool warned;
    };
    // The longer name is 27 letters b and one c, so a correct cut drops just the c. The first case
    // uses the letter a so that the two cases never write the same file.
    const std::string b27(27, 'a'), b28 = std::string(27, 'b') + "c";
    const Case cases[] = {{b27, b27, false}, {b28, std::string(27, 'b'), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        std::string chosen = Path(c.base + ".bms");
        // The file is new: exporting a map the first time works.
        std::filesystem::remove(chosen);
        drive.common = [&](CommonDialogScreen* screen) {
            screen->ok = 1;
            // The screen holds only a pointer into the string, so chosen must outlive the export
            // call.
            screen->paths[0] = chosen.c_str();
            screen->pathCount = 1;
        };
        testing::internal::CaptureStderr();
        ASSERT_TRUE(mainedit_ExportMap());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(mainedit_LastExportPath(), Path(c.written + ".bms").c_str());
        EXPECT_TRUE(std::filesystem::exists(Path(c.written + ".bms")));
        std::string warning = "Max map filename exceeded, truncating name to " + c.written + ".bms";
        // Checks both ways: the warning has to appear for 28 characters and must be absent for 27.
        EXPECT_EQ(err.find(warning) != std::string::npos, c.warned) << err;
        std::filesystem::remove(Path(c.written + ".bms"));
    }
}

TEST_F(MainEditFile, ThePreviewReadsTheMapFileBesideTheSource) {
    // A folder with a "." in its name: the map file is found by the file's extension.
    std::filesystem::create_directories(Path("v1.2"));
    std::string source = Path("v1.2/north.lxt");
    // Both files are written from the 64 by 64 map made in SetUp, which is the size the dialog
    // shows further down.
    ASSERT_TRUE(terr_WriteLxt(source.c_str(), 0));
    ASSERT_TRUE(export_WriteBms(Path("v1.2/north.bms").c_str()));
    EXPECT_TRUE(mainedit_ReadBmsPreview(source.c_str()));
    const std::string none = text_GetTextOr(1316, "?");
    EXPECT_EQ(mainedit_PreviewString(0), none);
    EXPECT_EQ(mainedit_PreviewString(4242), none);
    EXPECT_FALSE(mainedit_ReadBmsPreview(Path("v1.2/south.lxt").c_str()));

    // The open dialog shows it on selection, and its empty state for a source without one.
    std::string seen, empty;
    // Plays a user who selects two files and then cancels. Each text is copied out at once,
    // because the next selection changes the panel and the buffer is reused.
    drive.common = [&](CommonDialogScreen* screen) {
        ASSERT_NE(screen->child, nullptr);
        char text[256] = "";
        wincommdlg_UserSelect(screen->dialog, source.c_str());
        GetDlgItemText(screen->child, 1202, text, sizeof text);
        seen = text;
        wincommdlg_UserSelect(screen->dialog, Path("recent.lxt").c_str());
        GetDlgItemText(screen->child, 1329, text, sizeof text);
        empty = text;
        screen->ok = 0;
    };
    mainedit_OpenMapDialog();
    EXPECT_EQ(seen, "64 / 64");
    EXPECT_EQ(empty, text_GetTextOr(1320, "?"));
}

// A string table chunk whose ids or texts run past its end shows the empty preview.
TEST_F(MainEditFile, APreviewStringChunkIsReadOnlyInsideItself) {
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
        bool read;
    };
    // Appends the value low byte first: 7 becomes 7, 0, 0, 0.
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
    };
    // The chunk is a list of 4-byte ids closed by a 0 id, followed by the texts, each closed by a
    // NUL. The good one is 4 + 4 + 9 + 1 = 18 bytes; the other two each leave out one of the
    // closing marks.
    std::vector<uint8_t> good, noEnd, noNul;
    u32(good, 7);
    u32(good, 0);
    for (char c : std::string("Hill Fort")) good.push_back((uint8_t)c);
    good.push_back(0);
    u32(noEnd, 7);
    u32(noEnd, 9);  // no 0 id inside the chunk
    u32(noNul, 7);
    u32(noNul, 0);
    for (char c : std::string("Hill")) noNul.push_back((uint8_t)c);  // no NUL
    const Case cases[] = {{"a good chunk", good, true},
                          {"ids without their end", noEnd, false},
                          {"a text without its end", noNul, false}};
    // The rest of the header stays zero; only the text id matters here, and it matches the id 7 in
    // the chunks.
    std::vector<uint8_t> header(MAINEDIT_PREVIEW_HEADER_SIZE, 0);
    header[4] = 7;  // the name text id
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string map = Path("chunky.bms");
        int file = binfile_CreateBinFile(map.c_str(), 2);
        ASSERT_GT(file, 0);
        binfile_WriteChunk(file, BINFILE_ID("HDR0"), 1, header.data(), (int)header.size());
        binfile_WriteChunk(file, BINFILE_ID("STBL"), 1, c.chunk.data(), (int)c.chunk.size());
        ASSERT_TRUE(binfile_CloseBinFile(file));
        // No chunky.lxt is ever written: the preview needs only the source's name to find the map
        // file beside it.
        EXPECT_EQ(mainedit_ReadBmsPreview(Path("chunky.lxt").c_str()) != 0, c.read);
        if (c.read) {
            EXPECT_STREQ(mainedit_PreviewString(7), "Hill Fort");
        }
    }
}

TEST_F(MainEditFile, ACancelledSaveAsStillDropsTheUndoRecords) {
    // One record on each stack, so the checks at the end can tell which of the two was emptied.
    undo_Push(UNDO_PLACE_OBJECT, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "place");
    undo_PushRedo(UNDO_PLACE_OBJECT, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "place");
    ASSERT_GT(undo_GetCount(UNDO_STACK_UNDO), 0);
    drive.common = [](CommonDialogScreen* screen) { screen->ok = 0; };
    EXPECT_EQ(mainedit_SaveMapAs(), 0);
    EXPECT_EQ(drive.commons, 1);
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    // Only the undo stack is dropped; the redo record survives.
    EXPECT_EQ(undo_GetCount(UNDO_STACK_REDO), 1);
}

TEST_F(MainEditFile, OpeningOneFileTwiceListsItTwice) {
    std::string path = Source("twice.lxt", kOakTree, 2, 0);
    drive.common = [&](CommonDialogScreen* screen) {
        screen->ok = 1;
        screen->paths[0] = path.c_str();
        screen->pathCount = 1;
    };
    Command(ID_FILE_OPEN);
    Command(ID_FILE_OPEN);
    EXPECT_EQ(drive.commons, 2);
    // Index 0 is the newest entry. The second argument picks the full path with 1 and the bare
    // file name with 0.
    EXPECT_STREQ(mainedit_GetRecentFile(0, 1), path.c_str());
    EXPECT_STREQ(mainedit_GetRecentFile(1, 1), path.c_str());
    EXPECT_STREQ(mainedit_GetRecentFile(0, 0), "twice.lxt");
    char item[64] = "";
    EXPECT_GT(GetMenuString(mainedit_GetData()->menu, MAINEDIT_RECENT_FIRST + 1, item, sizeof item, MF_BYCOMMAND), 0);
    EXPECT_STREQ(item, "twice.lxt");
    // Kept in the settings and read back.
    mainedit_AddRecentFile("other.lxt", "/x/other.lxt");
    // The list saved here is other, twice, twice. The entry added afterwards must vanish on
    // loading, which shows that loading replaces the list instead of adding to it: other is first
    // again and the older twice.lxt is at index 2.
    mainedit_SaveRecentFiles();
    mainedit_AddRecentFile("gone.lxt", "/x/gone.lxt");
    mainedit_LoadRecentFiles();
    EXPECT_STREQ(mainedit_GetRecentFile(0, 0), "other.lxt");
    EXPECT_STREQ(mainedit_GetRecentFile(2, 1), path.c_str());
}

TEST_F(MainEditFile, ResizeRefusesAWidthOrDefaultHeightOutOfRange) {
    struct Case {
        const char* width;
        const char* fill;
        int text;  // 0: accepted
    };
    // Width 100 lies between the sizes 96 and 128 that New offers, and a fill of 256 is one more
    // than a height byte can hold. The last case shows that valid values pass through the same
    // path.
    const Case cases[] = {{"100", "64", 1893}, {"128", "256", 1897}, {"128", "20", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(terr_NewMap(64, 64));
        bool stayed = false;
        drive.dialog = [&](HWND dialog, int id) {
            ASSERT_EQ(id, MAINEDIT_DLG_RESIZE);
            windlg_UserType(GetDlgItem(dialog, 1001), c.width);
            windlg_UserType(GetDlgItem(dialog, 1200), c.fill);
            windlg_UserClick(GetDlgItem(dialog, IDOK));
            // A refused value leaves the dialog open, so it is closed with Cancel; an accepted one
            // has already ended it.
            stayed = !windlg_IsEnded(dialog);
            if (stayed) windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
        };
        Answer("answer ok\n");
        Command(ID_RESIZE_MAP);
        EXPECT_EQ(stayed, c.text != 0);
        EXPECT_EQ(terr_GetWidth(), c.text ? 64 : 128);
        if (c.text) {
            EXPECT_STREQ(mainedit_GetData()->lastBoxText, text_GetTextOr(c.text, "?"));
        }
    }
}

TEST_F(MainEditFile, TheCheckBeforeSavingCountsKindsAndAsksAboutPlat) {
    // 513 units: more than the 512 of their kind.
    ASSERT_TRUE(mainedit_OpenMapFile(Source("many.lxt", kWarrior, 513, 0).c_str()));
    ASSERT_EQ(terrobj_CountObjects(), 513);
    // The answer No lets the save go on, and the check reports that as 0; a result of 1 means
    // stop.
    Answer("answer no\n");
    EXPECT_EQ(mainedit_CheckMapBeforeSave(), 0);
    const std::string name = text_GetTextOr(1752, "?");
    char expected[600];
    // The text takes four values, the count and the kind's name, each twice.
    str_FormatPositional(expected, sizeof expected, text_GetTextOr(1891, "?"), 4, "513", name.c_str(), "513",
                         name.c_str());
    EXPECT_STREQ(mainedit_GetData()->lastBoxText, expected);
    Answer("answer yes\n");
    terr_SetModified();
    EXPECT_EQ(mainedit_SaveMap(), 0);  // stopped: the map stays modified
    EXPECT_TRUE(terr_IsModified());

    // A unit carrying plat: the question, whose Yes stops the save.
    ASSERT_TRUE(mainedit_OpenMapFile(Source("plat.lxt", kWarrior, 3, 40).c_str()));
    Answer("answer yes\n");
    EXPECT_EQ(mainedit_CheckMapBeforeSave(), 1);
    EXPECT_STREQ(mainedit_GetData()->lastBoxText, text_GetTextOr(1889, "?"));
    // The check leaves the unit it asks about selected: object 0, the only one that Source gave
    // plat.
    EXPECT_EQ(terrobj_CountSelected(), 1);
}

TEST_F(MainEditFile, BatchExportsEachSourceAsAloneAndSkipsABrokenOne) {
    std::vector<std::string> names = {"b1", "b2", "b3"};
    std::vector<std::string> alone;
    // Exports each source by itself first and keeps the bytes. The maps hold 3, 4 and 5 trees, so
    // their exports differ, and objects left over from the map before would show in the batch.
    for (size_t i = 0; i < names.size(); i++) {
        std::string source = Source(names[i] + ".lxt", kOakTree, 3 + (int)i, 0);
        ASSERT_TRUE(terr_OpenMap(source.c_str(), nullptr));
        ASSERT_TRUE(export_WriteBms(Path(names[i] + ".bms").c_str()));
        alone.push_back(Slurp(Path(names[i] + ".bms")));
        // Removed so that the files compared later can only come from the batch.
        std::filesystem::remove(Path(names[i] + ".bms"));
    }
    std::ofstream(Path("broken.lxt")) << "begin general\n\tdimension 48 48\nend general\n";
    // The broken source stands second, so b2 and b3 prove that the batch carries on after it.
    std::vector<std::string> chosen = {Path("b1.lxt"), Path("broken.lxt"), Path("b2.lxt"), Path("b3.lxt")};
    drive.common = [&](CommonDialogScreen* screen) {
        EXPECT_TRUE(screen->multiSelect);
        screen->ok = 1;
        for (size_t i = 0; i < chosen.size(); i++) screen->paths[i] = chosen[i].c_str();
        screen->pathCount = (int)chosen.size();
    };
    // A 96 map at the start makes the 64 by 64 result below a real change: the batch ends on a
    // new, empty map with a default name.
    ASSERT_TRUE(terr_NewMap(96, 96));
    Command(ID_BATCH_BMS);
    // Compared inside EXPECT_TRUE so that a mismatch prints the map's name and not two binary
    // files.
    for (size_t i = 0; i < names.size(); i++) EXPECT_TRUE(Slurp(Path(names[i] + ".bms")) == alone[i]) << names[i];
    EXPECT_FALSE(std::filesystem::exists(Path("broken.bms")));
    EXPECT_EQ(terr_GetWidth(), 64);
    EXPECT_EQ(terr_GetHeight(), 64);
    EXPECT_EQ(terrobj_CountObjects(), 0);
    EXPECT_NE(std::string(mainedit_GetData()->mapPath).find("orumap"), std::string::npos);
}

}  // namespace
