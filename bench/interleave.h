// Two sides of a comparison timed in interleaved rounds, so that their ratio
// holds on a busy machine: times taken at different moments do not compare,
// times taken side by side in the same few tens of milliseconds do.
//
// After an untimed warm-up (which also finds how many repetitions make a
// slice of about 20 ms of the slower side; both sides run that many, so a
// round gives them the same work), every round runs the slices in the
// order A B B A, so a load that rises or falls through a round weighs on both
// sides alike. Each slice is timed by the calling thread's processor time, or
// by the wall clock where other threads do part of the work (the process's
// processor time is then reported beside it). The round's ratio is A's time
// per repetition over B's; the benchmark reports:
//   ratio                 the median of the rounds' ratios
//   ratio_lo, ratio_hi    the lowest and highest round's ratio
//   <a>_<unit>, <b>_<unit>   each side's median time per repetition
//   <a>_process_<unit> ...   (wall-clock sides) its process time likewise
//   reps                  the repetitions of each side in a slice
// Rounds: 15, or ORU_BENCH_ROUNDS (the tests set 3).
//
// Register the benchmark with ->Iterations(1): the rounds are its one iteration.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace benchsupport {

enum class InterleaveClock { Thread, Wall };

struct InterleaveSide {
    std::string name;                       // counter prefix
    std::function<void(int64_t reps)> run;  // does that many repetitions of the side's work
    // Called after the warm-up, which runs the sides different numbers of
    // repetitions: a side whose repetitions differ (a cycle of queries, of
    // steps) goes back to the start of its cycle, so both sides' slices do
    // the same work.
    std::function<void()> restart = nullptr;
};

struct InterleaveOptions {
    InterleaveClock clock = InterleaveClock::Thread;
    const char* unit = "us";     // "ns", "us" or "ms": the unit of the side counters
    double sliceSeconds = 0.02;  // about how long each side runs per slice
};

inline int InterleaveRounds(void) {
    const char* env = getenv("ORU_BENCH_ROUNDS");
    int n = env ? atoi(env) : 0;
    return n > 0 && n <= 1000 ? n : 15;
}

inline double InterleaveClockSeconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

inline double InterleaveMedian(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct InterleaveTime {
    double main;     // by the chosen clock
    double process;  // the process's processor time
};

inline InterleaveTime InterleaveTimeSlice(const InterleaveSide& side, int64_t reps, InterleaveClock clock) {
    const clockid_t id = clock == InterleaveClock::Wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
    double p0 = InterleaveClockSeconds(CLOCK_PROCESS_CPUTIME_ID), t0 = InterleaveClockSeconds(id);
    side.run(reps);
    double t1 = InterleaveClockSeconds(id), p1 = InterleaveClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    return {t1 - t0, p1 - p0};
}

// Repetitions that make a slice of about `seconds`, found by doubling from
// one; the runs are the side's warm-up.
inline int64_t InterleaveCalibrate(const InterleaveSide& side, InterleaveClock clock, double seconds) {
    int64_t reps = 1;
    for (;;) {
        double t = InterleaveTimeSlice(side, reps, clock).main;
        if (t >= seconds / 4 || reps >= (int64_t(1) << 40)) {
            double per = t > 0 ? t / (double)reps : seconds;
            int64_t want = (int64_t)(seconds / per);
            return want < 1 ? 1 : want;
        }
        reps *= 2;
    }
}

inline void Interleave(benchmark::State& state, const InterleaveSide& a, const InterleaveSide& b,
                       const InterleaveOptions& options = {}) {
    const std::string unit = options.unit;
    const double scale = unit == "ns" ? 1e9 : unit == "ms" ? 1e3 : 1e6;
    for (auto _ : state) {
        const int64_t repsA = std::min(InterleaveCalibrate(a, options.clock, options.sliceSeconds),
                                       InterleaveCalibrate(b, options.clock, options.sliceSeconds));
        const int64_t repsB = repsA;
        if (a.restart) a.restart();
        if (b.restart) b.restart();
        std::vector<double> ratios, timesA, timesB, processA, processB;
        const int rounds = InterleaveRounds();
        for (int r = 0; r < rounds; r++) {
            InterleaveTime a1 = InterleaveTimeSlice(a, repsA, options.clock);
            InterleaveTime b1 = InterleaveTimeSlice(b, repsB, options.clock);
            InterleaveTime b2 = InterleaveTimeSlice(b, repsB, options.clock);
            InterleaveTime a2 = InterleaveTimeSlice(a, repsA, options.clock);
            double perA = (a1.main + a2.main) / (2.0 * (double)repsA);
            double perB = (b1.main + b2.main) / (2.0 * (double)repsB);
            timesA.push_back(perA);
            timesB.push_back(perB);
            processA.push_back((a1.process + a2.process) / (2.0 * (double)repsA));
            processB.push_back((b1.process + b2.process) / (2.0 * (double)repsB));
            ratios.push_back(perB > 0 ? perA / perB : 0.0);
        }
        state.counters["reps"] = (double)repsA;
        state.counters["ratio"] = InterleaveMedian(ratios);
        state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters[a.name + "_" + unit] = InterleaveMedian(timesA) * scale;
        state.counters[b.name + "_" + unit] = InterleaveMedian(timesB) * scale;
        if (options.clock == InterleaveClock::Wall) {
            state.counters[a.name + "_process_" + unit] = InterleaveMedian(processA) * scale;
            state.counters[b.name + "_process_" + unit] = InterleaveMedian(processB) * scale;
        }
    }
}

}  // namespace benchsupport
