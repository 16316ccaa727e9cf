// The game program's entry: the command line is handed to WinMain as one text,
// the words separated by single spaces, as the system passes it. SIGINT and
// SIGTERM are caught first of all, so that one sent while the program starts
// closes it as one sent later does.
#include <string>

#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "platform/win32/winuser.h"

int main(int argc, char** argv) {
    winuser_CloseOnSignals(nullptr);
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
