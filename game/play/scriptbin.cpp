// The mission scripts (see scriptbin.h).
//
// Once per simulation frame the runtime looks at one script (round robin),
// so its cost stays flat however many scripts a map holds; the tallies the
// conditions read (members of each script tag, items carried, who attacked
// whom) are rebuilt once a second, and pads are worked every 128 frames.
// A script whose conditions hold is triggered and counts its delay down in
// the once-a-second pass; its actions then run once. Actions that play a
// voice make the script wait for it before it counts as executed.
//
// Every list index the records carry (teams, tags, pads, scripts,
// cinematics, dialogues) is checked here: an index outside its table makes
// a condition false and an action do nothing, so a map cannot make the
// runtime read or write outside a list.
#include "game/play/scriptbin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/scriptbinint.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/sim/statehash.h"
#include "game/sim/statevisit.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"

namespace {

constexpr int32_t kKestSpeakers[SCRIPT_KEST_SPEAKERS] = {233, 354, 348, 260, 335, 373, 270, 325,
                                                         238, 214, 303, 297, 288, 281, 364};
constexpr int32_t kPadMarkerDef = 410;
constexpr int32_t kPadEmpty = 0x40000000;
constexpr int32_t kPadEmptyMax = (int32_t)0xC0000000u;
constexpr uint32_t kExcludedFromPads = 0x93000100u;
constexpr int kTextExit = 384;

struct ScriptBinState {
    int initialised;
    ScriptData d;
    ScriptTraceFn trace;
    ScriptUiCall ui[SCRIPT_UI_LOG];
    int32_t uiCount;  // since the mission's start
    // File forms of the lists for a saved game.
    uint8_t* encoded[6];
    uint8_t pads[BMS_PAD_SIZE];
    // What the action being run belongs to, for the trace.
    int32_t sourceScript;     // -1 none
    int32_t sourceCinematic;  // id, when sourceScript is -1
    const uint8_t* soundList;
    uint32_t soundListSize;
    // What each unit and building slot adds to the tag counts since the last
    // recount: its four tags as one word, a byte 0xFF for a tag that is not
    // counted (128 and above) and all four for a slot not counted at all.
    // Kept inverted, so that the cleared state (0) reads as nothing counted,
    // as the cleared counts say.
    uint32_t countedNot[DCBS_UNITS_AND_BUILDINGS];
    // The runtime's words a saved game brought, put back by the mission's
    // start (which clears them for a fresh mission) and forgotten by the
    // next map load.
    struct {
        int present;
        uint32_t version;  // of the chunk: 0 the three words alone, 1 the visit's
        uint8_t bytes[SCRIPT_STATE_SIZE];
    } saved;
};

ScriptBinState sb;

void* AllocList(int count, int size, const char* tag) {
    if (count <= 0) return nullptr;
    void* p = MEM_ALLOC((uint32_t)count * (uint32_t)size, MEMA_ZERO, tag);
    if (p) memset(p, 0, (size_t)count * (size_t)size);
    return p;
}

template <typename T>
void FreeList(T*& list) {
    if (list) MEM_FREE(list);
    list = nullptr;
}

void FreeEncoded(void) {
    for (uint8_t*& e : sb.encoded) FreeList(e);
}

}  // namespace

// ------------------------------------------------------------ shared inside

void scriptbin_Trace(const char* format, ...) {
    if (!sb.trace) return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sb.trace(line);
}

int scriptbin_IsTracing(void) { return sb.trace != nullptr; }

void scriptbin_Ui(int32_t op, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t v4, float time,
                  const char* text) {
    ScriptUiCall call{};
    call.op = op;
    call.frame = gameframe_Get();
    call.v[0] = v0;
    call.v[1] = v1;
    call.v[2] = v2;
    call.v[3] = v3;
    call.v[4] = v4;
    call.time = time;
    if (text) str_SafeCopy(call.text, text, sizeof call.text);
    sb.ui[sb.uiCount % SCRIPT_UI_LOG] = call;
    sb.uiCount++;
    playimports_Get()->scriptUi(&call);
}

void scriptbin_SetSource(int32_t script, int32_t cinematic) {
    sb.sourceScript = script;
    sb.sourceCinematic = cinematic;
}

void scriptbin_TraceAction(const ScriptAction* a) {
    if (!sb.trace) return;
    char source[32];
    if (sb.sourceScript >= 0)
        snprintf(source, sizeof source, "script:%d", sb.sourceScript);
    else
        snprintf(source, sizeof source, "cinematic:%d", sb.sourceCinematic);
    scriptbin_Trace("action %d %s %d.%d %d %d %d %d", gameframe_Get(), source, a->kind, a->form, a->p[0], a->p[1],
                    a->p[2], a->p[3]);
}

DCB* scriptbin_Object(int32_t id) {
    if (id <= 0 || id >= DCBS_IDS) return nullptr;
    DCB* r = dcbs_GetDCBByID(id);
    return r && r->kind != 0 ? r : nullptr;
}

ScriptData* scriptbin_Data(void) { return &sb.d; }

// ------------------------------------------------------------ module

int scriptbin_Init(void) {
    FreeEncoded();
    sb = ScriptBinState{};
    sb.sourceScript = -1;
    sb.initialised = 1;
    return 1;
}

void scriptbin_Shutdown(void) {
    scriptbin_FreeLists();
    FreeEncoded();
    sb.initialised = 0;
}

const ScriptData* scriptbin_GetData(void) { return &sb.d; }
ScriptData* scriptbin_GetDataForTest(void) { return &sb.d; }
void scriptbin_SetTrace(ScriptTraceFn trace) { sb.trace = trace; }

int scriptbin_GetUiCallCount(void) { return sb.uiCount; }
const ScriptUiCall* scriptbin_GetUiCall(int index) {
    int kept = sb.uiCount < SCRIPT_UI_LOG ? sb.uiCount : SCRIPT_UI_LOG;
    if (index < 0 || index >= kept) return nullptr;
    int first = sb.uiCount - kept;
    return &sb.ui[(first + index) % SCRIPT_UI_LOG];
}

// ------------------------------------------------------------ lists

int scriptbin_AllocLists(int scripts, int conditions, int actions, int cinematics, int cinematicActions, int dialogs) {
    scriptbin_FreeLists();
    ScriptData& d = sb.d;
    d.scriptCount = scripts > 0 ? scripts : 0;
    d.conditionCount = conditions > 0 ? conditions : 0;
    d.actionCount = actions > 0 ? actions : 0;
    d.cinematicCount = cinematics > 0 ? cinematics : 0;
    d.cinematicActionCount = cinematicActions > 0 ? cinematicActions : 0;
    d.dialogCount = dialogs > 0 ? dialogs : 0;
    d.scripts = (ScriptRecord*)AllocList(d.scriptCount, sizeof(ScriptRecord), "ScriptData.slist");
    d.conditions = (ScriptCondition*)AllocList(d.conditionCount, sizeof(ScriptCondition), "ScriptData.clist");
    d.actions = (ScriptAction*)AllocList(d.actionCount, sizeof(ScriptAction), "ScriptData.alist");
    d.cinematics = (CinematicRecord*)AllocList(d.cinematicCount, sizeof(CinematicRecord), "ScriptData.igclist");
    d.cinematicActions = (ScriptAction*)AllocList(d.cinematicActionCount, sizeof(ScriptAction), "ScriptData.igcalist");
    d.dialogs = (DialogRecord*)AllocList(d.dialogCount, sizeof(DialogRecord), "ScriptData.dlist");
    if ((d.scriptCount && !d.scripts) || (d.conditionCount && !d.conditions) || (d.actionCount && !d.actions) ||
        (d.cinematicCount && !d.cinematics) || (d.cinematicActionCount && !d.cinematicActions) ||
        (d.dialogCount && !d.dialogs)) {
        REPORT(ERROR_LEVEL_WARNING, "scriptbin_AllocLists(): out of memory for the mission's scripts");
        scriptbin_FreeLists();
        return 0;
    }
    return 1;
}

/*
==============
scriptbin_LinkLists

Each script's conditions and actions follow those of the scripts before it.
A script whose counts reach past its list (a map the reader did not check)
keeps what lies inside and is cut to it, so nothing reads past a list.
==============
*/
void scriptbin_LinkLists(void) {
    ScriptData& d = sb.d;
    int32_t condition = 0, action = 0;
    for (int i = 0; i < d.scriptCount; i++) {
        ScriptRecord& s = d.scripts[i];
        if (s.conditionCount < 0) s.conditionCount = 0;
        if (s.actionCount < 0) s.actionCount = 0;
        if (s.conditionCount > d.conditionCount - condition) s.conditionCount = d.conditionCount - condition;
        if (s.actionCount > d.actionCount - action) s.actionCount = d.actionCount - action;
        s.conditions = s.conditionCount ? d.conditions + condition : nullptr;
        s.actions = s.actionCount ? d.actions + action : nullptr;
        condition += s.conditionCount;
        action += s.actionCount;
    }
    int32_t cinematicAction = 0;
    for (int i = 0; i < d.cinematicCount; i++) {
        CinematicRecord& c = d.cinematics[i];
        if (c.actionCount < 0) c.actionCount = 0;
        if (c.actionCount > d.cinematicActionCount - cinematicAction)
            c.actionCount = d.cinematicActionCount - cinematicAction;
        c.actions = c.actionCount ? d.cinematicActions + cinematicAction : nullptr;
        cinematicAction += c.actionCount;
    }
    for (int i = 0; i < d.dialogCount; i++) {
        DialogRecord& g = d.dialogs[i];
        g.reserved[1] = 0;
        for (int k = 0; k < SCRIPT_KEST_SPEAKERS; k++) g.speakers[k + 1] = kKestSpeakers[k];
    }
}

void scriptbin_FreeLists(void) {
    ScriptData& d = sb.d;
    FreeList(d.scripts);
    FreeList(d.conditions);
    FreeList(d.actions);
    FreeList(d.cinematics);
    FreeList(d.cinematicActions);
    FreeList(d.dialogs);
    // A next map without script chunks must not walk these counts.
    d.scriptCount = d.conditionCount = d.actionCount = 0;
    d.cinematicCount = d.cinematicActionCount = d.dialogCount = 0;
    d.cinematicRunning = 0;
}

// ------------------------------------------------------------ records

void scriptbin_EncodeScript(const ScriptRecord* r, uint8_t out[BMS_SCRIPT_SIZE]) {
    memset(out, 0, BMS_SCRIPT_SIZE);
    memcpy(out, r->name, sizeof r->name);
    out[39] = 0;
    memcpy(out + 40, r->reserved, sizeof r->reserved);
    byteorder_PutU32(out + 52, r->flags);
    byteorder_PutU32(out + 56, (uint32_t)r->delay);
    byteorder_PutU32(out + 60, (uint32_t)r->countdown);
    byteorder_PutU32(out + 64, (uint32_t)r->conditionCount);
    byteorder_PutU32(out + 68, (uint32_t)r->actionCount);
    // 72 and 76: the references are rebuilt when read; written as 0.
}

void scriptbin_DecodeScript(const uint8_t* in, ScriptRecord* r) {
    *r = ScriptRecord{};
    memcpy(r->name, in, sizeof r->name);
    r->name[sizeof r->name - 1] = 0;
    memcpy(r->reserved, in + 40, sizeof r->reserved);
    r->flags = byteorder_GetU32(in + 52);
    r->delay = (int32_t)byteorder_GetU32(in + 56);
    r->countdown = (int32_t)byteorder_GetU32(in + 60);
    r->conditionCount = (int32_t)byteorder_GetU32(in + 64);
    r->actionCount = (int32_t)byteorder_GetU32(in + 68);
}

void scriptbin_EncodeCondition(const ScriptCondition* c, uint8_t out[BMS_CONDITION_SIZE]) {
    byteorder_PutU32(out, (uint32_t)c->kind);
    byteorder_PutU32(out + 4, (uint32_t)c->form);
    byteorder_PutU32(out + 8, c->flags);
    for (int i = 0; i < 4; i++) byteorder_PutU32(out + 12 + 4 * i, (uint32_t)c->p[i]);
    byteorder_PutU32(out + 28, c->unused);
}

void scriptbin_DecodeCondition(const uint8_t* in, ScriptCondition* c) {
    c->kind = (int32_t)byteorder_GetU32(in);
    c->form = (int32_t)byteorder_GetU32(in + 4);
    c->flags = byteorder_GetU32(in + 8);
    for (int i = 0; i < 4; i++) c->p[i] = (int32_t)byteorder_GetU32(in + 12 + 4 * i);
    c->unused = byteorder_GetU32(in + 28);
}

void scriptbin_EncodeAction(const ScriptAction* a, uint8_t out[BMS_ACTION_SIZE]) {
    byteorder_PutU32(out, (uint32_t)a->kind);
    byteorder_PutU32(out + 4, (uint32_t)a->form);
    byteorder_PutU32(out + 8, a->flags);
    for (int i = 0; i < 4; i++) byteorder_PutU32(out + 12 + 4 * i, (uint32_t)a->p[i]);
    uint32_t bits;
    memcpy(&bits, &a->time, 4);
    byteorder_PutU32(out + 28, bits);
}

void scriptbin_DecodeAction(const uint8_t* in, ScriptAction* a) {
    a->kind = (int32_t)byteorder_GetU32(in);
    a->form = (int32_t)byteorder_GetU32(in + 4);
    a->flags = byteorder_GetU32(in + 8);
    for (int i = 0; i < 4; i++) a->p[i] = (int32_t)byteorder_GetU32(in + 12 + 4 * i);
    uint32_t bits = byteorder_GetU32(in + 28);
    memcpy(&a->time, &bits, 4);
    // A time that is no number waits nothing rather than an undefined span.
    if (!std::isfinite(a->time)) a->time = 0.0f;
}

void scriptbin_EncodeCinematic(const CinematicRecord* c, uint8_t out[BMS_CINEMATIC_SIZE]) {
    memset(out, 0, BMS_CINEMATIC_SIZE);
    memcpy(out, c->name, sizeof c->name);
    out[31] = 0;
    byteorder_PutU32(out + 32, (uint32_t)c->id);
    byteorder_PutU32(out + 36, c->flags);
    byteorder_PutU32(out + 40, (uint32_t)c->actionCount);
}

void scriptbin_DecodeCinematic(const uint8_t* in, CinematicRecord* c) {
    *c = CinematicRecord{};
    memcpy(c->name, in, sizeof c->name);
    c->name[sizeof c->name - 1] = 0;
    c->id = (int32_t)byteorder_GetU32(in + 32);
    c->flags = byteorder_GetU32(in + 36);
    c->actionCount = (int32_t)byteorder_GetU32(in + 40);
}

void scriptbin_EncodeDialog(const DialogRecord* d, uint8_t out[BMS_DIALOG_SIZE]) {
    uint8_t* p = out;
    auto put = [&p](int32_t v) {
        byteorder_PutU32(p, (uint32_t)v);
        p += 4;
    };
    put(d->id);
    put(d->reserved[0]);
    put(d->reserved[1]);
    for (int j = 1; j < SCRIPT_DIALOG_VARIANTS; j++) put(d->speakers[j]);
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) put(d->texts[j]);
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) put(d->sounds[j]);
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) put(d->anims[j]);
}

void scriptbin_DecodeDialog(const uint8_t* in, DialogRecord* d) {
    *d = DialogRecord{};
    const uint8_t* p = in;
    auto get = [&p]() {
        int32_t v = (int32_t)byteorder_GetU32(p);
        p += 4;
        return v;
    };
    d->id = get();
    d->reserved[0] = get();
    d->reserved[1] = get();
    for (int j = 1; j < SCRIPT_DIALOG_VARIANTS; j++) d->speakers[j] = get();
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) d->texts[j] = get();
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) d->sounds[j] = get();
    for (int j = 0; j < SCRIPT_DIALOG_VARIANTS; j++) d->anims[j] = get();
}

void scriptbin_EncodePads(const PadRecord pads[SCRIPT_PADS], uint8_t out[BMS_PAD_SIZE]) {
    for (int i = 0; i < SCRIPT_PADS; i++) {
        const PadRecord& r = pads[i];
        const uint32_t w[8] = {r.flags,          (uint32_t)r.team, (uint32_t)r.tag,  (uint32_t)r.target,
                               (uint32_t)r.xMin, (uint32_t)r.xMax, (uint32_t)r.yMin, (uint32_t)r.yMax};
        for (int k = 0; k < 8; k++) byteorder_PutU32(out + i * 32 + k * 4, w[k]);
    }
}

void scriptbin_DecodePads(const uint8_t* in, PadRecord pads[SCRIPT_PADS]) {
    for (int i = 0; i < SCRIPT_PADS; i++) {
        const uint8_t* r = in + i * 32;
        PadRecord& p = pads[i];
        p.flags = byteorder_GetU32(r);
        p.team = (int32_t)byteorder_GetU32(r + 4);
        p.tag = (int32_t)byteorder_GetU32(r + 8);
        p.target = (int32_t)byteorder_GetU32(r + 12);
        p.xMin = (int32_t)byteorder_GetU32(r + 16);
        p.xMax = (int32_t)byteorder_GetU32(r + 20);
        p.yMin = (int32_t)byteorder_GetU32(r + 24);
        p.yMax = (int32_t)byteorder_GetU32(r + 28);
    }
}

/*
==============
scriptbin_TakeMapLists

The map reader has checked every script chunk against its counts and the
link sums against the lists; the records are decoded into the live lists.
==============
*/
void scriptbin_SetSoundList(const uint8_t* list, uint32_t size) {
    sb.soundList = list;
    sb.soundListSize = list ? size : 0;
}

int scriptbin_TakeMapLists(void) {
    scriptbin_FreeLists();
    uint32_t soundSize = 0;
    const uint8_t* sounds = bmsload_GetSoundList(&soundSize);
    scriptbin_SetSoundList(sounds, soundSize);
    if (bmsload_HasScriptChunk()) {
        const MapScriptCounts* c = bmsload_GetScriptCounts();
        if (!scriptbin_AllocLists((int)c->scripts, (int)c->conditions, (int)c->actions, (int)c->cinematics,
                                  (int)c->cinematicActions, (int)c->dialogs))
            return 0;
        ScriptData& d = sb.d;
        uint32_t size = 0;
        const uint8_t* b = bmsload_GetKeptChunk(BMSKEEP_SCRL, &size, nullptr);
        for (int i = 0; b && i < d.scriptCount && (uint32_t)(i + 1) * BMS_SCRIPT_SIZE <= size; i++)
            scriptbin_DecodeScript(b + i * BMS_SCRIPT_SIZE, &d.scripts[i]);
        b = bmsload_GetKeptChunk(BMSKEEP_SCRC, &size, nullptr);
        for (int i = 0; b && i < d.conditionCount && (uint32_t)(i + 1) * BMS_CONDITION_SIZE <= size; i++)
            scriptbin_DecodeCondition(b + i * BMS_CONDITION_SIZE, &d.conditions[i]);
        b = bmsload_GetKeptChunk(BMSKEEP_SCRA, &size, nullptr);
        for (int i = 0; b && i < d.actionCount && (uint32_t)(i + 1) * BMS_ACTION_SIZE <= size; i++)
            scriptbin_DecodeAction(b + i * BMS_ACTION_SIZE, &d.actions[i]);
        b = bmsload_GetKeptChunk(BMSKEEP_IGCL, &size, nullptr);
        for (int i = 0; b && i < d.cinematicCount && (uint32_t)(i + 1) * BMS_CINEMATIC_SIZE <= size; i++)
            scriptbin_DecodeCinematic(b + i * BMS_CINEMATIC_SIZE, &d.cinematics[i]);
        b = bmsload_GetKeptChunk(BMSKEEP_IGCA, &size, nullptr);
        for (int i = 0; b && i < d.cinematicActionCount && (uint32_t)(i + 1) * BMS_ACTION_SIZE <= size; i++)
            scriptbin_DecodeAction(b + i * BMS_ACTION_SIZE, &d.cinematicActions[i]);
        b = bmsload_GetKeptChunk(BMSKEEP_DLGS, &size, nullptr);
        for (int i = 0; b && i < d.dialogCount && (uint32_t)(i + 1) * BMS_DIALOG_SIZE <= size; i++)
            scriptbin_DecodeDialog(b + i * BMS_DIALOG_SIZE, &d.dialogs[i]);
        scriptbin_LinkLists();
    }
    uint32_t padSize = 0;
    const uint8_t* pads = bmsload_GetKeptChunk(BMSKEEP_PAD0, &padSize, nullptr);
    if (pads && padSize >= (uint32_t)BMS_PAD_SIZE) {
        scriptbin_DecodePads(pads, sb.d.pads);
        sb.d.padsFinal = 1;
    }
    return 1;
}

int scriptbin_EncodeLists(const uint8_t* lists[6], uint32_t counts[6], const uint8_t** pads) {
    FreeEncoded();
    const ScriptData& d = sb.d;
    const int32_t n[6] = {d.scriptCount,    d.conditionCount,       d.actionCount,
                          d.cinematicCount, d.cinematicActionCount, d.dialogCount};
    const int sizes[6] = {BMS_SCRIPT_SIZE,    BMS_CONDITION_SIZE,        BMS_ACTION_SIZE,
                          BMS_CINEMATIC_SIZE, BMS_CINEMATIC_ACTION_SIZE, BMS_DIALOG_SIZE};
    for (int k = 0; k < 6; k++) {
        counts[k] = (uint32_t)n[k];
        lists[k] = nullptr;
        if (n[k] == 0) continue;
        sb.encoded[k] = (uint8_t*)AllocList(n[k], sizes[k], "scriptbin.save");
        if (!sb.encoded[k]) {
            FreeEncoded();
            return 0;
        }
        lists[k] = sb.encoded[k];
    }
    for (int i = 0; i < d.scriptCount; i++) scriptbin_EncodeScript(&d.scripts[i], sb.encoded[0] + i * BMS_SCRIPT_SIZE);
    for (int i = 0; i < d.conditionCount; i++)
        scriptbin_EncodeCondition(&d.conditions[i], sb.encoded[1] + i * BMS_CONDITION_SIZE);
    for (int i = 0; i < d.actionCount; i++) scriptbin_EncodeAction(&d.actions[i], sb.encoded[2] + i * BMS_ACTION_SIZE);
    for (int i = 0; i < d.cinematicCount; i++)
        scriptbin_EncodeCinematic(&d.cinematics[i], sb.encoded[3] + i * BMS_CINEMATIC_SIZE);
    for (int i = 0; i < d.cinematicActionCount; i++)
        scriptbin_EncodeAction(&d.cinematicActions[i], sb.encoded[4] + i * BMS_ACTION_SIZE);
    for (int i = 0; i < d.dialogCount; i++) scriptbin_EncodeDialog(&d.dialogs[i], sb.encoded[5] + i * BMS_DIALOG_SIZE);
    scriptbin_EncodePads(d.pads, sb.pads);
    *pads = sb.pads;
    return 1;
}

namespace {

/*
The scripts' visit: what the runtime keeps that every peer keeps alike and
the map's chunks do not hold. The lists (scripts with their flags and
countdowns, cinematics, dialogues) and the pads come back from the saved
game's script chunks, which the map reader lays out; the tag counts and the
carried items are counted again from the objects at the mission's start.
What the teams and the tags were attacked by gathers over the whole
mission, from objects long dead too, so it is state of its own.
*/
void VisitScripts(StateVisit* v, ScriptData& d) {
    statevisit_Word(v, "roundRobin", &d.roundRobin);
    statevisit_Word(v, "triggerObject", &d.triggerObject);
    statevisit_Word(v, "hudReveal", &d.hudReveal);
    statevisit_Word(v, "teamAttackedBy", d.teamAttackedBy, 16);
    for (int t = 0; t < SCRIPT_TAGS; t++) {
        v->element = t;
        statevisit_Word(v, "tagAttackedBy", &d.tallies[t].attackedBy);
        statevisit_Other(v, "tagCount", &d.tallies[t].count, (int)sizeof d.tallies[t].count, STATE_DERIVED);
    }
    v->element = -1;
    statevisit_Word(v, "scriptWait", &d.scriptWait);
    statevisit_Word(v, "cinematicRunning", &d.cinematicRunning);
    statevisit_Word(v, "cinematicIndex", &d.cinematicIndex);
    statevisit_Word(v, "cinematicActionIndex", &d.cinematicActionIndex);
    statevisit_Word(v, "cinematicWait", &d.cinematicWait);
    // From the saved game's script and pad chunks.
    statevisit_Other(v, "lists", &d.scriptCount,
                     (int)(offsetof(ScriptData, tallies) - offsetof(ScriptData, scriptCount)), STATE_DERIVED);
    statevisit_Other(v, "padsFinal", &d.padsFinal, (int)sizeof d.padsFinal, STATE_DERIVED);
    statevisit_Other(v, "pads", d.pads, (int)sizeof d.pads, STATE_DERIVED);
    // Counted again from the objects.
    statevisit_Other(v, "items", d.items, (int)sizeof d.items, STATE_DERIVED);
    statevisit_Other(v, "itemCount", &d.itemCount, (int)sizeof d.itemCount, STATE_DERIVED);
}

// The chunk's words after the mission flags: the visit's.
constexpr uint32_t kVisitBytes = SCRIPT_STATE_SIZE - 4;

// Reads the visit's bytes into d; 0 when they do not fit or name what no
// mission holds.
int ReadScripts(const uint8_t* data, ScriptData* d) {
    StateVisit v = statevisit_Reader(data, data + kVisitBytes, nullptr);
    VisitScripts(&v, *d);
    if (v.bad || v.size != kVisitBytes) return 0;
    return d->triggerObject >= 0 && d->triggerObject <= DCBS_LAST_ALLOCATED_ID && d->hudReveal >= 0 &&
           d->hudReveal <= SCRIPT_HUD_REVEALS;
}

}  // namespace

uint32_t scriptbin_MeasureVisit(void) {
    ScriptData scratch{};
    StateVisit v = statevisit_Writer(nullptr);
    VisitScripts(&v, scratch);
    return (uint32_t)v.size;
}

void scriptbin_EncodeState(uint8_t out[SCRIPT_STATE_SIZE]) {
    byteorder_PutU32(out, mission_GetData()->missionFlags);
    StateVisit v = statevisit_Writer(out + 4);
    VisitScripts(&v, sb.d);
}

int scriptbin_DecodeState(uint32_t version, const uint8_t* data, uint32_t size) {
    if (!data || size < 4) return 0;
    if (version == SCRIPT_STATE_VERSION) {
        static ScriptData scratch;
        scratch = ScriptData{};
        if (size != (uint32_t)SCRIPT_STATE_SIZE || !ReadScripts(data + 4, &scratch)) return 0;
        memcpy(sb.saved.bytes, data, SCRIPT_STATE_SIZE);
        sb.saved.version = version;
        sb.saved.present = 1;
    } else if (size >= 16) {
        // Version 0: the round-robin counter, the trigger object and the HUD
        // reveal counter; a chunk of the flag word alone (older saved games)
        // restarts the runtime's words as a fresh mission does.
        int32_t trigger = (int32_t)byteorder_GetU32(data + 8);
        int32_t reveal = (int32_t)byteorder_GetU32(data + 12);
        if (trigger < 0 || trigger > DCBS_LAST_ALLOCATED_ID || reveal < 0 || reveal > SCRIPT_HUD_REVEALS) return 0;
        memcpy(sb.saved.bytes, data, 16);
        sb.saved.version = 0;
        sb.saved.present = 1;
    }
    mission_SetMissionFlags(byteorder_GetU32(data));
    return 1;
}

void scriptbin_VisitState(StateVisit* v) {
    statevisit_HashLine(v, "scripts", 0);
    VisitScripts(v, sb.d);
}

void scriptbin_VisitForTest(StateVisit* v) { VisitScripts(v, sb.d); }

// ------------------------------------------------------------ small services

const char* scriptbin_GetSoundFile(int soundID) {
    uint32_t size = sb.soundListSize;
    const uint8_t* list = sb.soundList;
    if (!list || soundID == 0) return nullptr;
    int count = bmsformat_CountIdTextList(list, size);
    if (count > SCRIPT_SOUNDS) count = SCRIPT_SOUNDS;
    for (int i = 0; i < count; i++) {
        uint32_t id = 0;
        const char* path = nullptr;
        if (bmsformat_GetIdTextEntry(list, size, i, &id, &path) && (int32_t)id == soundID) return path;
    }
    return nullptr;
}

void scriptbin_NoteAttack(DCB* attacker, DCB* victim) {
    if (!attacker || !victim || !attacker->extra || !victim->extra) return;
    if (attacker->extra->team < 32) victim->extra->attackedBy |= 1u << attacker->extra->team;
}

uint32_t scriptbin_GetChecksum(void) { return 0; }

void scriptbin_NoteTriggerDCB(DCB* source, DCB* target, int spellID) {
    (void)source;
    if (target && (spellID == 87 || spellID == 166 || spellID == 167 || spellID == 168))
        sb.d.triggerObject = target->id;
}

// ------------------------------------------------------------ mission life

void scriptbin_ResetPads(void) {
    sb.d.padsFinal = 0;
    sb.saved.present = 0;
    // The flags of the last mission would make peers and replays that did
    // not play it decide otherwise; a saved game brings its own.
    mission_SetMissionFlags(0);
}

void scriptbin_SimEntries(SimImports* imports) {
    // The spells the simulation applies name the trigger object.
    imports->spellApplied = scriptbin_NoteTriggerDCB;
    // A sound marker plays its sound from the mission's sound list.
    imports->soundFile = scriptbin_GetSoundFile;
    // What the simulation does differently in a cinematic follows the
    // scripts' own cinematic, which runs in the same frames on every machine
    // with or without an interface, not this machine's view of it.
    imports->inCinematic = scriptbin_IsCinematicRunning;
}

void scriptbin_StartMission(void) {
    ScriptData& d = sb.d;
    d.roundRobin = 0;
    memset(d.tallies, 0, sizeof d.tallies);
    memset(sb.countedNot, 0, sizeof sb.countedNot);
    memset(d.teamAttackedBy, 0, sizeof d.teamAttackedBy);
    scriptbin_RecountTags();
    scriptbin_BuildPads();
    d.triggerObject = 0;
    d.scriptWait = 0;
    d.cinematicRunning = 0;
    d.cinematicWait = 0;
    d.hudReveal = 0;
    // A saved game goes on where it was saved (its words were checked as
    // the chunk was read); the counts above stay, being counted from the
    // objects.
    if (sb.saved.present && sb.saved.version == SCRIPT_STATE_VERSION) {
        ReadScripts(sb.saved.bytes + 4, &d);
    } else if (sb.saved.present) {
        d.roundRobin = (int32_t)byteorder_GetU32(sb.saved.bytes + 4);
        d.triggerObject = (int32_t)byteorder_GetU32(sb.saved.bytes + 8);
        d.hudReveal = (int32_t)byteorder_GetU32(sb.saved.bytes + 12);
    }
    sb.saved.present = 0;
    scriptbin_Ui(SCRIPTUI_MISSION_START, 0, 0, 0, 0, 0, 0.0f, nullptr);
    sb.uiCount = 0;
    sb.sourceScript = -1;
    // The running check of the main loop and saved games is this one.
    MainGameOps ops = *gameloop_GetOps();
    ops.cinematicRunning = scriptbin_IsCinematicRunning;
    gameloop_SetOps(&ops);
}

void scriptbin_EndMission(void) {
    scriptbin_FreeLists();
    scriptbin_SetSoundList(nullptr, 0);
    FreeEncoded();
    sb.d.padsFinal = 0;
}

namespace {

// The walks over the units and buildings wait on memory: each object's
// record and up to three lines of its state block (tags and team, items,
// attacked-by), far apart. They are asked for a few objects ahead, the
// record twice as far, so that they arrive while earlier objects are
// counted. Only what the walk itself reads is asked for.
constexpr int kPrefetchAhead = 4;
template <bool Tallied>
inline void PrefetchAhead(const DCB* slots, int i, int end) {
    if (i + 2 * kPrefetchAhead < end) __builtin_prefetch(&slots[i + 2 * kPrefetchAhead]);
    if (i + kPrefetchAhead < end) {
        if (const DCBExtra* a = slots[i + kPrefetchAhead].extra) {
            __builtin_prefetch(a->scriptTags);
            if (Tallied) {
                __builtin_prefetch(a->items);
                __builtin_prefetch(&a->attackedBy);
            }
        }
    }
}

constexpr uint32_t kNotCounted = 0xFFFFFFFFu;

// The slot's counted word for these four tags: a tag of 128 or more, which
// no count has, becomes 0xFF.
inline uint32_t CountedTags(const uint8_t tags[4]) {
    uint32_t w;
    memcpy(&w, tags, sizeof w);
    uint32_t high = w & 0x80808080u;
    return w | high | (high - (high >> 7));
}

inline void CountTags(GroupTally* tallies, uint32_t word, int32_t step) {
    for (int k = 0; k < 4; k++, word >>= 8)
        if ((word & 0xFF) != 0xFF) tallies[word & 0xFF].count += step;
}

}  // namespace

/*
==============
scriptbin_RecountTags

Members and attackers of every tag, the teams' attacked-by words and the
carried items, from the live units and buildings.
==============
*/
void scriptbin_RecountTags(void) {
    static_assert(SCRIPT_TAGS == 128, "the counted words mark tags of 128 and above");
    ScriptData& d = sb.d;
    d.itemCount = 0;
    // The counts change only by the slots whose tags or life changed since
    // the last recount; when most did, they are counted afresh, which is
    // then less work. Either way the sums are those of a fresh count.
    uint32_t now[DCBS_UNITS_AND_BUILDINGS];
    int changed = 0;
    DCB* slots = dcbs_GetData()->slots;
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
        PrefetchAhead<true>(slots, i, DCBS_UNITS_AND_BUILDINGS);
        DCB& r = slots[i];
        bool live = r.kind != 0 && !(r.flags & DCBF_DYING) && r.extra;
        now[i] = live ? CountedTags(r.extra->scriptTags) : kNotCounted;
        changed += now[i] != ~sb.countedNot[i];
        if (!live) continue;
        // The attackers gather over the mission: an object never attacked
        // adds nothing.
        if (uint32_t bits = r.extra->attackedBy) {
            for (uint8_t t : r.extra->scriptTags)
                if (t < SCRIPT_TAGS) d.tallies[t].attackedBy |= bits;
            if (r.extra->team < 16) d.teamAttackedBy[r.extra->team] |= bits;
        }
        for (Equipment* item : r.extra->items) {
            if (!item || item->id == 1 || d.itemCount >= SCRIPT_ITEM_TALLIES) continue;
            ItemTally& e = d.items[d.itemCount++];
            e.item = item->id;
            e.object = r.id;
            e.team = r.extra->team;
            memcpy(e.tags, r.extra->scriptTags, 4);
        }
    }
    if (changed == 0) return;
    if (2 * changed > DCBS_UNITS_AND_BUILDINGS) {
        for (GroupTally& t : d.tallies) t.count = 0;
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) CountTags(d.tallies, now[i], 1);
    } else {
        for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
            if (now[i] == ~sb.countedNot[i]) continue;
            CountTags(d.tallies, ~sb.countedNot[i], -1);
            CountTags(d.tallies, now[i], 1);
        }
    }
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) sb.countedNot[i] = ~now[i];
}

void scriptbin_BuildPads(void) {
    ScriptData& d = sb.d;
    if (d.padsFinal) return;
    for (PadRecord& p : d.pads) {
        p = PadRecord{};
        p.xMin = p.yMin = kPadEmpty;
        p.xMax = p.yMax = kPadEmptyMax;
    }
    DCB* markers = dcbs_GetPartitionStart(OBJDEF_TYPE_MARKER);
    for (int i = 0; markers && i < DCBS_MARKERS; i++) {
        const DCB& r = markers[i];
        if (r.kind == 0 || !r.def || r.def->id != kPadMarkerDef || !r.extra) continue;
        int pad = r.extra->scriptTags[0];
        if (pad <= 0 || pad >= SCRIPT_PADS) continue;
        PadRecord& p = d.pads[pad];
        if (r.x < p.xMin) p.xMin = r.x;
        if (r.x > p.xMax) p.xMax = r.x;
        if (r.y < p.yMin) p.yMin = r.y;
        if (r.y > p.yMax) p.yMax = r.y;
    }
    d.padsFinal = 1;
}

namespace {

// The units a pad pass may take, found once for the whole pass, with three
// indexes into them, each made when a pad first needs it: by team, by tag
// and by cell column before any teleport. A pad walks the shortest list that
// holds every unit it could take, in slot order, and checks each unit as a
// full scan would (live fields), so the result is the scan's. Teams and tags
// do not change during the pass and units only move by a teleport pad;
// after a teleport the columns are no longer used for the rest of the pass.
constexpr int kPadColumns = 1024;
constexpr int kPadTagValues = 256;
struct PadPass {
    DCB* units[DCBS_OBJECTS];
    uint8_t team[DCBS_OBJECTS];
    uint8_t tags[DCBS_OBJECTS][4];  // each tag once, 0 for none
    uint16_t column[DCBS_OBJECTS];
    int count;
    bool tagsMade, columnsMade;
    // A team's list is made when a pad first asks for it: few teams are
    // asked, and one pass per team does not wait on shared counters as a
    // counting sort over a handful of keys does.
    uint16_t teamMade;  // bit per team
    uint16_t teamStart[TEAM_COUNT], teamCount[TEAM_COUNT];
    uint16_t teamsUsed;                 // of byTeam
    uint16_t byTeam[DCBS_OBJECTS + 1];  // one more for the pass's last trial store
    uint16_t tagStart[kPadTagValues + 1];
    uint16_t byTag[4 * DCBS_OBJECTS];
    uint16_t columnStart[kPadColumns + 1];
    uint16_t byColumn[DCBS_OBJECTS];
    uint16_t picked[DCBS_OBJECTS];
};
PadPass padPass;

int PadColumn(int32_t x) {
    int32_t c = x >> 16;
    return c < 0 ? 0 : c >= kPadColumns ? kPadColumns - 1 : (int)c;
}

void GatherPadUnits(PadPass& pp) {
    pp.count = 0;
    pp.tagsMade = pp.columnsMade = false;
    pp.teamMade = 0;
    pp.teamsUsed = 0;
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (int i = 0; units && i < DCBS_OBJECTS; i++) {
        PrefetchAhead<false>(units, i, DCBS_OBJECTS);
        DCB& r = units[i];
        if (r.kind == 0 || (r.flags & kExcludedFromPads) || !r.extra || !r.def) continue;
        int n = pp.count++;
        pp.units[n] = &r;
        pp.team[n] = r.extra->team;
        const uint8_t* t = r.extra->scriptTags;
        pp.tags[n][0] = t[0];
        pp.tags[n][1] = t[1] != t[0] ? t[1] : 0;
        pp.tags[n][2] = t[2] != t[0] && t[2] != t[1] ? t[2] : 0;
        pp.tags[n][3] = t[3] != t[0] && t[3] != t[1] && t[3] != t[2] ? t[3] : 0;
    }
}

// Counting sorts: slot order is kept inside each key.
template <int Keys, typename K>
void MakeIndex(const PadPass& pp, uint16_t* start, uint16_t* out, K keysOf) {
    uint16_t next[Keys + 1] = {};
    for (int i = 0; i < pp.count; i++) keysOf(i, [&](int key) { next[key + 1]++; });
    for (int k = 0; k < Keys; k++) next[k + 1] += next[k];
    memcpy(start, next, sizeof next);
    for (int i = 0; i < pp.count; i++) keysOf(i, [&](int key) { out[next[key]++] = (uint16_t)i; });
}

// The units of one team, in slot order: every unit has one team, so the
// lists of all teams fit in byTeam together.
void MakeTeam(PadPass& pp, int team) {
    uint16_t* out = pp.byTeam + pp.teamsUsed;
    int n = 0;
    for (int i = 0; i < pp.count; i++) {
        out[n] = (uint16_t)i;  // kept only when it is the team's
        n += pp.team[i] == team;
    }
    pp.teamStart[team] = pp.teamsUsed;
    pp.teamCount[team] = (uint16_t)n;
    pp.teamsUsed = (uint16_t)(pp.teamsUsed + n);
    pp.teamMade = (uint16_t)(pp.teamMade | 1u << team);
}
void MakeTags(PadPass& pp) {
    MakeIndex<kPadTagValues>(pp, pp.tagStart, pp.byTag, [&](int i, auto put) {
        for (uint8_t t : pp.tags[i])
            if (t != 0) put(t);
    });
    pp.tagsMade = true;
}
// Made before any teleport of the pass, so a unit still to be taken stands
// where it stood at the pass's start; one that an exit pad removed is passed
// over whatever its column.
void MakeColumns(PadPass& pp) {
    for (int i = 0; i < pp.count; i++) pp.column[i] = (uint16_t)PadColumn(pp.units[i]->x);
    MakeIndex<kPadColumns>(pp, pp.columnStart, pp.byColumn, [&](int i, auto put) { put(pp.column[i]); });
    pp.columnsMade = true;
}

// The units pad p may take, as indexes in slot order into pp.units; the
// count. Null list: every unit.
const uint16_t* PadCandidates(PadPass& pp, const PadRecord& p, bool columnsValid, int* count) {
    const uint16_t* best = nullptr;
    int bestCount = pp.count;
    // A team outside the table's has no list: the full one covers a unit
    // whose own team is outside it too.
    if (p.team > 0 && p.team < TEAM_COUNT) {
        if (!(pp.teamMade & 1u << p.team)) MakeTeam(pp, p.team);
        if (pp.teamCount[p.team] < bestCount) {
            best = pp.byTeam + pp.teamStart[p.team];
            bestCount = pp.teamCount[p.team];
        }
    }
    if (p.tag != 0) {
        if (p.tag < 1 || p.tag >= kPadTagValues) {
            *count = 0;  // no 8-bit tag equals it
            return pp.picked;
        }
        if (!pp.tagsMade) MakeTags(pp);
        if (pp.tagStart[p.tag + 1] - pp.tagStart[p.tag] < bestCount) {
            best = pp.byTag + pp.tagStart[p.tag];
            bestCount = pp.tagStart[p.tag + 1] - pp.tagStart[p.tag];
        }
    }
    if (p.xMin > p.xMax) {
        *count = 0;  // an empty pad holds nothing
        return pp.picked;
    }
    if (columnsValid && bestCount > 0) {
        if (!pp.columnsMade) MakeColumns(pp);
        int from = pp.columnStart[PadColumn(p.xMin)], to = pp.columnStart[PadColumn(p.xMax) + 1];
        if (to - from < bestCount) {
            int n = to - from;
            memcpy(pp.picked, pp.byColumn + from, (size_t)n * sizeof pp.picked[0]);
            std::sort(pp.picked, pp.picked + n);
            *count = n;
            return pp.picked;
        }
    }
    *count = bestCount;
    return best;
}

}  // namespace

void scriptbin_UpdatePads(void) {
    ScriptData& d = sb.d;
    PadPass& pp = padPass;
    bool gathered = false, columnsValid = true;
    for (int pad = 0; pad < SCRIPT_PADS; pad++) {
        const PadRecord& p = d.pads[pad];
        if (!(p.flags & (PAD_EXIT | PAD_TELEPORT)) || (p.flags & PAD_DISABLED)) continue;
        if (!gathered) {
            GatherPadUnits(pp);
            gathered = true;
        }
        int count = 0;
        const uint16_t* list = PadCandidates(pp, p, columnsValid, &count);
        for (int n = 0; n < count; n++) {
            DCB& r = *pp.units[list ? list[n] : n];
            // A unit that an earlier pad removed is passed over.
            if (r.kind == 0 || (r.flags & kExcludedFromPads) || !r.extra || !r.def) continue;
            if (p.team != 0 && p.team != r.extra->team) continue;
            if (p.tag != 0 && !scriptbin_HasTag(&r, p.tag)) continue;
            if (!scriptbin_PadHolds(p, r)) continue;
            if (p.flags & PAD_EXIT) {
                if (r.extra->ownerID == 0 && r.def->unit_type != UNITTYPE_KEST && r.def->unit_type != UNITTYPE_KNIGHT) {
                    scriptbin_Trace("pad %d %d exit %d", gameframe_Get(), pad, r.id);
                    scriptbin_ExitUnit(&r);
                }
            } else if (DCB* target = scriptbin_Object(p.target)) {
                scriptbin_Trace("pad %d %d teleport %d", gameframe_Get(), pad, r.id);
                dcbs_TeleportDCB(&r, target->x >> 16, target->y >> 16);
                columnsValid = false;
            }
        }
    }
}

void scriptbin_ExitUnit(DCB* object) {
    if (!object || object->kind == 0 || !object->extra) return;
    int team = object->extra->team;
    TeamRecord* t = teammgr_GetTeam(team);
    if (!t) return;
    t->exitCounter += 1;
    char name[DCBS_NAME + 1];
    str_SafeCopy(name, dcbs_GetDCBName(object->id), sizeof name);
    char counter[16], goal[16];
    snprintf(counter, sizeof counter, "%d", t->exitCounter);
    snprintf(goal, sizeof goal, "%d", t->exitGoal > t->exitCounter ? t->exitGoal : t->exitCounter);
    char text[256];
    str_FormatPositional(text, sizeof text, text_GetText(kTextExit), 3, name, counter, goal);
    scriptbin_Ui(SCRIPTUI_MESSAGE, 6, team, 0, 0, 0, 0.0f, text);
    scriptbin_Ui(SCRIPTUI_ANNOUNCEMENT, 0, 1, 0, 0, 0, 0.0f, text);
    // A unit of the player's own faction is kept for the next story mission.
    int player = -1;
    for (int i = 0; i < 16 && player < 0; i++) {
        const TeamRecord* r = teammgr_GetTeam(i);
        if (r && r->assigned && (r->attributes & TEAM_ATTR_PLAYABLE)) player = i;
    }
    if (player >= 0 && team == player && object->def &&
        object->def->mega_faction == teammgr_GetTeam(player)->megaFaction)
        mission_RosterAddUnit(object);
    dcbs_RemoveDCB(object);
}

// ------------------------------------------------------------ evaluation

void scriptbin_RunScriptActions(int index) {
    ScriptData& d = sb.d;
    if (index < 0 || index >= d.scriptCount) return;
    ScriptRecord& s = d.scripts[index];
    int32_t savedScript = sb.sourceScript, savedCinematic = sb.sourceCinematic;
    int32_t savedWait = d.scriptWait;
    d.scriptWait = 0;
    for (int i = 0; i < s.actionCount; i++) {
        scriptbin_SetSource(index, 0);
        scriptbin_ExecuteAction(&s.actions[i]);
        // An action may have freed the lists (a mission that ended).
        if (index >= d.scriptCount) return;
    }
    if (d.scriptWait != 0) {
        s.flags &= ~SCRIPT_EXECUTED;
        s.countdown = d.scriptWait;
        s.flags |= SCRIPT_WAITING;
        scriptbin_Trace("script %d %d waiting %d", gameframe_Get(), index, d.scriptWait);
    }
    d.scriptWait = savedWait;
    scriptbin_SetSource(savedScript, savedCinematic);
}

// A script whose delay has run out (or was 0): executed, then its actions,
// unless it was only waiting for a voice to end.
void scriptbin_Fire(int index) {
    ScriptRecord& s = sb.d.scripts[index];
    s.flags |= SCRIPT_EXECUTED;
    if (s.flags & SCRIPT_WAITING) {
        s.flags &= ~SCRIPT_WAITING;
        scriptbin_Trace("script %d %d executed", gameframe_Get(), index);
        return;
    }
    scriptbin_Trace("script %d %d executed", gameframe_Get(), index);
    if (!(s.flags & SCRIPT_ACTIONS_MUTED)) scriptbin_RunScriptActions(index);
}

void scriptbin_Trigger(int index) {
    ScriptRecord& s = sb.d.scripts[index];
    s.flags |= SCRIPT_TRIGGERED;
    s.countdown = s.delay;
    scriptbin_Trace("script %d %d triggered", gameframe_Get(), index);
    if (s.delay == 0) scriptbin_Fire(index);
}

int scriptbin_EvaluateScript(const ScriptRecord& s) {
    if (s.conditionCount <= 0 || !s.conditions) return 1;
    int result = scriptbin_EvaluateCondition(&s.conditions[0]);
    for (int i = 1; i < s.conditionCount; i++) {
        int v = scriptbin_EvaluateCondition(&s.conditions[i]);
        uint32_t join = s.conditions[i - 1].flags;
        if (join & SCRIPT_COND_OR)
            result = result | v;
        else if (join & SCRIPT_COND_XOR)
            result = result ^ v;
        else
            result = result & v;
    }
    return result;
}

void scriptbin_Update(void) {
    ScriptData& d = sb.d;
    int32_t frame = gameframe_Get();
    if ((frame & 127) == 127) scriptbin_UpdatePads();
    if (d.scriptCount == 0 || d.cinematicRunning) return;
    if (frame % SCRIPT_FRAMES_PER_SECOND == 0) {
        for (int i = 0; i < d.scriptCount; i++) {
            ScriptRecord& s = d.scripts[i];
            if (s.countdown <= 0 || !(s.flags & SCRIPT_TRIGGERED)) continue;
            if (--s.countdown == 0) scriptbin_Fire(i);
            if (d.scriptCount == 0) return;
        }
        scriptbin_RecountTags();
    }
    int index = (int)((uint32_t)d.roundRobin % (uint32_t)d.scriptCount);
    const ScriptRecord& s = d.scripts[index];
    if (!(s.flags & (SCRIPT_TRIGGERED | SCRIPT_EXECUTED | SCRIPT_CONDITIONS_MUTED | SCRIPT_DISABLED)) &&
        scriptbin_EvaluateScript(s))
        scriptbin_Trigger(index);
    d.roundRobin += 1;
}

// ------------------------------------------------------------ script actions of kind 6

void scriptbin_ScriptAction(int form, int index) {
    ScriptData& d = sb.d;
    if (index < 0 || index >= d.scriptCount) return;
    ScriptRecord& s = d.scripts[index];
    int32_t frame = gameframe_Get();
    switch (form) {
    case 1:
        s.countdown = 0;
        s.flags &= ~(SCRIPT_TRIGGERED | SCRIPT_EXECUTED);
        scriptbin_Trace("script %d %d cleared", frame, index);
        break;
    case 2:
        if (!(s.flags & SCRIPT_TRIGGERED)) scriptbin_Trigger(index);
        break;
    case 3:
        if (!(s.flags & SCRIPT_EXECUTED)) {
            s.flags |= SCRIPT_TRIGGERED;
            scriptbin_Fire(index);
        }
        break;
    case 4:
        s.flags &= ~SCRIPT_DISABLED;
        scriptbin_Trace("script %d %d enabled", frame, index);
        break;
    case 5:
        s.flags |= SCRIPT_DISABLED;
        scriptbin_Trace("script %d %d disabled", frame, index);
        break;
    default: break;
    }
}
