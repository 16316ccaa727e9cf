// The profiler's report on screen: the last frame's share of every profiler
// state, one column per top-level state, each state indented by its level.
// The numbers are the profiler's (shared/core/profile.h); this module only
// lays them out and draws them. Main thread only.
#pragma once

constexpr int PROFILEDRAW_COLUMNS = 8;
constexpr int PROFILEDRAW_TOP = 10;
constexpr int PROFILEDRAW_LINE_HEIGHT = 18;
constexpr int PROFILEDRAW_INDENT = 20;

// Draws the report in 2D and flushes it; 0, drawing nothing, while the
// profiler is off.
int profiledraw_Draw(void);
