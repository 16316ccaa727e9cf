// The mission script editor's data (see scriptedit.h).
#include "editor/scriptedit.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/animtable.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "game/play/bmssave.h"
#include "platform/win32/windlg.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"
#include "shared/world/particle.h"

namespace {

// Ids for text_GetText. The group, team, string, sound, animation and dialog entries are templates
// that take a number, and mostly a name; the others are shown as plain text or framed in << >>.
constexpr int kTextNewScript = 216, kTextNewCinematic = 217, kTextNoString = 144, kTextNone = 149;
constexpr int kTextGroupLabel = 1688, kTextTeamLabel = 1689, kTextStringEntry = 1690, kTextSoundLabel = 1691;
constexpr int kTextAnimLabel = 1692, kTextDialogLabel = 1693, kTextAnyUnit = 1900;
// Marked passes this size to the formatter whatever buffer it was given, so a buffer handed to
// Marked must be at least this long.
constexpr int kLabelSize = 1024;
constexpr int kNoteSize = 1024;
// The definition id that filter bit 4 lets through in MatchesFilter whatever the definition's
// type.
constexpr int32_t kStartUnitDef = 43;
// A condition or action of this kind with a nonzero form holds a script index in p[0]. Renumber
// has to rewrite that index when scripts change places.
constexpr int kTypeScript = 6;

// The editor's whole state. Records sit packed at the front of their arrays and the matching count
// says how many are live. A script is known by its position, so moving one means rewriting
// references, while cinematics and dialogues carry their own ids and can shift freely.
struct ScriptEditData {
    int initialised;
    int scriptCount;
    ScriptEditRecord scripts[SCRIPTEDIT_SCRIPTS];
    int cinematicCount;
    CinematicEditRecord cinematics[SCRIPTEDIT_CINEMATICS];
    int dialogCount;
    DialogEditRecord dialogs[SCRIPTEDIT_DIALOGS];
    char groups[SCRIPTEDIT_GROUPS][SCRIPTEDIT_GROUP_NAME_SIZE];
    int lastScript;
    // The clipboards hold full copies, so they outlive the script or entry they came from. Before
    // the first cut or copy they are all zeros, and pasting then inserts a blank record.
    ScriptEditRecord scriptClip;
    ScriptCondition conditionClip;
    ScriptAction actionClip;
    // Scratch records handed out by pointer; changing them does not touch a script.
    ScriptCondition workingCondition;
    ScriptAction workingAction;
    char note[kNoteSize];
    // The export lists, owned until FreeScriptTables.
    uint8_t* lists[6];
};
// About 2 MB: kept off the stack and allocated once.
ScriptEditData se;

// The lists must be freed before the memset, which would otherwise lose their pointers. The first
// call is fine too, because a global starts zeroed and the pointers are null.
void Clear(void) {
    for (uint8_t*& l : se.lists)
        if (l) MEM_FREE(l);
    memset(&se, 0, sizeof se);
    // Zero would mean script 0, so "none" has to be set after the memset.
    se.lastScript = -1;
    se.initialised = 1;
}

// ---- references between scripts

bool NamesScript(int32_t kind, int32_t form) { return kind == kTypeScript && form != 0; }

// Rewrites every script reference through map (old index -> new index);
// the scripts whose references changed are listed in changed.
template <typename Map>
void Renumber(Map map, bool changed[SCRIPTEDIT_SCRIPTS]) {
    // Both loops stop at the stored count and at the array's capacity, so a count that is too
    // large cannot run past the record.
    for (int i = 0; i < se.scriptCount; i++) {
        ScriptEditRecord& s = se.scripts[i];
        for (int k = 0; k < s.conditionCount && k < SCRIPTEDIT_CONDITIONS; k++)
            if (NamesScript(s.conditions[k].kind, s.conditions[k].form)) {
                // Each reference goes through map once, from its old value, so a shifted number is
                // not shifted again. With script 2 cut, a 3 becomes 2 and stays 2.
                int32_t to = map(s.conditions[k].p[0]);
                // Callers with no use for the list pass null. Flags are only set here, so the
                // caller has to clear the array first.
                if (to != s.conditions[k].p[0] && changed) changed[i] = true;
                s.conditions[k].p[0] = to;
            }
        for (int k = 0; k < s.actionCount && k < SCRIPTEDIT_ACTIONS; k++)
            if (NamesScript(s.actions[k].kind, s.actions[k].form)) {
                int32_t to = map(s.actions[k].p[0]);
                if (to != s.actions[k].p[0] && changed) changed[i] = true;
                s.actions[k].p[0] = to;
            }
    }
}

// Both numbers are swapped in one pass; replacing a by b and then b by a would merge them. For a =
// 3 and b = 2, a reference to 3 becomes 2, a 2 becomes 3, and the rest stay.
void Exchange(int a, int b) {
    Renumber([a, b](int32_t v) { return v == a ? b : v == b ? a : v; }, nullptr);
}

void Append(char* note, const char* piece) { str_SafeCat(note, piece, kNoteSize); }

// ---- one list of a script: conditions or actions

struct EntryList {
    // With a base address and an entry size, the same byte-wise code cuts, copies, pastes and
    // moves both conditions and actions.
    void* base;
    // Points into the script record itself, so changing it changes the script's own count.
    int32_t* count;
    int size, capacity;
    // The clipboard of the same entry type, so a condition cannot be pasted into an action list.
    void* clip;
};
// Finds the list the entry functions work on. A bad script or list number returns false and leaves
// e unset, so callers must test the result before they read e.count.
bool Entries(int script, int list, EntryList* e) {
    if (script < 0 || script >= se.scriptCount) return false;
    ScriptEditRecord& s = se.scripts[script];
    if (list == SCRIPTEDIT_LIST_CONDITIONS)
        *e = EntryList{s.conditions, &s.conditionCount, (int)sizeof(ScriptCondition), SCRIPTEDIT_CONDITIONS,
                       &se.conditionClip};
    else if (list == SCRIPTEDIT_LIST_ACTIONS)
        *e = EntryList{s.actions, &s.actionCount, (int)sizeof(ScriptAction), SCRIPTEDIT_ACTIONS, &se.actionClip};
    else
        return false;
    // The count is corrected in the record, not just in e, so after success it lies between 0 and
    // the capacity. A stored -2 becomes 0.
    if (*e->count < 0) *e->count = 0;
    if (*e->count > e->capacity) *e->count = e->capacity;
    return true;
}
// No range check is made. Position count is a valid place to write to as long as the list is not
// full.
uint8_t* At(const EntryList& e, int i) { return (uint8_t*)e.base + (size_t)i * (size_t)e.size; }
void Swap(uint8_t* a, uint8_t* b, int size) {
    // A script record contains the whole condition and action arrays, so this buffer is large
    // enough for one entry of either type.
    uint8_t t[sizeof(ScriptEditRecord)];
    memcpy(t, a, (size_t)size);
    memcpy(a, b, (size_t)size);
    memcpy(b, t, (size_t)size);
}

// ---- labels

const char* Marked(char* out, int textId, const char* one, const char* two) {
    // The arguments are matched by position: the padded number first, the name second.
    const char* args[2] = {one, two};
    str_FormatPositionalV(out, kLabelSize, text_GetText(textId), 2, args);
    return out;
}

// Writes into the caller's buffer so that the two public group labels can each keep their own. The
// buffer must hold kLabelSize characters.
const char* GroupLabelInto(char* out, int group) {
    char number[16];
    // Padded to three digits, so group 7 reads 007.
    snprintf(number, sizeof number, "%03d", group);
    const char* name = scriptedit_GetGroupName(group);
    return Marked(out, kTextGroupLabel, number, name ? name : "");
}

int StringCount(void) { return stringtable_GetCount(); }
// A missing entry gives id 0, the same value as the "Null" item in the string combo.
int StringId(int i) {
    const StringTableEntry* e = stringtable_GetEntry(i);
    return e ? e->id : 0;
}
// Gives an empty string instead of null, so the result can go straight into a label.
const char* StringText(int i) {
    const StringTableEntry* e = stringtable_GetEntry(i);
    return e ? e->text : "";
}
int SoundCount(void) { return soundlist_GetCount(); }
int SoundId(int i) {
    const SoundListEntry* e = soundlist_GetEntry(i);
    return e ? e->id : 0;
}
const char* SoundName(int i) {
    const SoundListEntry* e = soundlist_GetEntry(i);
    return e ? e->name : "";
}

// Returns the first match. Unlike SoundName it gives null for an unknown id, which keeps that
// apart from a sound with an empty name.
const char* SoundNameById(int id) {
    for (int i = 0; i < SoundCount(); i++)
        if (SoundId(i) == id) return SoundName(i);
    return nullptr;
}

// Filled by position, so the order must follow the members of ScriptTextLabels. Teams and groups
// appear twice because a sentence may name two of them, and each function has its own source of
// text.
const ScriptTextLabels kLabels = {
    scriptedit_TeamName,    scriptedit_TeamName2,      scriptedit_GroupLabel,
    scriptedit_GroupLabel2, scriptedit_UnitName,       scriptedit_ScriptLabel,
    scriptedit_StringLabel, scriptedit_CinematicLabel, SoundNameById,
};

// ---- combos

int AddItem(HWND combo, const char* text, int data) {
    // The returned row is where the item landed, which in a sorted combo need not be the end. The
    // data must therefore be attached to this row and not to a running counter.
    int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)(text ? text : ""));
    // CB_ADDSTRING answers with a negative number on failure, and then there is no row to attach
    // the data to.
    if (at >= 0) SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, (LPARAM)data);
    return at;
}
void Empty(HWND combo) { SendMessage(combo, CB_RESETCONTENT, 0, 0); }
// For combos where the row number is the value. A value out of range selects the first row.
void SelectIndex(HWND combo, int value, int count) {
    SendMessage(combo, CB_SETCURSEL, (WPARAM)(value >= 0 && value < count ? value : 0), 0);
}

// The filter of unit and object-type parameters: which kinds of definition it takes.
bool MatchesFilter(const ObjDef* d, int filter) {
    // Pairs a filter bit with the definition type it admits. A filter of 0x21 has bits 0 and 5 set
    // and so takes types 1 and 6.
    static const struct { int bit, type; } kBits[] = {{0, 1}, {1, 2}, {2, 4}, {5, 6}, {6, 3}, {7, 8}};
    if (!d) return false;
    // This bit admits a single definition by its id, so it is tested apart from the type table.
    if ((filter & (1 << 4)) && d->id == kStartUnitDef) return true;
    for (const auto& b : kBits)
        if ((filter & (1 << b.bit)) && d->type == b.type) return true;
    return false;
}

// An id of 0 marks an empty slot in the object table, and loops over the objects skip it.
bool ObjectInUse(const TerrObject* o) { return o && o->id != 0; }

// Takes the object's own name first, then the name of its definition, looked up by id when the
// object has no pointer to one. The object must not be null.
const char* ObjectName(const TerrObject* o) {
    if (o->name[0]) return o->name;
    const ObjDef* d = o->definition ? o->definition : objdef_GetObjDefByID(o->id);
    return d ? d->name : "";
}

// Adds the choices for one parameter kind. The item data is the value a script stores and the
// label is just for display, so ReadParamValue can read the choice back without parsing text. The
// combo is not emptied here, and an unknown kind adds nothing.
void FillByKind(HWND combo, int kind, int filter) {
    char label[256];
    switch (kind) {
    case 2:
        for (int i = 0; i < terr_GetObjectCount(); i++) {
            const TerrObject* o = terr_GetObject(i);
            // The filter works on the object's definition, so an object whose definition is not
            // found is left out.
            if (!ObjectInUse(o) || !MatchesFilter(objdef_GetObjDefByID(o->id), filter)) continue;
            snprintf(label, sizeof label, "%s (%d)", ObjectName(o), o->unitid);
            AddItem(combo, label, o->unitid);
        }
        // Besides admitting one definition, bit 4 offers an entry that stands for no particular
        // placed object and has its own reserved value.
        if (filter & (1 << 4)) {
            snprintf(label, sizeof label, "%s (%d)", text_GetText(kTextAnyUnit), SCRIPTTEXT_START_UNIT);
            AddItem(combo, label, SCRIPTTEXT_START_UNIT);
        }
        // Bit 12 makes the parameter optional by offering 0 as a choice.
        if (filter & (1 << 12)) {
            snprintf(label, sizeof label, "%s (%d)", text_GetText(kTextNone), 0);
            AddItem(combo, label, 0);
        }
        break;
    case 3:
    case 9:
        for (int g = 0; g < SCRIPTEDIT_GROUPS; g++) AddItem(combo, scriptedit_GroupLabel(g), g);
        break;
    case 4:
        for (int t = 0; t < TEAMEDIT_TEAMS; t++) AddItem(combo, scriptedit_TeamLabel(t), t);
        break;
    case 5:
        for (int i = 0; i < objdef_GetCount(); i++) {
            const ObjDef* d = objdef_GetObjDefByIndex(i);
            // MatchesFilter refuses null, so d can be read once it has passed.
            if (MatchesFilter(d, filter)) AddItem(combo, d->name, d->id);
        }
        break;
    case 6:
        // Scripts are stored by index, which is why cutting, pasting or moving one has to renumber
        // the references.
        for (int i = 0; i < se.scriptCount; i++) AddItem(combo, scriptedit_ScriptLabel(i), i);
        break;
    case 7:
        for (int i = 0; i < StringCount(); i++) AddItem(combo, scriptedit_StringEntryLabel(i), StringId(i));
        // Lets the user pick no string; it has the same value that StringId gives for a missing
        // entry.
        AddItem(combo, "Null", 0);
        break;
    case 8:
        for (int i = 0; i < SoundCount(); i++) AddItem(combo, scriptedit_SoundLabel(i), SoundId(i));
        break;
    case 10:
        // The stored value is the dialogue's id in word 0, not its row, so deleting another
        // dialogue does not disturb it.
        for (int i = 0; i < se.dialogCount; i++) AddItem(combo, scriptedit_DialogLabel(i), se.dialogs[i].word[0]);
        break;
    case 11:
        for (int n = 0; n < 16; n++) {
            snprintf(label, sizeof label, "Track %02d", n);
            AddItem(combo, label, n);
        }
        break;
    case 12:
        AddItem(combo, "Default (0)", 0);
        for (int i = 0; i < equipment_GetMegaCount(); i++) {
            const MegaEquipment* m = equipment_GetMegaByIndex(i);
            // The slot flags are read from the equipment record with the same id; an entry without
            // such a record is skipped.
            const Equipment* base = m ? equipment_GetEquipmentByID(m->id) : nullptr;
            if (!base) continue;
            // Filter bit 8 asks for slot flag 0x1 and bit 9 for slot flag 0x2. A filter of 0x300
            // lists items that have either flag.
            if (((filter & (1 << 8)) && (base->slotFlags & 0x1)) || ((filter & (1 << 9)) && (base->slotFlags & 0x2))) {
                str_SafeSprintf(label, 64, "%s (%d)", m->name, m->id);
                AddItem(combo, label, m->id);
            }
        }
        break;
    case 13:
        // Numbering starts at 1, so 0 is not offered as a variable.
        for (int n = 1; n <= 31; n++) {
            snprintf(label, sizeof label, "Variable %02d", n);
            AddItem(combo, label, n);
        }
        break;
    case 14:
        AddItem(combo, "Off", 0);
        AddItem(combo, "On", 1);
        break;
    case 15:
        for (int i = 0; i < particle_GetSubScriptCount(); i++) {
            const ParticleSubScript* p = particle_GetSubScriptAt(i);
            if (p) AddItem(combo, p->name, p->id);
        }
        break;
    case 16:
        for (int i = 0; i < se.cinematicCount; i++)
            AddItem(combo, scriptedit_CinematicLabel(se.cinematics[i].id), se.cinematics[i].id);
        break;
    case 17:
        for (int n = 0; n <= 7; n++) AddItem(combo, script_GetHudName(n), n);
        break;
    case 18:
        for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
            const Equipment* e = equipment_GetEquipmentByIndex(i);
            if (!e) continue;
            // The same test as for kind 12, with filter bit 10 added for slot flag 0x8.
            if (((filter & (1 << 8)) && (e->slotFlags & 0x1)) || ((filter & (1 << 9)) && (e->slotFlags & 0x2)) ||
                ((filter & (1 << 10)) && (e->slotFlags & 0x8))) {
                str_SafeSprintf(label, 64, "%s (%d)", e->name, e->id);
                AddItem(combo, label, e->id);
            }
        }
        break;
    case 19:
        AddItem(combo, "False", 0);
        AddItem(combo, "True", 1);
        break;
    case 20:
        for (int i = 0; i < upgrade_GetCount(); i++) {
            const Upgrade* u = upgrade_GetUpgradeByIndex(i);
            if (!u) continue;
            str_SafeSprintf(label, 64, "%s (%d)", u->name, u->id);
            AddItem(combo, label, u->id);
        }
        break;
    case 21:
        for (int m = 0; m <= 2; m++) AddItem(combo, script_GetAIAttackModeName(m), m);
        break;
    case 22:
        for (int m = 0; m <= 2; m++) AddItem(combo, script_GetAIExpansionModeName(m), m);
        break;
    default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- life

int scriptedit_Init(void) {
    Clear();
    return 1;
}
void scriptedit_Shutdown(void) {}
// Besides scripts, cinematics and dialogues this drops the group names, the clipboards and the
// note, since they share one struct.
void scriptedit_Reset(void) { Clear(); }

// ---------------------------------------------------------------- scripts

int scriptedit_GetScriptCount(void) { return se.scriptCount; }
// The pointer is to a slot, not to a particular script. After a cut, paste or move the same
// pointer may show another script, so fetch it again.
ScriptEditRecord* scriptedit_GetScript(int index) {
    return index >= 0 && index < se.scriptCount ? &se.scripts[index] : nullptr;
}
// The new script goes at the end, so no existing index changes and nothing is renumbered. Returns
// null when the array is full.
ScriptEditRecord* scriptedit_AppendScript(void) {
    if (se.scriptCount >= SCRIPTEDIT_SCRIPTS) return nullptr;
    ScriptEditRecord* s = &se.scripts[se.scriptCount++];
    memset(s, 0, sizeof *s);
    return s;
}

int scriptedit_AddScript(void) {
    ScriptEditRecord* s = scriptedit_AppendScript();
    if (!s) return -1;
    snprintf(s->name, 50, "<< %s >>", text_GetText(kTextNewScript));
    return se.scriptCount - 1;
}

int scriptedit_CutScript(int n) {
    // Cleared before the range check, so a refused cut does not leave the note of an earlier one.
    se.note[0] = 0;
    if (n < 0 || n >= se.scriptCount) return 0;
    // The copy must be taken before the memmove writes over the slot.
    se.scriptClip = se.scripts[n];
    // Closes the gap with the scripts that follow. With 5 scripts and n = 1, three records move
    // down.
    memmove(&se.scripts[n], &se.scripts[n + 1], sizeof se.scripts[0] * (size_t)(se.scriptCount - n - 1));
    se.scriptCount--;
    memset(&se.scripts[se.scriptCount], 0, sizeof se.scripts[0]);
    // References to the cut script become 0, which names a real script: the
    // user is told which scripts had a reference changed, and which
    // cinematics name it or a later one (their numbers are not renumbered).
    bool changed[SCRIPTEDIT_SCRIPTS] = {};
    // References to the cut script are found before Renumber, because afterwards they look the
    // same as references that were 0 all along. It also catches n = 0, where 0 maps to 0 and
    // changed stays false.
    bool toZero[SCRIPTEDIT_SCRIPTS] = {};
    for (int i = 0; i < se.scriptCount; i++) {
        const ScriptEditRecord& s = se.scripts[i];
        for (int k = 0; k < s.conditionCount && k < SCRIPTEDIT_CONDITIONS; k++)
            if (NamesScript(s.conditions[k].kind, s.conditions[k].form) && s.conditions[k].p[0] == n) toZero[i] = true;
        for (int k = 0; k < s.actionCount && k < SCRIPTEDIT_ACTIONS; k++)
            if (NamesScript(s.actions[k].kind, s.actions[k].form) && s.actions[k].p[0] == n) toZero[i] = true;
    }
    // With n = 2 a reference to 2 becomes 0, 5 becomes 4 and 1 stays. The array is already closed
    // up, so the flags are indexed by the scripts' new positions.
    Renumber([n](int32_t v) { return v == n ? 0 : v > n ? v - 1 : v; }, changed);
    char piece[64];
    bool any = false;
    for (int i = 0; i < se.scriptCount; i++)
        if (changed[i] || toZero[i]) {
            // The heading is written just before the first script in the list, so a cut that
            // touches no reference adds no text.
            if (!any) {
                snprintf(piece, sizeof piece, "Script %d was cut. References changed in scripts", n);
                Append(se.note, piece);
            }
            snprintf(piece, sizeof piece, "%s %d%s", any ? "," : "", i, toZero[i] ? " (now script 0)" : "");
            Append(se.note, piece);
            any = true;
        }
    // Tracks whether the cinematic heading is out yet, separately from any, which tells whether
    // the note has text at all.
    bool cinematics = false;
    for (int c = 0; c < se.cinematicCount; c++) {
        const CinematicEditRecord& r = se.cinematics[c];
        bool names = false;
        // Takes in the cut script and those after it, since both now stand for something else.
        // With n = 2, a cinematic naming script 1 is not listed.
        for (int k = 0; k < r.actionCount && k < SCRIPTEDIT_CINEMATIC_ACTIONS; k++)
            if (NamesScript(r.actions[k].kind, r.actions[k].form) && r.actions[k].p[0] >= n) names = true;
        if (!names) continue;
        if (!cinematics) {
            // If no script was listed, the note still needs its opening sentence; otherwise the
            // script list is ended with a full stop first.
            if (!any) {
                snprintf(piece, sizeof piece, "Script %d was cut.", n);
                Append(se.note, piece);
            }
            Append(se.note, any ? ". Cinematics that name a moved script:" : " Cinematics that name a moved script:");
        }
        snprintf(piece, sizeof piece, "%s %d", cinematics ? "," : "", r.id);
        Append(se.note, piece);
        cinematics = true;
        any = true;
    }
    // The note stays empty when nothing was affected, so a caller can test its first character.
    if (any) Append(se.note, ".");
    return 1;
}

int scriptedit_CopyScript(int n) {
    if (n < 0 || n >= se.scriptCount) return 0;
    se.scriptClip = se.scripts[n];
    return 1;
}

int scriptedit_PasteScript(int n) {
    if (se.scriptCount >= SCRIPTEDIT_SCRIPTS) return -1;
    // An index out of range, such as -1 with nothing selected, pastes at the end. No script
    // shifts, so the references are left alone.
    if (n < 0 || n >= se.scriptCount) {
        se.scripts[se.scriptCount++] = se.scriptClip;
        return se.scriptCount - 1;
    }
    // Opens a slot at n. The test for a full array above guarantees room for the last script to
    // move up.
    memmove(&se.scripts[n + 1], &se.scripts[n], sizeof se.scripts[0] * (size_t)(se.scriptCount - n));
    se.scripts[n] = se.scriptClip;
    se.scriptCount++;
    // Runs after the insertion and the new count, so the last script and the pasted one are
    // covered too. With n = 2 a reference to 2 becomes 3 and a 1 stays.
    Renumber([n](int32_t v) { return v >= n ? v + 1 : v; }, nullptr);
    return n;
}

// Returns where the script ended up, so the caller can keep it selected. At the top or out of
// range, n comes back unchanged.
int scriptedit_MoveScriptUp(int n) {
    if (n <= 0 || n >= se.scriptCount) return n;
    ScriptEditRecord t = se.scripts[n];
    se.scripts[n] = se.scripts[n - 1];
    se.scripts[n - 1] = t;
    // References follow the scripts: one that named n now names n - 1, and the other way round.
    Exchange(n, n - 1);
    return n - 1;
}

int scriptedit_MoveScriptDown(int n) {
    if (n < 0 || n >= se.scriptCount - 1) return n;
    ScriptEditRecord t = se.scripts[n];
    se.scripts[n] = se.scripts[n + 1];
    se.scripts[n + 1] = t;
    Exchange(n, n + 1);
    return n + 1;
}

// The depth of a script in the list is the number of tabs at the start of its name. Fails when the
// index is bad or the deepest level is reached.
int scriptedit_IndentScript(int n) {
    ScriptEditRecord* s = scriptedit_GetScript(n);
    if (!s || scriptedit_SkipTabs(s->name) >= SCRIPTEDIT_MAX_TABS) return 0;
    char name[SCRIPTEDIT_NAME_SIZE];
    // The longer name is built in a second buffer because source and target would overlap in the
    // record.
    name[0] = '\t';
    str_SafeCopy(name + 1, s->name, SCRIPTEDIT_SOURCE_NAME + 1);
    str_SafeCopy(s->name, name, sizeof s->name);
    return 1;
}

int scriptedit_OutdentScript(int n) {
    ScriptEditRecord* s = scriptedit_GetScript(n);
    if (!s || s->name[0] != '\t') return 0;
    // strlen of the old name equals the length of the new one plus its terminator. For a tab and
    // "ab" it is 3, which moves a, b and the zero.
    memmove(s->name, s->name + 1, strlen(s->name));
    return 1;
}

const char* scriptedit_GetRenumberNote(void) { return se.note; }

// A 32-bit FNV-1a hash of what belongs to the mission, for telling whether it changed. Clipboards,
// working records, the note and the last script are left out, so copying alone does not alter it.
// Whole records are hashed, including bytes after the end of a name.
uint32_t scriptedit_GetDigest(void) {
    uint32_t h = 2166136261u;
    auto add = [&h](const void* data, size_t size) {
        const uint8_t* p = (const uint8_t*)data;
        // The product wraps at 32 bits, which the hash relies on and unsigned arithmetic
        // guarantees.
        for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 16777619u;
    };
    add(&se.scriptCount, sizeof se.scriptCount);
    add(se.scripts, sizeof se.scripts[0] * (size_t)se.scriptCount);
    add(&se.cinematicCount, sizeof se.cinematicCount);
    add(se.cinematics, sizeof se.cinematics[0] * (size_t)se.cinematicCount);
    add(&se.dialogCount, sizeof se.dialogCount);
    add(se.dialogs, sizeof se.dialogs[0] * (size_t)se.dialogCount);
    add(se.groups, sizeof se.groups);
    return h;
}

int scriptedit_CutEntry(int script, int list, int index) {
    EntryList e;
    // Entries must come first in the test, since e.count has no value until it succeeds.
    if (!Entries(script, list, &e) || index < 0 || index >= *e.count) return 0;
    memcpy(e.clip, At(e, index), (size_t)e.size);
    // Moves the entries behind the cut one down. When the last entry is cut the size is 0 and
    // nothing moves.
    memmove(At(e, index), At(e, index + 1), (size_t)e.size * (size_t)(*e.count - index - 1));
    (*e.count)--;
    // The count has already dropped, so this clears the slot left over at the end.
    memset(At(e, *e.count), 0, (size_t)e.size);
    return 1;
}

int scriptedit_CopyEntry(int script, int list, int index) {
    EntryList e;
    if (!Entries(script, list, &e) || index < 0 || index >= *e.count) return 0;
    memcpy(e.clip, At(e, index), (size_t)e.size);
    return 1;
}

int scriptedit_PasteEntry(int script, int list, int index) {
    EntryList e;
    // Returns -1 both for a bad script or list and for a full one.
    if (!Entries(script, list, &e) || *e.count >= e.capacity) return -1;
    // An index out of range means the end of the list; the memmove below then has 0 bytes to move.
    if (index < 0 || index >= *e.count) index = *e.count;
    memmove(At(e, index + 1), At(e, index), (size_t)e.size * (size_t)(*e.count - index));
    memcpy(At(e, index), e.clip, (size_t)e.size);
    (*e.count)++;
    return index;
}

// Returns the entry's new index, or the old one if it could not move. Entries are not referred to
// by number here, so nothing is renumbered.
int scriptedit_MoveEntryUp(int script, int list, int index) {
    EntryList e;
    if (!Entries(script, list, &e) || index <= 0 || index >= *e.count) return index;
    Swap(At(e, index), At(e, index - 1), e.size);
    return index - 1;
}

int scriptedit_MoveEntryDown(int script, int list, int index) {
    EntryList e;
    if (!Entries(script, list, &e) || index < 0 || index >= *e.count - 1) return index;
    Swap(At(e, index), At(e, index + 1), e.size);
    return index + 1;
}

ScriptCondition* scriptedit_GetWorkingCondition(void) { return &se.workingCondition; }
ScriptAction* scriptedit_GetWorkingAction(void) { return &se.workingAction; }
ScriptAction* scriptedit_GetActionClipboard(void) { return &se.actionClip; }
int scriptedit_GetLastScript(void) { return se.lastScript; }
void scriptedit_SetLastScript(int index) { se.lastScript = index; }

// ---------------------------------------------------------------- cinematics, dialogues, groups

int scriptedit_GetCinematicCount(void) { return se.cinematicCount; }
CinematicEditRecord* scriptedit_GetCinematic(int index) {
    return index >= 0 && index < se.cinematicCount ? &se.cinematics[index] : nullptr;
}
CinematicEditRecord* scriptedit_AppendCinematic(void) {
    if (se.cinematicCount >= SCRIPTEDIT_CINEMATICS) return nullptr;
    CinematicEditRecord* c = &se.cinematics[se.cinematicCount++];
    memset(c, 0, sizeof *c);
    return c;
}
// Finds the lowest free id, so ids of deleted cinematics are used again. With 1, 2 and 4 taken it
// gives 3; with none left it gives 0.
int scriptedit_NextCinematicId(void) {
    for (int id = 1; id <= SCRIPTEDIT_MAX_CINEMATIC_ID; id++) {
        bool used = false;
        for (int i = 0; i < se.cinematicCount && !used; i++) used = se.cinematics[i].id == id;
        if (!used) return id;
    }
    return 0;
}
int scriptedit_AddCinematic(void) {
    int id = scriptedit_NextCinematicId();
    // Testing for room here ensures that AppendCinematic below does not return null.
    if (se.cinematicCount >= SCRIPTEDIT_CINEMATICS) return -1;
    CinematicEditRecord* c = scriptedit_AppendCinematic();
    snprintf(c->name, sizeof c->name, "<< %s  >>", text_GetText(kTextNewCinematic));
    c->id = id;
    return se.cinematicCount - 1;
}
// The others keep their ids, so references to them stay right. A reference to the deleted id
// remains and reads as "Unknown IGC".
int scriptedit_DeleteCinematic(int index) {
    if (index < 0 || index >= se.cinematicCount) return 0;
    memmove(&se.cinematics[index], &se.cinematics[index + 1],
            sizeof se.cinematics[0] * (size_t)(se.cinematicCount - index - 1));
    se.cinematicCount--;
    memset(&se.cinematics[se.cinematicCount], 0, sizeof se.cinematics[0]);
    return 1;
}
int scriptedit_AddCinematicAction(int cinematic) {
    CinematicEditRecord* c = scriptedit_GetCinematic(cinematic);
    if (!c || c->actionCount >= SCRIPTEDIT_CINEMATIC_ACTIONS) return -1;
    ScriptAction& a = c->actions[c->actionCount++];
    a = ScriptAction{};
    // A new action starts as kind 11 with its other fields zero, and not as kind 0.
    a.kind = 11;
    return c->actionCount - 1;
}

int scriptedit_GetDialogCount(void) { return se.dialogCount; }
DialogEditRecord* scriptedit_GetDialog(int index) {
    return index >= 0 && index < se.dialogCount ? &se.dialogs[index] : nullptr;
}
DialogEditRecord* scriptedit_AppendDialog(void) {
    if (se.dialogCount >= SCRIPTEDIT_DIALOGS) return nullptr;
    DialogEditRecord* d = &se.dialogs[se.dialogCount++];
    memset(d, 0, sizeof *d);
    return d;
}
int scriptedit_NextDialogId(void) {
    // Needs no upper limit: dialogCount dialogues can take at most that many ids, so one from 1 to
    // dialogCount + 1 is free.
    for (int id = 1;; id++) {
        bool used = false;
        for (int i = 0; i < se.dialogCount && !used; i++) used = se.dialogs[i].word[0] == id;
        if (!used) return id;
    }
}
// Returns 1 or 0, not an index as AddCinematic does. The check for room lets the result of
// AppendDialog be used without a test.
int scriptedit_AddDialog(void) {
    if (se.dialogCount >= SCRIPTEDIT_DIALOGS) return 0;
    int id = scriptedit_NextDialogId();
    scriptedit_AppendDialog()->word[0] = id;
    return 1;
}
int scriptedit_DeleteDialog(int index) {
    if (index < 0 || index >= se.dialogCount) return 0;
    memmove(&se.dialogs[index], &se.dialogs[index + 1], sizeof se.dialogs[0] * (size_t)(se.dialogCount - index - 1));
    se.dialogCount--;
    memset(&se.dialogs[se.dialogCount], 0, sizeof se.dialogs[0]);
    return 1;
}

const char* scriptedit_GetGroupName(int group) {
    return group >= 0 && group < SCRIPTEDIT_GROUPS ? se.groups[group] : nullptr;
}
void scriptedit_SetGroupName(int group, const char* name) {
    if (group < 0 || group >= SCRIPTEDIT_GROUPS) return;
    // A null name clears the group's name.
    str_SafeCopy(se.groups[group], name ? name : "", SCRIPTEDIT_GROUP_NAME_SIZE);
}

// ---------------------------------------------------------------- labels

int scriptedit_SkipTabs(const char* name) {
    // Counts the tabs at the start of a name: two tabs and "Intro" give 2. A name with nothing
    // after its tabs gives 0.
    if (!name) return 0;
    int n = 0;
    while (name[n] == '\t') n++;
    return name[n] ? n : 0;
}

const char* scriptedit_ScriptLabel(int index) {
    // The label functions with a static buffer overwrite it on the next call, so use or copy the
    // text before asking for another label.
    static char buffer[kLabelSize];
    const ScriptEditRecord* s = scriptedit_GetScript(index);
    const char* name = s ? s->name + scriptedit_SkipTabs(s->name) : "";
    // SkipTabs gives 0 for a name made of tabs alone, which would print the tabs; such a name is
    // shown as blank.
    if (s && !s->name[scriptedit_SkipTabs(s->name)]) name = "";
    snprintf(buffer, sizeof buffer, "%02d: %.*s", index, SCRIPTEDIT_NAME_SIZE, name);
    return buffer;
}

const char* scriptedit_GroupLabel(int group) {
    static char buffer[kLabelSize];
    return GroupLabelInto(buffer, group);
}
const char* scriptedit_GroupLabel2(int group) {
    // Separate from GroupLabel's buffer, so one sentence can hold two group names at once.
    static char buffer[kLabelSize];
    return GroupLabelInto(buffer, group);
}

const char* scriptedit_TeamLabel(int team) {
    static char buffer[kLabelSize];
    char number[16];
    snprintf(number, sizeof number, "%02d", team);
    const TeamRecord* t = teamedit_GetTeam(team);
    return Marked(buffer, kTextTeamLabel, number, t ? t->name : "");
}

const char* scriptedit_TeamName(int team) { return teamedit_FormatTeamName(team); }
const char* scriptedit_TeamName2(int team) { return teamedit_FormatTeamName2(team); }

// Searches by the id a script stores, whereas StringEntryLabel below takes a row of the table. An
// unknown id gives a fixed text, not null.
const char* scriptedit_StringLabel(int id) {
    for (int i = 0; i < StringCount(); i++)
        if (StringId(i) == id) return StringText(i);
    return text_GetText(kTextNoString);
}

const char* scriptedit_StringEntryLabel(int index) {
    static char buffer[kLabelSize];
    char number[16];
    snprintf(number, sizeof number, "%02d", StringId(index));
    return Marked(buffer, kTextStringEntry, number, StringText(index));
}

const char* scriptedit_SoundLabel(int index) {
    static char buffer[kLabelSize];
    char number[16];
    snprintf(number, sizeof number, "%02d", SoundId(index));
    return Marked(buffer, kTextSoundLabel, number, SoundName(index));
}

const char* scriptedit_AnimLabel(int index) {
    static char buffer[kLabelSize];
    const AnimTableEntry* e = animtable_Get(index);
    char number[16];
    snprintf(number, sizeof number, "%02d", e ? e->id : 0);
    return Marked(buffer, kTextAnimLabel, number, e ? e->name : "");
}

const char* scriptedit_DialogLabel(int index) {
    static char buffer[kLabelSize];
    const DialogEditRecord* d = scriptedit_GetDialog(index);
    // The template takes one number, the dialogue's id; a bad index shows 0.
    ScriptTextValue v{0, d ? d->word[0] : 0, nullptr};
    scripttext_Fill(buffer, sizeof buffer, text_GetText(kTextDialogLabel), &v, 1);
    return buffer;
}

const char* scriptedit_UnitName(int unitId) {
    for (int i = 0; i < terr_GetObjectCount(); i++) {
        const TerrObject* o = terr_GetObject(i);
        // Empty slots are skipped first, so a leftover unit id in one cannot match.
        if (ObjectInUse(o) && o->unitid == unitId) return ObjectName(o);
    }
    return "Invalid UnitID";
}

// Searches the whole array without stopping, so if two cinematics share an id the later one gives
// the name.
const char* scriptedit_CinematicLabel(int id) {
    static char buffer[256];
    const CinematicEditRecord* found = nullptr;
    for (int i = 0; i < se.cinematicCount; i++)
        if (se.cinematics[i].id == id) found = &se.cinematics[i];
    if (found)
        snprintf(buffer, sizeof buffer, "%.*s (%d)", SCRIPTEDIT_CINEMATIC_NAME_SIZE, found->name, id);
    else
        snprintf(buffer, sizeof buffer, "Unknown IGC (%d)", id);
    return buffer;
}

const ScriptTextLabels* scriptedit_TextLabels(void) { return &kLabels; }

// ---------------------------------------------------------------- parameter controls

void scriptedit_HideControl(HWND control) {
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
}
void scriptedit_ShowControl(HWND control) {
    EnableWindow(control, TRUE);
    ShowWindow(control, SW_SHOW);
}

void scriptedit_AddTableItems(HWND strings, HWND sounds, HWND anims) {
    // Each of the three combos may be null, and its table is then skipped.
    for (int i = 0; strings && i < StringCount(); i++) AddItem(strings, scriptedit_StringEntryLabel(i), StringId(i));
    for (int i = 0; sounds && i < SoundCount(); i++) AddItem(sounds, scriptedit_SoundLabel(i), SoundId(i));
    for (int i = 0; anims && i < animtable_GetCount(); i++) {
        const AnimTableEntry* e = animtable_Get(i);
        if (e) AddItem(anims, scriptedit_AnimLabel(i), e->id);
    }
}

// Looks for the stored value and not for a row or text, so it works however the combo is sorted. A
// value that is not there clears the selection and returns 0, leaving the caller to choose a
// fallback.
int scriptedit_SelectComboData(HWND combo, int value) {
    int count = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        if ((int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0) == value) {
            SendMessage(combo, CB_SETCURSEL, (WPARAM)i, 0);
            return 1;
        }
    SendMessage(combo, CB_SETCURSEL, (WPARAM)-1, 0);
    return 0;
}

void scriptedit_FillParamControl(HWND dialog, int editId, int comboId, int kind, int filter) {
    HWND edit = GetDlgItem(dialog, editId), combo = GetDlgItem(dialog, comboId);
    // Both controls are reset first, so no text or item of the previous parameter kind remains.
    SetWindowText(edit, "");
    Empty(combo);
    // Kind 0 means the parameter is not used: both controls go grey and keep their visibility.
    EnableWindow(edit, kind != 0);
    EnableWindow(combo, kind != 0);
    if (kind <= 0 || kind > SCRIPTEDIT_PARAM_KINDS) return;
    // Kind 1 is a number typed by hand; the higher kinds are chosen from the combo.
    if (kind == 1) {
        ShowWindow(edit, SW_SHOW);
        ShowWindow(combo, SW_HIDE);
        return;
    }
    ShowWindow(edit, SW_HIDE);
    ShowWindow(combo, SW_SHOW);
    FillByKind(combo, kind, filter);
}

// Call it after FillParamControl for the same kind, since it can only select an item that is
// already in the combo.
void scriptedit_ShowParamValue(HWND dialog, int editId, int comboId, int kind, int value) {
    if (kind == 1) {
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        SetDlgItemText(dialog, editId, text);
        return;
    }
    scriptedit_SelectComboData(GetDlgItem(dialog, comboId), value);
}

int scriptedit_ReadParamValue(HWND dialog, int editId, int comboId, int kind) {
    if (kind == 1) {
        char text[255];
        GetDlgItemText(dialog, editId, text, sizeof text);
        // Blanks, a sign and digits; a number past the 32-bit range is held at its end.
        long long n = strtoll(text, nullptr, 10);
        // Held at the ends so that a large number does not wrap: 3000000000 becomes 2147483647.
        // Text without a number reads as 0.
        return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : (int)n;
    }
    HWND combo = GetDlgItem(dialog, comboId);
    int at = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
    // With nothing selected CB_GETCURSEL gives -1, and the parameter is read as 0.
    if (at < 0 || at >= (int)SendMessage(combo, CB_GETCOUNT, 0, 0)) return 0;
    return (int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)at, 0);
}

// These rows carry no item data: the row number is the value. The items must therefore be added in
// index order.
void scriptedit_FillRelationCombo(HWND combo, int value) {
    Empty(combo);
    for (int r = 0; r <= 2; r++) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)script_GetRelationName(r));
    SelectIndex(combo, value, 3);
}
void scriptedit_FillGroupCombo(HWND combo, int value) {
    Empty(combo);
    for (int g = 0; g < SCRIPTEDIT_GROUPS; g++) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)scriptedit_GroupLabel(g));
    SelectIndex(combo, value, SCRIPTEDIT_GROUPS);
}
void scriptedit_FillScriptCombo(HWND combo, int value) {
    Empty(combo);
    for (int i = 0; i < se.scriptCount; i++) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)scriptedit_ScriptLabel(i));
    SelectIndex(combo, value, se.scriptCount);
}
void scriptedit_FillStringCombo(HWND combo, int value) {
    Empty(combo);
    // Shows the bare text and selects by row, unlike the parameter combo for strings, which stores
    // the string's id.
    for (int i = 0; i < StringCount(); i++) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)StringText(i));
    SelectIndex(combo, value, StringCount());
}
void scriptedit_FillTeamCombo(HWND combo, int value) {
    Empty(combo);
    for (int t = 0; t < TEAMEDIT_TEAMS; t++) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)scriptedit_TeamName(t));
    SelectIndex(combo, value, TEAMEDIT_TEAMS);
}
void scriptedit_FillUnitCombo(HWND combo, int unitId) {
    Empty(combo);
    // Finds out whether any object has a name of its own. If one has, only named objects are
    // listed; if none has, all are listed under their definitions' names.
    bool named = false;
    for (int i = 0; i < terr_GetObjectCount() && !named; i++) {
        const TerrObject* o = terr_GetObject(i);
        named = ObjectInUse(o) && o->name[0];
    }
    for (int i = 0; i < terr_GetObjectCount(); i++) {
        const TerrObject* o = terr_GetObject(i);
        if (!ObjectInUse(o) || (named && !o->name[0])) continue;
        AddItem(combo, ObjectName(o), o->unitid);
    }
    scriptedit_SelectComboData(combo, unitId);
}
void scriptedit_FillPositionMarkerCombo(HWND combo, int unitId) {
    Empty(combo);
    for (int i = 0; i < terr_GetObjectCount(); i++) {
        const TerrObject* o = terr_GetObject(i);
        const ObjDef* d = ObjectInUse(o) ? objdef_GetObjDefByID(o->id) : nullptr;
        // Markers are recognised by the exact name of their definition, so renaming that
        // definition would empty this combo.
        if (d && strcmp(d->name, "Position Marker") == 0) AddItem(combo, ObjectName(o), o->unitid);
    }
    // An unknown unit falls back to the first marker, where FillUnitCombo leaves nothing selected.
    if (!scriptedit_SelectComboData(combo, unitId)) SendMessage(combo, CB_SETCURSEL, 0, 0);
}
void scriptedit_FillObjDefsByBuilderCombo(HWND combo, int builderId, int selectId) {
    Empty(combo);
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        if (d && d->builderUnit == builderId) AddItem(combo, d->name, d->id);
    }
    scriptedit_SelectComboData(combo, selectId);
}
void scriptedit_FillObjDefsByTypeCombo(HWND combo, int selectId, int kind, int emptyFirst) {
    // With emptyFirst at 0 the items are added to those already there, so several calls can gather
    // several types in one combo. Each call searches the whole combo for selectId again.
    if (emptyFirst) Empty(combo);
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* d = objdef_GetObjDefByIndex(i);
        if (d && d->type == kind) AddItem(combo, d->name, d->id);
    }
    scriptedit_SelectComboData(combo, selectId);
}

// ---------------------------------------------------------------- export

void scriptedit_FreeScriptTables(void) {
    // Null entries are skipped, so this also works when only some of the lists were allocated, and
    // when called twice.
    for (uint8_t*& l : se.lists)
        if (l) {
            MEM_FREE(l);
            l = nullptr;
        }
    // The map writer is set back to empty lists so that it is not left with pointers to freed
    // memory.
    bmssave_SetScriptData(0, nullptr, 0, nullptr, 0, nullptr);
    bmssave_SetCinematicData(0, nullptr, 0, nullptr);
    bmssave_SetDialogData(0, nullptr);
}

// Flattens the scripts, cinematics and dialogues into the binary lists and hands them to the map
// writer. The lists are a snapshot, so later edits need another call.
void scriptedit_BuildScriptTables(void) {
    scriptedit_FreeScriptTables();
    // Conditions and actions of all scripts share one list each, so their totals are needed before
    // anything is allocated.
    int conditions = 0, actions = 0, cinematicActions = 0;
    for (int i = 0; i < se.scriptCount; i++) {
        conditions += se.scripts[i].conditionCount;
        actions += se.scripts[i].actionCount;
    }
    for (int i = 0; i < se.cinematicCount; i++) cinematicActions += se.cinematics[i].actionCount;
    static const char* const kTags[6] = {"scriptlist", "scriptclist", "scriptalist", "igclist", "igcalist", "dlglist"};
    // The order must match kTags and the fixed indices below: scripts, conditions, actions,
    // cinematics, cinematic actions, dialogues.
    const int sizes[6] = {se.scriptCount * BMS_SCRIPT_SIZE,   conditions * BMS_CONDITION_SIZE,
                          actions * BMS_ACTION_SIZE,          se.cinematicCount * BMS_CINEMATIC_SIZE,
                          cinematicActions * BMS_ACTION_SIZE, se.dialogCount * BMS_DIALOG_SIZE};
    for (int k = 0; k < 6; k++) {
        // Empty lists still get a buffer, so the writer is always handed a list.
        se.lists[k] = (uint8_t*)MEM_ALLOC((uint32_t)(sizes[k] > 0 ? sizes[k] : 4), MEMA_ZERO, kTags[k]);
        // If one list fails, all are freed and the writer is left with empty data instead of half
        // a set.
        if (!se.lists[k]) {
            REPORT(ERROR_LEVEL_WARNING, "scriptedit_BuildScriptTables(): no memory for the %s", kTags[k]);
            scriptedit_FreeScriptTables();
            return;
        }
    }
    // These two pointers run on from script to script and are not reset. If script 0 has 2
    // conditions, those of script 1 start at the third slot, and a reader finds them by adding up
    // the counts.
    uint8_t* c = se.lists[1];
    uint8_t* a = se.lists[2];
    for (int i = 0; i < se.scriptCount; i++) {
        const ScriptEditRecord& s = se.scripts[i];
        ScriptRecord r{};
        str_SafeCopy(r.name, s.name, sizeof r.name);
        r.flags = s.flags;
        r.delay = s.timer;
        r.conditionCount = s.conditionCount;
        r.actionCount = s.actionCount;
        // The link words stay 0: the game's reader relinks from the counts.
        scriptbin_EncodeScript(&r, se.lists[0] + i * BMS_SCRIPT_SIZE);
        for (int k = 0; k < s.conditionCount; k++, c += BMS_CONDITION_SIZE)
            scriptbin_EncodeCondition(&s.conditions[k], c);
        for (int k = 0; k < s.actionCount; k++, a += BMS_ACTION_SIZE) scriptbin_EncodeAction(&s.actions[k], a);
    }
    // Cinematic actions have a list of their own, filled in the same running way in the order of
    // the cinematics.
    uint8_t* ca = se.lists[4];
    for (int i = 0; i < se.cinematicCount; i++) {
        const CinematicEditRecord& ce = se.cinematics[i];
        CinematicRecord r{};
        memcpy(r.name, ce.name, sizeof r.name);
        r.id = ce.id;
        r.flags = ce.flags;
        r.actionCount = ce.actionCount;
        scriptbin_EncodeCinematic(&r, se.lists[3] + i * BMS_CINEMATIC_SIZE);
        for (int k = 0; k < ce.actionCount; k++, ca += BMS_ACTION_SIZE) scriptbin_EncodeAction(&ce.actions[k], ca);
    }
    for (int i = 0; i < se.dialogCount; i++)
        for (int w = 0; w < SCRIPTEDIT_DIALOG_WORDS; w++)
            byteorder_PutU32(se.lists[5] + i * BMS_DIALOG_SIZE + w * 4, (uint32_t)se.dialogs[i].word[w]);
    // Handed over once all lists are filled. The buffers still belong to se.lists and are released
    // by FreeScriptTables.
    bmssave_SetScriptData(se.scriptCount, se.lists[0], conditions, se.lists[1], actions, se.lists[2]);
    bmssave_SetCinematicData(se.cinematicCount, se.lists[3], cinematicActions, se.lists[4]);
    bmssave_SetDialogData(se.dialogCount, se.lists[5]);
}
