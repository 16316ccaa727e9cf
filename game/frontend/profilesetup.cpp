// Mission setup from the profile (see profilesetup.h).
#include "game/frontend/profilesetup.h"
#include "game/frontend/imports.h"
#include "game/play/missionsetup.h"

#include <cstdlib>

#include "game/play/mission.h"
#include "shared/core/error.h"
#include "shared/data/playerprofile.h"

namespace {
// Doubles as the bound of the fixed choices: a stored choice of 0 to 2 is used as it stands, and
// exactly 3 asks for a draw. Anything else, such as -1 or 7, becomes 0.
constexpr int kRandomFog = 3;
constexpr uint32_t kFlagOption1 = 1, kFlagOption2 = 2, kFlagRecordReplay = 4;

int32_t frontend_FogMode(const MissionSetup& setup, const PlayerProfile& profile) {
    switch (setup.missiontype) {
    case MISSION_TYPE_STORY:
    case MISSION_TYPE_STANDALONE: return 0;
    case MISSION_TYPE_MULTIPLAYER:
        if (profile.fogChoice >= 0 && profile.fogChoice < kRandomFog) return profile.fogChoice;
        if (profile.fogChoice == kRandomFog) return rand() % 3;  // drawn on the host only
        return 0;
    default: REPORT(ERROR_LEVEL_WARNING, "frontend_SetInitialFoW(): Unknown mission type."); return 0;
    }
}
}  // namespace

uint32_t frontend_MissionSeed(int32_t ticks, int32_t ticksThisSecond) {
    // The arithmetic is unsigned so that the square wraps instead of overflowing. The shift keeps
    // only the low 6 bits of the second argument, at the top of the word. With 1000 and 3 the seed
    // is 1000000 + 201326592 = 202326592.
    uint32_t t = (uint32_t)ticks;
    return t * t + ((uint32_t)ticksThisSecond << 26);
}

void frontend_SetInitialFoW(void) {
    MissionSetup setup = *missionsetup_Get();
    setup.fogMode = frontend_FogMode(setup, *playerprofile_GetCurrent());
    missionsetup_Set(&setup);
}

void frontend_ApplyProfileMissionSettings(void) {
    // Must come before the setup is copied below: the fog mode is written straight to the stored
    // setup, and a copy taken earlier would put the old mode back at the final set.
    frontend_SetInitialFoW();
    const PlayerProfile& profile = *playerprofile_GetCurrent();
    MissionSetup setup = *missionsetup_Get();
    setup.gameSpeed = profile.gameSpeed;
    setup.seed =
        frontend_MissionSeed(frontendimports_Get()->getTickCounter(), frontendimports_Get()->getTicksThisSecond());
    setup.expFactor = profile.gameSpeedFactor;
    setup.hitPointScale = profile.combatSpeedFactor;
    setup.startingResources = profile.startingPlatinum;
    setup.victoryCondition = profile.victoryCondition;
    setup.countdownMinutes = profile.countdownMinutes;
    // Cleared first, so each bit is added at most once and the additions act like an OR. Both
    // options in a multiplayer mission give 2 + 1 + 4 = 7.
    setup.flags = 0;
    if (profile.gameOption2) setup.flags = kFlagOption2;
    if (profile.gameOption1) setup.flags += kFlagOption1;
    if (setup.missiontype == MISSION_TYPE_MULTIPLAYER) setup.flags += kFlagRecordReplay;
    missionsetup_Set(&setup);
}
