// The printf-style markers of the texts that code fills with arguments: the
// reader of a marker sequence, and the list of ids with the arguments their
// callers pass. The list is kept beside the ids (shared/core/textids.h and the
// screens' own constants); a test holds it against the demo table.
#include "shared/core/textformat.h"

#include <cstring>

namespace {

// Each id once. A text shown as it stands (through "%s") has the empty
// signature: a marker in it would reach the screen raw.
const TextFormatEntry kEntries[] = {
    {123, "i"},                                           // the training tooltip's owned count
    {246, "s"},                                           // the exception file written
    {257, "i"},                                           // the block freed twice (%08X)
    {258, "i"},                                           // the block without a control record (%08X)
    {270, "s"},                                           // a building the mission disables, by name
    {271, ""},                                            // not enough plat
    {272, "s"},                                           // a building not yet available, by name
    {275, ""},                                            // an upgrade not yet available
    {287, "i"},                                           // a join refused with another code
    {390, "s"},                                           // a team defeated
    {463, "i"},                                           // a realm result of another code
    {725, "i"},                                           // a cost line
    {823, "s"},                                           // a friend added
    {825, "s"},                                           // a friend removed
    {1696, "i"},                                          // waiting for a player by number
    {1730, "s"},                                          // a name ignored
    {1801, "s"},                                          // the concessions of another team, by reason
    {1802, "s"}, {1803, "s"}, {1804, "s"}, {1924, "si"},  // a unit reaching a rank
};

}  // namespace

/*
==================
textformat_Signature

Walks the markers the way printf reads them: flags, a width, a precision,
a length modifier, then the conversion.
==================
*/
int textformat_Signature(const char* text, char* out, int size) {
    if (!out || size <= 0) return 0;
    int used = 0;
    out[0] = 0;
    if (!text) return 1;
    auto put = [&](char letter) {
        if (used + 1 >= size) return 0;
        out[used++] = letter;
        out[used] = 0;
        return 1;
    };
    for (const char* at = text; *at; at++) {
        if (*at != '%') continue;
        at++;
        if (*at == '%') continue;
        while (*at && strchr("-+ #0'", *at)) at++;
        if (*at == '*') {
            if (!put('i')) return 0;
            at++;
        } else {
            while (*at >= '0' && *at <= '9') at++;
        }
        if (*at == '.') {
            at++;
            if (*at == '*') {
                if (!put('i')) return 0;
                at++;
            } else {
                while (*at >= '0' && *at <= '9') at++;
            }
        }
        while (*at && strchr("hlLqjzt", *at)) at++;
        char letter = 0;
        switch (*at) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': letter = 'i'; break;
        case 's': letter = 's'; break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': letter = 'f'; break;
        case 'p': letter = 'p'; break;
        default: return 0;  // %n, an unknown letter, or the end of the text
        }
        if (!put(letter)) return 0;
    }
    return 1;
}

int textformat_Matches(const char* text, const char* signature) {
    char found[TEXTFORMAT_SIGNATURE_SIZE];
    if (!textformat_Signature(text, found, (int)sizeof found)) return 0;
    return strcmp(found, signature ? signature : "") == 0;
}

const TextFormatEntry* textformat_GetEntries(int* count) {
    if (count) *count = (int)(sizeof kEntries / sizeof kEntries[0]);
    return kEntries;
}

const char* textformat_Expected(int id) {
    for (const TextFormatEntry& entry : kEntries)
        if (entry.id == id) return entry.signature;
    return nullptr;
}
