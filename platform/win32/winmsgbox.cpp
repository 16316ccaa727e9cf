// Message boxes: the answers and the log here, the box itself shown by the
// installed window system; without one a box answers with its default button.
#include "platform/win32/winmsgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "platform/win32/winuser.h"
#include "platform/win32/winuser_internal.h"

typedef WinMsgBoxButton MsgBoxButton;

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
    // The box needs no window of the window system, nor that system started.
    const WinUserVideo* video = winuser_InstalledVideo();
    int chosen = video ? video->messageBox(caption, text, type, buttons, count, defaultIndex, escapeAnswer) : -1;
    // Nothing could show it (no window system, or no display after all): the logged line stands for it.
    return chosen < 0 ? buttons[defaultIndex].answer : chosen;
}
