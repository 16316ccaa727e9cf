// The three mission statistics pages the front end comes back on after a
// mission: one row per team that took part and one column per statistic,
// read from the team records (which keep their counts until the next mission
// starts). The pages lead to each other, to a replay of the mission just
// played (when one was recorded or it was itself a replay) and on to the
// screen that fits the kind of mission played.
#pragma once
#include <cstdint>

struct RWin;

int64_t frontend_StatsPage1Proc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_StatsPage2Proc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_StatsPage3Proc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The screen that continue leads to after a mission of that type, played
// from that file and folder; the main menu while that screen is not built.
int frontend_ScreenAfterStats(int missionType, const char* fileName);
// Shows that screen for the last mission.
void frontend_ShowScreenAfterStats(void);
// Whether the replay button shows for the last mission's setup flags.
int statspages_ReplayOffered(uint32_t setupFlags);
// A team name as a row shows it: at most 31 characters, and cut from its end
// until it measures under maxWidth, then drawn with "..." (returns 1 when cut).
int statspages_FitName(const char* name, int maxWidth, int (*measure)(const char* text), char* out, int size);
// The teams a page has rows for (in use and taking part), in index order.
int statspages_GetRowTeams(int teams[16]);
// Watch the replay: ends the session, loads "OrU Replay.rpl" and requests
// the loading state; 0 (and the front end stays) when it does not load.
int statspages_StartReplay(void);
