// Thread pool.
//
// Each worker has a job flag and an idle flag; the submitting side waits on
// one condition that any worker going idle signals, so a single wait covers
// all of them. A lock, the pool's critical section, only orders the
// submitting side's operations: workers never take it, and a job's callback
// runs with no lock of the pool held.
//
// Handing over is quick when both sides are awake: a worker that finished a
// job, and a caller waiting for workers, poll their flags for a short while
// before they block. Waking a blocked thread costs the scheduler tens of
// microseconds, longer than half a skinning job, so a pool that blocked at
// once, with three wake-ups for each skinned mesh, made two workers several
// times slower than one thread alone. A side that does block says
// so (a worker's sleeping flag, the pool's count of sleeping waiters), and the
// other side then takes the state lock and signals; otherwise no lock is taken.
//
// How a side polls depends on where the thread it waits for runs. On another
// processor it polls with the processor's pause hint and keeps its own
// processor: giving it up (a yield) on a busy machine hands it to another
// program for a whole time slice, milliseconds against a job of microseconds.
// On its own processor (the scheduler often keeps threads that wake each
// other together) a poll that kept the processor would hold up the very
// thread it waits for, so it yields between looks instead. Each thread
// publishes the processor it last ran on for the other side to compare.
//
// What one handing over costs is mostly cache lines moving between
// processors, so each thing lies where it moves least: a worker's flags, its
// job's callback and size and, for small jobs, the job's data share one line
// (one transfer takes the whole job over); the quit flag and the count of
// sleeping waiters, which workers read, lie apart from the locks, which the
// submitting side writes at every call; where a thread last ran lies apart
// from both.
//
// Threads: the pool is driven from the main thread; the workers run only the
// jobs' callbacks and take no other service of the core, which is
// main-thread only (see mainthread.h). A job's callback must keep to its own
// buffer for the same reason.
#include "shared/core/threadpool.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "shared/core/error.h"
#include "shared/core/mem.h"

constexpr int THREADPOOL_MAX_WORKERS = 64;
constexpr uint32_t THREADPOOL_MAX_JOB_SIZE = 1u << 24;
// Each worker's flags and buffer lie on cache lines of their own, so that a
// worker polling its flags does not pull the other workers' lines about.
constexpr size_t THREADPOOL_LINE = 64;
// How long a side polls before it blocks.
constexpr std::chrono::microseconds THREADPOOL_SPIN{50};
// Jobs of up to this many bytes are kept on the worker's flag line.
constexpr uint32_t THREADPOOL_INLINE_JOB = 40;

struct ThreadPool;

// The handing-over line: written by the submitting side, then read by the
// worker, and back.
struct alignas(THREADPOOL_LINE) ThreadPoolHandover {
    std::atomic<bool> jobSet{false};    // the job event
    std::atomic<bool> idle{true};       // the idle event: set from creation and after each job
    std::atomic<bool> sleeping{false};  // blocked on its job signal
    std::atomic<int> result{0};
    uint32_t size = 0;
    ThreadPoolJobFn callback = nullptr;
    alignas(8) uint8_t small[THREADPOOL_INLINE_JOB];  // the buffer of a small job
};
static_assert(sizeof(ThreadPoolHandover) == THREADPOOL_LINE, "a small job shares the line of the worker's flags");

struct ThreadPoolWorker {
    ThreadPoolHandover hot;
    // Set at creation.
    alignas(THREADPOOL_LINE) uint8_t* buffer = nullptr;  // job-size bytes of its own
    std::condition_variable jobSignal;
    std::thread thread;
    alignas(THREADPOOL_LINE) std::atomic<int> processor{-1};  // where the worker last ran; -1 before it has
};

struct ThreadPool {
    int count = 0;
    uint32_t jobSize = 0;
    void* block = nullptr;  // the allocation, which this pool starts within
    ThreadPoolWorker* workers = nullptr;
    std::atomic<bool> quit{false};                // the quit event, shared by all workers
    std::atomic<int> sleepers{0};                 // submitting-side threads blocked on idleChanged
    alignas(THREADPOOL_LINE) std::mutex section;  // orders the submitting side
    std::mutex state;                             // pairs with the conditions
    std::condition_variable idleChanged;
    alignas(THREADPOOL_LINE) std::atomic<int> submitter{-1};  // where the submitting side last ran
};

static size_t threadpool_RoundUp(size_t value) { return (value + THREADPOOL_LINE - 1) & ~(THREADPOOL_LINE - 1); }

// The processor the calling thread runs on, -1 when it cannot be told.
static int threadpool_Processor() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

// Records where the calling thread runs (written only when it moved, so the
// line stays shared while it does not) and answers it.
static int threadpool_Publish(std::atomic<int>* where) {
    int here = threadpool_Processor();
    if (where->load(std::memory_order_relaxed) != here) where->store(here, std::memory_order_relaxed);
    return here;
}

static void threadpool_Pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls until ready() holds, for the spin time or until the deadline when
// that is sooner; true when it holds. shared() tells whether the thread
// waited for runs on this thread's processor (or that cannot be told): then
// the poll yields the processor between looks, else it pauses (see the top).
template <class Ready, class Shared>
static bool threadpool_Spin(Ready ready, Shared shared, std::chrono::steady_clock::time_point deadline) {
    if (ready()) return true;
    auto until = std::min(deadline, std::chrono::steady_clock::now() + THREADPOOL_SPIN);
    bool yield = shared();
    for (unsigned i = 1;; i++) {
        if (ready()) return true;
        if (yield)
            std::this_thread::yield();
        else
            threadpool_Pause();
        if (yield || (i & 31) == 0) {
            if (std::chrono::steady_clock::now() >= until) return ready();
            yield = shared();
        }
    }
}

static std::chrono::steady_clock::time_point threadpool_Never() { return std::chrono::steady_clock::time_point::max(); }

static void threadpool_Worker(ThreadPool* pool, ThreadPoolWorker* worker) {
    auto ready = [&] {
        return worker->hot.jobSet.load(std::memory_order_acquire) || pool->quit.load(std::memory_order_acquire);
    };
    auto shared = [&] {
        int here = threadpool_Publish(&worker->processor);
        return here < 0 || here == pool->submitter.load(std::memory_order_relaxed);
    };
    for (;;) {
        if (!threadpool_Spin(ready, shared, threadpool_Never())) {
            std::unique_lock<std::mutex> lock(pool->state);
            worker->hot.sleeping.store(true);  // before the job flag is read again (see SubmitJob)
            worker->jobSignal.wait(lock, ready);
            worker->hot.sleeping.store(false, std::memory_order_relaxed);
        }
        if (!worker->hot.jobSet.load(std::memory_order_acquire)) break;  // quit
        worker->hot.jobSet.store(false, std::memory_order_relaxed);
        threadpool_Publish(&worker->processor);  // a wake-up may have put it elsewhere
        worker->hot.result.store(worker->hot.callback(worker->buffer), std::memory_order_relaxed);
        worker->hot.idle.store(true);  // publishes the job's writes; before the sleepers are read
        if (pool->sleepers.load() > 0) {
            std::lock_guard<std::mutex> lock(pool->state);
            pool->idleChanged.notify_all();
        }
    }
}

// Ends the workers that were started and frees the pool; the section must not be held.
static void threadpool_Teardown(ThreadPool* pool, int started) {
    pool->quit.store(true);
    for (int i = 0; i < started; i++) {
        std::lock_guard<std::mutex> lock(pool->state);
        pool->workers[i].jobSignal.notify_one();
    }
    for (int i = 0; i < started; i++)
        if (pool->workers[i].thread.joinable()) pool->workers[i].thread.join();
    void* block = pool->block;
    for (int i = 0; i < pool->count; i++) pool->workers[i].~ThreadPoolWorker();
    pool->~ThreadPool();
    MEM_FREE(block);
}

// Waits until ready() holds, polling first, then blocked on idleChanged; with
// a finite deadline, false when it passes first.
template <class Ready>
static bool threadpool_WaitIdle(ThreadPool* pool, Ready ready, std::chrono::steady_clock::time_point deadline) {
    auto shared = [pool] {
        int here = threadpool_Publish(&pool->submitter);
        if (here < 0) return true;
        for (int i = 0; i < pool->count; i++) {
            const ThreadPoolWorker& w = pool->workers[i];
            if (!w.hot.idle.load(std::memory_order_relaxed) && w.processor.load(std::memory_order_relaxed) == here)
                return true;
        }
        return false;
    };
    if (threadpool_Spin(ready, shared, deadline)) return true;
    std::unique_lock<std::mutex> lock(pool->state);
    pool->sleepers.fetch_add(1);  // before the idle flags are read again (see the worker)
    bool held = true;
    if (deadline == threadpool_Never())
        pool->idleChanged.wait(lock, ready);
    else
        held = pool->idleChanged.wait_until(lock, deadline, ready);
    pool->sleepers.fetch_sub(1);
    return held;
}

/*
================
threadpool_Create
================
*/
ThreadPool* threadpool_Create(int workerCount, uint32_t jobSize) {
    if (workerCount <= 0 || workerCount > THREADPOOL_MAX_WORKERS || jobSize > THREADPOOL_MAX_JOB_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "threadpool_Create: bad worker count or job size");
        return nullptr;
    }
    size_t head = threadpool_RoundUp(sizeof(ThreadPool));
    size_t workers = threadpool_RoundUp(sizeof(ThreadPoolWorker) * (size_t)workerCount);
    bool small = jobSize <= THREADPOOL_INLINE_JOB;
    size_t buffer = small ? 0 : threadpool_RoundUp(jobSize);
    size_t total = head + workers + buffer * (size_t)workerCount + THREADPOOL_LINE;  // room to align
    uint8_t* block = (uint8_t*)MEM_ALLOC((uint32_t)total, 0, "threadpool");
    if (!block) return nullptr;
    uint8_t* base = block + (THREADPOOL_LINE - (uintptr_t)block % THREADPOOL_LINE) % THREADPOOL_LINE;
    ThreadPool* pool = new (base) ThreadPool;
    pool->count = workerCount;
    pool->jobSize = jobSize;
    pool->block = block;
    pool->workers = (ThreadPoolWorker*)(base + head);
    for (int i = 0; i < workerCount; i++) {
        ThreadPoolWorker* worker = new (&pool->workers[i]) ThreadPoolWorker;
        worker->buffer = small ? worker->hot.small : base + head + workers + buffer * (size_t)i;
    }
    for (int i = 0; i < workerCount; i++) {
        try {
            pool->workers[i].thread = std::thread(threadpool_Worker, pool, &pool->workers[i]);
        } catch (const std::system_error&) {
            REPORT(ERROR_LEVEL_WARNING, "threadpool_Create: cannot start a worker thread");
            threadpool_Teardown(pool, i);
            return nullptr;
        }
    }
    return pool;
}

static int threadpool_FirstIdle(const ThreadPool* pool) {
    for (int i = 0; i < pool->count; i++)
        if (pool->workers[i].hot.idle.load()) return i;
    return -1;
}

static bool threadpool_AllIdle(const ThreadPool* pool) {
    for (int i = 0; i < pool->count; i++)
        if (!pool->workers[i].hot.idle.load()) return false;
    return true;
}

/*
================
threadpool_SubmitJob
================
*/
int threadpool_SubmitJob(ThreadPool* pool, const ThreadPoolJob* job, uint32_t timeoutMs) {
    if (!pool || !job || !job->callback || job->size > pool->jobSize || (job->size && !job->data)) return -1;
    std::lock_guard<std::mutex> section(pool->section);
    auto deadline = timeoutMs == THREADPOOL_INFINITE
                        ? threadpool_Never()
                        : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!threadpool_WaitIdle(
            pool, [&] { return threadpool_FirstIdle(pool) >= 0; }, deadline))
        return -1;  // dropped
    // Only the submitting side, inside the section, makes a worker busy: the
    // idle worker found stays idle until its job is set here.
    int index = threadpool_FirstIdle(pool);
    ThreadPoolWorker* worker = &pool->workers[index];
    worker->hot.callback = job->callback;
    worker->hot.size = job->size;
    if (job->size) memcpy(worker->buffer, job->data, job->size);
    worker->hot.idle.store(false, std::memory_order_relaxed);
    worker->hot.jobSet.store(true);  // publishes the slot; before the sleeping flag is read
    if (worker->hot.sleeping.load()) {
        std::lock_guard<std::mutex> lock(pool->state);
        worker->jobSignal.notify_one();
    }
    return index;
}

/*
================
threadpool_WaitAll
================
*/
void threadpool_WaitAll(ThreadPool* pool) {
    if (!pool) return;
    std::lock_guard<std::mutex> section(pool->section);
    threadpool_WaitIdle(
        pool, [&] { return threadpool_AllIdle(pool); }, threadpool_Never());
}

/*
================
threadpool_WaitAny
================
*/
void threadpool_WaitAny(ThreadPool* pool) {
    if (!pool) return;
    std::lock_guard<std::mutex> section(pool->section);
    threadpool_WaitIdle(
        pool, [&] { return threadpool_FirstIdle(pool) >= 0; }, threadpool_Never());
}

/*
================
threadpool_WaitWorker

Does not take the critical section, so it may run beside a submission.
================
*/
int threadpool_WaitWorker(ThreadPool* pool, int worker) {
    if (!pool || worker < 0 || worker >= pool->count) return 0;
    ThreadPoolWorker* w = &pool->workers[worker];
    threadpool_WaitIdle(
        pool, [&] { return w->hot.idle.load(); }, threadpool_Never());
    return 0;
}

/*
================
threadpool_Destroy
================
*/
void threadpool_Destroy(ThreadPool* pool) {
    if (!pool) return;
    {
        std::lock_guard<std::mutex> section(pool->section);
        threadpool_WaitIdle(
            pool, [&] { return threadpool_AllIdle(pool); }, threadpool_Never());
    }
    threadpool_Teardown(pool, pool->count);
}

int threadpool_GetWorkerCount(const ThreadPool* pool) { return pool ? pool->count : 0; }

int threadpool_GetResult(ThreadPool* pool, int worker) {
    if (!pool || worker < 0 || worker >= pool->count) return 0;
    return pool->workers[worker].hot.result.load(std::memory_order_relaxed);
}
