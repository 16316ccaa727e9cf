// The Kest classes the front end offers: five classes and one named hero for
// each faction, 18 records in all (0-5 QM, 6-11 JT, 12-17 VQ). A record names
// the hero's definition, the definition whose model the campaign screen shows
// for it, its two description texts and its grade. The texts are empty until
// the text table is loaded and follow every reload of it.
#pragma once
#include <cstdint>

struct RWin;

constexpr int FRONTEND_KEST_CLASSES = 18;
constexpr int FRONTEND_KEST_TEXT_FIRST = 324;  // text A of record i is 324 + 2i, text B the next id
constexpr int FRONTEND_KEST_CLASS_TEXT_SIZE = 512;
constexpr int FRONTEND_LIST_TEXT_SIZE = 1024;  // what frontend_SetListText takes of a text

struct KestClassRecord {
    uint32_t heroID;     // the lookup key
    uint32_t previewID;  // the definition whose model is shown for this hero
    const char* textA;   // never null
    const char* textB;
    uint32_t grade;  // 0, 1 or 2
};

// Sets every record's texts from the text table (empty for missing entries).
void frontend_InitKestClassTexts(void);
// The record at index 0-17, null outside.
const KestClassRecord* frontend_GetKestClassInfo(int index);
// The record of a hero id, null when none.
const KestClassRecord* frontend_FindKestClass(uint32_t heroID);
// Its index, 0 when none (so callers always get a real record's index).
int frontend_FindKestClassIndex(uint32_t heroID);
// Clears the list and adds the text wrapped to the list's width - 25, at
// most 1,000 pixels high, one item per line; nothing for a null list. The
// text is cut at a character to fit the 1,024-byte buffer.
void frontend_SetListText(RWin* list, const char* text);
