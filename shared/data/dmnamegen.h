// Random names from syllable tables, one table per race group, and the
// filter that scrambles unwanted words in texts players type.
//
// Names draw from random stream 1, the synchronised stream: every peer that
// makes the same calls in the same simulation frame gets the same name, so
// the number of draws per name is part of the lockstep (see
// dmnamegen_CreateName). The filter's scrambled letters come from the
// runtime's own generator and are never synchronised.
#pragma once

constexpr int DMNAMEGEN_RACES = 15;
constexpr int DMNAMEGEN_ROWS = 10;
constexpr int DMNAMEGEN_PARTS = 5;
constexpr int DMNAMEGEN_LISTS = 16;  // lists 0..14 by race group, 15 the filter's words
constexpr int DMNAMEGEN_LIST_SIZE = 25;
constexpr int DMNAMEGEN_FILTER_LIST = 15;
constexpr int DMNAMEGEN_FILTER_WORDS = 21;  // entries 1..21 of the filter list
constexpr int DMNAMEGEN_ATTEMPTS = 50;
constexpr int DMNAMEGEN_NAME_SIZE = 16;  // result buffer; names hold at most 14 characters
constexpr int DMNAMEGEN_MAX_NAME = 14;
constexpr int DMNAMEGEN_FILTER_SIZE = 10240;

// A made-up name in the module's result buffer (valid until the next call);
// "YourNameHere" for a race group outside 0..14.
//
// Draws on stream 1, per attempt: one per part position (five), one more for
// each part that is used, and one when the vowel rule inserts a vowel.
const char* dmnamegen_CreateName(int race, unsigned char suffixAllowed);
void dmnamegen_FilterText(char* text);
bool dmnamegen_IsVowel(char letter);
char dmnamegen_RandomVowel(void);
bool dmnamegen_IsUnpronounceable(const char* name);
bool dmnamegen_IsOffensive(const char* name, int list);
bool dmnamegen_Contains(const char* text, const char* part, bool ignoreCase);

// The syllable of a race group's table (null outside the table) and a
// forbidden-list entry (null for an empty slot), for tests and tools.
const char* dmnamegen_GetPart(int race, int row, int part);
const char* dmnamegen_GetListEntry(int list, int index);
