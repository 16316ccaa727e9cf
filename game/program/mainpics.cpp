// The start-up pictures and the About box (see mainpics.h). A picture is
// loaded for its one frame and released again: nothing of it stays in the
// texture manager once the front end draws.
#include "game/program/mainpics.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "platform/win32/windlg.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "shared/render/d3d.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"

namespace {
const DialogItem aboutItems[] = {
    {"STATIC", "", 1000, 7, 7, 226, 10, 0},
    {"STATIC", "", 1001, 7, 21, 226, 30, 0},
    {"STATIC", "", 1002, 7, 55, 226, 10, 0},
    {"BUTTON", "OK", IDOK, 95, 72, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate aboutDialog = {
    MAINPICS_DLG_ABOUT,
    "About",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    240,
    93,
    aboutItems,
    (int)(sizeof(aboutItems) / sizeof(aboutItems[0])),
};

// The splash's two texts: the wrap width of the first, their x offset in the
// picture, and the toolkit's font slots they are drawn in.
struct SplashTexts {
    int wrapWidth, offsetX;
    int fonts[2];
};
constexpr uint32_t kSplashTextFlags = 0x41;

/*
mainpics_DrawSplashTexts

Text 720 wrapped to the picture's text width, its last line 38 pixels above
the version line; the version line (text 803) 32 pixels above the root's
bottom, both measured from the picture's top as the layouts were drawn.
*/
void mainpics_DrawSplashTexts(const SplashTexts& texts, const RECT& picture) {
    const MainData& mainData = *main_GetData();
    RWin* root = rwin_GetRootWindow();
    if (!root) return;
    int bottom = root->y + root->height, right = root->x + root->width;
    int x = picture.left + texts.offsetX;
    const RWinWrapLayout* about =
        rwin_WrapText(texts.fonts[0], text_GetTextOr(TEXT_ABOUT_ID, mainData.title), texts.wrapWidth, 0);
    int y = bottom - about->totalHeight - picture.top - 38;
    for (int i = 0; i < about->lineCount; i++)
        rwin_DrawText(nullptr, texts.fonts[0], about->lines[i], x, y + i * about->lineHeight, 0xFFFFFFFFu,
                      kSplashTextFlags);
    // The text is data: its "%s" is replaced here, never handed to a formatter.
    const char* form = text_GetTextOr(TEXT_SPLASH_VERSION_ID, "Version %s");
    const char* at = strstr(form, "%s");
    char version[128];
    if (at)
        str_SafeSprintf(version, sizeof version, "%.*s%s%s", (int)(at - form), form, mainData.versionText, at + 2);
    else
        str_SafeCopy(version, form, sizeof version);
    const RWinWrapLayout* lines = rwin_WrapText(texts.fonts[1], version, right, 0);
    y = bottom - picture.top - 32;
    for (int i = 0; i < lines->lineCount; i++)
        rwin_DrawText(nullptr, texts.fonts[1], lines->lines[i], x, y + i * lines->lineHeight, 0xFFFFFFFFu,
                      kSplashTextFlags);
}

/*
mainpics_ShowPicture

Draws one frame with the picture centred in the layout rectangle at its own
size, and the splash texts over it when given. Nothing is drawn when the
texture is missing or the frame cannot begin. Returns the picture's
rectangle through rect.
*/
int mainpics_ShowPicture(const char* name, RECT* rect, const SplashTexts* texts) {
    TmTexture* texture = texturemgr_GetTexture(name, 0, 0, 8);
    if (!texture) return 0;
    RECT layout;
    rwin_GetLayoutRect(&layout);
    int x = layout.left + (layout.right - layout.left - texture->width) / 2;
    int y = layout.top + (layout.bottom - layout.top - texture->height) / 2;
    *rect = {x, y, x + texture->width, y + texture->height};
    int drawn = 0;
    if (d3d_BeginFrame()) {
        primitive_DrawTexturedQuad2D((float)x, (float)y, (float)texture->width, (float)texture->height, 0.0f, 0.0f,
                                     1.0f, 1.0f, texture, 0, 0xFFFFFFFF, 5, 6);
        if (texts) mainpics_DrawSplashTexts(*texts, *rect);
        primitive_Flush();
        d3d_EndFrame();
        drawn = 1;
    }
    tmtexture_Release(texture);
    texturemgr_RemoveTexture(texture);
    return drawn;
}
}  // namespace

void mainpics_ShowSplashScreen(void) {
    RECT layout;
    rwin_GetLayoutRect(&layout);
    int w = layout.right - layout.left, h = layout.bottom - layout.top;
    const char* suffix = "1600x1200.tga";
    SplashTexts texts = {1040, 750, {2, 0}};
    if (w < 1024 || h < 768) {
        suffix = "800x600.tga";
        texts = {520, 388, {1, 2}};
    } else if (w < 1280 || h < 1024) {
        suffix = "1024x768.tga";
        texts = {666, 481, {1, 2}};
    } else if (w < 1600 || h < 1200) {
        suffix = "1280x1024.tga";
        texts = {818, 607, {1, 2}};
    }
    char name[64];
    str_SafeSprintf(name, sizeof(name), "interface\\KestsALL_%s", suffix);
    int alpha = rwin_GetRootAlpha();
    rwin_SetRootAlpha(255);
    RECT picture;
    mainpics_ShowPicture(name, &picture, &texts);
    rwin_SetRootAlpha(alpha);
}

void mainpics_ShowBlackLogo(void) {
    RECT picture;
    mainpics_ShowPicture("interface\\BlackLogoTest_8-12-03.tga", &picture, nullptr);
}

void mainpics_ShowAbout(HWND owner) {
    windlg_RegisterTemplate(&aboutDialog);
    DialogBoxParam(main_GetData()->instance, MAKEINTRESOURCE(MAINPICS_DLG_ABOUT), owner, mainpics_AboutDlgProc, 0);
}

intptr_t mainpics_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const MainData& mainData = *main_GetData();
    switch (message) {
    case WM_INITDIALOG:
        sysinfo_CenterWindow(dialog, mainData.window, 0);
        SetDlgItemText(dialog, 1000, mainData.windowTitle);
        SetDlgItemText(dialog, 1001, text_GetTextOr(TEXT_ABOUT_ID, mainData.title));
        SetDlgItemText(dialog, 1002, str_Format("%s, %s", __DATE__, __TIME__));
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return 1;
        }
        return 0;
    default: return 0;
    }
}
