// The four-team demo map as the game loads it: four playable teams, each with
// a start marker, a main base beside it and a mine, laid out the same seen
// from every corner, in two alliances: the west (teams 1 and 4) against the
// east (teams 2 and 3).
#include <cstdlib>
#include <map>
#include <utility>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/data/builtinids.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

constexpr const char* kFourWinds = "Four Winds.bms";

struct Placed {
    int x = -1, y = -1;  // whole cells
};

TEST_F(BmsTest, FourWindsHasFourStartsEachWithItsBase) {
    std::filesystem::copy_file(std::string(ORU_FIXTURES) + "/maps/" + kFourWinds, std::string("maps/") + kFourWinds);
    ASSERT_TRUE(bmsload_LoadMap(kFourWinds, nullptr)) << AllReports();
    const MapHeader* h = bmsload_GetLoadedMapHeader();
    EXPECT_EQ(h->flags, BMS_HEADER_MULTIPLAYER);
    EXPECT_EQ(h->maxPlayers, 4u);
    for (int team = 1; team <= 4; team++) EXPECT_TRUE(h->teams[team].attributes & TEAM_ATTR_PLAYABLE) << team;
    EXPECT_FALSE(h->teams[5].attributes & TEAM_ATTR_PLAYABLE);
    auto west = [](int team) { return team == 1 || team == 4; };
    for (int a = 1; a <= 4; a++)
        for (int b = 1; b <= 4; b++)
            EXPECT_EQ(teammgr_GetRelation(a, b), a == b               ? ATTITUDE_SELF
                                                 : west(a) == west(b) ? ATTITUDE_ALLIED
                                                                      : ATTITUDE_HOSTILE)
                << a << " " << b;

    std::map<int, Placed> starts, bases;
    std::map<int, int> startsPerTeam;
    dcbs_ForEach(OBJDEF_TYPE_MARKER, [&](DCB* r) {
        if (r->def && r->def->id == OBJDEF_ID_PLAYER_START && r->extra) {
            starts[r->extra->team] = {r->x >> 16, r->y >> 16};
            startsPerTeam[r->extra->team]++;
        }
    });
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* r) {
        if (r->def && r->extra && (r->def->id == OBJDEF_ID_STRONGHOLD || r->def->id == OBJDEF_ID_RALLYHALL))
            bases[r->extra->team] = {r->x >> 16, r->y >> 16};
    });
    int mines = 0;
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* r) { mines += r->def && r->def->id == OBJDEF_ID_PLAT_MINE; });
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) { mines += r->def && r->def->id == OBJDEF_ID_PLAT_MINE; });
    EXPECT_EQ(mines, 4);
    ASSERT_EQ(starts.size(), 4u);
    ASSERT_EQ(bases.size(), 4u);
    for (int team = 1; team <= 4; team++) {
        SCOPED_TRACE(team);
        EXPECT_EQ(startsPerTeam[team], 1);
        const Placed& s = starts[team];
        const Placed& b = bases[team];
        EXPECT_LE(std::abs(s.x - b.x), 10);
        EXPECT_LE(std::abs(s.y - b.y), 10);
        // The map mirrors in both axes: each start's mirror images are starts too.
        int mirroredX = 0, mirroredY = 0;
        for (auto& [other, o] : starts) {
            mirroredX += o.x == 128 - s.x && o.y == s.y;
            mirroredY += o.x == s.x && o.y == 128 - s.y;
        }
        EXPECT_EQ(mirroredX, 1);
        EXPECT_EQ(mirroredY, 1);
    }
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

}  // namespace
