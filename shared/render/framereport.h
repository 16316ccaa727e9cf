// The frame report (ORU_TRACE_FRAME=1): once a second, what the device was
// asked to do per presented frame, so that a change to the drawing shows in
// draws, state changes, triangles and vertices rather than only in the
// frame rate. Without the switch nothing is counted or printed. Main thread
// only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// Nonzero when the switch is on (read once).
int framereport_IsOn(void);
// One material pass applied.
void framereport_CountPass(void);
// A frame was presented on the device: counts it and, a second after the
// last report, writes "frame-report fps=<f> draws=<n> states=<n>
// triangles=<n> vertices-sent=<n> textures=<n> passes=<n>" to standard
// error, each count the mean per frame over that second.
void framereport_EndFrame(IDirect3DDevice8* device);
// Starts the count again at the next presented frame, dropping what was
// counted since the last report.
void framereport_Restart(void);
// Writes the report over the frames counted since the last one at once,
// however short their span; nothing when no frame was counted.
void framereport_ReportNow(void);
// Has the device record the frame after the next presented one into a frame
// capture file at path (see platform/d3d8/d3d8capture.h); the file is
// written when that frame is presented. Null cancels a request not yet taken.
void framereport_CaptureNextFrame(const char* path);

// The line for the given figures (tests); returns the bytes written.
struct FrameReportFigures {
    double fps;
    uint64_t draws, states, triangles, verticesSent, textures, passes;
};
int framereport_Format(const FrameReportFigures* figures, char* out, int size);
