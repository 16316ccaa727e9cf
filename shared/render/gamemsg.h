// The on-screen message lines: at most 20 short texts drawn at the top left of
// the mission view, oldest first, each fading out after its first second and
// removed once invisible. The list lives with the program: nothing clears it
// between missions. Main thread only.
#pragma once
#include <cstdint>

constexpr int GAMEMSG_LINES = 20;
constexpr int GAMEMSG_TEXT = 260;  // zero included; longer texts are cut
constexpr int GAMEMSG_ROW_HEIGHT = 18;
constexpr int GAMEMSG_LEFT = 10;
constexpr float GAMEMSG_HOLD_SECONDS = 1.0f;
constexpr float GAMEMSG_FADE_PER_SECOND = 40.0f;  // alpha lost each second after the hold

// A system time stamp: seconds since 1970, milliseconds, and the time-zone
// (minutes west) and daylight words taken with it.
struct GameMsgTime {
    uint32_t seconds;
    uint16_t milliseconds;
    int16_t timezone;
    int16_t daylight;
};

struct GameMsgLine {
    uint32_t colour;  // ARGB; its alpha byte is rewritten while the line fades
    int32_t font;     // index into the font manager's table
    GameMsgTime added;
    char text[GAMEMSG_TEXT];
};

// Where the lines take the time; tests hand in their own clock (null: the
// system clock).
typedef void (*GameMsgClockFn)(GameMsgTime* now);
void gamemsg_SetClock(GameMsgClockFn clock);

int gamemsg_Init(void);  // an empty list
void gamemsg_Shutdown(void);
// Appends a line taken now; a full list drops its oldest line first.
void gamemsg_AddMessage(const char* text, uint32_t colour, int font);
// Draws the lines (a black shadow one pixel right and down, then the text in
// its colour) and removes those that have faded out; once per mission frame.
void gamemsg_DrawMessages(void);
int gamemsg_GetCount(void);
const GameMsgLine* gamemsg_GetLine(int index);  // null outside 0..count - 1
// The alpha of a line of that age in seconds: 255 for the first second, then
// 40 less each second, 0 once below 1.
int gamemsg_AlphaForAge(float age);
