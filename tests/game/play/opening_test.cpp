// The demo command files played on the demo map the way the headless runner
// plays them (the mission started through the main states, each command
// added at its frame, then the game frame): both sides march, and their
// harvesters carry plat from the mine beside their base to the base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/playercommand.h"
#include "game/sim/aifunc.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/data/builtinids.h"
#include "support/mission_fixture.h"

namespace {

constexpr int kFrames = 2000;  // the opening, before the battles of the files turn on the harvesters
constexpr int kMines[3] = {0, 4, 8};

// "<frame> <team> <kind> [ids=a,b] [target=N] [x=N] [y=N] [v1=N] [queued]",
// "#" to the line's end a comment. False with the line's number when a line
// does not read.
bool ReadCommandFile(const std::string& path, std::vector<PlayerCommand>* out, std::string* why) {
    std::ifstream in(path);
    if (!in) return *why = "cannot read " + path, false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        PlayerCommand c{};
        std::string kind;
        if (!(words >> c.frame)) continue;
        bool ok = (bool)(words >> c.team >> kind);
        c.kind = -1;
        for (int k = 0; ok && k <= PLAYER_CMD_SKIPCINEMATIC; k++)
            if (kind == player_GetCommandName(k)) c.kind = k;
        std::map<std::string, int32_t*> fields = {{"target", &c.target}, {"x", &c.x}, {"y", &c.y}, {"v1", &c.value}};
        for (std::string word; ok && words >> word;) {
            size_t eq = word.find('=');
            std::string key = word.substr(0, eq);
            std::istringstream value(eq == std::string::npos ? "" : word.substr(eq + 1));
            if (word == "queued") {
                c.queued = 1;
            } else if (key == "ids") {
                for (std::string id; ok && std::getline(value, id, ',');) {
                    ok = c.count < PLAYER_COMMAND_IDS;
                    if (ok) c.ids[c.count++] = std::stoi(id);
                }
            } else {
                ok = fields.count(key) && (bool)(value >> *fields[key]);
            }
        }
        if (!ok || c.kind < 0) return *why = path + ":" + std::to_string(number) + " does not read", false;
        out->push_back(c);
    }
    return true;
}

// One harvester's trips: it counts as having made a round trip once it
// worked at the mine, dumped at a drop-off and worked at the mine again.
struct Trips {
    int32_t id;
    int lastState = ASTATE_NULL;
    int legs = 0;  // mine, drop-off, mine ... in turn, from the first mine
    int RoundTrips() const { return legs / 2; }
    void See(const DCB* u) {
        int state = u->extra->actionState;
        if (state == lastState) return;
        lastState = state;
        bool atMine = state == ASTATE_HARVESTING, atDropOff = state == ASTATE_DUMPING;
        if ((atMine && legs % 2 == 0) || (atDropOff && legs % 2 == 1)) legs++;
    }
};

class OpeningTest : public missiontest::MissionTest, public testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        gameloop_UpdateState();
        MissionTest::TearDown();
    }
};

// Each side's harvesters make round trips between their mine and their base,
// and the team's plat grows by exactly what they took from the mine and no
// longer carry; the fighting units cross the river and meet.
TEST_P(OpeningTest, HarvestersCarryPlatHomeWhileTheSidesMeet) {
    std::vector<PlayerCommand> commands;
    std::string why;
    ASSERT_TRUE(ReadCommandFile(std::string(ORU_SOURCE_DIR "/data/commands/Twin Fords ") + GetParam() + ".txt",
                                &commands, &why))
        << why;
    SetMap("multiplayer\\Twin Fords.bms", MISSION_TYPE_STANDALONE, 7);  // both sides take orders
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();

    // The harvesters the file sends to each team's own mine.
    std::vector<Trips> trips[3];
    for (const PlayerCommand& c : commands)
        if (c.kind == PLAYER_CMD_HARVEST)
            for (int i = 0; i < c.count; i++) {
                ASSERT_TRUE(c.team == 1 || c.team == 2);
                EXPECT_EQ(c.target, kMines[c.team]);
                const DCB* u = dcbs_GetDCBByID(c.ids[i]);
                ASSERT_TRUE(u && u->extra && builtinids_IsHarvester(u->def->id)) << c.ids[i];
                trips[c.team].push_back({c.ids[i]});
            }
    int32_t platBefore[3], mineBefore[3];
    for (int team = 1; team <= 2; team++) {
        ASSERT_EQ(trips[team].size(), 2u) << "team " << team;
        platBefore[team] = teammgr_GetTeam(team)->plat;
        mineBefore[team] = dcbs_GetDCBByID(kMines[team])->extra->carriedResource;
    }

    // The closest the two sides' fighting units came, in whole cells.
    int closest = 1 << 30;
    auto fighters = [](int team) {
        std::vector<const DCB*> out;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            if (u->extra && u->extra->team == team && !builtinids_IsHarvester(u->def->id)) out.push_back(u);
        });
        return out;
    };
    size_t next = 0;
    for (int frame = gameframe_Get() + 1; frame <= kFrames; frame++) {
        for (; next < commands.size() && commands[next].frame == frame; next++)
            ASSERT_TRUE(player_AddCommand(&commands[next], frame)) << "the command of frame " << frame;
        gameframe_Run();
        for (auto& side : trips)
            for (Trips& t : side)
                if (const DCB* u = dcbs_GetDCBByID(t.id)) t.See(u);
        for (const DCB* a : fighters(1))
            for (const DCB* b : fighters(2))
                closest = std::min(
                    closest, std::max(std::abs((a->x >> 16) - (b->x >> 16)), std::abs((a->y >> 16) - (b->y >> 16))));
    }
    EXPECT_LE(closest, 2) << "the sides met";
    EXPECT_TRUE(next == commands.size() || commands[next].frame > kFrames) << "every command of the opening fed";

    for (int team = 1; team <= 2; team++) {
        SCOPED_TRACE(testing::Message() << "team " << team);
        int32_t carried = 0;
        for (const Trips& t : trips[team]) {
            const DCB* u = dcbs_GetDCBByID(t.id);
            ASSERT_NE(u, nullptr) << "harvester " << t.id << " lives";
            carried += u->extra->carriedResource;
            EXPECT_GE(t.RoundTrips(), 1) << "harvester " << t.id;
        }
        int32_t mined = mineBefore[team] - dcbs_GetDCBByID(kMines[team])->extra->carriedResource;
        int32_t gained = teammgr_GetTeam(team)->plat - platBefore[team];
        EXPECT_EQ(gained, mined - carried);
        // Both harvesters brought at least one full load each.
        int32_t load = (int32_t)dcbs_GetDCBByID(trips[team][0].id)->def->var01;
        EXPECT_GE(gained, 2 * load);
        printf("team %d: plat %d -> %d, round trips %d and %d\n", team, platBefore[team], platBefore[team] + gained,
               trips[team][0].RoundTrips(), trips[team][1].RoundTrips());
    }
}

// Every object the demo map places has hit points of its own armour: none
// falls back to the stand-in maximum (which is reported on every look-up).
TEST_F(OpeningTest, EveryObjectOfTheDemoMapHasArmourHitPoints) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE, 7);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    for (int frame = 0; frame < 120; frame++) gameframe_Run();
    for (const tabletest::Seen& r : tabletest::Reports())
        EXPECT_EQ(r.message.find("HPs are zero"), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(TwinFords, OpeningTest, testing::Values("north", "south"));

}  // namespace
