// A test case that is the body of a child process another test starts (with
// --gtest_filter=Suite.Name and a variable of its own set). It is registered
// only in such a child: listed in a plain run it would become a CTest entry
// that always skips, and the test command would report it as not run.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace testsupport {

// Registers the case when the variable is set; call it from a static initialiser.
inline bool RegisterChildTest(const char* suite, const char* name, const char* variable, const char* file, int line,
                              std::function<void()> body) {
    const char* value = getenv(variable);
    if (!value || !*value) return false;
    struct Body : ::testing::Test {
        explicit Body(std::function<void()> run) : run_(std::move(run)) {}
        void TestBody() override { run_(); }
        std::function<void()> run_;
    };
    ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                            [body]() -> ::testing::Test* { return new Body(body); });
    return true;
}

}  // namespace testsupport
