// The device of a view window (the editor's 3D view): one device made for
// the view, its back buffer the view's client size, and reset whenever the
// view is resized. What the program keeps on the card goes through its
// release and restore callbacks around each reset.
#pragma once
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"

typedef void (*D3D8ViewCallback)(IDirect3DDevice8* device, void* user);

// Makes the device for view (an OpenGL view of winview.h, or any window
// headless) from d3d: windowed, the view's client size, a 16-bit depth
// buffer. 1 on success; 0 with a report.
int d3d8view_Create(IDirect3D8* d3d, HWND view);
// Releases the device (the release callbacks run first, newest first) and
// forgets the callbacks.
void d3d8view_Destroy(void);
IDirect3DDevice8* d3d8view_Device(void);
// Adds a pair of callbacks (either may be null); 0 when the table is full.
int d3d8view_AddCallbacks(D3D8ViewCallback release, D3D8ViewCallback restore, void* user);

// The view's client size is now width x height (its WM_SIZE): the release
// callbacks run newest first, the device is reset to that size, and the
// restore callbacks run in the order they were added. The same size as the
// back buffer does nothing. A failed reset leaves the view undrawn and says
// so once; the next resize tries again. 1 when the device is ready to draw.
int d3d8view_Resize(int width, int height);
// Whether the view may be drawn (a device exists and its last reset worked).
int d3d8view_CanDraw(void);
// Resets that ran, successful or not (tests count them).
int d3d8view_ResetCount(void);
