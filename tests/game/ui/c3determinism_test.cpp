// What the interface makes of its own never reaches the simulation: a
// mission played with click markers, rally flags and level-up bursts made
// every few frames, the camera zoomed, centred and following, and the
// interface ticking, gives the same state hash in every frame as the same
// mission without them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/sim/dcbs.h"
#include "game/sim/statehash.h"
#include "game/ui/c3.h"
#include "game/ui/c3show.h"
#include "support/mission_fixture.h"

namespace {

constexpr int kFrames = 240;

class C3DeterminismTest : public missiontest::MissionTest {
protected:
    void TearDown() override {
        EndMission();
        MissionTest::TearDown();
    }
    static void EndMission() {
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        gameloop_UpdateState();
    }
    // The state hash after each frame; with the interface at work when asked.
    std::vector<uint64_t> Play(bool busyInterface) {
        std::vector<uint64_t> hashes;
        SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE, 7);
        EXPECT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
        for (int frame = 0; frame < kFrames; frame++) {
            if (busyInterface) Disturb(frame);
            gameframe_Run();
            if (busyInterface) {
                c3_Update();
                dcbs_UpdateLocalDCBs();
            }
            hashes.push_back(statehash_Compute());
        }
        return hashes;
    }
    static void Disturb(int frame) {
        DCB* unit = nullptr;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            if (!unit && u->extra && !(u->flags & DCBF_DYING)) unit = u;
        });
        switch (frame % 7) {
        case 0: c3_SpawnClickMarker(1 + frame % 3, nullptr, 20 + frame % 30, 30); break;
        case 1: c3_SpawnClickMarker(2, unit, 0, 0); break;
        case 2: c3_UpdateRallyFlag(1, 0, 10 + frame % 20, 12); break;
        case 3: c3_UpdateRallyFlag(1, unit ? unit->id : 0, 0, 0); break;
        case 4: c3_SpawnLevelUpEffect(unit); break;
        case 5: c3_HandleMouseWheel(frame % 2 ? 120 : -240); break;
        default:
            if (frame % 3 == 0)
                c3_TrackDCB(unit);
            else
                c3_CenterCameraOn(nullptr, 30.0f + (float)(frame % 40), 40.0f);
            break;
        }
    }
};

}  // namespace

// A second mission in one process starts from other counters, so the plain
// run is played by a child process from the same start and handed back.
TEST_F(C3DeterminismTest, InterfaceObjectsAndCameraLeaveTheFramesAlone) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        std::vector<uint64_t> hashes = Play(false);
        size_t bytes = hashes.size() * sizeof hashes[0];
        ssize_t written = write(pipeEnds[1], hashes.data(), bytes);
        _exit(written == (ssize_t)bytes ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::vector<uint64_t> plain(kFrames);
    size_t got = 0;
    while (got < plain.size() * sizeof plain[0]) {
        ssize_t n = read(pipeEnds[0], (char*)plain.data() + got, plain.size() * sizeof plain[0] - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, plain.size() * sizeof plain[0]);
    std::vector<uint64_t> busy = Play(true);
    ASSERT_EQ(busy.size(), (size_t)kFrames);
    EXPECT_GT(dcbs_CountLocalDCBs(), 0) << "the interface made its objects";
    for (int i = 0; i < kFrames; i++) ASSERT_EQ(busy[i], plain[i]) << "frame " << i;
}
