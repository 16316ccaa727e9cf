// Full-screen movies: movie_Play shows "Movies\<name>" over the main window
// and returns when it has ended (its last frame, Escape, a mouse click, or a
// close of the window, which becomes a quit of the program).
//
// While a movie plays, all sound is stopped, the main window's procedure is
// swapped for the player's own, the cursor is hidden and a message loop of
// its own paces the frames. Two ways of drawing exist: the movie library's
// window buffer, and a Direct3D path that copies every frame into textures
// (one, or tiles of 256 on a device without non-power-of-two textures) and
// draws them as screen quads; the device's non-power-of-two report picks
// one. A Direct3D path that cannot make its textures plays in the buffer.
// Movies play mute until the movie library has a sound system.
//
// ORU_TRACE_MOVIES=1 prints, on standard error, "movie open <name>
// <w>x<h> <frames> frames <fps> fps path=<buffer|device>", "movie end <name>
// frame=<n> reason=<last|escape|click|close>" and "movie missing <name>".
// Main thread only; one movie at a time.
#pragma once
#include <cstdint>

#include "platform/bink/bink.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"

constexpr int MOVIE_TILE_SIZE = 256;
constexpr int MOVIE_COPY_KINDS = 10;
constexpr int MOVIE_FORMATS = 7;
constexpr uint32_t MOVIE_BUFFER_FLAGS = 0x44000000u;
constexpr uint32_t MOVIE_NO_EDGE_VENDOR = 0x10DE;  // its drivers leave no seams to cover

// The Direct3D path's device, window and chosen texture formats.
struct MovieRenderer {
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
    HWND window;
    D3DFORMAT alphaFormat;
    D3DFORMAT opaqueFormat;
    int32_t alphaBytes;
    int32_t opaqueBytes;
    int32_t alphaCopyKind;
    int32_t opaqueCopyKind;
    int32_t nonPow2;  // the device takes textures of any size
};

// The textures a frame is copied into. The tile table follows the record in
// the same allocation.
struct MovieImage {
    IDirect3DDevice8* device;
    D3DFORMAT format;
    int32_t copyKind;
    int32_t alpha;
    int32_t bytesPerPixel;
    int32_t width, height;
    int32_t cursor;  // the next part movie_LockNext hands out
    int32_t single;  // 1 one texture, 0 tiles
    int32_t rowBytes;
    int32_t tileCount;
    int32_t columns, rows;                    // full tiles
    int32_t lastColumnWidth, lastRowHeight;   // of the remainder tiles (rounded up)
    int32_t widthRemainder, heightRemainder;  // the movie's pixels in them
    int32_t tileSize;
    IDirect3DTexture8** tiles;
    IDirect3DTexture8* texture;
};

// What the player needs from the folders above it; each unset entry keeps a
// default that works without them. The game program fills it once, in its
// start-up table's "imports" step (main_FillImports: main_MovieEntries).
struct MovieImports {
    HWND (*mainWindow)(void);        // default: the device layer's window
    void (*layoutRect)(RECT* rect);  // the toolkit's layout; default: the window's client area
    int (*beyondStartup)(void);      // default: 0
};
void movie_SetImports(const MovieImports* imports);

// 0 when the program must quit (the window was closed during the movie), else 1.
int movie_Play(const char* fileName, int goToEnd);
void movie_PaintBlack(HWND window);
int movie_PlayInBuffer(const char* fileName, int goToEnd);
int movie_PlayInDirect3D(const char* fileName, int goToEnd);
LRESULT movie_BufferWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT movie_D3DWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The movie's place inside `output`: scaled to its width when it is wider
// than the movie, else centred at its own size (offsets may be negative).
struct MovieRect {
    float left, top;
    int32_t width, height;
};
MovieRect movie_FitRect(int width, int height, const RECT* output);

int movie_PickTextureFormatForDevice(IDirect3D8* direct3d, D3DFORMAT displayFormat, MovieRenderer* renderer);
int movie_PickTextureFormat(MovieRenderer* renderer);
MovieImage* movie_CreateImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize);
MovieImage* movie_CreateSingleImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize);
MovieImage* movie_CreateTiledImage(const MovieRenderer* renderer, int width, int height, int alpha, int tileSize);
IDirect3DTexture8* movie_CreateTexture(IDirect3DDevice8* device, D3DFORMAT format, int rowBytes, int bytesPerPixel,
                                       int width, int height);
int movie_LockNext(MovieImage* image, uint8_t** pixels, int32_t* pitch, int32_t* copyKind, int32_t* srcX, int32_t* srcY,
                   int32_t* width, int32_t* height);
void movie_UnlockPart(MovieImage* image);
void movie_UnlockSingle(MovieImage* image);
void movie_UnlockTile(MovieImage* image);
void movie_CopyFrame(HBINK movie, MovieImage* image, int copyAll);
void movie_BeginFrame(const MovieRenderer* renderer);
void movie_EndFrame(const MovieRenderer* renderer);
void movie_DrawImageAny(MovieImage* image, float x, float y, float scaleX, float scaleY, float alpha);
void movie_DrawImage(MovieImage* image, float x, float y, float scaleX, float scaleY, float alpha);
void movie_FreeImage(MovieImage* image);
void movie_FreeSingleImage(MovieImage* image);
void movie_FreeTiledImage(MovieImage* image);
void movie_FreeMemory(void* memory);
int movie_RoundUpPow2(int size);
// The decoder's surface type of a copy kind (0 for one out of range).
uint32_t movie_SurfaceType(int copyKind);

// One pacing step (see movie.cpp); the clock and the sleep are the program's
// unless a test hands in its own (null: the real ones).
struct MoviePacing {
    int64_t wanted;     // microseconds
    int64_t oversleep;  // microseconds
    int64_t frequency;  // of the counter, read once
};
typedef int64_t (*MovieCounterFn)(void);
typedef void (*MovieSleepFn)(DWORD milliseconds);
void movie_SetClock(MovieCounterFn counter, int64_t frequency, MovieSleepFn sleep);
void movie_PacingStep(void);
const MoviePacing* movie_GetPacing(void);
void movie_ResetPacing(void);

// What the last movie did, for tests: how many movie_Play calls, the last
// frame shown, why it ended (0 not ended, 1 last, 2 escape, 3 click, 4 close),
// and which path drew it (0 none, 1 buffer, 2 device).
struct MovieStats {
    int32_t plays;
    int32_t lastShownFrame;
    int32_t reason;
    int32_t path;
    int32_t edgeQuads;  // drawn with the last image
    int32_t framesShown;
};
const MovieStats* movie_GetStats(void);
