// In-game cinematics and dialogue (see scriptbin.h).
//
// A cinematic plays its action list inside the simulation, pausing a number
// of frames after the actions that ask for it; the scripts stand still
// meanwhile. Cut short (skipped, or replaced by another), it still runs the
// actions that change the mission's state, so a skipped cinematic leaves
// the mission as a watched one would.
#include <cstdio>
#include <cstring>

#include "game/play/gameframe.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/scriptbinint.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsitem.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"

namespace {

// The cinematic that runs, or null.
const CinematicRecord* Running(void) {
    const ScriptData* d = scriptbin_Data();
    if (!d->cinematicRunning || d->cinematicIndex < 0 || d->cinematicIndex >= d->cinematicCount) return nullptr;
    return &d->cinematics[d->cinematicIndex];
}

// Runs one action of the cinematic; its wait (frames) follows.
void RunOne(const CinematicRecord* c, const ScriptAction* a) {
    ScriptData* d = scriptbin_Data();
    d->cinematicWait = 0;
    scriptbin_SetSource(-1, c->id);
    scriptbin_ExecuteAction(a);
    if (a->flags & SCRIPT_ACTION_WAIT) {
        if (d->cinematicWait == 0) d->cinematicWait = (int32_t)(a->time * SCRIPT_FRAMES_PER_SECOND);
    } else {
        d->cinematicWait = 0;
    }
    scriptbin_SetSource(-1, 0);
}

}  // namespace

int scriptbin_IsStateAction(int kind, int form) {
    switch (kind) {
    case 1:
    case 2:
    case 5:
    case 8:
    case 9:
    case 13: return 1;
    case 3: return (form >= 1 && form <= 3) || (form >= 13 && form <= 15) || (form >= 18 && form <= 24);
    case 4:
        return (form >= 1 && form <= 3) || (form >= 13 && form <= 15) || (form >= 19 && form <= 24) ||
               (form >= 29 && form <= 34);
    case 7: return form >= 7 && form <= 11;
    case 14: return form == 1 || form == 2 || form == 4 || form == 5;
    default: return 0;
    }
}

int scriptbin_IsCinematicRunning(void) { return scriptbin_Data()->cinematicRunning; }

void scriptbin_StartCinematic(int id) {
    scriptbin_EndCinematic();
    ScriptData* d = scriptbin_Data();
    int index = -1;
    for (int i = 0; i < d->cinematicCount; i++)
        if (d->cinematics[i].id == id) {
            index = i;
            break;
        }
    if (index < 0 || d->cinematics[index].actionCount <= 0 || !d->cinematics[index].actions) return;
    const CinematicRecord* c = &d->cinematics[index];
    scriptbin_Ui(SCRIPTUI_BEGIN_CINEMATIC, id, 0, 0, 0, 0, 0.0f, nullptr);
    d->cinematicRunning = 1;
    d->cinematicIndex = index;
    d->cinematicActionIndex = 0;
    scriptbin_Trace("cinematic %d %d start", gameframe_Get(), id);
    // The caller's source comes back after the first action.
    RunOne(c, &c->actions[0]);
    // The other sounds step back while the cinematic plays (what this
    // machine hears only); its end brings them back.
    playimports_Get()->duckSounds(1);
}

void scriptbin_UpdateCinematic(void) {
    ScriptData* d = scriptbin_Data();
    const CinematicRecord* c = Running();
    if (!c) return;
    if (d->cinematicWait > 0) {
        d->cinematicWait -= 1;
        if (d->cinematicWait != 0) return;
    }
    for (;;) {
        d->cinematicActionIndex += 1;
        if (d->cinematicActionIndex >= c->actionCount) {
            scriptbin_EndCinematic();
            return;
        }
        const ScriptAction* a = &c->actions[d->cinematicActionIndex];
        d->cinematicWait = 0;
        scriptbin_SetSource(-1, c->id);
        scriptbin_ExecuteAction(a);
        scriptbin_SetSource(-1, 0);
        // The action may have started another cinematic, or ended this one.
        if (Running() != c) return;
        if (a->flags & SCRIPT_ACTION_WAIT) {
            if (d->cinematicWait != 0) return;
            d->cinematicWait = (int32_t)(a->time * SCRIPT_FRAMES_PER_SECOND);
            if (d->cinematicWait != 0) return;
        } else {
            d->cinematicWait = 0;
        }
    }
}

void scriptbin_SkipCinematic(void) {
    const CinematicRecord* c = Running();
    if (!c || (c->flags & CINEMATIC_NO_SKIP)) return;
    scriptbin_Trace("cinematic %d %d skip", gameframe_Get(), c->id);
    scriptbin_EndCinematic();
}

void scriptbin_EndCinematic(void) {
    ScriptData* d = scriptbin_Data();
    const CinematicRecord* c = Running();
    if (!c) {
        d->cinematicRunning = 0;
        return;
    }
    // Marked as ended first: a state action that starts a cinematic starts
    // it after this one, not inside it.
    int32_t id = c->id;
    int32_t next = d->cinematicActionIndex + 1;
    d->cinematicRunning = 0;
    for (int i = next; i < c->actionCount; i++) {
        const ScriptAction* a = &c->actions[i];
        if (!scriptbin_IsStateAction(a->kind, a->form) && !(a->flags & SCRIPT_ACTION_ALWAYS)) continue;
        if (a->kind == 11 && a->form == 1) continue;  // never a cinematic from an ending one
        RunOne(c, a);
        if (d->cinematicCount == 0) break;  // the lists went with the mission
    }
    DCB* slots = dcbs_GetData()->slots;
    for (int i = 0; i < DCBS_EXTRA_SLOTS; i++) {
        DCB& r = slots[i];
        if (r.kind == 0 || !r.extra) continue;
        if (r.kind == OBJDEF_TYPE_OBJECT) {
            r.extra->actionCountdown = 0;
            // Equipment a cinematic changed goes back to the definition's.
            if (r.flags & DCBF_CINEMATIC_EQUIP) {
                scriptbin_SetEquipmentSet(r.id, 1, 0, 0);
                scriptbin_SetEquipmentSet(r.id, 2, 0, 0);
            }
        }
        r.flags &= ~(0x80000000u | DCBF_CINEMATIC_EQUIP | DCBF_HELD);
    }
    scriptbin_Trace("cinematic %d %d end", gameframe_Get(), id);
    scriptbin_Ui(SCRIPTUI_END_CINEMATIC, id, 0, 0, 0, 0, 0.0f, nullptr);
    playimports_Get()->duckSounds(0);
}

int scriptbin_StartsWithCinematic(void) {
    const ScriptData* d = scriptbin_Data();
    if (d->cinematicCount < 1 || d->scriptCount < 1) return 0;
    const ScriptRecord& s = d->scripts[0];
    if (s.conditionCount != 0 || (s.flags & (SCRIPT_DISABLED | SCRIPT_EXECUTED)) || s.actionCount < 1 || !s.actions)
        return 0;
    const ScriptAction& a = s.actions[0];
    if (a.kind != 11 || a.form != 1) return 0;
    for (int i = 0; i < d->cinematicCount; i++)
        if (d->cinematics[i].id == a.p[0]) return 1;
    return 0;
}

int scriptbin_PlayVoice(const char* path) {
    char full[600];
    str_SafeSprintf(full, sizeof full, "audio\\%s", path);
    // The voices are stored as MP3 whatever the list says.
    char* dot = strrchr(full, '.');
    char* slash = strrchr(full, '\\');
    if (dot && (!slash || dot > slash)) *dot = 0;
    str_SafeCat(full, ".mp3", sizeof full);
    scriptbin_Ui(SCRIPTUI_VOICE, 0, 0, 0, 0, 0, 0.0f, full);
    double seconds = playimports_Get()->soundLength(full);
    if (!(seconds > 0.0) || seconds > 3600.0) return 0;
    return (int)(seconds + 0.99);
}

void scriptbin_PlayDialogue(const ScriptAction* a) {
    ScriptData* d = scriptbin_Data();
    DCB* speaker = scriptbin_Object(a->p[0]);
    const DialogRecord* g = nullptr;
    for (int i = 0; i < d->dialogCount; i++)
        if (d->dialogs[i].id == a->p[1]) {
            g = &d->dialogs[i];
            break;
        }
    if (!speaker || !g) return;
    int j = 0;
    for (int k = 1; k < SCRIPT_DIALOG_VARIANTS; k++)
        if (speaker->def && g->speakers[k] == speaker->def->id) {
            j = k;
            break;
        }
    int textID = g->texts[j] ? g->texts[j] : g->texts[0];
    // The wait is measured in the map's own text, the same on every
    // machine; the language only changes what is shown.
    const char* text = textID ? mission_GetString(textID) : nullptr;
    int textSeconds = text ? (int)strlen(text) / 10 + 1 : 0;
    int soundID = g->sounds[j] ? g->sounds[j] : g->sounds[0];
    int soundSeconds = -1;
    if (const char* path = soundID ? scriptbin_GetSoundFile(soundID) : nullptr)
        soundSeconds = scriptbin_PlayVoice(path);
    int32_t w = d->cinematicWait;
    if (a->time != 0.0f)
        w = (int32_t)(a->time * SCRIPT_FRAMES_PER_SECOND);
    else if (soundSeconds >= 0)
        w = soundSeconds * SCRIPT_FRAMES_PER_SECOND;
    else if (text)
        w = textSeconds * SCRIPT_FRAMES_PER_SECOND;
    d->cinematicWait = w;
    scriptbin_Trace("dialogue %d %d speaker=%d variant=%d text=%d wait=%d", gameframe_Get(), g->id, speaker->id, j,
                    text ? textID : 0, w);
    if (text) scriptbin_Ui(SCRIPTUI_SUBTITLE, w, textID, speaker->id, j, 0, 0.0f, text);
    if (w != 0) {
        int anim = g->anims[j] ? g->anims[j] : g->anims[0];
        if (anim)
            if (const char* name = mission_GetAnimName(anim)) dcbs_PlayScriptAnimation(speaker, name, w);
    }
    if (a->p[2] != 0) dcbs_SetSelectMode(speaker, 1);
}
