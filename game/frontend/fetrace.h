// The front end's trace (ORU_TRACE_FRONTEND=1): one line on standard error
// for each screen shown, each control of a screen once its slides have ended,
// each online action started, done, cancelled or refused as stale, each
// message box the online screens open and each chat line the lobby shows.
// Tests and the outside drivers read these lines instead of the picture.
//
// Quoted texts are cut at 200 bytes and bytes outside printable ASCII are
// written \xNN, so a server's text cannot forge a line. A password field's
// text is never written: the control lines give places, not contents.
#pragma once
#include <cstdint>
#include <string>

struct RWin;

int fetrace_IsOn(void);
// Re-reads the switch (tests set it after start-up).
void fetrace_Refresh(void);
void fetrace_Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text in quotes as the traces write it: cut, non-printable bytes escaped.
std::string fetrace_Quote(const char* text);
// A slot was shown: "screen <slot>", and its controls once its slides end.
void fetrace_ScreenShown(int slot, RWin* screen);
// Called every front-end tick: writes the control lines of the last shown
// screen once nothing under it slides any more.
void fetrace_Update(void);
// Writes the control lines of the screen's visible buttons, edit boxes, lists
// and combo boxes now (path: the window ids from the screen down).
void fetrace_WriteControls(int slot, RWin* screen);
// One control's line again (its state changed after the screen's lines),
// its path taken from the screen down.
void fetrace_WriteControl(int slot, RWin* screen, RWin* control);
// A message box of the front end: traced, then opened (button set 1, no
// callback), and its buttons traced as the controls of slot 0.
RWin* fetrace_MessageBox(const char* text, const char* title = "");
