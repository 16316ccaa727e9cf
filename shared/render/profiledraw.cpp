// The profiler's report (see profiledraw.h).
//
// The columns are laid out once for the font the report is drawn with and
// kept: the state names and levels never change, and measuring each line
// with the widest share there is means a column never grows into the next.
#include "shared/render/profiledraw.h"

#include <cstdio>

#include "shared/core/error.h"
#include "shared/core/profile.h"
#include "shared/render/fontmgr.h"
#include "shared/render/primitive.h"

namespace {

struct ProfileDrawState {
    int laidOut;
    int font;  // the font the columns were laid out with
    int columns[PROFILEDRAW_COLUMNS];
    int columnCount;
};
ProfileDrawState profiledraw;

// Each level-0 state opens a column 20 pixels right of the widest line of
// the column before.
void profiledraw_LayOutColumns(int font) {
    profiledraw.columnCount = 0;
    int x = PROFILEDRAW_INDENT, widest = 0;
    for (int i = 0; i < PROFILE_STATES; i++) {
        const ProfileState& state = *profile_GetState(i);
        if (state.level == 0) {
            if (profiledraw.columnCount > 0) x += widest + PROFILEDRAW_INDENT;
            widest = 0;
            if (profiledraw.columnCount >= PROFILEDRAW_COLUMNS) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "Init Profile", "Out of columns, increase value");
                break;
            }
            profiledraw.columns[profiledraw.columnCount++] = x;
        }
        char line[PROFILE_NAME_LENGTH + 16];
        snprintf(line, sizeof line, "%4.1f: %s", 100.0, state.name);
        int width = 0, height = 0;
        fontmgr_GetTextExtent(font, line, 0, &width, &height);
        width += PROFILEDRAW_INDENT * state.level;
        if (width > widest) widest = width;
    }
    profiledraw.font = font;
    profiledraw.laidOut = 1;
}

}  // namespace

/*
==================
profiledraw_Draw
==================
*/
int profiledraw_Draw(void) {
    if (!profile_IsEnabled()) return 0;
    int font = fontmgr_GetFont("Arial", 10, 1);
    if (!profiledraw.laidOut || profiledraw.font != font) profiledraw_LayOutColumns(font);

    primitive_Begin2D();
    int column = -1, y = PROFILEDRAW_TOP;
    for (int i = 0; i < PROFILE_STATES; i++) {
        const ProfileState& state = *profile_GetState(i);
        if (state.level == 0) {
            column++;
            y = PROFILEDRAW_TOP;
        }
        if (column < 0 || column >= profiledraw.columnCount) continue;
        char line[PROFILE_NAME_LENGTH + 16];
        snprintf(line, sizeof line, "%4.1f: %s", state.share / 10.0, state.name);
        fontmgr_DrawText(font, profiledraw.columns[column] + PROFILEDRAW_INDENT * state.level, y, 0xFFFFFFFFu, line,
                         FONT_SHADOW);
        y += PROFILEDRAW_LINE_HEIGHT;
    }
    primitive_End2D();
    primitive_Flush();
    return 1;
}
