// The Kest class table (see kestclass.h).
//
// The texts are copied out of the text table into the records' own buffers,
// so that a record never points into a table that was unloaded or reloaded.
#include "game/frontend/kestclass.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlist.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

struct KestClassRow {
    uint32_t heroID, previewID, grade;
};
constexpr KestClassRow kRows[FRONTEND_KEST_CLASSES] = {
    {335, 954, 1}, {348, 955, 0}, {260, 947, 2}, {354, 956, 0}, {233, 945, 1}, {963, 963, 2},
    {238, 946, 0}, {325, 953, 1}, {373, 958, 1}, {270, 948, 2}, {214, 944, 2}, {47, 47, 2},
    {364, 364, 1}, {297, 297, 0}, {288, 288, 1}, {281, 281, 1}, {303, 303, 0}, {994, 994, 2},
};

struct KestClassTexts {
    char a[FRONTEND_KEST_CLASS_TEXT_SIZE];
    char b[FRONTEND_KEST_CLASS_TEXT_SIZE];
};
KestClassTexts texts[FRONTEND_KEST_CLASSES];
KestClassRecord records[FRONTEND_KEST_CLASSES] = {};
bool built = false;

constexpr int kWrapMargin = 25, kWrapHeight = 1000;

void Build(void) {
    if (built) return;
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++)
        records[i] = {kRows[i].heroID, kRows[i].previewID, texts[i].a, texts[i].b, kRows[i].grade};
    built = true;
}

// Copies at most size - 1 bytes and never ends inside a UTF-8 sequence.
void CopyCut(char* out, int size, const char* text) {
    str_SafeCopy(out, text ? text : "", size);
    int n = (int)strlen(out);
    if (text && (int)strlen(text) > n) {
        while (n > 0 && ((unsigned char)out[n] & 0xC0) == 0x80) n--;
        out[n] = 0;
    }
}

}  // namespace

void frontend_InitKestClassTexts(void) {
    Build();
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++) {
        CopyCut(texts[i].a, sizeof texts[i].a, text_GetTextOr(FRONTEND_KEST_TEXT_FIRST + 2 * i, ""));
        CopyCut(texts[i].b, sizeof texts[i].b, text_GetTextOr(FRONTEND_KEST_TEXT_FIRST + 2 * i + 1, ""));
    }
}

const KestClassRecord* frontend_GetKestClassInfo(int index) {
    Build();
    return index >= 0 && index < FRONTEND_KEST_CLASSES ? &records[index] : nullptr;
}

const KestClassRecord* frontend_FindKestClass(uint32_t heroID) {
    Build();
    for (const KestClassRecord& r : records)
        if (r.heroID == heroID) return &r;
    return nullptr;
}

int frontend_FindKestClassIndex(uint32_t heroID) {
    const KestClassRecord* r = frontend_FindKestClass(heroID);
    return r ? (int)(r - records) : 0;
}

void frontend_SetListText(RWin* list, const char* text) {
    if (!list) return;
    char buffer[FRONTEND_LIST_TEXT_SIZE];
    CopyCut(buffer, sizeof buffer, text);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    const RWinWrapLayout* wrap = rwin_WrapText(list->font, buffer, list->width - kWrapMargin, kWrapHeight);
    if (!wrap) return;
    // The wrap's lines live in a shared buffer that adding an item may reuse.
    static char rows[RWIN_WRAP_LINES][128];
    int count = wrap->lineCount;
    if (count > RWIN_WRAP_LINES) count = RWIN_WRAP_LINES;
    for (int i = 0; i < count; i++) CopyCut(rows[i], sizeof rows[i], wrap->lines[i]);
    for (int i = 0; i < count; i++) rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)rows[i], 0);
}
