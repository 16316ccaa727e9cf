// The game program's entry: the command line is handed to WinMain as one text,
// the words separated by single spaces, as the system passes it. SIGINT and
// SIGTERM are caught first of all, so that one sent while the program starts
// closes it as one sent later does. The game shows its windows through SDL and
// draws with OpenGL (the movies' window buffer too): they are installed before anything can show a box or
// make a window or a device.
#include <string>

#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "platform/bink/bink_gl.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"

int main(int argc, char** argv) {
    winuser_CloseOnSignals(nullptr);
    winsdl_Install();
    d3d8gl_Install();
    binkgl_Install();
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
