// Shows a movie buffer with glDrawPixels in the window's current context.
#include "platform/bink/bink_gl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/bink/bink.h"
#include "platform/win32/winsdl.h"

namespace {

void Present(HBINKBUFFER buffer) {
    SDL_Window* window = GetSDLWindow(buffer->window);
    if (!window || !SDL_GL_GetCurrentContext()) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // The device's state is left as it was found.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Rows go top down from the buffer's offset: a window position is always
    // valid, even left of the window.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)buffer->Width);
    glPixelZoom((float)buffer->ScaleWidth / (float)buffer->Width, -(float)buffer->ScaleHeight / (float)buffer->Height);
    typedef void (*WindowPos2iFn)(GLint, GLint);
    static WindowPos2iFn windowPos = (WindowPos2iFn)SDL_GL_GetProcAddress("glWindowPos2i");
    if (windowPos) {
        windowPos(buffer->DestX, height - buffer->DestY);
        glDrawPixels((GLsizei)buffer->Width, (GLsizei)buffer->Height, GL_BGRA, GL_UNSIGNED_BYTE,
                     BinkBufferPixels(buffer));
    }
    glPopClientAttrib();
    glPopAttrib();
    SDL_GL_SwapWindow(window);
}

}  // namespace

void binkgl_Install(void) { BinkSetBufferPresenter(Present); }
