// The on-screen message lines (see gamemsg.h).
//
// The lines age by the wall clock, not by the frame count, so a slow frame
// rate fades them as fast as a quick one. A line is removed in the frame its
// alpha reaches 0, and the line that moves into its place is drawn in the same
// frame at the same row, so the list never shows a gap.
#include "shared/render/gamemsg.h"

#include <time.h>

#include <cstring>

#include "shared/core/str.h"
#include "shared/render/fontmgr.h"

namespace {

struct GameMsgState {
    int32_t initialised;
    int32_t count;
    GameMsgLine lines[GAMEMSG_LINES];
    GameMsgClockFn clock;
};
GameMsgState gamemsg;

void gamemsg_SystemTime(GameMsgTime* now) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tzset();
    now->seconds = (uint32_t)ts.tv_sec;
    now->milliseconds = (uint16_t)(ts.tv_nsec / 1000000);
    now->timezone = (int16_t)(::timezone / 60);
    now->daylight = (int16_t)::daylight;
}

void gamemsg_Now(GameMsgTime* now) { (gamemsg.clock ? gamemsg.clock : gamemsg_SystemTime)(now); }

void gamemsg_Remove(int index) {
    memmove(&gamemsg.lines[index], &gamemsg.lines[index + 1], sizeof(GameMsgLine) * (gamemsg.count - 1 - index));
    gamemsg.count--;
}

}  // namespace

void gamemsg_SetClock(GameMsgClockFn clock) { gamemsg.clock = clock; }

int gamemsg_Init(void) {
    gamemsg.count = 0;
    gamemsg.initialised = 1;
    return 1;
}

void gamemsg_Shutdown(void) {
    gamemsg.count = 0;
    gamemsg.initialised = 0;
}

/*
==================
gamemsg_AddMessage
==================
*/
void gamemsg_AddMessage(const char* text, uint32_t colour, int font) {
    if (gamemsg.count >= GAMEMSG_LINES) gamemsg_Remove(0);
    GameMsgLine& line = gamemsg.lines[gamemsg.count];
    line.colour = colour;
    line.font = font;
    str_SafeCopy(line.text, text ? text : "", sizeof line.text);
    gamemsg_Now(&line.added);
    gamemsg.count++;
}

int gamemsg_AlphaForAge(float age) {
    if (age <= GAMEMSG_HOLD_SECONDS) return 255;
    int alpha = (int)(255.0f - (age - GAMEMSG_HOLD_SECONDS) * GAMEMSG_FADE_PER_SECOND);
    return alpha < 1 ? 0 : alpha;
}

/*
==================
gamemsg_DrawMessages
==================
*/
void gamemsg_DrawMessages(void) {
    if (gamemsg.count == 0) return;
    GameMsgTime now;
    gamemsg_Now(&now);
    int i = 0;
    while (i < gamemsg.count) {
        GameMsgLine& line = gamemsg.lines[i];
        float age = (float)((int64_t)now.seconds - (int64_t)line.added.seconds) +
                    (float)((int)now.milliseconds - (int)line.added.milliseconds) / 1000.0f;
        int alpha = gamemsg_AlphaForAge(age);
        if (alpha == 0) {
            gamemsg_Remove(i);
            continue;
        }
        line.colour = (line.colour & 0x00FFFFFFu) | (uint32_t)alpha << 24;
        int y = GAMEMSG_ROW_HEIGHT * i;
        fontmgr_DrawText(line.font, GAMEMSG_LEFT + 1, y + 1, (uint32_t)alpha << 24, line.text, 0);
        fontmgr_DrawText(line.font, GAMEMSG_LEFT, y, line.colour, line.text, 0);
        i++;
    }
}

int gamemsg_GetCount(void) { return gamemsg.count; }

const GameMsgLine* gamemsg_GetLine(int index) {
    return index >= 0 && index < gamemsg.count ? &gamemsg.lines[index] : nullptr;
}
