// A test allocator that counts what passes through it and can be told to fail.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include "shared/core/allocator.h"

struct CountingAllocator {
    Allocator slots;  // first, so the record is an Allocator
    int gets = 0;
    int allocs = 0;
    int frees = 0;
    int failAfter = -1;  // allocations left before they start failing; -1 never
    std::set<void*> live;
    std::vector<std::string> tags;

    CountingAllocator() {
        slots.alloc = [](Allocator* self, uint32_t size, uint32_t, const char* tag) -> void* {
            auto* me = (CountingAllocator*)self;
            if (me->failAfter == 0) return nullptr;
            if (me->failAfter > 0) me->failAfter--;
            void* p = malloc(size ? size : 1);
            me->allocs++;
            me->live.insert(p);
            me->tags.push_back(tag ? tag : "");
            return p;
        };
        slots.free = [](Allocator* self, void* p) {
            auto* me = (CountingAllocator*)self;
            EXPECT_EQ(me->live.erase(p), 1u) << "freed a block this allocator did not hand out";
            me->frees++;
            free(p);
        };
        slots.get = [](Allocator* self) {
            ((CountingAllocator*)self)->gets++;
            return self;
        };
        slots.release = [](Allocator*) {};
    }
    Allocator* get() { return &slots; }
    bool hasTag(const std::string& tag) const {
        for (auto& t : tags)
            if (t == tag) return true;
        return false;
    }
};
