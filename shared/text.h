// The localised text table: every text the player reads, by number.
#pragma once

constexpr int TEXT_COUNT = 1938;

const char* text_GetText(int id);
const char* text_GetTextOr(int id, const char* fallback);
const char* text_GetRawText(int id);
const char* text_Literal(const char* text);
