// The developers' model view: with ORU_DEV_MODEL_VIEW=<model id> the program
// shows, instead of the front end, that model on a turntable playing the
// animations bound to its slots one after another (players never see it).
// It writes to standard error, so that a test can find the model in the
// window and know what plays:
//
//   model <id> box <x0> <y0> <x1> <y1>      once: the window pixels (x1, y1
//                                           outside) the model stays inside
//                                           at every turn
//   model <id> slot <slot> <name> <seconds> as each animation starts
//
// With ORU_DEV_MODEL_VIEW_STILL=<id>[,<id>...] it shows each listed model in
// turn, still in its rest pose, three-quarters from the front and above, saves a frame of
// each lit and one with the sun off as pictures, and ends the program after
// the last:
//
//   model <id> still <file> <ambient file> <x0> <y0> <x1> <y1>
//                        the pictures (lit, then by the ambient light
//                        alone) and the box
//
// A model id the tables or files cannot build is reported once and the
// front end opens as usual (the still form skips it while another is
// left). The view lets its model go at shutdown, before the model manager
// stops.
// Main thread only.
#pragma once
#include <cstdint>

// Opens the view when the switch names a model that can be built: true when
// it stands in for the front end.
bool modelview_OpenIfRequested(void);
bool modelview_IsOpen(void);
// Draws the model's next frame; the frame must be begun. Nothing when the view
// is not open.
void modelview_Draw(void);
