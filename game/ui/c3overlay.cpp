// The overlay pass over the mission view (see c3overlay.h).
#include "game/ui/c3overlay.h"

#include <cstdio>
#include <cstring>

#include "game/play/mission.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3input.h"
#include "game/ui/c3show.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwindraw.h"
#include "game/view/dcbdraw.h"
#include "game/view/missiondraw.h"
#include "game/view/rfuncdraw.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"

namespace {

// Draws the marks that lie over the mission view: popups, ground circles, hover highlights and
// group badges. c3_DrawOverlays is the entry for a frame; it walks the hovered objects, the drawn
// list and the selection, and sends its marks through the replaceable table in calls. The real
// popup call projects a point above the model, lets c3_LayoutPopup fill a plain C3Popup record,
// and passes that to c3_DrawPopup. Layout draws nothing, so its result can be read without a
// renderer. Between frames the code keeps that table and the flag of the plat report.
constexpr uint32_t kHalfBlack = 0x7F000000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kHealthColour = 0xFFFF0000u;
constexpr uint32_t kManaColour = 0xFF3F3FFFu;
constexpr uint32_t kStaminaColour = 0xFFFFFF00u;
constexpr uint32_t kPlatColour = 0xFFBFBFBFu;
constexpr uint32_t kStructureColour = 0xFF7FFFFFu;
constexpr uint32_t kBadgeColour = 0xFF00D000u;
// The reach is the popup width less a 3 pixel inset on both sides: 50 - 3 - 3 = 44. Changing one
// without the other makes a full bar run out of its box.
constexpr int kPopupWidth = 50, kBarReach = 44, kBarHeight = 3;
constexpr int kLineGap = 14;
constexpr int kMineFont = 2, kNameFont = 5, kBadgeFont = 0;
constexpr uint32_t kNameFlags = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE | RWIN_TEXT_SHADOW;  // 21
constexpr int kSelectedCircle = 0;

bool Dying(const DCB* d) { return (d->flags & DCBF_DYING) != 0; }
bool UnitOrBuilding(const DCB* d) { return d->kind == OBJDEF_TYPE_OBJECT || d->kind == OBJDEF_TYPE_BUILDING; }
bool IsMine(const DCB* d) {
    return d->def && (d->def->id == OBJDEF_ID_PLAT_MINE || d->def->id == OBJDEF_ID_WORKED_PLAT_MINE);
}
// An object without its own extra counts as team 0, so the extra is not read for it.
int TeamOf(const DCB* d) { return dcbs_HasOwnExtra(d) ? d->extra->team : 0; }
// The alpha byte is forced to full, whatever the team table holds in its top byte.
uint32_t TeamColour(const DCB* d) { return 0xFF000000u | teammgr_GetTeamColor(TeamOf(d)); }

// A part of 44 pixels, never past the ends.
int BarLength(float fraction) {
    // The test is written as a negation so that a NaN ends here too instead of reaching the cast
    // to int. A fraction of 0.5 gives 22 pixels, and 0.02 truncates to 0, which means no bar is
    // drawn.
    if (!(fraction > 0.0f)) return 0;
    return fraction >= 1.0f ? kBarReach : (int)((float)kBarReach * fraction);
}

// The screen point of a place in cells through the view the picks use.
bool Project(float x, float y, float z, float* sx, float* sy) {
    // The results are written only on success, so a caller must leave on false before it reads
    // them.
    const View* view = c3_GetPickView();
    if (!view) return false;
    float p[3] = {x, y, z}, out[3];
    if (!view_ProjectToScreen(view, out, p)) return false;
    *sx = out[0];
    *sy = out[1];
    return true;
}

// ---- the real drawing calls ------------------------------------------------------------------------------
void Circle(const DCB* object, int kind) { mission_DrawSelectionCircle(object, kind); }
void FocusMark(const DCB* object) { mission_DrawDefinitionCircle(object, kSelectedCircle); }
void Highlight(DCB* object) { rfuncdraw_DrawHighlight(object); }
// The entries follow the field order of C3OverlayCalls. popup and badge have the same signature,
// so swapping those two would still compile.
const C3OverlayCalls kRealCalls = {Circle, FocusMark, Highlight, c3_DrawUnitPopup, c3_DrawGroupBadge, primitive_Flush};
C3OverlayCalls calls = kRealCalls;

// Shared by all objects and not cleared here, so the first such unit silences the report for later
// ones.
int platReported = 0;  // a unit carrying plat without being a harvester: said once

}  // namespace

// The table is copied, so the caller's record need not outlive the call. The pass calls the
// entries without testing them, so a replacement has to fill each one that can be reached.
void c3_SetOverlayCalls(const C3OverlayCalls* c) { calls = c ? *c : kRealCalls; }

// ---------------------------------------------------------------------------
// Popups

uint32_t c3_PopupRows(const DCB* object) {
    if (!object || !dcbs_HasOwnExtra(object)) return 0;
    const DCBExtra* e = object->extra;
    // Health is set without a condition, so any object with its own extra has at least one row.
    uint32_t rows = C3_POPUP_HEALTH;
    bool unit = object->kind == OBJDEF_TYPE_OBJECT;
    if (unit && e->manaPercent != 0) rows |= C3_POPUP_MANA;
    if (unit && e->staminaPercent != 0) rows |= C3_POPUP_STAMINA;
    // Carried plat gives a row to a harvester or a plat mine. Any other unit with plat gets the
    // one warning and no row; a building gets neither.
    if (e->carriedResource > 0) {
        bool harvester = e->charclass == CHARCLASS_HARVESTER;
        bool mine = object->def && object->def->id == OBJDEF_ID_PLAT_MINE;
        if (harvester || mine) {
            rows |= C3_POPUP_PLAT;
        } else if (unit && !platReported) {
            platReported = 1;
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "c3_DrawUnitPopup", "%s(%i) has %i plat",
                           object->def ? object->def->name : "", (int)object->id, (int)e->carriedResource);
        }
    }
    // An object without a definition gets id 0, which matches none of the three structure ids.
    int id = object->def ? object->def->id : 0;
    // The structure row exists only while the object is damaged and goes away at full hit points.
    if ((id == C3_DEF_STRUCTURE_A || id == C3_DEF_STRUCTURE_B || id == C3_DEF_STRUCTURE_C) &&
        e->hitPoints < dcbs_GetMaxHitPoints(object))
        rows |= C3_POPUP_STRUCTURE;
    return rows;
}

// Turns the anchor into a box whose bottom edge lies on sy. A unit with health and mana has 2
// rows, so h is 15 and the box starts at sy - 15.
int c3_LayoutPopup(const DCB* object, int sx, int sy, uint32_t options, int localTeam, C3Popup* out) {
    if (!out) return 0;
    // Cleared before the refusals below, so a caller that gets 0 still holds a record with no
    // lines and no bars.
    memset(out, 0, sizeof *out);
    if (!object || !object->def || Dying(object) || !UnitOrBuilding(object) || !dcbs_HasOwnExtra(object)) return 0;
    // Objects of team 0 show no popup, except for mines.
    if (TeamOf(object) == 0 && !IsMine(object)) return 0;
    const DCBExtra* e = object->extra;
    uint32_t rows = c3_PopupRows(object);
    int count = 0;
    // This walk and the one that fills the bars rely on the row bits being adjacent, with health
    // lowest and structure highest. A row added outside that range would be neither counted nor
    // drawn.
    for (uint32_t bit = C3_POPUP_HEALTH; bit <= C3_POPUP_STRUCTURE; bit <<= 1)
        if (rows & bit) count++;
    // A row takes 5 pixels and the frame another 5: one row gives 10, five give 30. The last bar
    // then ends 3 pixels above the bottom edge.
    const int h = 5 * count + 5;
    out->y = sy - h;
    out->background = kHalfBlack;
    if (IsMine(object)) {
        // The plat left in the mine, in a yellow box; nothing else.
        int amount = e->carriedResource;
        // From 65535 up the amount counts as unlimited and gets the wider box, 75 pixels instead
        // of 55.
        bool unlimited = amount >= 65535;
        out->x = unlimited ? sx - 35 : sx - 25;
        out->width = unlimited ? 75 : 55;
        out->height = h + 3;
        out->outline = kYellow;
        C3PopupLine& line = out->lines[out->lineCount++];
        c3_FormatPlatMine(amount, line.text, sizeof line.text);
        line.x = out->x + out->width / 2;
        line.y = out->y + out->height / 2;
        line.font = kMineFont;
        line.colour = kWhite;
        line.flags = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
        // Leaving here keeps barCount at 0, so a mine's box holds its text alone.
        return 1;
    }
    out->x = sx - 25;
    out->width = kPopupWidth;
    out->height = h;
    out->outline = TeamColour(object);
    // The name and level lines stand above the box, the lower one first.
    bool unit = object->kind == OBJDEF_TYPE_OBJECT;
    uint32_t lines = c3_PopupTextLines(options, TeamOf(object) == localTeam, unit);
    char level[C3_POPUP_TEXT] = "", name[C3_POPUP_TEXT] = "";
    if (lines & C3_POPUP_LEVEL)
        snprintf(level, sizeof level, "%s %d", text_GetTextOr(C3_TEXT_LEVEL, "Level"), dcb_GetRankLevel(object));
    if (lines & C3_POPUP_NAME) str_SafeCopy(name, e->name[0] ? e->name : object->def->name, sizeof name);
    // The position is the centre of a 14 pixel line, so half a line and one pixel lift it clear of
    // the box. With the top at 100 the lower line is centred at 92 and the upper one at 78.
    int y = out->y - kLineGap / 2 - 1;
    // An empty text is skipped without moving y, so the name drops to the lower place when there
    // is no level line.
    for (const char* text : {level, name}) {
        if (!text[0]) continue;
        C3PopupLine& line = out->lines[out->lineCount++];
        str_SafeCopy(line.text, text, sizeof line.text);
        line.x = sx;
        line.y = y;
        line.font = kNameFont;
        line.colour = TeamColour(object);
        line.flags = kNameFlags;
        y -= kLineGap;
    }
    // One bar a row, 5 pixels apart from 4 below the top.
    const int maximum = dcbs_GetMaxHitPoints(object);
    // The definition's var01 serves as the full load of the plat bar. A value of 0 or less leaves
    // that bar empty instead of dividing by it.
    const int capacity = (int)object->def->var01;
    for (uint32_t bit = C3_POPUP_HEALTH; bit <= C3_POPUP_STRUCTURE; bit <<= 1) {
        if (!(rows & bit)) continue;
        float fraction = 0.0f;
        uint32_t colour = 0;
        switch (bit) {
        case C3_POPUP_HEALTH:
            fraction = (float)e->hitPointPercent / 100.0f;
            colour = kHealthColour;
            break;
        case C3_POPUP_MANA:
            fraction = (float)e->manaPercent / 100.0f;
            colour = kManaColour;
            break;
        case C3_POPUP_STAMINA:
            fraction = (float)e->staminaPercent / 100.0f;
            colour = kStaminaColour;
            break;
        case C3_POPUP_PLAT:
            fraction = capacity > 0 ? (float)e->carriedResource / (float)capacity : 0.0f;
            colour = kPlatColour;
            break;
        default:
            fraction = maximum > 0 ? (float)e->hitPoints / (float)maximum : 0.0f;
            colour = kStructureColour;
            break;
        }
        C3PopupBar& bar = out->bars[out->barCount];
        bar.x = out->x + 3;
        // barCount is still the index of this bar here, so the first sits 4 below the top and the
        // third 14. It may only be raised after this.
        bar.y = out->y + 4 + 5 * out->barCount;
        bar.length = BarLength(fraction);
        bar.colour = colour;
        out->barCount++;
    }
    return 1;
}

void c3_DrawPopup(const C3Popup* p) {
    if (!p) return;
    primitive_DrawColorQuad2D((float)p->x, (float)p->y, (float)p->width, (float)p->height, p->background);
    rwin_DrawRectOutline(nullptr, p->x, p->y, p->width, p->height, p->outline);
    for (int i = 0; i < p->barCount; i++) {
        const C3PopupBar& b = p->bars[i];
        // An empty bar keeps its place in the box but draws no quad.
        if (b.length > 0) primitive_DrawColorQuad2D((float)b.x, (float)b.y, (float)b.length, kBarHeight, b.colour);
    }
    for (int i = 0; i < p->lineCount; i++) {
        const C3PopupLine& l = p->lines[i];
        rwin_DrawText(nullptr, l.font, l.text, l.x, l.y, l.colour, l.flags);
    }
}

void c3_DrawUnitPopup(DCB* object, int hovered) {
    (void)hovered;
    if (!object || c3_InCinematic()) return;
    float sx, sy;
    // A scale of 0 or less is taken as 1, so the popup still clears the model's height.
    float raise = c3_ModelHeight(object) * (object->scale > 0.0f ? object->scale : 1.0f);
    // Positions are 16.16 fixed point and the view works in cells: 0x18000 becomes 1.5. The raise
    // is already in cells and is added after the division.
    if (!Project((float)object->x / 65536.0f, (float)object->y / 65536.0f, (float)object->z / 65536.0f + raise, &sx,
                 &sy))
        return;
    C3Popup popup;
    if (c3_LayoutPopup(object, (int)sx, (int)sy, playerprofile_GetCurrent()->optionsB, c3_GetLocalTeam(), &popup))
        c3_DrawPopup(&popup);
}

// Draws a single bar in a fixed box from 20 to 10 pixels above the projected point. The length
// comes from hit points over the maximum, not from the stored percentage the popup's health bar
// uses.
void c3_DrawHealthBar(DCB* object) {
    if (!object || !dcbs_HasOwnExtra(object) || !UnitOrBuilding(object) || Dying(object)) return;
    float sx, sy;
    if (!c3_ProjectDCB(object, &sx, &sy)) return;
    int x = (int)sx, y = (int)sy;
    primitive_DrawColorQuad2D((float)(x - 25), (float)(y - 20), 50.0f, 10.0f, kHalfBlack);
    rwin_DrawRectOutline(nullptr, x - 25, y - 20, 50, 10, TeamColour(object));
    int maximum = dcbs_GetMaxHitPoints(object);
    int length = BarLength(maximum > 0 ? (float)object->extra->hitPoints / (float)maximum : 0.0f);
    if (length > 0)
        primitive_DrawColorQuad2D((float)(x - 22), (float)(y - 16), (float)length, kBarHeight, kStructureColour);
}

void c3_DrawGroupBadge(DCB* object, int group) {
    if (!object || Dying(object) || !UnitOrBuilding(object) || !dcbs_HasOwnExtra(object) || c3_InCinematic()) return;
    uint16_t mask = object->extra->groupBits;
    // The range is tested before the shift, since the mask has 16 bits. Group 3 needs bit 8 of the
    // mask; an object outside the group gets no badge.
    if (group < 0 || group >= 16 || !(mask & (1u << group))) return;
    float sx, sy;
    if (!c3_ProjectDCB(object, &sx, &sy)) return;
    char text[16];
    snprintf(text, sizeof text, "%d", group);
    rwin_DrawText(nullptr, kBadgeFont, text, (int)sx - 20, (int)sy, kBadgeColour, 0);
}

// Any relation that is neither hostile nor neutral falls to 1. Kind 0 is never returned, as it
// marks the selection.
int c3_RelationCircleKind(const DCB* object) {
    switch (teammgr_GetRelation(c3_GetLocalTeam(), TeamOf(object))) {
    case ATTITUDE_HOSTILE: return 3;
    case ATTITUDE_NEUTRAL: return 2;
    default: return 1;
    }
}

void c3_DrawRelationCircle(DCB* object) {
    if (object) calls.circle(object, c3_RelationCircleKind(object));
}

// ---------------------------------------------------------------------------
// The pass

namespace {

bool HasOpacity(const DCB* d) { return rfuncdraw_GetOpacity(d) != 0.0f; }

// Whether the local team sees the object's cell now (always without a fog drawn).
bool SeenThroughFog(const DCB* d) {
    // A position shifted right by 16 is its cell. Fog values below FOW_EXPLORED count as seen now;
    // explored ground that is out of sight does not.
    if (c3_GetFogDisplayMode() == C3_FOG_HIDDEN || !fow_IsMapCreated()) return true;
    return fow_GetCell(d->x >> 16, d->y >> 16) < FOW_EXPLORED;
}

void ShowRallyFlag(void) {
    DCB* focus = groupmgr_GetSelectionFocus();
    // Checked anew each time the pass gets here, so the flag goes as soon as the focus is no
    // longer a living building that can build something.
    if (focus && focus->kind == OBJDEF_TYPE_BUILDING && focus->def && focus->def->canbuildnum > 0 &&
        dcbs_HasOwnExtra(focus) && !Dying(focus)) {
        const DCBExtra* e = focus->extra;
        c3_UpdateRallyFlag(1, e->rallyTarget, e->rallyX, e->rallyY);
    } else {
        c3_RemoveRallyFlag();
    }
}

}  // namespace

void c3_DrawOverlays(void) {
    // The ghost is updated ahead of the cinematic test, so this step runs during cinematics while
    // the rest of the pass does not.
    c3_UpdateGhostAtPointer();
    if (c3_InCinematic()) return;
    ShowRallyFlag();
    const uint32_t flags = playerprofile_GetCurrent()->optionsA;
    const int local = c3_GetLocalTeam();
    const int mode = c3_GetCursorMode();
    // While something is being placed, hovered objects get no circle, popup or highlight.
    if (mode != C3_MODE_PLACE_BUILDING && mode != C3_MODE_PLACE_OBJECT) {
        for (int i = 0; i < c3_GetHoveredCount(); i++) {
            DCB* d = c3_GetHovered(i);
            if (!d || d->kind == 0) continue;
            // Decorations, props, projectiles and objects under fog miss the circle and the popup,
            // yet can still be highlighted below.
            bool marked = d->kind != OBJDEF_TYPE_DECORATION && d->kind != OBJDEF_TYPE_PROP &&
                          d->kind != OBJDEF_TYPE_PROJECTILE && SeenThroughFog(d) && HasOpacity(d);
            if (marked) {
                calls.circle(d, c3_RelationCircleKind(d));
                // A side whose popups are always on is left to the loop over the drawn list;
                // drawing here as well would lay two half-black boxes on each other.
                if (!c3_PopupsAlways(flags, TeamOf(d) == local)) calls.popup(d, 1);
            }
            // An object the view does not show gets no outline either.
            if (HasOpacity(d)) calls.highlight(d);
        }
    }
    // The list is walked only if the profile asks for popups of the own side or of the others.
    if (c3_PopupsAlways(flags, 1) || c3_PopupsAlways(flags, 0)) {
        for (int i = 0; i < dcbdraw_GetListCount(); i++) {
            DCB* d = dcbdraw_GetListObject(i);
            if (!d || !UnitOrBuilding(d) || Dying(d) || !HasOpacity(d) || d->id == DCBS_ID_GHOST) continue;
            if (c3_PopupsAlways(flags, TeamOf(d) == local)) calls.popup(d, 0);
        }
    }
    const int selected = groupmgr_GetSelectionCount();
    const int group = c3_GetHighlightedGroup();
    // Only groups 0 to 9 are badged. The whole selection is offered, and c3_DrawGroupBadge drops
    // members that are not in the group.
    if (group >= 0 && group < 10)
        for (int i = 0; i < selected; i++) {
            DCB* d = groupmgr_GetSelectedMember(i);
            if (d && UnitOrBuilding(d) && !Dying(d) && HasOpacity(d)) calls.badge(d, group);
        }
    calls.flush();
    for (int i = 0; i < selected; i++)
        if (DCB* d = groupmgr_GetSelectedMember(i)) calls.circle(d, kSelectedCircle);
    // With one object selected the focus needs no mark to stand out.
    if (selected > 1)
        if (DCB* focus = groupmgr_GetSelectionFocus()) calls.focusMark(focus);
    calls.flush();
}
