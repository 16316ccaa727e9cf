// TolanEditorD: the world editor. With a display the windows are shown by
// the dialog module's window system and the 3D view is drawn through
// OpenGL; with ORU_HEADLESS=1 every window is kept in the window model and
// the device is the null one, so tests and scripts run without a display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/program/mainedit.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/windlg.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("usage: TolanEditorD [-nomodels]\n");
            return 0;
        }
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const char* headless = getenv("ORU_HEADLESS");
    bool wantDisplay = !(headless && strcmp(headless, "1") == 0);
    if (wantDisplay) {
        if (!windlg_InstallWindowSystem()) {
            fprintf(stderr,
                    "TolanEditorD: there is no display: set DISPLAY to an X server, or ORU_HEADLESS=1 to run "
                    "without one\n");
            return 1;
        }
        d3d8gl_Install();
    }
    return mainedit_Main(commandLine.c_str());
}
