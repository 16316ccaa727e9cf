// The mission-end popups on the toolkit (see endpopup.h).
#include "game/ui/endpopup.h"

#include <cstring>

#include "game/play/missionend.h"
#include "game/ui/c3menu.h"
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
constexpr int kMessageId = 98;
constexpr int kEnter = 13;
constexpr float kTuneLoudness = 2.0f;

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

// The victory or defeat box: its own frame and picture, the message under
// the picture, the mission's line when it has one, one button (Enter
// answers it too), and the tune.
void DressResultBox(RWin* box, const MissionEndPopup& p) {
    if (p.frame && InterfaceImageExists(p.frame)) {
        rwin_SetBitmap(box, p.frame, 0, 0);
        if (box->bitmap && box->bitmap->width > 0)
            rwin_MoveWindow(box, box->x, box->y, box->bitmap->width, box->bitmap->height);
    }
    box->font = kResultFont;
    if (RWin* inner = rwin_GetChildByID(box, 1)) rwin_MoveWindow(inner, 0, 0, box->width, box->height);
    // The box changed its size: centred again, and its slide aims there.
    rwin_CenterWindowInLayout(box, nullptr);
    rwin_SlideInFromEdge(box, 0, 25);
    int below = kPictureY;
    if (p.picture) {
        RWinDesc desc = {};
        desc.parent = box;
        desc.flags = RWF_VISIBLE | RWF_MOUSETRANSPARENT;
        desc.x = kPictureX;
        desc.y = kPictureY;
        desc.width = 1;
        desc.height = 1;
        if (InterfaceImageExists(p.picture)) str_SafeCopy(desc.bitmap, p.picture, sizeof desc.bitmap);
        RWin* picture = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        if (picture && picture->bitmap)
            rwin_MoveWindow(picture, kPictureX, kPictureY, picture->bitmap->width, picture->bitmap->height);
        if (picture) below = picture->y + picture->height;
    }
    // The box's own message goes under the picture instead of behind it.
    RWinDesc message = {};
    message.parent = box;
    message.id = kMessageId;
    message.flags = RWF_VISIBLE | RWF_MOUSETRANSPARENT | RWF_NOBACKGROUND;
    message.x = 0;
    message.y = below + 8;
    message.width = box->width;
    message.height = 40;
    message.textColour = box->textColour;
    message.font = kResultFont;
    message.textFlags = kMissionTextAlign;
    str_SafeCopy(message.text, box->text, sizeof message.text);
    if (rwin_CreateWindow(RWIN_KIND_LABEL, &message)) box->text[0] = 0;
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
    }
    if (button) {
        // Without a mission line the button stands 80 pixels above the
        // bottom; with one, the line (430 to 490) needs that room, and the
        // button's top goes 60 pixels above the bottom, below the line.
        int y = p.missionText[0] ? box->height - 60 : box->height - 80 - button->height;
        rwin_MoveWindow(button, (box->width - button->width) / 2, y, button->width, button->height);
        button->secondHotKey = kEnter;
        box->flags |= RWF_HOTKEYCHILDREN;
    }
    // The tune takes the music's place (the mission's track stops), twice as
    // loud as the music while it lasts; its end starts the mission's next
    // track as any track's end does. A missing tune plays nothing.
    if (p.music) sound_PlayMusicScaled(p.music, kTuneLoudness);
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
    MissionEndHooks h = {endpopup_Show, nullptr, c3_ShowPauseDimmer};
    missionend_SetHooks(&h);
}
