// The OpenGL back end of the Direct3D 8 stand-in (see d3d8.h), a library of
// its own (platform_d3d8_gl) so that a program that draws nothing links no
// OpenGL. A program that draws installs it before it makes its Direct3D
// object; until then, and in every program that does not, Direct3DCreate8
// gives the null back end.
#pragma once

// Makes OpenGL the back end Direct3DCreate8 chooses (D3D8_BACKEND_AUTO
// without ORU_HEADLESS=1, and D3D8_BACKEND_OPENGL).
void d3d8gl_Install(void);

// Test hooks.
// Makes the OpenGL back end keep a copy of every picture Present hands to the
// window (off by default: it costs a read-back per frame).
void d3d8_CapturePresents(bool capture);
// Makes the OpenGL back end decode DXT textures itself even when the driver can
// (for testing the decoder on machines that have compressed-texture support).
void d3d8_ForceSoftwareDXT(bool force);
