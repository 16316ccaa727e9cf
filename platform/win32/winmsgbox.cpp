// Message boxes through SDL_ShowMessageBox, which needs no window or SDL_Init.
#include "platform/win32/winmsgbox.h"
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "platform/win32/winuser.h"

struct MsgBoxButton {
    int answer;
    const char* label;
};

// The buttons of each set, left to right; count 0 ends a set.
static int winmsgbox_Buttons(UINT type, MsgBoxButton out[3]) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        out[0] = {IDOK, "OK"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    case MB_ABORTRETRYIGNORE:
        out[0] = {IDABORT, "Abort"};
        out[1] = {IDRETRY, "Retry"};
        out[2] = {IDIGNORE, "Ignore"};
        return 3;
    case MB_YESNOCANCEL:
        out[0] = {IDYES, "Yes"};
        out[1] = {IDNO, "No"};
        out[2] = {IDCANCEL, "Cancel"};
        return 3;
    case MB_YESNO:
        out[0] = {IDYES, "Yes"};
        out[1] = {IDNO, "No"};
        return 2;
    case MB_RETRYCANCEL:
        out[0] = {IDRETRY, "Retry"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    case MB_CANCELTRYCONTINUE:
        out[0] = {IDCANCEL, "Cancel"};
        out[1] = {IDTRYAGAIN, "Try Again"};
        out[2] = {IDCONTINUE, "Continue"};
        return 3;
    default: out[0] = {IDOK, "OK"}; return 1;
    }
}

static int winmsgbox_DefaultIndex(UINT type, int count) {
    int index = (int)((type & MB_DEFMASK) >> 8);
    return index < count ? index : 0;
}

int winmsgbox_DefaultAnswer(UINT type) {
    MsgBoxButton buttons[3];
    int count = winmsgbox_Buttons(type, buttons);
    return buttons[winmsgbox_DefaultIndex(type, count)].answer;
}

int winmsgbox_IsHeadless(void) {
    for (const char* name : {"ORU_HEADLESS", "ORU_DIALOG_DEFAULTS"}) {
        const char* value = getenv(name);
        if (value && strcmp(value, "1") == 0) return 1;
    }
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return !(display && *display) && !(wayland && *wayland);
}

// The answer Escape or closing the box gives: Cancel when the set has one,
// else No, else the default button.
static int winmsgbox_EscapeAnswer(const MsgBoxButton* buttons, int count, int defaultIndex) {
    for (int i = 0; i < count; i++)
        if (buttons[i].answer == IDCANCEL) return IDCANCEL;
    for (int i = 0; i < count; i++)
        if (buttons[i].answer == IDNO) return IDNO;
    return buttons[defaultIndex].answer;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (!text) return 0;
    if (!caption) caption = "Error";
    fprintf(stderr, "MessageBox [%s]: %s\n", caption, text);

    MsgBoxButton buttons[3];
    int count = winmsgbox_Buttons(type, buttons);
    int defaultIndex = winmsgbox_DefaultIndex(type, count);
    if (winmsgbox_IsHeadless()) return buttons[defaultIndex].answer;
    int escapeAnswer = winmsgbox_EscapeAnswer(buttons, count, defaultIndex);
    // A close asked for by a signal is on its way: nobody waits for this box.
    if (winuser_SignalPending()) return escapeAnswer;

    SDL_MessageBoxButtonData data[3] = {};
    for (int i = 0; i < count; i++) {
        data[i].buttonid = buttons[i].answer;
        data[i].text = buttons[i].label;
        if (i == defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == escapeAnswer) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags |= SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags |= SDL_MESSAGEBOX_WARNING; break;
    default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        // No display could be opened after all: answer as a headless box does.
        fprintf(stderr, "MessageBox: not shown (%s)\n", SDL_GetError());
        return buttons[defaultIndex].answer;
    }
    // A box closed through its window frame answers like Escape.
    return chosen < 0 ? escapeAnswer : chosen;
}
