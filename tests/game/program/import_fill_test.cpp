// Each start-up list has one "imports" step, which fills every import table
// its layers answer, each once, keeps the entries it does not fill, and at
// shutdown puts every table back as it was (the program keeps its own to the
// end). A list higher up fills what the list below it does and its own
// layers' entries too; the simulation's cinematic answer is the scripts' in
// every list, never the interface's.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/frontend.h"
#include "game/frontend/frontstart.h"
#include "game/frontend/imports.h"
#include "game/net/imports.h"
#include "game/online/lobby.h"
#include "game/play/gamestart.h"
#include "game/play/imports.h"
#include "game/play/player.h"
#include "game/play/scriptbin.h"
#include "game/program/mainloop.h"
#include "game/program/startup.h"
#include "game/sim/imports.h"
#include "game/sim/simstart.h"
#include "game/ui/c3.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/uistart.h"
#include "shared/core/imports.h"
#include "shared/core/path.h"
#include "shared/core/soundlen.h"
#include "shared/core/text.h"

namespace {

void MarkedReport(int, const char*, const char*) {}

// The tables the lists fill.
struct Tables {
    CoreImports core;
    SimImports sim;
    NetImports net;
    PlayImports play;
    UiImports ui;
    FrontendImports frontend;
};

Tables Read(void) {
    return {*coreimports_Get(), *simimports_Get(), *netimports_Get(),
            *playimports_Get(), *uiimports_Get(),  *frontendimports_Get()};
}

void Write(const Tables& t) {
    coreimports_Set(&t.core);
    simimports_Set(&t.sim);
    netimports_Set(&t.net);
    playimports_Set(&t.play);
    uiimports_Set(&t.ui);
    frontendimports_Set(&t.frontend);
}

// Every table at its defaults but one entry no list fills, which must stay.
Tables MarkedDefaults(void) {
    coreimports_Set(nullptr);
    simimports_Set(nullptr);
    netimports_Set(nullptr);
    playimports_Set(nullptr);
    uiimports_Set(nullptr);
    frontendimports_Set(nullptr);
    Tables t = Read();
    t.core.memReport = MarkedReport;
    Write(t);
    return Read();
}

template <typename T>
bool Same(const T& a, const T& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

enum Level { SIMULATION, GAME, INTERFACE, FRONT_END, PROGRAM };

struct List {
    const char* name;
    const StartupStep* (*steps)(int* count);
    Level level;
};

}  // namespace

TEST(ImportFill, EachListFillsItsLayersTablesOnceAndPutsThemBack) {
    const List lists[] = {
        {"simulation", simstart_GetSteps, SIMULATION}, {"game", gamestart_GetSteps, GAME},
        {"interface", uistart_GetSteps, INTERFACE},    {"front end", frontstart_GetSteps, FRONT_END},
        {"program", startup_GetSteps, PROGRAM},
    };
    const Tables kept = Read();
    for (const List& list : lists) {
        SCOPED_TRACE(list.name);
        int count = 0, found = 0;
        const StartupStep* steps = list.steps(&count);
        const StartupStep* imports = nullptr;
        for (int i = 0; i < count; i++)
            if (strcmp(steps[i].name, "imports") == 0) {
                imports = &steps[i];
                found++;
            }
        ASSERT_EQ(found, 1) << "one imports step, in the place of the lower list's";
        // The program keeps its tables to the end (its window's last messages
        // come after the shutdown list); tests put them back themselves.
        void (*shutdown)(void) = list.level == PROGRAM ? main_EmptyImports : imports->shutdown;
        ASSERT_NE(shutdown, nullptr);

        const Tables before = MarkedDefaults();
        ASSERT_TRUE(imports->init());
        const Tables after = Read();
        EXPECT_EQ(after.core.memReport, MarkedReport) << "an entry the list does not fill is kept";
        EXPECT_EQ(after.core.memText, text_GetTextOr);
        EXPECT_EQ(after.core.memFileName, path_GetUniqueFileName);
        EXPECT_EQ(after.core.getWindowRect != before.core.getWindowRect, list.level == PROGRAM);

        bool game = list.level >= GAME, ui = list.level >= INTERFACE, front = list.level >= FRONT_END;
        EXPECT_EQ(after.sim.orderMoveTo == player_CommandMoveTo, game);
        EXPECT_EQ(after.sim.inCinematic == scriptbin_IsCinematicRunning, game);
        EXPECT_EQ(after.net.getPhase != before.net.getPhase, game);
        EXPECT_EQ(after.sim.refreshHUD == c3_RefreshHUD, ui);
        EXPECT_EQ(after.play.beginGroups == groupmgr_BeginMission, ui);
        EXPECT_EQ(after.net.sendMessage != before.net.sendMessage, ui);
        EXPECT_EQ(after.play.showScreen == frontend_ShowScreen, front);
        EXPECT_EQ(after.net.showScreen == frontend_ShowScreen, front);
        EXPECT_EQ(after.play.soundLength == soundlen_OfFile, list.level == PROGRAM);
        EXPECT_EQ(after.ui.getState != before.ui.getState, list.level == PROGRAM);
        EXPECT_EQ(after.frontend.getState != before.frontend.getState, list.level == PROGRAM);
        EXPECT_EQ(after.net.addChatLine == lobby_AddChatLine, list.level == PROGRAM) << "the online adapter's entries";

        shutdown();
        const Tables back = Read();
        EXPECT_TRUE(Same(back.core, before.core));
        EXPECT_TRUE(Same(back.sim, before.sim));
        EXPECT_TRUE(Same(back.net, before.net));
        EXPECT_TRUE(Same(back.play, before.play));
        EXPECT_TRUE(Same(back.ui, before.ui));
        EXPECT_TRUE(Same(back.frontend, before.frontend));
    }
    Write(kept);
}
