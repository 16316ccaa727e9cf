// Drawing and encoding the demo movies (see moviegen.h).
#include "tools/moviegen/moviegen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace {

// 5 x 7 glyphs, one string of 35 cells per character ('#' lit).
struct Glyph {
    char c;
    // Cells run row by row, five to a row, so cell 17 is column 17 % 5 = 2 of row 17 / 5 = 3, the
    // middle of the glyph.
    const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
    {'2', " ### #   #    #   #   #   #   #####"}, {'3', "#####   #   #     #     ##   # ### "},
    {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
    {'6', "  ##  #   #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
    {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #   #  ##  "},
    {'O', " ### #   ##   ##   ##   ##   # ### "}, {'R', "#### #   ##   ##### # #  #  # #   #"},
    {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'H', "#   ##   ##   #######   ##   ##   #"},
    {'D', "#### #   ##   ##   ##   ##   ##### "}, {'G', " ### #   ##    # ####   ##   # ####"},
};

// Returns null for a character without a glyph, spaces and small letters among them; Text then
// leaves a blank of the usual width.
const char* GlyphRows(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.rows;
    return nullptr;
}

// A view of pixels the caller owns. Fill and Text draw through Put alone, so clipping and the byte
// order are settled in one place.
struct Canvas {
    uint8_t* pixels;
    size_t pitch;
    int width, height;
    void Put(int x, int y, int r, int g, int b) const {
        // Shapes are allowed to reach past the frame, as the disc does when it enters and leaves,
        // so clipping here is what keeps writes inside the buffer.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = pixels + (size_t)y * pitch + (size_t)x * 4;
        // Blue comes first in memory, which is X8R8G8B8 on a little-endian machine and also the
        // byte order of AV_PIX_FMT_BGR0, the form the encoder and converter are given.
        p[0] = (uint8_t)b, p[1] = (uint8_t)g, p[2] = (uint8_t)r, p[3] = 0xFF;
    }
    void Fill(int x0, int y0, int w, int h, int r, int g, int b) const {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) Put(x, y, r, g, b);
    }
    void Text(const char* text, int x, int y, int scale, int r, int g, int b) const {
        // A character takes 6 cells, five lit columns and a gap. The step sits in the loop header
        // so that it also happens when an unknown character is skipped.
        for (; *text; text++, x += 6 * scale) {
            const char* rows = GlyphRows(*text);
            if (!rows) continue;
            for (int cell = 0; cell < 35 && rows[cell]; cell++)
                if (rows[cell] == '#') Fill(x + cell % 5 * scale, y + cell / 5 * scale, scale, scale, r, g, b);
        }
    }
};

}  // namespace

void moviegen_DrawFrame(const MovieGenSpec* spec, int index, uint8_t* pixels, size_t pitch) {
    const int w = spec->width, h = spec->height;
    Canvas canvas{pixels, pitch, w, h};
    // The gradient sets every pixel, so the buffer needs no clearing. The operators work left to
    // right: x = 300 in frame 10 gives 320 % 256 = 64, halved to 32, so red is 52. Red stays
    // within 20..147, green within 30..115 and blue within 100..163.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            canvas.Put(x, y, 20 + (x + 2 * index) % 256 / 2, 30 + (y + index) % 256 / 3, 100 + (x + y) / 16 % 64);
    // A disc rolling across and a bar falling down. Their colours keep blue
    // well above red's fade, so no blend at their edges takes the start-up
    // logo's gold.
    int radius = std::max(2, h / 10);
    // The centre runs from -radius to w + radius - 1, so the disc is wholly outside before it
    // wraps. At 320 x 240 the radius is 24 and the period 368, so frame 46 (46 * 8 = 368) starts
    // again at -24.
    int cx = index * 8 % (w + 2 * radius) - radius, cy = h * 2 / 3;
    for (int y = cy - radius; y <= cy + radius; y++)
        for (int x = cx - radius; x <= cx + radius; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) canvas.Put(x, y, 250, 150, 190);
    canvas.Fill(w * 3 / 4, index * 5 % std::max(1, h), std::max(1, w / 10), std::max(1, h / 12), 60, 200, 240);
    // The title in the middle, with a shadow.
    int scale = std::max(1, h / 60);
    // The last letter has no gap after it, hence the scale taken off: three letters at scale 4 are
    // 3 * 24 - 4 = 68 pixels wide.
    int titleWidth = (int)std::strlen(spec->title) * 6 * scale - scale;
    int tx = (w - titleWidth) / 2, ty = (h - 7 * scale) / 3;
    // The shadow goes first so the letters cover it. The + 1 keeps it at least one pixel off even
    // at scale 1.
    canvas.Text(spec->title, tx + scale / 2 + 1, ty + scale / 2 + 1, scale, 0, 0, 0);
    canvas.Text(spec->title, tx, ty, scale, 250, 250, 240);
    // The frame number (from 1) in the top left corner.
    char number[16];
    std::snprintf(number, sizeof number, "%d", index + 1);
    int small = std::max(1, h / 120);
    // The box is sized in cells of the small text: "12" gets 2 * 6 + 3 = 15, of which 2 lie left
    // of the digits and 2 right. It is painted late so the digits stay readable over the disc and
    // bar.
    canvas.Fill(0, 0, ((int)std::strlen(number) * 6 + 3) * small, 10 * small, 0, 0, 0);
    canvas.Text(number, 2 * small, 2 * small, small, 255, 255, 255);
}

namespace {

// The ground's height at world (x, y), bilinear between its vertices; the
// ground past the map's edges continues at its edge height.
double GroundHeight(const MovieGenGround& g, double x, double y) {
    // Vertices are 2 units apart, so halving gives cell units. The clamp is what carries the edge
    // height outwards.
    double fx = std::clamp(x / 2.0, 0.0, (double)g.width), fy = std::clamp(y / 2.0, 0.0, (double)g.height);
    // On the far edge the cell index would be one too many and the vertex after it outside the
    // row. With width 64, x = 128 gives fx = 64, held to cell 63 with tx = 1, which reads exactly
    // the last vertex.
    int x0 = std::min((int)fx, g.width - 1), y0 = std::min((int)fy, g.height - 1);
    double tx = fx - x0, ty = fy - y0;
    auto at = [&](int vx, int vy) { return g.heights[(size_t)vy * (g.width + 1) + vx] * 0.1; };
    double top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    double bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

// The ground's colour at world (x, y): its cell's texture repeating every 4
// cells, lit by a low western sun on the slope; water over the beds; plain
// earth beyond the map.
void GroundColour(const MovieGenGround& g, double x, double y, double rgb[3]) {
    // Floor, not a plain cast, which would round -0.5 to 0 and count a strip outside the map as
    // its first cell.
    int cx = (int)std::floor(x / 2.0), cy = (int)std::floor(y / 2.0);
    if (cx < 0 || cy < 0 || cx >= g.width || cy >= g.height) {
        rgb[0] = 72, rgb[1] = 60, rgb[2] = 46;
        return;
    }
    int id = g.ids[(size_t)cy * g.width + cx];
    // An id without a picture, or with an empty one, falls back to a plain colour.
    const MovieGenGround::Texture* t = id < (int)g.textures.size() ? &g.textures[id] : nullptr;
    if (t && t->side > 0) {
        // Four cells are 8 units, so the fraction of x / 8 is the place in the picture: x = 13
        // gives 0.625, column 40 of 64. The min guards the last column and row against rounding.
        double u = x / 8.0 - std::floor(x / 8.0), v = y / 8.0 - std::floor(y / 8.0);
        int tx = std::min((int)(u * t->side), t->side - 1), ty = std::min((int)(v * t->side), t->side - 1);
        uint32_t c = t->argb[(size_t)ty * t->side + tx];
        rgb[0] = (c >> 16) & 0xFF, rgb[1] = (c >> 8) & 0xFF, rgb[2] = c & 0xFF;
    } else {
        rgb[0] = 110, rgb[1] = 100, rgb[2] = 80;
    }
    // The height differences span 2 units, so with 2.0 as the upward part they form the slope's
    // normal, not yet of unit length.
    double nx = GroundHeight(g, x - 1, y) - GroundHeight(g, x + 1, y);
    double ny = GroundHeight(g, x, y - 1) - GroundHeight(g, x, y + 1);
    double n[3] = {nx, ny, 2.0}, sun[3] = {-0.6, -0.2, 0.77};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Flat ground faces the sun by 0.77 and gets a light of about 0.95; a slope turned away is
    // held at 0 and keeps 0.45.
    double facing = std::max(0.0, (n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2]) / len);
    double light = 0.45 + 0.65 * facing;
    for (int c = 0; c < 3; c++) rgb[c] *= light;
    // Mixed in after the lighting, so the shaded bed still shows through by 35 percent. Ids are
    // bytes, so a waterId of -1 matches no cell.
    if (id == g.waterId) {
        const double water[3] = {46, 96, 150};
        for (int c = 0; c < 3; c++) rgb[c] = rgb[c] * 0.35 + water[c] * 0.65;
    }
}

}  // namespace

// Each screen column is a ray marched over the ground from near to far. Ground is drawn only where
// it rises above what the column already shows, and the sky fills the rows left on top, so every
// pixel gets written. The ground must have at least one cell and arrays of matching size, which
// moviegen_Write checks.
void moviegen_DrawFlight(const MovieGenSpec* spec, const MovieGenGround* ground, int index, uint8_t* pixels,
                         size_t pitch) {
    const int w = spec->width, h = spec->height;
    Canvas canvas{pixels, pitch, w, h};
    const MovieGenGround& g = *ground;
    // With 0.72 of the longer side the camera stays beyond the map's edge even on a diagonal,
    // where 0.72 * 0.707 = 0.509 is still over half a side.
    const double mapW = 2.0 * g.width, mapH = 2.0 * g.height, radius = 0.72 * std::max(mapW, mapH);
    // A third of a turn round the middle over the whole movie, well above the hills.
    double turn = 0.6 + 2.1 * (double)index / std::max(1, spec->frames);
    double camX = mapW / 2 + radius * std::cos(turn), camY = mapH / 2 + radius * std::sin(turn);
    // This swings between 32 and 44, while heights are bytes in tenths and so reach 25.5 at most:
    // the camera cannot enter a hill.
    double camZ = 38.0 + 6.0 * std::sin(turn * 2.0);
    double fwdX = -std::cos(turn), fwdY = -std::sin(turn), rightX = -fwdY, rightY = fwdX;
    const double halfFov = 0.55, focal = (w / 2.0) / std::tan(halfFov), far = 3.2 * radius;
    const int horizon = h * 3 / 10;
    const double sky[2][3] = {{92, 132, 190}, {196, 204, 212}};  // top, horizon
    for (int x = 0; x < w; x++) {
        // The direction is left unnormalised, so z is depth along the view and not distance along
        // the ray; otherwise level ground would bend towards the sides.
        double across = (2.0 * x / w - 1.0) * std::tan(halfFov);
        double dirX = fwdX + rightX * across, dirY = fwdY + rightY * across;
        int lowest = h;  // the highest row drawn so far in this column
        // Steps lengthen with distance, from about 0.26 at the start to 1.05 at z = 100, where
        // detail is smaller on screen. Starting at 1 keeps the division by z sound, and a full
        // column ends the march early.
        for (double z = 1.0; z < far && lowest > 0; z += 0.25 + z * 0.008) {
            double px = camX + dirX * z, py = camY + dirY * z;
            double gh = GroundHeight(g, px, py);
            // The view has no tilt, so a point at camera height falls on the horizon row. At 640 x
            // 480 focal is about 522 and the horizon 144: ground 30 below the camera at z = 100
            // lands 156 rows lower, on row 300.
            int row = horizon + (int)((camZ - gh) * focal / z);
            // Nearer ground hides this point. Leaving before GroundColour saves the costlier work.
            if (row >= lowest) continue;
            double rgb[3];
            GroundColour(g, px, py, rgb);
            // Squared, so half the way out has only a quarter of the haze, while the farthest
            // ground melts into the sky's horizon colour.
            double haze = std::min(1.0, z / far);
            haze *= haze;
            for (int c = 0; c < 3; c++) rgb[c] = rgb[c] * (1 - haze) + sky[1][c] * haze;
            for (int y = std::max(row, 0); y < lowest; y++) canvas.Put(x, y, (int)rgb[0], (int)rgb[1], (int)rgb[2]);
            lowest = std::max(row, 0);
        }
        // Seen from above, distant ground ends a little below the horizon row; the clamp keeps the
        // horizon colour in that gap.
        for (int y = 0; y < lowest; y++) {
            double t = std::clamp((double)y / std::max(1, horizon), 0.0, 1.0);
            canvas.Put(x, y, (int)(sky[0][0] + (sky[1][0] - sky[0][0]) * t),
                       (int)(sky[0][1] + (sky[1][1] - sky[0][1]) * t), (int)(sky[0][2] + (sky[1][2] - sky[0][2]) * t));
        }
    }
    // The title rises into the sky after the first second and stays.
    if (index >= spec->fps) {
        int scale = std::max(1, h / 40);
        // The rise lasts from second 1 to second 2. At h = 480 it starts h / 8 = 60 rows under the
        // resting place and reaches 0 at index 2 * fps.
        int rise = std::max(0, 2 * spec->fps - index) * h / (8 * spec->fps);
        int titleWidth = (int)std::strlen(spec->title) * 6 * scale - scale;
        int tx = (w - titleWidth) / 2, ty = h / 16 + rise;
        canvas.Text(spec->title, tx + scale / 2 + 1, ty + scale / 2 + 1, scale, 30, 24, 16);
        canvas.Text(spec->title, tx, ty, scale, 236, 196, 96);
    }
}

// The result depends on the index alone, so the sound can be made in pieces of whatever size
// without a seam. The index must not be negative, as it picks the chord.
int16_t moviegen_Sample(const MovieGenSpec* spec, int64_t index, int channel) {
    static const double kChords[4][2] = {{220.0, 330.0}, {261.6, 392.0}, {196.0, 293.7}, {246.9, 370.0}};
    int64_t rate = spec->sampleRate > 0 ? spec->sampleRate : 1;
    int64_t second = index / rate;
    double t = (double)index / (double)rate;
    const double* chord = kChords[second % 4];
    // Each chord swells and fades within its second, so the joins do not click.
    double phase = (double)(index % rate) / (double)rate;
    double envelope = std::sin(3.14159265358979 * phase);
    // Left and right have different notes over a shared one an octave under the left. Two sines at
    // 0.18 reach 0.36 at most, about 11796, so the sample cannot overflow.
    double v =
        0.18 * envelope *
        (std::sin(2 * 3.14159265358979 * chord[channel & 1] * t) + std::sin(2 * 3.14159265358979 * chord[0] * 0.5 * t));
    return (int16_t)std::lround(v * 32767.0);
}

namespace {

// Holds all that one movie needs while Run works. Steps return false with the reason in error, and
// the destructor frees whatever had been made by then, so they can leave at once. Use one Writer
// for one Run.
struct Writer {
    const MovieGenSpec* spec;
    const MovieGenGround* ground = nullptr;
    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* mono = nullptr;  // the sound's encoder from monoFrom on
    int64_t monoFrom = 0;
    // The sound's last decoding time and the shift of the mono encoder's
    // packets past it (its own start is a delay earlier than where it takes over).
    int64_t lastSoundDts = INT64_MIN;
    int64_t monoShift = -1;
    // The streams belong to oc and go with it, so the destructor does not free them.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    // Counts across both sound encoders and serves as the next frame's time stamp.
    int64_t samplesWritten = 0;
    std::string error;

    ~Writer() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avcodec_free_context(&mono);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        if (oc) {
            // Freeing the format context does not close its file, so that comes first.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    bool Fail(const char* what) {
        error = what;
        return false;
    }

    // Hands every packet the encoder has ready to the muxer. Wanting more input and being fully
    // flushed both count as success.
    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return Fail("the encoder failed");
            if (codec == mono) {
                // Worked out once, at the first mono packet, then kept so the spacing holds. If
                // the last stereo time is 48000 and mono starts at 46895, the shift is 1106 and
                // the packet gets 48001; the muxer refuses times that go back.
                if (monoShift < 0)
                    monoShift =
                        lastSoundDts != INT64_MIN && packet->dts <= lastSoundDts ? lastSoundDts + 1 - packet->dts : 0;
                packet->pts += monoShift;
                packet->dts += monoShift;
            }
            // Kept before the rescaling, because the shift is reckoned in the encoders' shared
            // time base.
            if (codec == audio || codec == mono) lastSoundDts = packet->dts;
            // Writing the header may change the stream's time base; Matroska counts milliseconds,
            // so frame 3 at 25 fps becomes 120.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(oc, packet) < 0) return Fail("the file cannot be written");
        }
    }

    // A null input starts the flush, after which the encoder takes no more frames.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return Fail("the encoder failed");
        return Drain(codec, stream);
    }

    bool OpenVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec->lossless ? "ffv1" : "mpeg4");
        if (!codec) return Fail("no video encoder");
        videoStream = avformat_new_stream(oc, nullptr);
        video = avcodec_alloc_context3(codec);
        if (!videoStream || !video) return Fail("out of memory");
        video->width = spec->width;
        video->height = spec->height;
        video->time_base = AVRational{1, spec->fps};
        video->framerate = AVRational{spec->fps, 1};
        video->thread_count = 1;
        if (spec->lossless) {
            // This is the form the drawing code writes, so lossless frames are drawn straight into
            // the encoder's frame and no converter is needed.
            video->pix_fmt = AV_PIX_FMT_BGR0;
        } else {
            video->pix_fmt = AV_PIX_FMT_YUV420P;
            video->gop_size = spec->fps;
            video->max_b_frames = 0;
            video->flags |= AV_CODEC_FLAG_QSCALE;
            video->global_quality = FF_QP2LAMBDA * 4;
        }
        // Must be set before the encoder opens, since opening is when it puts its setup data aside
        // for the file header.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(video, codec, nullptr) < 0) return Fail("the video encoder cannot start");
        if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) return Fail("out of memory");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        frame = av_frame_alloc();
        if (!frame) return Fail("out of memory");
        frame->format = video->pix_fmt;
        frame->width = spec->width;
        frame->height = spec->height;
        if (av_frame_get_buffer(frame, 0) < 0) return Fail("out of memory");
        if (!spec->lossless) {
            sws = sws_getContext(spec->width, spec->height, AV_PIX_FMT_BGR0, spec->width, spec->height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!sws) return Fail("no colour converter");
        }
        return true;
    }

    bool OpenAudio() {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec->lossless ? "pcm_s16le" : "libmp3lame");
        if (!codec) return Fail("no sound encoder");
        audioStream = avformat_new_stream(oc, nullptr);
        audio = avcodec_alloc_context3(codec);
        if (!audioStream || !audio) return Fail("out of memory");
        audio->sample_rate = spec->sampleRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&audio->ch_layout, &stereo);
        audio->sample_fmt = spec->lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
        audio->bit_rate = 128000;
        audio->time_base = AVRational{1, spec->sampleRate};
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio, codec, nullptr) < 0) return Fail("the sound encoder cannot start");
        if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) return Fail("out of memory");
        audioStream->time_base = audio->time_base;
        audioFrame = av_frame_alloc();
        if (!audioFrame) return Fail("out of memory");
        // Opened together with the stereo encoder so a failure shows before the file is created.
        // It gets no stream of its own.
        if (monoFrom > 0 && !spec->lossless) {
            mono = avcodec_alloc_context3(codec);
            if (!mono) return Fail("out of memory");
            mono->sample_rate = spec->sampleRate;
            AVChannelLayout one = AV_CHANNEL_LAYOUT_MONO;
            av_channel_layout_copy(&mono->ch_layout, &one);
            mono->sample_fmt = AV_SAMPLE_FMT_S16P;
            mono->bit_rate = 64000;
            mono->time_base = audio->time_base;
            if (avcodec_open2(mono, codec, nullptr) < 0) return Fail("the sound encoder cannot start");
        }
        return true;
    }

    // The encoder of the sound from the next sample on: the mono one after
    // the change (the stereo one flushed first).
    AVCodecContext* SoundEncoder() {
        // The change waits for a frame boundary: with frames of 1152 samples and monoFrom 2000,
        // frames start at 0, 1152 and 2304, so mono begins at 2304.
        if (!mono || samplesWritten < monoFrom) return audio;
        if (audio) {
            // The stereo packets still held back must reach the file before the first mono one.
            // Afterwards audio is null, which tells Run which encoder to flush at the end.
            if (!Encode(audio, audioStream, nullptr)) return nullptr;
            avcodec_free_context(&audio);
        }
        return mono;
    }

    // Sound up to `until` samples, in the encoder's frame size.
    bool WriteSound(int64_t until) {
        while (samplesWritten < until) {
            AVCodecContext* encoder = SoundEncoder();
            if (!encoder) return false;
            int chunk = encoder->frame_size > 0 ? encoder->frame_size : 1024;
            int n = (int)std::min<int64_t>(chunk, until - samplesWritten);
            if (encoder->frame_size > 0 && n < chunk) {
                // At 44100 Hz and 25 fps the first call asks for 1764 samples: one frame of 1152
                // goes out and 612 wait for the next call.
                if (until < TotalSamples()) return true;  // wait for a whole frame
                // An encoder that cannot take a short last frame gets a full one, so the sound may
                // run slightly past the movie's end.
                if (!(encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) n = chunk;
            }
            int channels = encoder->ch_layout.nb_channels;
            // The encoder may still hold the previous buffer, so each round lets go of it and
            // takes a new one.
            av_frame_unref(audioFrame);
            audioFrame->format = encoder->sample_fmt;
            audioFrame->nb_samples = n;
            audioFrame->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&audioFrame->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(audioFrame, 0) < 0) return Fail("out of memory");
            for (int i = 0; i < n; i++)
                for (int c = 0; c < channels; c++) {
                    int16_t s = moviegen_Sample(spec, samplesWritten + i, c);
                    // Packed sound keeps the channels side by side in one plane; planar sound has
                    // a plane for each.
                    if (encoder->sample_fmt == AV_SAMPLE_FMT_S16)
                        ((int16_t*)audioFrame->data[0])[channels * i + c] = s;
                    else
                        ((int16_t*)audioFrame->data[c])[i] = s;
                }
            audioFrame->pts = samplesWritten;
            samplesWritten += n;
            if (!Encode(encoder, audioStream, audioFrame)) return false;
        }
        return true;
    }

    void Draw(int index, uint8_t* pixels, size_t pitch) const {
        if (ground)
            moviegen_DrawFlight(spec, ground, index, pixels, pitch);
        else
            moviegen_DrawFrame(spec, index, pixels, pitch);
    }

    int64_t TotalSamples() const { return (int64_t)spec->frames * spec->sampleRate / spec->fps; }

    // The order matters: the streams must be described before the header, the header written
    // before packets, and the encoders flushed before the trailer.
    bool Run(const char* path) {
        // The format is named outright because the temporary path's ending does not tell it.
        if (avformat_alloc_output_context2(&oc, nullptr, "matroska", path) < 0 || !oc) return Fail("no muxer");
        packet = av_packet_alloc();
        if (!packet) return Fail("out of memory");
        if (!OpenVideo()) return false;
        if (spec->sampleRate > 0 && !OpenAudio()) return false;
        if (avio_open(&oc->pb, path, AVIO_FLAG_WRITE) < 0) return Fail("the file cannot be written");
        if (avformat_write_header(oc, nullptr) < 0) return Fail("the file cannot be written");
        std::vector<uint8_t> drawn((size_t)spec->width * spec->height * 4);
        for (int i = 0; i < spec->frames; i++) {
            // The encoder may still refer to the last picture; this copies the buffer if so, and
            // drawing cannot alter it.
            if (av_frame_make_writable(frame) < 0) return Fail("out of memory");
            if (spec->lossless) {
                Draw(i, frame->data[0], (size_t)frame->linesize[0]);
            } else {
                Draw(i, drawn.data(), (size_t)spec->width * 4);
                const uint8_t* src[1] = {drawn.data()};
                int srcPitch[1] = {spec->width * 4};
                sws_scale(sws, src, srcPitch, 0, spec->height, frame->data, frame->linesize);
                frame->quality = video->global_quality;
            }
            frame->pts = i;
            if (!Encode(video, videoStream, frame)) return false;
            // Sound follows each picture up to that picture's end, so the two streams lie
            // interleaved in the file.
            if (audioStream && !WriteSound((int64_t)(i + 1) * spec->sampleRate / spec->fps)) return false;
        }
        if (!Encode(video, videoStream, nullptr)) return false;
        if (audioStream && !WriteSound(TotalSamples())) return false;
        // If the movie ended before the change to mono, the mono encoder was never fed and only
        // the stereo one is flushed. Without sound both are null.
        if (AVCodecContext* last = mono && !audio ? mono : audio)
            if (!Encode(last, audioStream, nullptr)) return false;
        if (av_write_trailer(oc) < 0) return Fail("the file cannot be written");
        // Closing can bring out a late write error. It also clears the pointer, so the destructor
        // does not close again.
        if (avio_closep(&oc->pb) < 0) return Fail("the file cannot be written");
        return true;
    }
};

}  // namespace

int moviegen_Write(const char* path, const MovieGenSpec* spec, char* error, size_t errorSize,
                   const MovieGenGround* ground, int64_t monoFrom) {
    // The drawing code indexes these arrays unchecked, so their sizes are settled here before a
    // file is made.
    if (ground && (ground->width <= 0 || ground->height <= 0 ||
                   ground->heights.size() != (size_t)(ground->width + 1) * (ground->height + 1) ||
                   ground->ids.size() != (size_t)ground->width * ground->height)) {
        std::snprintf(error, errorSize, "bad ground");
        return 0;
    }
    if (ground)
        for (const MovieGenGround::Texture& t : ground->textures)
            if (t.side < 0 || t.argb.size() != (size_t)t.side * t.side) {
                std::snprintf(error, errorSize, "bad ground picture");
                return 0;
            }
    // Sides must be even because YUV420P halves the colour planes both ways; lossless movies are
    // held to the same rule.
    if (spec->width <= 0 || spec->height <= 0 || spec->frames <= 0 || spec->fps <= 0 || (spec->width & 1) ||
        (spec->height & 1)) {
        std::snprintf(error, errorSize, "bad movie size");
        return 0;
    }
    // This setting is for the whole process, so it also quiets other users of FFmpeg in it.
    av_log_set_level(AV_LOG_ERROR);
    std::string temporary = std::string(path) + ".tmp";
    bool ok;
    std::string why;
    {
        // The inner scope ends the Writer, and with it the open file, before the rename or
        // removal. The reason is copied out first.
        Writer writer;
        writer.spec = spec;
        writer.ground = ground;
        writer.monoFrom = monoFrom;
        ok = writer.Run(temporary.c_str());
        why = writer.error;
    }
    // Only a finished movie takes the final name; after a failed encoding a file already there is
    // left as it was.
    if (ok && std::rename(temporary.c_str(), path) != 0) {
        ok = false;
        why = "the file cannot be renamed";
    }
    if (!ok) {
        std::remove(temporary.c_str());
        std::snprintf(error, errorSize, "%s", why.c_str());
    }
    return ok ? 1 : 0;
}
