// The full-state hash: every synchronised field it lists moves it, what each
// machine keeps for itself leaves it alone, and the dump writes the fields
// it hashes (the same hash, one record a line).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "game/sim/dcbs.h"
#include "game/sim/statehash.h"
#include "game/sim/teammgr.h"
#include "shared/core/rand.h"
#include "shared/data/spells.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// Changes one piece of state at a time and compares the hash before and after. The fixture stands
// up a troop for team 1 and one for team 2, and a table of changes runs over them in one game, so
// effects pile up from case to case. The second test writes the dump into memory and ties it to
// the same hash through its return value.
class StateHashTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        unit = Make(kTroop, 10.5f, 10.5f, 1);
        other = Make(kTroop, 14.5f, 10.5f, 2);
        ASSERT_TRUE(unit && other);
    }
    DCB* unit = nullptr;
    DCB* other = nullptr;
};

TEST_F(StateHashTest, SynchronisedFieldsMoveItAndLocalOnesDoNot) {
    struct Case {
        const char* what;
        std::function<void(DCB*, DCB*)> change;
        bool moves;
    };
    // Each change must differ from what the earlier cases left behind, since nothing is reset
    // between them: setting a value already held would leave the hash still and fail a case marked
    // true.
    const Case cases[] = {
        {"hit points", [](DCB* u, DCB*) { u->extra->hitPoints--; }, true},
        {"mana", [](DCB* u, DCB*) { u->extra->mana++; }, true},
        {"experience", [](DCB* u, DCB*) { u->extra->experience += 5; }, true},
        {"a buff's timer",
         [](DCB* u, DCB*) {
             u->extra->buffs[0].spell = spells_GetSpellByIndex(0);
             u->extra->buffs[0].secondsLeft = 3;
         },
         true},
        {"the order's target", [](DCB* u, DCB* o) { u->extra->command.target = o->id; }, true},
        {"an aura factor", [](DCB* u, DCB*) { u->extra->factors[4] = 1.1f; }, true},
        {"the facing", [](DCB* u, DCB*) { u->facing += 1; }, true},
        {"a team's plat", [](DCB*, DCB*) { teammgr_GetTeam(2)->plat += 10; }, true},
        {"an attitude", [](DCB*, DCB*) { teammgr_SetRelation(1, 2, ATTITUDE_ALLIED); }, true},
        {"the synchronised stream", [](DCB*, DCB*) { rand_Rand(1); }, true},
        {"the local team", [](DCB*, DCB*) { dcbs_SetLocalTeam(2); }, false},
        {"the on-screen flag", [](DCB* u, DCB*) { u->flags ^= DCBF_IN_VIEW; }, false},
        {"the fog's seen bits", [](DCB* u, DCB*) { u->extra->visibilityBits ^= 0x6; }, false},
        {"the local stream", [](DCB*, DCB*) { rand_Rand(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t before = statehash_Compute();
        // Hashing twice with nothing changed catches a computation that alters the state itself,
        // which would spoil the comparison below.
        EXPECT_EQ(statehash_Compute(), before) << "the hash reads the state alone";
        c.change(unit, other);
        EXPECT_EQ(statehash_Compute() != before, c.moves);
    }
}

TEST_F(StateHashTest, TheDumpWritesTheHashedFieldsOneRecordALine) {
    unit->extra->hitPoints = 77;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    uint64_t dumped = statehash_Dump(out);
    // Text and size are settled only once the stream is closed, and the buffer is then the
    // caller's to free.
    fclose(out);
    std::string dump(text, size);
    free(text);
    EXPECT_EQ(dumped, statehash_Compute());
    // The leading newline pins the match to the start of a record, and the last space stops def
    // from matching a longer number.
    const std::string line = "\nobject " + std::to_string(unit->id) + " kind=1 def=" + std::to_string(kTroop) + " ";
    size_t at = dump.find(line);
    ASSERT_NE(at, std::string::npos) << dump.substr(0, 400);
    // Cuts out the record without its newlines: with at = 100 and the next newline at 150, it
    // takes 49 characters from 101.
    std::string own = dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
    EXPECT_NE(own.find(" hitPoints=77 "), std::string::npos) << own;
    EXPECT_NE(dump.find("\nteam 2 "), std::string::npos);
    // A backward search from position 0 can match only there, so this is a starts-with test.
    EXPECT_EQ(dump.rfind("world 0 frame=", 0), 0u);
    EXPECT_EQ(dump.back(), '\n');
}

}  // namespace
