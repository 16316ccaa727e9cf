// Mission setup from the profile: the one call every front-end mission start
// makes after the screen filled the mission file, folder, type and campaign
// data and before it requests the loading state (a saved game confirmed for
// loading too). It copies the current profile's settings into the setup and
// draws the seed of the synchronised random stream; networked games take the
// host's settings this way and the peers receive the setup from it.
#pragma once
#include <cstdint>

// Fills the fog mode, game speed, seed, speed factors, starting platinum,
// victory condition, countdown and flags (rebuilt: the replay bits a caller
// set are replaced).
void frontend_ApplyProfileMissionSettings(void);
// The initial fog mode by mission type: story and stand-alone missions 0,
// multiplayer the profile's choice (3: drawn at random); other types 0 with a report.
void frontend_SetInitialFoW(void);
// The seed drawn from the main loop's tick counter and the ticks of the current second.
uint32_t frontend_MissionSeed(int32_t ticks, int32_t ticksThisSecond);
