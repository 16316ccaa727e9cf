// The sound library's decoders: RIFF WAV (PCM, 8 or 16 bits, mono or stereo,
// any rate) read directly, and MP3 through libmpg123 from memory. The decoder
// is chosen by the file name's extension; any other extension has none.
//
// Both read outside bytes: the WAV's chunks are read by the one WAV layout
// reader (platform/wav/wavfile.h), which checks every chunk size against the
// data it claims; an MP3 decoding fault ends decoding with what came before
// it, never reading past the buffer given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum MssFileType : int { MSS_TYPE_NONE = 0, MSS_TYPE_WAV = 1, MSS_TYPE_MP3 = 2 };

// By the name's extension, without regard to case.
MssFileType mss_FileTypeOf(const char* name);

// Decoded sound: interleaved signed 16-bit frames.
struct MssPcm {
    int channels = 0;  // 1 or 2
    uint32_t rate = 0;
    std::vector<int16_t> frames;  // channels values per frame
    size_t FrameCount() const { return channels ? frames.size() / (size_t)channels : 0; }
};

// Whole-buffer decoders; false (with *error set) when the data cannot be
// played at all. An MP3 decoding fault part way keeps the frames before it.
bool mss_DecodeWav(const void* data, size_t size, MssPcm* out, const char** error);
bool mss_DecodeMp3(const void* data, size_t size, MssPcm* out, const char** error);
bool mss_Decode(MssFileType type, const void* data, size_t size, MssPcm* out, const char** error);

// A decoder that gives its frames a piece at a time, for streams: the data
// stays with the caller's buffer (kept alive by the stream).
class MssStreamDecoder {
public:
    virtual ~MssStreamDecoder() = default;
    virtual int Channels() const = 0;
    virtual uint32_t Rate() const = 0;
    // Appends up to maxFrames frames to out (as 2-channel frames); returns
    // how many, 0 at the end or after a decoding fault.
    virtual size_t Read(std::vector<int16_t>* out, size_t maxFrames) = 0;
    // Whole length in frames when known (WAV), else an estimate or 0.
    virtual size_t TotalFrames() const = 0;
};

// Null with *error set when the data has no usable decoder or header.
MssStreamDecoder* mss_OpenStreamDecoder(MssFileType type, const uint8_t* data, size_t size, const char** error);
