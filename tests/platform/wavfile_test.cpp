// The WAV layout reader takes outside bytes: each fault is refused with its
// own text, the layout it gives lies inside the buffer, and both of its users
// (the sound library's decoder and the core's sound lengths) read by it.
#include "platform/wav/wavfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/miles/mssdecode.h"

namespace {

// Appends the value low byte first, as RIFF stores its numbers, whatever the host's byte order.
// 1000 becomes E8 03 00 00.
void Put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; i++) s->push_back((char)(uint8_t)(v >> (8 * i)));
}
void Put16(std::string* s, uint32_t v) {
    s->push_back((char)(uint8_t)v);
    s->push_back((char)(uint8_t)(v >> 8));
}

// The size field holds the body's own length, without the pad byte that keeps the next chunk on an
// even offset. Body "abc" gives size 3 but 12 bytes in all: 4 of id, 4 of size, 3 of body, 1 of
// pad.
std::string Chunk(const char* id, const std::string& body, bool pad = true) {
    std::string out(id, 4);
    Put32(&out, (uint32_t)body.size());
    out += body;
    if (pad && body.size() % 2) out.push_back('\0');
    return out;
}

// Builds a 16 byte format body whose derived fields agree with the others: mono, 8000 Hz, 16 bits
// gives 16000 bytes a second and 2 bytes a frame. A case with an odd value is therefore refused
// for that value, not for a mismatch.
std::string Format(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::string body;
    Put16(&body, format);
    Put16(&body, channels);
    Put32(&body, rate);
    Put32(&body, rate * channels * bits / 8);
    Put16(&body, channels * bits / 8);
    Put16(&body, bits);
    return Chunk("fmt ", body);
}

// The RIFF size leaves out its own first 8 bytes but counts the word WAVE, so an empty chunk list
// gives 4.
std::string Riff(const std::string& chunks) {
    std::string out = "RIFF";
    Put32(&out, (uint32_t)(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

}  // namespace

TEST(WavLayoutReader, ReadsWholeFramesAndRefusesEachFaultByName) {
    const std::string mono16 = Format(1, 1, 8000, 16);
    // Put together by hand because Chunk writes the true length: here the header claims 1000 bytes
    // and 10 follow.
    std::string longData = "data";
    Put32(&longData, 1000);
    longData += std::string(10, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;  // null: read
        int channels = 0, bits = 0;
        size_t frames = 0;
    } cases[] = {
        {"mono 16 bits", Riff(mono16 + Chunk("data", std::string(8, '\1'))), nullptr, 1, 16, 4},
        {"stereo 8 bits, a frame cut", Riff(Format(1, 2, 22050, 8) + Chunk("data", "abcde")), nullptr, 2, 8, 2},
        {"other chunks skipped with their pad",
         Riff(Chunk("LIST", "abc") + mono16 + Chunk("junk", "x") + Chunk("data", "abcd")), nullptr, 1, 16, 2},
        {"riff alone", "RIFF", "not a RIFF WAVE file"},
        {"not wave", std::string("RIFF\4\0\0\0AVI ", 12), "not a RIFF WAVE file"},
        {"no chunks", Riff(""), "no format chunk"},
        {"format alone", Riff(mono16), "no data chunk"},
        {"data first", Riff(Chunk("data", "abcd") + mono16), "data chunk before the format chunk"},
        {"data longer than the file", Riff(mono16 + longData), "data chunk longer than the file"},
        {"format too short", Riff(Chunk("fmt ", std::string(14, '\0'))), "bad format chunk"},
        {"format longer than the file", Riff(std::string("fmt \x40\0\0\0", 8) + std::string(16, '\0')),
         "bad format chunk"},
        {"not PCM", Riff(Format(3, 1, 8000, 16) + Chunk("data", "ab")), "unsupported WAV format"},
        {"three channels", Riff(Format(1, 3, 8000, 16) + Chunk("data", "ab")), "unsupported WAV format"},
        {"24 bits", Riff(Format(1, 1, 8000, 24) + Chunk("data", "ab")), "unsupported WAV format"},
        {"rate 0", Riff(Format(1, 1, 0, 16) + Chunk("data", "ab")), "unsupported WAV format"},
        {"rate too high", Riff(Format(1, 1, 192001, 16) + Chunk("data", "ab")), "unsupported WAV format"},
        {"a chunk past the end hides the data", Riff(mono16 + "LIST\xFF\xFF\xFF\xFF" + Chunk("data", "abcd")),
         "no data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in a buffer of exactly its length, so a read past it is seen
        // by the sanitizer build.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        WavLayout w{};
        // Starts non-null, so a successful parse has to clear it to pass the null check below.
        const char* error = "unset";
        bool read = wavfile_Parse(bytes.data(), bytes.size(), &w, &error);
        if (!c.error) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(w.channels, c.channels);
            EXPECT_EQ(w.bits, c.bits);
            // Whole frames count and a cut one is dropped: 5 bytes of 8 bit stereo give 2 frames,
            // and the byte length checked next is 4, not 5.
            EXPECT_EQ(w.Frames(), c.frames);
            EXPECT_EQ(w.bytes, c.frames * (size_t)c.channels * (size_t)c.bits / 8);
            EXPECT_GE(w.samples, bytes.data());
            EXPECT_LE(w.samples + w.bytes, bytes.data() + bytes.size());
        } else {
            EXPECT_FALSE(read);
            ASSERT_NE(error, nullptr);
            // Finding the text at position 0 is a prefix test, so the reader may add details after
            // the expected words.
            EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
        }
    }
}

// The decoder once returned false for null data and left its error unset,
// so a caller that printed the error read whatever was there.
TEST(WavLayoutReader, NullDataIsRefusedWithAText) {
    // The length of 100 goes with a null pointer, so the refusal has to come from the pointer and
    // not from an empty size.
    WavLayout w{};
    const char* error = nullptr;
    EXPECT_FALSE(wavfile_Parse(nullptr, 100, &w, &error));
    EXPECT_STREQ(error, "no data");
    MssPcm pcm;
    // Reset before each call, so a text left by the previous one cannot satisfy the next check.
    error = nullptr;
    EXPECT_FALSE(mss_DecodeWav(nullptr, 100, &pcm, &error));
    EXPECT_STREQ(error, "no data");
    error = nullptr;
    EXPECT_EQ(mss_OpenStreamDecoder(MSS_TYPE_WAV, nullptr, 100, &error), nullptr);
    EXPECT_STREQ(error, "no data");
}
