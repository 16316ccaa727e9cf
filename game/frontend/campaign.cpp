/*
campaign.cpp

The campaign screen (see campaign.h).

Every show reloads the campaign's mission headers, reveals the current
mission and selects the last revealed one, which every selection change
writes back as the profile's current mission at once. The troop lists of the
mission entry come from the profile file: a list is taken only when its
stored size matches its count and the count is at most 64, else it is empty.
*/
#include "game/frontend/campaign.h"
#include "game/frontend/frontend.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/frontend/troopscreen.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "game/sim/dcbs.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/wintime.h"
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

// The top byte of a colour is its alpha, as the marker colour in DrawMap shows, so these three are
// opaque.
constexpr uint32_t kTextColour = 0xFF544022u, kTitleColour = 0xFF1B3247u, kCaptionColour = 0xFFC86414u;
constexpr int kButtonFont = 8, kSlideTicks = 25, kSlideFromTop = 1;
// These are text ids, to be passed through Text() before use. SelectionChanged picks between the
// start and continue captions.
constexpr int kStartText = 21, kContinueText = 754, kNoDescription = 121;
constexpr int kRestartTitle = 96, kRestartQuestion = 751, kRestartButton = 752;
constexpr int kLevelLabel = 124, kMissionsLabel = 66, kMainMenuText = 1918;
constexpr int kMissionType = 1;
// Indexed by campaign number, 0 to 2. Another folder here also needs the range checks in
// frontend_CampaignFolder, frontend_StartCampaignMission and Draw widened.
constexpr const char* const kFolders[3] = {"maps\\Quelmoor", "maps\\Jevra Tessmund", "maps\\Vossan Quorath"};

// Turns a missing text into an empty string, so callers can format the result with %s or copy it
// without a null test.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

// A null screen gives a null child, so a caller tests only the final result, which is also null
// when the id is not found.
RWin* Child(RWin* screen, int id) { return screen ? rwin_GetChildByID(screen, id) : nullptr; }

// Formats the text the way MakeButton does, so a button whose caption changes later keeps the same
// caption colour. A null button is ignored.
void SetCaption(RWin* button, int text) {
    if (!button) return;
    char caption[RWIN_TEXT_SIZE];
    rwin_FormatCaption(caption, sizeof caption, Text(text), kCaptionColour);
    rwin_SetWindowText(button, caption);
}

// The column (1 to 3 here) sets both place and width: the middle one is 160 wide, the outer ones
// 96. The position in the descriptor stays zero because rwin_PlaceInColumn places the button once
// it exists.
void MakeButton(RWin* screen, int id, int text, const char* bitmap, int column) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = kButtonFont;
    desc.textColour = kTextColour;
    desc.style = RWIN_BS_PULSEHOVER;
    desc.width = column == 2 ? 160 : 96;
    desc.height = 32;
    str_SafeCopy(desc.bitmap, bitmap, sizeof desc.bitmap);
    rwin_FormatCaption(desc.text, sizeof desc.text, Text(text), kCaptionColour);
    if (RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc))
        rwin_PlaceInColumn(screen, button, column, 3, 50, 528);
}

// The list hands the selected row's place on the screen.
void MissionDrawSelection(RWin* list, float x, float y, float, float) {
    // The picture comes from a hidden sibling of the list, found through the parent. Without it,
    // or before its texture is there, the row simply gets no selection mark.
    RWin* holder = list && list->parent ? Child(list->parent, CAMPAIGN_ITEM_PICTURE) : nullptr;
    if (!holder || !holder->bitmap || !holder->bitmap->texture) return;
    const TmTexture* t = holder->bitmap->texture;
    // A quarter of the picture's height goes with the pair 2, 4; DrawMarkerIcon, which draws a
    // whole picture, passes 0, 1.
    rwin_DrawTexturePiece(nullptr, t, (int)x - 8, (int)y + 1, holder->bitmap->width, holder->bitmap->height / 4,
                          0xFFFFFFFFu, 2, 4);
}

void MissionDrawItem(RWin* list, void* item, uint32_t, int64_t, int32_t x, int32_t y, uint32_t colour, int32_t,
                     int32_t selected) {
    const RWinListItem* it = (const RWinListItem*)item;
    // The selected row's text moves 2 pixels right and down, the others stay in place.
    int shift = selected ? 2 : 0;
    rwin_DrawText(list, list->font, it->text, x + shift, y + shift, colour, list->textFlags);
}

// Builds the child windows when the screen gets RWM_CREATE. The rest of the code finds them again
// by id and keeps no pointers to them.
void Create(RWin* screen) {
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_PREVIEW, 0x4001, 35, 144, 252, 265, nullptr,
                        frontend_ModelPreviewProc);
    if (RWin* map = frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_MAP, 3, 516, 142, 237, 301,
                                        "CQ_Map_Blank.tga", frontend_CampaignMapProc))
        map->backgroundColour = 0xFF00FFFFu;
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_COMPASS, RWF_VISIBLE, 560, 420, 32, 32, "compass.tga");
    // Flags of 0 leave out RWF_VISIBLE: this window, the sword and the shield only hold pictures,
    // which MissionDrawSelection and DrawMap draw themselves where they are needed.
    frontend_MakeWindow(screen, RWIN_KIND_BUTTON, CAMPAIGN_ITEM_PICTURE, 0, 0, 0, 32, 32, "MissionSelct_Btn.tga");
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_SWORD, 0, 0, 0, 16, 16, "sword_map.tga");
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, CAMPAIGN_SHIELD, 0, 0, 0, 16, 16, "shield_map.tga");

    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = CAMPAIGN_LIST;
    desc.globalId = CAMPAIGN_LIST_GLOBAL_ID;
    // The double-click flag goes with the RWM_LISTDBLCLK case in frontend_CampaignProc, which
    // starts the mission.
    desc.flags = RWF_VISIBLE | RWF_DBLCLKS;
    desc.font = 5;
    desc.textColour = kTextColour;
    desc.x = 306;
    desc.y = 133;
    desc.width = 188;
    desc.height = 369;
    desc.itemColour = frontend_MissionListItemColor;
    desc.selectionDrawer = MissionDrawSelection;
    desc.itemDrawer = MissionDrawItem;
    if (RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc)) {
        rwin_SendMessage(list, RWM_LB_SETROWHEIGHT, 0, 23);
        rwin_SetFocus(list);
    }

    // Cleared again so that the mission list's global id, item drawer and flags do not carry over
    // to the description list.
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = CAMPAIGN_DESCRIPTION;
    desc.flags = RWF_VISIBLE;
    desc.font = 5;
    desc.textColour = kTextColour;
    desc.backgroundColour = 0x00FFFFFFu;
    desc.x = 50;
    desc.y = 415;
    desc.width = 226;
    desc.height = 100;
    desc.itemColour = frontend_ListItemColour;
    desc.selectionDrawer = frontend_ListDrawSelection;
    rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);

    MakeButton(screen, CAMPAIGN_BACK, 18, "Button_medium.tga", 1);
    MakeButton(screen, CAMPAIGN_RESTART, 30, "Button_long.tga", 2);
    MakeButton(screen, CAMPAIGN_START, kStartText, "Button_medium.tga", 3);
}

// Returns the mission number stored with the selected row, not the row index, since unrevealed
// missions have no row: with missions 0, 1 and 3 revealed, row 2 gives 3. The result is -1 when
// there is no list, no selection or a number out of range.
int SelectedMission(RWin* screen) {
    RWin* list = Child(screen, CAMPAIGN_LIST);
    int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
    if (sel < 0) return -1;
    int m = (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
    return m >= 0 && m < FRONTEND_CAMPAIGN_MISSIONS ? m : -1;
}

// Brings the description, the profile's current mission and the start button's caption in line
// with the selected row. With no valid selection all three stay as they were.
void SelectionChanged(RWin* screen) {
    int m = SelectedMission(screen);
    if (m < 0) return;
    const FrontEndMissionList* missions = frontend_GetMissionList();
    const char* description = nullptr;
    // A mission past the loaded headers, one without a description id or one whose string table
    // fails to load gets the kNoDescription text.
    if (m < missions->count) {
        const FrontEndMission* h = &missions->missions[m];
        if (h->descriptionText && mission_LoadStringTable(h->path)) description = mission_GetString(h->descriptionText);
    }
    frontend_SetListText(Child(screen, CAMPAIGN_DESCRIPTION),
                         description && description[0] ? description : Text(kNoDescription));
    // The description was fetched from the loaded string table, so the tables are freed only after
    // the list has been given its text.
    mission_FreeStringTables();
    playerprofile_SetCurrentMission(m);
    SetCaption(Child(screen, CAMPAIGN_START), m != 0 ? kContinueText : kStartText);
}

void Start(RWin* screen) {
    int m = SelectedMission(screen);
    if (m < 0) m = 0;  // an empty list: the campaign's first mission
    // This must come before the calls below: playerprofile_GetMissionEntry takes no mission
    // number, and frontend_StartCampaignMission reads the current mission back from the profile.
    playerprofile_SetCurrentMission(m);
    TroopScreen* troop = frontend_GetTroopScreen();
    // Both counts are cleared first, so that a profile without an entry does not leave the lists
    // of an earlier start in place.
    troop->armyCount = troop->reserveCount = 0;
    if (const ProfileMissionEntry* entry = playerprofile_GetMissionEntry()) {
        troop->armyCount = frontend_CopyTroopList(troop->army, entry->list1, entry->bytes1, entry->count1);
        troop->reserveCount = frontend_CopyTroopList(troop->reserve, entry->list2, entry->bytes2, entry->count2);
    }
    // The first mission starts directly, whatever its lists hold. A later one goes by way of the
    // troop screen if at least one list has troops, and starts directly if both are empty.
    if (m != 0 && (troop->armyCount > 0 || troop->reserveCount > 0)) {
        frontend_SetTroopMode(TROOP_MODE_CAMPAIGN);
        missionsetup_SetMissionType(kMissionType);
        frontend_ShowScreen(FRONTEND_SCREEN_TROOP);
        return;
    }
    frontend_StartCampaignMission();
}

// The order matters: the headers are loaded and the current mission revealed before the list is
// filled, because the fill takes its titles from the campaign and adds revealed missions only.
void Show(RWin* screen) {
    int campaign = playerprofile_GetCurrentCampaign();
    frontend_LoadCampaignMissions(campaign);
    playerprofile_RevealCurrentMission(1);
    frontend_FillCampaignMissionList(screen);
    if (const KestClassRecord* r = frontend_FindKestClass((uint32_t)playerprofile_GetKest()))
        frontend_SetPreviewModel((int)r->previewID);
    // Sends the screen the list's own command, so that SelectionChanged runs for the row the fill
    // has just selected.
    rwin_SendMessage(screen, RWM_COMMAND, CAMPAIGN_LIST, 0);
    if (screen->parent) rwin_CenterWindow(screen, screen->parent);
    rwin_SlideInFromEdge(screen, kSlideFromTop, kSlideTicks);
}

void Draw(RWin* screen) {
    constexpr uint32_t centred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
    // The hold lasts until the matching call with 0 at the end, before the flush. A return added
    // in between would leave it on.
    primitive_BatchHold(1);
    int campaign = playerprofile_GetCurrentCampaign();
    // A campaign outside 0 to 2 is shown under the mission type name at index 3.
    rwin_DrawText(screen, 7, frontend_GetMissionTypeName(campaign >= 0 && campaign < 3 ? campaign : 3), 400, 28,
                  kTitleColour, centred);
    rwin_DrawText(screen, 9, Text(kMainMenuText), 640, 100, kTitleColour, centred);
    rwin_DrawText(screen, 8, Text(kMissionsLabel), 400, 95, 0xFF544022u, centred);
    if (const DCB* hero = frontend_GetPreviewHero()) {
        const char* name = playerprofile_GetKestName();
        // A profile without a name falls back to the hero's own name, and to an empty text when
        // the hero has no extra data.
        if (!name || !name[0]) name = hero->extra ? hero->extra->name : "";
        rwin_DrawText(screen, 7, name, 160, 85, 0xFF000000u, centred);
        char line[160];
        // The level shown is the stored one less 10, so a stored 12 reads as 2.
        str_SafeSprintf(line, sizeof line, "%s: %i %s %s", Text(kLevelLabel), playerprofile_GetKestLevel() - 10,
                        objdef_GetRaceName(hero->def->race), objdef_GetClassName(hero->def->charclass));
        rwin_DrawText(screen, 5, line, 160, 103, kTextColour, centred);
    }
    rwin_DrawRectOutline(screen, 106, 119, 102, 6, kTextColour);
    // One pixel stands for one percent, cut to a whole number: a fraction of 0.375 fills 37
    // pixels. The cap of 100 keeps the bar inside the 102 wide outline, which starts one pixel
    // further left.
    int filled = (int)(100.0f * exp_GetLevelFraction(playerprofile_GetKestExp()));
    if (filled > 100) filled = 100;
    if (filled > 0) rwin_DrawBitmap(screen, 107, 120, filled, 5, nullptr, rwin_ScaleColour(0xFF00FF00u, screen->alpha));
    primitive_BatchHold(0);
    primitive_Flush();
}

// Draws the holder's picture centred on the given screen point: a 16 by 16 icon at 108, 58 starts
// at 100, 50.
void DrawMarkerIcon(RWin* holder, int cx, int cy) {
    if (!holder || !holder->bitmap || !holder->bitmap->texture) return;
    int w = holder->bitmap->width, h = holder->bitmap->height;
    rwin_DrawTexturePiece(nullptr, holder->bitmap->texture, cx - w / 2, cy - h / 2, w, h, 0xFFFFFFFFu, 0, 1);
}

// The campaign file names the picture of its map; the window's own blank
// map stays while the campaign has none or its picture is missing.
void UseCampaignPicture(RWin* map) {
    const CampaignMissionList* list = campaign_GetCurrentCampaign();
    if (!list) return;
    char name[sizeof list->mapGraphic];
    str_SafeCopy(name, list->mapGraphic, sizeof name);
    // This runs at every draw of the map, so the name is compared, ignoring case, with the picture
    // already in place, and the picture is set only when it differs.
    if (!name[0] || (map->bitmap && strcasecmp(map->bitmap->fileName, name) == 0)) return;
    if (frontend_InterfaceImageExists(name)) rwin_SetBitmap(map, name, 0, 0);
}

void DrawMap(RWin* map) {
    RWin* screen = map->parent;
    const CampaignMissionList* list = campaign_GetCurrentCampaign();
    if (!screen || !list) return;
    // Button places and sizes are scaled down on the campaign screen and used as they are under
    // another parent: there a buttonX of 200 becomes 136.
    float s = screen->globalId == CAMPAIGN_GLOBAL_ID ? 0.682f : 1.0f;
    int c = playerprofile_GetCurrentMission();
    int mx = 0, my = 0;
    // Gives the map's origin on the screen. The pieces are drawn at screen positions, while
    // rwin_MoveWindow below gets positions within the map.
    rwin_WindowToScreen(map, &mx, &my);
    // Bounded by the campaign's missions and by the number of markers that
    // frontend_CampaignMapProc creates.
    int count = list->missionCount < FRONTEND_CAMPAIGN_MISSIONS ? list->missionCount : FRONTEND_CAMPAIGN_MISSIONS;
    for (int i = 0; i < count; i++) {
        RWin* marker = Child(map, CAMPAIGN_FIRST_MARKER + i);
        // Missions after the current one get no marker drawn.
        if (!marker || i > c) continue;
        const CampaignMission& entry = list->missions[i];
        // Markers are created without a picture and get it here at their first draw. Comparing the
        // names avoids setting it again each time.
        if (entry.buttonName[0] && (!marker->bitmap || strcmp(marker->bitmap->fileName, entry.buttonName) != 0) &&
            frontend_InterfaceImageExists(entry.buttonName))
            rwin_SetBitmap(marker, entry.buttonName, 0, 0);
        // The current mission is red with a pulsing alpha, the earlier ones solid green.
        uint32_t colour = i == c ? (frontend_CampaignMarkerAlpha(GetTickCount()) << 24) | 0x00FF0000u : 0xFF00FF00u;
        if (!marker->bitmap || !marker->bitmap->texture) continue;
        int x = (int)(s * (float)entry.buttonX), y = (int)(s * (float)entry.buttonY);
        // The size is taken from the picture, not from the marker window, which is resized below;
        // otherwise the scale would be applied again at every draw.
        int w = (int)(s * (float)marker->bitmap->width), h = (int)(s * (float)marker->bitmap->height);
        rwin_MoveWindow(marker, x, y, w, h);
        rwin_DrawTexturePiece(nullptr, marker->bitmap->texture, mx + x, my + y, w, h, colour, 0, 1);
        DrawMarkerIcon(Child(screen, i == c ? CAMPAIGN_SWORD : CAMPAIGN_SHIELD), mx + x + w / 2, my + y + h / 2);
    }
}

}  // namespace

uint32_t frontend_MissionListItemColor(int64_t, int32_t selected) { return selected ? 0xFF000000u : kTextColour; }

// Pulses between 128 and 255 over 2,550 ms, so the marker never fades out: 0 ms gives 255, 1,270
// ms gives 128, and from 1,280 ms the value climbs again, to 254 at 2,540 ms.
uint32_t frontend_CampaignMarkerAlpha(uint32_t milliseconds) {
    uint32_t r = (milliseconds / 10) % 255;
    return r >= 128 ? r : 255 - r;
}

// Returns null, after a report, for a campaign outside 0 to 2, so the caller must test the result.
const char* frontend_CampaignFolder(int campaign) {
    if (campaign < 0 || campaign > 2) {
        REPORT(ERROR_LEVEL_ERROR, "Unknown Campaign");
        return nullptr;
    }
    return kFolders[campaign];
}

// Rebuilds the list from the missions the profile has revealed and selects the last row added.
// With none revealed nothing is selected, and SelectedMission then gives -1.
void frontend_FillCampaignMissionList(RWin* screen) {
    RWin* list = Child(screen, CAMPAIGN_LIST);
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    int campaign = playerprofile_GetCurrentCampaign();
    int last = -1;
    for (int i = 0; i < FRONTEND_CAMPAIGN_MISSIONS; i++) {
        if (!playerprofile_IsMissionRevealed(i)) continue;
        char item[sizeof(RWinListItem::text)];
        // Numbers shown to the player start at 1, while the row's data keeps the mission number
        // from 0.
        str_SafeSprintf(item, sizeof item, "%d. %s", i + 1, frontend_GetCampaignMissionTitle(campaign, i));
        int index = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)item, 0);
        if (index < 0) continue;
        rwin_SendMessage(list, RWM_LB_SETDATA, index, i);
        last = index;
    }
    if (last >= 0) rwin_SendMessage(list, RWM_LB_SETSEL, last, 0);
}

// Starts the profile's current mission, so callers set that first. Returns 0 when the mission
// number is out of range or the mission file is not accepted, otherwise what the start request
// returns.
int frontend_StartCampaignMission(void) {
    int m = playerprofile_GetCurrentMission();
    if (m < 0 || m >= FRONTEND_CAMPAIGN_MISSIONS) return 0;
    int campaign = playerprofile_GetCurrentCampaign();
    // The folder is set before bmsload_GetMapFolder is read below. For an unknown campaign the
    // folder already set stays.
    if (const char* folder = frontend_CampaignFolder(campaign)) bmsload_SetMapFolder(folder);
    const CampaignMissionList* list = campaign >= 0 && campaign <= 2 ? campaign_GetCampaign(campaign) : nullptr;
    const char* bms = list && m < list->missionCount ? list->missions[m].bmsName : "";
    char fileName[FRONTEND_MISSION_PATH_SIZE];
    str_SafeCopy(fileName, path_ChangeExtension(bms, "bms"), sizeof fileName);
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    // Replaces the whole setup, so nothing from an earlier mission remains; the two factors are 1
    // because the cleared value would be zero. The campaign's own fields are added only once the
    // mission file is accepted.
    missionsetup_Set(&setup);
    if (!frontend_SetMissionFile(fileName, bmsload_GetMapFolder())) return 0;
    MissionSetup* edit = missionsetup_Edit();
    edit->missiontype = kMissionType;
    edit->requestedHero = playerprofile_GetKest();
    edit->campaign = campaign;
    edit->missionIndex = m;
    return frontend_RequestMissionStart();
}

// Answer 2 belongs to the button that frontend_CampaignProc captions as restart; any other answer
// leaves the profile untouched.
void frontend_OnRestartCampaignAnswer(int32_t answer) {
    if (answer != 2) return;
    playerprofile_ResetCampaign();
    playerprofile_SetKest(238);
    // The list is refilled because the reset changes the profile it is built from.
    frontend_FillCampaignMissionList(frontend_GetScreen(FRONTEND_SCREEN_CAMPAIGN));
    frontend_ShowScreen(FRONTEND_SCREEN_CREATE_KEST);
}

// Creates one marker window per possible mission, with consecutive ids by which DrawMap finds
// them. DrawMap fills in their pictures and places.
int64_t frontend_CampaignMapProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        for (int i = 0; i < FRONTEND_CAMPAIGN_MISSIONS; i++)
            if (RWin* marker = frontend_MakeWindow(window, RWIN_KIND_WINDOW, CAMPAIGN_FIRST_MARKER + i, 0x40002, 0, 0,
                                                   100, 100, nullptr))
                marker->backgroundColour = 0xFFFF0000u;
    } else if (message == RWM_DRAW) {
        // The picture is chosen before the default drawing so that this same draw uses it, and the
        // markers come after it so that they lie on top.
        UseCampaignPicture(window);
        int64_t result = rwin_DefWindowProc(window, message, a, b);
        DrawMap(window);
        return result;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t frontend_CampaignProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    // Hiding the screen while it still slides in finishes the slide first.
    case RWM_SHOW:
        if (a == RWIN_SHOW)
            Show(window);
        else if (a == RWIN_HIDE && (window->flags & RWF_SLIDING))
            rwin_FinishSlide(window);
        break;
    case RWM_COMMAND:
        switch (a) {
        case CAMPAIGN_LIST: SelectionChanged(window); break;
        case CAMPAIGN_START: Start(window); break;
        case CAMPAIGN_RESTART:
            rwin_MessageBox(nullptr, Text(kRestartQuestion), Text(kRestartTitle), RWIN_MB_TWO_SMALL,
                            frontend_OnRestartCampaignAnswer);
            // The box is looked up after it is opened to give its second button the restart
            // caption. The answer itself arrives later, in frontend_OnRestartCampaignAnswer.
            if (RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID)) {
                SetCaption(rwin_GetChildByID(box, 2), kRestartButton);
                box->font = 5;
            }
            break;
        case CAMPAIGN_BACK: frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER); break;
        default: break;
        }
        break;
    // A double click on a mission does the same as the start button.
    case RWM_LISTDBLCLK:
        if (a == CAMPAIGN_LIST) Start(window);
        break;
    case RWM_DRAW: Draw(window); break;
    default: break;
    }
    // Handled messages reach the default procedure too, so the cases above add to its work and do
    // not replace it.
    return rwin_DefWindowProc(window, message, a, b);
}
