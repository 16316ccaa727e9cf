// Least form of the text table: no table is loaded, so every lookup falls back.
#include "shared/text.h"

const char* text_GetText(int id) { return "Unknown TextID!"; }
const char* text_GetTextOr(int id, const char* fallback) { return fallback; }
const char* text_GetRawText(int id) { return nullptr; }
const char* text_Literal(const char* text) { return text; }
