// The localised text table: every text the player reads, by number.
//
// The table is the file "globaltext.<language>" read whole and split in
// place; a lookup is an index into an array of pointers into that block.
// A missing language file falls back to "globaltext.txt" and resets the
// language to 0. Texts may carry the positional markers %1 to %9 (filled
// by str_FormatPositional); the table does not interpret them.
#pragma once
#include "shared/core/textids.h"

constexpr int TEXT_COUNT = 1938;  // ids 0 .. 1937
constexpr int TEXT_LANGUAGES = 8;
constexpr int TEXT_BUFFER_SIZE = 1024;  // result buffers of the debug modes
constexpr int TEXT_LANGUAGE_NAME_SIZE = 64;
constexpr int TEXT_RELOAD_LISTENERS = 8;

// Debug flags of text_SetDebugMode.
enum : int {
    TEXT_DEBUG_RAW = 1,    // no escape decoding; text_GetTextOr marks fallbacks with "!"
    TEXT_DEBUG_BANGS = 2,  // every text answers as a row of "!" of its length
};

// Stores the debug flags and reloads the table; returns the number of texts.
int text_SetDebugMode(int flags);
int text_GetDebugMode(void);
// Replaces the stored debug flags without reloading (the editor's stored
// setting "TextManagerFlags"); the loaded texts stay as they were decoded.
void text_SetStoredDebugFlags(int flags);
// The editor's stored "TextManagerFlags": a load replaces the stored flags
// as above (when the value exists); a save writes them.
void text_LoadSettings(void);
void text_SaveSettings(void);
// Loads the table of the current language (flags bit 0: raw); returns the
// number of texts read.
int text_Load(int flags);
// Frees the loaded file; every lookup then answers as for a missing table.
void text_Shutdown(void);

const char* text_GetText(int id);
const char* text_GetTextOr(int id, const char* fallback);
// The text as loaded, or null; the debug flags play no part.
const char* text_GetRawText(int id);
// Marks a literal shown to the player that has no text id.
const char* text_Literal(const char* text);

// The table over text already in memory (copied; the buffer is not kept),
// split and decoded as a loaded file is. Returns the number of texts.
int text_LoadBuffer(const char* data, int length, int flags);
int text_GetCount(void);

// Languages: index 0..7, file extension ("txt", "frn", ...) and display
// name (texts 917..924 as the last load answered them). Out-of-range
// indexes give the first language's extension and an empty name.
const char* text_GetLanguageExtension(int language);
// Reads "<base>.<language extension>" whole into a tracked block, falling back
// to "<base>.txt" (and language 0); returns the bytes read, 0 on failure.
int text_ReadLanguageFile(const char* base, void** block);
const char* text_GetLanguageName(int language);

// The current language belongs to the player profile; until the profile
// module hands over its accessors the text module keeps the value itself.
typedef int (*TextGetLanguageFn)(void);
typedef void (*TextSetLanguageFn)(int language);
void text_SetLanguageHooks(TextGetLanguageFn get, TextSetLanguageFn set);
int text_GetLanguage(void);
void text_SetLanguage(int language);

// Called after every load so that modules keeping text pointers (the front
// end's text pairs and loading tips) read them again. 0 when the list is full.
typedef void (*TextReloadFn)(void);
int text_AddReloadListener(TextReloadFn listener);
void text_RemoveReloadListener(TextReloadFn listener);
