// What the mission scripts show, play and ask of this machine's interface.
// The script runtime runs in the simulation and hands each call over through
// the play layer's import table (PlayImports::scriptUi); here each one meets
// the interface: cinematic mode and subtitles, message lines and
// announcements, the quest log, voices, music and sounds, the script
// cameras, the HUD elements and the windows a tutorial reveals, the cursor
// and placement modes, the selection and groups, map pings and camera shakes.
// None of it feeds back into the simulation.
//
// The interface conditions (PlayImports::scriptInterfaceState) read the
// selection, the groups, the cursor mode and the command panel. The runtime
// asks them only outside networked games, where one machine's interface
// cannot part it from its peers.
#pragma once
#include <cstdint>

struct ScriptUiCall;

void c3_OnScriptUiCall(const ScriptUiCall* call);
// Kind 7's forms: 1 object p1 selected, 2 object p1 in group 1, 3 the script
// targeting mode runs, 4 the command panel shows the build tree, 5 the
// placement ghost is definition p1. 1 when it holds, else 0.
int c3_ScriptInterfaceState(int form, int p1);

// The windows of the button pad that the tutorial's HUD element 6 reveals,
// one more per call (and the child of the stats window's build-tree page
// that element 4 marks); a mission's start clears their marks.
constexpr uint32_t C3_WINDOW_HIGHLIGHT = 0x10;  // the style bit: the window pulses
void c3_ClearScriptHighlights(void);
