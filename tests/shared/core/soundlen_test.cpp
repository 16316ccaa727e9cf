// Sound lengths from the files' own bytes: bytes that lie about their sizes
// are refused with a report and never read past; names that reach outside the
// data folder are not read. (The agreement with the decoder, frame for frame,
// is shown in the sound folder's tests.)
#include "shared/core/soundlen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_fixture.h"
#include "support/wav_bytes.h"

namespace {

// Eight MPEG-1 layer III frames, 128 kbit/s at 44,100 Hz (417 bytes each).
std::string Mp3(int frames = 8) {
    // The length follows from the header: 144 * 128000 / 44100 is 417.96, and with the padding bit
    // clear the fraction is dropped. The next frame's header must start exactly there.
    std::string frame(417, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;
    frame[2] = (char)0x90;
    std::string out;
    for (int i = 0; i < frames; i++) out += frame;
    return out;
}

// Stores the low byte first, as RIFF sizes are stored: 0x7FFFFFFF becomes FF FF FF 7F. The string
// must already hold four bytes from `at`.
void SetLe32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) (*s)[at + (size_t)i] = (char)(v >> (8 * i));
}

class SoundLengthFiles : public filetest::FileTest {};

}  // namespace

TEST_F(SoundLengthFiles, BytesThatLieAboutTheirSizesAreRefusedAndReported) {
    std::string wav = testsupport::MakeWav(std::vector<int16_t>(4410, 1), 1, 44100);
    std::string longData = wav, longFormat = wav, eightChannels = wav;
    // Offset 40 is the data chunk's size in a plain 44-byte header. A value this near 2^32 would
    // wrap if an offset were added to it in 32 bits.
    SetLe32(&longData, 40, 0xFFFFFFF0u);
    SetLe32(&longFormat, 16, 0x7FFFFFFFu);
    // Low byte of the channel count; the high byte at 23 is already zero.
    eightChannels[22] = 8;
    // ID3 sizes carry seven bits per byte, so four 7F bytes claim 268,435,455 bytes, though eight
    // valid frames follow the tag header.
    std::string id3 = "ID3\x04" + std::string(2, '\0') + "\x7F\x7F\x7F\x7F" + Mp3();
    struct Case {
        const char* name;
        SoundFileKind kind;
        std::string bytes;
        double seconds;
        // Null means that the case checks the length alone.
        const char* report;
    } cases[] = {
        {"whole wav", SOUNDLEN_WAV, wav, 0.1, nullptr},
        {"wav data longer than the file", SOUNDLEN_WAV, longData, 0.0, "data chunk longer than the file"},
        {"wav format longer than the file", SOUNDLEN_WAV, longFormat, 0.0, "bad format chunk"},
        {"wav of eight channels", SOUNDLEN_WAV, eightChannels, 0.0, "unsupported WAV format"},
        {"wav header alone", SOUNDLEN_WAV, wav.substr(0, 36), 0.0, "no data chunk"},
        {"riff alone", SOUNDLEN_WAV, "RIFF", 0.0, "not a RIFF WAVE file"},
        {"whole mp3", SOUNDLEN_MP3, Mp3(), 8 * 1152 / 44100.0, nullptr},
        {"mp3 frame cut short", SOUNDLEN_MP3, Mp3().substr(0, 416), 0.0, "no MPEG audio frames"},
        {"id3 tag longer than the file", SOUNDLEN_MP3, id3, 0.0, "ID3 tag longer than the file"},
        {"mp3 sync alone", SOUNDLEN_MP3, "\xFF\xFB", 0.0, "no MPEG audio frames"},
        {"neither", SOUNDLEN_NONE, wav, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a report from an earlier row cannot satisfy this one.
        testsupport::ReportCapture::Clear();
        EXPECT_DOUBLE_EQ(soundlen_Seconds(c.kind, c.bytes.data(), c.bytes.size()), c.seconds) << c.name;
        if (c.report) ExpectReported(c.report);
    }
    // The stated size of 100 must not be believed when there are no bytes; rate 0 marks the
    // failure.
    EXPECT_EQ(soundlen_OfMp3(nullptr, 100).rate, 0u);
}

TEST_F(SoundLengthFiles, FilesAreReadByPlainNamesInTheDataFolderOnly) {
    filetest::WriteBytes("audio/voices/line.mp3", Mp3(10));
    filetest::WriteBytes("audio/voices/line.wav", testsupport::MakeWav(std::vector<int16_t>(22050, 1), 1, 22050));
    // Valid MP3 bytes under another extension: the expected 0.0 shows that the name decides the
    // kind, not the content.
    filetest::WriteBytes("audio/voices/line.ogg", Mp3(10));
    struct Case {
        const char* name;
        double seconds;
    } cases[] = {
        {"audio\\voices\\line.mp3", 10 * 1152 / 44100.0},
        {"audio/voices/line.wav", 1.0},
        {"audio\\voices\\line.ogg", 0.0},
        {"audio\\voices\\missing.mp3", 0.0},
        {"audio\\..\\audio\\voices\\line.mp3", 0.0},
        {"\\audio\\voices\\line.mp3", 0.0},
        {"c:audio\\voices\\line.mp3", 0.0},
        {"", 0.0},
        {nullptr, 0.0},
    };
    // Streaming a null char pointer is undefined, so the message names that case in words.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(soundlen_OfFile(c.name), c.seconds) << (c.name ? c.name : "null");
}
