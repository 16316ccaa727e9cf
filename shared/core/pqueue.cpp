// Binary min-heap on a priority function, in slots 1 upwards so that the
// children of slot i are 2i and 2i + 1. An item only passes an item of equal
// priority when that one is strictly larger, so ties keep their places.
#include "shared/core/pqueue.h"
#include "shared/core/error.h"

void pqueue_Init(PQueue* queue, void** slots, int32_t capacity, PQueuePriorityFn priority) {
    if (!queue) return;
    queue->next = 1;
    queue->capacity = slots ? capacity : 0;
    queue->priority = priority;
    queue->slots = slots;
}

/*
================
pqueue_Push
================
*/
int pqueue_Push(PQueue* queue, void* item) {
    if (!queue || !queue->slots || !queue->priority) return 0;
    if (queue->next < 1 || queue->next >= queue->capacity) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Priority Queue", "No space in pqueue");
        return 0;
    }
    void** slots = queue->slots;
    float priority = queue->priority(item);
    int32_t slot = queue->next++;
    while (slot > 1) {
        int32_t parent = slot / 2;
        if (!(priority < queue->priority(slots[parent]))) break;
        slots[slot] = slots[parent];
        slot = parent;
    }
    slots[slot] = item;
    return 1;
}

/*
================
pqueue_Pop
================
*/
void* pqueue_Pop(PQueue* queue) {
    if (!queue || !queue->slots || queue->next <= 1 || queue->next > queue->capacity) return nullptr;
    void** slots = queue->slots;
    void* top = slots[1];
    int32_t count = --queue->next - 1;  // items left after taking the top
    if (count == 0) return top;
    void* item = slots[count + 1];
    float priority = queue->priority(item);
    int32_t slot = 1;
    for (;;) {
        int32_t child = slot * 2;
        if (child > count) break;
        float childPriority = queue->priority(slots[child]);
        if (child + 1 <= count) {
            float rightPriority = queue->priority(slots[child + 1]);
            if (rightPriority < childPriority) {
                child++;
                childPriority = rightPriority;
            }
        }
        if (!(priority > childPriority)) break;
        slots[slot] = slots[child];
        slot = child;
    }
    slots[slot] = item;
    return top;
}
