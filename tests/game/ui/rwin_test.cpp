// The window toolkit: the pool and the tree, creation and destruction, the
// messages windows receive, and input from the game window's messages routed
// by hit testing, capture, hover, focus, tab order and hot keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/ui/rwin.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinmenu.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// One logged message. The window is kept as a pool index, so an entry can still be compared after
// its window has been freed.
struct Seen {
    int window;  // pool index, -1 for a window outside the pool
    uint32_t message;
    int64_t a, b;
};
std::vector<Seen> log;
// The answer Recorder gives to RWM_CANPRESS. A test sets it to 0 to make windows refuse a press,
// and SetUp puts it back to 1.
int64_t canPressAnswer = 1;

// The distance from the start of the pool array. The root has index 0. A null window, or a toolkit
// that has been shut down, gives -1.
int Index(const RWin* w) {
    const RWinData* d = rwin_GetData();
    return d && w ? (int)(w - d->windows) : -1;
}

// Logs before it passes the message on, so a message comes before those its handling sends. The
// order of destruction and focus messages in the tests rests on that.
int64_t Recorder(RWin* window, uint32_t message, int64_t a, int64_t b) {
    log.push_back({Index(window), message, a, b});
    if (message == RWM_CANPRESS) return canPressAnswer;
    return rwin_DefWindowProc(window, message, a, b);
}

class RWinTest : public ::testing::Test {
protected:
    // The root gets Recorder too, so messages that climb or fall through to it can be seen. The
    // second clear drops what its creation logged.
    void SetUp() override {
        log.clear();
        canPressAnswer = 1;
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        root.proc = Recorder;
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        log.clear();
    }
    void TearDown() override {
        // Some tests shut the toolkit down themselves, and then there is nothing left to shut down
        // here.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
    }

    // Makes a plain window that logs its messages. A null parent stands for the root, and passing
    // flags of 0 makes the window hidden.
    RWin* Make(RWin* parent, int id, int x, int y, int w, int h, uint32_t flags = RWF_VISIBLE, const char* text = "") {
        RWinDesc desc = {};
        desc.parent = parent;
        desc.id = id;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.flags = flags;
        desc.proc = Recorder;
        strncpy(desc.text, text, sizeof(desc.text) - 1);
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }
    // Picks the messages of one pool record in order. It works for a destroyed window as well, as
    // long as no new window has taken the record.
    std::vector<uint32_t> MessagesOf(const RWin* w) const {
        std::vector<uint32_t> out;
        for (const Seen& s : log)
            if (s.window == Index(w)) out.push_back(s.message);
        return out;
    }
    // Searches from the newest entry back. The pointer leads into the log, so it must be read
    // before another message is logged or the log is cleared. It is null when no such message
    // came.
    const Seen* Last(uint32_t message) const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
    // Enters where the game window's own messages come in, with x in the low word and y in the
    // high word, so hit testing, capture and hover all take part.
    static void Mouse(UINT message, int x, int y, WPARAM keys = 0) {
        rwin_HandleWindowsMessage(message, keys, MAKELPARAM(x, y));
    }

    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- the pool

TEST_F(RWinTest, ThePoolHoldsTwelveHundredWindowsAndReportsPastIt) {
    RWin* root = rwin_GetRootWindow();
    ASSERT_NE(root, nullptr);
    // 127 containers of up to 10 windows each keep every child list below 128.
    std::vector<RWin*> made;
    RWin* container = nullptr;
    // The root already has one record, so the count starts at 1. Windows 1, 11, 21 and so on go
    // under the root and the next nine into each of them. If all went under the root, its child
    // list would fill long before the pool.
    for (int i = 1; i < RWIN_MAX_WINDOWS; i++) {
        RWin* parent = (i % 10 == 1) ? root : container;
        RWin* w = Make(parent, i, 0, 0, 10, 10);
        ASSERT_NE(w, nullptr) << "window " << i;
        if (i % 10 == 1) container = w;
        made.push_back(w);
    }
    EXPECT_EQ(rwin_GetWindowCount(), RWIN_MAX_WINDOWS);
    EXPECT_FALSE(reports.SawAny());
    // The pool is full, so creation gives null and an error of level 1, and no record is
    // overwritten.
    EXPECT_EQ(Make(root, 5000, 0, 0, 1, 1), nullptr);
    EXPECT_TRUE(reports.Saw("RWinData->wlist blown!", 1));
    // A freed record is taken again.
    rwin_DestroyWindow(made.back());
    EXPECT_NE(Make(root, 5001, 0, 0, 1, 1), nullptr);
}

TEST_F(RWinTest, DestroyingASubtreeFreesItAndNothingElse) {
    // Two branches under the root. The first is three levels deep and is destroyed; the second
    // must come through untouched.
    RWin* a = Make(nullptr, 1, 0, 0, 100, 100);
    RWin* a1 = Make(a, 11, 0, 0, 10, 10);
    RWin* a11 = Make(a1, 111, 0, 0, 5, 5);
    RWin* a2 = Make(a, 12, 20, 0, 10, 10);
    RWin* b = Make(nullptr, 2, 200, 0, 100, 100);
    RWin* b1 = Make(b, 21, 0, 0, 10, 10);
    int ia = Index(a), ia1 = Index(a1), ia11 = Index(a11), ia2 = Index(a2);
    log.clear();
    rwin_DestroyWindow(a);
    // The parent hears first, then each child (depth first) before the parent's record is cleared.
    std::vector<int> destroyed;
    for (const Seen& s : log)
        if (s.message == RWM_DESTROY) destroyed.push_back(s.window);
    EXPECT_EQ(destroyed, (std::vector<int>{ia, ia1, ia11, ia2}));
    // Reads the pool directly, since a freed record can no longer be asked by message.
    for (int i : {ia, ia1, ia11, ia2}) EXPECT_EQ(rwin_GetData()->windows[i].live, 0);
    EXPECT_EQ(b->live, 1);
    EXPECT_EQ(b1->live, 1);
    // What remains is the root, b and b1.
    EXPECT_EQ(rwin_GetWindowCount(), 3);
    EXPECT_EQ(rwin_GetRootWindow()->childCount, 1);
    EXPECT_EQ(rwin_GetRootWindow()->children[0], b);
    // Messages to a freed record are dropped.
    log.clear();
    EXPECT_EQ(rwin_SendMessage(a, RWM_USER, 1, 2), 0);
    EXPECT_EQ(rwin_DefWindowProc(a, RWM_USER, 1, 2), 0);
    EXPECT_EQ(rwin_SendMessage(nullptr, RWM_USER, 1, 2), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(reports.SawAny());
}

TEST_F(RWinTest, IdsGlobalIdsAndLookups) {
    RWin* a = Make(nullptr, 7, 0, 0, 10, 10);
    // Ids need not be unique, not even among siblings; a lookup takes the first in the child list.
    RWin* b = Make(nullptr, 7, 0, 0, 10, 10);
    RWinDesc desc = {};
    desc.globalId = 124;
    desc.id = 3;
    RWin* g1 = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    EXPECT_FALSE(reports.Saw("RWin global ID already assigned."));
    // A global id used twice is reported as a warning, but the window is created and keeps the id.
    // That is why the lookup finds g2 once g1 is gone.
    RWin* g2 = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    EXPECT_TRUE(reports.Saw("RWin global ID already assigned.", 2));
    EXPECT_EQ(rwin_GetChildByID(nullptr, 7), a) << "the first child with the id";
    EXPECT_EQ(rwin_GetChildByID(nullptr, 99), nullptr);
    EXPECT_EQ(rwin_FindWindowByGlobalID(124), g1);
    rwin_DestroyWindow(g1);
    EXPECT_EQ(rwin_FindWindowByGlobalID(124), g2);
    // 0 stands for no global id. The windows a and b have none, and still the lookup must not
    // return one of them.
    EXPECT_EQ(rwin_FindWindowByGlobalID(0), nullptr);
    EXPECT_EQ(b->parent, rwin_GetRootWindow());
    // Bringing to front moves to the end of the list.
    rwin_BringToFront(a);
    RWin* root = rwin_GetRootWindow();
    EXPECT_EQ(root->children[root->childCount - 1], a);
    // The move also changes which of two equal ids is found: with a at the end, b is now the
    // first.
    EXPECT_EQ(rwin_GetChildByID(nullptr, 7), b);
    // Enabling: the root never changes.
    rwin_EnableWindow(root, 0);
    EXPECT_EQ(rwin_IsWindowEnabled(root), 1);
    rwin_EnableWindow(a, 0);
    EXPECT_EQ(rwin_IsWindowEnabled(a), 0);
    EXPECT_EQ(rwin_IsWindowEnabled(nullptr), 0);
}

TEST_F(RWinTest, AFullChildListLeavesTheWindowOutAndItDiesWithItsParent) {
    RWin* parent = Make(nullptr, 1, 0, 0, 10, 10);
    for (int i = 0; i < RWIN_MAX_CHILDREN; i++) ASSERT_NE(Make(parent, i, 0, 0, 1, 1), nullptr);
    EXPECT_FALSE(reports.SawAny());
    // The window is created although the list is full, so the caller gets a pointer to a live
    // window that its parent's list does not hold.
    RWin* extra = Make(parent, 500, 0, 0, 1, 1);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(reports.Saw("Child window list blown", 2));
    EXPECT_EQ(parent->childCount, RWIN_MAX_CHILDREN);
    // Walking the child list alone would not reach the extra window, as it stands in no list. Only
    // the root is left afterwards.
    rwin_DestroyWindow(parent);
    EXPECT_EQ(extra->live, 0) << "no live window keeps a freed parent";
    EXPECT_EQ(rwin_GetWindowCount(), 1);
}

TEST_F(RWinTest, ChildListErrorsAndParentsThatDoNotExist) {
    RWin* a = Make(nullptr, 1, 0, 0, 10, 10);
    rwin_RemoveChildFromParent(nullptr, nullptr);
    EXPECT_TRUE(reports.Saw("Child window is Null"));
    RWin* b = Make(a, 2, 0, 0, 10, 10);
    // A null parent stands for the root, and b is a child of a, so the root's list does not
    // contain it.
    rwin_RemoveChildFromParent(nullptr, b);
    EXPECT_TRUE(reports.Saw("Child window not found"));
    rwin_DestroyWindow(a);
    // The pointer still leads into the pool, but its record is no longer live, and a window under
    // it would have no place in the tree.
    EXPECT_EQ(Make(a, 3, 0, 0, 1, 1), nullptr) << "a freed parent is refused";
}

TEST_F(RWinTest, HotKeyFromTheLastColourMarkerStopsAtTheTerminator) {
    // A marker is the byte 5, the letter c, 0x and eight digits, 12 characters in all, so the key
    // is the 13th. The literals are split after \x05 because the compiler would take a following
    // c, d or E as more digits of the escape.
    struct Case {
        const char* text;
        int hotKey;
    } cases[] = {
        {"\x05"
         "c0xFFC86414OK",
         'O'},
        {"\x05"
         "c0xFFC86414"
         "E\x05"
         "c0xFFFFFFFFxit",
         'X'},  // letters are read as the capitals key codes name them
        {"O\x05"
         "c0xFFC86414p\x05"
         "dtions",
         'P'},
        {"\x05"
         "c0xFFC864",
         0},  // shorter than 13 characters
        {"Plain text, long enough", 0},
        {"Twelve chars\x05"
         "c0xFFC8",
         0},  // a marker cut short at the end reads nothing beyond it
        {"\x05"
         "c0xFFC86414",
         0},  // a complete marker with nothing after it
        {"\x05"
         "c0xFFC86414Q\x05"
         "c0x",
         'Q'},  // the cut marker gives nothing; the complete one counts
    };
    for (const Case& c : cases) {
        RWin* parent = Make(nullptr, 1, 0, 0, 10, 10);
        RWin* w = Make(parent, 2, 0, 0, 10, 10, RWF_VISIBLE, c.text);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->hotKey, c.hotKey) << c.text;
        // The parent carries a flag that some child has a hot key, and it must stay clear when the
        // text gives none.
        EXPECT_EQ((parent->flags & RWF_HOTKEYCHILDREN) != 0, c.hotKey != 0) << c.text;
        EXPECT_EQ(rwin_GetHotKeyChar(nullptr, c.text), c.hotKey);
        // The parent goes as well, so the next case starts with the flag clear.
        rwin_DestroyWindow(parent);
    }
}

TEST_F(RWinTest, ARootNeedsInitialisationAndOnlyOneExists) {
    RWinDesc desc = {};
    // SetUp has already made a root, so this second one is refused with 0 and an error, and so is
    // the second initialisation.
    EXPECT_EQ(rwin_CreateMainWindow(nullptr, &desc), 0);
    EXPECT_TRUE(reports.Saw("Attempt to create another main window", 1));
    EXPECT_EQ(rwin_Init(), 0);
    EXPECT_TRUE(reports.Saw("RWinData already initialized", 1));
    rwin_Shutdown();
    EXPECT_EQ(rwin_GetData(), nullptr);
    EXPECT_EQ(rwin_CreateMainWindow(nullptr, &desc), 0);
    EXPECT_TRUE(reports.Saw("rwin call without RWinData->initialized", 1));
    // Input can still arrive when the toolkit is gone. It must be answered with 0 and not touch
    // the released data.
    EXPECT_EQ(rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, 0), 0);
}

// ---------------------------------------------------------------- bitmaps, materials, resources

class RWinFilesTest : public RWinTest {
protected:
    // Interface pictures live under textures/interface and are loaded onto a
    // device: the null back end, on a card without colour cursors so that the
    // cursor pictures (not written here) are not asked for.
    void SetUp() override {
        // The folder is entered first, because the pictures are written to relative paths, and
        // they are written before the file system starts.
        ASSERT_TRUE(folder.Enter());
        mkdir("textures", 0700);
        mkdir("textures/interface", 0700);
        Tga("textures/interface/Panel.tga", 64, 32);
        Tga("textures/interface/Other.tga", 16, 8);
        file_Init(nullptr);
        // Points the per-user configuration at the temporary folder, so settings from the real
        // home directory do not take part in the run.
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
        // The capabilities are set to 0 before the cursor mode is chosen, since the choice looks
        // at them.
        d3d8_SetDeviceCaps(d3d_GetData()->device, 0, 0);
        d3d_InitCursorMode();
        // The toolkit comes last because its start-up already loads cursors, which needs the
        // device and its cursor mode.
        RWinTest::SetUp();
    }
    void TearDown() override {
        RWinTest::TearDown();
        d3d_Shutdown();
        file_Shutdown();
    }
    // Writes an uncompressed true colour picture with 32 bits per pixel. Width and height are
    // stored low byte first, so 64 becomes the bytes 64 and 0. The pixels are all the same, as the
    // tests look only at the size.
    static void Tga(const char* path, int w, int h) {
        uint8_t header[18] = {};
        header[2] = 2;
        header[12] = (uint8_t)w;
        header[13] = (uint8_t)(w >> 8);
        header[14] = (uint8_t)h;
        header[15] = (uint8_t)(h >> 8);
        header[16] = 32;
        std::vector<uint8_t> pixels((size_t)w * h * 4, 0x80);
        FILE* f = fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(header, 1, sizeof(header), f);
        fwrite(pixels.data(), 1, pixels.size(), f);
        fclose(f);
    }
    testsupport::TempFolder folder{"oru_rwin"};
};

TEST_F(RWinFilesTest, ABitmapSizesItsWindowUnlessItKeepsItsSize) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.proc = Recorder;
    desc.width = desc.height = 5;
    strcpy(desc.bitmap, "Panel.tga");
    // The description asks for 5 by 5, but the picture is 64 by 32 and wins. With RWF_KEEPSIZE the
    // second window stays at 5.
    RWin* sized = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    desc.flags |= RWF_KEEPSIZE;
    RWin* kept = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(sized, nullptr);
    ASSERT_NE(sized->bitmap, nullptr);
    EXPECT_EQ(sized->width, 64);
    EXPECT_EQ(sized->height, 32);
    EXPECT_EQ(kept->width, 5);
    // The same name in another case changes nothing and sends nothing.
    log.clear();
    // File names are compared without regard to case, so this is the picture already shown.
    EXPECT_EQ(rwin_SetBitmap(sized, "PANEL.TGA", 0, 0), 0);
    EXPECT_TRUE(MessagesOf(sized).empty());
    // A real change sends exactly one message and sizes the window again, to the 16 pixels of the
    // new picture.
    rwin_SetBitmap(sized, "Other.tga", 0, 0);
    EXPECT_EQ(MessagesOf(sized), (std::vector<uint32_t>{RWM_BITMAPCHANGED}));
    EXPECT_EQ(sized->width, 16);
    // A missing file leaves the window without a bitmap.
    rwin_SetBitmap(kept, "Missing.tga", 0, 0);
    EXPECT_EQ(kept->bitmap, nullptr);
    // The root is not given a bitmap.
    EXPECT_EQ(rwin_SetBitmap(nullptr, "Panel.tga", 0, 0), 0);
    EXPECT_TRUE(reports.Saw("Trying to change bitmap on main window"));
}

TEST_F(RWinFilesTest, DroppedTexturesReloadAndKeptOnesStay) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE | RWF_BITMAPOWNER;
    strcpy(desc.bitmap, "Panel.tga");
    RWin* owner = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    RWinDesc child = {};
    child.parent = owner;
    child.flags = RWF_VISIBLE;
    strcpy(child.bitmap, "Other.tga");
    RWin* piece = rwin_CreateWindow(RWIN_KIND_WINDOW, &child);
    // Takes over the owner's description without the owner flag. It names the same picture, yet
    // the drop below empties this slot and not the owner's, so the two do not share one.
    desc.flags = RWF_VISIBLE;
    RWin* loose = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_TRUE(owner && piece && loose);
    // The piece has no owner flag of its own. The search climbs to its parent, and from there it
    // inherits the keeping of its bitmap.
    EXPECT_EQ(rwin_FindBitmapOwner(piece), owner);
    EXPECT_TRUE(owner->bitmap->keep) << "a bitmap owner's slot is kept";
    EXPECT_TRUE(piece->flags & RWF_KEEPBITMAPS);
    EXPECT_TRUE(piece->bitmap->keep);
    // Releases the textures of slots that are not kept. Such a slot stays in use with its name, so
    // the picture can be loaded again when it is needed.
    rwin_DropBitmapTextures();
    EXPECT_NE(owner->bitmap->texture, nullptr);
    EXPECT_EQ(loose->bitmap->texture, nullptr);
    EXPECT_EQ(loose->bitmap->inUse, 1);
    EXPECT_EQ(rwin_EnsureBitmapLoaded(loose->bitmap), 1);
    EXPECT_NE(loose->bitmap->texture, nullptr);
    // Destroying frees the slots; the shutdown finds nothing hanging.
    rwin_DestroyWindow(owner);
    rwin_DestroyWindow(loose);
    int inUse = 0;
    // Adds up the flags of all slots: one forgotten slot would make the sum differ from 0 and be
    // reported as hanging by the shutdown.
    for (const RWinBitmapSlot& s : rwin_GetData()->bitmaps) inUse += s.inUse;
    EXPECT_EQ(inUse, 0);
    rwin_Shutdown();
    EXPECT_FALSE(reports.Saw("Hanging Bitmap"));
}

TEST_F(RWinTest, AMaterialThatCannotBeBuiltWarnsAndTheWindowHasNone) {
    RWinDesc desc = {};
    strcpy(desc.material, "PanelMat");
    strcpy(desc.caption, "Panel");
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(w, nullptr);
    // The missing material is a warning and not a reason to fail: the window exists and its
    // material is null.
    EXPECT_EQ(w->material, nullptr);
    EXPECT_TRUE(reports.Saw("Unable to load material PanelMat for window Panel", 2));
    // Without a caption the warning has to name the window some other way, as an untitled one.
    desc.caption[0] = 0;
    rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    EXPECT_TRUE(reports.Saw("Unable to load material PanelMat for window Untitled window", 2));
}

TEST_F(RWinTest, StartUpLoadsTheCursorsAndShutdownReleasesThem) {
    EXPECT_STREQ(d3d_GetD3DCursorFile(rwin_GetData()->cursors[3].slot), "Cursor_TargetNot01.tga");
    EXPECT_EQ(rwin_GetData()->cursors[17].hotY, 31);
    // The slot number is copied now, because the cursor table goes away with the toolkit in the
    // next line.
    int slot = rwin_GetData()->cursors[0].slot;
    rwin_Shutdown();
    EXPECT_EQ(d3d_GetD3DCursorFile(slot), nullptr);
}

TEST_F(RWinTest, FrameSetsRunOutWithoutSharing) {
    std::vector<RWinFrameSet*> sets;
    // The same name is loaded each time and each load takes a set of its own, so equal names do
    // use up the list.
    for (int i = 0; i < RWIN_MAX_FRAMESETS; i++) sets.push_back(rwin_LoadFrameSet("UI_Frame", nullptr));
    for (RWinFrameSet* s : sets) ASSERT_NE(s, nullptr);
    RWinDesc desc = {};
    desc.frameStyle = 2;
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(w, nullptr);
    // With no set left the window is still created, only without a frame set.
    EXPECT_EQ(w->frameSet, nullptr);
    rwin_FreeFrameSet(sets[0]);
    RWin* w2 = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    // The freed set is taken again by the next window that wants a frame, and destroying that
    // window gives it back.
    EXPECT_EQ(w2->frameSet, sets[0]);
    rwin_DestroyWindow(w2);
    EXPECT_EQ(sets[0]->inUse, 0);
}

// ---------------------------------------------------------------- messages

TEST_F(RWinTest, TheMessagesOfAWindowsLife) {
    RWin* parent = Make(nullptr, 1, 0, 0, 200, 200);
    log.clear();
    RWinDesc desc = {};
    desc.parent = parent;
    // Created hidden, so that creation sends RWM_CREATE alone and the show messages below can be
    // told apart.
    desc.flags = 0;
    desc.id = 5;
    desc.createValue = 77;
    desc.proc = Recorder;
    desc.x = 50;  // away from the mouse, so that showing it changes no hover
    desc.width = desc.height = 10;
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, RWM_CREATE);
    EXPECT_EQ(log[0].a, 77);
    EXPECT_EQ(parent->children[parent->childCount - 1], w) << "attached before RWM_CREATE";

    // The first show of the hidden window answers 2 and the hide after it 1. A missing child or a
    // null window is answered with 1 as well, so 1 does not prove that a window was found.
    EXPECT_EQ(rwin_ShowWindow(w, RWIN_SHOW), 2);
    EXPECT_EQ(Last(RWM_SHOW)->a, RWIN_SHOW);
    EXPECT_EQ(rwin_ShowWindow(w, RWIN_HIDE), 1);
    EXPECT_EQ(Last(RWM_SHOW)->a, RWIN_HIDE);
    EXPECT_EQ(rwin_ShowChild(parent, 5, RWIN_SHOW), 1);
    EXPECT_TRUE(w->flags & RWF_VISIBLE);
    EXPECT_EQ(rwin_ShowChild(parent, 99, RWIN_SHOW), 1);
    EXPECT_EQ(rwin_ShowWindow(nullptr, RWIN_SHOW), 1);
    EXPECT_TRUE(reports.Saw("rwin_ShowWindow(): win = NULL"));

    // Only the parent's size changes, from 200 to 300, and the child hears RWM_PARENTRESIZED for
    // it.
    rwin_MoveWindow(parent, 0, 0, 300, 300);  // the parent is resized
    rwin_DestroyWindow(w);
    // Read after the destruction, by pool index. The three show messages are the show, the hide
    // and the show by id.
    EXPECT_EQ(MessagesOf(w),
              (std::vector<uint32_t>{RWM_CREATE, RWM_SHOW, RWM_SHOW, RWM_SHOW, RWM_PARENTRESIZED, RWM_DESTROY}));
}

// Behaves as a button does: a release becomes a command to the parent, with the id in a and the
// window itself in b. The release is not logged, as it never gets to Recorder.
int64_t Sender(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_LBUTTONUP)
        return rwin_SendMessage(window->parent, RWM_COMMAND, window->id, (int64_t)(intptr_t)window);
    return Recorder(window, message, a, b);
}

TEST_F(RWinTest, AChildsCommandReachesItsParentWithTheChildInB) {
    RWin* parent = Make(nullptr, 1, 0, 0, 200, 200);
    RWinDesc desc = {};
    desc.parent = parent;
    desc.flags = RWF_VISIBLE;
    desc.id = 42;
    desc.x = 10;
    desc.y = 10;
    desc.width = desc.height = 20;
    desc.proc = Sender;
    RWin* button = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    log.clear();
    Mouse(WM_LBUTTONDOWN, 15, 15);
    Mouse(WM_LBUTTONUP, 15, 15);
    const Seen* command = Last(RWM_COMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->window, Index(parent));
    EXPECT_EQ(command->a, 42);
    EXPECT_EQ((RWin*)(intptr_t)command->b, button) << "a window pointer survives the 64-bit argument";
}

TEST_F(RWinTest, TheDefaultProcedure) {
    RWin* parent = Make(nullptr, 1, 0, 0, 200, 200);
    RWin* a = Make(parent, 2, 0, 0, 10, 10);
    // The one hidden child. Alpha and the full broadcast have to reach it, the broadcast to
    // visible children must not.
    RWin* b = Make(parent, 3, 0, 0, 10, 10, 0);
    RWin* grand = Make(a, 4, 0, 0, 5, 5);
    log.clear();
    // Wheel climbs to the parents; past the root nothing takes it (0).
    EXPECT_EQ(rwin_SendMessage(grand, RWM_MOUSEWHEEL, 120 << 16, 0), 0);
    EXPECT_EQ(MessagesOf(rwin_GetRootWindow()), (std::vector<uint32_t>{RWM_MOUSEWHEEL}));
    // Alpha goes down to every child, held to 0..255.
    rwin_SendMessage(parent, RWM_SETALPHA, 100, 0);
    EXPECT_EQ(grand->alpha, 100);
    EXPECT_EQ(b->alpha, 100);
    rwin_SendMessage(parent, RWM_SETALPHA, 4000, 0);
    EXPECT_EQ(a->alpha, 255);
    rwin_SendMessage(parent, RWM_SETALPHA, -5, 0);
    EXPECT_EQ(a->alpha, 0);
    log.clear();
    rwin_SendMessage(parent, RWM_BROADCAST, 9, 0);
    EXPECT_EQ(MessagesOf(grand), (std::vector<uint32_t>{RWM_BROADCAST}));
    EXPECT_EQ(MessagesOf(b), (std::vector<uint32_t>{RWM_BROADCAST}));
    log.clear();
    rwin_BroadcastToVisibleChildren(parent, RWM_USER, 0, 0);
    EXPECT_EQ(MessagesOf(a).size(), 1u);
    EXPECT_TRUE(MessagesOf(b).empty());
    // A message the default procedure does not know is answered with 1.
    EXPECT_EQ(rwin_DefWindowProc(a, 9999, 0, 0), 1);
}

int64_t SelfDestroyer(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_USER) {
        for (int i = 0; i < window->childCount; i++) rwin_DestroyWindow(window->children[i]);
        return 5;
    }
    // The window frees itself in the middle of its parent's walk over the children, so the list
    // shrinks under the walk.
    if (message == RWM_BROADCAST) {
        rwin_DestroyWindow(window);
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

TEST_F(RWinTest, ABroadcastSurvivesChildrenDestroyingThemselves) {
    RWin* parent = Make(nullptr, 1, 0, 0, 200, 200);
    for (int i = 0; i < 5; i++) {
        RWinDesc desc = {};
        desc.parent = parent;
        desc.proc = SelfDestroyer;
        rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }
    // A plain walk by index would fail here. Once child 0 is gone, child 1 stands in its place and
    // index 1 is already the third child, so two of the five would never be asked.
    rwin_SendMessage(parent, RWM_BROADCAST, 0, 0);
    EXPECT_EQ(parent->childCount, 0);
    EXPECT_EQ(rwin_GetWindowCount(), 2);
}

// ---------------------------------------------------------------- input

TEST_F(RWinTest, AClickReachesTheTopmostWindowUnderTheCursorInItsOwnCoordinates) {
    RWin* panel = Make(nullptr, 1, 100, 100, 200, 200);
    // In root coordinates the first child covers 110 to 160 and the second 130 to 180, so 135 lies
    // in both and 115 only in the first.
    RWin* under = Make(panel, 2, 10, 10, 50, 50);
    RWin* over = Make(panel, 3, 30, 30, 50, 50);
    // Later than the others and in the same place, so it would be on top if it were visible. The
    // hit test has to pass over it.
    RWin* hidden = Make(panel, 4, 30, 30, 50, 50, 0);
    (void)hidden;
    log.clear();
    Mouse(WM_LBUTTONDOWN, 135, 135);  // inside both; the later sibling is on top
    const Seen* down = Last(RWM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->window, Index(over));
    // The point arrives relative to the window that was hit: 135 - 100 - 30 = 5.
    EXPECT_EQ(rwin_PointX(down->b), 5);
    EXPECT_EQ(rwin_PointY(down->b), 5);
    Mouse(WM_LBUTTONDOWN, 115, 115);
    EXPECT_EQ(Last(RWM_LBUTTONDOWN)->window, Index(under));
    Mouse(WM_LBUTTONDOWN, 105, 105);
    EXPECT_EQ(Last(RWM_LBUTTONDOWN)->window, Index(panel));
    Mouse(WM_LBUTTONDOWN, 5, 5);
    EXPECT_EQ(Last(RWM_LBUTTONDOWN)->window, 0) << "the root";
    Mouse(WM_RBUTTONUP, 135, 135, MK_SHIFT);
    // The state of the modifier keys arrives unchanged in the first argument.
    EXPECT_EQ(Last(RWM_RBUTTONUP)->a, MK_SHIFT);
}

TEST_F(RWinTest, HitTestKinds) {
    RWin* button = Make(nullptr, 1, 0, 0, 50, 50);
    RWin* glass = Make(nullptr, 2, 0, 0, 100, 100, RWF_VISIBLE | RWF_MOUSETRANSPARENT);
    RWin* glassChild = Make(glass, 3, 60, 60, 10, 10);
    RWin* disabled = Make(nullptr, 4, 200, 0, 50, 50, RWF_VISIBLE | RWF_DISABLED);
    RWin* root = rwin_GetRootWindow();
    EXPECT_EQ(rwin_HitTest(root, 10, 10), button) << "flag 0x40 lets the point through";
    EXPECT_EQ(rwin_HitTest(root, 65, 65), glassChild) << "its children still hit";
    // The point lies in the transparent window but in none of its children, so it falls through to
    // the root.
    EXPECT_EQ(rwin_HitTest(root, 80, 80), root);
    EXPECT_EQ(rwin_HitTest(root, 210, 10), disabled) << "a disabled window is hit";
    EXPECT_EQ(rwin_HitTest(root, 800, 10), nullptr) << "right edge is outside";
    EXPECT_EQ(rwin_HitTest(root, -1, 10), nullptr);
    // A disabled target gets nothing; a left press on it clicks the error sound.
    log.clear();
    // The count belongs to the sound system, so it is compared with its value from before. The
    // left press adds one and the right press adds nothing.
    int clicks = sound_GetErrorSoundCount();
    Mouse(WM_LBUTTONDOWN, 210, 10);
    EXPECT_TRUE(MessagesOf(disabled).empty());
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
    Mouse(WM_RBUTTONDOWN, 210, 10);
    EXPECT_EQ(sound_GetErrorSoundCount(), clicks + 1);
}

TEST_F(RWinTest, DoubleClicksNeedTheFlag) {
    RWin* plain = Make(nullptr, 1, 0, 0, 50, 50);
    RWin* wants = Make(nullptr, 2, 100, 0, 50, 50, RWF_VISIBLE | RWF_DBLCLKS);
    log.clear();
    // Without RWF_DBLCLKS the second click of a quick pair arrives as an ordinary press. If it
    // were dropped, fast clicking would lose every other press.
    Mouse(WM_LBUTTONDBLCLK, 10, 10);
    Mouse(WM_RBUTTONDBLCLK, 10, 10);
    Mouse(WM_LBUTTONDBLCLK, 110, 10);
    EXPECT_EQ(MessagesOf(plain), (std::vector<uint32_t>{RWM_LBUTTONDOWN, RWM_RBUTTONDOWN}));
    EXPECT_EQ(MessagesOf(wants), (std::vector<uint32_t>{RWM_LBUTTONDBLCLK}));
}

TEST_F(RWinTest, CaptureKeepsMouseMessagesOnTheCapturingWindow) {
    RWin* a = Make(nullptr, 1, 0, 0, 50, 50);
    RWin* b = Make(nullptr, 2, 100, 0, 50, 50);
    EXPECT_EQ(rwin_SetCapture(a), nullptr);
    log.clear();
    // The point lies over b, but a holds the capture, so a gets the messages. The window a stands
    // at 0, so x arrives as 120, far outside its width of 50.
    Mouse(WM_MOUSEMOVE, 120, 10);
    Mouse(WM_LBUTTONUP, 120, 10);
    EXPECT_TRUE(MessagesOf(b).empty() || MessagesOf(b) == std::vector<uint32_t>{});
    EXPECT_EQ(Last(RWM_LBUTTONUP)->window, Index(a));
    EXPECT_EQ(rwin_PointX(Last(RWM_LBUTTONUP)->b), 120);
    Mouse(WM_MOUSEMOVE, 10, 200);
    EXPECT_EQ(rwin_PointY(Last(RWM_MOUSEMOVE)->b), 200);
    // Setting the same capture again tells the window it lost it.
    log.clear();
    EXPECT_EQ(rwin_SetCapture(a), a);
    ASSERT_NE(Last(RWM_CAPTURELOST), nullptr);
    EXPECT_EQ(Last(RWM_CAPTURELOST)->window, Index(a));
    // The second argument names the window that takes the capture over. It is 0 when the capture
    // is merely released.
    EXPECT_EQ((RWin*)(intptr_t)Last(RWM_CAPTURELOST)->b, a);
    rwin_SetCapture(b);
    EXPECT_EQ((RWin*)(intptr_t)Last(RWM_CAPTURELOST)->b, b);
    rwin_ReleaseCapture();
    EXPECT_EQ(Last(RWM_CAPTURELOST)->window, Index(b));
    EXPECT_EQ(Last(RWM_CAPTURELOST)->b, 0);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    // Positions left of or above a capturing window arrive negative.
    rwin_SetCapture(b);
    // 90 less the window's left edge at 100 gives -10, so the packed halves have to be read as
    // signed 16 bit numbers.
    Mouse(WM_MOUSEMOVE, 90, 0);
    EXPECT_EQ(rwin_PointX(Last(RWM_MOUSEMOVE)->b), -10);
}

TEST_F(RWinTest, ADraggableWindowFollowsTheMouseAndDragsItsLinkedWindow) {
    RWin* other = Make(nullptr, 9, 300, 300, 20, 20);
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE | RWF_DRAGGABLE | RWF_DRAGLINKED;
    desc.x = desc.y = 100;
    desc.width = desc.height = 50;
    desc.proc = Recorder;
    desc.linkedWindow = other;
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    // The mouse is brought to the window before the press, as it would be in play. The drag is
    // then measured from (110, 110).
    Mouse(WM_MOUSEMOVE, 110, 110);
    Mouse(WM_LBUTTONDOWN, 110, 110);
    EXPECT_EQ(rwin_GetCapture(), w);
    EXPECT_TRUE(w->flags & RWF_PRESSED);
    log.clear();
    // The mouse goes 20 to the right and 15 down. The window moves from 100 to 120 and 115, and
    // the linked one by the same amount from 300.
    Mouse(WM_MOUSEMOVE, 130, 125);
    EXPECT_EQ(w->x, 120);
    EXPECT_EQ(w->y, 115);
    EXPECT_EQ(other->x, 320);
    EXPECT_EQ(other->y, 315);
    // During a drag the window hears that it has moved and gets no mouse move besides.
    EXPECT_EQ(MessagesOf(w), (std::vector<uint32_t>{RWM_MOVED}));
    Mouse(WM_LBUTTONUP, 130, 125);
    EXPECT_FALSE(w->flags & RWF_PRESSED);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    // The release comes before the capture is given up, so the window still holds the capture
    // while it handles RWM_LBUTTONUP.
    EXPECT_EQ(MessagesOf(w), (std::vector<uint32_t>{RWM_MOVED, RWM_LBUTTONUP, RWM_RELEASED, RWM_CAPTURELOST}));
    // A window that refuses the press is not captured.
    canPressAnswer = 0;
    Mouse(WM_LBUTTONDOWN, 130, 125);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    // Destroying the linked window leaves no pointer to it.
    rwin_DestroyWindow(other);
    EXPECT_EQ(w->linkedWindow, nullptr);
}

TEST_F(RWinTest, HoverEntersAndLeaves) {
    RWin* a = Make(nullptr, 1, 0, 0, 50, 50);
    RWin* b = Make(nullptr, 2, 100, 0, 50, 50);
    Mouse(WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(rwin_GetHoverWindow(), a);
    log.clear();
    Mouse(WM_MOUSEMOVE, 110, 10);
    EXPECT_EQ(rwin_GetHoverWindow(), b);
    const Seen* leave = Last(RWM_MOUSELEAVE);
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->window, Index(a));
    // The window that is left is told which one the mouse has entered.
    EXPECT_EQ((RWin*)(intptr_t)leave->b, b);
    EXPECT_EQ(rwin_GetData()->mouseX, 110);
    // Hiding the hovered window recomputes the hover.
    log.clear();
    // The mouse has not moved, but the window under it is gone, so the hover falls to the root at
    // once and the hidden window hears that it was left.
    rwin_ShowWindow(b, RWIN_HIDE);
    EXPECT_EQ(rwin_GetHoverWindow(), rwin_GetRootWindow());
    EXPECT_EQ(Last(RWM_MOUSELEAVE)->window, Index(b));
    // RWM_HOVER makes the tooltip window at the mouse position.
    rwin_SendMessage(a, RWM_HOVER, 0, 0);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, a);
    EXPECT_EQ(rwin_GetData()->tooltipX, 110);
}

int tooltipDraws = 0;
// The drawer is a plain function pointer, so it can count its calls only in a global.
void CountTooltipDraw(int32_t, int64_t, int64_t) { tooltipDraws++; }

// A window with a tooltip drawer makes its own text: the drawer is asked
// whether the window holds a text or not (the command panel's slots keep
// none). Without a drawer, a window without text shows no tooltip.
TEST_F(RWinTest, ATooltipDrawerIsAskedWithOrWithoutAText) {
    struct Case {
        const char* text;
        bool drawer;
        int draws;
    } cases[] = {{"", true, 1}, {"Rallyhall", true, 1}, {"", false, 0}, {"Rallyhall", false, 0}};
    // Tooltips shown in full, whatever the profile of the process held.
    uint32_t& options = playerprofile_GetCurrent()->optionsB;
    const uint32_t kept = options;
    // The bits for no tips and short tips are cleared first, so that they do not stand beside the
    // one for full tips.
    options = (options & ~(PLAYERPROFILE_TIPS_NONE | PLAYERPROFILE_TIPS_SHORT)) | PLAYERPROFILE_TIPS_FULL;
    for (const Case& c : cases) {
        RWin* w = Make(nullptr, 7, 0, 0, 32, 32);
        ASSERT_NE(w, nullptr);
        str_SafeCopy(w->tooltip, c.text, sizeof w->tooltip);
        w->tooltipDrawer = c.drawer ? CountTooltipDraw : nullptr;
        tooltipDraws = 0;
        rwin_SendMessage(w, RWM_DRAWTOOLTIP, w->id, rwin_PackPoint(10, 10));
        EXPECT_EQ(tooltipDraws, c.draws) << "text \"" << c.text << "\" drawer " << c.drawer;
        rwin_DestroyWindow(w);
    }
    options = kept;
}

TEST_F(RWinTest, DestroyedWindowsLeaveNoCaptureFocusHoverOrTooltip) {
    RWin* parent = Make(nullptr, 1, 0, 0, 100, 100);
    RWin* child = Make(parent, 2, 0, 0, 50, 50);
    Mouse(WM_MOUSEMOVE, 10, 10);
    // The child is given the capture, the focus, the hover and the tooltip, so its end has to
    // clear all four pointers.
    rwin_SetCapture(child);
    rwin_SetFocus(child);
    rwin_SendMessage(child, RWM_HOVER, 0, 0);
    ASSERT_EQ(rwin_GetHoverWindow(), child);
    log.clear();
    rwin_DestroyWindow(parent);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    EXPECT_EQ(rwin_GetHoverWindow(), nullptr);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, nullptr);
    // The lost capture and focus are not announced. Such a message would call into a window that
    // is on its way out.
    for (const Seen& s : log) EXPECT_TRUE(s.message == RWM_DESTROY) << "no other message: " << s.message;
    // Input afterwards goes to the root without touching the freed records.
    Mouse(WM_MOUSEMOVE, 20, 20);
    Mouse(WM_LBUTTONDOWN, 20, 20);
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'A', 0);
    // The root has index 0 and is all that is left under the mouse.
    EXPECT_EQ(Last(RWM_LBUTTONDOWN)->window, 0);
}

TEST_F(RWinTest, FocusMovesWithMessagesAndAPressElsewhereDropsIt) {
    RWin* field1 = Make(nullptr, 1, 0, 0, 50, 20);
    RWin* field2 = Make(nullptr, 2, 0, 50, 50, 20);
    EXPECT_EQ(rwin_SetFocus(field1), nullptr);
    EXPECT_EQ(Last(RWM_FOCUS)->a, RWIN_FOCUS_GOT);
    log.clear();
    EXPECT_EQ(rwin_SetFocus(field1), field1);
    EXPECT_TRUE(log.empty()) << "no change, no message";
    rwin_SetFocus(field2);
    // The loss is sent before the gain, and each names the other window in b: the old one learns
    // who follows and the new one who had it.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].window, Index(field1));
    EXPECT_EQ(log[0].a, RWIN_FOCUS_LOST);
    EXPECT_EQ((RWin*)(intptr_t)log[0].b, field2);
    EXPECT_EQ(log[1].window, Index(field2));
    EXPECT_EQ((RWin*)(intptr_t)log[1].b, field1);
    // Keys go to the focus window.
    log.clear();
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'A', 1);
    rwin_HandleWindowsMessage(WM_CHAR, 'a', 1);
    rwin_HandleWindowsMessage(WM_KEYUP, 'A', 1);
    rwin_HandleWindowsMessage(WM_SYSCHAR, 'x', 1);
    EXPECT_EQ(MessagesOf(field2), (std::vector<uint32_t>{RWM_KEYDOWN, RWM_CHAR, RWM_KEYUP, RWM_SYSCHAR}));
    // Pressing on the other field: the old one loses the focus before the press arrives.
    log.clear();
    // The press takes the focus away from the other field but does not give it to the one pressed:
    // b is 0 because there is no successor, and the focus stays null. A field that wants it has to
    // ask for it.
    Mouse(WM_LBUTTONDOWN, 10, 10);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].window, Index(field2));
    EXPECT_EQ(log[0].message, RWM_FOCUS);
    EXPECT_EQ(log[0].a, RWIN_FOCUS_LOST);
    EXPECT_EQ(log[0].b, 0);
    EXPECT_EQ(log[1].window, Index(field1));
    EXPECT_EQ(log[1].message, RWM_LBUTTONDOWN);
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    // Without a focus window characters go to the root.
    log.clear();
    rwin_HandleWindowsMessage(WM_CHAR, '`', 0);
    EXPECT_EQ(Last(RWM_CHAR)->window, 0);
}

TEST_F(RWinTest, HidingAnAncestorOfTheFocusDropsItAndHidingAnotherDoesNot) {
    RWin* panel = Make(nullptr, 1, 0, 0, 100, 100);
    RWin* field = Make(panel, 2, 0, 0, 50, 20);
    RWin* other = Make(nullptr, 3, 200, 0, 50, 50);
    rwin_SetFocus(field);
    rwin_ShowWindow(other, RWIN_HIDE);
    EXPECT_EQ(rwin_GetFocus(), field);
    log.clear();
    // The focus lies on a child of the hidden panel. The child's own flag does not change, so the
    // ancestors have to be looked at, or keys would go to a field nobody can see.
    rwin_ShowWindow(panel, RWIN_HIDE);
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    const Seen* lost = Last(RWM_FOCUS);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->window, Index(field));
    EXPECT_EQ(lost->a, RWIN_FOCUS_LOST);
    EXPECT_EQ(lost->b, 0);
}

TEST_F(RWinTest, TabOrderMovesAmongEnabledSiblings) {
    RWin* panel = Make(nullptr, 1, 0, 0, 300, 300);
    // Makes siblings that differ in tab order and flags. An order of 0 keeps a window out of the
    // tab order.
    auto Field = [&](int id, int tab, uint32_t flags = RWF_VISIBLE) {
        RWinDesc desc = {};
        desc.parent = panel;
        desc.id = id;
        desc.tabOrder = tab;
        desc.flags = flags;
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    };
    // Created in another order than their tab numbers, so the answers cannot come from the order
    // of creation except where two numbers are equal.
    RWin* f3 = Field(1, 3);
    RWin* f1 = Field(2, 1);
    RWin* f2 = Field(3, 2);
    RWin* off = Field(4, 0);
    RWin* f5 = Field(5, 5, RWF_VISIBLE | RWF_DISABLED);
    RWin* f1b = Field(6, 1);
    EXPECT_EQ(rwin_NextTabWindow(f1), f2);
    EXPECT_EQ(rwin_NextTabWindow(f2), f3);
    // The only higher number, 5, belongs to the disabled window. So the search starts again at the
    // smallest, which f1 and f1b share, and f1 was made first.
    EXPECT_EQ(rwin_NextTabWindow(f3), f1) << "wraps to the smallest (first in pool order)";
    EXPECT_EQ(rwin_PrevTabWindow(f3), f2);
    EXPECT_EQ(rwin_PrevTabWindow(f2), f1);
    // Its equal f1b is not less than f1, so stepping back finds nobody and does not go to the
    // largest number, 3.
    EXPECT_EQ(rwin_PrevTabWindow(f1), f1b) << "none one less: the smallest among the others";
    EXPECT_EQ(rwin_NextTabWindow(off), nullptr);
    // A disabled window can still be the start of the search. No order is higher than its 5, so
    // the search wraps.
    EXPECT_EQ(rwin_NextTabWindow(f5), f1) << "a disabled window is skipped as a candidate";
    EXPECT_EQ(rwin_NextTabWindow(rwin_GetRootWindow()), nullptr);
}

TEST_F(RWinTest, HotKeysClickTheirControl) {
    RWin* panel = Make(nullptr, 1, 0, 0, 300, 300);
    RWin* ok = Make(panel, 2, 10, 10, 40, 20, RWF_VISIBLE,
                    "\x05"
                    "c0xFFC86414OK");
    RWin* cancel = Make(panel, 3, 60, 10, 40, 20, RWF_VISIBLE,
                        "\x05"
                        "c0xFFC86414Cancel");
    // A second key set directly, for a key that the text cannot spell.
    cancel->secondHotKey = VK_ESCAPE;
    // The hot key written in lower case fires on its key code too.
    RWin* options = Make(panel, 4, 110, 10, 40, 20, RWF_VISIBLE,
                         "O\x05"
                         "c0xFFC86414p\x05"
                         "dtions");
    log.clear();
    EXPECT_EQ(rwin_HandleHotKey('P', 0), 1);
    EXPECT_EQ(MessagesOf(options), (std::vector<uint32_t>{RWM_LBUTTONDOWN, RWM_LBUTTONUP}));
    log.clear();
    // Two texts begin with O, but in the longer one the last marker stands before the p, so O
    // belongs to the OK control alone.
    EXPECT_EQ(rwin_HandleHotKey('O', 0), 1);
    EXPECT_EQ(MessagesOf(ok), (std::vector<uint32_t>{RWM_LBUTTONDOWN, RWM_LBUTTONUP}));
    // The press made by a hot key carries the key code in a, where a mouse press has the modifier
    // keys.
    EXPECT_EQ(Last(RWM_LBUTTONDOWN)->a, 'O');
    log.clear();
    rwin_HandleWindowsMessage(WM_KEYDOWN, VK_ESCAPE, 0);  // no focus: hot keys
    EXPECT_EQ(MessagesOf(cancel), (std::vector<uint32_t>{RWM_LBUTTONDOWN, RWM_LBUTTONUP}));
    // An auto-repeated key fires nothing.
    log.clear();
    // Bit 30 of a key message is set when the key was already down, which marks a repeat from
    // holding it.
    EXPECT_EQ(rwin_HandleHotKey('O', 1u << 30), 0);
    // A control covered at its centre does not fire.
    Make(nullptr, 9, 20, 15, 20, 10);
    EXPECT_EQ(rwin_HandleHotKey('O', 0), 0);
    // Nor a disabled or hidden one.
    EXPECT_EQ(rwin_HandleHotKey('C', 0), 1);
    rwin_EnableWindow(cancel, 0);
    EXPECT_EQ(rwin_HandleHotKey('C', 0), 0);
    EXPECT_EQ(rwin_HandleHotKey('Z', 0), 0);
    // With a focus window, key presses go to it instead.
    rwin_EnableWindow(cancel, 1);
    // The panel holds the focus now, so the key press goes there and hot keys are not tried.
    rwin_SetFocus(panel);
    log.clear();
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'C', 0);
    EXPECT_TRUE(MessagesOf(cancel).empty());
}

TEST_F(RWinTest, WheelMessagesClimbFromTheWindowUnderTheMouse) {
    RWin* panel = Make(nullptr, 1, 100, 100, 100, 100);
    RWin* list = Make(panel, 2, 10, 10, 50, 50);
    log.clear();
    // Without a main window the wheel's screen position is the client position.
    rwin_HandleWindowsMessage(WM_MOUSEWHEEL, (WPARAM)(120u << 16), MAKELPARAM(115, 115));
    EXPECT_EQ(MessagesOf(list), (std::vector<uint32_t>{RWM_MOUSEWHEEL}));
    EXPECT_EQ(MessagesOf(panel), (std::vector<uint32_t>{RWM_MOUSEWHEEL}));
    EXPECT_EQ(MessagesOf(rwin_GetRootWindow()), (std::vector<uint32_t>{RWM_MOUSEWHEEL}));
    // The first entry belongs to the list, where the climb starts: 115 - 100 - 10 = 5.
    EXPECT_EQ(rwin_PointX(log[0].b), 5);
}

TEST_F(RWinTest, TheRootFollowsTheGameWindowsSizeAndTheTreeGoesWithIt) {
    RWin* child = Make(nullptr, 1, 0, 0, 10, 10);
    log.clear();
    // The new width is in the low word and the height in the high word. The children are told that
    // their parent was resized.
    rwin_HandleWindowsMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    EXPECT_EQ(rwin_GetRootWindow()->width, 1024);
    EXPECT_EQ(MessagesOf(child), (std::vector<uint32_t>{RWM_PARENTRESIZED}));
    rwin_HandleWindowsMessage(WM_DESTROY, 0, 0);
    EXPECT_EQ(rwin_GetRootWindow(), nullptr);
    EXPECT_EQ(rwin_GetWindowCount(), 0);
    // The missing root is noticed before the null description matters, so the answer is a plain
    // null.
    EXPECT_EQ(rwin_CreateWindow(RWIN_KIND_WINDOW, nullptr), nullptr) << "no root, no windows";
}

TEST_F(RWinTest, PopupMenuEntriesAreBoundedAndFreed) {
    RWinDesc desc = {};
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < RWIN_POPUP_ENTRIES; i++)
        EXPECT_EQ(rwin_SendMessage(menu, RWM_PM_ADDITEM, (int64_t)(intptr_t) "x", i), i);
    // The menu holds RWIN_POPUP_ENTRIES entries, with indices from 0, and the next one is answered
    // with -1.
    EXPECT_EQ(rwin_SendMessage(menu, RWM_PM_ADDITEM, (int64_t)(intptr_t) "x", 99), -1);
    int count = 0;
    rwin_GetPopupMenuItems(menu, &count);
    EXPECT_EQ(count, RWIN_POPUP_ENTRIES);
    rwin_DestroyWindow(menu);
    EXPECT_EQ(rwin_GetPopupMenuItems(menu, &count), nullptr);
    // The count is set to 0 for a menu that is gone. The variable still held the full number, so a
    // caller that looks only at the count is not misled.
    EXPECT_EQ(count, 0);
}

}  // namespace

// The toolkit's error codes: each its message and level under the toolkit's
// caption; the two that name something take the text only as a string.
TEST(RWinErrors, EachCodeReportsItsMessageAndLevel) {
    testsupport::ReportCapture reports;
    // The %n in the font name has to come out as it went in: read as a format it would write to
    // memory. The text "ignored" must not appear, since that message names nothing, and codes
    // outside the known ones give the unknown error at level 1.
    struct Case {
        int code;
        const char* text;
        const char* message;
        int level;
    } cases[] = {
        {RWIN_ERROR_ALREADY_INITIALISED, nullptr, "RWinData already initialized", 1},
        {RWIN_ERROR_NOT_INITIALISED, nullptr, "rwin call without RWinData->initialized", 1},
        {RWIN_ERROR_RENDER_BITMAP, nullptr, "Error creating RWinData->renderbm", 1},
        {RWIN_ERROR_FONT, "Arial%n", "Unable to load font Arial%n", 1},
        {RWIN_ERROR_HANGING_TIMERS, nullptr, "Hanging Timer(s)", 2},
        {RWIN_ERROR_TIMERS_FULL, nullptr, "Timer list blown!", 2},
        {RWIN_ERROR_ZLIST, nullptr, "ZList corrupted", 1},
        {RWIN_ERROR_HANGING_BITMAP, "button.tga", "Hanging Bitmap: button.tga", 2},
        {RWIN_ERROR_BITMAPS_FULL, "ignored", "Bitmap list blown!", 2},
        {0, nullptr, "Unknown Error", 1},
        {12, nullptr, "Unknown Error", 1},
        {-3, nullptr, "Unknown Error", 1},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty capture, so that exactly one report can be expected and
        // read at index 0.
        reports.Forget();
        // The answer is 1 for each code, the unknown ones included. The file name and line passed
        // here do not show in the message that is compared.
        EXPECT_EQ(rwin_ReportError(c.code, c.text, "rwin_test.cpp", 7), 1) << c.code;
        ASSERT_EQ(reports.Reports().size(), 1u) << c.code;
        EXPECT_EQ(reports.Reports()[0].message, c.message) << c.code;
        EXPECT_EQ(reports.Reports()[0].level, c.level) << c.code;
        EXPECT_EQ(reports.Reports()[0].caption, "RWin Error") << c.code;
    }
}
