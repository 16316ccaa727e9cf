// The game program's entry: the command line is handed to WinMain as one text,
// the words separated by single spaces, as the system passes it.
#include <string>

#include "game/program/main.h"
#include "platform/win32/winuser.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
