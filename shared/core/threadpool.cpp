// Thread pool.
//
// Each worker has a job signal and an idle flag; one lock guards every
// worker's flags and one condition tells the submitting side that some worker
// went idle, so a single wait covers all of them. A second lock, the pool's
// critical section, only orders the submitting side's operations: workers
// never take it, and a job's callback runs with no lock of the pool held.
//
// Threads: the pool is driven from the main thread; the workers run only the
// jobs' callbacks and take no other service of the core, which is
// main-thread only (see mainthread.h). A job's callback must keep to its own
// buffer for the same reason.
#include "shared/core/threadpool.h"
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include "shared/core/error.h"
#include "shared/core/mem.h"

constexpr int THREADPOOL_MAX_WORKERS = 64;

// The pool and its workers are laid out in one heap block of 16-byte steps.
struct ThreadPool;
struct ThreadPoolWorker;
constexpr uint32_t THREADPOOL_MAX_JOB_SIZE = 1u << 24;

struct ThreadPoolWorker {
    std::thread thread;
    std::condition_variable jobSignal;
    bool jobSet = false;  // the job event
    bool idle = true;     // the idle event: set from creation and after each job
    int result = 0;
    uint8_t* buffer = nullptr;  // job-size bytes of its own
    uint32_t size = 0;
    ThreadPoolJobFn callback = nullptr;
};

struct ThreadPool {
    int count = 0;
    uint32_t jobSize = 0;
    bool quit = false;   // the quit event, shared by all workers
    std::mutex section;  // orders the submitting side
    std::mutex state;    // guards every worker's flags
    std::condition_variable idleChanged;
    ThreadPoolWorker* workers = nullptr;
};

static_assert(alignof(ThreadPool) <= 16 && alignof(ThreadPoolWorker) <= 16);

static void threadpool_Worker(ThreadPool* pool, ThreadPoolWorker* worker) {
    std::unique_lock<std::mutex> lock(pool->state);
    for (;;) {
        worker->jobSignal.wait(lock, [&] { return worker->jobSet || pool->quit; });
        if (!worker->jobSet) break;  // quit
        worker->jobSet = false;
        ThreadPoolJobFn callback = worker->callback;
        lock.unlock();
        int result = callback(worker->buffer);
        lock.lock();
        worker->result = result;
        worker->idle = true;
        pool->idleChanged.notify_all();
    }
}

static size_t threadpool_RoundUp(size_t value) { return (value + 15) & ~(size_t)15; }

// Ends the workers that were started and frees the pool; the section must not be held.
static void threadpool_Teardown(ThreadPool* pool, int started) {
    {
        std::lock_guard<std::mutex> lock(pool->state);
        pool->quit = true;
        for (int i = 0; i < started; i++) pool->workers[i].jobSignal.notify_one();
    }
    for (int i = 0; i < started; i++)
        if (pool->workers[i].thread.joinable()) pool->workers[i].thread.join();
    for (int i = 0; i < pool->count; i++) pool->workers[i].~ThreadPoolWorker();
    pool->~ThreadPool();
    MEM_FREE(pool);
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
    size_t buffer = threadpool_RoundUp(jobSize ? jobSize : 1);
    uint8_t* block = (uint8_t*)MEM_ALLOC((uint32_t)(head + workers + buffer * (size_t)workerCount), 0, "threadpool");
    if (!block) return nullptr;
    ThreadPool* pool = new (block) ThreadPool;
    pool->count = workerCount;
    pool->jobSize = jobSize;
    pool->workers = (ThreadPoolWorker*)(block + head);
    for (int i = 0; i < workerCount; i++) {
        ThreadPoolWorker* worker = new (&pool->workers[i]) ThreadPoolWorker;
        worker->buffer = block + head + workers + buffer * (size_t)i;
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
        if (pool->workers[i].idle) return i;
    return -1;
}

static bool threadpool_AllIdle(const ThreadPool* pool) {
    for (int i = 0; i < pool->count; i++)
        if (!pool->workers[i].idle) return false;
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
    std::unique_lock<std::mutex> lock(pool->state);
    auto someIdle = [&] { return threadpool_FirstIdle(pool) >= 0; };
    if (timeoutMs == THREADPOOL_INFINITE)
        pool->idleChanged.wait(lock, someIdle);
    else if (!pool->idleChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), someIdle))
        return -1;  // dropped
    int index = threadpool_FirstIdle(pool);
    ThreadPoolWorker* worker = &pool->workers[index];
    worker->callback = job->callback;
    worker->size = job->size;
    if (job->size) memcpy(worker->buffer, job->data, job->size);
    worker->idle = false;
    worker->jobSet = true;
    worker->jobSignal.notify_one();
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
    std::unique_lock<std::mutex> lock(pool->state);
    pool->idleChanged.wait(lock, [&] { return threadpool_AllIdle(pool); });
}

/*
================
threadpool_WaitAny
================
*/
void threadpool_WaitAny(ThreadPool* pool) {
    if (!pool) return;
    std::lock_guard<std::mutex> section(pool->section);
    std::unique_lock<std::mutex> lock(pool->state);
    pool->idleChanged.wait(lock, [&] { return threadpool_FirstIdle(pool) >= 0; });
}

/*
================
threadpool_WaitWorker

Does not take the critical section, so it may run beside a submission.
================
*/
int threadpool_WaitWorker(ThreadPool* pool, int worker) {
    if (!pool || worker < 0 || worker >= pool->count) return 0;
    std::unique_lock<std::mutex> lock(pool->state);
    pool->idleChanged.wait(lock, [&] { return pool->workers[worker].idle; });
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
        std::unique_lock<std::mutex> lock(pool->state);
        pool->idleChanged.wait(lock, [&] { return threadpool_AllIdle(pool); });
    }
    threadpool_Teardown(pool, pool->count);
}

int threadpool_GetWorkerCount(const ThreadPool* pool) { return pool ? pool->count : 0; }

int threadpool_GetResult(ThreadPool* pool, int worker) {
    if (!pool || worker < 0 || worker >= pool->count) return 0;
    std::lock_guard<std::mutex> lock(pool->state);
    return pool->workers[worker].result;
}
