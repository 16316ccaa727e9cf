/*
kestselect.cpp

The Kest create and select screens (see kestselect.h).

On the select screen the map's placed objects decide what the player may
change: the map reader's scan of the editor objects gives the Kest (and its
faction) a map places for the player, whether a hero placeholder lets the
player cycle the Kest and whether an object offers the faction choice. The
three maps with a named hero show that hero whatever the scan chose.
*/
#include "game/frontend/kestselect.h"
#include "game/frontend/frontend.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/play/bmsload.h"
#include "game/play/missionsetup.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"

namespace {

// Runs the two Kest screens through one window procedure: creation builds the same child windows
// for both, showing arranges them for the mode, commands change the player profile, and drawing
// reads the hero back from the preview. The profile carries the choice between messages, so a
// handler writes it first and then calls frontend_RefreshKestPanel. That sets the preview model,
// from which the name box and the drawn statistics follow. This scan result is the state kept
// here; ShowSelect clears and refills it each time the select screen is shown.
KestSelectScan scan = {};

constexpr uint32_t kTextColour = 0xFF544022u, kTitleColour = 0xFF1B3247u, kCaptionColour = 0xFFC86414u;
constexpr uint32_t kWorseColour = 0xFFC80000u, kBetterColour = 0xFF00A000u;
constexpr int kButtonFont = 8, kSlideTicks = 25, kSlideFromTop = 1;
constexpr int kTitleText = 377, kGradeLabel = 1786, kNextText = 36;
// Indexed by a record's grade, so grade 1 gives text 717. kFactionTexts is indexed by faction
// number in the same way.
constexpr int kGradeTexts[3] = {150, 717, 152};
constexpr int kFactionTexts[3] = {145, 146, 147};
constexpr int kMissionTypeQuick = 2;

struct NamedHeroMap {
    const char* map;
    int hero;
};
// The hero ids are also lookup keys of the Kest class table, so ShowPanel finds description texts
// for each of them.
constexpr NamedHeroMap kNamedHeroMaps[] = {{"Ouvra.bms", 47}, {"Naveril.bms", 994}, {"Ithmara.bms", 963}};

// Indexed by the kind that dcb_GetAttackStatDisplay reports. Draw checks that kind against a
// literal 7, and the speed icons against 3, so a change in either list's length needs its check
// changed too.
constexpr const char* kAttackIcons[] = {"Icon_NoAttackDamage.tga", "damagePierce.tga", "damageSlash.tga",
                                        "damageCrush.tga",         "wandMagic.tga",    "wandElemental.tga",
                                        "wandPoison.tga"};
constexpr const char* kSpeedIcons[] = {"Icon_NoMovementSpeed.tga", "speedGround.tga", "speedAir.tga"};
constexpr const char* kResistIcons[] = {"resistPierce.tga", "resistSlash.tga",     "resistCrush.tga",
                                        "resistMagic.tga",  "resistElemental.tga", "resistPoison.tga"};
// Row i belongs to damage type i + 1 and to the window KESTSELECT_RESIST_FIRST + i. Type 1 has its
// icon at 392, 157 and its percentage, from kResistText, at 426, 174.
constexpr int kResistPlaces[6][2] = {{392, 157}, {392, 193}, {392, 230}, {480, 157}, {480, 193}, {480, 230}};
constexpr int kResistText[6][2] = {{426, 174}, {426, 210}, {426, 246}, {514, 174}, {514, 210}, {514, 244}};

// Turns a missing text into an empty one, so the result can go straight into a "%s" format.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

bool IsCreate(const RWin* screen) { return screen && screen->globalId == KESTSELECT_CREATE_GLOBAL_ID; }
bool IsSelect(const RWin* screen) { return screen && screen->globalId == KESTSELECT_SELECT_GLOBAL_ID; }

RWin* Child(RWin* screen, int id) { return screen ? rwin_GetChildByID(screen, id) : nullptr; }

// A column of 0 leaves the button at x, y; otherwise rwin_PlaceInColumn places it, which is why
// callers that give a column pass 0, 0.
RWin* MakeButton(RWin* screen, int id, int text, int x, int y, int column) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.x = x;
    desc.y = y;
    desc.font = kButtonFont;
    desc.textColour = kTextColour;
    desc.style = RWIN_BS_PULSEHOVER;
    desc.width = 96;
    desc.height = 32;
    str_SafeCopy(desc.bitmap, "button_medium.tga", sizeof desc.bitmap);
    rwin_FormatCaption(desc.text, sizeof desc.text, Text(text), kCaptionColour);
    RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
    if (button && column) rwin_PlaceInColumn(screen, button, column, 3, 120, 517);
    return button;
}

void MakeTextList(RWin* screen, int id, int y, int h) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = 5;
    desc.textColour = kTextColour;
    desc.backgroundColour = 0x00FFFFFFu;
    desc.x = 394;
    desc.y = y;
    desc.width = 250;
    desc.height = h;
    desc.itemColour = frontend_ListItemColour;
    desc.selectionDrawer = frontend_ListDrawSelection;
    rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
}

// Runs once per window on RWM_CREATE, before the screen is shown, so it sets up only what both
// modes share. What differs, such as the place of the next button and whether the faction box is
// visible, is left to Show.
void Create(RWin* screen) {
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, KESTSELECT_PREVIEW, RWF_VISIBLE, 147, 98, 224, 280, nullptr,
                        frontend_ModelPreviewProc);
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, KESTSELECT_FACTION_PICTURE, RWF_VISIBLE, 405, 289, 32, 32, nullptr,
                        frontend_FactionBackgroundProc);
    MakeButton(screen, KESTSELECT_BACK, 18, 0, 0, 1);
    MakeButton(screen, KESTSELECT_ACCEPT, 21, 0, 0, 3);
    MakeButton(screen, KESTSELECT_NEXT, kNextText, 165, 413, 0);
    MakeTextList(screen, KESTSELECT_TEXT_A, 298, 128);
    MakeTextList(screen, KESTSELECT_TEXT_B, 432, 76);
    // The attack and speed icons start without a picture because it depends on the hero; Draw sets
    // it. The six resistance icons below never change and get theirs at once.
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, KESTSELECT_ATTACK_ICON, 0x403, 569, 176, 32, 32, nullptr);
    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, KESTSELECT_SPEED_ICON, 0x403, 569, 214, 32, 32, nullptr);
    for (int i = 0; i < 6; i++)
        frontend_MakeWindow(screen, RWIN_KIND_WINDOW, KESTSELECT_RESIST_FIRST + i, 0x403, kResistPlaces[i][0],
                            kResistPlaces[i][1], 32, 32, kResistIcons[i]);

    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = KESTSELECT_NAME;
    desc.flags = 0x403;
    desc.x = 406;
    desc.y = 112;
    desc.width = 220;
    desc.height = 15;
    desc.font = 7;
    desc.textFlags = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
    desc.backgroundColour = 0x00FFFFFFu;
    desc.textColour = kTextColour;
    str_SafeCopy(desc.bitmap, "combo_edit_box.tga", sizeof desc.bitmap);
    // One less than the profile's name size leaves room for the terminating zero.
    if (RWin* edit = rwin_CreateWindow(RWIN_KIND_EDIT, &desc))
        rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, PLAYERPROFILE_NAME_SIZE - 1, 0);

    frontend_MakeWindow(screen, RWIN_KIND_WINDOW, 0, RWF_VISIBLE, 388, 427, 259, 1, nullptr)->backgroundColour =
        kTextColour;

    // Cleared again so that the name box's flags and text alignment do not carry over. With flags
    // left at 0 the faction box starts hidden, and ShowSelect makes it visible.
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = KESTSELECT_FACTION;
    desc.x = 177;
    desc.y = 403;
    desc.width = 170;
    desc.height = 20;
    desc.font = 5;
    desc.backgroundColour = 0xFFFFFFFFu;
    desc.textColour = kTextColour;
    str_SafeCopy(desc.bitmap, "combo_edit_box.tga", sizeof desc.bitmap);
    if (RWin* combo = rwin_CreateWindow(RWIN_KIND_COMBOBOX, &desc)) {
        for (int f = 0; f < 3; f++) {
            int index = (int)rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)Text(kFactionTexts[f]), 0);
            // The faction number is stored as the item's data, so later code selects and reads by
            // faction and does not depend on an item's position.
            if (index >= 0) rwin_SendMessage(combo, RWM_CB_SETDATA, index, f);
        }
        // A negative answer means no item carries the profile's faction; the first item is
        // selected instead.
        if (rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, playerprofile_GetQuickMissionFaction(), 0) < 0)
            rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    }
}

// Shows one hero in the preview, the two text lists and the name box without writing to the
// profile. The model must be set first, because the name below comes from the preview's hero. A
// hero without a class record leaves the lists with their earlier texts.
void ShowPanel(RWin* screen, int heroID) {
    frontend_SetPreviewModel(heroID);
    if (const KestClassRecord* r = frontend_FindKestClass((uint32_t)heroID)) {
        frontend_SetListText(Child(screen, KESTSELECT_TEXT_A), r->textA);
        frontend_SetListText(Child(screen, KESTSELECT_TEXT_B), r->textB);
    }
    const DCB* hero = frontend_GetPreviewHero();
    const char* stored = IsCreate(screen) ? playerprofile_GetKestName() : playerprofile_GetQuickMissionKestName();
    // A name stored in the profile wins, then the hero's own name, then an empty string.
    const char* name = stored && stored[0] ? stored : hero && hero->extra ? hero->extra->name : "";
    if (RWin* edit = Child(screen, KESTSELECT_NAME)) rwin_SetWindowText(edit, name);
}

void SetShown(RWin* window, bool shown) {
    if (window) rwin_ShowWindow(window, shown ? RWIN_SHOW : RWIN_HIDE);
}

void MoveTo(RWin* window, int x, int y) {
    if (window) rwin_MoveWindow(window, x, y, window->width, window->height);
}

// Ignores case, so a map file matches however its name is capitalised.
bool NameIs(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Prepares the select screen from the map named in the mission setup. If the map is not in the
// mission list or its objects can't be loaded, it returns early: the scan stays all zero, and
// neither the panel refresh nor the slide takes place.
void ShowSelect(RWin* screen) {
    scan = {};
    const MissionSetup* setup = missionsetup_Get();
    const FrontEndMissionList* missions = frontend_GetMissionList();
    const FrontEndMission* header = nullptr;
    for (int i = 0; i < missions->count && !header; i++)
        if (!missions->missions[i].isFolder && NameIs(missions->missions[i].name, setup->fileName))
            header = &missions->missions[i];
    if (!header) return;
    // The default comes before the map's own Kest, so it remains in force when the scan finds
    // none.
    playerprofile_SetDefaultQuickMissionKest();
    if (!bmsload_LoadEditorDCBs(setup->fileName)) return;
    const BmsEditorScan* found = bmsload_GetEditorScan();
    if (found->found && found->kestDef) {
        playerprofile_SetQuickMissionFaction(found->faction);
        playerprofile_SetQuickMissionKest(found->kestDef);
        // An empty stored name makes ShowPanel fall back to the hero's own name, so a name typed
        // for another Kest is not shown for this one.
        playerprofile_SetQuickMissionKestName("");
    }
    scan = {1, found->factionSwap ? 1 : 0, found->randomDone ? 1 : 0};
    RWin* combo = Child(screen, KESTSELECT_FACTION);
    RWin* next = Child(screen, KESTSELECT_NEXT);
    // Done after the scan because the map may just have changed the profile's faction.
    if (combo && rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, playerprofile_GetQuickMissionFaction(), 0) < 0)
        rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    // Both controls are shown again first, since an earlier map may have hidden them; the code
    // below hides what this map does not allow.
    SetShown(combo, true);
    MoveTo(next, 182, 433);
    SetShown(next, true);
    for (const NamedHeroMap& named : kNamedHeroMaps) {
        if (!NameIs(setup->fileName, named.map)) continue;
        // This path returns before the refresh further down, which would replace the named hero
        // with the profile's Kest.
        frontend_ShowKestClass(screen, named.hero);
        SetShown(combo, false);
        SetShown(next, false);
        rwin_SlideInFromEdge(screen, kSlideFromTop, kSlideTicks);
        return;
    }
    frontend_RefreshKestPanel(screen);
    if (!scan.factionChoice) SetShown(combo, false);
    if (!scan.kestChoice) SetShown(next, false);
    rwin_SlideInFromEdge(screen, kSlideFromTop, kSlideTicks);
}

// Lays out the screen for its mode every time it is shown. The default Kest must be set before the
// refresh, which reads it from the profile.
void Show(RWin* screen) {
    if (screen->parent) rwin_CenterWindow(screen, screen->parent);
    if (IsCreate(screen)) {
        playerprofile_SetDefaultKest();
        SetShown(Child(screen, KESTSELECT_FACTION), false);
        MoveTo(Child(screen, KESTSELECT_NEXT), 172, 413);
        SetShown(Child(screen, KESTSELECT_NEXT), true);
        frontend_RefreshKestPanel(screen);
        rwin_SlideInFromEdge(screen, kSlideFromTop, kSlideTicks);
    } else if (IsSelect(screen)) {
        ShowSelect(screen);
    }
}

// On the create screen this stores the name and moves on to the campaign screen. On the select
// screen it fills in the mission setup, whose fileName is left as it stands, and asks for the
// start last, when the hero and the name are in place.
void Accept(RWin* screen) {
    if (IsCreate(screen)) {
        RWin* edit = Child(screen, KESTSELECT_NAME);
        playerprofile_SetKestName(edit ? edit->text : "");
        frontend_ShowScreen(FRONTEND_SCREEN_CAMPAIGN);
        return;
    }
    MissionSetup* setup = missionsetup_Edit();
    setup->missiontype = kMissionTypeQuick;
    setup->requestedHero = playerprofile_GetQuickMissionKest();
    setup->campaign = 0;
    setup->missionIndex = 0;
    if (RWin* edit = Child(screen, KESTSELECT_NAME)) playerprofile_SetQuickMissionKestName(edit->text);
    frontend_RequestMissionStart();
}

// The id is that of the child window that sent the command. Each case changes the profile before
// it refreshes the panel or switches screens, because the refresh shows what the profile holds.
void Command(RWin* screen, int64_t id) {
    bool create = IsCreate(screen);
    switch (id) {
    case KESTSELECT_NEXT:
        if (create)
            playerprofile_CycleKest(1);
        else
            playerprofile_CycleQuickMissionKest(1);
        frontend_RefreshKestPanel(screen);
        break;
    case KESTSELECT_BACK:
        if (create) {
            playerprofile_ResetCampaign();
            frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
        } else {
            playerprofile_SetDefaultQuickMissionKest();
            frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION);
        }
        break;
    case KESTSELECT_ACCEPT: Accept(screen); break;
    case KESTSELECT_FACTION: {
        if (create) break;
        RWin* combo = Child(screen, KESTSELECT_FACTION);
        // With no box or no selection this is -1, and the profile keeps its faction. Otherwise the
        // item's data is the faction: the third item added carries 2.
        int sel = combo ? (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0) : -1;
        if (sel >= 0) playerprofile_SetQuickMissionFaction((int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0));
        // A new faction needs a Kest of its own, so the earlier choice is replaced by the default
        // before the panel is refreshed.
        playerprofile_SetDefaultQuickMissionKest();
        frontend_RefreshKestPanel(screen);
        break;
    }
    default: break;
    }
}

// Colour 1 marks a worse value and 2 a better one; other values use the plain text colour.
uint32_t StatColour(const StatDisplay& s) {
    return s.colour == 1 ? kWorseColour : s.colour == 2 ? kBetterColour : kTextColour;
}

bool BitmapIs(const RWin* window, const char* name) {
    return window->bitmap && strcasecmp(window->bitmap->fileName, name) == 0;
}

// Pictures are optional: a missing one leaves the icon as it was.
void SetIcon(RWin* screen, int id, const char* name) {
    RWin* icon = Child(screen, id);
    // Draw calls this every time, so the name is compared first: once the right picture is set,
    // neither the existence check nor the loading is repeated.
    if (icon && name && !BitmapIs(icon, name) && frontend_InterfaceImageExists(name)) rwin_SetBitmap(icon, name, 0, 0);
}

// Draws the texts over the child windows' layout and updates the two changing icons on the way.
// The batch hold taken here is released at the end, before the flush, so a return added in between
// would leave it held.
void Draw(RWin* screen) {
    constexpr uint32_t centred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE, left = RWIN_TEXT_VCENTRE;
    primitive_BatchHold(1);
    rwin_DrawText(screen, 9, Text(kTitleText), screen->width / 2, 32, kTitleColour, centred);
    // Without a preview hero the statistics are skipped, while the title and the create screen's
    // grade are still drawn.
    if (const DCB* hero = frontend_GetPreviewHero()) {
        char line[128];
        str_SafeSprintf(line, sizeof line, "%s %s", objdef_GetRaceName(hero->def->race),
                        objdef_GetClassName(hero->def->charclass));
        rwin_DrawText(screen, 7, line, 515, 137, kTextColour, centred);
        StatDisplay s = {};
        char value[32];
        dcb_GetAttackStatDisplay(hero, &s, 0);
        if (s.kind >= 0 && s.kind < 7) SetIcon(screen, KESTSELECT_ATTACK_ICON, kAttackIcons[s.kind]);
        str_SafeSprintf(value, sizeof value, "%i", s.value);
        rwin_DrawText(screen, 8, value, 603, 190, StatColour(s), left);
        // Cleared before each query so that no kind or colour from the previous statistic remains.
        s = {};
        dcb_GetSpeedStatDisplay(hero, &s, 0);
        if (s.kind >= 0 && s.kind < 3) SetIcon(screen, KESTSELECT_SPEED_ICON, kSpeedIcons[s.kind]);
        str_SafeSprintf(value, sizeof value, "%i", s.value);
        rwin_DrawText(screen, 8, value, 603, 228, StatColour(s), left);
        // Damage types count from 1 and the position table from 0, hence type - 1. A value of 25
        // is drawn as "25%".
        for (int type = 1; type <= 6; type++) {
            s = {};
            dcb_GetArmorStatDisplay(hero, type, &s, 0);
            str_SafeSprintf(value, sizeof value, "%i%%", s.value);
            rwin_DrawText(screen, 8, value, kResistText[type - 1][0], kResistText[type - 1][1], StatColour(s), left);
        }
    }
    if (IsCreate(screen)) {
        char line[160];
        const KestClassRecord* r = frontend_FindKestClass((uint32_t)playerprofile_GetKest());
        // A Kest without a record, or with a grade outside 0-2, leaves the part after the colon
        // empty.
        const char* grade = r && r->grade < 3 ? Text(kGradeTexts[r->grade]) : "";
        str_SafeSprintf(line, sizeof line, "%s: %s", Text(kGradeLabel), grade);
        rwin_DrawText(screen, 5, line, 150, 395, kTitleColour, left);
    }
    primitive_BatchHold(0);
    primitive_Flush();
}

}  // namespace

// Points at the live state, so its contents change the next time the select screen is shown.
const KestSelectScan* frontend_GetKestSelectScan(void) { return &scan; }

// Does nothing for null or for a window with another global id.
void frontend_RefreshKestPanel(RWin* screen) {
    if (IsCreate(screen))
        ShowPanel(screen, playerprofile_GetKest());
    else if (IsSelect(screen))
        ShowPanel(screen, playerprofile_GetQuickMissionKest());
}

void frontend_ShowKestClass(RWin* screen, int heroID) {
    if (IsSelect(screen)) ShowPanel(screen, heroID);
}

const char* frontend_FactionBackgroundName(int faction) {
    static const char* const names[3] = {"Faction_QM_BG.tga", "Faction_JT_BG.tga", "Faction_VQ_BG.tga"};
    return faction >= 0 && faction < 3 ? names[faction] : nullptr;
}

// Looks up the faction at every draw, so a changed choice appears at the next one without any
// message to this window. On the create screen the current campaign serves as the faction number.
int64_t frontend_FactionBackgroundProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        int faction = window->parent && window->parent->globalId == KESTSELECT_CREATE_GLOBAL_ID
                          ? playerprofile_GetCurrentCampaign()
                          : playerprofile_GetQuickMissionFaction();
        const char* name = frontend_FactionBackgroundName(faction);
        if (name && !BitmapIs(window, name) && frontend_InterfaceImageExists(name)) {
            rwin_SetBitmap(window, name, 0, 0);
            // The window takes the size of the new picture, once there is a bitmap to measure.
            if (window->bitmap)
                rwin_MoveWindow(window, window->x, window->y, window->bitmap->width, window->bitmap->height);
            // Only faction 1's picture is drawn partly transparent, at 160 of 255.
            window->alpha = faction == 1 ? 160 : 255;
        }
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t frontend_KestSelectProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_SHOW:
        // The second argument tells showing from hiding. Hiding during a slide finishes the slide
        // first, before the default procedure handles the message.
        if (a == RWIN_SHOW)
            Show(window);
        else if (a == RWIN_HIDE && (window->flags & RWF_SLIDING))
            rwin_FinishSlide(window);
        break;
    case RWM_COMMAND: Command(window, a); break;
    case RWM_DRAW: Draw(window); break;
    default: break;
    }
    // Every message also reaches the default procedure, after the screen's own handling.
    return rwin_DefWindowProc(window, message, a, b);
}
