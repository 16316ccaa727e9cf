// The loading screen: while a mission loads on the main thread, a picture
// chosen by the screen size, a progress bar over 47 steps, the mission's
// name and a loading tip. The mission start opens and closes it and reports
// its steps (through game/play/imports.h); the map reader reports a step per chunk; long
// loops keep the program responsive through the heartbeat. Its state lives
// in the front end's record (frontend.h).
#pragma once
#include <cstdint>

struct RWin;

// The pictures of a screen size and where the bar sits inside the picture.
struct LoadingPictures {
    const char* picture;
    const char* bar;
    int32_t barOffsetX, barOffsetY;
};
LoadingPictures frontend_ChooseLoadingPictures(int width, int height);
// The drawn part of a bar window of the given width at a step.
int frontend_LoadingBarWidth(int step, int barWidth);
// The title line: text 382 with the map's title in place of its %s, or
// text 383 without a title.
void frontend_FormatLoadingTitle(char* out, int size, const char* title);
// The tip drawn now: an index into the tip table, or -1 when a random tip is
// drawn (the heartbeat ran past the shuffled order).
int frontend_LoadingTipIndex(void);
const char* frontend_GetLoadingTip(int index);  // null outside 0..59

void frontend_SetLoadingProgress(int step);
void frontend_ResetLoadingHeartbeat(void);
// Copies texts 857 to 916 into the tip table (the built-in tips stay for missing ones).
void frontend_LoadLoadingTips(void);
int64_t frontend_LoadingWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
