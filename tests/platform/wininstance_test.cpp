/*
 * Starts the same program name twice, the second time in a forked child, and checks that the child
 * is turned away while the first process's window receives a restore command. The first process
 * must hold the name and register its window before the child starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/wininstance.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

// Swallows WM_SYSCOMMAND so that the default procedure doesn't act on the restore; the test looks
// for it in the queue.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_SYSCOMMAND ? 0 : DefWindowProc(h, m, w, l); }

TEST(Instance, ASecondStartAsksTheFirstToComeToTheFront) {
    testsupport::TempFolder folder("oru_instance");
    setenv("XDG_RUNTIME_DIR", folder.String().c_str(), 1);

    WNDCLASSEX wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "Instance Test";
    RegisterClassEx(&wc);
    HWND hwnd = CreateWindowEx(0, "Instance Test", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(instance_Begin("Instance Test"), 1);
    instance_SetWindow(hwnd);

    testsupport::ChildResult child =
        testsupport::RunForked([] { return instance_Begin("Instance Test") == 0 ? 0 : 1; });
    ASSERT_NE(child.exitCode, -1) << "the second start did not exit";
    EXPECT_EQ(child.exitCode, 0) << "the second start must see the first";

    bool restored = false;
    MSG msg;
    // Waits at most about two seconds, 100 rounds of 20 ms, for the request to arrive.
    for (int i = 0; i < 100 && !restored; i++) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            restored |= msg.message == WM_SYSCOMMAND && msg.wParam == SC_RESTORE;
    }
    EXPECT_TRUE(restored);

    // Another program name is another instance; after the end the name is free again.
    testsupport::ChildResult other =
        testsupport::RunForked([] { return instance_Begin("Other Program") == 1 ? 0 : 1; });
    EXPECT_EQ(other.exitCode, 0);
    instance_End();
    EXPECT_EQ(instance_Begin("Instance Test"), 1);
    instance_End();
    winuser_Shutdown();
}

}  // namespace
