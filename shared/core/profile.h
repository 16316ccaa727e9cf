// The profiler: processor cycles charged to 51 fixed named states through a
// push/pop stack, turned into per-mille shares each frame, which the
// renderer's profiledraw puts on screen. Inert (every operation returns 0)
// until enabled.
#pragma once
#include <cstdint>

constexpr int PROFILE_STATES = 51;
constexpr int PROFILE_STACK = 128;
constexpr int PROFILE_NAME_LENGTH = 64;

struct ProfileState {
    int id;
    int level;       // nesting level; the parent is the nearest earlier state of a lower level
    uint32_t ticks;  // cycles of this frame
    uint64_t start;  // time stamp of the state's last start
    uint32_t share;  // share of the last frame, per mille
    char name[PROFILE_NAME_LENGTH];
};

void profile_Enable(int on);
int profile_IsEnabled(void);
int profile_Init(void);
void profile_Shutdown(void);
int profile_PushState(int state);      // the new depth
uint32_t profile_PopState(int state);  // the cycles charged
uint32_t profile_SwitchState(int from, int to);
int profile_EndFrame(void);
const char* profile_GetStateName(int state);
uint64_t profile_ReadTimeStamp(uint32_t* high, uint32_t* low);

// The state table (in table order, a state's children right after it) and
// the stack, for the report and for checks.
const ProfileState* profile_GetState(int state);
int profile_GetDepth(void);

// The clock the profiler reads: the processor's time stamp unless replaced
// (a test gives it a clock it controls). Null puts the time stamp back.
typedef uint64_t (*ProfileClockFn)(void);
void profile_SetClock(ProfileClockFn clock);
