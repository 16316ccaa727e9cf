#include "platform/win32/winmsgbox.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "support/child_process.h"
#include "support/xvfb.h"

TEST(WinMsgBox, HeadlessBoxesAnswerWithTheirDefaultButton) {
    setenv("ORU_HEADLESS", "1", 1);
    ASSERT_EQ(winmsgbox_IsHeadless(), 1);
    struct Case {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONERROR, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(winmsgbox_DefaultAnswer(c.type), c.answer) << c.type;
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
    }
    EXPECT_EQ(MessageBox(nullptr, nullptr, "caption", MB_OK), 0);
}

TEST(WinMsgBox, EveryBoxIsLogged) {
    setenv("ORU_HEADLESS", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Unable to load big.map", "Loading Error", MB_OKCANCEL), IDOK);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Loading Error"), std::string::npos);
    EXPECT_NE(log.find("Unable to load big.map"), std::string::npos);
}

TEST(WinMsgBox, NoDisplayMeansHeadless) {
    const char* display = getenv("DISPLAY");
    std::string saved = display ? display : "";
    setenv("ORU_HEADLESS", "0", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(winmsgbox_IsHeadless(), 1);
    EXPECT_EQ(MessageBox(nullptr, "no display", nullptr, MB_OKCANCEL), IDOK);
    setenv("DISPLAY", ":99", 1);
    EXPECT_EQ(winmsgbox_IsHeadless(), 0);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    setenv("ORU_HEADLESS", "1", 1);
}

// With a display, ORU_DIALOG_DEFAULTS=1 still answers at once: a box shown
// under Xvfb with nobody at it would wait for ever (the child is killed then).
TEST(WinMsgBox, DialogDefaultsAnswerAtOnceWithADisplay) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    testsupport::ChildOptions options;
    options.setEnv = {{"ORU_DIALOG_DEFAULTS", "1"}, {"ORU_HEADLESS", "0"}};
    testsupport::ChildResult end =
        testsupport::RunForked([] { return MessageBox(nullptr, "fatal", "Error", MB_OKCANCEL | MB_DEFBUTTON2); },
                               options, std::chrono::seconds(20));
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, IDCANCEL);
}
