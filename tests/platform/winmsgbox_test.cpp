/*
 * Checks what answer a message box gives, from the pure lookups of default button and key up to a
 * real box on an X display. Without a display or a user the answer comes from the default button,
 * chosen by ORU_HEADLESS, by the lack of a display, or by ORU_DIALOG_DEFAULTS. These variables
 * belong to the whole process, so the tests that call MessageBox in place set ORU_HEADLESS first.
 * The tests that need a display run the box in a child with its own variables, where the exit code
 * carries the answer and a time limit ends a box that hangs.
 */
#include "platform/win32/winmsgbox.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "platform/win32/windlg.h"
#include "platform/win32/winuser_internal.h"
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
    // The lookup and the real call must agree on every row. MB_YESNO with MB_DEFBUTTON2 picks the
    // second of Yes and No, so both give IDNO.
    for (const Case& c : cases) {
        EXPECT_EQ(winmsgbox_DefaultAnswer(c.type), c.answer) << c.type;
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
    }
    // A box with no text fails with 0, which is no button's id, so a caller can tell it from an
    // answer.
    EXPECT_EQ(MessageBox(nullptr, nullptr, "caption", MB_OK), 0);
}

TEST(WinMsgBox, EveryBoxIsLogged) {
    setenv("ORU_HEADLESS", "1", 1);
    // The capture has to start before the box is asked for, since the log line goes to stderr
    // during the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Unable to load big.map", "Loading Error", MB_OKCANCEL), IDOK);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Loading Error"), std::string::npos);
    EXPECT_NE(log.find("Unable to load big.map"), std::string::npos);
}

TEST(WinMsgBox, NoDisplayMeansHeadless) {
    const char* display = getenv("DISPLAY");
    // The value is copied because changing the environment can invalidate the pointer from getenv.
    // Afterwards the pointer serves only as a flag that DISPLAY was set.
    std::string saved = display ? display : "";
    // With "0" the variable does not force headless mode, so the 1 below must come from the
    // missing display.
    setenv("ORU_HEADLESS", "0", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(winmsgbox_IsHeadless(), 1);
    EXPECT_EQ(MessageBox(nullptr, "no display", nullptr, MB_OKCANCEL), IDOK);
    // Setting the name is enough to change the answer. No box is opened here, as it could wait for
    // a user.
    setenv("DISPLAY", ":99", 1);
    EXPECT_EQ(winmsgbox_IsHeadless(), 0);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Later tests in this process must not open real boxes, so headless mode is forced again.
    setenv("ORU_HEADLESS", "1", 1);
}

// With a display, ORU_DIALOG_DEFAULTS=1 still answers at once: a box shown
// under Xvfb with nobody at it would wait for ever (the child is killed then).
TEST(WinMsgBox, DialogDefaultsAnswerAtOnceWithADisplay) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    testsupport::ChildOptions options;
    // ORU_HEADLESS is set to 0 because the child would otherwise inherit the 1 that earlier tests
    // leave, and the headless path would give the answer instead.
    options.setEnv = {{"ORU_DIALOG_DEFAULTS", "1"}, {"ORU_HEADLESS", "0"}};
    testsupport::ChildResult end =
        testsupport::RunForked([] { return MessageBox(nullptr, "fatal", "Error", MB_OKCANCEL | MB_DEFBUTTON2); },
                               options, std::chrono::seconds(20));
    EXPECT_FALSE(end.timedOut);
    // The second button is the default here, so IDCANCEL shows that the default was looked up and
    // not just the first button taken.
    EXPECT_EQ(end.exitCode, IDCANCEL);
}

TEST(WinMsgBox, KeysChooseTheButtons) {
    const WinMsgBoxButton yesNoCancel[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    const WinMsgBoxButton tryContinue[] = {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
    // The default index counts from zero, and an answer of 0 means that the key chooses nothing.
    // Keys 13 and 27 are Enter and Escape.
    struct Case {
        const WinMsgBoxButton* buttons;
        int defaultIndex;
        int escapeAnswer;
        int key;
        int answer;
    };
    // Letters match in either case. Index 7 lies past the three buttons, and Enter then gives the
    // first button, IDCANCEL.
    const Case cases[] = {
        {yesNoCancel, 1, IDCANCEL, 13, IDNO},        {yesNoCancel, 0, IDCANCEL, 27, IDCANCEL},
        {yesNoCancel, 0, IDCANCEL, 'n', IDNO},       {yesNoCancel, 0, IDCANCEL, 'Y', IDYES},
        {yesNoCancel, 0, IDCANCEL, 'x', 0},          {yesNoCancel, 0, IDCANCEL, ' ', 0},
        {tryContinue, 2, IDCANCEL, 'c', IDCANCEL},  // the first button with the letter
        {tryContinue, 2, IDCANCEL, 't', IDTRYAGAIN}, {tryContinue, 7, IDCANCEL, 13, IDCANCEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winmsgbox_KeyAnswer(c.buttons, 3, c.defaultIndex, c.escapeAnswer, c.key), c.answer) << c.key;
    // With no buttons even Enter has nothing to choose, whatever the escape answer is.
    EXPECT_EQ(winmsgbox_KeyAnswer(nullptr, 0, 0, IDCANCEL, 13), 0);
}

// Shown on the display, a box takes Enter, Escape and its buttons' letters.
TEST(WinMsgBox, ShownBoxAnswersItsKeys) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    struct Case {
        const char* key;
        int answer;
    };
    // The three answers differ, so a key taken for another one shows. Return gives IDNO because
    // MB_DEFBUTTON2 makes No the default.
    const Case cases[] = {{"Return", IDNO}, {"Escape", IDCANCEL}, {"y", IDYES}};
    for (const Case& c : cases) {
        testsupport::ChildOptions options;
        options.setEnv = {{"ORU_HEADLESS", "0"}};
        // An inherited ORU_DIALOG_DEFAULTS would answer before any key was sent.
        options.unsetEnv = {"ORU_DIALOG_DEFAULTS"};
        testsupport::Child child;
        ASSERT_TRUE(child.Fork(
            [] {
                // 100 is none of the expected answers, so a window system that fails to start is
                // not mistaken for a button.
                if (!windlg_InstallWindowSystem()) return 100;
                return MessageBox(nullptr, "Save the map first?", "Box Keys",
                                  MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
            },
            options));
        // The log line shows that the child has got as far as its box; sending keys before that
        // would be wasted.
        ASSERT_TRUE(child.WaitForErrors("MessageBox [Box Keys]", std::chrono::seconds(30))) << child.Errors();
        // The box may not have the focus yet when the first key comes: the key is sent again until it ends.
        for (int attempt = 0; attempt < 20 && child.Running(); attempt++) {
            testsupport::RunProgram("xdotool",
                                    {"search", "--sync", "--name", "^Box Keys$", "windowfocus", "--sync", "key", c.key},
                                    {}, std::chrono::seconds(10));
            // Up to 20 waits of 50 ms give the box about one second to end before the key is sent
            // again.
            for (int wait = 0; wait < 20 && child.Running(); wait++) usleep(50 * 1000);
        }
        testsupport::ChildResult end = child.Wait(std::chrono::seconds(5));
        // A box that ends on the key's press can leave the key down on the
        // server (which keeps its state between clients), repeating into the
        // next case's box.
        testsupport::RunProgram("xdotool", {"keyup", c.key});
        EXPECT_FALSE(end.timedOut) << c.key << ": " << end.err;
        EXPECT_EQ(end.exitCode, c.answer) << c.key << ": " << end.err;
    }
}
