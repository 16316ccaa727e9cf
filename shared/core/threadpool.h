// A small fixed pool of worker threads that run jobs for the main thread.
// A job's data is copied into the chosen worker's own buffer, so the caller
// may reuse it at once; results belong to the caller again after a wait has
// seen the worker idle.
#pragma once
#include <cstdint>

constexpr uint32_t THREADPOOL_INFINITE = 0xFFFFFFFF;

typedef int (*ThreadPoolJobFn)(void* data);

struct ThreadPoolJob {
    const void* data;
    uint32_t size;
    ThreadPoolJobFn callback;
};

struct ThreadPool;

// Null when memory runs out or a thread cannot be started.
ThreadPool* threadpool_Create(int workerCount, uint32_t jobSize);
// Hands the job to the lowest-numbered idle worker, waiting up to the time-out
// (milliseconds, or THREADPOOL_INFINITE) for one. Returns the worker's index,
// or -1 when the job was refused (no pool or job, no callback, data larger than
// the job size) or no worker became idle in time (the job is dropped).
int threadpool_SubmitJob(ThreadPool* pool, const ThreadPoolJob* job, uint32_t timeoutMs);
void threadpool_WaitAll(ThreadPool* pool);
void threadpool_WaitAny(ThreadPool* pool);
int threadpool_WaitWorker(ThreadPool* pool, int worker);
// Waits for every worker to be idle, stops the threads and frees the pool.
void threadpool_Destroy(ThreadPool* pool);

int threadpool_GetWorkerCount(const ThreadPool* pool);
// What the worker's last job returned; read it after a wait has seen the worker idle.
int threadpool_GetResult(ThreadPool* pool, int worker);
