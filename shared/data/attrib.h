// Attribute ratings (attribvalues.tab): four ratings with a threshold for
// attack, defence and move speed each, and a colour.
#pragma once
#include <cstdint>
#include "shared/data/tabletext.h"

constexpr int ATTRIB_RATINGS = 4;

enum AttribKind : int { ATTRIB_ATTACK = 1, ATTRIB_DEFENSE = 2, ATTRIB_MOVESPEED = 3 };

struct AttribRating {
    int32_t id;
    char name[64];  // the localised rating name
    float attack;
    float defense;
    float moveSpeed;  // already times the object definitions' speed scale
    uint32_t color;   // 0x00RRGGBB
};

int attrib_ReadFile(void);
// The same from the table's text; see TableText.
int attrib_ReadText(const TableText& text);
int attrib_Shutdown(void);
const AttribRating* attrib_GetRating(int index);  // rows 0..3
const char* attrib_GetRatingRow(float value, int kind);
int attrib_GetRatingIndex(float value, int kind);
const char* attrib_GetRatingText(float value, int kind, uint32_t* color);
const char* attrib_GetRatingName(int rating);
int attrib_GetChangeSign(int difference);
uint32_t attrib_GetChangeColor(int sign);
