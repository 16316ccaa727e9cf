// The descriptions table: a display name and two description texts for
// every object definition, spell and other describable thing, by the
// description text id the data tables carry.
//
// Read from "description.<language>" (falling back to "description.txt"):
// a header line, then one record per line: id, tab, name, tab, first text,
// tab, second text (the rest of the line, tabs included). The records point
// into the file's buffer, which stays loaded until the next load. The game
// and the editor both use it, so it lives with the engine modules.
#pragma once
#include <cstdint>

struct DescRecord {
    char* name;
    char* text1;
    char* text2;
    int32_t id;
};

enum : int {
    DESC_RAW = 1,  // keep the escapes as written (the game passes 0)
};

// Both load the table and return the record count.
int desc_Init(int flags);
int desc_Load(int flags);
// The table over text already in memory (copied), split as a file is.
int desc_LoadBuffer(const char* data, int length, int flags);
void desc_Free(void);
void desc_Shutdown(void);

// Null for id 0; the default record ("Unknown desc TextID!") when the table
// is empty or has no such id; else the first record with the id.
const DescRecord* desc_GetByID(int id);
// Null outside [0, count).
const DescRecord* desc_GetByIndex(int index);
// The first record whose name equals name ignoring case, or null.
const DescRecord* desc_GetByName(const char* name);
int desc_GetCount(void);
