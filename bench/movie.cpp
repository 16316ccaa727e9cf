// One 640 x 480 MPEG-4 frame decoded and copied as X8R8G8B8 through the movie
// library, beside FFmpeg's decoder and libswscale called directly on the same
// frames, in the same run: the library's cost over the bare decode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bink/bink.h"
#include "tests/support/temp_folder.h"
#include "tools/moviegen/moviegen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Two timed loops work on one generated movie and leave X8R8G8B8 pixels in a buffer of the same
// size. The first goes through a Bink handle: open, then decode, copy and advance for each frame,
// then close. The second demuxes the whole file into memory beforehand, so its timed part is
// decoding and conversion alone. Both wrap round at the end of the movie, because the benchmark
// library chooses how many iterations run.
constexpr int kWidth = 640, kHeight = 480;

// The movie, written once per run.
const std::string& MoviePath() {
    // Static, so the folder outlives both benchmarks and the path handed out stays valid until the
    // program exits.
    static testsupport::TempFolder folder("bench_movie");
    static std::string path;
    if (path.empty()) {
        MovieGenSpec spec = {"ORU", kWidth, kHeight, 50, 25, 0, 0};
        std::string p = folder / "bench.bik";
        char error[128];
        if (!moviegen_Write(p.c_str(), &spec, error, sizeof error)) {
            std::fprintf(stderr, "bench_movie: %s\n", error);
            std::abort();
        }
        path = p;
    }
    return path;
}

void BM_MovieLibraryFrame(benchmark::State& state) {
    HBINK movie = BinkOpen(MoviePath().c_str(), 0);
    if (!movie) {
        state.SkipWithError("the movie does not open");
        return;
    }
    std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
    for (auto _ : state) {
        // The rewind comes before the decode: once FrameNum has reached Frames, the loop goes back
        // to frame 1 instead of stepping past the end.
        if (movie->FrameNum >= movie->Frames) BinkGoto(movie, 1, BINKGOTOQUICK);
        BinkDoFrame(movie);
        BinkCopyToBuffer(movie, pixels.data(), kWidth * 4, kHeight, 0, 0, BINKSURFACE32);
        BinkNextFrame(movie);
        benchmark::DoNotOptimize(pixels.data());
    }
    BinkClose(movie);
}
BENCHMARK(BM_MovieLibraryFrame)->Unit(benchmark::kMicrosecond);

void BM_FFmpegDirectFrame(benchmark::State& state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, MoviePath().c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        state.SkipWithError("the movie does not open");
        return;
    }
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    // Must be set before avcodec_open2. One thread keeps the comparison to a single core and
    // avoids the output delay of frame threading.
    decoder->thread_count = 1;
    avcodec_open2(decoder, codec, nullptr);
    std::vector<AVPacket*> packets;
    // Each kept packet needs its own allocation, since the vector holds it until the end. Packets
    // own their data and so outlive the format context closed below.
    for (AVPacket* p = av_packet_alloc(); av_read_frame(format, p) >= 0; p = av_packet_alloc())
        if (p->stream_index == stream)
            packets.push_back(p);
        else
            av_packet_unref(p);
    avformat_close_input(&format);
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
    size_t next = 0;
    for (auto _ : state) {
        if (next == packets.size()) {
            // Going back to the first packet is a seek for the decoder, so its reference frames
            // and buffered output must be dropped first.
            avcodec_flush_buffers(decoder);
            next = 0;
        }
        avcodec_send_packet(decoder, packets[next++]);
        if (avcodec_receive_frame(decoder, frame) == 0) {
            // The context is built on the first frame and reused while sizes and formats stay the
            // same. BGR0 is the byte order of X8R8G8B8 in little-endian memory.
            sws = sws_getCachedContext(sws, frame->width, frame->height, (AVPixelFormat)frame->format, kWidth, kHeight,
                                       AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
            // The output is packed, so only plane 0 is used, with 640 * 4 = 2,560 bytes to a row.
            int pitches[4] = {kWidth * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    for (AVPacket*& p : packets) av_packet_free(&p);
    avcodec_free_context(&decoder);
}
BENCHMARK(BM_FFmpegDirectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
