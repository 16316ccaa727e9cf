// The tab-separated companion files of a map source (see tabfile.h).
#include "editor/tabfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"

// Splits tab-separated text in place, maps its lines onto the slots of a fixed-size table and
// writes such lines back. Reading cuts the buffer at line feeds and tabs and hands the fields to a
// callback; one that fills a table can ask tabfile_Slot where a field belongs, between
// tabfile_BeginSlots and tabfile_EndSlots. Writing runs tabfile_Create, tabfile_WriteLine for an
// entry at a time, then tabfile_Close with the combined result.
int tabfile_ReadBuffer(char* data, int length, TabFileFieldFn callback, void* user) {
    if (!data || length < 0) return 0;
    data[length] = 0;
    char* at = data;
    char* end = data + length;
    for (int line = 0; at < end; line++) {
        char* lf = (char*)memchr(at, '\n', (size_t)(end - at));
        char* next = lf ? lf + 1 : end;
        if (lf) *lf = 0;
        // Only a CR directly before the LF is dropped; a CR elsewhere stays in its field.
        if (lf && lf > at && lf[-1] == '\r') lf[-1] = 0;
        // An empty line calls nothing but still advances the line number, so reports name the line
        // as a text editor counts it.
        if (*at && callback) {
            int field = 0;
            for (char* cell = at; cell; field++) {
                char* tab = strchr(cell, '\t');
                if (tab) *tab = 0;
                callback(line, field, cell, user);
                cell = tab ? tab + 1 : nullptr;
            }
        }
        at = next;
    }
    return 1;
}

int tabfile_Read(const char* path, TabFileFieldFn callback, void* user) {
    if (!path || !*path || !file_Exists(path)) return 0;
    char* text = nullptr;
    int length = file_ReadWholeFile(path, (void**)&text, FILE_READ_BINARY, 0);
    if (length < 0 || !text) {
        if (text) MEM_FREE(text);
        return 0;
    }
    int ok = tabfile_ReadBuffer(text, length, callback, user);
    // The fields point into this buffer, so a callback must copy what it keeps.
    MEM_FREE(text);
    return ok;
}

void tabfile_BeginSlots(TabFileSlots* slots, const char* source, int capacity) {
    *slots = TabFileSlots{};
    slots->source = source ? source : "";
    slots->capacity = capacity;
    slots->line = -1;
    slots->slot = -1;
}

int tabfile_Slot(TabFileSlots* slots, int line, int field, const char* text) {
    if (!slots || !text) return -1;
    // Only the first field of a line claims a slot; later fields get the same answer, -1 included.
    // With capacity 2, ids 5, x, 9 and 12 give slots 0, -1 and 1, and the last line raises leftOut
    // to 1.
    if (line != slots->line) {
        slots->line = line;
        slots->slot = -1;
        // The first field of a line is its id: the game's reader ends the id
        // list at a 0, so only ids from 1 up can be stored.
        errno = 0;
        char* after = nullptr;
        long long id = strtoll(text, &after, 10);
        if (field != 0 || after == text || errno == ERANGE || id < 1 || id > 0x7FFFFFFFLL) {
            REPORT(ERROR_LEVEL_WARNING, "%s: line %d is skipped: its id \"%.32s\" is not a number from 1 up",
                   slots->source, line + 1, field == 0 ? text : "");
            return -1;
        }
        if (slots->taken >= slots->capacity) {
            slots->leftOut++;
            return -1;
        }
        slots->slot = slots->taken++;
        slots->id = (int32_t)id;
    }
    return slots->slot;
}

void tabfile_EndSlots(TabFileSlots* slots) {
    if (slots && slots->leftOut > 0)
        REPORT(ERROR_LEVEL_WARNING, "%s: %d lines past the %d the table holds were left out", slots->source,
               slots->leftOut, slots->capacity);
}

int tabfile_Create(const char* path) {
    if (!path || !*path) return 0;
    return file_OpenReplacing(path, FILE_WRITE_TEXT);
}

int tabfile_WriteLine(int file, int32_t id, const char* const* texts, int count) {
    // Written piece by piece: a text may be longer than the formatted write takes.
    char number[16];
    int n = snprintf(number, sizeof number, "%i", (int)id);
    int ok = file_Write(file, number, n) == n;
    for (int i = 0; i < count && ok; i++) {
        const char* text = texts[i] ? texts[i] : "";
        int length = (int)strlen(text);
        // An empty text still writes its tab, which keeps the texts after it in their field
        // positions.
        ok = file_Write(file, "\t", 1) == 1 && (length == 0 || file_Write(file, text, length) == length);
    }
    return ok && file_Write(file, "\r\n", 2) == 2;
}

int tabfile_Close(int file, int ok) { return file ? file_CloseReplacing(file, ok) : 0; }
