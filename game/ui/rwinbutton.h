// The clickable kinds of the window toolkit (rwinbutton): the button (kind
// 2), the check box (kind 5) and the radio button (kind 6), their styles, the
// radio groups and the interface's two sounds.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// Kind procedures.
int64_t rwin_ButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_CheckBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_RadioButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Button styles.
enum : uint32_t {
    RWIN_BS_NOTIFYONPRESS = 0x1,
    RWIN_BS_AUTOREPEAT = 0x2,
    RWIN_BS_PULSEHOVER = 0x4,
    RWIN_BS_PULSEUNTILPRESSED = 0x10,
    RWIN_BS_RIGHTBUTTON = 0x20,
};
// Check box style: pulse while unchecked. Radio button styles: button look,
// and with it wrapped text.
enum : uint32_t { RWIN_CS_PULSEUNCHECKED = 0x8, RWIN_RS_BUTTONLOOK = 0x1, RWIN_RS_WRAP = 0x2 };
// Sets the state of every radio button child of the group (NULL = root).
void rwin_SetRadioGroup(RWin* parent, int group, int state);

// The interface's two sounds: the click and the refusal beep (for the
// toolkit's own kinds).
void rwin_PlayClick(void);
void rwin_PlayRefusal(void);
