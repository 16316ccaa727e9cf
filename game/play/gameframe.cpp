// The simulation frame and its clock (see gameframe.h).
#include "game/play/gameframe.h"

#include <cstring>

#include "game/net/p2plockstep.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/play/scriptbin.h"
#include "game/play/server.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/profile.h"

namespace {
struct GameFrameState {
    int32_t frame;
    // The profiler's states for the frame's parts, looked up once by name.
    int profileLooked;
    // Zero is a valid state index, so these can't show by themselves whether the lookup has run;
    // profileLooked does that.
    int playerUpdate, dcbUpdate, missionUpdate, scriptUpdate;
};
GameFrameState gf;

// Linear search by exact name; an unknown name yields 0, the same answer as a match on the first
// state.
int gameframe_ProfileState(const char* name) {
    for (int i = 0; i < PROFILE_STATES; i++)
        if (strcmp(profile_GetStateName(i), name) == 0) return i;
    return 0;
}

void gameframe_LookUpProfileStates(void) {
    if (gf.profileLooked) return;
    gf.playerUpdate = gameframe_ProfileState("player_Update()");
    gf.dcbUpdate = gameframe_ProfileState("dcb_Update()");
    gf.missionUpdate = gameframe_ProfileState("mission_Update()");
    gf.scriptUpdate = gameframe_ProfileState("scriptbin_Update()");
    gf.profileLooked = 1;
}
}  // namespace

int32_t gameframe_Get(void) { return gf.frame; }
// The next gameframe_Run increments first: after a set to 1200 it runs frame 1201.
void gameframe_Set(int32_t frame) { gf.frame = frame; }

void gameframe_Run(void) {
    gameframe_LookUpProfileStates();
    // Advanced before any work, so every step below, and any gameframe_Get made within them, sees
    // the new number.
    gf.frame++;
    dcbs_SetGameFrame(gf.frame);
    player_ExecuteGameFrame(gf.frame);
    if (scriptbin_IsCinematicRunning()) scriptbin_UpdateCinematic();
    profile_PushState(gf.playerUpdate);
    player_Update();
    // Switching keeps one state pushed across the three updates, so the single pop after
    // dcb_Update balances the push.
    profile_SwitchState(gf.playerUpdate, gf.scriptUpdate);
    scriptbin_Update();
    profile_SwitchState(gf.scriptUpdate, gf.dcbUpdate);
    dcb_Update();
    profile_PopState(gf.dcbUpdate);
    // Tied to the frame number, not to elapsed time: a clock set to 120 next gets here at frame
    // 150.
    if (gf.frame % 50 == 0) {
        teammgr_UpdateTeamCounts();
        server_Update();
    }
    profile_PushState(gf.missionUpdate);
    mission_Update();
    profile_PopState(gf.missionUpdate);
    p2p_GameFrameDone(gf.frame);
}
