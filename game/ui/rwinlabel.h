// Two small kinds of the window toolkit (rwinlabel): the text label (kind 11)
// and the slider (kind 12) with its messages.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The label and the slider. The slider's thumb is its child with id 1.
enum : uint32_t {
    RWM_SL_SETRANGE = 601,  // b = minimum << 16 | maximum (signed 16 bits, unsigned 16 bits)
    RWM_SL_GETPOS = 602,    // answers the position
    RWM_SL_SETPOS = 603,    // b = the position, clamped; tells nobody
    RWM_SL_SETSTEP = 604,   // b = the step
};
int64_t rwin_LabelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_SliderWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_SliderThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Tick marks for a child window of a slider.
int64_t rwin_SliderTicksWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The position from the thumb's place (telling the parent of a change), and
// the thumb's place from the position.
void rwin_SliderPosFromThumb(RWin* slider);
void rwin_SliderPlaceThumb(RWin* slider);
inline int64_t rwin_SliderRange(int minimum, int maximum) {
    return (int64_t)(((uint32_t)(uint16_t)minimum << 16) | (uint16_t)maximum);
}
