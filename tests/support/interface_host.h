// What the interface's and the front end's test programs, which link no
// program, put in the program's place: the game loop, the frame counter and
// the mission setup back to a fresh process's, and the import tables the
// program fills at start-up filled with the game loop's own calls, to which
// the program's entries forward. What only the program has (its window, a
// turn of its loop, a drawn frame, its record) stays at the tables'
// defaults; the cases that need it are in tests/game/whole.
#pragma once
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"
#include "game/ui/imports.h"
#if defined(ORU_TESTS_START_FRONTEND)
#include "game/frontend/imports.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/options.h"
#include "game/frontend/savewin.h"
#include "game/online/imports.h"
#include "game/ui/c3menu.h"
#endif

namespace testsupport {

inline void ResetInterfaceHost(void) {
    gameframe_Set(0);
    missionsetup_Reset();
    gameloop_Reset();
    playimports_Set(nullptr);
    UiImports ui;
    ui.setPaused = gameloop_SetPaused;
    ui.isPaused = gameloop_IsPaused;
    ui.getState = gameloop_GetState;
    ui.sessionActive = gameloop_IsNetworkGame;
    uiimports_Set(&ui);
#if defined(ORU_TESTS_START_FRONTEND)
    C3MenuWindows menus = {savegame_OpenSaveWindow, load_OpenLoadWindow, options_OpenWindow};
    c3_SetMenuWindows(&menus);
    FrontendImports frontend;
    frontend.requestState = gameloop_RequestState;
    frontend.requestQuit = [] {
        gameloop_RequestState(MAIN_STATE_QUIT);
        return 1;
    };
    frontend.getState = gameloop_GetState;
    frontend.getRequestedState = gameloop_GetRequestedState;
    frontend.isNetworkGame = gameloop_IsNetworkGame;
    frontend.setPaused = gameloop_SetPaused;
    frontend.getTickCounter = gameloop_GetTickCounter;
    frontendimports_Set(&frontend);
    OnlineImports online;
    online.requestState = gameloop_RequestState;
    onlineimports_Set(&online);
#endif
}

}  // namespace testsupport
