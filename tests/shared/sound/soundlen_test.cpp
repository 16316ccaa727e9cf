// The core's sound length reader against the sound library's decoder: script
// voices wait for the reader's answer in every build, the game played them
// for the decoder's, so the two must agree to the last frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/miles/mssdecode.h"
#include "shared/core/soundlen.h"
#include "tests/support/child_process.h"
#include "tests/support/wav_bytes.h"

namespace {

// MPEG audio frames of silence with the given header's last three bytes and
// the length that header makes.
std::string Frames(int count, uint8_t b1, uint8_t b2, uint8_t b3, size_t bytes) {
    std::string frame(bytes, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)b1;
    frame[2] = (char)b2;
    frame[3] = (char)b3;
    std::string out;
    for (int i = 0; i < count; i++) out += frame;
    return out;
}

// MPEG-1 layer III, 128 kbit/s, 44,100 Hz, joint stereo.
std::string Layer3(int count) { return Frames(count, 0xFB, 0x90, 0x40, 417); }

// An encoder's info frame in front of the stream, counting the frames after
// it, with a LAME tag naming the delay and padding when lame is set.
std::string InfoFrame(bool lame, uint32_t delay, uint32_t padding, uint8_t frames = 10) {
    std::string f = Layer3(1);
    f.replace(36, 4, "Info");
    f[43] = 1;  // a frame count follows
    f[47] = (char)frames;
    if (lame) {
        f.replace(48, 9, "LAME3.100");
        f[69] = (char)(delay >> 4);
        f[70] = (char)((delay & 0x0F) << 4 | padding >> 8);
        f[71] = (char)(padding & 0xFF);
    }
    return f;
}

std::string Id3(size_t body) {
    std::string tag = "ID3\x04";
    tag += '\0';
    tag += '\0';
    tag += (char)((body >> 21) & 0x7F);
    tag += (char)((body >> 14) & 0x7F);
    tag += (char)((body >> 7) & 0x7F);
    tag += (char)(body & 0x7F);
    return tag + std::string(body, 'x');
}

double Decoded(MssFileType type, const std::string& bytes) {
    MssPcm pcm;
    const char* error = nullptr;
    if (!mss_Decode(type, bytes.data(), bytes.size(), &pcm, &error) || !pcm.rate) return 0.0;
    return (double)pcm.FrameCount() / (double)pcm.rate;
}

double Read(SoundFileKind kind, const std::string& bytes) { return soundlen_Seconds(kind, bytes.data(), bytes.size()); }

}  // namespace

TEST(SoundLength, AgreesWithTheDecoderOnEveryKindOfStream) {
    using testsupport::MakeWav;
    std::string wav = MakeWav(std::vector<int16_t>(22050, 3), 1, 44100);
    std::string oddWav = MakeWav(std::vector<int16_t>(3 * 1001, 3), 1, 11025);
    oddWav[40] = (char)(oddWav[40] + 1);  // a data chunk of an odd byte count: whole frames only
    oddWav += '\0';
    std::string stereo8 = MakeWav(std::vector<int16_t>(2 * 800, 0), 2, 8000);
    std::string id3 = Id3(300) + Layer3(12);
    struct Case {
        const char* name;
        MssFileType type;
        std::string bytes;
    } cases[] = {
        {"wav mono", MSS_TYPE_WAV, wav},
        {"wav odd data size", MSS_TYPE_WAV, oddWav},
        {"wav stereo", MSS_TYPE_WAV, stereo8},
        {"wav cut short", MSS_TYPE_WAV, wav.substr(0, 30)},
        {"mp3 one frame", MSS_TYPE_MP3, Layer3(1)},
        {"mp3 two frames", MSS_TYPE_MP3, Layer3(2)},
        {"mp3 twenty frames", MSS_TYPE_MP3, Layer3(20)},
        {"mp3 last frame cut short", MSS_TYPE_MP3, Layer3(20).substr(0, 20 * 417 - 100)},
        {"mp3 padded frames", MSS_TYPE_MP3, Frames(9, 0xFB, 0x92, 0x40, 418)},
        {"mp3 mono", MSS_TYPE_MP3, Frames(9, 0xFB, 0x90, 0xC0, 417)},
        {"mp3 with crc", MSS_TYPE_MP3, Frames(9, 0xFA, 0x90, 0x40, 417)},
        {"mpeg-2 layer III", MSS_TYPE_MP3, Frames(9, 0xF3, 0x80, 0x40, 208)},
        {"mpeg-2.5 layer III", MSS_TYPE_MP3, Frames(9, 0xE3, 0x40, 0xC0, 208)},
        {"layer II", MSS_TYPE_MP3, Frames(9, 0xFD, 0x80, 0x40, 417)},
        {"layer I", MSS_TYPE_MP3, Frames(9, 0xFF, 0x40, 0x40, 136)},
        {"id3 tag first", MSS_TYPE_MP3, id3},
        {"id3 v1 tag last", MSS_TYPE_MP3, Layer3(7) + "TAG" + std::string(125, ' ')},
        {"info frame", MSS_TYPE_MP3, InfoFrame(false, 0, 0) + Layer3(10)},
        {"lame tag", MSS_TYPE_MP3, InfoFrame(true, 576, 1000) + Layer3(10)},
        {"lame tag longer than the sound", MSS_TYPE_MP3, InfoFrame(true, 4000, 4000) + Layer3(2)},
        {"lame tag counting fewer frames", MSS_TYPE_MP3, InfoFrame(true, 576, 1000, 5) + Layer3(10)},
        {"padding past the counted frames", MSS_TYPE_MP3, InfoFrame(true, 10, 3000, 2) + Layer3(10)},
        {"info frame and one frame", MSS_TYPE_MP3, InfoFrame(false, 0, 0, 1) + Layer3(1)},
        {"lame tag without a frame count", MSS_TYPE_MP3, InfoFrame(true, 576, 1000, 0) + Layer3(10)},
        {"lame tag counting more frames", MSS_TYPE_MP3, InfoFrame(true, 576, 1000, 20) + Layer3(10)},
        {"info frame without lame tag", MSS_TYPE_MP3, InfoFrame(false, 0, 0, 4) + Layer3(10)},
        {"not audio", MSS_TYPE_MP3, std::string(2000, 'a')},
        {"empty", MSS_TYPE_MP3, std::string()},
    };
    for (const Case& c : cases) {
        SoundFileKind kind = c.type == MSS_TYPE_WAV ? SOUNDLEN_WAV : SOUNDLEN_MP3;
        EXPECT_DOUBLE_EQ(Read(kind, c.bytes), Decoded(c.type, c.bytes)) << c.name;
    }
}

// A change of rate part way ends the sound after the frames before it; the
// decoder also drops the piece of output it was filling then, which the
// reader does not copy.
TEST(SoundLength, AChangeOfRateEndsTheSound) {
    std::string bytes = Layer3(5) + Frames(5, 0xFB, 0x94, 0x40, 384);
    SoundLength length = soundlen_OfMp3(bytes.data(), bytes.size());
    EXPECT_EQ(length.frames, 5u * 1152u);
    EXPECT_EQ(length.rate, 44100u);
    EXPECT_LE(Decoded(MSS_TYPE_MP3, bytes), length.Seconds());
}

// The demo data's sounds, as the build made them.
TEST(SoundLength, AgreesWithTheDecoderOnTheDemoSounds) {
    namespace fs = std::filesystem;
    fs::path audio = testsupport::BuildFolder() / "run" / "audio";
    if (!fs::is_directory(audio)) GTEST_SKIP() << "no demo sounds in " << audio;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(audio)) {
        std::string name = e.path().filename().string();
        MssFileType type = mss_FileTypeOf(name.c_str());
        if (!e.is_regular_file() || type == MSS_TYPE_NONE) continue;
        std::string bytes;
        {
            FILE* f = fopen(e.path().c_str(), "rb");
            ASSERT_NE(f, nullptr);
            char buf[65536];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
            fclose(f);
        }
        SoundFileKind kind = type == MSS_TYPE_WAV ? SOUNDLEN_WAV : SOUNDLEN_MP3;
        double decoded = Decoded(type, bytes);
        EXPECT_GT(decoded, 0.0) << e.path();
        EXPECT_DOUBLE_EQ(Read(kind, bytes), decoded) << e.path();
        files++;
    }
    EXPECT_GT(files, 100);
}
