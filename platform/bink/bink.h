// The movie library over FFmpeg: a movie is any standard container whose
// first video stream libavcodec decodes (the demo movies are Matroska files
// named *.bik). The handle carries what the player reads: size, frame count,
// the current frame and the changed rectangles of the last decoded frame.
//
// A movie is read whole when it opens: its packets are kept in memory, so
// that seeking never touches the file again and the reader sees only the
// bytes it was given (BinkOpenMemory, the buffer form every reader of
// outside bytes has). Frames are decoded on demand: BinkDoFrame decodes the
// current frame (running forward from the nearest key frame after a jump),
// the copy calls convert it into the caller's pixel layout. A decoding error
// part-way ends the movie at the last good frame: Frames becomes that frame.
//
// Frames are paced on a microsecond clock that tests can replace
// (BinkSetTimer). The window buffer keeps its own pixels and hands them to a
// presenter at each blit; the OpenGL presenter (bink_gl.h) shows them in the
// window, and without one nothing is shown (headless runs).
//
// Sound: a movie's first audio stream is decoded and resampled to 16-bit
// stereo and handed, as the frames it belongs to are decoded, to the sound
// system set by BinkSetSoundSystem (none by default: movies play mute); the
// game routes it into the sound library's mixer (BinkOpenMiles).
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/windefs.h"

// Surface types of the copy calls: the destination's pixel layout, named as
// the display formats are (high component first in a little-endian word).
enum : uint32_t {
    BINKSURFACE24 = 1,    // B, G, R bytes
    BINKSURFACE24R = 2,   // R, G, B bytes
    BINKSURFACE32 = 3,    // X8R8G8B8
    BINKSURFACE32R = 4,   // X8B8G8R8
    BINKSURFACE32A = 5,   // A8R8G8B8 (opaque alpha)
    BINKSURFACE32RA = 6,  // A8B8G8R8 (opaque alpha)
    BINKSURFACE4444 = 7,  // A4R4G4B4
    BINKSURFACE5551 = 8,  // A1R5G5B5
    BINKSURFACE555 = 9,   // X1R5G5B5
    BINKSURFACE565 = 10,  // R5G6B5
    BINKSURFACEMASK = 15,
    BINKCOPYALL = 0x80000000u,  // copy every pixel, not only the changed rectangles
};
// BinkGoto's modes: 2 jumps from the nearest key frame without showing the
// frames between.
enum : int32_t { BINKGOTOQUICK = 2 };

constexpr int BINK_MAX_RECTS = 8;
constexpr uint32_t BINK_MAX_SIDE = 4096;  // larger frames are refused

struct BINKRECT {
    int32_t Left, Top, Width, Height;
};

struct BinkMovie;
struct BINK {
    uint32_t Width, Height;
    uint32_t Frames;    // frame count
    uint32_t FrameNum;  // the current frame, 1..Frames
    uint32_t LastFrameNum;
    uint32_t FrameRate, FrameRateDiv;  // frames per second = FrameRate / FrameRateDiv
    uint32_t Paused;
    int32_t Volume;  // 0..65535, 32768 the movie's own level
    int32_t HasSound;
    int32_t NumRects;
    BINKRECT FrameRects[BINK_MAX_RECTS];
    BinkMovie* movie;
};
typedef BINK* HBINK;

// Where BinkOpen reads a named movie: the game hands in its file layer (its
// archives and its case rules); unset, the name is read through the window
// layer's files. load answers the whole file and its length, or null;
// release frees what load answered.
struct BinkFileIO {
    void* (*load)(const char* name, size_t* length);
    void (*release)(void* data);
};
void BinkSetFileIO(const BinkFileIO* io);  // null: the default

HBINK BinkOpen(const char* name, uint32_t flags);
HBINK BinkOpenMemory(const void* data, size_t length, uint32_t flags);
// Why the last open failed ("" after one that succeeded).
const char* BinkGetError(void);
void BinkClose(HBINK bink);
// 1 while it is too early to show the current frame.
int BinkWait(HBINK bink);
// Decodes the current frame; 0 when it is shown, -1 when it could not be
// (the movie then ends at the frame before).
int BinkDoFrame(HBINK bink);
void BinkNextFrame(HBINK bink);
void BinkGoto(HBINK bink, uint32_t frame, int32_t mode);
int BinkPause(HBINK bink, int pause);
void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume);
// The rectangles of the last decoded frame that changed (all of it); their count.
int BinkGetRects(HBINK bink, uint32_t flags);
// Copies the decoded frame (or a part) into the caller's pixels at (destX,
// destY); nothing is written outside destPitch x destHeight. 0 on success.
int BinkCopyToBuffer(HBINK bink, void* dest, int32_t destPitch, uint32_t destHeight, uint32_t destX, uint32_t destY,
                     uint32_t flags);
int BinkCopyToBufferRect(HBINK bink, void* dest, int32_t destPitch, uint32_t destHeight, uint32_t destX, uint32_t destY,
                         uint32_t srcX, uint32_t srcY, uint32_t srcWidth, uint32_t srcHeight, uint32_t flags);
// Bytes per pixel of a surface type (0 for an unknown one).
uint32_t BinkSurfaceBytes(uint32_t surfaceType);

// The pacing clock in microseconds (null: the performance counter).
typedef uint64_t (*BinkTimerFn)(void);
void BinkSetTimer(BinkTimerFn timer);

// ---------------------------------------------------------------- sound
// A sound system the movie's sound goes to: open is called when a movie with
// sound opens (rate in Hz, 2 channels of 16-bit samples) and answers a
// stream, write hands it interleaved samples (already scaled by the movie's
// volume), close ends it with the movie.
struct BinkSoundSystem {
    void* (*open)(void* context, int rate);
    void (*write)(void* stream, const int16_t* samples, int frames);
    void (*close)(void* stream);
    void* context;
};
// Null: movies play mute. 1 when taken.
int BinkSetSoundSystem(const BinkSoundSystem* system);
// The form the game calls at sound start-up: open makes the sound system
// from param (BinkOpenMiles with the sound library's driver); 0 when it
// gives none, and movies then play mute.
typedef const BinkSoundSystem* (*BinkSoundSystemOpen)(uintptr_t param);
int BinkSetSoundSystem(BinkSoundSystemOpen open, uintptr_t param);
// The movie's sound through the sample-based sound library (platform/miles):
// each movie with sound gets a fed stream of the driver (an AilDriver*),
// mixed with everything else the driver plays. Null for a null driver.
const BinkSoundSystem* BinkOpenMiles(uintptr_t driver);

// ---------------------------------------------------------------- window buffer
struct BINKBUFFER {
    uint32_t Width, Height;  // the movie's size
    uint32_t SurfaceType;    // of the pixels: BINKSURFACE32
    void* Buffer;            // while locked
    int32_t BufferPitch;
    int32_t DestX, DestY;              // where in the window, after BinkBufferSetOffset
    uint32_t ScaleWidth, ScaleHeight;  // the size shown, after BinkBufferSetScale
    HWND window;
    uint32_t flags;
    int32_t locked;
    uint32_t blits;  // blits since it opened
    struct BinkBufferStore* pixels;
};
typedef BINKBUFFER* HBINKBUFFER;

HBINKBUFFER BinkBufferOpen(HWND window, uint32_t width, uint32_t height, uint32_t flags);
void BinkBufferClose(HBINKBUFFER buffer);
int BinkBufferLock(HBINKBUFFER buffer);
int BinkBufferUnlock(HBINKBUFFER buffer);
void BinkBufferBlit(HBINKBUFFER buffer, const BINKRECT* rects, uint32_t count);
int BinkBufferSetScale(HBINKBUFFER buffer, uint32_t width, uint32_t height);
int BinkBufferSetOffset(HBINKBUFFER buffer, int32_t x, int32_t y);
// The buffer's pixels (BINKSURFACE32, Width x Height, pitch Width x 4).
const uint8_t* BinkBufferPixels(HBINKBUFFER buffer);

// What shows a blitted buffer in its window (null: nothing is shown).
typedef void (*BinkPresentFn)(HBINKBUFFER buffer);
void BinkSetBufferPresenter(BinkPresentFn present);
