// Environment switches: the renamed ones are still read under their old
// names, which say once per process that they are old; the new name wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shared/core/envswitch.h"

namespace {

struct Renamed {
    const char* newName;
    const char* oldName;
};
constexpr Renamed kRenamed[] = {
    {"ORU_DEV_PRINT_FRAMES", "ORU_PRINT_FRAMES"},
    {"ORU_DEV_SHOW_FIGURES", "ORU_SHOW_FIGURES"},
    {"ORU_DEV_UI_TEST_SCREEN", "ORU_UI_TEST_SCREEN"},
    {"ORU_DEV_DISCOVERY_TARGETS", "ORU_DISCOVERY_TARGETS"},
};

TEST(EnvSwitch, OldNamesStillWorkAndWarnOncePerName) {
    // A warning given earlier in this process would keep a name silent below, so the once-per-name
    // memory is emptied first.
    envswitch_ResetForTest();
    for (const Renamed& r : kRenamed) {
        SCOPED_TRACE(r.oldName);
        unsetenv(r.newName);
        setenv(r.oldName, "127.0.0.1", 1);
        // The capture spans three reads of the old name, and the text expected from it is one
        // line, so a second or third warning would fail the comparison.
        testing::internal::CaptureStderr();
        const char* first = envswitch_Get(r.newName, r.oldName);
        EXPECT_TRUE(envswitch_IsOn(r.newName, r.oldName));
        const char* again = envswitch_Get(r.newName, r.oldName);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(first, "127.0.0.1");
        EXPECT_STREQ(again, "127.0.0.1");
        EXPECT_EQ(said, std::string(r.oldName) + " is an old name: use " + r.newName + "\n");

        // The new name wins, even when it turns the switch off.
        setenv(r.newName, "0", 1);
        testing::internal::CaptureStderr();
        EXPECT_STREQ(envswitch_Get(r.newName, r.oldName), "0");
        EXPECT_FALSE(envswitch_IsOn(r.newName, r.oldName));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        unsetenv(r.newName);
        unsetenv(r.oldName);
        // With neither name set the text is null, not an empty string.
        EXPECT_EQ(envswitch_Get(r.newName, r.oldName), nullptr);
        EXPECT_FALSE(envswitch_IsOn(r.newName, r.oldName));
    }
}

TEST(EnvSwitch, OnMeansSetToAnythingButEmptyOrZero) {
    // Only the exact text "0" is off: "00" counts as on, so the value is not judged as a number.
    struct Case {
        const char* value;  // null: unset
        int on;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"00", 1}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("ORU_TRACE_ENVSWITCH_TEST", c.value, 1);
        else
            unsetenv("ORU_TRACE_ENVSWITCH_TEST");
        EXPECT_EQ(envswitch_IsOn("ORU_TRACE_ENVSWITCH_TEST", nullptr), c.on) << (c.value ? c.value : "unset");
    }
    unsetenv("ORU_TRACE_ENVSWITCH_TEST");
}

}  // namespace
