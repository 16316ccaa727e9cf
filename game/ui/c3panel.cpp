/*
c3panel.cpp

The command panel's object controls (see c3panel.h).

An ability button stands for slot k of the selection focus, an item slot
for item k of the main object and a buff icon for the k-th live buff of the
main object. None of them remembers the object: each message looks it up
again, so a unit that died or changed hands between two frames is never
read through a stale pointer.

The recharge overlay is the slot's cooldown over the spell's full recast
time in simulation frames; both are read from the unit's record, which the
interface only reads.
*/
#include "game/ui/c3panel.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/play/player.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/spell.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3main.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/render/primitive.h"
#include "shared/sound/sound.h"

namespace {

// Feeds the command panel's ability buttons, item slots, buff icons and tooltips from simulation
// objects, and turns clicks on them into orders. A window procedure works out its slot from the
// window id, then calls the same public functions that answer for drawing and tooltips. Those
// start from Focus or MainObject, which give null unless the object has state, so the extra record
// may be read after a null test. The item and buff windows have to be made on a page before the
// refresh functions can show, hide and picture them. Orders go out through command calls, and the
// panel does not write the unit's record itself.
constexpr int kFramesPerSecond = 50;  // the simulation's frame rate
constexpr int kCommandIssuedByUser = 1;
constexpr uint32_t kTitleColour = 0xFFD0D000, kManaColour = 0xFF8080D0, kStaminaColour = 0xFFFFFF00;
constexpr uint32_t kActiveOutline = 0xFFFF0000, kAutocastOutline = 0xFF00FF00, kRechargeShade = 0xB0000000;
constexpr int kTextLevel = 124, kTextMana = 722, kTextStamina = 723, kTextAutocast = 724;
constexpr int kTextNone = 149, kTextAttackKindFirst = 125, kTextAir = 131, kTextGround = 132;
constexpr int kTextResistFirst = 133, kTextHPBar = 1783, kTextManaBar = 1782, kTextAttack = 1784;
constexpr int kTextYes = 2, kTextNo = 3;
constexpr int kStatHPBar = 32, kStatManaBar = 30, kStatAttackIcon = 1006, kStatSpeedIcon = 1007;
constexpr int kStatResistFirst = 1008;
constexpr int kItemEquipFirst = 70;  // item slot i is equipment slot 70 + i
constexpr int kBuffBlinkSeconds = 5;
constexpr int kBuffIconFirst = 4;  // ids 4-7 (x 101) and 12-15 (x 77)

// Milliseconds since midnight UTC, at most 86399999, which fits 32 bits. The value falls back to 0
// each day; a day is a whole number of 500 ms periods, so the blinking of the buffs does not jump
// there.
uint32_t SystemMilliseconds(void) {
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint32_t)((t.tv_sec % 86400) * 1000 + t.tv_nsec / 1000000);
}

// The clock sits behind a pointer so that blinking can be driven by a supplied time instead of the
// system's.
struct PanelControls {
    uint32_t (*milliseconds)(void);
};
PanelControls controls = {SystemMilliseconds};

// The high bit of the key state is set while the key is down; the low bit is a toggle and is
// masked off.
int ShiftHeld(void) { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

DCB* Focus(void) {
    DCB* d = groupmgr_GetSelectionFocus();
    return dcbs_HasState(d) ? d : nullptr;
}
DCB* MainObject(void) {
    DCB* d = c3_GetInterfaceState()->mainDCB;
    return dcbs_HasState(d) ? d : nullptr;
}
// Null counts as not owned. A non-null object must already be known to have an extra, since the
// team is read from it.
int OwnObject(const DCB* d) { return d && d->extra->team == c3_GetLocalTeam(); }

// Adds a line to a text that is already terminated, so the caller must set out[0] to 0 first. The
// line break goes in front of the second and later lines, which leaves none at the end.
void AppendLine(char* out, int size, const char* line) {
    if (!line || !line[0]) return;
    size_t used = strlen(out);
    // With only the terminator's place left, nothing is added; a line that fits in part is cut
    // short by snprintf.
    if (used + 1 >= (size_t)size) return;
    snprintf(out + used, (size_t)size - used, "%s%s", used ? "\n" : "", line);
}
void AppendColoured(char* out, int size, uint32_t colour, const char* text) {
    char line[300];
    c3panel_ColourText(line, sizeof line, colour, text);
    AppendLine(out, size, line);
}
// A text of the table with its first number mark filled; the table is data,
// so it is never handed to printf as a format.
void FillNumber(char* out, int size, const char* format, int number) {
    // The first %d wins and %i is tried only if there is none. A text without a mark gets the
    // number behind it, so "Level" with 5 gives "Level 5".
    const char* mark = strstr(format, "%d");
    if (!mark) mark = strstr(format, "%i");
    if (!mark) {
        snprintf(out, (size_t)size, "%s %d", format, number);
        return;
    }
    const char* rest = mark + 2;
    // "%d%%" in the table means a percent sign after the number.
    const char* percent = strncmp(rest, "%%", 2) == 0 ? "%" : "";
    if (percent[0]) rest += 2;
    // For "Mana %d%%" and 40 the first part is the 5 characters "Mana ", followed by 40, the
    // percent sign and an empty rest: "Mana 40%".
    snprintf(out, (size_t)size, "%.*s%d%s%s", (int)(mark - format), format, number, percent, rest);
}

// Truncates to whole frames: 1.5 seconds are 75 frames and 0.01 seconds are 0.
int SpellFrames(float seconds) { return (int)(seconds * (float)kFramesPerSecond); }

// A slot counts only if its switch is set in the unit's record. The switches start at 0x10, so
// slot 0 is 0x10 and slot 2 is 0x40. The slot is checked first because it is used as a shift here
// and as an index by callers.
const Spell* AbilitySpell(const DCB* d, int slot) {
    if (!d || slot < 0 || slot >= C3PANEL_ABILITIES) return nullptr;
    if (!(d->extra->specialSwitches & (0x10u << slot))) return nullptr;
    return dcb_GetSlotSpell(d, slot);
}

}  // namespace

// Null brings back the system clock, so the pointer can be called without a test.
void c3panel_SetClock(uint32_t (*milliseconds)(void)) {
    controls.milliseconds = milliseconds ? milliseconds : SystemMilliseconds;
}

// ---------------------------------------------------------------- abilities

int c3panel_GetAbilityFace(int slot, C3AbilityFace* face) {
    if (!face) return 0;
    *face = {};
    DCB* d = Focus();
    const Spell* spell = AbilitySpell(d, slot);
    if (!spell) return 0;
    face->spell = spell;
    int left = d->extra->spellCooldowns[slot];
    // The recast time is taken from the resolved spell if there is one, otherwise from the slot's
    // own.
    const Spell* resolved = spell_GetResolvedSpell(d, slot);
    int full = SpellFrames(spell_GetRecastTime(d, resolved ? resolved : spell, 0));
    // Stays between 0 and 1, so the shade never outgrows the button. With 25 of 100 frames left it
    // is 0.25; a cooldown as long as the full time or longer, or a full time of 0, gives 1.
    if (left > 0) face->recharge = full > 0 && left < full ? (float)left / (float)full : 1.0f;
    // castSlot alone does not light the button; one of the two countdowns must still be running.
    face->active = d->extra->castSlot == slot && (d->extra->castCountdown > 0 || d->extra->onsetCountdown > 0);
    // The lowest flag bits hold autocast, one for each slot: slot 2 is bit 4.
    face->autocast = (d->flags & (1u << slot)) != 0;
    return 1;
}

int c3panel_PressAbility(int slot, int shift) {
    DCB* d = Focus();
    // Another team's unit shows its abilities but takes no orders from here.
    if (!AbilitySpell(d, slot) || !OwnObject(d)) return 0;
    // An ability that is not ready answers with the error sound, unless shift is held. Then the
    // press goes on to c3_UseAbility, which is told about the shift.
    if (!spell_IsSpellSlotReady(d, slot) && !shift) {
        sound_PlayErrorSound();
        return 0;
    }
    return c3_UseAbility(slot, shift);
}

// Gives the ability to the other selected units with the focus's definition and returns how many
// orders were accepted. The focus is passed over, as its own order comes from the press and
// release of the button.
int c3panel_DoubleClickAbility(int slot) {
    DCB* focus = Focus();
    const Spell* spell = AbilitySpell(focus, slot);
    if (!spell || !OwnObject(focus)) return 0;
    // Other target kinds are refused, because the orders below are sent with zeros in place of a
    // target.
    if (spell->targetID != SPELL_TARGET_CASTER && spell->targetID != SPELL_TARGET_OTHER) return 0;
    int ordered = 0;
    for (int i = 0; i < groupmgr_GetSelectionCount(); i++) {
        DCB* other = groupmgr_GetSelectedMember(i);
        // Ownership is checked for each member as well; an own focus does not prove that the rest
        // of the selection is own.
        if (!dcbs_HasState(other) || other == focus || other->def != focus->def || !OwnObject(other)) continue;
        if (!AbilitySpell(other, slot) || !c3_IsCommandable(other)) continue;
        ordered += c3_CommandSpecial(other->id, slot, 0, 0) != 0;
    }
    return ordered;
}

int c3panel_SwitchAutocast(int slot) {
    DCB* d = Focus();
    const Spell* spell = AbilitySpell(d, slot);
    // The checks of the interface's other orders: a player who may give
    // orders, an own unit that takes them.
    if (!spell || !c3_CanIssue() || !dcbs_HasOwnState(d) || !OwnObject(d) || !c3_IsCommandable(d)) return 0;
    // The new setting is the opposite of the unit's present flag. The flag is not changed here but
    // asked for by a request, so the green outline follows once the unit's record changes.
    int on = (d->flags & (1u << slot)) == 0;
    const Spell* resolved = spell_GetResolvedSpell(d, slot);
    // Only switching on needs a spell that allows autocast. Switching off skips the test, so a
    // flag that is already set can be cleared whatever the spell says.
    if (on && !((resolved ? resolved : spell)->effectFlags & SPELL_AUTO_CAST)) return 0;
    return player_CommandAutoRequest(c3_GetLocalTeam(), d->id, slot, on, kCommandIssuedByUser) != 0;
}

// Wraps a text in colour marks: byte 5, the letter c and the colour in hex, then the text, then
// byte 5 and d. With kTitleColour the start mark reads c0xFFD0D000 after its byte. A null text
// gives an empty coloured span.
void c3panel_ColourText(char* out, int size, uint32_t colour, const char* text) {
    if (!out || size <= 0) return;
    snprintf(out, (size_t)size, "%cc0x%08X%s%cd", 0x05, (unsigned)colour, text ? text : "", 0x05);
}

void c3panel_GetAbilityTooltip(int slot, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    int level = playerprofile_GetTooltipLevel();
    C3AbilityFace face = {};
    // A tooltip level of 0 or less, or a slot without an ability, leaves the text empty.
    if (level <= 0 || !c3panel_GetAbilityFace(slot, &face)) return;
    char line[300];
    // Slots count from 0 and the keys from 1, so slot 0 is shown as F1.
    snprintf(line, sizeof line, "%s (F%d)", face.spell->name, slot + 1);
    AppendColoured(out, size, kTitleColour, line);
    if (face.autocast) AppendLine(out, size, text_GetTextOr(kTextAutocast, "(Autocast)"));
    // A text id of 0 means no description, and so does a record whose own id is 0. Level 1 shows
    // the first text, higher levels the second.
    if (const DescRecord* r = face.spell->textID ? desc_GetByID(face.spell->textID) : nullptr; r && r->id)
        AppendLine(out, size, level == 1 ? r->text1 : r->text2);
}

namespace {
// The drawer is handed the window's id and not the window, so the slot is worked out from the id
// again. The pointer position comes packed in b.
void DrawAbilityTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3panel_GetAbilityTooltip(id - C3MAIN_BTN_ABILITY1, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
}  // namespace

int64_t c3panel_AbilityButtonProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int slot = window->id - C3MAIN_BTN_ABILITY1;
    switch (message) {
    case RWM_CREATE: window->tooltipDrawer = DrawAbilityTooltip; return rwin_DefWindowProc(window, message, a, b);
    // Remembers that the press began on this button, so that a release without it does nothing.
    case RWM_LBUTTONDOWN: window->userValue = 1; return 1;
    case RWM_LBUTTONUP:
        // A press and its release on the button use the ability.
        if (window->userValue) c3panel_PressAbility(slot, ShiftHeld());
        window->userValue = 0;
        return 1;
    // userValue is not set here, so the release that ends a double click does not use the ability
    // a second time.
    case RWM_LBUTTONDBLCLK: c3panel_DoubleClickAbility(slot); return 1;
    case RWM_RBUTTONDOWN: c3panel_SwitchAutocast(slot); return 1;
    case RWM_DRAW: {
        C3AbilityFace face = {};
        // Without an ability the button draws nothing, not even its background, and the message
        // still counts as handled.
        if (!c3panel_GetAbilityFace(slot, &face)) return 1;
        int sx = 0, sy = 0;
        rwin_WindowToScreen(window, &sx, &sy);
        rwin_DrawWindowBackground(window);
        if (face.recharge > 0.0f) {
            // The dark part shrinks from the top as the ability recharges.
            float h = (float)window->height * face.recharge;
            // The shade is anchored at the bottom edge. On a button 40 high, a recharge of 0.25
            // covers the lowest 10 pixels.
            primitive_DrawColorQuad2D((float)sx, (float)sy + (float)window->height - h, (float)window->width, h,
                                      kRechargeShade);
        }
        // One outline at most: a running cast in red hides the green one of autocast.
        if (face.active)
            rwin_DrawRectOutline(window, 0, 0, window->width - 1, window->height - 1, kActiveOutline);
        else if (face.autocast)
            rwin_DrawRectOutline(window, 0, 0, window->width - 1, window->height - 1, kAutocastOutline);
        return 1;
    }
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}

// ---------------------------------------------------------------- items

const Equipment* c3panel_GetItem(int slot) {
    DCB* d = MainObject();
    // The slot has to lie within both the panel's count and the unit's item array, since either
    // could be the smaller. An empty slot also gives null.
    if (!d || slot < 0 || slot >= C3PANEL_ITEM_SLOTS || slot >= DCBS_ITEMS) return nullptr;
    return d->extra->items[slot];
}

int c3panel_UseItemSlot(int slot, int shift) {
    const Equipment* item = c3panel_GetItem(slot);
    // An item without an activation spell, or with an id the spell table does not know, cannot be
    // used.
    if (!item || item->activateSpellID <= 0 || !spells_GetSpellByID(item->activateSpellID)) return 0;
    // The main object can be read here without a test: the item above was found through it.
    return c3_UseItem(MainObject()->id, item->id, shift) != 0;
}

// Dropping is for own units only. The order names an equipment slot, so item slot 2 is sent as 72.
int c3panel_DropItemSlot(int slot) {
    const Equipment* item = c3panel_GetItem(slot);
    DCB* d = MainObject();
    if (!item || !OwnObject(d)) return 0;
    return c3_CommandDropItem(d->id, kItemEquipFirst + slot, 0) != 0;
}

// The item's name, and for an item that can be activated a second, indented line with the spell
// and its charges, such as "  Heal(3)".
void c3panel_GetItemCaption(int slot, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    const Equipment* item = c3panel_GetItem(slot);
    if (!item) return;
    const Spell* spell = item->activateSpellID > 0 ? spells_GetSpellByID(item->activateSpellID) : nullptr;
    if (spell)
        snprintf(out, (size_t)size, "%s\n  %s(%i)", item->name, spell->name, (int)item->charges);
    else
        snprintf(out, (size_t)size, "%s", item->name);
}

void c3panel_GetItemTooltip(int slot, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    const C3InterfaceState* s = c3_GetInterfaceState();
    DCB* d = MainObject();
    const Equipment* item = c3panel_GetItem(slot);
    // Shown for an own unit in the single unit view and otherwise left empty.
    if (!item || s->state != C3_STATE_SINGLE_UNIT || !OwnObject(d)) return;
    AppendColoured(out, size, kTitleColour, item->name);
    const Spell* spell = item->activateSpellID > 0 ? spells_GetSpellByID(item->activateSpellID) : nullptr;
    if (!spell) return;
    int rank = 0;
    // The rank is the spell's place among the four of its mega spell, counted from 1, so the third
    // is rank 3. It stays 0 for a spell that belongs to none, and the number is then left out of
    // the line.
    if (const MegaSpell* mega = spells_FindMegaSpellOf(spell->id))
        for (int r = 0; r < 4; r++)
            if (mega->rankID[r] == spell->id) rank = r + 1;
    char line[300];
    if (rank)
        snprintf(line, sizeof line, "%s %d (%d)", spell->name, rank, (int)item->charges);
    else
        snprintf(line, sizeof line, "%s (%d)", spell->name, (int)item->charges);
    AppendLine(out, size, line);
}

namespace {
void DrawItemTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3panel_GetItemTooltip(id - C3PANEL_ITEM_SLOT_FIRST, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}

int64_t ItemSlotProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int slot = window->id - C3PANEL_ITEM_SLOT_FIRST;
    switch (message) {
    case RWM_LBUTTONUP: c3panel_UseItemSlot(slot, ShiftHeld()); return 1;
    case RWM_RBUTTONUP: c3panel_DropItemSlot(slot); return 1;
    case RWM_DRAW:
        // An empty slot handles the message without drawing.
        if (!c3panel_GetItem(slot)) return 1;
        rwin_DrawWindowBackground(window);
        return 1;
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}
}  // namespace

void c3panel_MakeItemSlots(RWin* page) {
    // Ids run on from the first slot, which is what lets the procedure and the tooltip subtract
    // it. The squares are 30 high at steps of 34, so they start at y 19, 53, 87 and so on.
    for (int i = 0; i < C3PANEL_ITEM_SLOTS; i++) {
        RWinDesc d = rwin_ChildDesc(page, C3PANEL_ITEM_SLOT_FIRST + i, RWF_VISIBLE, 246, 19 + 34 * i, 30, 30, nullptr);
        d.proc = ItemSlotProc;
        if (RWin* w = rwin_CreateSized(RWIN_KIND_WINDOW, &d, true)) w->tooltipDrawer = DrawItemTooltip;
    }
}

// Matches the slot windows to the main object's items. Call it again after the items or the main
// object change, as the windows keep their last picture and visibility.
void c3panel_RefreshItemSlots(RWin* page) {
    if (!page) return;
    char file[RWIN_FILE_NAME_SIZE];
    for (int i = 0; i < C3PANEL_ITEM_SLOTS; i++) {
        RWin* w = rwin_GetChildByID(page, C3PANEL_ITEM_SLOT_FIRST + i);
        if (!w) continue;
        const Equipment* item = c3panel_GetItem(i);
        rwin_ShowWindow(w, item ? RWIN_SHOW : RWIN_HIDE);
        // A hidden slot keeps its old picture, which is replaced before the slot is next shown
        // with an item.
        if (!item) continue;
        c3main_IconFileName(file, sizeof file, "%s.tga", item->iconName, "Icon__T_DEFAULT.tga");
        rwin_SetBitmap(w, file, 0, 0);
        // Set after the bitmap, so the slot is 30 pixels square again even if the picture brought
        // its own size.
        w->width = w->height = 30;
    }
}

// ---------------------------------------------------------------- buffs

const BuffEntry* c3panel_GetBuff(int index) {
    DCB* d = MainObject();
    if (!d || index < 0 || index >= C3PANEL_BUFF_ICONS) return nullptr;
    int seen = 0;
    for (const BuffEntry& e : d->extra->buffs) {
        if (!e.spell || e.secondsLeft <= 0) continue;
        if (seen++ == index) return &e;
    }
    return nullptr;
}

// Steady above 5 seconds, then lit for the first half of each 500 ms. At 1600 ms the remainder is
// 100 and the icon shows; at 1300 ms it is 300 and the icon is dark.
int c3panel_BuffIconLit(int secondsLeft, uint32_t milliseconds) {
    if (secondsLeft > kBuffBlinkSeconds) return 1;
    return (milliseconds % 500) < 250;
}

namespace {
// The ids come in two runs with a gap, 4 to 7 and 12 to 15, which become indices 0 to 3 and 4 to
// 7. Id 13 gives 5. The id formulas where the icons are made and refreshed must stay the inverse
// of this.
int BuffIndex(const RWin* w) { return w->id < 12 ? w->id - kBuffIconFirst : w->id - 12 + 4; }

void DrawBuffTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    // The drawer has only an id while BuffIndex takes a window, so an empty one carries the id
    // over. No other field of it is read.
    RWin dummy = {};
    dummy.id = id;
    const BuffEntry* e = c3panel_GetBuff(BuffIndex(&dummy));
    if (!e || playerprofile_GetTooltipLevel() <= 0) return;
    c3main_DrawTooltip(e->spell->name, rwin_PointX(b), rwin_PointY(b), 1);
}

int64_t BuffIconProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    const BuffEntry* e = c3panel_GetBuff(BuffIndex(window));
    // In the dark half of a blink the icon draws nothing but stays visible as a window, so its
    // tooltip drawer does not depend on the blink.
    if (!e || !c3panel_BuffIconLit(e->secondsLeft, controls.milliseconds())) return 1;
    rwin_DrawWindowBackground(window);
    return 1;
}
}  // namespace

void c3panel_MakeBuffIcons(RWin* page) {
    // Two columns of four at steps of 24 pixels: the first four at x 101, the rest to their left
    // at x 77. Icon 5 gets id 13 and y 43.
    for (int i = 0; i < C3PANEL_BUFF_ICONS; i++) {
        int id = i < 4 ? kBuffIconFirst + i : 12 + (i - 4);
        RWinDesc d = rwin_ChildDesc(page, id, RWF_VISIBLE, i < 4 ? 101 : 77, 19 + 24 * (i % 4), 24, 24, nullptr);
        d.proc = BuffIconProc;
        if (RWin* w = rwin_CreateSized(RWIN_KIND_WINDOW, &d, true)) w->tooltipDrawer = DrawBuffTooltip;
    }
}

// Shows as many icons as there are live buffs and hides the rest. Since an index can move to
// another buff, the picture is set again on each call.
void c3panel_RefreshBuffIcons(RWin* page) {
    if (!page) return;
    char file[RWIN_FILE_NAME_SIZE];
    for (int i = 0; i < C3PANEL_BUFF_ICONS; i++) {
        RWin* w = rwin_GetChildByID(page, i < 4 ? kBuffIconFirst + i : 12 + (i - 4));
        if (!w) continue;
        const BuffEntry* e = c3panel_GetBuff(i);
        rwin_ShowWindow(w, e ? RWIN_SHOW : RWIN_HIDE);
        if (!e) continue;
        const char* picture = spells_GetButtonFileName(e->spell);
        // A spell without a button picture passes an empty name, so the formatting never meets a
        // null string.
        c3main_IconFileName(file, sizeof file, "%s", picture ? picture : "", "Icon__T_DEFAULT.tga");
        rwin_SetBitmap(w, file, 0, 0);
        w->width = w->height = 24;
    }
}

// ---------------------------------------------------------------- stat icons and members

void c3panel_GetStatIconTooltip(int id, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    DCB* d = MainObject();
    if (!d) return;
    StatDisplay stat = {};
    char line[300];
    static const char* const kinds[6] = {"Pierce damage",  "Slash damage",    "Crush damage",
                                         "Magical damage", "Elemental magic", "Poison magic"};
    static const char* const resists[6] = {"Pierce resistance", "Slash resistance",     "Crush resistance",
                                           "Magic resistance",  "Elemental resistance", "Poison resistance"};
    if (id == kStatHPBar) {
        AppendLine(out, size, text_GetTextOr(kTextHPBar, "Hit points"));
    } else if (id == kStatManaBar) {
        AppendLine(out, size, text_GetTextOr(kTextManaBar, "Mana"));
    } else if (id == kStatAttackIcon) {
        dcb_GetAttackStatDisplay(d, &stat, 0);
        // Kinds 1 to 6 index the names from 0 and the texts from 125, so kind 2 is text 126,
        // "Slash damage". The range test guards the array, and any other kind reads "None".
        int known = stat.kind >= 1 && stat.kind <= 6;
        AppendLine(out, size,
                   known ? text_GetTextOr(kTextAttackKindFirst + stat.kind - 1, kinds[stat.kind - 1])
                         : text_GetTextOr(kTextNone, "None"));
        // Bit 0x02 of the stat's extra decides between the Yes and No texts.
        int ranged = (stat.extra & 0x02) != 0;
        snprintf(line, sizeof line, "%s: %s", text_GetTextOr(kTextAttack, "Attack"),
                 text_GetTextOr(ranged ? kTextYes : kTextNo, ranged ? "Yes" : "No"));
        AppendLine(out, size, line);
    } else if (id == kStatSpeedIcon) {
        dcb_GetSpeedStatDisplay(d, &stat, 0);
        const char* text = stat.kind == 1   ? text_GetTextOr(kTextGround, "Moves on the ground")
                           : stat.kind == 2 ? text_GetTextOr(kTextAir, "Moves by air")
                                            : text_GetTextOr(kTextNone, "None");
        AppendLine(out, size, text);
    } else if (id >= kStatResistFirst && id < kStatResistFirst + 6) {
        // Six ids from 1008 on map to texts 133 to 138; 1010 is the third, "Crush resistance".
        int i = id - kStatResistFirst;
        AppendLine(out, size, text_GetTextOr(kTextResistFirst + i, resists[i]));
    }
}

void c3panel_GetMemberTooltip(int index, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    // The index is checked against the present selection, which may have shrunk since the icon was
    // laid out.
    const DCB* m = index >= 0 && index < groupmgr_GetSelectionCount() ? groupmgr_GetSelectedMember(index) : nullptr;
    if (!dcbs_HasState(m)) return;
    // A name of the unit's own goes before the one of its definition; with neither the name is
    // empty.
    const char* name = m->extra->name[0] ? m->extra->name : m->def ? m->def->name : "";
    // One building or empty place anywhere in the selection reduces the tooltip of each member to
    // the plain name.
    int unitsOnly = 1;
    for (int i = 0; i < groupmgr_GetSelectionCount(); i++) {
        const DCB* o = groupmgr_GetSelectedMember(i);
        if (!o || o->kind != OBJDEF_TYPE_OBJECT) unitsOnly = 0;
    }
    if (!unitsOnly) {
        AppendLine(out, size, name);
        return;
    }
    AppendColoured(out, size, kTitleColour, name);
    char line[300];
    FillNumber(line, sizeof line, text_GetTextOr(kTextLevel, "Level %d"), c3main_GetDisplayLevel(m));
    AppendLine(out, size, line);
    // A percentage of 0 drops the line, so a unit without mana shows none; stamina below works the
    // same way.
    if (m->extra->manaPercent) {
        FillNumber(line, sizeof line, text_GetTextOr(kTextMana, "Mana %d%%"), m->extra->manaPercent);
        AppendColoured(out, size, kManaColour, line);
    }
    if (m->extra->staminaPercent) {
        FillNumber(line, sizeof line, text_GetTextOr(kTextStamina, "Stamina %d%%"), m->extra->staminaPercent);
        AppendColoured(out, size, kStaminaColour, line);
    }
}
