// Test allocators: one that counts what passes through it and can be told to
// fail, and a way to see what error_Report was given.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/error.h"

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

// Sees reports both where the reporter shows them (its display callback) and
// where it writes them (standard error), whichever the reporter uses.
struct ReportCapture {
    static inline std::vector<std::string> shown;
    ReportCapture() {
        shown.clear();
        error_Init(
            [](const char* message, const char* caption, int, uint32_t) {
                shown.push_back(std::string(message ? message : "") + "|" + (caption ? caption : ""));
                return 0;
            },
            nullptr, nullptr, 0x4 | 0x2, "tests");
        testing::internal::CaptureStderr();
    }
    // Everything reported since construction, as one text.
    std::string finish() {
        std::string text = testing::internal::GetCapturedStderr();
        for (auto& s : shown) text += "\n" + s;
        return text;
    }
};
