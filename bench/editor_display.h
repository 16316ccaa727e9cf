// The start of an editor drawing benchmark on a display: a settings folder of
// its own, the editor's tables, the run folder as the current folder, and a
// shown frame window on the OpenGL device.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/editor_tables.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace benchsupport {

// The frame window (of the class and title given), or null without a display.
inline HWND StartEditorDisplay(const char* name, const char* product, int width, int height) {
    static testsupport::TempFolder config{(std::string("oru_bench_") + name).c_str()};
    testsupport::QuietErrors("bench");
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (!ReadEditorTables() || chdir(run.c_str()) != 0) return nullptr;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", product, "1");
    bool video = testsupport::EnsureDisplay("1024x768x24") && (setenv("SDL_VIDEODRIVER", "x11", 1), true) &&
                 (unsetenv("ORU_HEADLESS"), windlg_InstallWindowSystem() != 0) && (d3d8gl_Install(), true);
    if (!video) return nullptr;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
    HWND frame = CreateWindowEx(0, name, product, WS_CAPTION, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (frame) ShowWindow(frame, SW_SHOW);
    return frame;
}

}  // namespace benchsupport
