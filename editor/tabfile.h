// The tab-separated companion files of a map source (its string table and
// its sound list): one line per entry, an id and texts separated by tabs,
// CR LF at each end.
//
// Reading keeps empty fields, so a line "5<TAB><TAB>x.wav" gives the texts
// "5", "" and "x.wav" in their places; a line without any character gives
// nothing. The slot reader maps lines onto a table of a fixed capacity, in
// turn: a line without any character, or whose id is not a number from 1
// up, takes no slot (the game's reader ends an id list at a 0, so an empty
// slot would cut the table short), the second with a report; lines past the
// capacity are counted and reported once when the file ends. Main thread
// only.
#pragma once
#include <cstdint>

// Called for every field of every line that holds a character: the line
// number from 0, the field index from 0 and the field's text.
typedef void (*TabFileFieldFn)(int line, int field, const char* text, void* user);

// Reads the file whole; 1 when it was read, 0 when it cannot be (nothing
// is called then).
int tabfile_Read(const char* path, TabFileFieldFn callback, void* user);
// The same over text in memory (written to in place; data[length] must be
// writable).
int tabfile_ReadBuffer(char* data, int length, TabFileFieldFn callback, void* user);

// Lines of a file onto the slots of a table.
struct TabFileSlots {
    const char* source;  // named in the reports
    int capacity;
    int line;     // the line the fields come from, -1 before the first
    int slot;     // its slot, -1 when the line is skipped
    int taken;    // slots given so far
    int leftOut;  // lines past the capacity
    int32_t id;   // the id of the current line
};
void tabfile_BeginSlots(TabFileSlots* slots, const char* source, int capacity);
// The slot a field belongs in, or -1 when its line is skipped or left out.
// Field 0 is the id: a line whose id is no whole number from 1 to
// 2,147,483,647 is skipped (reported).
int tabfile_Slot(TabFileSlots* slots, int line, int field, const char* text);
// Reports how many lines were left out, if any.
void tabfile_EndSlots(TabFileSlots* slots);

// Writing: the file is written to a temporary name and replaces the old one
// only when every line reached the disk.
int tabfile_Create(const char* path);  // a file id, 0 when it cannot be created
// One line: the id, then each text after a tab, then CR LF. 1 when written.
int tabfile_WriteLine(int file, int32_t id, const char* const* texts, int count);
// Closes the file; with ok 0 (or a failed write) the old file stays.
int tabfile_Close(int file, int ok);
