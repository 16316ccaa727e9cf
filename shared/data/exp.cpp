// Experience tables.
//
// Both files are read with the plain table parser; the row callbacks keep
// the last values they read, so a row with a missing cell repeats the
// value of the row before. The level table is made strictly increasing
// after reading, so that every level spans at least one experience point.
#include "shared/data/exp.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// Both header lists end with a null name, which is what stops a walk over them.
const FileHeader levelHeader[] = {{0, "Level"}, {1, "Exp"}, {0, nullptr}};
const FileHeader killHeader[] = {
    {0, "Level"}, {1, "Exp Unit"}, {2, "Exp Knight"}, {3, "Exp Kest"}, {4, "Exp Monster"}, {0, nullptr},
};

// The values live in one static object, so they start as zeros with a factor of 1. Neither reading
// nor shutdown touches the factor, so a set rate outlives a reload.
struct ExpState {
    uint32_t level[EXP_LEVELS];
    uint32_t kill[EXP_LEVELS][4];
    float factor = 1.0f;
    uint32_t checksum;
    int32_t rowLevel;  // the callbacks' last values, kept between rows
    uint32_t rowExp[4];
};

ExpState xp;

void LevelOutOfRange(int level) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "Read Exp Level Data", "Level out of range (%i), disregarding entry", level);
}

// A row is stored only once it has ended, since its level and its value arrive as separate cells.
void LevelRowEnd(int) {
    if (xp.rowLevel >= 0 && xp.rowLevel < EXP_LEVELS)
        xp.level[xp.rowLevel] = xp.rowExp[0];
    else
        LevelOutOfRange(xp.rowLevel);
}

void KillRowEnd(int) {
    if (xp.rowLevel >= 0 && xp.rowLevel < EXP_LEVELS)
        memcpy(xp.kill[xp.rowLevel], xp.rowExp, sizeof xp.rowExp);
    else
        LevelOutOfRange(xp.rowLevel);
}

int exp_ReadLevelTableCB(int row, int column, const char* text) {
    static const TableHead head = {"exp_ReadLevelTableCB", nullptr, 0, nullptr, LevelRowEnd, 0};
    // Header and row events are taken here first, and only what is left reaches the switch as a
    // data cell.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: xp.rowLevel = tablecell_Int(text); return 1;
    case 1: xp.rowExp[0] = tablecell_UInt(text); return 1;
    default: return 1;
    }
}

int exp_KillTableCB(int row, int column, const char* text) {
    static const TableHead head = {"exp_KillTableCB", nullptr, 0, nullptr, KillRowEnd, 0};
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: xp.rowLevel = tablecell_Int(text); return 1;
    case 1:
    case 2:
    case 3:
    // Columns 1 to 4 land in slots 0 to 3, the same shift that exp_GetKillExp applies to unit
    // types 1 to 4.
    case 4: xp.rowExp[column - 1] = tablecell_UInt(text); return 1;
    default: return 1;
    }
}

// Only reports; reading goes on. After a failed level file the table is all zeros, and
// ValidateLevelTable then turns it into 0, 1, 2 and so on from level 1.
void ReportParse(int result, const char* path) {
    if (result == 1) {
        REPORT(ERROR_LEVEL_ERROR, "exp_ReadFile(): Unable to open file %s", path);
    } else if (result == 2) {
        REPORT(ERROR_LEVEL_ERROR, "exp_ReadFile(): Malloc fail on file_ParseTextFileMalloc");
    }
}

// Each level from 2 to 31 must need more than the level below it.
void ValidateLevelTable(void) {
    // Goes upward so that a raised value is the base for the next test: levels holding 100, 50, 80
    // become 100, 101, 102. Level 0 is not checked.
    for (int l = 1; l <= 30; l++) {
        if (xp.level[l] < xp.level[l + 1]) continue;
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Validate Exp Level Table",
                       "Invalid exp level data (level %i, value %i) should be greater (level %i, value %i), "
                       "increasing value to %i",
                       l + 1, (int)xp.level[l + 1], l, (int)xp.level[l], (int)(xp.level[l] + 1));
        xp.level[l + 1] = xp.level[l] + 1;
    }
}

// T[level] for levels 1..31, else 0.
int64_t TableValue(int level) { return level >= 1 && level <= 31 ? (int64_t)xp.level[level] : 0; }

int ExpAtPercent(int level, int percent) {
    // The arithmetic is 64-bit so that the product with percent cannot overflow. With thresholds
    // 1000 and 1500, 25 percent gives 1000 + 500 * 25 / 100 = 1125.
    int64_t b = TableValue(level);
    int64_t n = TableValue(level + 1);
    return (int)(int32_t)(uint32_t)(b + (n - b) * percent / 100);
}

}  // namespace

int exp_ReadFile(void) { return exp_ReadText({"explevel.tab", nullptr, 0}, {"expkill.tab", nullptr, 0}); }

int exp_ReadText(const TableText& levels, const TableText& kills) {
    memset(xp.level, 0, sizeof xp.level);
    memset(xp.kill, 0, sizeof xp.kill);
    xp.rowLevel = 0;
    memset(xp.rowExp, 0, sizeof xp.rowExp);
    ReportParse(tabletext_Parse(levels, levelHeader, exp_ReadLevelTableCB, &xp.checksum), levels.name);
    // Must follow the parse and come before any lookup, because the level and percent functions
    // count on thresholds that rise.
    ValidateLevelTable();
    // Cleared again so that a kill row with a missing cell cannot pick up the last level or value
    // of the level table.
    xp.rowLevel = 0;
    memset(xp.rowExp, 0, sizeof xp.rowExp);
    ReportParse(tabletext_Parse(kills, killHeader, exp_KillTableCB, &xp.checksum), kills.name);
    return 1;
}

int exp_Shutdown(void) {
    memset(xp.level, 0, sizeof xp.level);
    memset(xp.kill, 0, sizeof xp.kill);
    xp.checksum = 0;
    return 0;
}

int exp_GetLevelForExp(uint32_t exp) {
    // Starts at 1, so experience below the first threshold still counts as level 1. The result
    // stops at 30; entry 31 only marks where level 30 ends. With thresholds 0, 100 and 250 for
    // levels 1 to 3, 250 points give level 3 and 249 give level 2.
    int level = 1;
    while (level < 30 && exp >= xp.level[level + 1]) level++;
    return level;
}

uint32_t exp_GetExpForLevel(int level) { return (uint32_t)TableValue(level); }

int exp_GetExpAtPercent(int level, int percent) {
    if (percent < 0) percent = 0;
    // 99 at most, so that for levels 1 to 30 the result stays below the next level's threshold.
    if (percent > 99) percent = 99;
    return ExpAtPercent(level, percent);
}

int exp_GetExpAtPercentUnclamped(int level, int percent) { return ExpAtPercent(level, percent); }

int exp_GetLevelPercent(uint32_t exp) {
    int level = exp_GetLevelForExp(exp);
    int64_t base = xp.level[level];
    int64_t span = (int64_t)xp.level[level + 1] - base;
    if (span <= 0) return 0;  // tables not read
    // Rounds down, so a narrow level does not return the percent it was asked for: in a level 3
    // points wide, 50 percent is 1 point, which reads back as 33.
    int64_t percent = ((int64_t)exp - base) * 100 / span;
    // Negative when exp lies below the first threshold, above 99 when it is past entry 31.
    return percent < 0 ? 0 : percent > 99 ? 99 : (int)percent;
}

float exp_GetLevelFraction(uint32_t exp) {
    int level = exp_GetLevelForExp(exp);
    int64_t base = xp.level[level];
    int64_t span = (int64_t)xp.level[level + 1] - base;
    // A level one point wide is complete at its only point.
    if (span <= 0) return 0.0f;
    if (span == 1) return 1.0f;
    // Divides by span - 1 so that the last point of a level reads as full: from 100 to 200, 199
    // points give 99 / 99 = 1. The result is not clamped.
    return (float)((int64_t)exp - base) / (float)(span - 1);
}

int exp_GetKillExp(int level, int unitType) {
    if (level < 0 || level > 30) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Kill Exp", "Level out of range");
        return 0;
    }
    if (unitType < 1 || unitType > 4) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Kill Exp", "Unknown unit type");
        return 0;
    }
    // The factor is applied at lookup, so the table keeps its raw values. The fraction is dropped:
    // 25 at a factor of 0.5 gives 12.
    float value = (float)xp.kill[level][unitType - 1] * xp.factor;
    // As a float the limit rounds up to 2147483648, the first value an int cannot hold, so
    // whatever passes the test converts without overflow.
    return value >= 2147483647.0f ? INT32_MAX : (int)value;
}

int exp_SetExpFactor(float factor) {
    // The negated test also catches NaN, which fails every comparison and so becomes 0.1.
    xp.factor = !(factor >= 0.1f) ? 0.1f : factor > 10.0f ? 10.0f : factor;
    return 1;
}

float exp_GetExpFactor(void) { return xp.factor; }

uint32_t exp_GetKillTableValue(int level, int unitType) {
    // Also covers level 31 and reports nothing, unlike exp_GetKillExp, and leaves the factor out.
    if (level < 0 || level >= EXP_LEVELS || unitType < 1 || unitType > 4) return 0;
    return xp.kill[level][unitType - 1];
}

uint32_t exp_GetChecksum(void) { return xp.checksum; }
