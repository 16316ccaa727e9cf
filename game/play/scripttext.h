// The mission scripts' texts: one line of English for a condition or an
// action record (the editor's list boxes and simrun --list-scripts), and the
// catalogue the editor's script pages build their choices from (names of
// kinds and forms, their form counts, and for each form up to four argument
// descriptors). Names of kinds and forms and many formats are numbered texts
// of the localised text table; the others are fixed English.
//
// Every operation writes into a static buffer of its own and returns it; the
// next call of the same operation overwrites it. Main thread only.
#pragma once
#include <cstdint>

#include "game/play/scriptbin.h"

// One argument field of a form: its kind (0: the argument is not used), the
// label shown beside it, and a kind-specific number (filter mask or choice).
struct ScriptParamDesc {
    int32_t kind;
    const char* label;
    int32_t limit;
};

const char* filter_CreateFilterString(const ScriptCondition* condition, int last);
const char* script_CreateActionString(const ScriptAction* action);

const char* filter_GetFilterName(int kind);
int filter_GetSubFilterCount(int kind);  // forms, form 0 included
const char* filter_GetSubFilterName(int kind, int form);
void filter_GetSubFilterParams(int kind, int form, ScriptParamDesc out[4]);

const char* script_GetActionName(int kind);
int script_GetSubActionCount(int kind);
const char* script_GetSubActionName(int kind, int form);
void script_GetSubActionParams(int kind, int form, ScriptParamDesc out[4]);

const char* script_GetRelationName(int relation);
const char* script_GetAIAttackModeName(int mode);
const char* script_GetAIExpansionModeName(int mode);
const char* script_GetHUDElementName(int element);
const char* script_GetCameraModeName(int mode);
const char* script_GetEquipmentName(int id);
const char* script_GetUpgradeName(int id);
const char* script_GetObjDefName(int id);
const char* script_GetOnOffName(int flag);
const char* script_FormatInt(int number);

// Fills a printf-like format from typed values, checking each conversion
// against its value: %i, %d and %u (with flags and width) take a number, %s
// a text, %% is a percent sign; a conversion without a value of its type,
// or of a kind not listed, is copied as it stands (and its value, if any,
// is passed over). Cut to the size.
struct ScriptTextValue {
    int isText;
    int32_t number;
    const char* text;
};
int scripttext_Fill(char* out, int size, const char* format, const ScriptTextValue* values, int count);
