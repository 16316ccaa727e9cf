// The frame report over the device's counts (see framereport.h). The device
// counts only while the report asks it to, so a run without the switch pays
// for one test of a flag per call.
#include "shared/render/framereport.h"

#include <cstdio>

#include "platform/d3d8/d3d8capture.h"
#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"

namespace {
constexpr DWORD kReportMs = 1000;

struct FrameReportState {
    int on;  // -1 until the switch is read
    DWORD since;
    uint32_t frames;
    uint64_t passes;       // over the frames presented since the last report
    uint64_t framePasses;  // of the frame being drawn
    D3D8FrameCounts totals;
    char capturePath[1024];  // a capture asked for, empty for none
};
FrameReportState fr = {-1, 0, 0, 0, 0, {}, {}};

uint64_t PerFrame(uint64_t total, uint32_t frames) { return frames ? (total + frames / 2) / frames : 0; }

// Writes the line over the frames counted since `fr.since` and starts the next count.
void Report(DWORD now) {
    DWORD elapsed = now - fr.since;
    uint32_t frames = fr.frames - 1;  // the frames drawn inside the span
    FrameReportFigures f = {elapsed ? frames * 1000.0 / (double)elapsed : 0.0,
                            PerFrame(fr.totals.draws, frames),
                            PerFrame(fr.totals.states, frames),
                            PerFrame(fr.totals.triangles, frames),
                            PerFrame(fr.totals.verticesSent, frames),
                            PerFrame(fr.totals.textures, frames),
                            PerFrame(fr.passes, frames)};
    char line[256];
    framereport_Format(&f, line, sizeof line);
    fprintf(stderr, "%s\n", line);
    fr.since = now;
    fr.frames = 1;
    fr.passes = 0;
    fr.totals = {};
}
}  // namespace

int framereport_IsOn(void) {
    if (fr.on < 0) fr.on = envswitch_IsOn("ORU_TRACE_FRAME", nullptr) ? 1 : 0;
    return fr.on;
}

void framereport_CountPass(void) {
    if (fr.on > 0) fr.framePasses++;
}

int framereport_Format(const FrameReportFigures* f, char* out, int size) {
    if (!f || !out || size <= 0) return 0;
    int n =
        snprintf(out, (size_t)size,
                 "frame-report fps=%.1f draws=%llu states=%llu triangles=%llu vertices-sent=%llu textures=%llu "
                 "passes=%llu",
                 f->fps, (unsigned long long)f->draws, (unsigned long long)f->states, (unsigned long long)f->triangles,
                 (unsigned long long)f->verticesSent, (unsigned long long)f->textures, (unsigned long long)f->passes);
    return n < 0 ? 0 : (n < size ? n : size - 1);
}

void framereport_CaptureNextFrame(const char* path) {
    snprintf(fr.capturePath, sizeof fr.capturePath, "%s", path ? path : "");
}

void framereport_EndFrame(IDirect3DDevice8* device) {
    if (device && fr.capturePath[0]) {
        d3d8_CaptureFrame(device, fr.capturePath);
        fr.capturePath[0] = 0;
    }
    if (!device || !framereport_IsOn()) return;
    DWORD now = timeGetTime();
    D3D8FrameCounts c = {};
    d3d8_TakeFrameCounts(device, &c);
    d3d8_SetCounting(device, true);
    uint64_t passes = fr.framePasses;  // the presented frame's, as the device's counts are
    fr.framePasses = 0;
    if (fr.frames == 0 && fr.since == 0) {
        // The first frame only starts the count: what it drew was not counted.
        fr.since = now;
        fr.frames = 1;
        fr.passes = 0;
        return;
    }
    fr.frames++;
    fr.passes += passes;
    fr.totals.draws += c.draws;
    fr.totals.states += c.states;
    fr.totals.triangles += c.triangles;
    fr.totals.verticesSent += c.verticesSent;
    fr.totals.textures += c.textures;
    if (now - fr.since >= kReportMs) Report(now);
}

void framereport_Restart(void) {
    if (fr.on <= 0) return;
    fr.since = 0;
    fr.frames = 0;
    fr.passes = 0;
    fr.totals = {};
}

void framereport_ReportNow(void) {
    if (fr.on > 0 && fr.frames > 1) Report(timeGetTime());
}
