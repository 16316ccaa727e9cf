/*
conquest.cpp

The conquest screen (see conquest.h).

Every show reads the next mission's header and string table afresh, and
every way out releases both, so the screen never shows a stale mission.
Only the ways to the campaign screen and the main menu store the troop
lists; the way back to the statistics stores nothing.
*/
#include "game/frontend/conquest.h"
#include "game/frontend/campaign.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/frontend/troopscreen.h"
#include "game/play/bmsload.h"
#include "game/play/imports.h"  // the main states
#include "game/play/mission.h"
#include "game/play/missionsetup.h"

#include <cstring>

#include "game/sim/dcbs.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/campaign.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"

namespace {

// Runs one front-end window that is built once and refilled at each show. RWM_CREATE makes the
// controls, and RWM_SHOW sends frontend_LoadConquestMission to fill the file-level header and
// mapName, which Draw and GoOn then read until the screen is left. The button commands end in
// LeaveTo, directly, through GoOn or through the message box's callback, so storing the troops,
// releasing the mission data and switching the screen keep one order. The troop mode and points
// are shared with the troop screen.
constexpr int kFont = 8;
constexpr int kSlideFromTop = 1, kSlideTicks = 25;
constexpr uint32_t kTextColour = 0xFF544022u;
constexpr uint32_t kTitleColour = 0xFF1B3247u;
constexpr uint32_t kCaptionColour = 0xFFC86414u;
constexpr int kBadCampaignText = 381;
// Text ids that MissionString falls back to when the mission brings no text of its own.
constexpr int kNoDescription = 120, kNoSecondText = 121, kNoThirdText = 122;
constexpr int kOnToTroops = 759, kStartMission = 21, kCampaignCaption = 760;
constexpr int kQuitTitle = 757, kCampaignQuestion = 762;
constexpr int kLevelLabel = 124;
// Create uses this position twice, for the window as made and again when it takes its bitmap's
// size, so both must agree. Without a bitmap the map stays 237 by 301.
constexpr int kMapX = 423, kMapY = 83;
// Indexed by campaign number. There is no trailing backslash, because the path is joined with one
// when the mission is loaded.
constexpr const char* const kFolders[3] = {"maps\\Quelmoor", "maps\\Jevra Tessmund", "maps\\Vossan Quorath"};

// Owns the preview texture it points to, so it must go through Release before it is cleared or
// read again.
FrontEndMission header = {};
// Outlives Release on purpose of use: GoOn hands it to the mission setup, so it must still hold
// the name chosen at the last show.
char mapName[32];

// Turns a missing text into an empty string, so callers can pass the result straight to a %s or to
// the drawing calls.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

// An index outside 0 to TROOP_MISSIONS - 1 counts as mission 0, which also selects the direct
// start in GoOn. The campaign's own mission count may be smaller and is tested separately.
int CurrentMission(void) {
    int m = playerprofile_GetCurrentMission();
    return m >= 0 && m < TROOP_MISSIONS ? m : 0;
}

void SetCaption(RWin* button, int text) {
    char caption[RWIN_TEXT_SIZE];
    rwin_FormatCaption(caption, sizeof(caption), Text(text), kCaptionColour);
    rwin_SetWindowText(button, caption);
}

// Makes one list item per wrapped line. The wrap is 20 narrower than the list, so the lists of
// width 203 made by MakeList wrap at 183; a line is cut to fit its 128-byte row.
void FillList(RWin* list, const char* text) {
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    const RWinWrapLayout* wrap = rwin_WrapText(list->font, text, list->width - 20, 0);
    // The wrap's lines live in a shared buffer: copy them before adding.
    char rows[RWIN_WRAP_LINES][128];
    int count = wrap->lineCount;
    for (int i = 0; i < count; i++) str_SafeCopy(rows[i], wrap->lines[i], sizeof(rows[i]));
    for (int i = 0; i < count; i++) rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)rows[i], 0);
}

// Id 0 means the header names no text. That case, an unknown id and an empty string all end in the
// fallback, so the result is never null.
const char* MissionString(int id, int fallback) {
    const char* s = id ? mission_GetString(id) : nullptr;
    return s && s[0] ? s : Text(fallback);
}

// Clearing the pointer lets this run twice in a row, as it does when the screen is left and later
// shown again, without releasing the texture a second time.
void Release(void) {
    if (header.preview) tmtexture_Release(header.preview);
    header.preview = nullptr;
    mission_FreeStringTables();
}

void StoreTroops(void) {
    TroopScreen* troop = frontend_GetTroopScreen();
    playerprofile_SetTroops(troop->army, troop->armyCount, troop->reserve, troop->reserveCount);
    // Read before the mode changes below. In won mode with mission 0 the stored points are 0; with
    // mission 3 they are the troop screen's current points.
    bool fresh = frontend_GetTroopMode() == TROOP_MODE_WON && CurrentMission() == 0;
    playerprofile_SetTransferPoints(fresh ? 0 : troop->points);
    // Leaving won mode keeps a later show from setting the points to the grant again.
    frontend_SetTroopMode(TROOP_MODE_CAMPAIGN);
}

// The troops are stored while the mode still tells whether a mission was won, and the mission data
// goes before the next screen is shown.
void LeaveTo(int screen, bool store) {
    if (store) StoreTroops();
    Release();
    frontend_ShowScreen(screen);
}

RWin* MakeButton(RWin* screen, int id, int text, int column) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = kFont;
    desc.textColour = kTextColour;
    desc.style = RWIN_BS_PULSEHOVER;
    desc.width = 96;
    desc.height = 32;
    str_SafeCopy(desc.bitmap, "button_medium.tga", sizeof(desc.bitmap));
    RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
    if (!button) return nullptr;
    // The caption is set after creation because it is formatted with its own colour;
    // frontend_LoadConquestMission changes it later the same way.
    SetCaption(button, text);
    rwin_PlaceInColumn(screen, button, column, 4, 45, 526);
    return button;
}

void MakeList(RWin* screen, int id, int y, int height) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = 5;
    desc.textColour = kTextColour;
    desc.backgroundColour = 0x00FFFFFFu;
    desc.x = 224;
    desc.y = y;
    desc.width = 203;
    desc.height = height;
    rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
}

void Create(RWin* screen) {
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CONQUEST_PREVIEW, 0x4001, 40, 217, 175, 223, nullptr,
                        frontend_ModelPreviewProc);
    // The sword and shield start without RWF_VISIBLE, so they stay hidden until something shows
    // them.
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_SWORD, 0, 0, 0, 16, 16, "sword_map.tga");
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_SHIELD, 0, 0, 0, 16, 16, "shield_map.tga");
    // The map keeps its picture's own size (the campaign's map replaces the blank when it has one).
    if (RWin* map = frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CONQUEST_MAP, RWF_VISIBLE, kMapX, kMapY, 237, 301,
                                        "CQ_MAP_BLANK.tga", frontend_CampaignMapProc))
        if (map->bitmap) rwin_MoveWindow(map, kMapX, kMapY, map->bitmap->width, map->bitmap->height);
    MakeList(screen, CONQUEST_DESCRIPTION_LIST, 160, 160);
    MakeList(screen, CONQUEST_SECOND_LIST, 362, 70);
    MakeButton(screen, CONQUEST_BUTTON_BACK, 18, 1);
    MakeButton(screen, CONQUEST_BUTTON_CAMPAIGN, kCampaignCaption, 2);
    MakeButton(screen, CONQUEST_BUTTON_MAIN_MENU, 20, 3);
    MakeButton(screen, CONQUEST_BUTTON_ON, kOnToTroops, 4);
}

// Mission 0 skips the troop choice and requests the start itself; any other mission first restores
// the army from the profile. The branch must match the caption chosen in
// frontend_LoadConquestMission.
void GoOn(void) {
    int m = CurrentMission();
    if (m != 0) {
        // The stored army comes back; the reserve in memory stays as it is.
        TroopScreen* troop = frontend_GetTroopScreen();
        const ProfileMissionEntry* entry = playerprofile_GetMissionEntry();
        // Without a profile entry the army in memory is kept, count included.
        if (entry) troop->armyCount = frontend_CopyTroopList(troop->army, entry->list1, entry->bytes1, entry->count1);
        LeaveTo(FRONTEND_SCREEN_TROOP, false);
        return;
    }
    // The first mission again, at once: the setup keeps the campaign and
    // mission index it was played with.
    int campaign = playerprofile_GetCurrentCampaign();
    const char* folder = frontend_ConquestFolder(campaign);
    // A null folder or a name too long for the setup skips the start, but the troop screen is
    // still shown. The setup fields must be filled before the request, which reads them for its
    // trace.
    if (folder && frontend_SetMissionFile(mapName, folder)) {
        MissionSetup* setup = missionsetup_Edit();
        setup->missiontype = 1;
        setup->requestedHero = playerprofile_GetKest();
        frontend_RequestMissionStart();
    }
    LeaveTo(FRONTEND_SCREEN_TROOP, false);
}

void Draw(RWin* screen) {
    constexpr uint32_t centred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
    rwin_DrawText(screen, 9, Text(761), screen->width / 2, 28, kTitleColour, centred);
    const char* name = header.titleText ? mission_GetString(header.titleText) : nullptr;
    rwin_DrawText(screen, 7, name && name[0] ? name : header.name, 220, 107, kTextColour, centred);
    rwin_DrawText(screen, kFont, Text(58), 324, 138, kTextColour, centred);
    rwin_DrawText(screen, kFont, Text(59), 324, 340, kTextColour, centred);
    rwin_DrawText(screen, kFont, Text(60), 324, 480, kTextColour, centred);
    // Unlike the two list texts, which are copied at each show, this one is looked up at every
    // draw.
    rwin_DrawWrappedText(screen, 5, MissionString(header.thirdText, kNoThirdText), 224, 495, 200, 100, kTextColour, 0);
    // The Kest's experience through its level.
    rwin_DrawRectOutline(screen, 76, 179, 102, 6, kTextColour);
    // The outline is 102 wide, so the bar has 100 inside it, one pixel in from the left edge. A
    // fraction of 0.375 gives 37; the cap keeps the bar inside the outline, and 0 or less draws
    // nothing.
    int filled = (int)(100.0f * exp_GetLevelFraction(playerprofile_GetKestExp()));
    if (filled > 100) filled = 100;
    if (filled > 0) rwin_DrawBitmap(screen, 77, 180, filled, 5, nullptr, rwin_ScaleColour(0xFF00FF00u, screen->alpha));
    // The campaign Kest over its preview.
    const DCB* hero = frontend_GetPreviewHero();
    // Everything below describes the previewed hero, so it must stay last in this method.
    if (!hero || !hero->def) return;
    const char* kest = playerprofile_GetKestName();
    // The profile's name wins; the hero's own name comes next, and an empty string if it has no
    // extra data.
    if (!kest || !kest[0]) kest = hero->extra ? hero->extra->name : "";
    rwin_DrawText(screen, 7, kest, 128, 135, 0xFF000000u, centred);
    char line[160];
    // The shown level is the stored one less 10: a stored 12 reads as 2.
    str_SafeSprintf(line, sizeof line, "%s: %i", Text(kLevelLabel), playerprofile_GetKestLevel() - 10);
    rwin_DrawText(screen, 5, line, 128, 151, kTextColour, centred);
    const char* race = objdef_GetRaceName(hero->def->race);
    const char* charclass = objdef_GetClassName(hero->def->charclass);
    str_SafeSprintf(line, sizeof line, "%s %s", race ? race : "", charclass ? charclass : "");
    rwin_DrawText(screen, 5, line, 128, 166, kTextColour, centred);
}
}  // namespace

const char* frontend_ConquestFolder(int campaign) {
    // Keeps the index within kFolders. Callers must handle the null, and each call with a bad
    // campaign reports again.
    if (campaign < 0 || campaign > 2) {
        REPORT(ERROR_LEVEL_WARNING, "%s", Text(kBadCampaignText));
        return nullptr;
    }
    return kFolders[campaign];
}

void frontend_LoadConquestMission(RWin* screen) {
    // Has to come before the memset, which would otherwise wipe the only pointer to the preview
    // texture.
    Release();
    memset(&header, 0, sizeof(header));
    int campaign = playerprofile_GetCurrentCampaign();
    int m = CurrentMission();
    const CampaignMissionList* list = campaign >= 0 && campaign <= 2 ? campaign_GetCampaign(campaign) : nullptr;
    // The mission index is checked against this campaign's own count, since CurrentMission only
    // limits it to TROOP_MISSIONS.
    const char* bms = list && m < list->missionCount ? list->missions[m].bmsName : "";
    str_SafeCopy(mapName, path_ChangeExtension(bms, "bms"), sizeof(mapName));
    const char* folder = frontend_ConquestFolder(campaign);
    if (folder) {
        char path[260];
        str_SafeSprintf(path, sizeof(path), "%s\\%s", folder, mapName);
        bmsload_SetMapFolder(folder);
        frontend_ReadMissionHeader(path, &header);
        // Must precede the list filling below, which looks its texts up in this table. With no
        // folder the header stays zeroed, so both lists show their fallback texts.
        mission_LoadStringTable(path);
    }
    frontend_SetPreviewModel(playerprofile_GetKest());
    FillList(rwin_GetChildByID(screen, CONQUEST_DESCRIPTION_LIST),
             MissionString(header.descriptionText, kNoDescription));
    FillList(rwin_GetChildByID(screen, CONQUEST_SECOND_LIST), MissionString(header.secondText, kNoSecondText));
    if (RWin* on = rwin_GetChildByID(screen, CONQUEST_BUTTON_ON)) SetCaption(on, m != 0 ? kOnToTroops : kStartMission);
    // Assigned rather than added, so going back to the statistics and returning does not pile up
    // points.
    if (frontend_GetTroopMode() == TROOP_MODE_WON) frontend_GetTroopScreen()->points = frontend_TroopGrant(m);
}

void frontend_OnConquestCampaignAnswer(int32_t answer) {
    // Any other answer leaves the screen, the mode and the stored troops untouched.
    if (answer == 2) LeaveTo(FRONTEND_SCREEN_CAMPAIGN, true);
}

int64_t frontend_ConquestProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // The contents are filled and the window centred before the slide begins.
            frontend_LoadConquestMission(window);
            if (window->parent) rwin_CenterWindow(window, window->parent);
            rwin_SlideInFromEdge(window, kSlideFromTop, kSlideTicks);
        } else {
            // A hide can arrive before the slide's ticks have run out, so the slide is ended here.
            rwin_FinishSlide(window);
        }
        break;
    case RWM_COMMAND:
        switch (a) {
        case CONQUEST_BUTTON_BACK: LeaveTo(FRONTEND_SCREEN_STATS1, false); break;
        case CONQUEST_BUTTON_CAMPAIGN:
            // The switch happens in the callback once the player answers, not here.
            rwin_MessageBox(nullptr, Text(kCampaignQuestion), Text(kQuitTitle), RWIN_MB_TWO_SMALL,
                            frontend_OnConquestCampaignAnswer);
            break;
        case CONQUEST_BUTTON_MAIN_MENU: LeaveTo(FRONTEND_SCREEN_MAIN, true); break;
        case CONQUEST_BUTTON_ON: GoOn(); break;
        default: break;
        }
        break;
    case RWM_DRAW:
        // The hold spans all of Draw, and the flush follows its end so the batch goes out before
        // the default handling runs.
        primitive_BatchHold(1);
        Draw(window);
        primitive_BatchHold(0);
        primitive_Flush();
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
