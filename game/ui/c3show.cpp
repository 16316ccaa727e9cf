// Announcements, message colours, markers, the rally flag and popup contents
// (see c3show.h).
#include "game/ui/c3show.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cmath>

#include "game/net/p2p.h"
#include "game/play/gameloop.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3cam.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/pdef.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"
#include "shared/world/tmmodel.h"

namespace {

// The test reads the timer as it stands now, and timers count down, so an entry is held only while
// it is still this high. One shown for 65,537 ticks is at 65,536 after one tick and can give way
// after the second.
constexpr int32_t kKeepTimer = 65536;  // entries at or above it are never replaced
constexpr uint32_t kFacingDefault = 0xC0000000u;
constexpr int32_t kMarkerLife = 44;
constexpr int kMarkerState = 1;  // the marker model's one-shot animation state
constexpr float kMarkerEase = 0.25f;
constexpr const char* kClickParticle = "clickparticle";
constexpr const char* kLevelParticle = "level_up";
constexpr const char* kCoinParticle = "coin_up";
constexpr uint32_t kPlatTextColour = 0xFFD0D000u;
constexpr int32_t kLevelUpFrames = 90;  // a burst whose glow has no length of its own
constexpr int32_t kLevelTextLife = 4000;
constexpr float kLevelTextRise = 0.25f;     // cells a second
constexpr float kUnknownUnitHeight = 4.5f;  // cells, for a unit whose model is not at hand

// The interface state this code keeps between calls. Entries 0 to count - 1 are the announcements
// on show, oldest position first and without gaps; adding stops at C3_SHOWN_ANNOUNCEMENTS, so the
// array's extra last element is not filled.
struct C3ShowData {
    C3ShownAnnouncement announcements[C3_SHOWN_ANNOUNCEMENTS + 1];
    int count;
    // Points into the local object pool, which owns the record. It has to be dropped when the pool
    // is reset, and a record whose kind has become 0 no longer counts as the flag.
    DCB* rallyFlag;
};
C3ShowData show;

// Closes the gap so that the remaining entries keep their order. With four entries and index 1,
// entries 2 and 3 move down, count becomes 3 and the vacated slot 3 is zeroed. An index outside
// the list changes nothing.
void RemoveAt(int index) {
    if (index < 0 || index >= show.count) return;
    memmove(&show.announcements[index], &show.announcements[index + 1],
            sizeof show.announcements[0] * (size_t)(show.count - index - 1));
    show.count--;
    memset(&show.announcements[show.count], 0, sizeof show.announcements[0]);
}

// Overwrites every field, so nothing of a replaced entry survives. A null text becomes an empty
// one, which still takes up a place and ages, but c3_InfoEntryColour keeps it from being drawn.
void Fill(C3ShownAnnouncement* a, const char* text, int timer, int type) {
    str_SafeCopy(a->text, text ? text : "", C3_ANNOUNCEMENT_TEXT);
    a->timer = timer;
    a->type = type;
    a->reserved = 0;
}

// Takes its position in cells. Gives null for an unknown definition or a full pool, so callers
// must test the result before they touch the object.
DCB* CreateLocal(int defID, float x, float y, uint32_t facing, int team) {
    const ObjDef* def = objdef_GetObjDefByID(defID);
    if (!def) return nullptr;
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.team = team;
    p.facing = facing;
    p.effect = def->type == OBJDEF_TYPE_EFFECT;
    // A full pool skips the marker (the pool reports it once).
    return dcbs_CreateLocalDCB(def, &p, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Announcements

void c3_ShowAnnouncement(const char* text, int duration, int type) {
    // A negative duration also meets the second test, so -5 lasts 50 ticks and no announcement
    // starts with a timer that has already run out.
    if (duration == 0)
        duration = 500;
    else if (duration < 50)
        duration = 50;
    // The entry is rewritten where it stands, so it keeps its place in the column. This comes
    // before the search for room, so it also works on a full list and on an entry whose timer
    // would otherwise hold it.
    if (type == 1 || type == 2) {
        for (int i = 0; i < show.count; i++)
            if (show.announcements[i].type == type) {
                str_SafeCopy(show.announcements[i].text, text ? text : "", C3_ANNOUNCEMENT_TEXT);
                show.announcements[i].timer = duration;
                return;
            }
    }
    if (show.count < C3_SHOWN_ANNOUNCEMENTS) {
        Fill(&show.announcements[show.count++], text, duration, type);
        return;
    }
    // Searches from the end, so the lowest entry that is not held gives way. If the ninth entry
    // has 70,000 ticks left and the eighth 300, the eighth is replaced and the ninth stays.
    for (int i = show.count - 1; i >= 0; i--)
        if (show.announcements[i].timer < kKeepTimer) {
            Fill(&show.announcements[i], text, duration, type);
            return;
        }
    // Every entry is held on screen: the new one is dropped.
}

void c3_UpdateAnnouncements(int paused, int inCinematic) {
    if (paused || inCinematic) return;
    // The index moves on only when the entry stays. RemoveAt pulls the next entry into place i,
    // and stepping past it would cost that entry its tick.
    for (int i = 0; i < show.count;) {
        C3ShownAnnouncement& a = show.announcements[i];
        // An entry with a timer of 1 drops to 0 and is removed in the same call, so 500 means 500
        // calls that were neither paused nor in a cinematic.
        if (a.timer > 0) a.timer--;
        if (a.timer <= 0)
            RemoveAt(i);
        else
            i++;
    }
}

void c3_ClearShownAnnouncements(void) {
    memset(show.announcements, 0, sizeof show.announcements);
    show.count = 0;
}

int c3_GetShownAnnouncementCount(void) { return show.count; }

// The pointer leads into the live list. The next add, tick or clear can move or overwrite the
// entry behind it, so read it at once and do not keep it.
const C3ShownAnnouncement* c3_GetShownAnnouncement(int index) {
    return index >= 0 && index < show.count ? &show.announcements[index] : nullptr;
}

// Writes the slot without changing the count. A slot at or beyond the count is therefore stored,
// but it is not aged, drawn or returned, and the next announcement added there overwrites it.
void c3_SetAnnouncementSlot(int slot, const char* text, int timer, int type) {
    if (slot >= 0 && slot < C3_SHOWN_ANNOUNCEMENTS) Fill(&show.announcements[slot], text, timer, type);
}

// Leaves the count alone. A cleared slot inside the list has no timer and no text, so it is not
// drawn, and the next running tick removes it and closes the gap.
void c3_ClearAnnouncementSlot(int slot) {
    if (slot >= 0 && slot < C3_SHOWN_ANNOUNCEMENTS) memset(&show.announcements[slot], 0, sizeof show.announcements[0]);
}

// The factor makes the fade meet full opacity at 50 ticks: 50 gives 255, 49 gives 249 and 25 gives
// 127. A negative timer gives 0.
int c3_AnnouncementAlpha(int timer) {
    if (timer >= 50) return 255;
    int a = (int)((float)timer * 5.1f);
    return a < 0 ? 0 : a;
}

uint32_t c3_InfoEntryColour(const C3ShownAnnouncement* entry) {
    if (!entry || entry->timer <= 0 || !entry->text[0]) return 0;
    uint32_t colour = entry->type == 1 ? 0xFFFF0000u : 0xFFFFFF00u;
    return rwin_ScaleColour(colour, c3_AnnouncementAlpha(entry->timer));
}

// Keeps the window's size and halves the space left over: 300 wide in a parent 800 wide puts it at
// x 250. A window without a parent is left where it is.
static void CentreInParent(RWin* window) {
    if (!window || !window->parent) return;
    rwin_MoveWindow(window, (window->parent->width - window->width) / 2, (window->parent->height - window->height) / 2,
                    window->width, window->height);
}

// Creation and a parent's resize still go on to the default handling after the centring. Drawing
// is answered here in full and does not reach it.
int64_t c3_InfoWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
    case RWM_PARENTRESIZED: CentreInParent(window); break;
    case RWM_DRAW: {
        if (c3_InCinematic()) return 0;
        int width = window->width - 10;
        int y = 0;
        for (int i = 0; i < show.count; i++) {
            const C3ShownAnnouncement& e = show.announcements[i];
            uint32_t colour = c3_InfoEntryColour(&e);
            // A colour of 0 means there is nothing to draw. Such an entry is passed over without
            // moving y, so it leaves no empty band.
            if (!colour) continue;
            const RWinWrapLayout* layout = rwin_WrapText(0, e.text, width, 0);
            if (!layout) break;  // no font: nothing can be drawn
            // Both numbers are taken out of the layout before the draw call, so the step to the
            // next entry does not depend on the layout after it. A block 32 high with lines of 16
            // moves y on by 40.
            int height = layout->totalHeight;
            int line = layout->lineHeight;
            rwin_DrawWrappedText(window, 0, e.text, 5, y, width, height, colour, 0);
            y += height + line / 2;
        }
        return 0;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------------------
// Message colours

uint32_t c3_MessageColour(int type, int value, int currentAlert, int refill) {
    switch (type) {
    case 1: return 0xFF135202u;
    case 2: return 0xFFA5008Cu;
    case 4:
        if (refill) return value != currentAlert ? 0xFF0030FFu : 0xFF000000u;
        return value != 0 ? 0xFF0030FFu : 0xFF000000u;
    case 5: return 0xFFFF0000u;
    default: return 0xFF000000u;
    }
}

// ---------------------------------------------------------------------------
// Markers

namespace {
// The ring where an order went, one particle of the click effect: the
// effect's variant by the marker's kind where the effect has it, turned
// by a local random angle.
void AddClickParticle(int kind, const DCB* marker) {
    // The lookup answers the last script loaded for a name it lacks.
    ParticleDef* def = pdef_FindDefinition(kClickParticle);
    if (!def || strcasecmp(def->name, kClickParticle) != 0 || def->subEffectCount <= 0) return;
    // Kind 1 takes variant 0 and kind 3 variant 2. When the effect has only two variants, kind 3
    // falls back to variant 0 instead of reading past the list.
    int variant = kind - 1 < def->subEffectCount ? kind - 1 : 0;
    const ParticleSubEffect& sub = def->subEffects[variant];
    Particle p;
    phandler_InitParticle(&p);
    p.definition = def;
    // Object positions are fixed-point with 65,536 to a cell, while particles take cells as
    // floats: 688,128 becomes 10.5.
    p.position[0] = (float)marker->x / 65536.0f;
    p.position[1] = (float)marker->y / 65536.0f;
    p.position[2] = (float)marker->z / 65536.0f;
    p.size = 0.25f;
    p.colour = pdef_SampleColor(def, variant);
    p.subEffect = (int16_t)variant;
    p.material = sub.shapeMaterial;
    p.frameRate = sub.frameRate;
    p.scale = 1.0f;
    // One of a thousand even steps of a full turn in radians: a draw of 250 gives about 1.571, a
    // quarter turn.
    p.rotation = (float)(rand() % 1000) * 0.006283185f;
    p.flags = PARTICLE_UNCOUNTED | PARTICLE_SPLAT;
    p.lifetime = 2000;
    phandler_AddParticle(&p);
}
}  // namespace

DCB* c3_SpawnClickMarker(int kind, DCB* target, float x, float y) {
    // Any kind outside 1 to 3 makes nothing. For the others the object comes first, since the
    // model, the animation and the ground ring all work from it; the animation is set after the
    // model swap so that it applies to the model on show.
    if (kind <= 0 || kind > 3) return nullptr;
    const DCB* camera = c3_GetPlayerCamera();
    // The half cell puts the marker in the middle of its cell, and it takes the player camera's
    // facing when there is a camera.
    DCB* m = CreateLocal(C3_DEF_CLICK_MARKER, x + 0.5f, y + 0.5f, camera ? camera->facing : kFacingDefault, 0);
    if (!m) return nullptr;
    m->extra->lifetime = kMarkerLife;
    // Kinds 2 and 3 wear a model of their own instead of the definition's.
    if (kind >= 2) {
        gblock_Clear(dcbs_GetVisual(m));
        gblock_Set(dcbs_GetVisual(m), kind == 2 ? C3_MODEL_MARKER_KIND2 : C3_MODEL_MARKER_KIND3, GBLOCK_EFFECT, 0);
    }
    // Its one-shot animation, eased in over a quarter of a second.
    gblock_SetTrackState(dcbs_GetVisual(m), 0, kMarkerState, 0.0f, kMarkerEase);
    // With a target the marker rides on it; without one a ring shows on the ground.
    if (target)
        m->extra->ownerID = target->id;
    else
        AddClickParticle(kind, m);
    return m;
}

// The burst is the level-up definition's effect on the object, showing the
// visual item the definition names (its glow model and the mega-script of
// its particles); a unit also gets its floating level text.
DCB* c3_ApplyVisualItem(const DCB* object) {
    if (!object || !dcbs_HasState(object)) return nullptr;
    const ObjDef* def = objdef_GetObjDefByID(C3_DEF_LEVEL_UP);
    if (!def) return nullptr;
    // The definition holds the item's id as a float. Rounding to the nearest whole number keeps
    // 41.9999 at 42, where a plain cast would give 41.
    const VisualItem* item = equipment_GetVisualItemByID((int)std::lround(def->var01));
    DCB* m = item ? dcb_CreateEffectOnDCB(const_cast<DCB*>(object), def->id, item, 0) : nullptr;
    if (m && m->extra->lifetime <= 1) m->extra->lifetime = kLevelUpFrames;
    return m;
}

DCB* c3_SpawnLevelUpEffect(const DCB* object) {
    if (!object || !dcbs_HasState(object)) return nullptr;
    // The burst and the text do not depend on each other: a missing definition or visual item
    // makes the result null, yet a unit's level text still rises.
    DCB* m = c3_ApplyVisualItem(object);
    if (object->kind == OBJDEF_TYPE_OBJECT) c3_FloatLevelText(object);
    return m;
}

namespace {
// A loaded particle script of that very name (the lookup answers the last
// script loaded for a name it lacks) with a first variant, or null.
ParticleDef* NamedScript(const char* name) {
    ParticleDef* def = pdef_FindDefinition(name);
    return def && strcasecmp(def->name, name) == 0 && def->subEffectCount > 0 ? def : nullptr;
}

float ModelHeight(const DCB* object) { return c3_ModelHeight(object); }

// A particle of the script's first variant at (x, y, z) cells.
void StartParticle(Particle* p, ParticleDef* def, const DCB* at, float height) {
    phandler_InitParticle(p);
    p->definition = def;
    p->subEffect = 0;
    p->material = def->subEffects[0].shapeMaterial;
    p->position[0] = (float)at->x / 65536.0f;
    p->position[1] = (float)at->y / 65536.0f;
    // The height grows with the object's scale, and a scale of 0 or below counts as 1. An object
    // at z 2 with scale 1.5 and height 4 starts its particle at z 8. Callers set their own fields
    // after this call, because it initialises the whole particle first.
    p->position[2] = (float)at->z / 65536.0f + (at->scale > 0.0f ? at->scale : 1.0f) * height;
}
}  // namespace

// "Level\n%d" rising from above the unit's model in its team's colour, one
// text particle of the level-up script.
int c3_FloatLevelText(const DCB* unit) {
    if (!dcbs_HasState(unit)) return 0;
    ParticleDef* def = NamedScript(kLevelParticle);
    if (!def) return 0;
    float height = ModelHeight(unit);
    Particle p;
    StartParticle(&p, def, unit, height > 0.0f ? height : kUnknownUnitHeight);
    p.velocity[2] = kLevelTextRise;
    p.size = 1.0f;
    p.scale = 1.0f;
    p.colour = 0xFF000000u | teammgr_GetTeamColor(unit->extra->team);
    p.flags = PARTICLE_UNCOUNTED | PARTICLE_TEXT;
    p.lifetime = kLevelTextLife;
    snprintf(p.text, sizeof p.text, "Level\n%d", dcb_GetRankLevel(unit));
    return phandler_AddParticle(&p) > 0;
}

// Plat paid out at an object: a coin rising from twice its model's height
// and "+<amount> Plat" in gold beside it. Each is drawn when its script is
// loaded; the count of the two that were added.
int c3_ShowPlatGain(const DCB* object, int amount) {
    if (!dcbs_HasState(object)) return 0;
    float height = ModelHeight(object);
    // Only a known height is doubled: a model 3 cells high starts the particles 6 cells up, while
    // an unknown one uses 4.5 as it is.
    height = height > 0.0f ? 2.0f * height : kUnknownUnitHeight;
    int added = 0;
    // One record serves both particles. StartParticle initialises it again for the text, so the
    // coin's size and flags do not carry over.
    Particle p;
    if (ParticleDef* coin = NamedScript(kCoinParticle)) {
        StartParticle(&p, coin, object, height);
        p.colour = 0xFFFFFFFFu;
        p.size = 1.0f;
        p.flags = PARTICLE_UNCOUNTED | PARTICLE_CYCLING;
        added += phandler_AddParticle(&p) > 0;
    }
    if (ParticleDef* text = NamedScript(kLevelParticle)) {
        StartParticle(&p, text, object, height);
        p.velocity[2] = kLevelTextRise;
        p.colour = kPlatTextColour;
        p.flags = PARTICLE_UNCOUNTED | PARTICLE_TEXT;
        snprintf(p.text, sizeof p.text, "+%d %s", amount, text_GetTextOr(C3_TEXT_PLAT, "Plat"));
        added += phandler_AddParticle(&p) > 0;
    }
    return added;
}

void c3_UpdateRallyFlag(int show_, int targetID, int x, int y) {
    if (!show_) {
        c3_RemoveRallyFlag();
        return;
    }
    // A target id of 0 means the flag stands on a cell. An id that finds no live object removes
    // the flag instead of falling back to the cell.
    const DCB* target = targetID ? dcbs_GetDCBByID(targetID) : nullptr;
    if (targetID && (!target || !target->def || (target->flags & DCBF_DYING))) {
        c3_RemoveRallyFlag();
        return;
    }
    // The flag is made once and then only moved. A record with kind 0 has been freed, so a new
    // flag is made in its place.
    if (!show.rallyFlag || show.rallyFlag->kind == 0) {
        show.rallyFlag =
            CreateLocal(C3_DEF_RALLY_FLAG, (float)x + 0.5f, (float)y + 0.5f, kFacingDefault, dcbs_GetLocalTeam());
        if (!show.rallyFlag) return;
    }
    DCB* f = show.rallyFlag;
    if (target) {
        f->x = target->x;
        f->y = target->y;
        // One cell above the target's own height.
        f->z = target->z + 65536;
    } else {
        // The middle of the cell in fixed-point: x 10 gives 688,128. The height is read afterwards
        // because it is looked up at this new x and y.
        f->x = x * 65536 + 32768;
        f->y = y * 65536 + 32768;
        f->z = terrain_IsAllocated() ? terrain_GetHeightFixed(f->x, f->y, 0) : 0;
    }
}

void c3_RemoveRallyFlag(void) {
    // Clearing the pointer makes a second call harmless, so c3_UpdateRallyFlag can call this on
    // every hidden tick.
    if (show.rallyFlag) dcbs_RemoveLocalDCB(show.rallyFlag);
    show.rallyFlag = nullptr;
}

DCB* c3_GetRallyFlag(void) { return show.rallyFlag; }
// Lets go of the pointer without touching the pool. After a reset, the record it names may no
// longer be the flag, so removing it then would be wrong.
void c3_ForgetRallyFlag(void) { show.rallyFlag = nullptr; }

// ---------------------------------------------------------------------------
// Popups

float c3_ModelHeight(const DCB* object) {
    // Goes through the object's visual to the model's first detail level, and any missing link
    // gives 0. Callers take 0 as unknown and use a height of their own.
    const TmModel* model = object ? dcbs_GetVisual(object)->instance : nullptr;
    const ModelDataLevel* level = model && model->data && model->data->levelCount > 0 ? model->data->level : nullptr;
    return level && level->heightRange[1] > 0.0f ? level->heightRange[1] : 0.0f;
}

void c3_FormatPlatMine(int amount, char* out, size_t size) {
    if (!out || size == 0) return;
    if (amount >= 65535)
        snprintf(out, size, "Unlimited");
    else
        snprintf(out, size, "%i", amount);
}

int c3_PopupsAlways(uint32_t profileFlags, int own) { return (profileFlags & (own ? 0x08u : 0x200u)) != 0; }

// This is another word than the one c3_PopupsAlways reads. Here 0x200 is the level line of the
// player's own units; there it is the always-shown switch for the other side.
uint32_t c3_PopupTextLines(uint32_t profileOptions, int own, int isUnit) {
    uint32_t lines = 0;
    if (profileOptions & (own ? 0x80u : 0x40u)) lines |= C3_POPUP_NAME;
    if (isUnit && (profileOptions & (own ? 0x200u : 0x100u))) lines |= C3_POPUP_LEVEL;
    return lines;
}

// ---------------------------------------------------------------------------
// The waiting window

namespace {
constexpr int kWaitWidth = 300, kWaitHeight = 100;
constexpr uint32_t kWaitBackground = 0x7F000000u, kWaitRed = 0xFFFF0000u;
// Set and cleared by c3_WaitWndProc as the window is created and destroyed, so it does not go
// stale if something other than c3_ShowWaitWindow destroys the window.
RWin* waitWindow = nullptr;
}  // namespace

int c3_WaitWindowWanted(int sessionActive, int inMission, int stalledSteps, int waitedTeam, int localTeam) {
    return sessionActive && inMission && stalledSteps >= C3_WAIT_STALL_STEPS && waitedTeam != localTeam;
}

void c3_WaitText(char* out, int size, const char* teamName, int number) {
    if (!out || size <= 0) return;
    if (teamName && *teamName) {
        // The named text takes numbered string arguments, so the number is turned into text first.
        // The unnamed text takes the number itself, which is why it goes through a different
        // formatter.
        char count[16];
        snprintf(count, sizeof count, "%d", number);
        str_FormatPositional(out, size, text_GetText(C3_TEXT_WAITING_FOR_TEAM), 2, teamName, count);
    } else {
        str_FormatDataText(out, size, text_GetText(C3_TEXT_WAITING_FOR_PLAYER), nullptr, number);
    }
}

RWin* c3_GetWaitWindow(void) { return waitWindow; }

void c3_UpdateWaitWindow(int localTeam) {
    // Gathers what the rule needs and applies the answer at once. Without peer data the waited
    // team counts as 0.
    const P2PData* p = p2p_GetData();
    c3_ShowWaitWindow(c3_WaitWindowWanted(uiimports_Get()->sessionActive(), gameloop_GetState() == MAIN_STATE_MISSION,
                                          gameloop_GetStallCount(), p ? p->slowestTeam : 0, localTeam));
}

// Can be called on every tick with the same value: showing an open window and hiding a closed one
// both do nothing. The parameter hides the file's show state inside this function.
void c3_ShowWaitWindow(int show) {
    if (!show) {
        if (waitWindow) rwin_DestroyWindow(waitWindow);
        waitWindow = nullptr;
        return;
    }
    RWin* root = rwin_GetRootWindow();
    if (waitWindow || !root) return;
    RWinDesc d = rwin_ChildDesc(root, 0, RWF_VISIBLE, (root->width - kWaitWidth) / 2, (root->height - kWaitHeight) / 2,
                                kWaitWidth, kWaitHeight, nullptr);
    d.proc = c3_WaitWndProc;
    d.backgroundColour = kWaitBackground;
    // The result is not stored here, because the window's procedure has already recorded the
    // window while handling RWM_CREATE.
    rwin_CreateSized(RWIN_KIND_WINDOW, &d, true);
}

int64_t c3_WaitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: waitWindow = window; break;
    case RWM_DESTROY:
        if (waitWindow == window) waitWindow = nullptr;
        break;
    case RWM_DRAW: {
        rwin_DrawWindowBackground(window);
        rwin_DrawRectOutline(window, 0, 0, window->width - 1, window->height - 1, kWaitRed);
        char line[C3_ANNOUNCEMENT_TEXT];
        const P2PData* p = p2p_GetData();
        // Team 0, also used when there is no peer data, has no name to show, so c3_WaitText picks
        // the text that gives only the number.
        int team = p ? p->slowestTeam : 0;
        c3_WaitText(line, sizeof line, team > 0 ? teammgr_GetTeamName(team) : nullptr, p ? p->waitSeconds : 0);
        rwin_DrawText(window, 1, line, window->width / 2, window->height / 2, kWaitRed,
                      RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
