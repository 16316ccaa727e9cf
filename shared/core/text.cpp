// The localised text table.
//
// The whole file is read into one block of the tracked heap and split in
// place: each text is the part of a line after its first tab, cut at the
// line break, and the n-th text found is text n. What stands before the tab
// is only there for the reader of the file. A line without a tab does not
// count: the search for the next tab runs on into the following line.
//
// The splitter never leaves the data it was given: the block carries a
// terminating zero, a text ends at a carriage return, a line feed or the
// end of the data, and a missing final line break or LF-only lines read
// the same as CR LF lines.
//
// Decoding runs once over each text, in place, after the outer quotes of a
// quoted text are stripped; every escape shortens or keeps the length, so
// nothing is ever written past the text.
//
// The texts code fills with arguments are held against those arguments once
// the table is split (shared/core/textformat): a text whose markers differ
// is reported and answers as its id, so a wrong table never reaches a
// formatter and the reader of the screen can name the text to mend.
#include "shared/core/text.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/textformat.h"

namespace {

const char* const kExtensions[TEXT_LANGUAGES] = {"txt", "frn", "itl", "grm", "spn", "chi", "jap", "kor"};
const char kUnknown[] = "Unknown TextID!";
constexpr int TEXT_FORMAT_REFUSALS = 64;
constexpr int TEXT_ID_NAME_SIZE = 12;

struct TextState {
    int initialised;
    char* file;  // the loaded block; texts point into it
    int fileLength;
    int count;  // texts found
    char* texts[TEXT_COUNT];
    int debugFlags;
    int language;  // used while no profile hooks are set
    TextGetLanguageFn getLanguage;
    TextSetLanguageFn setLanguage;
    char languageNames[TEXT_LANGUAGES][TEXT_LANGUAGE_NAME_SIZE];
    TextReloadFn listeners[TEXT_RELOAD_LISTENERS];
    char textBuffer[TEXT_BUFFER_SIZE];
    char orBuffer[TEXT_BUFFER_SIZE];
    char refused[TEXT_FORMAT_REFUSALS][TEXT_ID_NAME_SIZE];  // the ids answered for refused texts
};

TextState text;

}  // namespace

/*
==================
text_Free

Drops the loaded block and every pointer into it.
==================
*/
static void text_Free(void) {
    if (text.file) MEM_FREE(text.file);
    text.file = nullptr;
    text.fileLength = 0;
    text.count = 0;
    memset(text.texts, 0, sizeof text.texts);
    error_SetDefaultCaption(nullptr);
}

/*
==================
text_Decode

Decodes the escapes of one text in place. A decoded pair becomes one
character, except /b /c /d, which become byte 5 and the letter (a control
sequence of the font renderer).
==================
*/
static void text_Decode(char* s) {
    char* out = s;
    const char* in = s;
    while (*in) {
        unsigned char c = (unsigned char)*in;
        char next = in[1];
        if (c == '"' && next == '"') {
            *out++ = '"';
            in += 2;
        } else if (c == '\\' && next) {
            switch (next) {
            case '0': *out = 0; return;
            case '5': *out++ = 5; break;
            case 'n':
            case 'N': *out++ = '\n'; break;
            case 'r':
            case 'R': *out++ = '\r'; break;
            case 't':
            case 'T': *out++ = '\t'; break;
            default:
                *out++ = '\\';
                *out++ = next;
                break;
            }
            in += 2;
        } else if (c == '/' && (next == 'b' || next == 'c' || next == 'd')) {
            *out++ = 5;
            *out++ = next;
            in += 2;
        } else if (c == 0x85) {
            *out++ = '.';
            in++;
        } else if (c == 0x92) {
            *out++ = '\'';
            in++;
        } else {
            *out++ = (char)c;
            in++;
        }
    }
    *out = 0;
}

/*
==================
text_StripQuotes

A text that begins with a double quote loses its first and last character;
a text of one quote character has nothing to strip and is kept.
==================
*/
static char* text_StripQuotes(char* s) {
    if (s[0] != '"') return s;
    size_t length = strlen(s);
    if (length < 2) return s;
    s[length - 1] = 0;
    return s + 1;
}

/*
==================
text_Split

Splits the block [data, data + length) in place; data[length] is zero.
==================
*/
static int text_Split(char* data, int length, int flags) {
    char* at = data;
    char* end = data + length;
    int count = 0;
    while (count < TEXT_COUNT && at < end) {
        char* tab = (char*)memchr(at, '\t', (size_t)(end - at));
        if (!tab) break;
        char* start = tab + 1;
        char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') stop++;
        char* next = stop;
        if (next < end) {
            if (*next == '\r' && next + 1 < end && next[1] == '\n')
                next += 2;
            else
                next++;
        }
        *stop = 0;
        text.texts[count++] = start;
        at = next;
    }
    for (int i = 0; i < count; i++) {
        text.texts[i] = text_StripQuotes(text.texts[i]);
        if (!(flags & TEXT_DEBUG_RAW)) text_Decode(text.texts[i]);
    }
    return count;
}

/*
==================
text_CheckFormats

Holds every text code fills with arguments against them; a text whose
markers differ answers as its id from then on. A raw load is checked too:
its markers are the same bytes.
==================
*/
static void text_CheckFormats(void) {
    int entries = 0;
    const TextFormatEntry* list = textformat_GetEntries(&entries);
    int refused = 0;
    for (int i = 0; i < entries; i++) {
        int id = list[i].id;
        if (id < 0 || id >= text.count || !text.texts[id]) continue;
        if (textformat_Matches(text.texts[id], list[i].signature)) continue;
        if (refused >= TEXT_FORMAT_REFUSALS) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Text Manager", "Text %d does not match its arguments", id);
            continue;
        }
        char found[TEXTFORMAT_SIGNATURE_SIZE];
        if (!textformat_Signature(text.texts[id], found, (int)sizeof found)) str_SafeCopy(found, "?", sizeof found);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Text Manager",
                       "Text %d has the markers \"%s\" where its callers pass \"%s\": it is shown as its id", id, found,
                       list[i].signature);
        str_SafeSprintf(text.refused[refused], TEXT_ID_NAME_SIZE, "%d", id);
        text.texts[id] = text.refused[refused];
        refused++;
    }
}

/*
==================
text_AfterLoad

Lets the holders of text pointers read them again and refills the language
display names.
==================
*/
static void text_AfterLoad(void) {
    error_SetDefaultCaption(text_GetTextOr(TEXT_ERROR_CAPTION_ID, "Error"));
    for (TextReloadFn listener : text.listeners)
        if (listener) listener();
    for (int i = 0; i < TEXT_LANGUAGES; i++)
        str_SafeCopy(text.languageNames[i], text_GetText(TEXT_LANGUAGE_NAME_ID + i), TEXT_LANGUAGE_NAME_SIZE);
}

/*
==================
text_SetDebugMode
==================
*/
int text_SetDebugMode(int flags) {
    text.debugFlags = flags;
    return text_Load(flags);
}

int text_GetDebugMode(void) { return text.debugFlags; }

void text_SetStoredDebugFlags(int flags) { text.debugFlags = flags; }

void text_LoadSettings(void) {
    if (registry_ValueExists("TextManagerFlags")) text.debugFlags = (int)registry_ReadDword("TextManagerFlags");
}

void text_SaveSettings(void) { registry_WriteDword("TextManagerFlags", (uint32_t)text.debugFlags); }

/*
==================
text_ReadLanguageFile

Reads "<base>.<extension of the current language>" whole; when that is
missing, "<base>.txt", and the language setting goes back to 0. A missing
"<base>.txt" gives 0 without a report: the caller says what is missing.
==================
*/
int text_ReadLanguageFile(const char* base, void** block) {
    *block = nullptr;
    int language = text_GetLanguage();
    int got = 0;
    char path[64];
    if (language > 0 && language < TEXT_LANGUAGES) {
        str_SafeSprintf(path, sizeof path, "%s.%s", base, kExtensions[language]);
        if (file_Exists(path)) got = file_ReadWholeFile(path, block, FILE_READ_BINARY, 0);
    }
    if (got <= 0) {
        if (*block) MEM_FREE(*block);
        *block = nullptr;
        if (language != 0) text_SetLanguage(0);
        str_SafeSprintf(path, sizeof path, "%s.txt", base);
        if (file_Exists(path)) got = file_ReadWholeFile(path, block, FILE_READ_BINARY, 0);
    }
    return got;
}

/*
==================
text_Load
==================
*/
int text_Load(int flags) {
    text_Free();
    void* block = nullptr;
    int got = text_ReadLanguageFile("globaltext", &block);
    // The game goes on with the fallbacks its code gives, but the player must
    // learn why the menus read so: once a run.
    if (got <= 0)
        REPORT_FULL(ERROR_LEVEL_WARNING, "Text Manager", ERRC_ONE_SHOT, 0,
                    "Unable to read the text table globaltext.txt: menus and messages show their fallback texts");
    int count = text_LoadBuffer(block ? (const char*)block : nullptr, got, flags);
    if (block) MEM_FREE(block);
    return count;
}

/*
==================
text_LoadBuffer
==================
*/
int text_LoadBuffer(const char* data, int length, int flags) {
    text_Free();
    text.initialised = 1;
    if (data && length > 0) {
        char* block = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "globaltext");
        if (block) {
            memcpy(block, data, (size_t)length);
            block[length] = 0;
            text.file = block;
            text.fileLength = length;
            text.count = text_Split(block, length, flags);
            text_CheckFormats();
        }
    }
    text_AfterLoad();
    return text.count;
}

int text_GetCount(void) { return text.count; }

/*
==================
text_Shutdown
==================
*/
void text_Shutdown(void) {
    text_Free();
    text.initialised = 0;
}

/*
==================
text_Find

The stored text of an id, or null.
==================
*/
static const char* text_Find(int id) {
    if (id < 0 || id >= TEXT_COUNT || !text.file) return nullptr;
    return text.texts[id];
}

/*
==================
text_Bangs

Fills a result buffer with one "!" per character of the text.
==================
*/
static const char* text_Bangs(char* buffer, const char* s) {
    size_t length = strlen(s);
    if (length > TEXT_BUFFER_SIZE - 1) {
        length = TEXT_BUFFER_SIZE - 1;
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Text Manager", "Debug String Overflow");
    }
    memset(buffer, '!', length);
    buffer[length] = 0;
    return buffer;
}

/*
==================
text_GetText
==================
*/
const char* text_GetText(int id) {
    const char* s = text_Find(id);
    if (!s) return kUnknown;
    if (!(text.debugFlags & TEXT_DEBUG_BANGS)) return s;
    return text_Bangs(text.textBuffer, s);
}

/*
==================
text_GetTextOr
==================
*/
const char* text_GetTextOr(int id, const char* fallback) {
    const char* s = text_Find(id);
    if (s) {
        if (!(text.debugFlags & TEXT_DEBUG_BANGS)) return s;
        return text_Bangs(text.orBuffer, s);
    }
    if (!(text.debugFlags & TEXT_DEBUG_RAW)) return fallback;
    str_SafeCopy(text.orBuffer, "!", TEXT_BUFFER_SIZE);
    str_SafeCat(text.orBuffer, fallback ? fallback : "", TEXT_BUFFER_SIZE);
    return text.orBuffer;
}

const char* text_GetRawText(int id) { return text_Find(id); }

const char* text_Literal(const char* s) { return s; }

/*
==================
Languages
==================
*/
const char* text_GetLanguageExtension(int language) {
    return language >= 0 && language < TEXT_LANGUAGES ? kExtensions[language] : kExtensions[0];
}

const char* text_GetLanguageName(int language) {
    return language >= 0 && language < TEXT_LANGUAGES ? text.languageNames[language] : "";
}

void text_SetLanguageHooks(TextGetLanguageFn get, TextSetLanguageFn set) {
    text.getLanguage = get;
    text.setLanguage = set;
}

int text_GetLanguage(void) { return text.getLanguage ? text.getLanguage() : text.language; }

void text_SetLanguage(int language) {
    if (text.setLanguage)
        text.setLanguage(language);
    else
        text.language = language;
}

/*
==================
Reload listeners
==================
*/
int text_AddReloadListener(TextReloadFn listener) {
    if (!listener) return 0;
    for (TextReloadFn& slot : text.listeners)
        if (slot == listener) return 1;
    for (TextReloadFn& slot : text.listeners) {
        if (!slot) {
            slot = listener;
            return 1;
        }
    }
    return 0;
}

void text_RemoveReloadListener(TextReloadFn listener) {
    for (TextReloadFn& slot : text.listeners)
        if (slot == listener) slot = nullptr;
}
