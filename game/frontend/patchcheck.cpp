// The game's update check (see patchcheck.h).
//
// The patch library calls GamePatcher's notifications on its own threads;
// they only store values, which this thread reads while it turns frames.
// The result is PATCHCHECK_DECLINED after a refusal, a cancel or an error,
// so the front end never goes on as if the check had passed.
#include "game/frontend/patchcheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "game/frontend/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "patcher/patcher.h"
#include "patcher/patchutil.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/tolangd.h"

namespace {

// Texts of the shared table.
enum : int {
    TEXT_PATCH_CONNECTING = 570,
    TEXT_PATCH_NO_CONNECTION = 571,
    TEXT_PATCH_QUESTION = 266,
    TEXT_PATCH_NO_CHANGE_LOG = 560,
    TEXT_PATCH_INSTALLED = 574,
    TEXT_PATCH_REMAINING = 265,
    TEXT_PATCH_TIME_LEFT = 562,
    TEXT_PATCH_FINISH_AT = 563,
    // Stage labels by file event kind.
    TEXT_PATCH_COPYING = 564,
    TEXT_PATCH_DECOMPRESSING = 565,
    TEXT_PATCH_WORKING = 566,
    TEXT_PATCH_ENDED = 567,
    TEXT_PATCH_EXAMINED = 568,
    TEXT_PATCH_MERGE_PROGRESS = 569,
    TEXT_PATCH_MERGING = 304,
    TEXT_BUTTON_CLOSE = 1,
    TEXT_BUTTON_DONE = 0,
    TEXT_CHANGE_LOG_TITLE = 561,
};
// Caps the change log twice: ChangeLog reads at most this many bytes from disk, and
// patchcheck_ChangeLogFromBytes uses no more than this of what it is given.
constexpr size_t kChangeLogLimit = 65536;
// Codes a message box hands to its answer callback. Zero must stay out of this set, because
// check.answer uses it for "not answered yet".
constexpr int32_t ANSWER_OK = 1000, ANSWER_YES = 1002, ANSWER_CANCEL = 6;
constexpr const char* kDefaultManifest = "/patch/manifest.xml";

// Receives the library's notifications and holds what they report until the game thread asks.
// Numbers and flags are atomics and need no lock; the two strings do, so they are read through
// Message() and FileName(). A new object is made for each check, so the flags start fresh and
// nothing has to reset them.
class GamePatcher : public Patcher {
public:
    // The stop belongs in this destructor: once it ends, the members and overrides that the
    // notifications use are gone, and a stop in the base destructor would come too late.
    ~GamePatcher() override { Stop(patcher_FlagWait); }
    // Clearing active ends WaitForLibrary even if the library still calls itself busy, and Run
    // then treats the check as stopped.
    bool OnStopped() override {
        active.store(false);
        return true;
    }
    // Run tests this after the download to tell a finished patch from one that was stopped without
    // an error.
    bool OnPatchComplete() override {
        patchComplete.store(true);
        return true;
    }
    // The code and its text are set under one lock. A reader that sees the new errorCode and then
    // calls Message() waits for the lock, so it gets the text that goes with the code. A later
    // error replaces an earlier one.
    bool OnError(int code, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex);
        errorCode.store(code);
        message = text ? text : "";
        return true;
    }
    bool OnFatalError(int code, const char* text) override { return OnError(code, text); }
    bool OnFile(const char* name, int kind) override {
        std::lock_guard<std::mutex> lock(mutex);
        fileName = name ? name : "";
        fileKind.store(kind);
        return true;
    }
    // Zero means "no estimate": patchcheck_GetProgress then leaves the two time texts empty and
    // the window draws neither them nor their labels.
    bool OnDownloadBegin() override {
        secondsLeft.store(0);
        finishTime.store(0);
        return true;
    }
    bool OnTimeEstimate(int64_t finish, int64_t left) override {
        finishTime.store(finish);
        secondsLeft.store(left);
        return true;
    }
    // A scan restarts both bars, while a file or the overall count restarts only its own.
    bool OnProgressBegin(int total, int kind) override {
        if (kind == patcher_ProgressScan || kind == patcher_ProgressFile) filePercent.store(0);
        if (kind == patcher_ProgressScan || kind == patcher_ProgressOverall) overallPercent.store(0);
        return true;
    }
    // A scan has one value and drives both bars with it. Decompressing and copying share the file
    // bar, so a copy at 40 sets filePercent to 40 and leaves overallPercent alone.
    bool OnProgress(int value, int kind) override {
        if (kind == patcher_ProgressScan) {
            filePercent.store(value);
            overallPercent.store(value);
        } else if (kind == patcher_ProgressFile || kind == patcher_ProgressDecompress || kind == patcher_ProgressCopy) {
            filePercent.store(value);
        } else if (kind == patcher_ProgressOverall) {
            overallPercent.store(value);
        }
        return true;
    }
    // Run needs to know only whether this is above zero: if so, files on disk have changed and the
    // game has to be started again.
    bool OnUpdated(const char* path) override {
        filesUpdated.fetch_add(1);
        return true;
    }
    bool OnFileReplaced(const char* path, bool running) override {
        filesReplaced.store(true);
        return false;  // the check relaunches, not the library
    }
    // Returns a copy made under the lock, so the caller's text stays whole if a library thread
    // stores a new one meanwhile.
    std::string Message() {
        std::lock_guard<std::mutex> lock(mutex);
        return message;
    }
    std::string FileName() {
        std::lock_guard<std::mutex> lock(mutex);
        return fileName;
    }
    std::atomic<bool> active{true}, patchComplete{false}, filesReplaced{false};
    std::atomic<int> errorCode{0}, filesUpdated{0}, fileKind{0}, filePercent{0}, overallPercent{0};
    std::atomic<int64_t> finishTime{0}, secondsLeft{0};
    // Game thread only: the download's rate, counted in whole seconds.
    bool downloading = false;
    std::chrono::steady_clock::time_point downloadStart;
    int64_t bytesPerSecond = 0;

private:
    std::mutex mutex;
    std::string message, fileName;
};

// ---- default hooks

void* DefaultShowBox(const char* text, int buttonSet, void (*answer)(int32_t)) {
    RWin* box = rwin_MessageBox(nullptr, text, "", buttonSet, answer);
    // Without a window to ask in, a question is answered no and a message taken as read.
    if (!box && buttonSet == RWIN_MB_OK) answer(ANSWER_OK);
    // Gives 1003, which is neither zero nor ANSWER_YES: it ends the wait in Run and counts as a
    // refusal. The Cancel box shown while connecting gets no answer here, so without a window the
    // check simply goes on.
    if (!box && buttonSet == RWIN_MB_KEEPREVERT) answer(ANSWER_YES + 1);
    return box;
}
void DefaultCloseBox(void* box) { rwin_DestroyWindow((RWin*)box); }
int DefaultPump(void) { return frontendimports_Get()->pumpFrame(); }
void DefaultQuit(void) { frontendimports_Get()->requestQuit(); }

// The archives are closed only when they were open, and then opened again.
bool archivesClosed = false;
void DefaultCloseArchives(void) {
    // Remembered for DefaultReopenArchives, which must not start archives that were not running
    // before. That function clears the flag, so a second call does nothing.
    archivesClosed = TolanGD_IsStarted() != 0;
    if (archivesClosed) TolanGD_Shutdown();
}
void DefaultReopenArchives(void) {
    if (archivesClosed) TolanGD_Init();
    archivesClosed = false;
}
bool ShowMessage(const std::string& text);
// Declared ahead because kDefaults takes its address, while its body uses check, which is itself
// initialised from kDefaults.
void DefaultShowChangeLog(const char* text);

// The entries are matched by position, so their order must follow the fields of PatchCheckHooks.
const PatchCheckHooks kDefaults = {DefaultShowBox, DefaultCloseBox,      DefaultPump,           patchutil_StartProgram,
                                   DefaultQuit,    DefaultCloseArchives, DefaultReopenArchives, DefaultShowChangeLog};

// The one state shared by the check, its boxes and its window procedures. The procedures are plain
// functions with no context of their own, so they reach the running patcher through it.
struct CheckState {
    PatchCheckHooks hooks = kDefaults;
    // Zero while a box or the change-log window is still open; any other value ends the wait. Each
    // wait sets it to zero before it opens its window.
    std::atomic<int32_t> answer{0};
    // Set only while a check runs, which also makes it the guard against a second one.
    // patch_CheckForUpdate creates and deletes the object.
    GamePatcher* current = nullptr;
    void* connectBox = nullptr;
    int result = PATCHCHECK_UNDECIDED;
} check;

void TakeAnswer(int32_t answer) { check.answer.store(answer); }

void ConnectAnswer(int32_t answer) {
    check.connectBox = nullptr;  // the pressed box is gone
    // The stop is seen by WaitForLibrary once OnStopped clears active; Run then returns
    // PATCHCHECK_DECLINED.
    if (answer == ANSWER_CANCEL && check.current) check.current->Stop(patcher_FlagWait);
}

// Turns frames until the library is idle or stopped; false when the game shuts down.
bool WaitForLibrary(GamePatcher* p) {
    // The pumped frames keep the windows drawn and let a Cancel press arrive. A true result does
    // not mean success: the work may have finished, failed or been stopped, so callers look at
    // active and errorCode afterwards.
    while (p->IsBusy() && p->active.load())
        if (!check.hooks.pumpFrame()) return false;
    return true;
}

// An OK box, waited for; false when the game shuts down.
bool ShowMessage(const std::string& text) {
    // Must come before showBox, because the default hook can answer inside that call when there is
    // no window. Set afterwards, the zero would wipe out that answer and the loop would go on
    // waiting.
    check.answer.store(0);
    check.hooks.showBox(text.c_str(), RWIN_MB_OK, TakeAnswer);
    while (check.answer.load() == 0)
        if (!check.hooks.pumpFrame()) return false;
    return true;
}

// May be called again after the box is gone, since the pointer is then null. patch_CheckForUpdate
// relies on this to clean up after any early return from Run.
void CloseConnectBox(void) {
    if (check.connectBox) check.hooks.closeBox(check.connectBox);
    check.connectBox = nullptr;
}

// This program's words after its name, for the relaunch.
std::vector<std::string> CommandWords(void) {
    // The system gives the arguments here one after another, each ended by a zero byte. For
    // "game\0-a\0/multiple\0" the search starts at the zero at 4, takes "-a" from 5 to 7, drops
    // "/multiple" and stops at the last zero. If the file cannot be read, the list is empty.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t at = all.find('\0');
    while (at != std::string::npos && at + 1 < all.size()) {
        size_t end = all.find('\0', at + 1);
        // A last word without its closing zero byte runs to the end of the data.
        if (end == std::string::npos) end = all.size();
        std::string word = all.substr(at + 1, end - at - 1);
        // Only an exact match is dropped; the other words, empty ones included, are passed on in
        // order.
        if (word != "/multiple") words.push_back(word);
        at = end;
    }
    return words;
}

// ---- the download window

constexpr uint32_t kPanelBackground = 0xe7202020, kPanelText = 0xff645032;
// Both panels give their button the id kCloseButton, and each procedure looks for it in
// RWM_COMMAND.
constexpr int kCloseButton = 1000, kBorderId = 1001, kLogoId = 1002;
constexpr int kTextFont = 7;
// Sizes used when a picture is missing, so the window still shows its state.
constexpr int kPanelWidth = 512, kPanelHeight = 384, kBorderWidth = 272, kBorderHeight = 40, kBarWidth = 254,
              kBarHeight = 10;
// The bars' pictures: backgrounds, then the bars; a missing one is a plain colour.
const char* const kBarPictures[4] = {"PATCH_OVRALL_BG_BAR.tga", "PATCH_FILE_BG_BAR.tga", "PATCH_OVRALL_BAR.tga",
                                     "PATCH_FILE_BAR.tga"};
// Same order as kBarPictures: overall background, file background, overall bar, file bar. DrawBar
// uses one index for both tables.
constexpr uint32_t kBarColours[4] = {0xff303030, 0xff303030, PATCHCHECK_OVERALL_BAR_COLOUR, PATCHCHECK_FILE_BAR_COLOUR};

// Set while the download window is open. It is cleared before the window is destroyed, so code
// that runs during the destruction finds nothing left to close.
RWin* downloadBackdrop = nullptr;
bool closingDownloadWindow = false;  // the check closes it, not the player

// A null proc becomes rwin_DefWindowProc, so backdrops and picture holders need no procedure. The
// result can be null and callers must test it.
RWin* Child(RWin* parent, int id, int x, int y, int width, int height, uint32_t flags, RWinProc proc) {
    RWinDesc desc = {};
    desc.parent = parent;
    desc.id = id;
    desc.flags = flags;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.proc = proc ? proc : rwin_DefWindowProc;
    return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
}

// A picture on the window; without it the window keeps the given size.
void Picture(RWin* window, const char* file, int width, int height) {
    if (!window) return;
    rwin_SetBitmap(window, file, 0, 0);
    // The outcome has to be settled here, because callers centre the window by its width and
    // height straight afterwards. The logo passes 0 by 0, so without its picture it takes up no
    // room.
    if (!window->bitmap || !rwin_EnsureBitmapLoaded(window->bitmap)) {
        rwin_SetBitmap(window, "", 0, 0);
        rwin_MoveWindow(window, window->x, window->y, width, height);
    }
}

// One bar: its picture cut to the percentage, or a plain colour.
void DrawBar(RWin* border, int index, int x, int y, int percent) {
    // The pictures sit in children that BorderProc numbered from 1, hence index + 1.
    RWin* image = rwin_GetChildByID(border, index + 1);
    RWinBitmapSlot* slot = image && image->bitmap && rwin_EnsureBitmapLoaded(image->bitmap) ? image->bitmap : nullptr;
    int width = slot ? slot->width : kBarWidth, height = slot ? slot->height : kBarHeight;
    // Whole-number arithmetic rounds down: the plain bar of 254 pixels is 127 wide at 50 percent
    // and 83 at 33. Zero or less gives no width, and nothing is drawn; 100 or more keeps the full
    // width.
    if (percent < 100) width = width * std::clamp(percent, 0, 100) / 100;
    if (width <= 0) return;
    rwin_DrawBitmap(border, x, y, width, height, slot, slot ? 0xffffffff : kBarColours[index]);
}

int64_t BorderProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        for (int i = 0; i < 4; i++) {
            // Created without RWF_VISIBLE and with no size: these children only hold the bar
            // pictures, and DrawBar paints them onto the border itself.
            RWin* image = Child(window, i + 1, 0, 0, 0, 0, 0, nullptr);
            if (image) rwin_SetBitmap(image, kBarPictures[i], 0, 0);
        }
        return 1;
    case RWM_DRAW: {
        rwin_DrawWindowBackground(window);
        PatchCheckProgress progress;
        patchcheck_GetProgress(&progress);
        // Each background has to be drawn before its bar, which covers it from the left. The
        // overall pair is at height 9 and the file pair at 24.
        DrawBar(window, 0, 9, 9, 100);
        DrawBar(window, 2, 9, 9, progress.overallPercent);
        DrawBar(window, 1, 9, 24, 100);
        DrawBar(window, 3, 9, 24, progress.filePercent);
        char percent[16];
        snprintf(percent, sizeof percent, "%d%%", progress.overallPercent);
        rwin_DrawText(window, kTextFont, percent, window->width / 2 + 3, 21, 0xffffffff, RWIN_TEXT_CENTRE);
        return 1;
    }
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}

// A panel of the check: its colours and picture, centred on its parent, with
// its one button centred near its foot (shiftX moves the button sideways).
void OpenPanel(RWin* window, const char* picture, int width, int height, const char* caption, int shiftX) {
    window->backgroundColour = kPanelBackground;
    window->textColour = kPanelText;
    // The picture comes before the centring and the button, since both are worked out from the
    // window's final size.
    Picture(window, picture, width, height);
    rwin_CenterWindow(window, window->parent);
    RWinDesc desc = {};
    desc.parent = window;
    desc.id = kCloseButton;
    desc.flags = RWF_VISIBLE;
    desc.font = 8;
    desc.textColour = kPanelText;
    str_SafeCopy(desc.bitmap, "button_medium.tga", sizeof desc.bitmap);
    str_SafeCopy(desc.caption, caption, sizeof desc.caption);
    desc.width = 120;
    desc.height = 30;
    // Placed only after creation, by the size the button really has. At 120 by 30 on a 512 by 384
    // panel with shiftX -1, x is 392 / 2 - 1 = 195 and y is 384 - 39 = 345.
    if (RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc))
        rwin_MoveWindow(button, (window->width - button->width) / 2 + shiftX, window->height - button->height * 13 / 10,
                        button->width, button->height);
}

int64_t DownloadProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // Has to be first: the logo and the border below are centred by the panel's width, which
        // OpenPanel settles.
        OpenPanel(window, "Patch_Menu_BG.tga", kPanelWidth, kPanelHeight, text_GetTextOr(TEXT_BUTTON_CLOSE, "Cancel"),
                  -1);
        if (RWin* logo = Child(window, kLogoId, 0, 0, 0, 0, RWF_VISIBLE | RWF_NOBACKGROUND, nullptr)) {
            Picture(logo, "Patch_Oru_Logo.tga", 0, 0);
            rwin_MoveWindow(logo, (window->width - logo->width) / 2, 46, logo->width, logo->height);
        }
        if (RWin* border = Child(window, kBorderId, 0, 0, kBorderWidth, kBorderHeight, RWF_VISIBLE, BorderProc)) {
            border->backgroundColour = 0xff101010;
            Picture(border, "PATCH_Border.tga", kBorderWidth, kBorderHeight);
            rwin_MoveWindow(border, (window->width - border->width) / 2, 264, border->width, border->height);
        }
        return 1;
    }
    case RWM_COMMAND:
        if (a == kCloseButton && downloadBackdrop) {
            // The pointer is copied and cleared before the destruction, so a second press or the
            // RWM_DESTROY that follows does not start another one. The backdrop is destroyed
            // rather than the panel, because the panel is its child.
            RWin* backdrop = downloadBackdrop;
            downloadBackdrop = nullptr;
            rwin_DestroyWindow(backdrop);
        }
        return 1;
    case RWM_DESTROY:
        // The player closed the window: the download stops.
        downloadBackdrop = nullptr;
        // CloseDownloadWindow raises closingDownloadWindow around its own destruction, so a
        // finished download is not stopped from here. The active test leaves alone a patcher that
        // has already stopped.
        if (!closingDownloadWindow && check.current && check.current->active.load())
            check.current->Stop(patcher_FlagWait);
        break;
    case RWM_DRAW: {
        rwin_DrawWindowBackground(window);
        PatchCheckProgress progress;
        // With no check running there are no figures, so only the background is drawn.
        if (!patchcheck_GetProgress(&progress)) return 1;
        // A text colour of zero counts as not set and becomes white.
        uint32_t colour = window->textColour ? window->textColour : 0xffffffff;
        int w = window->width;
        if (!progress.timeLeft.empty()) {
            rwin_DrawText(window, kTextFont, text_GetTextOr(TEXT_PATCH_TIME_LEFT, "Time left"), 38, 188, colour, 0);
            rwin_DrawText(window, kTextFont, progress.timeLeft.c_str(), 38, 208, colour, 0);
        }
        if (!progress.finishAt.empty()) {
            rwin_DrawText(window, kTextFont, text_GetTextOr(TEXT_PATCH_FINISH_AT, "Done at"), w - 36, 188, colour,
                          RWIN_TEXT_RIGHT);
            rwin_DrawText(window, kTextFont, progress.finishAt.c_str(), w - 38, 208, colour, RWIN_TEXT_RIGHT);
        }
        rwin_DrawText(window, kTextFont, progress.remaining.c_str(), 38, 316, colour, 0);
        if (!progress.rate.empty())
            rwin_DrawText(window, kTextFont, progress.rate.c_str(), w - 38, 316, colour, RWIN_TEXT_RIGHT);
        rwin_DrawText(window, kTextFont, progress.status.c_str(), w / 2, 244, colour, RWIN_TEXT_CENTRE);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// The full-screen download window; none without the toolkit's root.
void OpenDownloadWindow(void) {
    RWin* root = rwin_GetRootWindow();
    // Run does not depend on this window: without a root the download goes on unseen.
    if (!root || downloadBackdrop) return;
    RWin* backdrop = Child(nullptr, 0, 0, 0, root->width, root->height, RWF_VISIBLE | RWF_NOBACKGROUND, nullptr);
    if (!backdrop) return;
    backdrop->globalId = PATCHCHECK_DOWNLOAD_GLOBAL_ID;
    downloadBackdrop = backdrop;
    Child(backdrop, 1, 0, 0, kPanelWidth, kPanelHeight, RWF_VISIBLE, DownloadProc);
}

// The check closes the window itself once the download is over.
void CloseDownloadWindow(void) {
    RWin* backdrop = downloadBackdrop;
    downloadBackdrop = nullptr;
    // Raised only around the destruction, so that DownloadProc does not take it for the player
    // closing the window and stop the patcher. If the player has already closed it, backdrop is
    // null and nothing happens.
    closingDownloadWindow = true;
    if (backdrop) rwin_DestroyWindow(backdrop);
    closingDownloadWindow = false;
}

// ---- the change-log window

constexpr int kChangeLogList = 1005;
constexpr int kChangeLogWidth = 600, kChangeLogHeight = 460;
constexpr uint32_t kChangeLogItem = 0xff544022;
RWin* changeLogBackdrop = nullptr;
// Handed over here because ChangeLogProc fills the list during RWM_CREATE, inside the call that
// creates the window. It must therefore be set before the panel is made.
std::string changeLogText;

uint32_t ChangeLogItemColour(int64_t, int32_t) { return kChangeLogItem; }

// The text wrapped to the list's width, paragraph by paragraph, a row a line.
void FillChangeLog(RWin* list) {
    // The row callback is a plain function pointer, to which a lambda with captures would not
    // convert; the list therefore travels as the context.
    patchcheck_ChangeLogRows(
        changeLogText.c_str(), list->font, list->width - 20,
        [](const char* line, void* context) {
            rwin_SendMessage((RWin*)context, RWM_LB_ADDITEM, (int64_t)(intptr_t)line, 0);
        },
        list);
}

int64_t ChangeLogProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        OpenPanel(window, "Tarn1of4_BG.tga", kChangeLogWidth, kChangeLogHeight, text_GetTextOr(TEXT_BUTTON_DONE, "OK"),
                  0);
        RWinDesc desc = {};
        desc.parent = window;
        desc.id = kChangeLogList;
        desc.flags = RWF_VISIBLE;
        desc.x = 40;
        desc.y = 88;
        // On the plain 600 by 460 panel the list is 523 by 320. It ends at 88 + 320 = 408, clear
        // of a 30-pixel button that starts at 421.
        desc.width = window->width - 77;
        desc.height = window->height - 140;
        desc.font = kTextFont;
        desc.textColour = kChangeLogItem;
        desc.itemColour = ChangeLogItemColour;
        if (RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc)) FillChangeLog(list);
        return 1;
    }
    case RWM_COMMAND:
        if (a == kCloseButton && changeLogBackdrop) {
            RWin* backdrop = changeLogBackdrop;
            changeLogBackdrop = nullptr;
            rwin_DestroyWindow(backdrop);
        }
        return 1;
    case RWM_DESTROY:
        changeLogBackdrop = nullptr;
        // Sent from here rather than from the button, so the wait in DefaultShowChangeLog ends
        // however the window is closed. The value only has to differ from zero.
        check.answer.store(1);
        break;
    case RWM_DRAW: {
        rwin_DrawWindowBackground(window);
        rwin_DrawText(window, 9, text_GetTextOr(TEXT_CHANGE_LOG_TITLE, "Changes"), window->width / 2, 26,
                      window->textColour, RWIN_TEXT_CENTRE);
        if (RWin* list = rwin_GetChildByID(window, kChangeLogList)) {
            rwin_DrawRectOutline(window, list->x - 1, list->y - 1, list->width + 1, list->height + 1, 0xff000000);
            if (list->childCount && list->children[0]) {
                RWin* first = list->children[0];
                // The child's place is relative to the list, so the list's own position is added
                // before drawing on the panel.
                rwin_DrawRectOutline(window, list->x + first->x - 1, list->y + first->y - 1, first->width + 1,
                                     first->height + 1, 0xff000000);
            }
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// The change log in its own window, waited for; an OK box without the toolkit.
void DefaultShowChangeLog(const char* text) {
    RWin* root = rwin_GetRootWindow();
    // Also taken when a change log is already open, so its text and backdrop pointer are not
    // overwritten.
    if (!root || changeLogBackdrop) {
        ShowMessage(text ? text : "");
        return;
    }
    changeLogText = text ? text : "";
    check.answer.store(0);
    RWin* backdrop = Child(nullptr, 0, 0, 0, root->width, root->height, RWF_VISIBLE | RWF_NOBACKGROUND, nullptr);
    if (!backdrop) return;
    backdrop->globalId = PATCHCHECK_CHANGELOG_GLOBAL_ID;
    changeLogBackdrop = backdrop;
    // Without the panel there would be no button to press, so the full-screen backdrop is removed
    // at once instead of being waited on.
    if (!Child(backdrop, 1, 0, 0, kChangeLogWidth, kChangeLogHeight, RWF_VISIBLE, ChangeLogProc)) {
        changeLogBackdrop = nullptr;
        rwin_DestroyWindow(backdrop);
        return;
    }
    while (check.answer.load() == 0)
        if (!check.hooks.pumpFrame()) break;
    // Still set when the frames ended before the player closed the window; the loop above breaks
    // rather than returns so that this removal happens.
    if (changeLogBackdrop) {
        RWin* open = changeLogBackdrop;
        changeLogBackdrop = nullptr;
        rwin_DestroyWindow(open);
    }
}

// The change log: "changelog.txt" when there is one (its first 64 KB), else
// the manifest's newest change note, else the stock text.
std::string ChangeLog(GamePatcher* p) {
    // Looked up in the current folder each time, so a call after the download shows the log as the
    // update left it. An empty file falls through to the manifest's notes.
    std::ifstream in("changelog.txt", std::ios::binary);
    if (in) {
        std::string bytes(kChangeLogLimit, '\0');
        in.read(bytes.data(), (std::streamsize)bytes.size());
        // gcount gives the bytes really read: a file of 300 bytes passes 300, not the zeros that
        // fill the rest of the buffer.
        std::string text = patchcheck_ChangeLogFromBytes(bytes.data(), (size_t)in.gcount());
        if (!text.empty()) return text;
    }
    auto notes = p->GetChangeList(0);
    if (!notes.empty()) return notes.back().second;
    return text_GetTextOr(TEXT_PATCH_NO_CHANGE_LOG, "No change log available.");
}

// The marker of a download under way, in the archives' folder.
void WriteMarker(void) {
    // Takes up any failure to create the folder without throwing, so a marker that cannot be made
    // does not end the update.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(PATCHCHECK_MARKER).parent_path(), ec);
    // Append mode creates the file if needed and keeps an existing one as it is. Nothing is
    // written: the marker is the file's presence, and it stays after a download that failed or was
    // stopped.
    std::ofstream out(PATCHCHECK_MARKER, std::ios::binary | std::ios::app);
}

// The whole check in order: connect, load the manifest, scan, ask, download, then report or
// relaunch. It blocks while turning frames and can return at any stage; patch_CheckForUpdate then
// closes the connecting box and deletes the patcher.
int Run(GamePatcher* p, const std::string& host, int port, const std::string& path, int showLog) {
    // Unlike the other boxes this one is not waited for. It stays up through the scan so that
    // Cancel works all that time, through ConnectAnswer.
    check.connectBox =
        check.hooks.showBox(text_GetTextOr(TEXT_PATCH_CONNECTING, "Connecting..."), RWIN_MB_CANCEL, ConnectAnswer);
    p->SetOptionFlag(false);
    if (!p->Connect(host.c_str(), port, path.c_str(), 0)) {
        std::string m = p->Message();
        ShowMessage(!m.empty() ? m : text_GetTextOr(TEXT_PATCH_NO_CONNECTION, "No connection."));
        CloseConnectBox();
        return PATCHCHECK_DECLINED;
    }
    if (!WaitForLibrary(p)) return PATCHCHECK_DECLINED;
    // A manifest that did not load without an error, as after a cancel, ends the check with no
    // message.
    if (p->errorCode.load() != 0 || !p->IsManifestLoaded()) {
        CloseConnectBox();
        if (p->errorCode.load() != 0) ShowMessage(p->Message());
        return PATCHCHECK_DECLINED;
    }
    if (p->active.load()) {
        p->Scan(nullptr, 0);
        if (!WaitForLibrary(p)) return PATCHCHECK_DECLINED;
    }
    CloseConnectBox();
    // Tested before the error code, so a player who cancelled is not shown an error text.
    if (!p->active.load() || p->IsCancelled()) return PATCHCHECK_DECLINED;
    if (p->errorCode.load() != 0) {
        ShowMessage(p->Message());
        return PATCHCHECK_DECLINED;
    }
    if (!p->NeedsUpdate()) {
        // The log is shown here when showLog is zero, as the options page's update button passes
        // it. After a completed download it is shown whatever showLog says.
        if (!showLog) check.hooks.showChangeLog(ChangeLog(p).c_str());
        return PATCHCHECK_RAN;
    }
    char question[520];
    snprintf(question, sizeof question, text_GetTextOr(TEXT_PATCH_QUESTION, "Download %s MB?"),
             patchcheck_SizeText(p->GetDownloadSize("", 0)).c_str());
    check.answer.store(0);
    check.hooks.showBox(question, RWIN_MB_KEEPREVERT, TakeAnswer);
    while (check.answer.load() == 0)
        if (!check.hooks.pumpFrame()) return PATCHCHECK_DECLINED;
    // Any answer but yes ends the check here, while the archives are still open.
    if (check.answer.load() != ANSWER_YES) return PATCHCHECK_DECLINED;

    // From here the archives are closed: every way out either relaunches the
    // game or opens them again.
    check.hooks.closeArchives();
    bool relaunched = false;
    // Its destructor runs on each return below, so no exit has to reopen the archives itself. It
    // holds a pointer to the flag because relaunch sets it only later.
    struct Reopen {
        bool* relaunched;
        ~Reopen() {
            if (!*relaunched) check.hooks.reopenArchives();
        }
    } reopen{&relaunched};
    OpenDownloadWindow();
    WriteMarker();
    // Set before downloading turns true, because patchcheck_GetProgress works out the rate from it
    // as soon as that flag is up.
    p->downloadStart = std::chrono::steady_clock::now();
    p->bytesPerSecond = 0;
    // The bars start empty, not where the scan left them.
    p->filePercent.store(0);
    p->overallPercent.store(0);
    p->downloading = true;
    p->Download(0);
    // The result is kept rather than acted on at once, so the flag is cleared and the window
    // closed on a shutdown too.
    bool alive = WaitForLibrary(p);
    p->downloading = false;
    CloseDownloadWindow();
    if (!alive) return PATCHCHECK_DECLINED;
    // Marks the relaunch so that Reopen leaves the archives closed, then asks the game to quit.
    // Run still returns its result to the caller afterwards.
    auto relaunch = [&]() {
        p->Relaunch(false);
        relaunched = true;
        check.hooks.quit();
    };
    if (p->errorCode.load() != 0) {
        ShowMessage(p->Message());
        // Files may have changed under the game: it starts afresh.
        if (p->filesUpdated.load() > 0) relaunch();
        return PATCHCHECK_DECLINED;
    }
    if (!p->patchComplete.load()) return PATCHCHECK_DECLINED;  // stopped from the download window
    std::error_code ec;
    // Reached only after a complete patch, so the marker outlives every other ending. The error
    // code form does not throw when the file cannot be removed.
    std::filesystem::remove(PATCHCHECK_MARKER, ec);
    if (p->filesUpdated.load() > 0) {
        // The game's files changed under it: show what changed, then start it
        // afresh with its own words and leave.
        check.hooks.showChangeLog(ChangeLog(p).c_str());
        relaunch();
        return PATCHCHECK_RAN;
    }
    // Reached when the patch completed without updating a file: no relaunch is needed, and the
    // archives are opened again on return, after both windows have been closed.
    check.hooks.showChangeLog(ChangeLog(p).c_str());
    ShowMessage(text_GetTextOr(TEXT_PATCH_INSTALLED, "The update is installed."));
    return PATCHCHECK_RAN;
}

}  // namespace

void patchcheck_SetHooks(const PatchCheckHooks* hooks) {
    // Each call starts from the defaults, so a null pointer restores them all and a null field
    // restores its own; hooks from an earlier call do not linger.
    check.hooks = kDefaults;
    if (!hooks) return;
    if (hooks->showBox) check.hooks.showBox = hooks->showBox;
    if (hooks->closeBox) check.hooks.closeBox = hooks->closeBox;
    if (hooks->pumpFrame) check.hooks.pumpFrame = hooks->pumpFrame;
    if (hooks->startProgram) check.hooks.startProgram = hooks->startProgram;
    if (hooks->quit) check.hooks.quit = hooks->quit;
    if (hooks->closeArchives) check.hooks.closeArchives = hooks->closeArchives;
    if (hooks->reopenArchives) check.hooks.reopenArchives = hooks->reopenArchives;
    if (hooks->showChangeLog) check.hooks.showChangeLog = hooks->showChangeLog;
}

std::string patchcheck_SizeText(int64_t bytes) { return patchutil_Megabytes(bytes); }

std::string patchcheck_ChangeLogFromBytes(const char* bytes, size_t length) {
    if (!bytes) return std::string();
    size_t n = length < kChangeLogLimit ? length : kChangeLogLimit;
    // The text ends at the first zero byte: "abc\0def" with length 7 gives "abc". Without one it
    // ends at the length or the limit, whichever is smaller.
    if (const void* zero = memchr(bytes, 0, n)) n = (size_t)((const char*)zero - bytes);
    return std::string(bytes, n);
}

int patchcheck_ChangeLogRows(const char* text, int fontSlot, int width, void (*row)(const char* line, void* context),
                             void* context) {
    if (!text || !row) return 0;
    const std::string log = text;
    int rows = 0;
    size_t at = 0;
    // The test includes the size itself, so what follows the last line break counts as a line:
    // "a\n" gives "a" and a blank row, and an empty text gives one blank row.
    while (at <= log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string paragraph = log.substr(at, end - at);
        // Drops the carriage return of a Windows line end, which would otherwise become part of
        // the row.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        // Handled apart so that a blank line keeps its row whatever the wrap returns for an empty
        // text.
        if (paragraph.empty()) {
            row("", context);
            rows++;
        } else {
            const RWinWrapLayout* layout = rwin_WrapText(fontSlot, paragraph.c_str(), width, 10000);
            for (int i = 0; i < layout->lineCount; i++, rows++) row(layout->lines[i], context);
        }
        at = end + 1;
    }
    return rows;
}

int patchcheck_GetResult(void) { return check.result; }

// Gives 1 when the check ran, 0 when it was declined, and -1 before the first check or while one
// is still running.
int patchcheck_ActionCompletion(void) {
    if (check.result == PATCHCHECK_RAN) return 1;
    if (check.result == PATCHCHECK_DECLINED) return 0;
    return -1;
}

int patchcheck_StatusLabel(int fileKind) {
    switch (fileKind) {
    case patcher_FileDecompressing: return TEXT_PATCH_DECOMPRESSING;
    case patcher_FileMerging: return TEXT_PATCH_MERGING;
    case patcher_FileTransferEnded: return TEXT_PATCH_ENDED;
    case patcher_FileCopying: return TEXT_PATCH_COPYING;
    case patcher_FileExamined: return TEXT_PATCH_EXAMINED;
    // patchcheck_GetProgress also singles out this kind and leaves the file name out of its status
    // line.
    case 6: return TEXT_PATCH_MERGE_PROGRESS;
    default: return TEXT_PATCH_WORKING;
    }
}

// Called from the window procedures while Run turns frames. It returns 0 and leaves out untouched
// when no check is running.
int patchcheck_GetProgress(PatchCheckProgress* out) {
    GamePatcher* p = check.current;
    if (!out || !p) return 0;
    *out = PatchCheckProgress();
    out->downloading = p->downloading;
    out->filePercent = std::clamp(p->filePercent.load(), 0, 100);
    out->overallPercent = std::clamp(p->overallPercent.load(), 0, 100);
    out->secondsLeft = p->secondsLeft.load();
    out->finishTime = p->finishTime.load();
    PatchTransferInfo info;
    p->GetTransferInfo(&info);
    // Held at zero in case more arrives than was announced: 1010 bytes received of 1000 gives 0,
    // not -10.
    out->bytesLeft = std::max<int64_t>(0, (int64_t)info.downloadTotal - info.bytesReceived);
    if (p->downloading) {
        // A rate only after the first whole second, as the window's timer counts them.
        int64_t seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - p->downloadStart)
                .count();
        // An average since the start, over whole seconds: 3,000,000 bytes after 2.7 seconds count
        // as 2 seconds and give 1,500,000. The test also keeps the first second from dividing by
        // zero. The last value stays once downloading is false.
        if (seconds > 0) p->bytesPerSecond = info.bytesReceived / seconds;
    }
    out->bytesPerSecond = p->bytesPerSecond;
    int kind = p->fileKind.load();
    char line[600];
    snprintf(line, sizeof line, "%s: %s", text_GetTextOr(patchcheck_StatusLabel(kind), "Working"),
             kind == 6 ? "" : p->FileName().c_str());
    out->status = line;
    snprintf(line, sizeof line, "%s: %s", text_GetTextOr(TEXT_PATCH_REMAINING, "Remaining"),
             patchutil_SizeText(out->bytesLeft).c_str());
    out->remaining = line;
    // Zero values leave their texts empty, which tells the download window to draw nothing for
    // them.
    if (out->bytesPerSecond) out->rate = "cps: " + patchutil_SizeText(out->bytesPerSecond);
    if (out->secondsLeft) out->timeLeft = patchutil_SecondsAsClock((long)out->secondsLeft);
    if (out->finishTime) out->finishAt = patchutil_TimeAsClock((time_t)out->finishTime);
    return 1;
}

int patch_CheckForUpdate(int showLog) {
    // The frames turned during a check can lead back here, for instance through the update button.
    // Such a call starts nothing and gets PATCHCHECK_UNDECIDED, the value the result holds until
    // the running check ends.
    if (check.current) return check.result;  // one check at a time
    check.result = PATCHCHECK_UNDECIDED;
    const char* server = registry_ReadString("PatchServer");
    std::string host = server ? server : "";
    if (host.empty()) {
        // No patch server configured: there is nothing to check against.
        check.result = PATCHCHECK_RAN;
        return check.result;
    }
    uint32_t port = registry_ReadDword("PatchPort");
    // Only 1 to 65535 are port numbers; a value such as 70000 is replaced by the default, as is
    // zero.
    if (port == 0 || port > 65535) port = PATCHCHECK_DEFAULT_PORT;
    const char* manifest = registry_ReadString("PatchManifest");
    std::string path = manifest && *manifest ? manifest : kDefaultManifest;
    GamePatcher* p = new GamePatcher;
    // The starter is taken once, at the start of a check; the other hooks are read each time they
    // are used.
    p->SetProgramStarter(check.hooks.startProgram);
    p->SetCommandLine(CommandWords());
    check.current = p;
    int result = Run(p, host, (int)port, path, showLog);
    CloseConnectBox();
    // Cleared before the deletion, so that no window procedure or box answer can reach a deleted
    // patcher.
    check.current = nullptr;
    delete p;
    // Stored last: until the patcher is gone, patchcheck_GetResult still says undecided.
    check.result = result;
    return result;
}
