// The OpenGL presenter of the movie library's window buffer, a library of
// its own (platform_bink_gl) so that a program that shows no window links no
// OpenGL for movies. A program that draws installs it; the buffer is then
// shown in its window through the OpenGL context current there (the
// device's), scaled and placed as the buffer says, on black.
#pragma once

void binkgl_Install(void);
