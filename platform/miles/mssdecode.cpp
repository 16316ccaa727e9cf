// The sound library's decoders (see mssdecode.h).
#include "platform/miles/mssdecode.h"

#include <mpg123.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/wav/wavfile.h"

namespace {

uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

void WavSamples(const WavLayout& w, size_t firstValue, size_t values, int16_t* out) {
    if (w.bits == 16) {
        for (size_t i = 0; i < values; i++) out[i] = (int16_t)Le16(w.samples + 2 * (firstValue + i));
    } else {
        for (size_t i = 0; i < values; i++) out[i] = (int16_t)(((int)w.samples[firstValue + i] - 128) * 256);
    }
}

// libmpg123 is set up once per process; handles are per decoder.
void Mpg123Once() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

struct Mpg123Deleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

// A feed decoder over the whole buffer, 16-bit output at the file's own
// rate and channels.
Mpg123Ptr OpenMp3(const void* data, size_t size, const char** error) {
    Mpg123Once();
    *error = "cannot start the MP3 decoder";
    int err = 0;
    Mpg123Ptr h(mpg123_new(nullptr, &err));
    if (!h) return nullptr;
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(h.get());
    static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long r : rates) mpg123_format(h.get(), r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK) return nullptr;
    if (size && mpg123_feed(h.get(), (const unsigned char*)data, size) != MPG123_OK) return nullptr;
    *error = nullptr;
    return h;
}

class WavStream : public MssStreamDecoder {
public:
    explicit WavStream(const WavLayout& w) : w_(w) {}
    int Channels() const override { return w_.channels; }
    uint32_t Rate() const override { return w_.rate; }
    size_t TotalFrames() const override { return w_.Frames(); }
    size_t Read(std::vector<int16_t>* out, size_t maxFrames) override {
        size_t frames = TotalFrames() - next_;
        if (frames > maxFrames) frames = maxFrames;
        int16_t buf[2 * 1024];
        size_t done = 0;
        while (done < frames) {
            size_t n = frames - done < 1024 ? frames - done : 1024;
            WavSamples(w_, (next_ + done) * (size_t)w_.channels, n * (size_t)w_.channels, buf);
            for (size_t i = 0; i < n; i++) {
                int16_t l = buf[i * (size_t)w_.channels];
                int16_t r = w_.channels == 2 ? buf[i * 2 + 1] : l;
                out->push_back(l);
                out->push_back(r);
            }
            done += n;
        }
        next_ += frames;
        return frames;
    }

private:
    WavLayout w_;
    size_t next_ = 0;
};

class Mp3Stream : public MssStreamDecoder {
public:
    Mp3Stream(Mpg123Ptr h, long rate, int channels) : h_(std::move(h)), rate_((uint32_t)rate), channels_(channels) {}
    int Channels() const override { return channels_; }
    uint32_t Rate() const override { return rate_; }
    size_t TotalFrames() const override {
        off_t n = mpg123_length(h_.get());
        return n > 0 ? (size_t)n : 0;
    }
    size_t Read(std::vector<int16_t>* out, size_t maxFrames) override {
        size_t got = 0;
        while (!ended_ && got < maxFrames) {
            int16_t buf[2 * 1152];
            size_t want = maxFrames - got;
            if (want > 1152) want = 1152;
            size_t bytes = 0;
            int err = mpg123_read(h_.get(), (unsigned char*)buf, want * (size_t)channels_ * 2, &bytes);
            size_t frames = bytes / (size_t)(channels_ * 2);
            for (size_t i = 0; i < frames; i++) {
                int16_t l = buf[i * (size_t)channels_];
                out->push_back(l);
                out->push_back(channels_ == 2 ? buf[i * 2 + 1] : l);
            }
            got += frames;
            if (err == MPG123_NEW_FORMAT) {
                // A change of format part way is a fault of the file: it ends here.
                long rate = 0;
                int ch = 0, enc = 0;
                mpg123_getformat(h_.get(), &rate, &ch, &enc);
                if ((uint32_t)rate != rate_ || ch != channels_) ended_ = true;
            } else if (err != MPG123_OK) {
                ended_ = true;
            }
        }
        return got;
    }

private:
    Mpg123Ptr h_;
    uint32_t rate_;
    int channels_;
    bool ended_ = false;
};

}  // namespace

MssFileType mss_FileTypeOf(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return MSS_TYPE_NONE;
    if (strcasecmp(dot, ".wav") == 0) return MSS_TYPE_WAV;
    if (strcasecmp(dot, ".mp3") == 0) return MSS_TYPE_MP3;
    return MSS_TYPE_NONE;
}

bool mss_DecodeWav(const void* data, size_t size, MssPcm* out, const char** error) {
    WavLayout w{};
    if (!wavfile_Parse(data, size, &w, error)) return false;
    size_t values = w.bytes / (size_t)(w.bits / 8);
    out->channels = w.channels;
    out->rate = w.rate;
    out->frames.resize(values);
    WavSamples(w, 0, values, out->frames.data());
    *error = nullptr;
    return true;
}

bool mss_DecodeMp3(const void* data, size_t size, MssPcm* out, const char** error) {
    if (!data || size == 0) {
        *error = "empty MP3 data";
        return false;
    }
    Mpg123Ptr h = OpenMp3(data, size, error);
    if (!h) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    out->frames.clear();
    // Decoded straight into the output, a piece at a time; once the first
    // frame tells the bit rate, room for the whole sound is made at once
    // (an estimate held to a bound the data's size sets, so that a lying
    // header cannot ask for much), so that it is not copied as it grows.
    constexpr size_t kPiece = 8192;  // values
    bool sized = false;
    for (;;) {
        size_t at = out->frames.size();
        out->frames.resize(at + kPiece);
        size_t bytes = 0;
        int err = mpg123_read(h.get(), (unsigned char*)(out->frames.data() + at), kPiece * 2, &bytes);
        size_t values = channels ? bytes / 2 : 0;
        if (err == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0;
            mpg123_getformat(h.get(), &r, &c, &encoding);
            // The first format holds; a change part way ends the sound.
            if (channels && (r != rate || c != channels)) {
                out->frames.resize(at);
                break;
            }
            rate = r;
            channels = c;
            values = bytes / 2;
        }
        out->frames.resize(at + values);
        if (!sized && channels && rate > 0) {
            mpg123_frameinfo info{};
            if (mpg123_info(h.get(), &info) == MPG123_OK && info.bitrate > 0) {
                double seconds = (double)size * 8.0 / ((double)info.bitrate * 1000.0);
                double estimate = seconds * (double)rate * (double)channels * 1.02 + 4.0 * kPiece;
                double bound = (double)size * 32.0 + 4.0 * kPiece;
                if (estimate > bound) estimate = bound;
                if (estimate > (double)out->frames.capacity()) out->frames.reserve((size_t)estimate);
            }
            sized = true;
        }
        if (err != MPG123_OK && err != MPG123_NEW_FORMAT) break;  // the end, or a decoding fault
    }
    if (!channels || rate <= 0) {
        *error = "no MPEG audio frames";
        return false;
    }
    out->channels = channels;
    out->rate = (uint32_t)rate;
    out->frames.resize(out->frames.size() / (size_t)channels * (size_t)channels);
    // A variable bit rate can make the first frame's estimate far too large:
    // the sound does not keep that much room for its whole life.
    if (out->frames.capacity() - out->frames.size() > out->frames.size() / 4) out->frames.shrink_to_fit();
    *error = nullptr;
    return true;
}

bool mss_Decode(MssFileType type, const void* data, size_t size, MssPcm* out, const char** error) {
    if (type == MSS_TYPE_WAV) return mss_DecodeWav(data, size, out, error);
    if (type == MSS_TYPE_MP3) return mss_DecodeMp3(data, size, out, error);
    *error = "No ASI provider available for this file type";
    return false;
}

MssStreamDecoder* mss_OpenStreamDecoder(MssFileType type, const uint8_t* data, size_t size, const char** error) {
    if (type == MSS_TYPE_WAV) {
        WavLayout w{};
        if (!wavfile_Parse(data, size, &w, error)) return nullptr;
        return new WavStream(w);
    }
    if (type != MSS_TYPE_MP3) {
        *error = "No ASI provider available for this file type";
        return nullptr;
    }
    if (!data || size == 0) {
        *error = "empty MP3 data";
        return nullptr;
    }
    Mpg123Ptr h = OpenMp3(data, size, error);
    if (!h) return nullptr;
    // Read until the first format is known; the frames decoded on the way
    // are not lost: mpg123 gives NEW_FORMAT before any of them.
    long rate = 0;
    int channels = 0, encoding = 0;
    for (int tries = 0; tries < 64 && !channels; tries++) {
        size_t bytes = 0;
        unsigned char none[1];
        int err = mpg123_read(h.get(), none, 0, &bytes);
        if (err == MPG123_NEW_FORMAT) {
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
        } else if (err != MPG123_OK) {
            break;
        }
    }
    if (!channels || rate <= 0) {
        *error = "no MPEG audio frames";
        return nullptr;
    }
    *error = nullptr;
    return new Mp3Stream(std::move(h), rate, channels);
}
