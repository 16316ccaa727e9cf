// The descriptions table.
//
// The file is read whole and split in place: lines end at a carriage
// return or a line feed (so LF-only files and a missing final line break
// read the same as CR LF files), the first line is the header, and every
// further line that holds more than white space is one record. Fields are
// cut at tabs; the second text keeps the rest of the line, tabs included.
// Every edit happens inside the line and only ever shortens it.
#include "shared/data/desc.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

char kUnknownDesc[] = "Unknown desc TextID!";
const DescRecord kDefault = {kUnknownDesc, kUnknownDesc, kUnknownDesc, 0};

struct DescState {
    int initialised;
    char* file;
    DescRecord* records;
    int count;
};

DescState desc;

}  // namespace

/*
==================
desc_Free
==================
*/
void desc_Free(void) {
    if (desc.records) MEM_FREE(desc.records);
    if (desc.file) MEM_FREE(desc.file);
    desc.records = nullptr;
    desc.file = nullptr;
    desc.count = 0;
}

void desc_Shutdown(void) {
    desc_Free();
    desc.initialised = 0;
}

/*
==================
desc_Unquote

A leading double quote goes together with the last character (the closing
quote); a field of one quote character is kept.
==================
*/
static char* desc_Unquote(char* s) {
    if (!s || s[0] != '"') return s;
    size_t length = strlen(s);
    if (length < 2) return s;
    s[length - 1] = 0;
    return s + 1;
}

/*
==================
desc_Convert

Decodes the escapes of one field in place.
==================
*/
static void desc_Convert(char* s, int isName) {
    if (!s) return;
    char* out = s;
    const char* in = s;
    while (*in) {
        unsigned char c = (unsigned char)*in;
        char next = in[1];
        if (c == '\\' && (next == '5' || next == 'n' || next == 'N' || next == 'r' || next == 'R')) {
            *out++ = next == '5' ? (char)5 : (next == 'n' || next == 'N') ? '\n' : '\r';
            in += 2;
        } else if (c == '"' && next == '"') {
            *out++ = '"';
            in += 2;
        } else if (c == 0x92) {
            *out++ = '\'';
            in++;
        } else if (c == 0x85 && isName) {
            *out++ = '.';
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
desc_NextLine

Cuts the next line out of [*at, end) in place; null when the data is used up.
==================
*/
static char* desc_NextLine(char** at, char* end) {
    char* start = *at;
    if (start >= end) return nullptr;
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
    *at = next;
    return start;
}

static int desc_IsBlank(const char* s) {
    for (; *s; s++)
        if (!isspace((unsigned char)*s)) return 0;
    return 1;
}

/*
==================
desc_Parse

Builds the records over the loaded block [desc.file, desc.file + length).
==================
*/
static int desc_Parse(int length, int flags) {
    char* end = desc.file + length;
    char* at = desc.file;
    // First pass: count the records.
    int count = 0;
    {
        int header = 1;
        const char* p = at;
        while (p < end) {
            const char* q = p;
            while (q < end && *q != '\r' && *q != '\n') q++;
            int blank = 1;
            for (const char* r = p; r < q; r++)
                if (!isspace((unsigned char)*r)) blank = 0;
            if (header)
                header = 0;
            else if (!blank)
                count++;
            if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
                q += 2;
            else if (q < end)
                q++;
            p = q;
        }
    }
    if (count == 0) return 0;
    desc.records = (DescRecord*)MEM_ALLOC((uint32_t)(sizeof(DescRecord) * (size_t)count), MEMA_ZERO, "desc");
    if (!desc.records) return 0;
    memset(desc.records, 0, sizeof(DescRecord) * (size_t)count);

    desc_NextLine(&at, end);  // the header
    int n = 0;
    while (char* line = desc_NextLine(&at, end)) {
        if (desc_IsBlank(line) || n >= count) continue;
        DescRecord* r = &desc.records[n++];
        while (isspace((unsigned char)*line)) line++;
        char* name = file_CutAtTab(line);
        r->id = (int32_t)strtol(line, nullptr, 10);
        char* text1 = name ? file_CutAtTab(name) : nullptr;
        char* text2 = text1 ? file_CutAtTab(text1) : nullptr;
        r->name = desc_Unquote(name);
        r->text1 = desc_Unquote(text1);
        r->text2 = desc_Unquote(text2);
        if (!(flags & DESC_RAW)) {
            desc_Convert(r->name, 1);
            desc_Convert(r->text1, 0);
            desc_Convert(r->text2, 0);
        }
    }
    return n;
}

/*
==================
desc_Load
==================
*/
int desc_Load(int flags) {
    desc_Free();
    void* block = nullptr;
    int got = text_ReadLanguageFile("description", &block);
    if (got <= 0)
        REPORT_FULL(ERROR_LEVEL_WARNING, "Descriptions", ERRC_ONE_SHOT, 0,
                    "Unable to read the descriptions description.txt: objects and spells have none");
    int count = desc_LoadBuffer(block ? (const char*)block : nullptr, got, flags);
    if (block) MEM_FREE(block);
    return count;
}

int desc_Init(int flags) { return desc_Load(flags); }

/*
==================
desc_LoadBuffer
==================
*/
int desc_LoadBuffer(const char* data, int length, int flags) {
    desc_Free();
    desc.initialised = 1;
    if (!data || length <= 0) return 0;
    desc.file = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "description");
    if (!desc.file) return 0;
    memcpy(desc.file, data, (size_t)length);
    desc.file[length] = 0;
    desc.count = desc_Parse(length, flags);
    return desc.count;
}

/*
==================
Lookups
==================
*/
const DescRecord* desc_GetByID(int id) {
    if (id == 0) return nullptr;
    for (int i = 0; i < desc.count; i++)
        if (desc.records[i].id == id) return &desc.records[i];
    return &kDefault;
}

const DescRecord* desc_GetByIndex(int index) {
    if (index < 0 || index >= desc.count) return nullptr;
    return &desc.records[index];
}

const DescRecord* desc_GetByName(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < desc.count; i++)
        if (desc.records[i].name && strcasecmp(desc.records[i].name, name) == 0) return &desc.records[i];
    return nullptr;
}

int desc_GetCount(void) { return desc.count; }
