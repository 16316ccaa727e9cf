// The main thread and the core services that keep state: they refuse, in
// debug and sanitizer builds, to be called from any other thread.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mainthread.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

namespace {

TEST(MainThread, OnlyTheFirstThreadIsTheMainThread) {
    EXPECT_TRUE(mainthread_IsCurrent());
    int other = -1;
    // Joining before the check makes the write to other visible here. Its start value of -1 tells
    // a thread that never answered from one that answered 0.
    std::thread([&] { other = mainthread_IsCurrent(); }).join();
    EXPECT_EQ(other, 0);
}

struct ServiceCase {
    const char* service;
    std::function<void()> call;
};

TEST(MainThreadDeathTest, AStatefulServiceCalledFromAnotherThreadStopsThere) {
#if !defined(ORU_SANITIZE) && defined(NDEBUG)
    GTEST_SKIP() << "release builds do not check";
#endif
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork, which matters when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ServiceCase cases[] = {
        {"str_Format", [] { str_Format("%d", 1); }},
        {"error_Report", [] { error_Report(__FILE__, __LINE__, ERROR_LEVEL_DEBUG, "from a worker", nullptr, 0, 0); }},
        {"mem_Alloc", [] { MEM_FREE(MEM_ALLOC(16, 0, "worker")); }},
        {"file_Open", [] { file_Open("anything.txt", FILE_READ_BINARY); }},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.service);
        // The thread is started inside the statement, so it exists in the dying child only. The
        // message must name the service, which is why the table's names match the functions
        // exactly.
        EXPECT_DEATH(std::thread(c.call).join(),
                     std::string(c.service) + " called from a thread other than the main thread");
    }
}

}  // namespace
