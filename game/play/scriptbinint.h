// What the parts of the script runtime share: scriptbin.cpp (lists,
// evaluation, pads), scriptbinact.cpp (conditions and actions) and
// scriptbinigc.cpp (cinematics and dialogue).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "game/play/scriptbin.h"
#include "game/sim/dcbs.h"

ScriptData* scriptbin_Data(void);
void scriptbin_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
int scriptbin_IsTracing(void);
void scriptbin_TraceAction(const ScriptAction* action);
// The action being run belongs to script index (>= 0) or else to cinematic id.
void scriptbin_SetSource(int32_t script, int32_t cinematic);
void scriptbin_Ui(int32_t op, int32_t v0, int32_t v1, int32_t v2, int32_t v3, int32_t v4, float time, const char* text);
// The in-use object with this id, or null.
DCB* scriptbin_Object(int32_t id);
// Whether one of the object's four tags is this one. Inline: the pad
// conditions and passes ask it of every unit.
inline int scriptbin_HasTag(const DCB* object, int tag) {
    if (!object->extra) return 0;
    for (uint8_t t : object->extra->scriptTags)
        if (t == tag) return 1;
    return 0;
}
inline int scriptbin_PadHolds(const PadRecord& pad, const DCB& object) {
    return pad.xMin <= object.x && object.x <= pad.xMax && pad.yMin <= object.y && object.y <= pad.yMax;
}
void scriptbin_ScriptAction(int form, int index);
// A voice of the sound list (action 10.1, dialogue): played through the
// interface; its length in whole seconds, rounded up (0 when none).
int scriptbin_PlayVoice(const char* path);
