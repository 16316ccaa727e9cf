// The mission-end popups on the toolkit (see endpopup.h).
#include "game/ui/endpopup.h"

#include <cstring>

#include "game/play/missionend.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

namespace {
RWin* openBox = nullptr;
int openKind = 0;

constexpr int kPictureX = 147, kPictureY = 86;
constexpr int kMissionTextId = 99;
constexpr uint32_t kMissionTextColour = 0xFF544022;
constexpr int kResultFont = 9, kMissionTextFont = 5;
constexpr int kMissionTextAlign = 5;  // centred both ways
constexpr int kOkButton = 1000;
constexpr const char* kMusicFolder = "audio\\music";
constexpr int kMusicCategory = 0;

int InterfaceImageExists(const char* name) {
    char path[128];
    str_SafeSprintf(path, sizeof path, "interface\\%s", name);
    return texturemgr_TextureFileExists(path) ? 1 : 0;
}

void Answered(int32_t answer) {
    int kind = openKind;
    openBox = nullptr;
    openKind = 0;
    missionend_OnPopupAnswer(kind, answer);
}

// The victory or defeat box: its own frame and picture, the tune, and the
// mission's line under the picture when it has one.
void DressResultBox(RWin* box, const MissionEndPopup& p) {
    if (p.frame && InterfaceImageExists(p.frame)) {
        rwin_SetBitmap(box, p.frame, 0, 0);
        if (box->bitmap && box->bitmap->width > 0)
            rwin_MoveWindow(box, box->x, box->y, box->bitmap->width, box->bitmap->height);
    }
    box->font = kResultFont;
    rwin_CenterWindowInLayout(box, nullptr);
    RWin* picture = nullptr;
    if (p.picture) {
        RWinDesc desc = {};
        desc.parent = box;
        desc.flags = RWF_VISIBLE | RWF_MOUSETRANSPARENT;
        desc.x = kPictureX;
        desc.y = kPictureY;
        desc.width = 1;
        desc.height = 1;
        if (InterfaceImageExists(p.picture)) str_SafeCopy(desc.bitmap, p.picture, sizeof desc.bitmap);
        picture = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        if (picture && picture->bitmap)
            rwin_MoveWindow(picture, kPictureX, kPictureY, picture->bitmap->width, picture->bitmap->height);
    }
    RWin* button = rwin_GetChildByID(box, kOkButton);
    if (p.missionText[0]) {
        RWinDesc desc = {};
        desc.parent = box;
        desc.id = kMissionTextId;
        desc.flags = RWF_VISIBLE | RWF_MOUSETRANSPARENT | RWF_NOBACKGROUND;
        desc.width = box->width - 300 > 0 ? box->width - 300 : box->width;
        desc.height = 60;
        desc.x = (box->width - desc.width) / 2;
        desc.y = 430;
        desc.textColour = kMissionTextColour;
        desc.font = kMissionTextFont;
        desc.textFlags = kMissionTextAlign;
        str_SafeCopy(desc.text, p.missionText, sizeof desc.text);
        rwin_CreateWindow(RWIN_KIND_LABEL, &desc);
        if (RWin* message = rwin_GetChildByID(box, 1)) {
            int below = picture ? picture->y + picture->height : kPictureY;
            rwin_MoveWindow(message, (box->width - message->width) / 2, below, message->width, message->height);
        }
        if (button)
            rwin_MoveWindow(button, (box->width - button->width) / 2, box->height - 60 - button->height, button->width,
                            button->height);
    } else if (button) {
        rwin_MoveWindow(button, (box->width - button->width) / 2, box->height - 80 - button->height, button->width,
                        button->height);
    }
    if (p.music) {
        // Once, at the music volume; a missing tune plays nothing.
        sound_PlaySound(p.music, 0.0f, 0.0f, 0, kMusicFolder, kMusicCategory, 1.0f, 0);
    }
}
}  // namespace

RWin* endpopup_GetBox(void) { return openBox; }

int endpopup_Show(const MissionEndPopup* p) {
    if (!p || !rwin_GetRootWindow()) return 0;
    const char* message = text_GetText(p->textID);
    RWin* backdrop = rwin_MessageBox(nullptr, message, nullptr, p->buttonSet, Answered);
    if (!backdrop || backdrop->childCount < 1) return 0;
    openBox = backdrop->children[0];
    openKind = p->kind;
    if (p->kind == MISSIONEND_DECIDED) DressResultBox(openBox, *p);
    return 1;
}

void endpopup_Install(void) {
    MissionEndHooks h = {endpopup_Show, nullptr, nullptr};
    missionend_SetHooks(&h);
}
