// The loading screen's heartbeat turns the program's main loop: its cases
// need the program.
#include <gtest/gtest.h>

#include "game/frontend/frontend.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"

namespace {

DWORD fakeNow;
DWORD FakeClock(void) { return fakeNow; }

TEST(FrontEndLoading, EveryTenthHeartbeatTurnsTheMainLoop) {
    main_ResetForTest();
    main_SetClock(FakeClock);
    fakeNow = 5000;
    main_StartClock();
    frontend_Init();
    frontend_LoadingHeartbeat(1);
    // Nineteen calls stop just short of a second turn. If the call with 1 counted as well, turns
    // would fall on the 9th and 19th calls and the counter would read 19.
    for (int i = 1; i <= 19; i++) {
        fakeNow += 10;
        frontend_LoadingHeartbeat(0);
    }
    EXPECT_EQ(main_GetTickCounter(), 10) << "one turn, after the tenth call, ran the 100 ms";
    // The twentieth call brings the clock to 5200: 200 ms at 10 ms a tick.
    fakeNow += 10;
    frontend_LoadingHeartbeat(0);
    EXPECT_EQ(main_GetTickCounter(), 20);
    frontend_Shutdown();
    main_ResetForTest();
}

}  // namespace
