// The mission setup in force (see missionsetup.h).
//
// One record: the front end, the staging room, a replay or a runner fills it
// before the loading state is requested; the mission start, the map reader,
// the network and the command queue read it while the mission runs. The
// program keeps its own holding copy across a restart and hands it back
// through missionsetup_Set.
#include "game/play/missionsetup.h"

#include <cstring>

#include "shared/core/str.h"

namespace {
struct MissionSetupState {
    MissionSetup setup;
    int32_t removalDelayDefault;
};
MissionSetupState ms;
}  // namespace

const MissionSetup* missionsetup_Get(void) { return &ms.setup; }
MissionSetup* missionsetup_Edit(void) { return &ms.setup; }
void missionsetup_Set(const MissionSetup* setup) { memcpy(&ms.setup, setup, sizeof ms.setup); }
void missionsetup_SetMissionType(int32_t type) { ms.setup.missiontype = type; }
void missionsetup_SetAssignedHero(int32_t hero) { ms.setup.assignedHero = hero; }
void missionsetup_SetRemovalDelay(int32_t frames) { ms.setup.removalDelay = frames; }

void missionsetup_SetMissionFile(const char* fileName, const char* folder) {
    str_SafeCopy(ms.setup.fileName, fileName, sizeof ms.setup.fileName);
    str_SafeCopy(ms.setup.folder, folder, sizeof ms.setup.folder);
}

void missionsetup_SetRemovalDelayDefault(int32_t frames) { ms.removalDelayDefault = frames; }
int32_t missionsetup_GetRemovalDelayDefault(void) { return ms.removalDelayDefault; }

void missionsetup_Reset(void) { ms = {}; }
