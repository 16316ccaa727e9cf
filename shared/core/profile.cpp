// The profiler.
//
// Every cycle of a profiled frame is charged to exactly one state: the one
// on top of the stack. A push charges the top state up to now and starts the
// new one; a pop charges the popped state and restarts the state below.
// At the end of the frame each state's cycles take in its children's, so a
// share reads as "this and everything under it". The renderer draws the
// shares (profiledraw); this module only keeps them.
#include "shared/core/profile.h"
#include <cstdio>
#include "shared/core/error.h"
#include "shared/core/timers.h"

struct ProfileStateDef {
    int level;
    const char* name;
};

static const ProfileStateDef profile_defs[PROFILE_STATES] = {
    {0, "Null State"},
    {0, "main_Update()"},
    {1, "Basic"},
    {1, "pemitter_Update()"},
    {1, "phandler_Update()"},
    {1, "scriptbin_Update()"},
    {1, "c3_Update()"},
    {1, "plistserver_Update()"},
    {1, "plistclient_Update()"},
    {1, "player_Update()"},
    {1, "mission_Update()"},
    {1, "dcb_Update()"},
    {2, "Objects"},
    {3, "Future Spells"},
    {3, "AI Funcs"},
    {4, "Search for Targets"},
    {4, "Look for stuff to do"},
    {4, "Pathfinding"},
    {3, "Move Funcs"},
    {3, "Update GBlocks"},
    {2, "Buildings"},
    {3, "Update GBlocks"},
    {2, "Walls"},
    {3, "Update GBlocks"},
    {2, "Markers"},
    {2, "Effects"},
    {3, "Update GBlocks"},
    {2, "Props"},
    {3, "Update GBlocks"},
    {2, "Projectiles"},
    {3, "Update GBlocks"},
    {2, "1 Second"},
    {0, "main_Render()"},
    {1, "rwin render"},
    {2, "mission render"},
    {3, "terrain render"},
    {4, "terrain post render"},
    {3, "water render"},
    {3, "model render"},
    {4, "build dcb"},
    {4, "splats"},
    {4, "dcb_Render()"},
    {5, "ModelMgr Pre-render Model"},
    {5, "ModelMgr Render Model"},
    {1, "fow"},
    {2, "fow_UpdateAll()"},
    {2, "fow_UpdateDCB()"},
    {2, "fow_UpdateTerrain()"},
    {3, "filtermap"},
    {3, "build DX8 texture"},
    {0, "Gatehall Update"},
};

constexpr int PROFILE_NULL_STATE = 0;

static struct {
    int enabled;
    int stack[PROFILE_STACK];
    int depth;
    ProfileState states[PROFILE_STATES];
    ProfileClockFn clock;
    char unknownName[32];
} profile;

static uint64_t profile_Now(void) { return profile.clock ? profile.clock() : timers_ReadTimeStamp(); }

// Cycles are differences of the low 32 bits of the time stamps.
static uint32_t profile_Since(uint64_t start, uint64_t now) { return (uint32_t)now - (uint32_t)start; }

static int profile_ValidState(int state) { return state >= 0 && state < PROFILE_STATES; }

static void profile_SetupStates(void) {
    for (int i = 0; i < PROFILE_STATES; i++) {
        ProfileState& state = profile.states[i];
        state = {};
        state.id = i;
        state.level = profile_defs[i].level;
        snprintf(state.name, sizeof state.name, "%s", profile_defs[i].name);
    }
}

void profile_SetClock(ProfileClockFn clock) { profile.clock = clock; }

void profile_Enable(int on) {
    // The names are there from the first call on, enabled or not.
    if (!profile.states[PROFILE_STATES - 1].name[0]) profile_SetupStates();
    profile.enabled = on ? 1 : 0;
}

int profile_IsEnabled(void) { return profile.enabled; }

int profile_Init(void) {
    profile_SetupStates();
    profile.depth = 0;
    if (!profile.enabled) return 0;
    profile.states[PROFILE_NULL_STATE].start = profile_Now();
    profile.stack[profile.depth++] = PROFILE_NULL_STATE;
    return 1;
}

void profile_Shutdown(void) {
    if (!profile.enabled) return;
    profile_PopState(PROFILE_NULL_STATE);
}

int profile_PushState(int state) {
    if (!profile.enabled) return 0;
    if (!profile_ValidState(state)) {
        REPORT(ERROR_LEVEL_ERROR, "profile_PushState(): Illegal state passed in.");
        return 0;
    }
    if (profile.depth >= PROFILE_STACK) {
        REPORT(ERROR_LEVEL_ERROR, "profile_PushState(): Stack Blown!");
        return 0;
    }
    uint64_t now = profile_Now();
    if (profile.depth > 0) {
        ProfileState& top = profile.states[profile.stack[profile.depth - 1]];
        top.ticks += profile_Since(top.start, now);
    }
    profile.states[state].start = now;
    profile.stack[profile.depth++] = state;
    if (profile.depth == PROFILE_STACK) REPORT(ERROR_LEVEL_ERROR, "profile_PushState(): Stack Blown!");
    return profile.depth;
}

uint32_t profile_PopState(int state) {
    if (!profile.enabled) return 0;
    if (profile.depth <= 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "profile_PopState",
                       "expected state incorrect, expectedstate = %s, oldstate = %s", profile_GetStateName(state),
                       "(empty stack)");
        return 0;
    }
    int top = profile.stack[profile.depth - 1];
    if (top != state) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "profile_PopState",
                       "expected state incorrect, expectedstate = %s, oldstate = %s", profile_GetStateName(state),
                       profile_GetStateName(top));
    }
    profile.depth--;
    uint64_t now = profile_Now();
    if (profile.depth > 0) profile.states[profile.stack[profile.depth - 1]].start = now;
    ProfileState& popped = profile.states[top];
    uint32_t charged = profile_Since(popped.start, now);
    popped.ticks += charged;
    return charged;
}

/*
==================
profile_SwitchState

Charges the first state and starts the second. When the first is on top of
the stack the second takes its place there, so the later pop names the
state that is really running and no cycle is charged twice.
==================
*/
uint32_t profile_SwitchState(int from, int to) {
    if (!profile.enabled) return 0;
    if (!profile_ValidState(from) || !profile_ValidState(to)) {
        REPORT(ERROR_LEVEL_ERROR, "profile_SwitchState(): Illegal state passed in.");
        return 0;
    }
    uint64_t now = profile_Now();
    profile.states[to].start = now;
    ProfileState& charged = profile.states[from];
    uint32_t cycles = profile_Since(charged.start, now);
    charged.ticks += cycles;
    if (profile.depth > 0 && profile.stack[profile.depth - 1] == from) profile.stack[profile.depth - 1] = to;
    return cycles;
}

// The nearest earlier state of a lower level, or -1 for a top-level state.
static int profile_Parent(int state) {
    for (int i = state - 1; i >= 0; i--)
        if (profile.states[i].level < profile.states[state].level) return i;
    return -1;
}

int profile_EndFrame(void) {
    if (!profile.enabled) return 0;
    uint64_t totals[PROFILE_STATES];
    uint64_t sum = 0;
    for (int i = 0; i < PROFILE_STATES; i++) {
        totals[i] = profile.states[i].ticks;
        sum += totals[i];
    }
    for (int i = PROFILE_STATES - 1; i >= 0; i--) {
        int parent = profile_Parent(i);
        if (parent >= 0) totals[parent] += totals[i];
    }
    for (int i = 0; i < PROFILE_STATES; i++) {
        ProfileState& state = profile.states[i];
        state.share = sum < 1024 ? 0 : (uint32_t)((totals[i] / 1024) * 1000 / (sum / 1024));
        state.ticks = 0;
    }
    return 1;
}

const char* profile_GetStateName(int state) {
    if (!profile_ValidState(state)) {
        snprintf(profile.unknownName, sizeof profile.unknownName, "Unknown (%i)", state);
        return profile.unknownName;
    }
    return profile_defs[state].name;
}

const ProfileState* profile_GetState(int state) {
    if (!profile_ValidState(state)) return nullptr;
    if (!profile.states[PROFILE_STATES - 1].name[0]) profile_SetupStates();
    return &profile.states[state];
}

int profile_GetDepth(void) { return profile.depth; }

uint64_t profile_ReadTimeStamp(uint32_t* high, uint32_t* low) {
    uint64_t stamp = profile.enabled ? profile_Now() : 0;
    if (high) *high = (uint32_t)(stamp >> 32);
    if (low) *low = (uint32_t)stamp;
    return stamp;
}
