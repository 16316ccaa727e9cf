// Full-screen movie playback (see movie.h).
//
// The player runs its own message loop on the main window: the window's
// procedure is swapped for one of the player's, which ends the movie early
// on Escape, a mouse button or a close, so the program's own procedure sees
// nothing of the movie. Between frames the loop sleeps in short steps that
// average half a millisecond and carry any oversleep over, so a movie keeps
// its pace without spinning the processor.
//
// The Direct3D path copies each frame into textures of the device's best
// format and draws them as pre-transformed quads scaled to the fitted
// rectangle; black quads around that rectangle hide the seams some drivers
// leave at the edges of a stretched texture.
#include "shared/sound/movie.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/sound/miles.h"

namespace {

// END_ values are stored in stats.reason and index kReasons, so the names there must keep this
// numeric order. PATH_ values go to stats.path, which Finish also reads to tell whether the device
// was used.
enum : int { PATH_NONE = 0, PATH_BUFFER = 1, PATH_DEVICE = 2 };
enum : int { END_NONE = 0, END_LAST = 1, END_ESCAPE = 2, END_CLICK = 3, END_CLOSE = 4 };
const char* const kReasons[] = {"none", "last", "escape", "click", "close"};
constexpr WPARAM kEscape = 27;

// One texture format the player can use. copyKind is an index into kCopyKinds, not a Bink surface
// type itself, and alpha sorts the entry into the opaque or the alpha group.
struct TextureFormat {
    D3DFORMAT format;
    int32_t bytes;
    int32_t copyKind;
    int32_t alpha;
};
// Order is preference: within each alpha group movie_PickTextureFormatForDevice keeps the first
// entry the adapter accepts, so moving a line changes which format is chosen.
constexpr TextureFormat kFormats[MOVIE_FORMATS] = {
    {D3DFMT_X8R8G8B8, 4, 0, 0},   {D3DFMT_R8G8B8, 3, 8, 0},   {23 /* R5G6B5 */, 2, 3, 0}, {24 /* X1R5G5B5 */, 2, 2, 0},
    {21 /* A8R8G8B8 */, 4, 1, 1}, {D3DFMT_A4R4G4B4, 2, 5, 1}, {D3DFMT_A1R5G5B5, 2, 4, 1},
};
// Bink surface types indexed by copyKind. R5G6B5, for example, has copyKind 3, which gives surface
// type 10.
constexpr uint32_t kCopyKinds[MOVIE_COPY_KINDS] = {3, 5, 9, 10, 8, 7, 4, 6, 1, 2};

// The field order follows the layout that kVertexFormat describes to Direct3D, and the size serves
// as the stride in DrawQuad. A field added here needs a matching flag there.
struct MovieVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr uint32_t kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static_assert(sizeof(MovieVertex) == 32);

// All the state of the one movie that can play at a time. The window procedures receive no context
// pointer and find the movie here, which is why it is a single shared object. The pacing, clock
// and stats outlive a play, while movie, buffer and image are null between plays.
struct MovieState {
    HBINK movie;
    HBINKBUFFER buffer;
    HWND window;
    WNDPROC oldProc;
    int32_t ended;
    int32_t quit;
    int32_t goToEnd;
    MovieRect fitted;
    float scaleX, scaleY;
    int32_t tileSize;
    MovieRenderer renderer;
    MovieImage* image;
    uint32_t copyKinds[MOVIE_COPY_KINDS];
    const char* name;
    MoviePacing pacing;
    MovieCounterFn counter;
    MovieSleepFn sleep;
    MovieStats stats;
};
// Initialised by position, so a field added to MovieState needs its value at the same place in
// this list.
MovieState state = {nullptr,         nullptr, nullptr, nullptr, 0,       0,  0,       {0, 0, 0, 0}, 1.0f, 1.0f,
                    MOVIE_TILE_SIZE, {},      nullptr, {},      nullptr, {}, nullptr, nullptr,      {}};

HWND DefaultMainWindow(void) { return d3d_GetData()->window; }
// Gives the client area of the movie's window, or the back buffer's size when there is no window,
// the call fails or the client area has no width.
void DefaultLayoutRect(RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    HWND window = state.window ? state.window : DefaultMainWindow();
    if (!window || !GetClientRect(window, rect) || rect->right <= rect->left) {
        const D3DPRESENT_PARAMETERS& pp = d3d_GetData()->presentParams;
        *rect = RECT{0, 0, (LONG)pp.BackBufferWidth, (LONG)pp.BackBufferHeight};
    }
}
// Finish resets the device after a movie only when this import returns nonzero, so by default it
// does not.
int DefaultBeyondStartup(void) { return 0; }
MovieImports imports = {DefaultMainWindow, DefaultLayoutRect, DefaultBeyondStartup};

bool Tracing(void) { return envswitch_IsOn("ORU_TRACE_MOVIES", nullptr) != 0; }

int64_t RealCounter(void) {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (int64_t)c.QuadPart;
}

// Movies are read through the file layer, which serves the data folder and
// the archives and finds names without regard to case.
void* MovieFileLoad(const char* name, size_t* length) {
    if (!file_Exists(name)) return nullptr;
    void* data = nullptr;
    int size = file_ReadWholeFile(name, &data, FILE_READ_BINARY, 0);
    if (!data) return nullptr;
    *length = (size_t)(size > 0 ? size : 0);
    return data;
}
void MovieFileRelease(void* data) { MEM_FREE(data); }
const BinkFileIO kMovieFiles = {MovieFileLoad, MovieFileRelease};

void TraceEnd(void) {
    if (Tracing())
        std::fprintf(stderr, "movie end %s frame=%d reason=%s\n", state.name, state.stats.lastShownFrame,
                     kReasons[state.stats.reason]);
}

// ---------------------------------------------------------------- showing a frame

void ShowBufferFrame(void) {
    HBINK movie = state.movie;
    BinkDoFrame(movie);
    HBINKBUFFER buffer = state.buffer;
    if (BinkBufferLock(buffer)) {
        BinkCopyToBuffer(movie, buffer->Buffer, buffer->BufferPitch, buffer->Height, 0, 0, buffer->SurfaceType);
        BinkBufferUnlock(buffer);
    }
    BinkBufferBlit(buffer, movie->FrameRects, (uint32_t)BinkGetRects(movie, 0));
}

// Decodes the frame, copies it into the textures and only then opens the scene, so no texture is
// locked while the quads are drawn. The copy passes 0 for copyAll and relies on the full copy made
// before the loop.
void ShowDeviceFrame(void) {
    BinkDoFrame(state.movie);
    movie_CopyFrame(state.movie, state.image, 0);
    movie_BeginFrame(&state.renderer);
    movie_DrawImageAny(state.image, state.fitted.left, state.fitted.top, state.scaleX, state.scaleY, 1.0f);
    movie_EndFrame(&state.renderer);
}

// The presence of an image selects the path: PlayInDirect3D creates one before the loop runs, and
// the window buffer path leaves it null. The stats are written after drawing, so lastShownFrame
// names a frame that has been through the drawing code.
void ShowFrame(void) {
    if (state.image)
        ShowDeviceFrame();
    else
        ShowBufferFrame();
    state.stats.lastShownFrame = (int32_t)state.movie->FrameNum;
    state.stats.framesShown++;
}

// Shows the current frame and moves on, unless it was the last.
void ShowAndAdvance(void) {
    ShowFrame();
    // FrameNum counts from 1, so it equals Frames on the last frame. With 3 frames, 1 and 2 are
    // shown and advanced past, and frame 3 is shown and sets ended, which stops RunLoop.
    if (state.movie->FrameNum >= state.movie->Frames) {
        state.ended = 1;
        if (!state.stats.reason) state.stats.reason = END_LAST;
    } else {
        BinkNextFrame(state.movie);
    }
}

// Ends the movie from inside a window message. The first end wins: later keys or clicks return at
// once, as do messages that arrive while no movie is open. One more frame is still drawn, so the
// screen is left with a picture instead of black.
void EndEarly(int reason) {
    if (state.ended || !state.movie) return;
    state.ended = 1;
    state.stats.reason = reason;
    if (reason == END_CLOSE) state.quit = 1;
    // Silences the sound before the jump and the last drawing, so none is heard while they run.
    BinkSetVolume(state.movie, 0, 0);
    // With goToEnd the final frame becomes the current one, so the ShowFrame below leaves the
    // movie's closing picture on the screen. Without it the frame reached so far is shown.
    if (state.goToEnd) BinkGoto(state.movie, state.movie->Frames, BINKGOTOQUICK);
    movie_PaintBlack(state.window);
    ShowFrame();
    if (state.movie->FrameNum < state.movie->Frames) BinkNextFrame(state.movie);
}

// What both procedures do; `repaint` shows the frame again after a paint.
LRESULT CommonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*repaint)(void)) {
    switch (message) {
    case WM_CHAR:
        if (wParam == kEscape) {
            EndEarly(END_ESCAPE);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: EndEarly(END_CLICK); return 0;
    // Answering 0 keeps DefWindowProc from destroying the window on a close. The request survives
    // in state.quit, which Finish turns into a quit message for the program.
    case WM_CLOSE:
    case WM_DESTROY:
        // Set even after the movie ended on its own: the program must still quit.
        state.quit = 1;
        EndEarly(END_CLOSE);
        return 0;
    // DefWindowProc would open the window menu when Alt is released, which would hold up the movie
    // in a menu loop.
    case WM_SYSKEYUP: return 0;
    // Claims the background as erased, so Windows does not fill it between frames and cause
    // flicker.
    case WM_ERASEBKGND: return 1;
    // Pausing follows the keyboard focus, so picture and sound stop while another window is
    // active. Both cases go on to DefWindowProc.
    case WM_SETFOCUS:
        if (state.movie) BinkPause(state.movie, 0);
        break;
    case WM_KILLFOCUS:
        if (state.movie) BinkPause(state.movie, 1);
        break;
    case WM_PAINT:
        movie_PaintBlack(hwnd);
        if (repaint) repaint();
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Blits the whole buffer, since the rectangles of the last frame cover only what changed in it.
// The size is the buffer's own, not the scaled one.
void RepaintBuffer(void) {
    if (!state.buffer || !state.movie) return;
    BINKRECT whole = {0, 0, (int32_t)state.buffer->Width, (int32_t)state.buffer->Height};
    BinkBufferBlit(state.buffer, &whole, 1);
}

// ---------------------------------------------------------------- the common frame

// Steps 1 and 2 of both paths; false (with everything put back) when the
// movie does not open.
bool Begin(const char* fileName, int goToEnd, WNDPROC proc) {
    state.goToEnd = goToEnd;
    // Only the pointer is kept, so the caller's string must stay valid until the play returns.
    state.name = fileName ? fileName : "";
    state.stats.plays++;
    state.stats.lastShownFrame = 0;
    state.stats.reason = END_NONE;
    state.stats.path = PATH_NONE;
    state.stats.edgeQuads = 0;
    state.stats.framesShown = 0;
    miles_StopAllSamples();
    movie_PacingStep();
    state.ended = 0;
    state.quit = 0;
    state.window = imports.mainWindow();
    // The previous procedure is kept for restoring. Begin must not run twice without a restore
    // between, or the player's own procedure would be saved as the program's.
    state.oldProc = (WNDPROC)SetWindowLongPtr(state.window, GWL_WNDPROC, (LONG_PTR)proc);
    char path[FILE_PATH_SIZE];
    std::snprintf(path, sizeof path, "Movies\\%s", state.name);
    // Installed before BinkOpen, so that the open already reads through the file layer.
    BinkSetFileIO(&kMovieFiles);
    state.movie = fileName ? BinkOpen(path, 0) : nullptr;
    if (!state.movie) {
        // Separates a file that exists but will not open, reported as an asset error, from a
        // missing one, which is only a debug note.
        if (fileName && file_Exists(path))
            REPORT(ERROR_LEVEL_ASSET, "movie_Play(): %s is not a playable movie: %s", path, BinkGetError());
        else
            REPORT(ERROR_LEVEL_DEBUG, "movie_Play(): %s is missing", path);
        if (Tracing()) std::fprintf(stderr, "movie missing %s\n", state.name);
        if (state.oldProc) SetWindowLongPtr(state.window, GWL_WNDPROC, (LONG_PTR)state.oldProc);
        miles_ResumeAudio();
        return false;
    }
    return true;
}

// Needs the movie open, since the fitted rectangle comes from its width and height, and has to run
// before any scale or offset is derived from state.fitted.
void Fit(void) {
    RECT layout;
    imports.layoutRect(&layout);
    state.fitted = movie_FitRect((int)state.movie->Width, (int)state.movie->Height, &layout);
}

void TraceOpen(int path) {
    state.stats.path = path;
    if (!Tracing()) return;
    const BINK* m = state.movie;
    std::fprintf(stderr, "movie open %s %ux%u %u frames %g fps path=%s\n", state.name, m->Width, m->Height, m->Frames,
                 (double)m->FrameRate / (double)m->FrameRateDiv, path == PATH_DEVICE ? "device" : "buffer");
}

// Steps 3 and 4: hide the cursor, honour the skip flag, and run the loop.
void RunLoop(void) {
    // ShowCursor keeps a counter, so this must be matched by exactly one ShowCursor(1). Both ways
    // out of Finish have one.
    ShowCursor(0);
    // Skipping takes the same road as a real Escape: the posted character reaches CommonProc and
    // EndEarly. A skipped movie is therefore still opened, shows one frame and honours goToEnd.
    if (playerprofile_GetCurrent()->optionsA & PLAYERPROFILE_SKIP_MOVIES)
        PostMessage(state.window, WM_CHAR, kEscape, 0);
    bool painted = false;
    MSG msg;
    while (!state.ended) {
        // Messages go before frames. After each one the loop starts over, so a movie ended by its
        // procedure is noticed in the loop condition before another frame is shown.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit is the program's: it is kept, and the movie ends.
                state.quit = 1;
                if (!state.ended) state.stats.reason = END_CLOSE;
                break;
            }
            // Needed for Escape: it turns the key press into the WM_CHAR that CommonProc looks
            // for.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        if (!painted) {
            painted = true;
            InvalidateRect(state.window, nullptr, 0);
            movie_PaintBlack(state.window);
        }
        // BinkWait is nonzero while the next frame is not yet due; the turn is then spent in a
        // pacing step, after which messages are looked at again.
        if (BinkWait(state.movie))
            movie_PacingStep();
        else
            ShowAndAdvance();
    }
}

// Step 5.
int Finish(void) {
    TraceEnd();
    BinkClose(state.movie);
    state.movie = nullptr;
    if (state.buffer) BinkBufferClose(state.buffer);
    state.buffer = nullptr;
    if (state.image) movie_FreeImage(state.image);
    // Reads the pointer only to learn whether an image existed, so it has to stand before the line
    // that clears it.
    bool device = state.image != nullptr || state.stats.path == PATH_DEVICE;
    state.image = nullptr;
    if (state.oldProc) SetWindowLongPtr(state.window, GWL_WNDPROC, (LONG_PTR)state.oldProc);
    state.oldProc = nullptr;
    // RunLoop took any quit message off the queue, and a close was swallowed by CommonProc, so the
    // quit is posted again for the program's own loop. Audio is not resumed and the device not
    // reset on this way out.
    if (state.quit) {
        PostQuitMessage(0);
        ShowCursor(1);
        return 0;
    }
    // Comes after movie_FreeImage because a Direct3D 8 device cannot be reset while textures in
    // the default pool still exist, and movie_CreateTexture may have put them there.
    if (device && imports.beyondStartup()) d3d_ResetDevice();
    miles_ResumeAudio();
    ShowCursor(1);
    return 1;
}

}  // namespace

// Starts from the defaults each time, so a null table restores them all and a null entry keeps the
// default for that one function. Nothing carries over from an earlier table.
void movie_SetImports(const MovieImports* table) {
    imports = MovieImports{DefaultMainWindow, DefaultLayoutRect, DefaultBeyondStartup};
    if (!table) return;
    if (table->mainWindow) imports.mainWindow = table->mainWindow;
    if (table->layoutRect) imports.layoutRect = table->layoutRect;
    if (table->beyondStartup) imports.beyondStartup = table->beyondStartup;
}

// Points at the live stats, which the next play overwrites; a caller that needs them longer must
// copy them.
const MovieStats* movie_GetStats(void) { return &state.stats; }

// Translates a copyKind into the Bink surface type used for copying, with 0 for an index outside
// the table.
uint32_t movie_SurfaceType(int copyKind) {
    return copyKind >= 0 && copyKind < MOVIE_COPY_KINDS ? kCopyKinds[copyKind] : 0;
}

/*
movie_Play

Reset the device in place, then play on the device when it takes
non-power-of-two textures, else in the window buffer.
*/
int movie_Play(const char* fileName, int goToEnd) {
    // The reset stands before the tests, so the choice of path rests on the device as the reset
    // leaves it.
    d3d_ResetDevice();
    const DeviceLayerState* d3d = d3d_GetData();
    if (d3d->conditionalNonPow2 && d3d->ready && d3d->device) return movie_PlayInDirect3D(fileName, goToEnd);
    return movie_PlayInBuffer(fileName, goToEnd);
}

// One cleared frame; before the device exists the window's own black
// background shows. The window buffer clears around its picture itself.
void movie_PaintBlack(HWND window) {
    (void)window;
    if (d3d_GetData()->device && d3d_BeginFrame()) d3d_EndFrame();
}

// Returns 1 when the movie or its buffer cannot be opened, the same as after a full play, so a
// missing movie never makes the program quit.
int movie_PlayInBuffer(const char* fileName, int goToEnd) {
    if (!Begin(fileName, goToEnd, movie_BufferWndProc)) return 1;
    state.buffer = BinkBufferOpen(state.window, state.movie->Width, state.movie->Height, MOVIE_BUFFER_FLAGS);
    if (!state.buffer) {
        REPORT(ERROR_LEVEL_ASSET, "movie_Play(): no window buffer for %s", state.name);
        BinkClose(state.movie);
        state.movie = nullptr;
        if (state.oldProc) SetWindowLongPtr(state.window, GWL_WNDPROC, (LONG_PTR)state.oldProc);
        miles_ResumeAudio();
        return 1;
    }
    Fit();
    // movie_FitRect returns an empty rectangle for a movie without size, so the scale is held to
    // at least one pixel each way.
    BinkBufferSetScale(state.buffer, (uint32_t)std::max(1, state.fitted.width),
                       (uint32_t)std::max(1, state.fitted.height));
    BinkBufferSetOffset(state.buffer, (int32_t)state.fitted.left, (int32_t)state.fitted.top);
    TraceOpen(PATH_BUFFER);
    RunLoop();
    return Finish();
}

/*
movie_PlayInDirect3D

A renderer or an image that cannot be made (no accepted format, no texture)
hands the movie to the window buffer, which needs neither.
*/
int movie_PlayInDirect3D(const char* fileName, int goToEnd) {
    if (!Begin(fileName, goToEnd, movie_D3DWndProc)) return 1;
    // Kept silent while the textures are being made; the profile's volume is set just before the
    // loop.
    BinkSetVolume(state.movie, 0, 0);
    const DeviceLayerState* d3d = d3d_GetData();
    std::memset(&state.renderer, 0, sizeof state.renderer);
    state.renderer.direct3d = d3d->direct3d;
    state.renderer.device = d3d->device;
    state.renderer.window = state.window;
    state.renderer.nonPow2 = (d3d->caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    for (int i = 0; i < MOVIE_COPY_KINDS; i++) state.copyKinds[i] = kCopyKinds[i];
    D3DDISPLAYMODE mode{};
    // The chain stops at the first failure, so the display mode is asked only of an existing
    // Direct3D object, and formats are tried only against a mode that was read.
    bool made = d3d->direct3d && d3d->device &&
                D3D_SUCCEEDED(d3d->direct3d->GetAdapterDisplayMode((uint32_t)d3d->currentAdapter, &mode)) &&
                movie_PickTextureFormatForDevice(d3d->direct3d, mode.Format, &state.renderer);
    Fit();
    // Factors from the movie's own pixels to fitted pixels. A 640 wide movie fitted to 1024 gets
    // scaleX 1.6.
    state.scaleX = (float)state.fitted.width / (float)state.movie->Width;
    state.scaleY = (float)state.fitted.height / (float)state.movie->Height;
    // The image holds the movie at its own size; drawing scales it to the fitted rectangle.
    if (made)
        state.image =
            movie_CreateImage(&state.renderer, (int)state.movie->Width, (int)state.movie->Height, 0, state.tileSize);
    // Also catches the case where made is false: Finish clears state.image after each play, so it
    // is still null here.
    if (!state.image) {
        REPORT(ERROR_LEVEL_DEBUG, "movie_Play(): no textures for %s, playing in the window buffer", state.name);
        BinkClose(state.movie);
        state.movie = nullptr;
        // The start is undone completely because movie_PlayInBuffer runs Begin again. Were the
        // procedure not put back, that Begin would save the player's procedure as the old one, and
        // Finish would leave it on the window for good.
        if (state.oldProc) SetWindowLongPtr(state.window, GWL_WNDPROC, (LONG_PTR)state.oldProc);
        state.oldProc = nullptr;
        // The second Begin counts the play again, so this keeps one movie at one play.
        state.stats.plays--;
        return movie_PlayInBuffer(fileName, goToEnd);
    }
    TraceOpen(PATH_DEVICE);
    // Fills the textures with the whole picture once, since the copies made for each later frame
    // leave out BINKCOPYALL and write only what changed.
    movie_CopyFrame(state.movie, state.image, 1);
    const PlayerProfile* profile = playerprofile_GetCurrent();
    // Scales a percentage to 16 bits: 50 gives 50 * 65535 / 100 = 32767. With music off the movie
    // stays at the zero volume set above.
    if (profile->musicOn) BinkSetVolume(state.movie, 0, profile->musicVolume * 65535 / 100);
    RunLoop();
    return Finish();
}

LRESULT movie_BufferWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CommonProc(hwnd, message, wParam, lParam, RepaintBuffer);
}

LRESULT movie_D3DWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CommonProc(hwnd, message, wParam, lParam, nullptr);
}

// Fits by width alone. A movie narrower than the output is stretched to its full width with the
// shape kept: 640x272 on 1024x768 becomes 1024x435, with top at (768 - 435) / 2 = 166. One as wide
// or wider keeps its own size and is centred, so 800 on 640 starts at -80. A movie without size
// gives an empty rectangle.
MovieRect movie_FitRect(int width, int height, const RECT* output) {
    MovieRect r{};
    int lw = output->right - output->left, lh = output->bottom - output->top;
    if (width <= 0 || height <= 0) return r;
    if (lw > width) {
        // In double: in float a 4:3 movie on 1024 x 768 would come out a row short.
        int scaled = (int)((double)lw / ((double)width / (double)height));
        r.left = (float)output->left;
        r.width = lw;
        r.height = scaled;
        r.top = scaled == lh ? 0.0f : (float)((lh - scaled) / 2);
    } else {
        r.left = (float)(output->left + (lw - width) / 2);
        r.top = (float)(output->top + (lh - height) / 2);
        r.width = width;
        r.height = height;
    }
    return r;
}

// Walks kFormats once and fills the opaque and alpha halves of the renderer separately, each from
// its first accepted entry. It succeeds only when both were found, although one may already be
// filled in when it returns 0.
int movie_PickTextureFormatForDevice(IDirect3D8* direct3d, D3DFORMAT displayFormat, MovieRenderer* renderer) {
    renderer->opaqueFormat = renderer->alphaFormat = D3DFMT_UNKNOWN;
    if (!direct3d) return 0;
    uint32_t adapter = (uint32_t)d3d_GetData()->currentAdapter;
    bool opaque = false, alpha = false;
    for (const TextureFormat& f : kFormats) {
        // A reference, so setting found below marks the right group and later formats of that
        // group are passed over.
        bool& found = f.alpha ? alpha : opaque;
        if (found) continue;
        if (D3D_FAILED(
                direct3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, displayFormat, 0, D3DRTYPE_TEXTURE, f.format)))
            continue;
        found = true;
        if (f.alpha) {
            renderer->alphaFormat = f.format;
            renderer->alphaBytes = f.bytes;
            renderer->alphaCopyKind = f.copyKind;
        } else {
            renderer->opaqueFormat = f.format;
            renderer->opaqueBytes = f.bytes;
            renderer->opaqueCopyKind = f.copyKind;
        }
    }
    return opaque && alpha ? 1 : 0;
}

// Fills a renderer from scratch for the current device and display mode. The caller's struct is
// cleared first, so nothing set in it beforehand survives.
int movie_PickTextureFormat(MovieRenderer* renderer) {
    const DeviceLayerState* d3d = d3d_GetData();
    std::memset(renderer, 0, sizeof *renderer);
    renderer->direct3d = d3d->direct3d;
    renderer->device = d3d->device;
    renderer->window = d3d->window;
    renderer->nonPow2 = (d3d->caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    D3DDISPLAYMODE mode{};
    if (!d3d->direct3d || D3D_FAILED(d3d->direct3d->GetAdapterDisplayMode((uint32_t)d3d->currentAdapter, &mode)))
        return 0;
    return movie_PickTextureFormatForDevice(d3d->direct3d, mode.Format, renderer);
}

// Sizes up to 2 come back unchanged; 3 gives 4, 300 gives 512, and anything above 512 gives 1024,
// the largest result for a size that needs rounding.
int movie_RoundUpPow2(int size) {
    if (size <= 2) return size;
    for (int p = 4; p <= 512; p *= 2)
        if (size <= p) return p;
    return 1024;
}

namespace {

bool IsPow2Size(int size) { return size < 3 || movie_RoundUpPow2(size) == size; }

// Allocates the struct and its array of tile pointers as one block, so a single movie_FreeMemory
// releases both. The block is zeroed: cursor starts at 0, and texture pointers not yet filled are
// null, which the tiled cleanup relies on.
MovieImage* NewImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize, int tiles) {
    size_t bytes = sizeof(MovieImage) + (size_t)tiles * sizeof(IDirect3DTexture8*);
    MovieImage* image = (MovieImage*)MEM_ALLOC((uint32_t)bytes, 0, "movie");
    if (!image) return nullptr;
    std::memset(image, 0, bytes);
    image->device = renderer->device;
    image->alpha = alpha ? 1 : 0;
    image->format = alpha ? renderer->alphaFormat : renderer->opaqueFormat;
    image->copyKind = alpha ? renderer->alphaCopyKind : renderer->opaqueCopyKind;
    image->bytesPerPixel = alpha ? renderer->alphaBytes : renderer->opaqueBytes;
    image->width = width;
    image->height = height;
    // Rounds the row up to a multiple of 16 bytes: 101 pixels of 2 bytes are 202, which becomes
    // 208.
    image->rowBytes = (width * image->bytesPerPixel + 15) & ~15;
    image->tileSize = tileSize;
    image->tiles = (IDirect3DTexture8**)(image + 1);
    return image;
}

}  // namespace

MovieImage* movie_CreateImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize) {
    if ((IsPow2Size(width) && IsPow2Size(height)) || renderer->nonPow2)
        return movie_CreateSingleImage(renderer, width, height, alpha, tileSize);
    return movie_CreateTiledImage(renderer, width, height, alpha, tileSize);
}

// One texture of the movie's exact size. tileCount is 1 so that movie_LockNext hands out one part
// per pass, while the tiles array stays empty.
MovieImage* movie_CreateSingleImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize) {
    if (!renderer->device || width <= 0 || height <= 0) return nullptr;
    MovieImage* image = NewImage(renderer, width, height, alpha, tileSize, 0);
    if (!image) return nullptr;
    image->single = 1;
    image->tileCount = 1;
    image->texture =
        movie_CreateTexture(renderer->device, image->format, image->rowBytes, image->bytesPerPixel, width, height);
    if (!image->texture) {
        movie_FreeMemory(image);
        return nullptr;
    }
    return image;
}

// Cuts the picture into full tiles plus a narrower last column and a lower last row where it does
// not divide evenly. With tiles of 256, a 640x480 picture has 2 full columns and 128 over, 1 full
// row and 224 over. That makes 3 by 2 tiles, the last column 128 wide and the last row rounded up
// to 256 high.
MovieImage* movie_CreateTiledImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize) {
    if (!renderer->device || width <= 0 || height <= 0 || tileSize <= 0) return nullptr;
    int columns = width / tileSize, rows = height / tileSize;
    int wr = width % tileSize, hr = height % tileSize;
    int allColumns = columns + (wr ? 1 : 0), allRows = rows + (hr ? 1 : 0);
    MovieImage* image = NewImage(renderer, width, height, alpha, tileSize, allColumns * allRows);
    if (!image) return nullptr;
    image->single = 0;
    image->columns = columns;
    image->rows = rows;
    image->widthRemainder = wr;
    image->heightRemainder = hr;
    image->lastColumnWidth = wr ? movie_RoundUpPow2(wr) : 0;
    image->lastRowHeight = hr ? movie_RoundUpPow2(hr) : 0;
    // Set before the textures are made, so that movie_FreeTiledImage covers the whole array when
    // one fails; slots not reached are null and skipped.
    image->tileCount = allColumns * allRows;
    int t = 0;
    // Tiles are stored row by row. movie_LockNext and movie_DrawImageAny recover column and row
    // from the index with the same count of columns, so this order must stay the same in all
    // three.
    for (int row = 0; row < allRows; row++) {
        int h = row < rows ? tileSize : image->lastRowHeight;
        for (int column = 0; column < allColumns; column++) {
            int w = column < columns ? tileSize : image->lastColumnWidth;
            int rowBytes = (w * image->bytesPerPixel + 15) & ~15;
            image->tiles[t] =
                movie_CreateTexture(renderer->device, image->format, rowBytes, image->bytesPerPixel, w, h);
            if (!image->tiles[t]) {
                movie_FreeTiledImage(image);
                return nullptr;
            }
            t++;
        }
    }
    return image;
}

IDirect3DTexture8* movie_CreateTexture(IDirect3DDevice8* device, D3DFORMAT format, int rowBytes, int bytesPerPixel,
                                       int width, int height) {
    (void)rowBytes;
    if (!device || width <= 0 || height <= 0) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    const DeviceLayerState* d3d = d3d_GetData();
    bool dynamic = (d3d->caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
    // Tries a dynamic texture in the default pool when the device has them, and falls back to a
    // managed one when it has not or when that creation fails.
    if (!dynamic || D3D_FAILED(device->CreateTexture((uint32_t)width, (uint32_t)height, 1, D3DUSAGE_DYNAMIC, format,
                                                     D3DPOOL_DEFAULT, &texture)))
        if (D3D_FAILED(
                device->CreateTexture((uint32_t)width, (uint32_t)height, 1, 0, format, D3DPOOL_MANAGED, &texture)))
            return nullptr;
    D3DLOCKED_RECT locked{};
    // New texture memory has undefined contents, so it is zeroed. Rows are stepped by the pitch
    // the lock returns, which can be larger than the pixels of a row. A failed lock leaves the
    // texture uncleared but still returns it.
    if (D3D_SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (int y = 0; y < height; y++)
            std::memset((uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch, 0, (size_t)bytesPerPixel * width);
        texture->UnlockRect(0);
    }
    return texture;
}

// Hands out the image's parts one per call, each locked, with its place in the movie's picture.
// The caller must unlock each part before asking for the next. Returning 0 ends the pass and puts
// the cursor back to 0, ready for the next frame; the outputs are then not written.
int movie_LockNext(MovieImage* image, uint8_t** pixels, int32_t* pitch, int32_t* copyKind, int32_t* srcX, int32_t* srcY,
                   int32_t* width, int32_t* height) {
    if (image->cursor >= image->tileCount) {
        image->cursor = 0;
        return 0;
    }
    IDirect3DTexture8* texture;
    int x = 0, y = 0, w = image->width, h = image->height;
    if (image->single) {
        texture = image->texture;
    } else {
        int allColumns = image->columns + (image->widthRemainder ? 1 : 0);
        int t = image->cursor;
        int column = t % allColumns, row = t / allColumns;
        texture = image->tiles[t];
        // Positions use the full tile size even for the last column and row, because each tile
        // before them is full size.
        x = column * image->tileSize;
        y = row * image->tileSize;
        w = column < image->columns ? image->tileSize : image->lastColumnWidth;
        h = row < image->rows ? image->tileSize : image->lastRowHeight;
    }
    D3DLOCKED_RECT locked{};
    // A part that cannot be locked ends the pass early, so the remaining parts keep the picture of
    // an earlier frame.
    if (!texture || D3D_FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        image->cursor = 0;
        return 0;
    }
    image->cursor++;
    *pixels = (uint8_t*)locked.pBits;
    *pitch = locked.Pitch;
    *copyKind = image->copyKind;
    *srcX = x;
    *srcY = y;
    *width = w;
    *height = h;
    return 1;
}

void movie_UnlockSingle(MovieImage* image) {
    if (image->texture) image->texture->UnlockRect(0);
}

void movie_UnlockTile(MovieImage* image) {
    // movie_LockNext has already moved the cursor on, so the tile now locked is the one before it.
    int t = image->cursor - 1;
    if (t >= 0 && t < image->tileCount && image->tiles[t]) image->tiles[t]->UnlockRect(0);
}

void movie_UnlockPart(MovieImage* image) {
    if (image->single)
        movie_UnlockSingle(image);
    else
        movie_UnlockTile(image);
}

// Copies the decoded frame into each part in turn. The part's place in the movie is the source
// offset, and the destination always starts at the texture's corner. With copyAll zero, Bink
// copies only the areas that changed.
void movie_CopyFrame(HBINK movie, MovieImage* image, int copyAll) {
    if (!movie || !image) return;
    uint8_t* pixels;
    int32_t pitch, kind, x, y, w, h;
    while (movie_LockNext(image, &pixels, &pitch, &kind, &x, &y, &w, &h)) {
        // The part's own height bounds the copy: a remainder tile is shorter than the movie.
        int32_t rows = image->single ? image->height : h;
        uint32_t type = movie_SurfaceType(kind) | (copyAll ? (uint32_t)BINKCOPYALL : 0u);
        BinkCopyToBufferRect(movie, pixels, pitch, (uint32_t)rows, 0, 0, (uint32_t)x, (uint32_t)y, (uint32_t)w,
                             (uint32_t)h, type);
        movie_UnlockPart(image);
    }
}

void movie_BeginFrame(const MovieRenderer* renderer) {
    if (!renderer->device) return;
    // Clears the whole target to black, which becomes the background of the picture and of any
    // bars around it.
    renderer->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    renderer->device->BeginScene();
}

void movie_EndFrame(const MovieRenderer* renderer) {
    if (!renderer->device) return;
    renderer->device->EndScene();
    renderer->device->Present(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Draws a rectangle as a strip of two triangles in screen pixels. With rhw at 1 the vertices
// bypass transformation, and the texture is stretched across the whole rectangle.
void DrawQuad(IDirect3DDevice8* device, float x0, float y0, float x1, float y1, D3DCOLOR colour) {
    MovieVertex v[4] = {
        {x0, y0, 0.0f, 1.0f, colour, 0xFFFFFFFFu, 0.0f, 0.0f},
        {x1, y0, 0.0f, 1.0f, colour, 0xFFFFFFFFu, 1.0f, 0.0f},
        {x0, y1, 0.0f, 1.0f, colour, 0xFFFFFFFFu, 0.0f, 1.0f},
        {x1, y1, 0.0f, 1.0f, colour, 0xFFFFFFFFu, 1.0f, 1.0f},
    };
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(MovieVertex));
}

// Black over the screen outside (x, y, width, height).
int DrawEdges(IDirect3DDevice8* device, float x, float y, int width, int height) {
    D3DVIEWPORT8 view{};
    device->GetViewport(&view);
    float sw = (float)view.Width, sh = (float)view.Height;
    device->SetTexture(0, nullptr);
    // Takes the colour from the vertices instead of a texture. These states persist on the device,
    // which is why movie_DrawImageAny sets its own again on each call.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    const D3DCOLOR black = 0xFF000000u;
    float right = x + (float)width, bottom = y + (float)height;
    DrawQuad(device, 0.0f, 0.0f, sw, y, black);
    DrawQuad(device, 0.0f, bottom, sw, sh, black);
    DrawQuad(device, 0.0f, y, x, bottom, black);
    DrawQuad(device, right, y, sw, bottom, black);
    return 4;
}

}  // namespace

// Draws the image with its corner at (x, y) and each pixel scaled, then lays the black edges over
// it. The order matters: the edges overlap the picture and replace the texture states it was drawn
// with. It must run between BeginScene and EndScene.
void movie_DrawImageAny(MovieImage* image, float x, float y, float scaleX, float scaleY, float alpha) {
    if (!image || !image->device) return;
    IDirect3DDevice8* device = image->device;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Blending is off only for an opaque image at full strength. Otherwise the texture's alpha is
    // multiplied by the alpha carried in the vertex colour.
    if (alpha >= 0.9999f && !image->alpha) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetVertexShader(kVertexFormat);
    // Puts alpha into the top byte: 0.5 gives 127, so 0x7FFFFFFF. The white below it has no effect
    // on the picture, since the colour stage takes the texture alone.
    D3DCOLOR colour = ((uint32_t)(alpha * 255.0f) & 0xFFu) << 24 | 0x00FFFFFFu;
    if (image->single) {
        device->SetTexture(0, image->texture);
        DrawQuad(device, x, y, x + (float)image->width * scaleX, y + (float)image->height * scaleY, colour);
    } else {
        int allColumns = image->columns + (image->widthRemainder ? 1 : 0);
        for (int t = 0; t < image->tileCount; t++) {
            int column = t % allColumns, row = t / allColumns;
            float w = (float)(column < image->columns ? image->tileSize : image->lastColumnWidth);
            float h = (float)(row < image->rows ? image->tileSize : image->lastRowHeight);
            // The offset is scaled from whole tile sizes, so the edge where one tile ends is the
            // place where its neighbour starts.
            float tx = x + (float)(column * image->tileSize) * scaleX, ty = y + (float)(row * image->tileSize) * scaleY;
            device->SetTexture(0, image->tiles[t]);
            DrawQuad(device, tx, ty, tx + w * scaleX, ty + h * scaleY, colour);
        }
    }
    state.stats.edgeQuads = 0;
    // The rectangle passed is 2 pixels short each way, so the right and bottom strips cover the
    // picture's last pixels. At 0, 0 and 1024x768 they start at 1022 and 766. The adapter vendor
    // named by MOVIE_NO_EDGE_VENDOR gets none.
    if (d3d_GetAdapterVendorID() != MOVIE_NO_EDGE_VENDOR)
        state.stats.edgeQuads =
            DrawEdges(device, x, y, (int)(scaleX * (float)image->width) - 2, (int)(scaleY * (float)image->height) - 2);
    // The device holds a reference to a bound texture; unbinding it lets the Release in the free
    // functions really destroy it.
    device->SetTexture(0, nullptr);
}

// Draws only single-texture images; a null or tiled image is silently ignored.
void movie_DrawImage(MovieImage* image, float x, float y, float scaleX, float scaleY, float alpha) {
    if (image && image->single) movie_DrawImageAny(image, x, y, scaleX, scaleY, alpha);
}

void movie_FreeSingleImage(MovieImage* image) {
    if (image->texture) image->texture->Release();
    movie_FreeMemory(image);
}

// Also serves as the cleanup for a partly built image, hence the test of each slot. The pointer
// array is in the image's own block and needs no freeing of its own.
void movie_FreeTiledImage(MovieImage* image) {
    for (int t = 0; t < image->tileCount; t++)
        if (image->tiles[t]) image->tiles[t]->Release();
    movie_FreeMemory(image);
}

void movie_FreeImage(MovieImage* image) {
    if (!image) return;
    if (image->single)
        movie_FreeSingleImage(image);
    else
        movie_FreeTiledImage(image);
}

void movie_FreeMemory(void* memory) {
    if (memory) MEM_FREE(memory);
}

// ---------------------------------------------------------------- pacing

void movie_SetClock(MovieCounterFn counter, int64_t frequency, MovieSleepFn sleep) {
    state.counter = counter;
    state.sleep = sleep;
    state.pacing.frequency = counter ? frequency : 0;
}

/*
movie_PacingStep

Half a millisecond more is wanted each turn; once more than a millisecond
(less what the last sleep overslept) is owed, it is slept in whole
milliseconds, and whatever the sleep took beyond that is carried over.
*/
void movie_PacingStep(void) {
    MoviePacing& p = state.pacing;
    MovieCounterFn counter = state.counter ? state.counter : RealCounter;
    if (p.frequency <= 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        p.frequency = f.QuadPart > 0 ? (int64_t)f.QuadPart : 1000000;
    }
    p.wanted += 500;
    if (p.wanted - p.oversleep > 1000) {
        p.wanted -= p.oversleep;
        int64_t start = counter();
        DWORD ms = (DWORD)(p.wanted / 1000);
        if (state.sleep)
            state.sleep(ms);
        else
            Sleep(ms);
        // Turns counter ticks into microseconds, multiplying first to keep the fraction: 20000
        // ticks at 10000000 per second are 2000.
        int64_t measured = (counter() - start) * 1000000 / p.frequency;
        p.oversleep = measured - p.wanted;
        p.wanted %= 1000;
    }
}

const MoviePacing* movie_GetPacing(void) { return &state.pacing; }

// Drops the time owed and the oversleep but keeps the frequency, which belongs to the clock and
// not to a movie.
void movie_ResetPacing(void) {
    state.pacing.wanted = 0;
    state.pacing.oversleep = 0;
}
