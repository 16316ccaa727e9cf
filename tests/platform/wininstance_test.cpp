#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/wininstance.h"

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return m == WM_SYSCOMMAND ? 0 : DefWindowProc(h, m, w, l); }

TEST(Instance, ASecondStartAsksTheFirstToComeToTheFront) {
    char folder[] = "/tmp/oru-instance-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_RUNTIME_DIR", folder, 1);

    WNDCLASSEX wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "Instance Test";
    RegisterClassEx(&wc);
    HWND hwnd = CreateWindowEx(0, "Instance Test", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(instance_Begin("Instance Test"), 1);
    instance_SetWindow(hwnd);

    pid_t child = fork();
    if (child == 0) _exit(instance_Begin("Instance Test") == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second start must see the first";

    bool restored = false;
    MSG msg;
    for (int i = 0; i < 100 && !restored; i++) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            restored |= msg.message == WM_SYSCOMMAND && msg.wParam == SC_RESTORE;
    }
    EXPECT_TRUE(restored);

    // Another program name is another instance; after the end the name is free again.
    pid_t other = fork();
    if (other == 0) _exit(instance_Begin("Other Program") == 1 ? 0 : 1);
    waitpid(other, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    instance_End();
    EXPECT_EQ(instance_Begin("Instance Test"), 1);
    instance_End();
    winuser_Shutdown();
    system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
