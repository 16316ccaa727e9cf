// Sound lengths read from a WAV's or an MP3's own bytes, without decoding.
// Script voices wait for these lengths and the simulation reads the waits, so
// every build (with or without a sound library) must give the same answer:
// this is the one place it is worked out, and the sound wrapper answers from
// it too. The length is the number of sample frames the sound library's
// decoder gives, over the rate: for a WAV the whole frames of its data chunk,
// for an MP3 the frames of its MPEG audio stream, less an encoder's info
// frame and the delay and padding its tag names.
//
// Every reader takes a buffer and its length; every size and offset is
// checked against what is left, and bytes that are no such sound are
// reported at warning level and answer 0.
#pragma once
#include <cstddef>
#include <cstdint>

// A sound's frame count and rate; rate 0 when the bytes are no such sound.
struct SoundLength {
    uint64_t frames;
    uint32_t rate;
    double Seconds() const { return rate ? (double)frames / (double)rate : 0.0; }
};

// Kinds of sound file, chosen by the name's extension.
enum SoundFileKind : int { SOUNDLEN_NONE = 0, SOUNDLEN_WAV = 1, SOUNDLEN_MP3 = 2 };
SoundFileKind soundlen_KindOf(const char* name);

// Canonical RIFF WAVE, PCM, 8 or 16 bits, mono or stereo.
SoundLength soundlen_OfWav(const void* data, size_t size);
// MPEG-1, -2 and 2.5 audio, layers I to III, after an optional ID3v2 tag; the
// stream ends at the first frame that is cut short, is not a frame, or
// changes the rate or the channel count.
SoundLength soundlen_OfMp3(const void* data, size_t size);
// By kind; 0 for any other kind.
double soundlen_Seconds(SoundFileKind kind, const void* data, size_t size);
// Reads the file (data folder or archives) named by a plain relative path
// ("audio\\voices\\x.mp3"); 0 for a missing file, another kind or a name
// that reaches outside the data folder.
double soundlen_OfFile(const char* name);
