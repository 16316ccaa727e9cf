// The client's helpers: the progress and time-estimate reports, the working
// directory of the last load, the folder of a distribution that may not
// exist, and the statistics counters' limits.
#include <gtest/gtest.h>

#include <climits>

#include "patcher/patchengine.h"
#include "patcher/patchutil.h"
#include "tests/patcher/patch_fixture.h"

namespace {

using namespace patchtest;

class PatchHelpers : public PatchFixture {};

int64_t fakeNow = 0;

std::vector<int> ProgressOfKind(RecordingPatcher& p, int kind) {
    std::lock_guard<std::mutex> lock(p.mutex);
    std::vector<int> values;
    for (auto& v : p.progress)
        if (v.first == kind) values.push_back(v.second);
    return values;
}

// The scan advances by one file per step and never past its total; the
// overall progress is the share received of the download.
TEST_F(PatchHelpers, ProgressReportsTheCurrentValues) {
    RecordingPatcher p;
    PatcherEngine* e = p.Engine();
    e->scanTotal.store(4);
    e->scanCount.store(0);
    for (int i = 0; i < 5; i++) p.StepScanProgress();
    EXPECT_EQ(ProgressOfKind(p, patcher_ProgressScan), (std::vector<int>{25, 50, 75, 100, 100}));
    struct Case {
        int32_t received, total;
        int percent;
    } const cases[] = {{30, 120, 25}, {0, 100, 0}, {500, 100, 100}, {0, 0, 100}};
    for (const Case& c : cases) {
        e->bytesReceived.store(c.received);
        e->downloadTotal.store(c.total);
        p.ReportOverallProgress();
        EXPECT_EQ(ProgressOfKind(p, patcher_ProgressOverall).back(), c.percent) << c.received << "/" << c.total;
    }
}

// No estimate before 51 evaluations, one a second; then the finishing time
// and the seconds left, but never an estimate beyond the coming hour.
TEST_F(PatchHelpers, TheTimeEstimateComesOnceTheRingIsFull) {
    struct Case {
        int32_t total, done, elapsedMs;
        bool given;
        int64_t secondsLeft;
    } const cases[] = {
        {100000, 50000, 5000, true, 5},  // 10 bytes a millisecond, 50,000 bytes left
        {100000000, 1, 5000, false, 0},  // about 28 hours
    };
    for (const Case& c : cases) {
        RecordingPatcher p;
        PatcherEngine* e = p.Engine();
        e->clockSeconds = [] { return fakeNow; };
        e->stats.Reset(1000);
        e->stats.SetTotal(PatchStats::Download, c.total);
        e->stats.SetDone(PatchStats::Download, c.done, c.elapsedMs);
        for (int second = 1; second <= 50; second++) {
            fakeNow = 1000 + second;
            EXPECT_FALSE(p.UpdateTimeEstimate()) << second;
        }
        EXPECT_TRUE(p.estimates.empty());
        fakeNow = 1051;
        EXPECT_EQ(p.UpdateTimeEstimate(), c.given) << c.total;
        if (c.given) {
            ASSERT_EQ(p.estimates.size(), 1u);
            EXPECT_EQ(p.estimates[0], (std::pair<int64_t, int64_t>{1051 + c.secondsLeft, c.secondsLeft}));
            EXPECT_EQ(p.GetSecondsRemaining(), c.secondsLeft);
        } else {
            EXPECT_TRUE(p.estimates.empty());
        }
    }
}

// The working directory of the last load is kept and can be gone back to,
// while it exists.
TEST_F(PatchHelpers, TheLoadsWorkingDirectoryIsKept) {
    struct Back {
        fs::path folder;
        ~Back() { fs::current_path(folder); }
    } back{fs::current_path()};
    fs::path here = canary.Path() / "here", elsewhere = canary.Path() / "elsewhere";
    fs::create_directories(here);
    fs::create_directories(elsewhere);
    here = fs::canonical(here);
    elsewhere = fs::canonical(elsewhere);
    Serve({{"a.txt", "aaaa"}});
    RecordingPatcher p;
    EXPECT_EQ(p.GetWorkingDirectory(), "");
    EXPECT_FALSE(p.RestoreWorkingDirectory());
    fs::current_path(here);
    Run(p, false);
    ASSERT_TRUE(p.IsManifestLoaded());
    EXPECT_EQ(p.GetWorkingDirectory(), here.string());
    fs::current_path(elsewhere);
    EXPECT_TRUE(p.RestoreWorkingDirectory());
    EXPECT_EQ(fs::current_path(), here);
    fs::current_path(elsewhere);
    fs::remove_all(here);
    EXPECT_FALSE(p.RestoreWorkingDirectory());
    EXPECT_EQ(fs::current_path(), elsewhere);
}

// A distribution's folder; asked for with rootWhenUnknown, an unknown name
// gives the installation folder instead of nothing.
TEST_F(PatchHelpers, DistributionPathsWithAndWithoutTheRootForUnknownNames) {
    std::string xml = "<MosselPatcher><Product Name=\"Oru\"><Distribution Name=\"maps\"/></Product></MosselPatcher>";
    RecordingPatcher p;
    p.SetDistributionPath(nullptr, install.c_str());
    ASSERT_TRUE(p.ReadManifest(xml.data(), xml.size()));
    const std::string maps = (canary.Path() / "maps").string();
    ASSERT_TRUE(p.SetDistributionPath("maps", maps.c_str()));
    struct Case {
        const char* name;
        bool rootWhenUnknown;
        std::string folder;
    } const cases[] = {
        {"MAPS", false, maps},      {"maps", true, maps},      {"nowhere", false, ""},
        {"nowhere", true, install}, {nullptr, false, install}, {"", true, install},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.GetDistributionPath(c.name, c.rootWhenUnknown), c.folder)
            << (c.name ? c.name : "(none)") << " " << c.rootWhenUnknown;
}

// The statistics counters stop at their limits instead of wrapping round.
TEST(PatchStatisticsCounters, StopAtTheirLimits) {
    struct Case {
        int32_t first, second, done;
    } const cases[] = {
        {1000, 2000, 3000},
        {INT32_MAX - 5, 100, INT32_MAX},
        {INT32_MIN + 5, -100, INT32_MIN},
    };
    for (const Case& c : cases) {
        PatchStats stats;
        stats.AddDone(PatchStats::Copy, c.first, 10);
        stats.AddDone(PatchStats::Copy, c.second, 10);
        EXPECT_EQ(stats.Done(PatchStats::Copy), c.done) << c.first << " + " << c.second;
    }
}

}  // namespace
