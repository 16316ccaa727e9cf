// The loading screen (see loadscreen.h).
#include "game/frontend/loadscreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "platform/win32/wintime.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"

namespace {
// Turns a loading step and a heartbeat count, both kept in the front end's record, into a picture,
// a partly drawn bar, a title and a tip. frontend_ShowLoadingScreen opens the window, whose create
// message shuffles the tips and makes the two picture holders. frontend_SetLoadingStep then moves
// the bar and redraws at once for the early steps, while frontend_LoadingHeartbeat counts loop
// turns and now and then lets a frame run. Drawing reads the record afresh, so the counters may
// change while no window exists. Closing goes through the destroy message, which gives up the
// textures.
constexpr int kTipTextFirst = 857;
constexpr int kTextLoadingNamed = 382;
constexpr int kTextLoading = 383;
constexpr int kTipSize = 160;
// Steps below this one redraw the screen at once in frontend_SetLoadingStep; from 31 on the step
// is just stored and shows at the next draw.
constexpr int kRedrawBelowStep = 31;
constexpr int kHeartbeatsPerTurn = 10;
constexpr uint32_t kLoadingBackground = 0xff000000;
constexpr uint32_t kTextColour = 0xffffffff;
constexpr int kPictureId = 1, kBarId = 2;
// 100 / 47 as the single-precision value the bar has always been drawn with;
// the product is truncated, so the last step shows 99 percent.
constexpr float kPercentPerStep = 2.1276596f;

// Until the text table loads, tips of the same kind.
const char* const kBuiltInTips[] = {
    "Scout before you attack.",
    "Keep your harvesters busy.",
    "Upgrades help every unit of their kind.",
    "Rest your casters between fights.",
    "A rally point sends new units where they are needed.",
    "Repair buildings between attacks.",
};
// An empty string marks a tip without a text; frontend_GetLoadingTip then falls back on the
// built-in ones. The table starts zeroed, so it is usable before frontend_LoadLoadingTips has run.
char tips[FRONTEND_TIPS][kTipSize];

const LoadingPictures kPictureSets[] = {
    {"800x600_F.tga", "800x600_bar.tga", 71, 524},
    {"1024x768_F.tga", "1024x768_bar.tga", 67, 670},
    {"1280x1024_F.tga", "1280x1024_bar.tga", 99, 911},
    {"1600x1200_F.tga", "1600x1200_bar.tga", 183, 1062},
};

FrontEndData& State(void) { return *frontend_GetState(); }

// Every tip number of 0..59 once, drawn with the C library's generator.
void frontend_ShuffleTips(int32_t* order) {
    // Zero means a free place during the draw, so the array has to be cleared before the first
    // number is placed.
    for (int i = 0; i < FRONTEND_TIPS; i++) order[i] = 0;
    for (int i = 0; i < FRONTEND_TIPS; i++) {
        int at;
        do {
            at = rand() % FRONTEND_TIPS;
        } while (order[at] != 0);
        // Tip 0 would look like a free place and be overwritten, so it is stored as -1 until the
        // loop below turns it back into 0.
        order[at] = i == 0 ? -1 : i;
    }
    for (int i = 0; i < FRONTEND_TIPS; i++)
        if (order[i] == -1) order[i] = 0;
}

RWin* frontend_CreateHolder(RWin* parent, int id, const char* name) {
    RWinDesc desc = {};
    desc.parent = parent;
    desc.id = id;
    desc.flags = RWF_NOBACKGROUND;
    desc.proc = rwin_DefWindowProc;
    // The holder is returned even when its picture is missing, with no texture in it. Callers
    // therefore test the window and the texture separately.
    RWin* holder = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!holder) return nullptr;
    char path[64];
    str_SafeSprintf(path, sizeof path, "interface\\%s", name);
    if (!texturemgr_TextureFileExists(path)) return holder;
    if (TmTexture* texture = d3d_GetInterfaceTexture(name, nullptr, 0, 8)) {
        rwin_SetBitmapTexture(holder, texture);
        tmtexture_Release(texture);  // the window's slot holds it
        // The window takes the texture's size, so later code can read the picture's and the bar's
        // dimensions from their holders.
        rwin_MoveWindow(holder, holder->x, holder->y, texture->width, texture->height);
    }
    return holder;
}

TmTexture* frontend_HolderTexture(const RWin* holder) {
    return holder && holder->bitmap ? holder->bitmap->texture : nullptr;
}

void frontend_LoadingCreate(RWin* window) {
    FrontEndData& f = State();
    f.reachedSteps = 0;
    f.loadingStep = 0;
    // The order is drawn anew for each window, so step n shows a different tip from one loading to
    // the next.
    frontend_ShuffleTips(f.tipOrder);
    int32_t width, height;
    rwin_GetScreenSize(&width, &height);
    LoadingPictures set = frontend_ChooseLoadingPictures(width, height);
    f.barOffsetX = set.barOffsetX;
    f.barOffsetY = set.barOffsetY;
    f.loadingPicture = frontend_CreateHolder(window, kPictureId, set.picture);
    f.loadingBar = frontend_CreateHolder(window, kBarId, set.bar);
    int barHeight = f.loadingBar ? f.loadingBar->height : 0;
    // Puts the tip midway between the bar's lower edge and the screen's, raised by 10. With height
    // 768, offset 670 and a bar 30 high: (768 - 30 - 670) / 2 = 34, and 768 - 34 - 10 = 724.
    f.tipY = height - (height - barHeight - f.barOffsetY) / 2 - 10;
}

void frontend_LoadingDraw(RWin* window) {
    FrontEndData& f = State();
    RECT layout;
    rwin_GetLayoutRect(&layout);
    int pictureWidth = f.loadingPicture ? f.loadingPicture->width : 0;
    int pictureHeight = f.loadingPicture ? f.loadingPicture->height : 0;
    // The picture is centred in the layout rectangle; the bar and the title are placed from this
    // corner, so they keep their place inside the picture.
    int x0 = layout.left + (layout.right - layout.left - pictureWidth) / 2;
    int y0 = layout.top + (layout.bottom - layout.top - pictureHeight) / 2;
    if (const TmTexture* picture = frontend_HolderTexture(f.loadingPicture))
        primitive_DrawQuad2D((float)x0, (float)y0, (float)pictureWidth, (float)pictureHeight, 0.0f, 0.0f, 1.0f, 1.0f,
                             picture, nullptr, 0xffffffff, 0);
    const TmTexture* bar = frontend_HolderTexture(f.loadingBar);
    int barWidth = f.loadingBar ? frontend_LoadingBarWidth(f.loadingStep, f.loadingBar->width) : 0;
    if (bar && barWidth > 0) {
        // The bar is uncovered, not stretched: the texture is cut at the same share as the quad.
        // For a texture 400 wide and 396 drawn, u is 0.99.
        float u = (float)barWidth / (float)(bar->width > 0 ? bar->width : 1);
        primitive_DrawQuad2D((float)(x0 + f.barOffsetX), (float)(y0 + f.barOffsetY), (float)barWidth,
                             (float)f.loadingBar->height, 0.0f, 0.0f, u, 1.0f, bar, nullptr, 0xffffffff, 0);
    }
    int left = 0, top = 0;
    rwin_WindowToScreen(window, &left, &top);
    const MapHeader* header = bmsload_GetHeader();
    char title[256];
    // The title is looked up on each draw, so the plain loading text shows until the map header is
    // there and names one.
    frontend_FormatLoadingTitle(title, sizeof title,
                                header && header->nameText ? mission_GetString(header->nameText) : nullptr);
    rwin_DrawText(nullptr, 0, title, left + window->width / 2, y0 + f.barOffsetY - 40, kTextColour, RWIN_TEXT_CENTRE);
    int index = frontend_LoadingTipIndex();
    // The remainder 0..239 divided by 4 gives 0..59, so a random tip is drawn anew at each redraw
    // once the shuffled order is used up.
    const char* tip = frontend_GetLoadingTip(index >= 0 ? index : rand() % 240 / 4);
    if (tip) rwin_DrawText(nullptr, 0, tip, left + window->width / 2, top + f.tipY, kTextColour, RWIN_TEXT_CENTRE);
}

void frontend_LoadingParentResized(RWin* window) {
    RECT layout;
    rwin_GetLayoutRect(&layout);
    rwin_MoveWindow(window, 0, 0, layout.right - layout.left, layout.bottom - layout.top);
    FrontEndData& f = State();
    if (f.loadingPicture) {
        rwin_CenterWindow(f.loadingPicture, window);
        // The shift is taken from the position that centring has just set, so the two calls cannot
        // change places.
        rwin_MoveWindow(f.loadingPicture, f.loadingPicture->x, f.loadingPicture->y - 100, f.loadingPicture->width,
                        f.loadingPicture->height);
    }
}

// Developer switch ORU_DEV_LOADING_HOLD_MS: the finished loading screen
// stays up (drawn, the program responsive) that long before it closes, and
// says so on standard error, so that a test can take its picture.
void frontend_HoldLoadingScreen(void) {
    const char* hold = getenv("ORU_DEV_LOADING_HOLD_MS");
    // An unset variable, or one that does not start with a number, gives 0 and no wait.
    int ms = hold ? atoi(hold) : 0;
    if (ms <= 0) return;
    fprintf(stderr, "loading screen held\n");
    // The wait is capped at 60 seconds, and ends sooner when pumpFrame returns 0.
    uint64_t until = GetTickCount64() + (uint64_t)(ms < 60000 ? ms : 60000);
    while (GetTickCount64() < until && frontendimports_Get()->pumpFrame()) {}
}

void frontend_LoadingDestroy(void) {
    FrontEndData& f = State();
    // The textures are reached through the holders, so they are removed before the two pointers
    // are cleared. A missing holder or picture is passed over.
    for (RWin* holder : {f.loadingPicture, f.loadingBar})
        if (TmTexture* texture = frontend_HolderTexture(holder)) texturemgr_RemoveTexture(texture);
    f.loadingPicture = nullptr;
    f.loadingBar = nullptr;
}
}  // namespace

// The title is put in place of the named text's %s by hand: the text is
// data and the title a map's, so neither is used as a format.
void frontend_FormatLoadingTitle(char* out, int size, const char* title) {
    if (!out || size <= 0) return;
    const char* named = text_GetTextOr(kTextLoadingNamed, "Loading %s");
    // Without a title, or when the text has no %s, the unnamed loading text is used instead.
    const char* at = title && title[0] ? strstr(named, "%s") : nullptr;
    if (!at) {
        str_SafeCopy(out, text_GetTextOr(kTextLoading, "Loading mission"), size);
        return;
    }
    // Writes the part before %s, the title, then the part after it. "Loading %s" with "Harbor"
    // gives "Loading Harbor"; a result longer than size is cut.
    snprintf(out, (size_t)size, "%.*s%s%s", (int)(at - named), named, title, at + 2);
}

LoadingPictures frontend_ChooseLoadingPictures(int width, int height) {
    // Both sides must reach a set's size, or the next smaller set is taken: 1920x1080 fails the
    // 1200 test and gets the 1280x1024 pictures. Below 1024x768 the 800x600 set is used, however
    // small the screen.
    if (width < 1024 || height < 768) return kPictureSets[0];
    if (width < 1280 || height < 1024) return kPictureSets[1];
    if (width < 1600 || height < 1200) return kPictureSets[2];
    return kPictureSets[3];
}

int frontend_LoadingBarWidth(int step, int barWidth) {
    // The product is taken at more than single precision, as it always was:
    // 47 x 2.1276596f is 99.9999993, not the 100 a float would round it to.
    int percent = (int)((double)step * (double)kPercentPerStep);
    // Integer division rounds down. Step 10 gives 21 percent, so a bar 400 wide shows 84; step 47
    // gives 99 percent, or 396. A step past the end is capped at the full width below.
    int width = barWidth * percent / 100;
    return width > barWidth ? barWidth : width;
}

int frontend_LoadingTipIndex(void) {
    const FrontEndData& f = *frontend_GetData();
    // Once heartbeats are counted they take over from the step, and the tip changes every 10
    // beats. With 47 steps, 25 beats give place 49, and 130 beats give place 60, which is outside
    // the order and returns -1.
    int index = f.heartbeats > 0 ? FRONTEND_LOADING_STEPS + f.heartbeats / kHeartbeatsPerTurn : f.loadingStep;
    if (index < 0 || index >= FRONTEND_TIPS) return -1;
    int tip = f.tipOrder[index];
    return tip >= 0 && tip < FRONTEND_TIPS ? tip : -1;
}

const char* frontend_GetLoadingTip(int index) {
    if (index < 0 || index >= FRONTEND_TIPS) return nullptr;
    if (!tips[index][0]) {
        const int builtIn = (int)(sizeof kBuiltInTips / sizeof kBuiltInTips[0]);
        // The six built-in tips repeat over the index: tip 13 shows entry 1.
        return kBuiltInTips[index % builtIn];
    }
    return tips[index];
}

void frontend_LoadLoadingTips(void) {
    for (int i = 0; i < FRONTEND_TIPS; i++) {
        // A missing text is stored as an empty string, which clears a tip copied earlier and
        // brings back the built-in one.
        const char* text = text_GetRawText(kTipTextFirst + i);
        str_SafeCopy(tips[i], text ? text : "", kTipSize);
    }
}

void frontend_ShowLoadingScreen(int show) {
    FrontEndData& f = State();
    // The hold has to come before the window is destroyed, as it keeps drawing that window.
    if (!show && f.loadingWindow) frontend_HoldLoadingScreen();
    if (f.loadingWindow) {
        rwin_DestroyWindow(f.loadingWindow);
        f.loadingWindow = nullptr;
    }
    // Everything is reset for opening and closing alike, so steps marked in one loading do not
    // block the same steps in the next.
    f.loadingShown = 0;
    f.loadingStep = 0;
    f.reachedSteps = 0;
    if (!show) return;
    // Set before the window is made and whatever comes of that, so steps are recorded even if the
    // window cannot be created.
    f.loadingShown = 1;
    f.loadingWindow = frontend_CreateLayoutWindow("Frontend: Loading", 0, kLoadingBackground, frontend_LoadingWndProc);
    if (f.loadingWindow) rwin_ShowWindow(f.loadingWindow, RWIN_SHOW);
    phandler_ResetAll();
    pemitter_ResetAll();
}

void frontend_SetLoadingStep(int step) {
    FrontEndData& f = State();
    // With the screen closed, or for step 0, the call just advances the count by one: nothing is
    // marked and nothing is drawn.
    if (!f.loadingShown || step == 0) {
        f.loadingStep++;
        return;
    }
    // Each step counts once; the bar never moves back.
    if (step > 0 && step <= FRONTEND_LOADING_STEPS) {
        // One bit stands for each step; with 47 steps the highest is bit 47, which needs the
        // 64-bit type.
        uint64_t bit = (uint64_t)1 << step;
        if (f.reachedSteps & bit) return;
        f.reachedSteps |= bit;
    }
    f.loadingStep = step;
    if (step < kRedrawBelowStep) frontendimports_Get()->render();
}

// Stores the step without marking it as reached and without redrawing.
void frontend_SetLoadingProgress(int step) { State().loadingStep = step; }

// At zero, frontend_LoadingTipIndex goes back to choosing the tip by the loading step.
void frontend_ResetLoadingHeartbeat(void) { State().heartbeats = 0; }

void frontend_LoadingHeartbeat(int reset) {
    FrontEndData& f = State();
    if (reset) {
        f.heartbeats = 0;
        return;
    }
    // Called from long loops, so a frame is run on the 10th, 20th, 30th call and not on the
    // others, which keeps the cost per turn low.
    if (++f.heartbeats % kHeartbeatsPerTurn == 0) frontendimports_Get()->pumpFrame();
}

int64_t frontend_LoadingWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: frontend_LoadingCreate(window); break;
    case RWM_DRAW: frontend_LoadingDraw(window); break;
    case RWM_SHOW:
        // The pause is set when the window is shown; nothing in this procedure lifts it again.
        if (a == RWIN_SHOW) frontendimports_Get()->setPaused(1);
        break;
    case RWM_DESTROY: frontend_LoadingDestroy(); break;
    case RWM_PARENTRESIZED: frontend_LoadingParentResized(window); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
