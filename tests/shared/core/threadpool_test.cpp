#include "shared/core/threadpool.h"
#include <gtest/gtest.h>
#include <sched.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// A gate jobs wait at until the test opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void pass() {
        std::unique_lock<std::mutex> l(lock);
        waiting++;
        changed.notify_all();
        changed.wait(l, [&] { return open; });
        waiting--;
    }
    void waitForWaiting(int n) {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return waiting >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        changed.notify_all();
    }
};

struct GatedJob {
    Gate* gate;
    std::atomic<int>* ran;
    int value;
};

int RunGated(void* data) {
    GatedJob job;
    memcpy(&job, data, sizeof job);
    if (job.gate) job.gate->pass();
    if (job.ran) job.ran->fetch_add(1);
    return job.value;
}

ThreadPoolJob MakeJob(const GatedJob& job) { return {&job, sizeof job, RunGated}; }

std::mutex idsLock;
std::set<std::thread::id> ids;
std::atomic<long> sum;

int AddValue(void* data) {
    int v;
    memcpy(&v, data, sizeof v);
    sum += v;
    std::lock_guard<std::mutex> l(idsLock);
    ids.insert(std::this_thread::get_id());
    return v * 2;
}

TEST(ThreadPool, RunsEveryJobOnTheWorkersWithItsOwnCopyOfTheData) {
    ThreadPool* pool = threadpool_Create(4, 16);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(threadpool_GetWorkerCount(pool), 4);
    sum = 0;
    ids.clear();
    long expected = 0;
    int value = 0;
    ThreadPoolJob job = {&value, sizeof value, AddValue};
    for (int i = 1; i <= 1000; i++) {
        value = i;  // reused at once: the worker has its own copy
        int worker = threadpool_SubmitJob(pool, &job, THREADPOOL_INFINITE);
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, 4);
        expected += i;
        value = -1000000;
    }
    threadpool_WaitAll(pool);
    EXPECT_EQ(sum.load(), expected);
    EXPECT_FALSE(ids.count(std::this_thread::get_id()));
    EXPECT_GE(ids.size(), 1u);
    threadpool_Destroy(pool);
}

// Skinning's pattern: two jobs, each filling its half of a buffer, then a
// wait, many times over with no pause between. After each wait every value
// the jobs wrote is there, whether the workers were polling or asleep when
// their job came (a lost wake-up would hang here).
struct HalfJob {
    int* out;
    int count;
    int value;
};

int FillHalf(void* data) {
    HalfJob job;
    memcpy(&job, data, sizeof job);
    for (int i = 0; i < job.count; i++) job.out[i] = job.value + i;
    return job.count;
}

void TwoJobsAndAWaitManyTimesOver(int rounds) {
    ThreadPool* pool = threadpool_Create(2, sizeof(HalfJob));
    ASSERT_NE(pool, nullptr);
    std::vector<int> buffer(2000);
    for (int round = 0; round < rounds; round++) {
        if (round % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the workers block
        int ran[2];
        for (int h = 0; h < 2; h++) {
            HalfJob job = {buffer.data() + 1000 * h, 1000, round * 4 + h * 1000};
            ThreadPoolJob j = {&job, sizeof job, FillHalf};
            ran[h] = threadpool_SubmitJob(pool, &j, THREADPOOL_INFINITE);
            ASSERT_GE(ran[h], 0);
        }
        threadpool_WaitAll(pool);
        for (int h = 0; h < 2; h++) {
            ASSERT_EQ(buffer[1000 * h], round * 4 + h * 1000) << "round " << round;
            ASSERT_EQ(buffer[1000 * h + 999], round * 4 + h * 1000 + 999) << "round " << round;
            // A worker done with the first half before the second is handed
            // out may take that one too: each result is its own last job's.
            ASSERT_EQ(threadpool_GetResult(pool, ran[h]), 1000) << "round " << round;
        }
    }
    threadpool_Destroy(pool);
}

TEST(ThreadPool, TwoJobsAndAWaitManyTimesOverSeeEveryWrite) { TwoJobsAndAWaitManyTimesOver(5000); }

// The same with the caller and both workers held to one processor, where a
// side that polled without giving the processor up would keep the thread it
// waits for from running: every wait still ends and sees every write.
TEST(ThreadPool, TwoJobsAndAWaitOnOneProcessorSeeEveryWrite) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int here = sched_getcpu();
    ASSERT_GE(here, 0);
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the workers start with it
    TwoJobsAndAWaitManyTimesOver(2000);
    sched_setaffinity(0, sizeof all, &all);
}

TEST(ThreadPool, RefusedJobsDoNothing) {
    ThreadPool* pool = threadpool_Create(1, 4);
    std::atomic<int> ran{0};
    GatedJob data = {nullptr, &ran, 1};
    ThreadPoolJob tooLarge = MakeJob(data);  // 24 bytes into a 4-byte slot
    EXPECT_EQ(threadpool_SubmitJob(pool, &tooLarge, THREADPOOL_INFINITE), -1);
    ThreadPoolJob noCallback = {&data, 4, nullptr};
    EXPECT_EQ(threadpool_SubmitJob(pool, &noCallback, THREADPOOL_INFINITE), -1);
    ThreadPoolJob noData = {nullptr, 4, RunGated};
    EXPECT_EQ(threadpool_SubmitJob(pool, &noData, THREADPOOL_INFINITE), -1);
    EXPECT_EQ(threadpool_SubmitJob(pool, nullptr, THREADPOOL_INFINITE), -1);
    EXPECT_EQ(threadpool_SubmitJob(nullptr, &tooLarge, THREADPOOL_INFINITE), -1);
    threadpool_WaitAll(pool);  // nothing queued: returns at once
    threadpool_Destroy(pool);
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(threadpool_Create(0, 4), nullptr);
}

TEST(ThreadPool, TwoWorkersTakeTwoJobsAndAThirdWaitsForOneToBeIdle) {
    ThreadPool* pool = threadpool_Create(2, sizeof(GatedJob));
    Gate gate;
    std::atomic<int> ran{0};
    GatedJob first = {&gate, &ran, 10}, second = {&gate, &ran, 20}, third = {nullptr, &ran, 30};
    ThreadPoolJob a = MakeJob(first), b = MakeJob(second), c = MakeJob(third);
    EXPECT_EQ(threadpool_SubmitJob(pool, &a, THREADPOOL_INFINITE), 0);
    EXPECT_EQ(threadpool_SubmitJob(pool, &b, THREADPOOL_INFINITE), 1);
    gate.waitForWaiting(2);
    // Every worker is busy: a finite time-out drops the job.
    EXPECT_EQ(threadpool_SubmitJob(pool, &c, 20), -1);
    std::atomic<int> thirdWorker{-2};
    std::thread submitter([&] { thirdWorker = threadpool_SubmitJob(pool, &c, THREADPOOL_INFINITE); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(thirdWorker.load(), -2) << "the third job did not wait for an idle worker";
    EXPECT_EQ(ran.load(), 0);
    gate.release();
    submitter.join();
    EXPECT_GE(thirdWorker.load(), 0);
    threadpool_WaitAll(pool);
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(threadpool_GetResult(pool, thirdWorker), 30);
    EXPECT_EQ(threadpool_GetResult(pool, 1 - thirdWorker), thirdWorker == 0 ? 20 : 10);
    threadpool_Destroy(pool);
}

TEST(ThreadPool, WaitAnyAndWaitWorker) {
    ThreadPool* pool = threadpool_Create(2, sizeof(GatedJob));
    Gate slow, fast;
    GatedJob s = {&slow, nullptr, 1}, f = {&fast, nullptr, 2};
    ThreadPoolJob js = MakeJob(s), jf = MakeJob(f);
    ASSERT_EQ(threadpool_SubmitJob(pool, &js, THREADPOOL_INFINITE), 0);
    ASSERT_EQ(threadpool_SubmitJob(pool, &jf, THREADPOOL_INFINITE), 1);
    fast.release();
    threadpool_WaitAny(pool);
    EXPECT_EQ(threadpool_WaitWorker(pool, 1), 0);
    EXPECT_EQ(threadpool_GetResult(pool, 1), 2);
    // Worker 0 is still held, so the next job goes to worker 1.
    GatedJob g = {nullptr, nullptr, 3};
    ThreadPoolJob jg = MakeJob(g);
    EXPECT_EQ(threadpool_SubmitJob(pool, &jg, THREADPOOL_INFINITE), 1);
    slow.release();
    EXPECT_EQ(threadpool_WaitWorker(pool, 0), 0);
    EXPECT_EQ(threadpool_GetResult(pool, 0), 1);
    EXPECT_EQ(threadpool_WaitWorker(pool, 7), 0);  // no such worker
    threadpool_Destroy(pool);
}

std::atomic<bool> slowJobFinished;

int SlowJob(void*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slowJobFinished = true;
    return 0;
}

TEST(ThreadPool, DestroyWaitsForTheRunningJob) {
    ThreadPool* pool = threadpool_Create(3, 0);
    slowJobFinished = false;
    ThreadPoolJob job = {nullptr, 0, SlowJob};
    ASSERT_GE(threadpool_SubmitJob(pool, &job, THREADPOOL_INFINITE), 0);
    threadpool_Destroy(pool);
    EXPECT_TRUE(slowJobFinished.load());
}

}  // namespace
