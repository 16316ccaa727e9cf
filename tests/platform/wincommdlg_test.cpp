/*
 * Runs the common file, colour and folder dialogs without a user: a driver installed in their
 * place fills in the answer that the global script holds. A test sets the script, calls the dialog
 * function, then checks the caller's record, the extended error and what driver and hook wrote
 * down. The hook procedure of the open dialog's child template logs its notifications in
 * hookEvents. The second driver, further down, first clicks through a list of selections and then
 * answers through the first. Script and log are shared globals, which the fixture resets before
 * each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/wincommdlg.h"
#include "support/temp_folder.h"

namespace {

// What the user does, as the tests script it.
struct Script {
    int ok = 1;
    // The answer as picked or typed, mostly relative to the folder shown; turning it into a full
    // path is the dialog's work. The screen gets pointers into these strings, so they must stay
    // unchanged until the dialog function returns.
    std::vector<std::string> paths;
    COLORREF color = 0;
    // Index into the sixteen custom colours; -1 leaves them as they are.
    int customIndex = -1;  // a custom colour the user changes
    COLORREF customValue = 0;
    // Copies of each screen as it was handed over, before the driver wrote its answer into it.
    std::vector<CommonDialogScreen> seen;
    // Held as strings, since a copied screen keeps a mere pointer to its folder text and the tests
    // read it after the dialog has returned.
    std::vector<std::string> folders;  // the folder each dialog showed first
};
Script script;

// Plays the user. Recording comes first and answering second: the other way round, seen would show
// the chosen colour where the tests look for the starting one.
void Driver(CommonDialogScreen* screen, void*) {
    script.seen.push_back(*screen);
    script.folders.push_back(screen->folder ? screen->folder : "");
    screen->ok = script.ok;
    screen->pathCount = (int)script.paths.size();
    for (size_t i = 0; i < script.paths.size(); i++) screen->paths[i] = script.paths[i].c_str();
    if (screen->kind == kCommonColor) {
        screen->color = script.color;
        if (script.customIndex >= 0) screen->custom[script.customIndex] = script.customValue;
    }
}

// The hook of the open dialog's child template 370: it fills its field with the selected path.
enum { kHookTemplate = 370, kHookPath = 1302 };
const DialogItem kHookItems[] = {{"EDIT", "", kHookPath, 4, 4, 120, 12, ES_READONLY}};
const DialogTemplate kHook = {kHookTemplate, "", 0, 0, 0, 130, 40, kHookItems, 1};
std::vector<std::string> hookEvents;

// lParam changes its meaning with the message: the caller's own OPENFILENAME at WM_INITDIALOG, an
// OFNOTIFY at WM_NOTIFY. The order of the logged words is what the tests compare.
UINT_PTR HookProc(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        hookEvents.push_back("init " + std::string(((OPENFILENAME*)lParam)->lpstrTitle));
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    auto* n = (OFNOTIFY*)lParam;
    if (n->hdr.code == CDN_INITDONE) hookEvents.push_back("initdone");
    if (n->hdr.code == CDN_FOLDERCHANGE) hookEvents.push_back("folderchange");
    if (n->hdr.code == CDN_SELCHANGE) {
        char path[kCommonMaxPath];
        // The hook's window is a child of the file dialog, so the path is asked of the parent. A
        // result of zero or less, or one above the buffer's size, means no usable path and is
        // logged as "select ?", which no test expects.
        int needed = CommDlg_OpenSave_GetFilePath(GetParent(child), path, sizeof path);
        hookEvents.push_back(needed > 0 && needed <= (int)sizeof path ? "select " + std::string(path) : "select ?");
        // Leaves a trace in the child's field, which ShownDriver reads back after each click.
        if (needed > 0 && needed <= (int)sizeof path) SetDlgItemText(child, kHookPath, path);
    }
    return TRUE;
}

class WinCommDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = Script{};
        hookEvents.clear();
        // The driver has to be in place before a test opens a dialog, and the template registered
        // before an open dialog names it.
        wincommdlg_SetDriver(Driver, nullptr);
        windlg_RegisterTemplate(&kHook);
        // The dialogs' results are compared with this text, so symbolic links in the temporary
        // folder's own path are resolved first.
        folder = Canonical(dir.String());
        for (const char* name : {"a.lxt", "b.lxt", "map.bms"}) std::ofstream(dir / name) << "x";
        std::filesystem::create_directories(dir / "maps/old");
    }
    void TearDown() override {
        // The driver is global and would otherwise go on answering dialogs after this fixture is
        // gone.
        wincommdlg_SetDriver(nullptr, nullptr);
        winuser_Shutdown();
    }
    static std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }
    // Fills the fields that the file dialog tests share. The buffer must already hold a terminated
    // text, since it is also the name the dialog starts with. The record points into the fixture's
    // folder string and must not outlive it.
    OPENFILENAME Ofn(char* buffer, DWORD size, DWORD flags) {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        // Pairs of name and pattern, ended by an empty string: the last written NUL ends the
        // pattern and the literal's own terminator ends the list.
        ofn.lpstrFilter = "Lights\0*.lxt\0All\0*.*\0";
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.lpstrTitle = "Open Lights";
        ofn.Flags = flags;
        return ofn;
    }
    testsupport::TempFolder dir{"commdlg"};
    std::string folder;
};

TEST_F(WinCommDlgTest, OpenWithTemplateHookHearsEachSelection) {
    char file[kCommonMaxPath] = "";
    char title[64] = "";
    OPENFILENAME ofn = Ofn(file, sizeof file, OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST);
    ofn.lpfnHook = HookProc;
    ofn.lpTemplateName = MAKEINTRESOURCE(kHookTemplate);
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    // Two selections with no multiple selection allowed: the hook hears of both in turn, and the
    // last one becomes the result.
    script.paths = {"a.lxt", "b.lxt"};
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(hookEvents, (std::vector<std::string>{"init Open Lights", "initdone", "select " + folder + "/a.lxt",
                                                    "select " + folder + "/b.lxt"}));
    EXPECT_EQ(std::string(file), folder + "/b.lxt");
    EXPECT_STREQ(title, "b.lxt");
    // Both offsets count from the start of the full path. The slash stands at folder.size(), so
    // "b.lxt" begins one past it and "lxt" three past it.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    EXPECT_EQ(ofn.nFileExtension, folder.size() + 3);
    // The index went in as 0 and comes back as 1: filter pairs are counted from 1.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].kind, kCommonOpen);
    EXPECT_EQ(script.folders[0], folder);
    EXPECT_TRUE(script.seen[0].dialog != nullptr && !IsWindow(script.seen[0].dialog));  // gone once answered
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(WinCommDlgTest, SelectionInAnotherFolderIsAnnounced) {
    std::ofstream(dir / "maps/old/c.lxt") << "x";
    char file[kCommonMaxPath] = "";
    OPENFILENAME ofn = Ofn(file, sizeof file, OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    ofn.lpfnHook = HookProc;
    ofn.lpTemplateName = MAKEINTRESOURCE(kHookTemplate);
    script.paths = {"maps/old/c.lxt"};
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The file lies in a folder other than the one shown, so the change of folder is told before
    // the selection that caused it.
    EXPECT_EQ(hookEvents, (std::vector<std::string>{"init Open Lights", "initdone", "folderchange",
                                                    "select " + folder + "/maps/old/c.lxt"}));
}

TEST_F(WinCommDlgTest, MultipleSelectionFillsTheListOrNothing) {
    // The list layout is the folder, each name with its own NUL, and one more NUL at the end. The
    // length 14 is given because the text has NULs inside: 1 + 5 + 1 + 5 + 1 + 1.
    std::string expected = folder + std::string("\0a.lxt\0b.lxt\0\0", 14);
    struct Case {
        DWORD size;
        bool fits;
    };
    // The exact size must do, and one byte less must fail, which pins the final NUL as part of the
    // needed space.
    const Case cases[] = {{(DWORD)expected.size(), true}, {(DWORD)expected.size() - 1, false}};
    for (const Case& c : cases) {
        // The '#' filling shows which bytes were written; the zero put first means no starting
        // name.
        std::vector<char> buffer(c.size, '#');
        buffer[0] = 0;
        OPENFILENAME ofn = Ofn(buffer.data(), c.size, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
        script.paths = {"a.lxt", "b.lxt"};
        EXPECT_EQ(GetOpenFileName(&ofn), c.fits ? TRUE : FALSE) << c.size;
        if (c.fits) {
            EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
            EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
            EXPECT_EQ(CommDlgExtendedError(), 0u);
        } else {
            EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
            EXPECT_EQ(buffer[0], 0);  // no partial list
            EXPECT_EQ(buffer[1], '#');
        }
    }
}

TEST_F(WinCommDlgTest, AnswersThatCannotBeDeliveredAreRefused) {
    std::string longName(300, 'n');
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        int ok;
        DWORD flags;
        DWORD error;  // after a FALSE answer
    };
    // An error of 0 goes with FALSE where the dialog simply ends without a file: cancelled,
    // unanswered, or a file or folder that must exist and does not. Codes are set for a name that
    // cannot be used and for a path that does not fit.
    const Case cases[] = {
        {"cancel", {"a.lxt"}, 0, 0, 0},
        {"no answer", {}, 1, 0, 0},
        {"path longer than the buffer", {longName + ".lxt"}, 1, 0, FNERR_BUFFERTOOSMALL},
        {"empty name", {""}, 1, 0, FNERR_INVALIDFILENAME},
        {"control character", {"a\x01.lxt"}, 1, 0, FNERR_INVALIDFILENAME},
        {"missing file", {"none.lxt"}, 1, OFN_FILEMUSTEXIST, 0},
        {"missing folder", {"nowhere/a.lxt"}, 1, OFN_PATHMUSTEXIST, 0},
    };
    for (const Case& c : cases) {
        // Has a starting text so that a refused answer can be seen to leave it alone.
        char file[kCommonMaxPath] = "start";
        OPENFILENAME ofn = Ofn(file, sizeof file, OFN_EXPLORER | c.flags);
        script.paths = c.paths;
        script.ok = c.ok;
        EXPECT_FALSE(GetOpenFileName(&ofn)) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        EXPECT_STREQ(file, "start") << c.what;  // never cut, never half written
    }
    // Without a driver, and no dialog shown (as headless), the dialog answers
    // Cancel; a wrong record size is an error of its own. The test process may
    // have a display of its own by now: the dialogs are kept off it.
    wincommdlg_SetDriver(nullptr, nullptr);
    const char* defaults = getenv("ORU_DIALOG_DEFAULTS");
    // Copied before setenv, which may invalidate the text getenv returned. The pointer itself is
    // later tested for null, to tell an unset variable from an empty one.
    std::string kept = defaults ? defaults : "";
    setenv("ORU_DIALOG_DEFAULTS", "1", 1);
    char file[kCommonMaxPath] = "";
    OPENFILENAME ofn = Ofn(file, sizeof file, 0);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
    if (defaults)
        setenv("ORU_DIALOG_DEFAULTS", kept.c_str(), 1);
    else
        unsetenv("ORU_DIALOG_DEFAULTS");
}

TEST_F(WinCommDlgTest, SaveAddsTheDefaultExtension) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    // The extension is added when the typed name has none: "export" becomes "export.bms" while
    // "export.txt" stays. "maps/new" passes OFN_PATHMUSTEXIST because the fixture made the maps
    // folder; the file itself need not exist.
    const Case cases[] = {{"export", "export.bms"}, {"export.txt", "export.txt"}, {"maps/new", "maps/new.bms"}};
    for (const Case& c : cases) {
        char file[kCommonMaxPath] = "";
        OPENFILENAME ofn = Ofn(file, sizeof file, OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST);
        ofn.lpstrDefExt = "bms";
        script.paths = {c.typed};
        ASSERT_TRUE(GetSaveFileName(&ofn)) << c.typed;
        EXPECT_EQ(std::string(file), folder + "/" + c.expected);
        EXPECT_EQ(script.seen.back().kind, kCommonSave);
    }
}

TEST_F(WinCommDlgTest, ColourChooserStartsOnTheColourAndWritesCustomColoursBack) {
    COLORREF custom[16];
    // Entry i is the grey 16 * i, a different value in each place, so an index off by one shows:
    // entry 4 is 64 and entry 5 is 80.
    for (int i = 0; i < 16; i++) custom[i] = RGB(16 * i, 16 * i, 16 * i);
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(10, 20, 30);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    script.color = RGB(200, 100, 50);
    script.customIndex = 3;
    script.customValue = RGB(1, 2, 3);
    ASSERT_TRUE(ChooseColor(&cc));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].color, RGB(10, 20, 30));
    EXPECT_TRUE(script.seen[0].fullOpen);
    EXPECT_EQ(script.seen[0].custom[5], RGB(80, 80, 80));
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
    // The changed entry comes back in the caller's own array, and its neighbour keeps its grey.
    EXPECT_EQ(custom[3], RGB(1, 2, 3));
    EXPECT_EQ(custom[4], RGB(64, 64, 64));

    // Without CC_RGBINIT it starts from black; Cancel changes nothing.
    script = Script{};
    script.ok = 0;
    // The driver still writes custom colour 4 before the Cancel, so the old grey found at the end
    // proves that the write did not reach the caller.
    script.customIndex = 4;
    cc.Flags = CC_ANYCOLOR;
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(script.seen[0].color, 0u);
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
    EXPECT_EQ(custom[4], RGB(64, 64, 64));
}

TEST_F(WinCommDlgTest, FolderBrowserStaysUnderItsRoot) {
    std::filesystem::create_directories(dir / "outside");
    // The link's path lies under the root while its target does not, so comparing path texts alone
    // would let it through.
    std::filesystem::create_symlink(dir / "outside", dir / "maps/link");
    PIDLIST root = ILCreateFromPath((dir / "maps").c_str());
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* picked;
        int ok;
        UINT flags;
        const char* expected;  // null: nothing returned
    };
    // Picks are taken relative to the root, maps. "old/../../outside" starts inside it and ends
    // beside it; "../a.lxt" names a file that exists and is refused for its place although files
    // are shown.
    const Case cases[] = {
        {"old", 1, BIF_RETURNONLYFSDIRS, "maps/old"},
        {".", 1, BIF_RETURNONLYFSDIRS, "maps"},
        {"old", 0, BIF_RETURNONLYFSDIRS, nullptr},
        {"..", 1, BIF_RETURNONLYFSDIRS, nullptr},
        {"old/../../outside", 1, BIF_RETURNONLYFSDIRS, nullptr},
        {"link", 1, BIF_RETURNONLYFSDIRS, nullptr},
        {"../a.lxt", 1, BIF_BROWSEINCLUDEFILES, nullptr},
        {"missing", 1, BIF_RETURNONLYFSDIRS, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh script each round empties seen, so entry 0 belongs to this round's dialog.
        script = Script{};
        script.ok = c.ok;
        script.paths = {c.picked};
        char name[kCommonMaxPath] = "";
        BROWSEINFO info{};
        info.pidlRoot = root;
        info.pszDisplayName = name;
        info.lpszTitle = "Choose the folder";
        info.ulFlags = c.flags;
        PIDLIST picked = SHBrowseForFolder(&info);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].kind, kCommonFolder);
        EXPECT_EQ(script.folders[0], folder + "/maps");
        if (!c.expected) {
            EXPECT_EQ(picked, nullptr) << c.picked;
            continue;
        }
        ASSERT_NE(picked, nullptr) << c.picked;
        char path[kCommonMaxPath];
        ASSERT_TRUE(SHGetPathFromIDList(picked, path));
        EXPECT_EQ(std::string(path), folder + "/" + c.expected);
        // The display name is the last part of the path alone: "old" for maps/old.
        EXPECT_EQ(std::string(name), std::filesystem::path(c.expected).filename().string());
        // The returned list belongs to the caller, who has to free it.
        CoTaskMemFree(picked);
    }
    // Files are picked only when the browser shows them.
    std::ofstream(dir / "maps/m.bms") << "x";
    // The same file is picked twice and the flag alone decides: refused with folders only,
    // returned when files are included.
    for (UINT flags : {(UINT)BIF_RETURNONLYFSDIRS, (UINT)BIF_BROWSEINCLUDEFILES}) {
        script = Script{};
        script.paths = {"m.bms"};
        BROWSEINFO info{};
        info.pidlRoot = root;
        info.ulFlags = flags;
        PIDLIST picked = SHBrowseForFolder(&info);
        EXPECT_EQ(picked != nullptr, flags == BIF_BROWSEINCLUDEFILES);
        CoTaskMemFree(picked);
    }
    CoTaskMemFree(root);
}

TEST_F(WinCommDlgTest, PathsTooLongForTheCallerAreNotCut) {
    // A folder whose path is longer than the buffer: refused, never cut.
    std::string deep = dir.String();
    while (deep.size() < 300) deep += "/abcdefghijklmnopqrstuvwxyz";
    std::filesystem::create_directories(deep);
    PIDLIST list = ILCreateFromPath(deep.c_str());
    ASSERT_NE(list, nullptr);
    char path[kCommonMaxPath];
    memset(path, '#', sizeof path);
    EXPECT_FALSE(SHGetPathFromIDList(list, path));
    // The refusal empties the buffer instead of leaving the '#' filling or the start of the path.
    EXPECT_EQ(path[0], 0);
    CoTaskMemFree(list);
}

TEST_F(WinCommDlgTest, BeepAndFlashAnswer) {
    EXPECT_TRUE(MessageBeep(0x30));
    EXPECT_FALSE(FlashWindow(nullptr, TRUE));
}

}  // namespace

namespace {

// A shown dialog tells the layer of each selection as the user clicks it, then answers.
struct ShownClicks {
    std::vector<std::string> clicks;  // what the user selects in the list, in order ("" clears it)
    // The text of the hook's field after each click, one entry for each of the clicks.
    std::vector<std::string> fieldAfterClick;
    std::string filter;
    int filterIndex = -1;
    std::string defExt;
    HWND child = nullptr;
    // What asking for the path returned once the selection was cleared; it must be negative, as
    // there is no path to give.
    int pathAfterClear = 0;
};
ShownClicks shown;

// Notes what the dialog was given to show, plays the clicks through the screen's own callback, and
// leaves the final answer to Driver. The field is read straight after each click, so the hook must
// have been called before userSelect returns.
void ShownDriver(CommonDialogScreen* screen, void*) {
    shown.child = screen->child;
    shown.filterIndex = screen->filterIndex;
    shown.defExt = screen->defExt ? screen->defExt : "";
    // The pairs run to the second NUL.
    for (const char* at = screen->filter; at && *at; at += strlen(at) + 1) shown.filter += std::string(at) + "|";
    for (const std::string& click : shown.clicks) {
        ASSERT_TRUE(screen->userSelect != nullptr);
        screen->userSelect(screen->dialog, click.c_str());
        char field[kCommonMaxPath] = "";
        GetDlgItemText(screen->child, kHookPath, field, sizeof field);
        shown.fieldAfterClick.push_back(field);
        if (click.empty()) {
            char path[kCommonMaxPath];
            shown.pathAfterClear = CommDlg_OpenSave_GetFilePath(screen->dialog, path, sizeof path);
        }
    }
    Driver(screen, nullptr);
}

}  // namespace

TEST_F(WinCommDlgTest, AShownDialogsSelectionsReachTheHookOnceEach) {
    struct Case {
        const char* name;
        std::vector<std::string> clicks;
        std::vector<std::string> answer;
        std::vector<std::string> selects;  // relative to the folder
        std::vector<std::string> fields;
    };
    // selects lists what the hook must log and fields what its field holds after each click, so
    // the lengths can differ: a repeated click gives two field readings but one selection. In the
    // cleared case the hook is not told of the clearing and its field keeps the old path.
    const std::vector<Case> cases = {
        // The answer is the last click: the hook heard of it already.
        {"answer clicked", {"a.lxt", "b.lxt"}, {"b.lxt"}, {"a.lxt", "b.lxt"}, {"/a.lxt", "/b.lxt"}},
        // A click on the selected file again is no new selection.
        {"same twice", {"a.lxt", "a.lxt"}, {"a.lxt"}, {"a.lxt"}, {"/a.lxt", "/a.lxt"}},
        // The name typed differs from the last click: the hook hears of it too.
        {"typed after", {"a.lxt"}, {"b.lxt"}, {"a.lxt", "b.lxt"}, {"/a.lxt"}},
        // A cleared selection answers no path; the file chosen afterwards is heard of.
        {"cleared", {"a.lxt", ""}, {"a.lxt"}, {"a.lxt", "a.lxt"}, {"/a.lxt", "/a.lxt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Events, clicks and driver are set anew for each case, since all the cases run inside one
        // fixture.
        hookEvents.clear();
        shown = ShownClicks{};
        shown.clicks = c.clicks;
        script.paths = c.answer;
        wincommdlg_SetDriver(ShownDriver, nullptr);
        char file[kCommonMaxPath] = "";
        OPENFILENAME ofn = Ofn(file, sizeof file, OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
        ofn.lpfnHook = HookProc;
        ofn.lpTemplateName = MAKEINTRESOURCE(kHookTemplate);
        ofn.lpstrDefExt = "lxt";
        // The caller counts filter pairs from 1 and the screen from 0, so this 2 is expected as 1
        // below.
        ofn.nFilterIndex = 2;
        ASSERT_TRUE(GetOpenFileName(&ofn));
        std::vector<std::string> expected = {"init Open Lights", "initdone"};
        for (const std::string& s : c.selects) expected.push_back("select " + folder + "/" + s);
        EXPECT_EQ(hookEvents, expected);
        std::vector<std::string> fields;
        for (const std::string& f : c.fields) fields.push_back(folder + f);
        EXPECT_EQ(shown.fieldAfterClick, fields);
        if (c.clicks.back().empty()) {
            EXPECT_LT(shown.pathAfterClear, 0);
        }
        EXPECT_EQ(std::string(file), folder + "/" + c.answer.back());
        // What the dialog shows: the caller's filter, the pair chosen, the default extension, the child.
        EXPECT_EQ(shown.filter, "Lights|*.lxt|All|*.*|");
        EXPECT_EQ(shown.filterIndex, 1);
        EXPECT_EQ(shown.defExt, "lxt");
        EXPECT_TRUE(shown.child != nullptr && !IsWindow(shown.child));  // destroyed with the dialog
    }
}

TEST_F(WinCommDlgTest, ASelectionForAWindowThatIsNoFileDialogIsIgnored) {
    // A valid window that is no file dialog, and then no window at all: both calls have to return
    // without the hook hearing anything.
    HWND other = CreateWindowEx(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    wincommdlg_UserSelect(other, "/tmp/x.lxt");
    wincommdlg_UserSelect(nullptr, "/tmp/x.lxt");
    EXPECT_TRUE(hookEvents.empty());
    DestroyWindow(other);
}
