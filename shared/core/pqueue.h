// Binary min-heap of items ordered by a priority function. The user builds
// the record: slots holds capacity entries, slot 0 is unused and next starts at 1.
#pragma once
#include <cstdint>

typedef float (*PQueuePriorityFn)(void* item);

struct PQueue {
    int32_t next;  // next free slot; 1 when empty
    int32_t capacity;
    PQueuePriorityFn priority;
    void** slots;
};

// Makes an empty queue over the caller's slots.
void pqueue_Init(PQueue* queue, void** slots, int32_t capacity, PQueuePriorityFn priority);
// 1 when the item was queued; 0 for a null queue or a full one (reported).
int pqueue_Push(PQueue* queue, void* item);
// The item of smallest priority, null when empty.
void* pqueue_Pop(PQueue* queue);
