// Source control over a fake server: the tree and its map groups, the
// operations on a group, a project and a file, posting, the version check,
// the stored selection and the hardening of paths and the password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/sourcesafe.h"
#include "platform/win32/winreg.h"
#include "platform/win32/winuser_internal.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "support/demo_texts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// One project or file in the fake database. Children are held as ids rather than pointers, because
// the vector of items may move when it grows. checkInResult is the code that a check-in of this
// item returns.
struct FakeItem {
    std::string spec, name;
    int type = SOURCESAFE_FILE;
    int deleted = 0;
    int checkedOut = SOURCESAFE_NOT_OUT;
    std::vector<SourceSafeItem> children;
    int32_t checkInResult = 0;
};

// All the state behind the server functions below. They are plain function pointers without a
// context argument, so they share the one global object, which SetUp replaces as a whole.
struct FakeServer {
    uint32_t versionHigh = 0x00060000;
    std::vector<FakeItem> items;  // item i + 1
    std::vector<std::string> calls;
    int opens = 0, closes = 0;
    int32_t openResult = 0;
    std::u16string lastPassword;

    // Builds the spec from the parent's: below "$/" it gives "$/Maps" without a second slash, and
    // below that "$/Maps/M.lxt". The id is the position plus one, which leaves 0 free for no item.
    // The parent is looked up by index again after push_back, since that may have moved the items.
    SourceSafeItem Add(SourceSafeItem parent, const std::string& name, int type) {
        FakeItem item;
        const std::string parentSpec = parent ? items[(size_t)parent - 1].spec : "$";
        item.spec = parentSpec == "$/" ? "$/" + name : parentSpec + "/" + name;
        item.name = name;
        item.type = type;
        items.push_back(item);
        const SourceSafeItem id = (SourceSafeItem)items.size();
        if (parent) items[(size_t)parent - 1].children.push_back(id);
        return id;
    }
    // Gives null for 0 and for ids past the end. The pointer holds only until the next Add, which
    // may move the items.
    FakeItem* Find(SourceSafeItem id) {
        return id >= 1 && id <= (SourceSafeItem)items.size() ? &items[(size_t)id - 1] : nullptr;
    }
    // Gives the first item with this name, or 0. Tests subtract 1 from the result to index items
    // directly, so the name they ask for must exist.
    SourceSafeItem ByName(const std::string& name) {
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].name == name) return (SourceSafeItem)i + 1;
        return 0;
    }
};
FakeServer fake;

std::string Narrow(const wchar16* wide) {
    char text[600];
    str_ToNarrow(text, wide, sizeof text);
    return text;
}
// The target must have room for SOURCESAFE_TEXT_SIZE characters, whatever the length of the text.
void Wide(wchar16* out, const std::string& text) { str_ToWide(out, text.c_str(), SOURCESAFE_TEXT_SIZE); }

void FakePath(char* path, int size) { str_SafeCopy(path, "/fake/ssapi.dll", size); }
int FakeVersion(const char*, uint32_t* most, uint32_t* least) {
    *most = fake.versionHigh;
    *least = 0;
    return 1;
}
// Counts refused attempts as well as successful ones, so opens can be higher than closes. The
// password is copied character by character, because the caller's buffer need not outlive the
// call.
int32_t FakeOpen(const wchar16*, const wchar16*, const wchar16* password) {
    fake.opens++;
    fake.lastPassword.clear();
    for (const wchar16* c = password; *c; c++) fake.lastPassword += (char16_t)*c;
    return fake.openResult;
}
void FakeClose(void) { fake.closes++; }
// Only the root can be found by its spec, and it must have id 1. Other items are reached from
// there through FakeCount and FakeChild.
SourceSafeItem FakeItemOf(const wchar16* spec) { return Narrow(spec) == "$/" ? 1 : 0; }
// An unknown id returns 0 and leaves the record as it was.
int FakeInfo(SourceSafeItem id, SourceSafeItemInfo* out) {
    FakeItem* item = fake.Find(id);
    if (!item) return 0;
    Wide(out->spec, item->spec);
    Wide(out->name, item->name);
    out->type = item->type;
    out->deleted = item->deleted;
    out->binary = 0;
    out->version = 3;
    out->checkedOut = item->checkedOut;
    return 1;
}
int FakeCount(SourceSafeItem id) {
    FakeItem* item = fake.Find(id);
    return item ? (int)item->children.size() : 0;
}
// Indexes run from 1 to the count; 0 or anything past the end gives no item.
SourceSafeItem FakeChild(SourceSafeItem id, int index) {
    FakeItem* item = fake.Find(id);
    return item && index >= 1 && index <= (int)item->children.size() ? item->children[(size_t)index - 1] : 0;
}
int FakeCheckoutCount(SourceSafeItem id) { return fake.Find(id) && fake.Find(id)->checkedOut ? 1 : 0; }
int FakeCheckout(SourceSafeItem, int, SourceSafeEntry* out) {
    Wide(out->user, "ann");
    Wide(out->machine, "desk");
    // Noon on 1 January 2000, the same value that DatesBecomeFields takes apart.
    out->date = 36526.5;
    return 1;
}
int FakeLatest(SourceSafeItem, SourceSafeEntry* out) {
    Wide(out->user, "bob");
    Wide(out->action, "Checked in $/Maps");
    out->date = 36526.5;
    return 1;
}
// Notes one call as "operation name path", the form the tests compare against. The id must exist,
// since the result of Find is used without a check.
int32_t Record(const char* what, SourceSafeItem id, const wchar16* local) {
    fake.calls.push_back(std::string(what) + " " + fake.Find(id)->name + " " + Narrow(local));
    return 0;
}
int32_t FakeGet(SourceSafeItem id, const wchar16* local, uint32_t) { return Record("get", id, local); }
int32_t FakeCheckOut(SourceSafeItem id, const wchar16*, const wchar16* local, uint32_t flags) {
    EXPECT_EQ(flags, 0x10000000u);
    // The new state stays in the fake, so a later FakeInfo reports the file as checked out by this
    // user.
    fake.Find(id)->checkedOut = SOURCESAFE_OUT_MINE;
    return Record("checkout", id, local);
}
// The call is noted even when the result is a failure code, and the file keeps its checked-out
// state.
int32_t FakeCheckIn(SourceSafeItem id, const wchar16*, const wchar16* local, uint32_t) {
    Record("checkin", id, local);
    return fake.Find(id)->checkInResult;
}
int32_t FakeUndo(SourceSafeItem id, const wchar16* local, uint32_t) { return Record("undo", id, local); }
// The item's name is what follows the last slash of the local path, or the whole path if there is
// none. It joins the tree for good, so a reload of the project finds it.
int32_t FakeAdd(SourceSafeItem project, const wchar16* local, const wchar16*, uint32_t, SourceSafeItem* added) {
    std::string path = Narrow(local);
    fake.calls.push_back("add " + path);
    *added = fake.Add(project, path.substr(path.find_last_of('/') + 1), SOURCESAFE_FILE);
    return 0;
}

// The order must follow the fields of SourceSafeServer. The compiler does not catch each swap:
// FakeGet and FakeUndo have the same signature, as do FakeCheckOut and FakeCheckIn, and FakeCount
// and FakeCheckoutCount.
const SourceSafeServer kFake = {FakePath,     FakeVersion, FakeOpen,          FakeClose,    FakeItemOf, FakeInfo,
                                FakeCount,    FakeChild,   FakeCheckoutCount, FakeCheckout, FakeLatest, FakeGet,
                                FakeCheckOut, FakeCheckIn, FakeUndo,          FakeAdd};

struct Box {
    std::string text, caption;
};
std::vector<Box> boxes;
// The answer to each box, whether it asks a question or only reports. A test sets IDCANCEL to
// decline, and SetUp puts IDOK back.
int boxAnswer = IDOK;
int TakeBox(HWND, const char* text, const char* caption, UINT) {
    boxes.push_back({text ? text : "", caption ? caption : ""});
    return boxAnswer;
}
int AlwaysSaved(void) { return 1; }
// Kept at file scope because MapPath hands out a pointer into it, which must stay valid after the
// function returns.
std::string mapPath;
const char* MapPath(void) { return mapPath.c_str(); }
const SourceSafeHost kHost = {TakeBox, AlwaysSaved, MapPath, nullptr};

// What the test does while the dialog is open.
std::function<void(HWND)> steps;
int driverRuns = 0;
// Runs when a dialog opens. It counts the opening, performs the test's steps and then clicks Done
// if the dialog is still open, so that sourcesafe_ShowDialog can return. A failed ASSERT inside
// the steps leaves only the steps, and the dialog is still closed here.
void Driver(HWND dialog, int templateId, void*) {
    driverRuns++;
    if (templateId == SOURCESAFE_DIALOG && steps) steps(dialog);
    if (!windlg_IsEnded(dialog)) windlg_UserClick(GetDlgItem(dialog, SOURCESAFE_DONE));
}

class SourceSafe : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the settings into the test's own folder, away from those of the person running
        // it. This has to come before the settings are released and the first value is written, so
        // that nothing loaded earlier stays in use.
        setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
        winreg_ReleaseSettings();
        registry_SetNames("Tolanmere Studios", "Source Control Test", "1.0");
        fake = FakeServer{};
        // $/ -> Maps -> {M's six files, readme.txt}, Maps -> Old -> K.lxt
        SourceSafeItem root = fake.Add(0, "$/", SOURCESAFE_PROJECT);
        // Add would give the root the spec "$/$/", as it joins "$", a slash and the name. It is
        // put right before Maps is added, because children build their specs from it.
        fake.items[0].spec = "$/";
        maps = fake.Add(root, "Maps", SOURCESAFE_PROJECT);
        for (const char* name : {"Mh.pcx", "Mt.pcx", "Mst.tab", "Msnd.tab", "M.lxt", "M.bms", "readme.txt"})
            fake.Add(maps, name, SOURCESAFE_FILE);
        SourceSafeItem old = fake.Add(maps, "Old", SOURCESAFE_PROJECT);
        fake.Add(old, "K.lxt", SOURCESAFE_FILE);
        boxes.clear();
        boxAnswer = IDOK;
        steps = nullptr;
        driverRuns = 0;
        work = folder.Path() / "work";
        // With the folder for $/Maps in place, operations do not stop to ask whether to create it.
        // The test of the missing folder removes it again.
        fs::create_directories(work / "Maps");
        sourcesafe_SetServer(&kFake);
        sourcesafe_SetHost(&kHost);
        sourcesafe_SetWorkFolder(work.c_str());
        windlg_SetDriver(Driver, nullptr);
        // With a path and a name stored, the dialog connects by itself when it opens, so most
        // tests never click Connect.
        registry_WriteString("SS_Path", "/db/srcsafe.ini");
        registry_WriteString("SS_Name", "ann");
    }
    void TearDown() override {
        // Driver, server and host are process-wide and would otherwise reach into the next test.
        // The settings are released while their folder still exists, because the folder member is
        // destroyed only after TearDown.
        windlg_SetDriver(nullptr, nullptr);
        sourcesafe_SetServer(nullptr);
        sourcesafe_SetHost(nullptr);
        winuser_Shutdown();
        winreg_ReleaseSettings();
    }
    // Runs the dialog with the steps; its result.
    INT_PTR Run(std::function<void(HWND)> what) {
        // The steps must be in place before the call below, since Driver runs them while
        // sourcesafe_ShowDialog has not yet returned.
        steps = std::move(what);
        return sourcesafe_ShowDialog(nullptr, nullptr);
    }
    // Gives null if no item has this text. The record's text buffer ends with this function, so
    // only the handle is passed on.
    static HTREEITEM Node(const char* text) {
        TVITEM record{};
        char buffer[SOURCESAFE_TEXT_SIZE];
        record.pszText = buffer;
        record.cchTextMax = sizeof buffer;
        return sourcesafe_FindTreeItem(text, &record) ? record.hItem : nullptr;
    }
    // Moves from an item by one of the TVGN_ relations. TVGN_ROOT needs no starting item, so the
    // tests pass null with it.
    static HTREEITEM Nav(HTREEITEM item, UINT how) {
        return (HTREEITEM)SendMessage(sourcesafe_GetTree(), TVM_GETNEXTITEM, how, (LPARAM)item);
    }
    static std::string TextOf(HTREEITEM item) {
        char buffer[SOURCESAFE_TEXT_SIZE] = "";
        TVITEM read{};
        read.mask = TVIF_TEXT | TVIF_HANDLE;
        read.hItem = item;
        read.pszText = buffer;
        read.cchTextMax = sizeof buffer;
        SendMessage(sourcesafe_GetTree(), TVM_GETITEM, 0, (LPARAM)&read);
        return buffer;
    }
    // Direct children only, in the order the tree shows them; for a map group these are its files.
    static std::vector<std::string> Children(HTREEITEM item) {
        std::vector<std::string> names;
        for (HTREEITEM c = Nav(item, TVGN_CHILD); c; c = Nav(c, TVGN_NEXT)) names.push_back(TextOf(c));
        return names;
    }
    static bool Expanded(HTREEITEM item) {
        TVITEM read{};
        read.mask = TVIF_STATE | TVIF_HANDLE;
        read.hItem = item;
        read.stateMask = TVIS_EXPANDED;
        SendMessage(sourcesafe_GetTree(), TVM_GETITEM, 0, (LPARAM)&read);
        return (read.state & TVIS_EXPANDED) != 0;
    }
    // Looks the node up by its text at each call, so it still works after the tree has been
    // rebuilt and old handles are gone.
    static void Select(const char* text) { wintree_UserClick(sourcesafe_GetTree(), Node(text)); }
    static void Click(HWND dialog, int id) { windlg_UserClick(GetDlgItem(dialog, id)); }

    testsupport::TempFolder folder{"sourcesafe"};
    fs::path work;
    SourceSafeItem maps = 0;
};

TEST_F(SourceSafe, MapFilesGroupUnderTheirMap) {
    // A name is grouped if it ends in one of the map suffixes, compared without case, and
    // something is left in front: "Mst.tab" loses "st.tab" and leaves "M". A bare suffix such as
    // ".lxt" or "h.pcx" has no base left and is not grouped. Ungrouped names come back whole as
    // their own base.
    const struct {
        const char* name;
        int grouped;
        const char* base;
    } kCases[] = {{"Mh.pcx", 1, "M"},
                  {"Mt.PCX", 1, "M"},
                  {"Mst.tab", 1, "M"},
                  {"Msnd.tab", 1, "M"},
                  {"M.lxt", 1, "M"},
                  {"M.bms", 1, "M"},
                  {"readme.txt", 0, "readme.txt"},
                  {".lxt", 0, ".lxt"},
                  {"h.pcx", 0, "h.pcx"},
                  {"Hills.Lxt", 1, "Hills"},
                  {"x.ta", 0, "x.ta"}};
    for (const auto& c : kCases) {
        char base[SOURCESAFE_SELECT_SIZE];
        EXPECT_EQ(sourcesafe_MapBaseName(c.name, base, sizeof base), c.grouped) << c.name;
        EXPECT_STREQ(base, c.base) << c.name;
    }
    Run([&](HWND) {
        ASSERT_TRUE(sourcesafe_IsConnected());
        HTREEITEM group = Node("M");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(Children(group),
                  (std::vector<std::string>{"Mh.pcx", "Mt.pcx", "Mst.tab", "Msnd.tab", "M.lxt", "M.bms"}));
        EXPECT_EQ(TextOf(Nav(group, TVGN_PARENT)), "Maps");
        EXPECT_EQ(TextOf(Nav(Node("readme.txt"), TVGN_PARENT)), "Maps");
        // A single file is enough for a group: K.lxt alone makes K, which sits below Old and not
        // beside M.
        EXPECT_EQ(TextOf(Nav(Node("K"), TVGN_PARENT)), "Old");
        EXPECT_EQ(TextOf(Nav(nullptr, TVGN_ROOT)), "$/");
    });
    EXPECT_EQ(fake.opens, 1);
    // The connection made for the dialog is closed once by the time the dialog has returned.
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(SourceSafe, CheckOutOnAGroupTakesEveryFileAndCheckInOnlyMine) {
    fake.items[(size_t)fake.ByName("readme.txt") - 1].checkedOut = SOURCESAFE_OUT_OTHER;
    INT_PTR result = Run([&](HWND dialog) {
        Select("M");
        // A group exists only in the tree and has no id on the server, so the current item is this
        // marker instead.
        EXPECT_EQ(sourcesafe_GetCurrentItem(), SOURCESAFE_GROUP);
        Click(dialog, SOURCESAFE_CHECK_OUT);
        // Checked out by someone else: Check In does nothing and says nothing.
        Select("readme.txt");
        Click(dialog, SOURCESAFE_CHECK_IN);
    });
    // From here on this name hides the fixture's folder member.
    const std::string folder = (work / "Maps").string();
    std::vector<std::string> expected;
    for (const char* name : {"Mh.pcx", "Mt.pcx", "Mst.tab", "Msnd.tab", "M.lxt", "M.bms"})
        expected.push_back(std::string("checkout ") + name + " " + folder + "/" + name);
    // One call for each file in tree order, with the project path repeated below the working
    // folder. As the whole list is compared, it also proves that no check-in was sent for
    // readme.txt.
    EXPECT_EQ(fake.calls, expected);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(result, 1);  // the last operation ran to its end
}

TEST_F(SourceSafe, FileNotFoundAfterACheckInCountsAsSuccess) {
    // After a check-in the first two codes are turned into 0 and raise no box. The third is a real
    // failure: it must stay as the last result and be shown in one box by its name.
    const int32_t kCodes[] = {SOURCESAFE_SS_FILE_NOTFOUND, SOURCESAFE_FILE_NOTFOUND, (int32_t)0x8004D84B};
    for (int32_t code : kCodes) {
        SCOPED_TRACE(code);
        FakeItem& file = fake.items[(size_t)fake.ByName("M.lxt") - 1];
        // Check In acts only on files checked out by this user, so without this state the fake's
        // result code would never be reached.
        file.checkedOut = SOURCESAFE_OUT_MINE;
        file.checkInResult = code;
        boxes.clear();
        Run([&](HWND dialog) {
            Select("M.lxt");
            Click(dialog, SOURCESAFE_CHECK_IN);
        });
        const bool failure = code == (int32_t)0x8004D84B;
        EXPECT_EQ(sourcesafe_GetLastResult(), failure ? code : 0);
        ASSERT_EQ(boxes.size(), failure ? 1u : 0u);
        if (failure) {
            EXPECT_NE(boxes[0].text.find("ESS_FILE_ACCESSDENIED"), std::string::npos) << boxes[0].text;
        }
    }
}

TEST_F(SourceSafe, PostingCopiesTheMapFileTooAndRefusesACheckedOutFile) {
    const fs::path post = folder.Path() / "post";
    fs::create_directories(post);
    registry_WriteString("SS_PostFolder", post.c_str());
    std::ofstream(work / "Maps/M.lxt") << "source";
    std::ofstream(work / "Maps/M.bms") << "map";
    // This file is never created in the working folder, yet the refusal names the check-out: that
    // state is tested before the copy.
    fake.items[(size_t)fake.ByName("Mst.tab") - 1].checkedOut = SOURCESAFE_OUT_MINE;
    boxAnswer = IDOK;  // make Maps below the posting folder
    Run([&](HWND dialog) {
        Select("M.lxt");
        Click(dialog, SOURCESAFE_POST);
        Select("Mst.tab");
        Click(dialog, SOURCESAFE_POST);
    });
    // Only M.lxt was selected; M.bms came along because posting a map's source takes the built map
    // with it.
    EXPECT_TRUE(fs::exists(post / "Maps/M.lxt"));
    EXPECT_TRUE(fs::exists(post / "Maps/M.bms"));
    EXPECT_FALSE(fs::exists(post / "Maps/Mst.tab"));
    ASSERT_EQ(boxes.size(), 2u);  // the folder question, then the refusal
    EXPECT_NE(boxes[1].text.find("ESS_VS_CHECKED_OUT"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("0x8004D697"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(sourcesafe_GetLastResult(), SOURCESAFE_CHECKED_OUT);
}

TEST_F(SourceSafe, ARefusedPostShowsAnUnexpectedFormatAsItStands) {
    // Text 1683 holds conversions that do not match what the program would fill in, so it must not
    // be used as a format. In text 1671 %1 is the operation, %2 the name of the code, %3 its
    // number and %4 the description. With the raw text as %4 this gives "Posting File: %s %d %s
    // (ESS_VS_CHECKED_OUT, 0x8004D697)".
    ASSERT_TRUE(testsupport::LoadTexts({{1683, "%s %d %s"}, {1671, "%1: %4 (%2, %3)"}, {1670, "Failed"}}));
    // The posting folder is not created. The file's state is checked first, so the only box is the
    // refusal and no question about a folder appears.
    registry_WriteString("SS_PostFolder", (folder.Path() / "post").c_str());
    fake.items[(size_t)fake.ByName("M.lxt") - 1].checkedOut = SOURCESAFE_OUT_OTHER;
    Run([&](HWND dialog) {
        Select("M.lxt");
        Click(dialog, SOURCESAFE_POST);
    });
    // The loaded texts are process-wide, and other tests expect the wording used when none are
    // loaded.
    text_Shutdown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Posting File: %s %d %s (ESS_VS_CHECKED_OUT, 0x8004D697)");
}

TEST_F(SourceSafe, PostingWithoutAPostingFolderCopiesNothing) {
    // The file to post exists and SetUp stores no SS_PostFolder, so the missing setting is the one
    // reason left for the refusal.
    std::ofstream(work / "Maps/M.lxt") << "source";
    Run([&](HWND dialog) {
        Select("M.lxt");
        Click(dialog, SOURCESAFE_POST);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("SS_PostFolder"), std::string::npos);
    EXPECT_EQ(sourcesafe_GetLastResult(), 1);  // nothing ran
}

TEST_F(SourceSafe, ServerVersionAbove5IsAccepted) {
    // The high half is the major number and the low half the minor one. Anything above 5.0 counts
    // as 6: 0x00050001 is 5.1 and gives 6, while 0x00050000 stays 5 and is refused.
    const struct {
        uint32_t high;
        int version;
        int opens;
    } kCases[] = {{0x00050001, 6, 1}, {0x00050000, 5, 0}, {0x00060000, 6, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.high);
        fake.versionHigh = c.high;
        // SetUp runs once for the whole loop, so the counters and boxes are cleared for each case
        // by hand.
        fake.opens = 0;
        boxes.clear();
        driverRuns = 0;
        EXPECT_EQ(sourcesafe_GetServerVersion(), c.version);
        Run(nullptr);
        EXPECT_EQ(fake.opens, c.opens);
        EXPECT_EQ(driverRuns, c.opens);  // a refused server opens no dialog
        if (!c.opens) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Source control is not available.");
            EXPECT_EQ(boxes[0].caption, boxes[0].text);
        }
    }
    sourcesafe_SetServer(nullptr);
    // Without a server the version is -1, which differs from that of a server too old to use.
    EXPECT_EQ(sourcesafe_GetServerVersion(), -1);
}

TEST_F(SourceSafe, TheSelectedMapIsStoredAndExpandedNextTime) {
    Run([&](HWND) {
        Select("Mst.tab");
        EXPECT_STREQ(sourcesafe_GetSelectedText(), "Mst.tab");
    });
    // The stored value is the name of the map group, not that of the file clicked, and it is there
    // once the dialog has closed.
    EXPECT_STREQ(registry_ReadString("SS_Select"), "M");
    Run([&](HWND) {
        HTREEITEM group = Node("M");
        ASSERT_NE(group, nullptr);
        // Opening the group alone would not make it visible, so its project and the root are
        // opened as well. Old lies off that path and stays closed.
        EXPECT_TRUE(Expanded(group));
        EXPECT_TRUE(Expanded(Nav(group, TVGN_PARENT)));
        EXPECT_TRUE(Expanded(Nav(nullptr, TVGN_ROOT)));
        EXPECT_FALSE(Expanded(Node("Old")));
    });
}

TEST_F(SourceSafe, DatesBecomeFields) {
    // Day 0 is 30 December 1899 and the fraction is the time since midnight, also for negative
    // dates: -1.25 is 29 December at 06:00. 36585.99999999 is less than a millisecond short of
    // midnight and rounds up to 1 March 2000, carrying into the next month. Weekdays count from
    // Sunday as 0. The last two rows lie just outside the years 100 to 9999.
    const struct {
        double date;
        int ok;
        int year, month, day, hour, minute, second, weekday, dayOfYear;
    } kCases[] = {
        {36526.5, 1, 2000, 1, 1, 12, 0, 0, 6, 1},        {0.0, 1, 1899, 12, 30, 0, 0, 0, 6, 364},
        {36585.99999999, 1, 2000, 3, 1, 0, 0, 0, 3, 61}, {-1.25, 1, 1899, 12, 29, 6, 0, 0, 5, 363},
        {2958465.0, 1, 9999, 12, 31, 0, 0, 0, 5, 365},   {2958466.0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {-657435.0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.date);
        SourceSafeDate f{};
        ASSERT_EQ(sourcesafe_DateToFields(c.date, &f), c.ok);
        // The zeros in the rows of refused dates are only fillers, as nothing is expected of the
        // fields then.
        if (!c.ok) continue;
        EXPECT_EQ(f.year, c.year);
        EXPECT_EQ(f.month, c.month);
        EXPECT_EQ(f.day, c.day);
        EXPECT_EQ(f.hour, c.hour);
        EXPECT_EQ(f.minute, c.minute);
        EXPECT_EQ(f.second, c.second);
        EXPECT_EQ(f.weekday, c.weekday);
        EXPECT_EQ(f.dayOfYear, c.dayOfYear);
    }
}

TEST_F(SourceSafe, ProjectPathsLeavingTheWorkingFolderAreRefused) {
    // The ways out of the working folder: a parent step at the top, an absolute path after a
    // double slash, a drive letter, a climb from inside a project, and the same climb written with
    // backslashes.
    const char* const kSpecs[] = {"$/../escape/x.lxt", "$//etc/x.lxt", "$/C:/x/x.lxt", "$/Maps/../../x.lxt",
                                  "$/Maps\\..\\..\\x.lxt"};
    for (const char* spec : kSpecs) {
        SCOPED_TRACE(spec);
        FakeItem& file = fake.items[(size_t)fake.ByName("M.lxt") - 1];
        // Only the spec changes. The name and the place among the children of Maps stay, so the
        // file can still be selected by its text.
        file.spec = spec;
        boxes.clear();
        fake.calls.clear();
        Run([&](HWND dialog) {
            Select("M.lxt");
            Click(dialog, SOURCESAFE_GET_LATEST);
        });
        // The refusal comes before the server is asked to write anything.
        EXPECT_TRUE(fake.calls.empty());
        ASSERT_EQ(boxes.size(), 1u);  // no folder question: refused first
        EXPECT_NE(boxes[0].text.find("ESS_FILE_ACCESSDENIED"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(folder.Path() / "escape"));
    // On a POSIX system "C:" is an ordinary folder name, so a spec taken as it stands would have
    // created it below the working folder.
    EXPECT_FALSE(fs::exists(work / "C:"));
}

TEST_F(SourceSafe, AMissingFolderIsAskedForAndCancelStopsSilently) {
    fs::remove_all(work / "Maps");
    ASSERT_TRUE(testsupport::LoadDemoTexts());  // the question names the folder through text 1668
    boxAnswer = IDCANCEL;
    Run([&](HWND dialog) {
        Select("M.lxt");
        Click(dialog, SOURCESAFE_GET_LATEST);
    });
    // One box, the question itself; declining it raises no error box after it.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Maps"), std::string::npos);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(fs::exists(work / "Maps"));
    boxAnswer = IDOK;
    Run([&](HWND dialog) {
        Select("M.lxt");
        Click(dialog, SOURCESAFE_GET_LATEST);
    });
    text_Shutdown();
    EXPECT_TRUE(fs::is_directory(work / "Maps"));
    // The declined run added no call, so this one belongs to the second run, which created the
    // folder before fetching.
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(SourceSafe, AFailedConnectionIsNotShownAsMade) {
    // The code stays for the whole test, so both the connection made on opening and the one made
    // by the click fail.
    fake.openResult = (int32_t)0x8004D84B;
    registry_WriteString("SS_Path", "/db/other.ini");
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    Run([&](HWND dialog) {
        EXPECT_FALSE(sourcesafe_IsConnected());
        char status[128] = "";
        GetDlgItemText(dialog, SOURCESAFE_STATUS, status, sizeof status);
        EXPECT_STREQ(status, "ESS_FILE_ACCESSDENIED");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, SOURCESAFE_CHECK_OUT)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, SOURCESAFE_CONNECT)));
        EXPECT_EQ(Nav(nullptr, TVGN_ROOT), nullptr);
        // A path typed for an attempt that fails must not replace the stored one, which the last
        // line of the test checks.
        windlg_UserType(GetDlgItem(dialog, SOURCESAFE_DATABASE), "/db/typed.ini");
        Click(dialog, SOURCESAFE_CONNECT);
        EXPECT_FALSE(sourcesafe_IsConnected());
    });
    // One attempt when the dialog opened and one for the click on Connect. Neither made a
    // connection, so there is nothing to close.
    EXPECT_EQ(fake.opens, 2);
    text_Shutdown();
    EXPECT_EQ(fake.closes, 0);
    EXPECT_STREQ(registry_ReadString("SS_Path"), "/db/other.ini");
}

TEST_F(SourceSafe, ThePasswordIsNeverStoredAndAnOldOneIsErased) {
    // Stands for a password left in the settings earlier. Opening the dialog has to erase it
    // without showing it.
    registry_WriteString("SS_Pass", "hunter2");
    Run([&](HWND dialog) {
        // Starts as "x" so that the empty string below must come from the field and not from the
        // initial value.
        char shown[32] = "x";
        GetDlgItemText(dialog, SOURCESAFE_PASSWORD, shown, sizeof shown);
        EXPECT_STREQ(shown, "");
        EXPECT_EQ(registry_ValueExists("SS_Pass"), 0);
        // A connection with a typed password stores the path and name only.
        sourcesafe_Disconnect();
        windlg_UserType(GetDlgItem(dialog, SOURCESAFE_PASSWORD), "secret");
        // The connection was dropped by a direct call and not through the dialog, so the button is
        // enabled by hand before the click.
        EnableWindow(GetDlgItem(dialog, SOURCESAFE_CONNECT), TRUE);
        Click(dialog, SOURCESAFE_CONNECT);
    });
    // The typed password does reach the server, so the checks below do not pass merely because it
    // was lost.
    EXPECT_EQ(fake.lastPassword, u"secret");
    EXPECT_EQ(registry_ValueExists("SS_Pass"), 0);
    EXPECT_STREQ(registry_ReadString("SS_Name"), "ann");
    char path[512];
    ASSERT_TRUE(winreg_GetSettingsPath(path, sizeof path));
    // Searches the settings file itself, since a password stored under some other value name would
    // escape the check on SS_Pass.
    std::ifstream in(path);
    std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(settings.find("secret"), std::string::npos);
    EXPECT_EQ(settings.find("hunter2"), std::string::npos);
}

TEST_F(SourceSafe, AddToSourceControlAddsTheMapsFiveFiles) {
    // The map's files are not created on disk; FakeAdd only notes the paths it is given and adds
    // items to the tree.
    mapPath = (folder.Path() / "maps/Hills.lxt").string();
    Run([&](HWND dialog) {
        Select("Maps");
        Click(dialog, SOURCESAFE_ADD);
        // The new group can be found while the same dialog is still open, so the tree takes in the
        // added files without a new connection.
        HTREEITEM group = Node("Hills");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(Children(group).size(), 5u);
        EXPECT_EQ(TextOf(Nav(group, TVGN_PARENT)), "Maps");
    });
    const std::string base = (folder.Path() / "maps/Hills").string();
    // The paths are the map's path without ".lxt" plus each suffix, in this order. M.bms has no
    // counterpart here: the built map is not among the files added.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"add " + base + ".lxt", "add " + base + "h.pcx", "add " + base + "t.pcx",
                                        "add " + base + "st.tab", "add " + base + "snd.tab"}));
}

}  // namespace
