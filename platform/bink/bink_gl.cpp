// Shows a movie buffer with glDrawPixels in the window's current context.
#include "platform/bink/bink_gl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include "platform/bink/bink.h"
#include "platform/win32/winsdl.h"

namespace {

void Present(HBINKBUFFER buffer) {
    SDL_Window* window = GetSDLWindow(buffer->window);
    if (!window || !SDL_GL_GetCurrentContext()) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return;
    // The device's state is left as it was found; it draws into a frame
    // buffer object of its own, the buffer goes straight to the window's.
    GLint drawTarget = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDrawBuffer(GL_BACK);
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
    glWindowPos2i(buffer->DestX, height - buffer->DestY);
    glDrawPixels((GLsizei)buffer->Width, (GLsizei)buffer->Height, GL_BGRA, GL_UNSIGNED_BYTE, BinkBufferPixels(buffer));
    glPopClientAttrib();
    glPopAttrib();
    SDL_GL_SwapWindow(window);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawTarget);
}

}  // namespace

void binkgl_Install(void) { BinkSetBufferPresenter(Present); }
