// The editor's lines for mission-script conditions and actions: the same two
// operations as the game's script texts (game/play/scripttext.h), but worded
// for the map maker. Teams, groups, units, scripts, strings, cinematics and
// sounds print as the names the map gives them, through a table of label
// operations the caller passes; the wording comes from the shared text
// table, filled by the game's checked formatter or by %1..%9 markers.
//
// Each line operation writes into a 300-character buffer of its own and
// returns it; the next call of the same operation overwrites it. Main
// thread only.
#pragma once
#include <cstdint>

#include "game/play/scripttext.h"

constexpr int SCRIPTTEXT_LINE_SIZE = 300;
constexpr int32_t SCRIPTTEXT_START_UNIT = 65001;  // the unit the game makes at mission start

// The names a line prints. Each returns a text in a buffer of its own (team2
// and group2 a second one, for lines that name two teams or two groups); a
// null entry or a null result prints the number. sound gives the name of the
// first sound-list entry with the id, null when none has it.
struct ScriptTextLabels {
    const char* (*team)(int team);
    const char* (*team2)(int team);
    const char* (*group)(int group);
    const char* (*group2)(int group);
    const char* (*unit)(int unitId);
    const char* (*script)(int index);
    const char* (*string)(int id);
    const char* (*cinematic)(int id);
    const char* (*sound)(int id);
};

// The condition's line; without the short form the suffix that joins it to
// the next condition (text 1047, 1048 or 1049 by its flags) is appended.
const char* filter_CreateFilterString(const ScriptCondition* condition, int shortForm, const ScriptTextLabels* labels);
const char* script_CreateActionString(const ScriptAction* action, const ScriptTextLabels* labels);

// Unit 65001 by text 1170, any other by the labels' unit name.
const char* script_GetUnitName(int unitId, const ScriptTextLabels* labels);
// The cinematic's label, and the sound's name ("Unknown Sound ID" when no
// entry has it), each between double quotes.
const char* script_GetQuotedCinematicName(int id, const ScriptTextLabels* labels);
const char* script_GetSoundName(int id, const ScriptTextLabels* labels);
const char* script_GetQuotedSoundName(int id, const ScriptTextLabels* labels);
// HUD elements 0 to 9 by their texts, "Unknown HUD" otherwise.
const char* script_GetHudName(int value);
