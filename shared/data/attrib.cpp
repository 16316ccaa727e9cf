// Attribute ratings.
//
// The table holds exactly four rows, placed by their data row number. A
// file with more rows is not allowed to write past them: each further row
// is reported and left out.
#include "shared/data/attrib.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// Loads the rating table and answers which rating a value earns. The parser hands each cell to
// attrib_ReadTableCB, which gathers them in one working row, and RowEnd copies that row into the
// table. The lookups go through RatingRow, which compares a value with the thresholds of one kind.
// The table and working row are shared static state, so lookups are meaningful only after a read.
enum : int32_t { COL_ID, COL_NAME, COL_ATTACK, COL_DEFENSE, COL_MOVE, COL_RED, COL_GREEN, COL_BLUE };

const FileHeader attribHeader[] = {
    {COL_ID, "Attrib value ID"},
    {COL_NAME, "Attrib value Name"},
    {COL_ATTACK, "Attack Value"},
    {COL_DEFENSE, "Defense Value"},
    {COL_MOVE, "Move speed Value"},
    {COL_RED, "Red"},
    {COL_GREEN, "Green"},
    {COL_BLUE, "Blue"},
    {0, nullptr},
};

const char* const ratingKeywords[] = {"Poor", "Fair", "Good", "Great"};

struct AttribState {
    AttribRating table[ATTRIB_RATINGS];
    AttribRating row;  // fields other than the colour carry over between rows
};

AttribState at;

// The row number from the data picks the place, so rows outside 0..3 are reported and dropped.
void RowEnd(int row) {
    if (row >= 0 && row < ATTRIB_RATINGS) {
        at.table[row] = at.row;
    } else {
        REPORT(ERROR_LEVEL_WARNING, "attrib_ReadTableCB(): Row %i ignored, the rating table holds %i rows", row,
               ATTRIB_RATINGS);
    }
    // The colour cells are ORed in, so bits left from this row would mix into the next one's
    // colour.
    at.row.color = 0;
}

int attrib_ReadTableCB(int row, int column, const char* text) {
    static const TableHead head = {"attrib_ReadTableCB", nullptr, 0, nullptr, RowEnd, 0};
    // An event that tablehead_HandleEvent takes is finished; the others reach the switch as cells.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case COL_ID: at.row.id = tablecell_Int(text); return 1;
    case COL_NAME: {
        int textID = TEXT_COUNT;  // one past the table: "Unknown TextID!"
        for (int i = 0; i < ATTRIB_RATINGS; i++)
            if (text && strcasecmp(text, ratingKeywords[i]) == 0) textID = TEXT_RATING_FIRST_ID + i;
        // The name stored is the text table's entry for the keyword, not the cell itself: "Good"
        // is keyword 2 and gives TEXT_RATING_FIRST_ID + 2.
        str_SafeCopy(at.row.name, text_GetText(textID), sizeof at.row.name);
        return 1;
    }
    case COL_ATTACK: at.row.attack = tablecell_Float(text); return 1;
    case COL_DEFENSE: at.row.defense = tablecell_Float(text); return 1;
    // The scale is applied while reading, so the object definitions' speed scale must be set
    // before this table is read.
    case COL_MOVE: at.row.moveSpeed = tablecell_Float(text) * objdef_GetSpeedScale(); return 1;
    // Red 255, green 128 and blue 0 combine to 0x00FF8000. The mask keeps a value above 255 out of
    // its neighbour's bits.
    case COL_RED: at.row.color |= ((uint32_t)tablecell_Int(text) & 0xFF) << 16; return 1;
    case COL_GREEN: at.row.color |= ((uint32_t)tablecell_Int(text) & 0xFF) << 8; return 1;
    case COL_BLUE: at.row.color |= (uint32_t)tablecell_Int(text) & 0xFF; return 1;
    default: return 1;
    }
}

float Threshold(const AttribRating& r, int kind) {
    return kind == ATTRIB_ATTACK ? r.attack : kind == ATTRIB_DEFENSE ? r.defense : r.moveSpeed;
}

// Row number 0..3 of the rating of a value.
int RatingRow(float value, int kind) {
    if (kind < ATTRIB_ATTACK || kind > ATTRIB_MOVESPEED) return ATTRIB_RATINGS - 1;
    for (int i = 0; i < ATTRIB_RATINGS; i++)
        if (Threshold(at.table[i], kind) > value) return i;
    return ATTRIB_RATINGS - 1;
}

}  // namespace

int attrib_ReadFile(void) { return attrib_ReadText({"attribvalues.tab", nullptr, 0}); }

// Returns 1 even when the parse fails; failures are only reported. Rows the text does not supply
// stay zero.
int attrib_ReadText(const TableText& text) {
    memset(at.table, 0, sizeof at.table);
    memset(&at.row, 0, sizeof at.row);
    int result = tabletext_Parse(text, attribHeader, attrib_ReadTableCB, nullptr);
    if (result == 1)
        REPORT(ERROR_LEVEL_ERROR, "attrib_ReadFile(): Unable to open file %s", text.name);
    else if (result == 2)
        REPORT(ERROR_LEVEL_ERROR, "attrib_ReadFile(): Malloc fail on file_ParseTextFileMalloc");
    return 1;
}

int attrib_Shutdown(void) {
    memset(at.table, 0, sizeof at.table);
    return 0;
}

const AttribRating* attrib_GetRating(int index) {
    return index >= 0 && index < ATTRIB_RATINGS ? &at.table[index] : nullptr;
}

const char* attrib_GetRatingRow(float value, int kind) { return at.table[RatingRow(value, kind)].name; }

// Counts from 1, as attrib_GetRatingName expects.
int attrib_GetRatingIndex(float value, int kind) { return RatingRow(value, kind) + 1; }

const char* attrib_GetRatingText(float value, int kind, uint32_t* color) {
    const AttribRating& r = at.table[RatingRow(value, kind)];
    // Table colours carry no alpha, so full opacity is added here.
    if (color) *color = r.color | 0xFF000000u;
    return r.name;
}

const char* attrib_GetRatingName(int rating) {
    return rating >= 1 && rating <= ATTRIB_RATINGS ? at.table[rating - 1].name : "?";
}

// Gives 0 for no change, 1 for a gain and 2 for a loss, so -5 gives 2; attrib_GetChangeColor takes
// these codes.
int attrib_GetChangeSign(int difference) { return difference == 0 ? 0 : difference > 0 ? 1 : 2; }

uint32_t attrib_GetChangeColor(int sign) { return sign == 0 ? 0xFF4A4343u : sign == 1 ? 0xFF0000FFu : 0xFFFF0000u; }
