// soundgen: synthesises the demo data set's sounds from code, so that no
// recording is kept in the source tree. Every voice line of every sound set
// in soundcommandbindings.tab (in the folder of each faction whose objects
// use the set), the interface's fixed sounds, the game messages, the level,
// rank and knight sounds, the building and splash sounds, and two
// 30-second music tracks per faction with the two end-of-mission tunes,
// the front end's menu music and ambience, the demo mission's voiced line and
// the tutorial's spoken lines.
// Units speak their select, acknowledge, attack, death and ready lines in a
// synthesised voice of their faction; the other events have their own
// figure and each set its own pitch, so that a listener can tell them apart. WAV files are written by our own writer, MP3
// files are encoded by FFmpeg's libavcodec. Only integer-seeded arithmetic
// is used: every build writes the same sounds.
//
//   soundgen DATA [--tables DIR]   writes DATA/audio/...; the tables are read
//                                  from DIR (default DATA). Each written path
//                                  is printed on a line. Exit 0 written, 1 a
//                                  file cannot be written or a table read, 2
//                                  bad usage
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct Sound {
    int rate = 22050;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
};

int16_t Clip(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return (int16_t)std::lround(v);
}

// A fixed-seed generator for the tools' own noise and melodies.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double Unit() { return (double)(Next() & 0xffff) / 65535.0 * 2.0 - 1.0; }
};

// The figures of the voice events: each shapes a tone of the set's pitch.
enum Figure { RISE, TWO_BEEPS, TREMOLO, CLICKS, FALL, TRIAD, BUZZ, VIBRATO, NOISE_BURST, WARBLE, CHIME };

Sound Voice(Figure figure, double pitch, double seconds, uint32_t seed) {
    Sound s;
    size_t n = (size_t)(seconds * s.rate);
    s.samples.resize(n);
    Lcg noise{seed};
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = (double)i / s.rate, u = t / seconds;
        double env = std::sin(kPi * u);  // rises and falls over the whole sound
        double f = pitch, v = 0.0;
        switch (figure) {
        case RISE: f = pitch * (1.0 + 0.5 * u); break;
        case FALL: f = pitch * (1.5 - 0.8 * u); break;
        case TWO_BEEPS: env = (u < 0.4 || (u > 0.55 && u < 0.95)) ? 1.0 : 0.0; break;
        case TREMOLO: env *= 0.5 + 0.5 * std::sin(2 * kPi * 18 * t); break;
        case CLICKS: env = std::fmod(t, 0.12) < 0.03 ? 1.0 : 0.0; break;
        case TRIAD: f = pitch * (u < 0.33 ? 1.0 : u < 0.66 ? 1.25 : 1.5); break;
        case VIBRATO: f = pitch * (1.0 + 0.04 * std::sin(2 * kPi * 6 * t)); break;
        case WARBLE: f = pitch * (1.0 + 0.2 * std::sin(2 * kPi * 3 * t)); break;
        case CHIME: env = std::exp(-4.0 * u); break;
        default: break;
        }
        phase += 2 * kPi * f / s.rate;
        if (figure == BUZZ)
            v = std::sin(phase) > 0 ? 0.6 : -0.6;
        else if (figure == NOISE_BURST)
            v = 0.5 * noise.Unit() + 0.5 * std::sin(phase);
        else
            v = std::sin(phase) + 0.3 * std::sin(2 * phase);
        s.samples[i] = Clip(v * env * 9000.0);
    }
    return s;
}

// Spoken lines: a small formant synthesiser. A glottal buzz (or, for the
// hissing sounds, noise) passes three resonators whose frequencies glide
// from one sound of the line to the next. A voice is its pitch, the scale
// of its formants (a larger throat lowers them) and its roughness, so each
// faction's units sound alike and unlike the others'.
struct SpeechVoice {
    double pitch;      // Hz
    double formants;   // scale of the formant frequencies
    double roughness;  // 0 smooth .. 1 gravelly
};

struct Phone {
    char letter;
    double f1, f2, f3;
    double voiced, noise;  // source amounts
    double seconds;
    bool stop;  // a closure before a short burst
};

const Phone kPhones[] = {
    {'a', 730, 1090, 2440, 1.0, 0.0, 0.16, false},  {'e', 530, 1840, 2480, 1.0, 0.0, 0.13, false},
    {'i', 300, 2200, 2950, 1.0, 0.0, 0.12, false},  {'o', 570, 840, 2410, 1.0, 0.0, 0.15, false},
    {'u', 320, 870, 2240, 1.0, 0.0, 0.13, false},   {'w', 300, 650, 2200, 0.8, 0.0, 0.06, false},
    {'y', 280, 2250, 2900, 0.8, 0.0, 0.06, false},  {'r', 490, 1350, 1690, 0.8, 0.0, 0.07, false},
    {'l', 360, 1300, 2700, 0.8, 0.0, 0.07, false},  {'n', 280, 1700, 2600, 0.5, 0.0, 0.07, false},
    {'m', 280, 1100, 2300, 0.5, 0.0, 0.07, false},  {'h', 600, 1400, 2500, 0.0, 0.5, 0.06, false},
    {'s', 3000, 5200, 7000, 0.0, 0.8, 0.12, false}, {'z', 3000, 5200, 7000, 0.4, 0.5, 0.10, false},
    {'f', 1800, 4000, 6000, 0.0, 0.4, 0.09, false}, {'j', 1800, 2600, 3200, 0.4, 0.6, 0.09, false},
    {'t', 2500, 4500, 6500, 0.0, 0.9, 0.07, true},  {'k', 1500, 2300, 3000, 0.0, 0.8, 0.07, true},
    {'p', 800, 1500, 2500, 0.0, 0.7, 0.06, true},   {'d', 2500, 4000, 5500, 0.5, 0.5, 0.06, true},
    {'g', 1400, 2200, 2900, 0.5, 0.5, 0.06, true},  {'b', 800, 1300, 2400, 0.5, 0.4, 0.06, true},
    {' ', 500, 1500, 2500, 0.0, 0.0, 0.08, false},
};

const Phone* FindPhone(char c) {
    for (const Phone& p : kPhones)
        if (p.letter == c) return &p;
    return nullptr;
}

// One line spoken in the voice; a falling line (a death cry) drops its pitch
// by half over its length.
Sound Speak(const char* line, const SpeechVoice& voice, bool falling, uint32_t seed) {
    std::vector<const Phone*> phones;
    for (const char* c = line; *c; c++)
        if (const Phone* p = FindPhone(*c)) phones.push_back(p);
    Sound s;
    double total = 0.05;
    for (const Phone* p : phones) total += p->seconds;
    size_t n = (size_t)(total * s.rate);
    s.samples.resize(n);
    std::vector<double> out(n, 0.0);
    Lcg noise{seed};
    double phase = 0.0, y1[3] = {0, 0, 0}, y2[3] = {0, 0, 0};
    size_t at = 0;
    for (size_t k = 0; k < phones.size() && at < n; k++) {
        const Phone& p = *phones[k];
        const Phone& next = k + 1 < phones.size() ? *phones[k + 1] : p;
        size_t len = (size_t)(p.seconds * s.rate);
        for (size_t i = 0; i < len && at < n; i++, at++) {
            double u = (double)i / (double)len;
            double glide = u < 0.7 ? 0.0 : (u - 0.7) / 0.3;  // the last part moves toward the next sound
            double f[3] = {p.f1 + (next.f1 - p.f1) * glide, p.f2 + (next.f2 - p.f2) * glide,
                           p.f3 + (next.f3 - p.f3) * glide};
            double line_u = (double)at / (double)n;
            double pitch = voice.pitch * (falling ? 1.0 - 0.5 * line_u : 1.0 + 0.08 * std::sin(kPi * line_u));
            pitch *= 1.0 + voice.roughness * 0.03 * noise.Unit();
            phase += pitch / s.rate;
            phase -= std::floor(phase);
            double buzz = 2.0 * phase - 1.0;  // a saw, rich in overtones
            double amount = p.stop && u < 0.6 ? 0.0 : 1.0;
            double source = amount * (p.voiced * buzz + p.noise * noise.Unit());
            double v = 0.0;
            for (int r = 0; r < 3; r++) {
                double freq = std::min(f[r] * voice.formants, s.rate * 0.45);
                double bw = 80.0 + 40.0 * r;
                double c = -std::exp(-2.0 * kPi * bw / s.rate);
                double b = 2.0 * std::exp(-kPi * bw / s.rate) * std::cos(2.0 * kPi * freq / s.rate);
                double a = 1.0 - b - c;
                double y = a * source + b * y1[r] + c * y2[r];
                y2[r] = y1[r];
                y1[r] = y;
                v += y / (r + 1);
            }
            double edge = std::min(1.0, std::min((double)i, (double)(len - i)) / (0.01 * s.rate) + 0.3);
            out[at] = v * edge;
        }
    }
    double peak = 1e-9;
    for (double v : out) peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < n; i++) {
        double fade = std::min(1.0, (double)(n - i) / (0.02 * s.rate));
        s.samples[i] = Clip(out[i] / peak * 12000.0 * fade);
    }
    return s;
}

// What each faction's units say, by event, three lines each (a set with more
// variants repeats them). Death lines fall.
struct Lines {
    const char* event;
    const char* lines[3];
    bool falling;
};
const Lines kLines[] = {
    {"What", {"wat", "yes", "redi"}, false},        {"Yes", {"yes", "on it", "go"}, false},
    {"Engage", {"atak", "tjarj", "engejd"}, false}, {"Death", {"aaa", "ooo", "ahh"}, true},
    {"Ready", {"redi", "redi", "redi"}, false},
};

SpeechVoice FactionVoice(const std::string& folder, int set) {
    SpeechVoice v{130.0, 1.0, 0.1};
    if (folder == "JevraTessmund") v = {125.0, 1.0, 0.05};
    if (folder == "VossanQuorath") v = {82.0, 0.86, 0.6};
    if (folder == "QuelMoor") v = {170.0, 1.12, 0.15};
    v.pitch *= 1.0 + 0.04 * (set % 5);  // each set its own speaker
    return v;
}

// A 44,100 Hz stereo tune: a melody over a bass line, both from the seed.
Sound Music(double seconds, double root, int tempo, uint32_t seed) {
    Sound s;
    s.rate = 44100;
    s.channels = 2;
    size_t n = (size_t)(seconds * s.rate);
    s.samples.resize(n * 2);
    static const int scale[] = {0, 2, 3, 5, 7, 8, 10, 12};
    Lcg g{seed};
    size_t beat = (size_t)(s.rate * 60 / tempo);
    double melody = root, bass = root / 2, pm = 0, pb = 0;
    for (size_t i = 0; i < n; i++) {
        if (i % beat == 0) melody = root * std::pow(2.0, scale[g.Next() % 8] / 12.0);
        if (i % (beat * 4) == 0) bass = root / 2 * std::pow(2.0, scale[(g.Next() % 3) * 2] / 12.0);
        double inBeat = (double)(i % beat) / (double)beat;
        double fade = std::min(1.0, std::min((double)i, (double)(n - i)) / (s.rate * 0.5));
        pm += 2 * kPi * melody / s.rate;
        pb += 2 * kPi * bass / s.rate;
        double m = std::sin(pm) * std::exp(-3.0 * inBeat), b = std::sin(pb);
        s.samples[2 * i] = Clip((0.6 * m + 0.4 * b) * 8000.0 * fade);
        s.samples[2 * i + 1] = Clip((0.4 * m + 0.6 * b) * 8000.0 * fade);
    }
    return s;
}

std::string WavBytes(const Sound& s) {
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((char)(uint8_t)(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        out.push_back((char)(uint8_t)v);
        out.push_back((char)(uint8_t)(v >> 8));
    };
    uint32_t bytes = (uint32_t)s.samples.size() * 2;
    out += "RIFF";
    put32(36 + bytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16((uint32_t)s.channels);
    put32((uint32_t)s.rate);
    put32((uint32_t)(s.rate * s.channels * 2));
    put16((uint32_t)s.channels * 2);
    put16(16);
    out += "data";
    put32(bytes);
    for (int16_t v : s.samples) put16((uint16_t)v);
    return out;
}

// MPEG audio layer III through libavcodec; empty when the encoder fails.
std::string Mp3Bytes(const Sound& s) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (!codec) return "";
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::string out;
    bool ok = ctx && frame && packet;
    if (ok) {
        ctx->bit_rate = s.channels == 2 ? 128000 : 64000;
        ctx->sample_fmt = AV_SAMPLE_FMT_S16P;
        ctx->sample_rate = s.rate;
        av_channel_layout_default(&ctx->ch_layout, s.channels);
        ok = avcodec_open2(ctx, codec, nullptr) == 0;
    }
    if (ok) {
        frame->nb_samples = ctx->frame_size;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        ok = av_frame_get_buffer(frame, 0) == 0;
    }
    size_t frames = s.samples.size() / (size_t)s.channels;
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            out.append((const char*)packet->data, (size_t)packet->size);
            av_packet_unref(packet);
        }
    };
    for (size_t at = 0; ok && at < frames; at += (size_t)ctx->frame_size) {
        ok = av_frame_make_writable(frame) == 0;
        size_t n = std::min((size_t)ctx->frame_size, frames - at);
        for (int c = 0; ok && c < s.channels; c++) {
            int16_t* plane = (int16_t*)frame->data[c];
            for (size_t i = 0; i < (size_t)ctx->frame_size; i++)
                plane[i] = i < n ? s.samples[(at + i) * (size_t)s.channels + (size_t)c] : 0;
        }
        frame->pts = (int64_t)at;
        ok = ok && avcodec_send_frame(ctx, frame) == 0;
        if (ok) drain();
    }
    if (ok && avcodec_send_frame(ctx, nullptr) == 0) drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return ok ? out : "";
}

struct Writer {
    fs::path root;
    int failures = 0;
    std::set<std::string> written;
    void Write(const std::string& relative, const Sound& s) {
        if (!written.insert(relative).second) return;
        fs::path path = root / relative;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        bool mp3 = path.extension() == ".mp3";
        std::string bytes = mp3 ? Mp3Bytes(s) : WavBytes(s);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        out.close();
        if (bytes.empty() || !out) {
            fprintf(stderr, "soundgen: cannot write %s\n", path.string().c_str());
            failures++;
            return;
        }
        printf("%s\n", path.string().c_str());
    }
};

// A tab-separated table as rows of named columns.
bool ReadTable(const fs::path& path, std::vector<std::map<std::string, std::string>>* rows) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::vector<std::string> header;
    auto split = [](const std::string& l) {
        std::vector<std::string> cells;
        std::stringstream ss(l);
        for (std::string cell; std::getline(ss, cell, '\t');) {
            if (!cell.empty() && cell.back() == '\r') cell.pop_back();
            cells.push_back(cell);
        }
        return cells;
    };
    if (!std::getline(in, line)) return false;
    header = split(line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells = split(line);
        if (cells.empty() || cells[0].empty()) continue;
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size() && i < cells.size(); i++) row[header[i]] = cells[i];
        rows->push_back(row);
    }
    return true;
}

std::string FactionFolder(const std::string& faction) {
    if (faction == "Jevra Tessmund") return "JevraTessmund";
    if (faction == "Vossan Quorath") return "VossanQuorath";
    if (faction == "Quelmoor") return "QuelMoor";
    return "Unaligned";
}

int Usage(FILE* to, int code) {
    fprintf(to,
            "usage: soundgen DATA [--tables DIR]\n"
            "  synthesises the demo sounds into DATA/audio/, reading the tables from DIR (default DATA)\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, tables;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
        if (a == "--tables") {
            if (i + 1 >= argc) {
                fprintf(stderr, "soundgen: --tables needs a value\n");
                return Usage(stderr, 2);
            }
            tables = argv[++i];
        } else if (a.rfind("-", 0) == 0) {
            fprintf(stderr, "soundgen: unknown option %s\n", a.c_str());
            return Usage(stderr, 2);
        } else if (data.empty()) {
            data = a;
        } else {
            fprintf(stderr, "soundgen: one data folder only\n");
            return Usage(stderr, 2);
        }
    }
    if (data.empty()) return Usage(stderr, 2);
    if (tables.empty()) tables = data;
    std::vector<std::map<std::string, std::string>> sets, objects;
    if (!ReadTable(fs::path(tables) / "soundcommandbindings.tab", &sets) ||
        !ReadTable(fs::path(tables) / "objdef.tab", &objects)) {
        fprintf(stderr, "soundgen: cannot read the tables in %s\n", tables.c_str());
        return 1;
    }
    Writer w;
    w.root = fs::path(data) / "audio";

    // The fixed list of the sound cache, and the interface's other sounds.
    const char* fixed[] = {"Button_Click1.mp3",    "Drag_onMouseDown2.mp3", "Drag_onMouseUp2.mp3",
                           "Set_Rally_Point1.mp3", "Window_Open03.mp3",     "Window_Close03.mp3",
                           "NewNew_Error01.mp3",   "Plat_Spend.mp3",        "Plat_Return2.mp3"};
    uint32_t seed = 1;
    for (const char* name : fixed) {
        w.Write(name, Voice(CHIME, 600.0 + 40.0 * seed, 0.25, seed));
        seed++;
    }
    w.Write("Night Ambience_Loop01.mp3", Voice(NOISE_BURST, 90.0, 4.0, 99));
    w.Write("ArrowAttack1.wav", Voice(FALL, 900.0, 0.3, 7));
    const char* hits[] = {"MetalHeavyBashFlesh",  "MetalHeavyBashMetal",  "MetalHeavySliceMetal",
                          "metalPierceStabflesh", "MetalLightSliceMetal", "MetalMediumBashMetal",
                          "WoodLightBashFlesh"};
    for (int h = 0; h < 7; h++)
        for (int v = 1; v <= 3; v++)
            w.Write(std::string(hits[h]) + std::to_string(v) + ".wav",
                    Voice(NOISE_BURST, 300.0 + 60.0 * h + 15.0 * v, 0.2, (uint32_t)(h * 3 + v)));

    // The game messages the interface plays.
    // (scripts/check-demo-data reads the numbers the code passes and fails
    // on one missing here).
    const int messages[] = {1,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26,
                            27, 28, 41, 42, 43, 44, 45, 46, 47, 53, 54, 55, 57, 58, 59, 60, 61, 62, 63, 67, 68, 69};
    for (int m : messages) {
        char name[64];
        snprintf(name, sizeof name, "GameMessage/GameMessage_%02d.mp3", m);
        w.Write(name, Voice(m % 2 ? TRIAD : TWO_BEEPS, 300.0 + 10.0 * m, 0.8, (uint32_t)m));
    }

    // Every variant of every event of each set, in each faction folder whose
    // objects use the set: units under "units", buildings under "buildings".
    struct Column {
        const char* header;
        const char* word;
        Figure figure;
    };
    const Column columns[] = {
        {"What", "What", RISE},          {"Yes", "Yes", TWO_BEEPS},  {"Engage", "Engage", TREMOLO},
        {"Build", "Build", CLICKS},      {"Death", "Death", FALL},   {"Ready", "Ready", TRIAD},
        {"Special", "Special", VIBRATO}, {"Pissed", "Pissed", BUZZ}, {"Extra 2", "Extra1_", NOISE_BURST},
        {"Extra 3", "Extra2_", WARBLE}};
    for (const auto& set : sets) {
        std::string id = set.count("Sound Set ID") ? set.at("Sound Set ID") : "";
        std::string base = set.count("Base Filename") ? set.at("Base Filename") : "";
        if (base.empty() || base.find_first_of("\\/.") != std::string::npos) continue;
        double pitch = 180.0 + 35.0 * std::atoi(id.c_str());
        std::set<std::pair<std::string, bool>> folders;  // faction folder, building
        for (const auto& o : objects) {
            if (!o.count("Sound Set ID") || o.at("Sound Set ID") != id) continue;
            bool building = o.count("Gblock Type Name") && o.at("Gblock Type Name") == "Building";
            folders.insert({FactionFolder(o.count("Mega Faction Name") ? o.at("Mega Faction Name") : ""), building});
        }
        for (const auto& folder : folders) {
            std::string prefix = std::string(folder.second ? "buildings/" : "units/") + folder.first + "/" + base + "/";
            for (const Column& c : columns) {
                int count = set.count(c.header) ? std::atoi(set.at(c.header).c_str()) & 0xff : 0;
                if (folder.second && std::string(c.word) != "What") continue;
                const Lines* spoken = nullptr;
                for (const Lines& l : kLines)
                    if (!folder.second && std::string(l.event) == c.word) spoken = &l;
                for (int v = 1; v <= count; v++) {
                    std::string name = prefix + base + "_" + c.word + std::to_string(v) + ".mp3";
                    uint32_t lineSeed = (uint32_t)(v * 131 + (int)c.figure);
                    if (spoken)
                        w.Write(name,
                                Speak(spoken->lines[(v - 1) % 3], FactionVoice(folder.first, std::atoi(id.c_str())),
                                      spoken->falling, lineSeed));
                    else
                        w.Write(name, Voice(c.figure, pitch * (1.0 + 0.06 * (v - 1)), 0.5, lineSeed));
                }
            }
        }
    }

    // Level, rank and knight sounds (played with the force-mp3 flag), the
    // buildings' own sounds and the splashes.
    for (const char* name : {"LevelUp", "RankUp", "Knighted", "Knightable"})
        w.Write(std::string("units/") + name + ".mp3", Voice(TRIAD, 520.0 + 30.0 * (double)strlen(name), 0.9, 5));
    for (const char* faction : {"JevraTessmund", "VossanQuorath", "QuelMoor", "Unaligned"}) {
        std::string f = faction;
        std::string loop = f == "JevraTessmund"   ? "UnitBuildingInStructureJT01"
                           : f == "VossanQuorath" ? "UnitBuildingInStructureVQ01"
                           : f == "QuelMoor"      ? "UnitBuildingInStructureQM01"
                                                  : "ConstructionLoop1";
        w.Write("buildings/" + f + "/" + loop + ".mp3", Voice(CLICKS, 250.0, 1.5, 11));
    }
    w.Write("buildings/BuildingConstruction.mp3", Voice(CLICKS, 200.0, 1.5, 12));
    // A building placed (played as WAV) and one destroyed.
    w.Write("buildings/BuildingPlacement.wav", Voice(CLICKS, 320.0, 0.4, 16));
    w.Write("buildings/Building_Destroyed1.wav", Voice(NOISE_BURST, 90.0, 1.2, 17));
    w.Write("buildings/ConstructionLoop2.mp3", Voice(CLICKS, 230.0, 1.5, 13));
    w.Write("buildings/PeasantBuildingComplete1.mp3", Voice(TRIAD, 440.0, 1.0, 14));
    w.Write("buildings/Plat_MINE_Exhausted_Blowup.mp3", Voice(NOISE_BURST, 120.0, 1.0, 15));
    for (int n = 1; n <= 3; n++)
        w.Write("ambient/Water_Splash_0" + std::to_string(n) + ".mp3", Voice(NOISE_BURST, 150.0 * n, 0.4, 20u + n));

    // Music: two tracks per faction and the two end-of-mission tunes.
    const struct {
        const char* prefix;
        double root;
    } factions[] = {{"JevraTe", 220.0}, {"Vossan", 196.0}, {"Quel", 246.9}};
    for (const auto& f : factions)
        for (int t = 1; t <= 2; t++)
            w.Write(std::string("music/") + f.prefix + "_Theme" + std::to_string(t) + ".mp3",
                    Music(30.0, f.root * (t == 2 ? 1.5 : 1.0), 96 + 12 * t, (uint32_t)(f.root * 10) + (uint32_t)t));
    // The demo mission's voiced line ("Cinder Gate": the guard's warning,
    // "voices\\cinder_gate_guard.wav" in its sound list, played as MP3). Its
    // script waits for the decoded length, which rounds up to 3 seconds.
    w.Write("voices/cinder_gate_guard.mp3", Voice(WARBLE, 210.0, 2.3, 63));
    // The tutorial's spoken lines, one a step ("voices\\Tutorial\\tutorial_0N.wav" in
    // its sound list, played as MP3 and as speech, since the path holds
    // "Tutorial"), in the Kest's voice, spelled as they sound.
    const char* tutorialLines[] = {"klik yor kest tu selekt it",
                                   "rait klik the glowing marker",
                                   "drag a boks around both spirmen",
                                   "atak the raider with the spirmen",
                                   "oupen the bild tri and pleis a garizon",
                                   "trein a spirman at the garizon",
                                   "rait klik the lukaut then pres holi smajt"};
    for (int n = 1; n <= 7; n++)
        w.Write("voices/Tutorial/tutorial_0" + std::to_string(n) + ".mp3",
                Speak(tutorialLines[n - 1], FactionVoice("JevraTessmund", 0), false, 2000u + (uint32_t)n));
    // The front end: its menu music and the three factions' menu ambience
    // (loops under the menu scene, read as WAV).
    w.Write("music/MainMenu.mp3", Music(30.0, 293.7, 104, 1003));
    const struct {
        const char* name;
        double pitch;
        uint32_t seed;
    } ambients[] = {{"QM_MENU_AMBIENT.wav", 110.0, 1011},
                    {"JT_MENU_AMBIENT.wav", 140.0, 1012},
                    {"VQ_MENU_AMBIENT.wav", 80.0, 1013}};
    for (const auto& a : ambients)
        w.Write(std::string("ambient/frontend/") + a.name, Voice(NOISE_BURST, a.pitch, 6.0, a.seed));
    // The Audio options page's test sounds of the effects and ambient
    // categories (speech uses game message 14).
    w.Write("spells/Taunt_caster1.mp3", Voice(VIBRATO, 330.0, 1.2, 1021));
    w.Write("ambient/cricket 1.wav", Voice(CLICKS, 2400.0, 2.0, 1022));
    // The mission timer's warnings: a minute, half a minute and ten seconds
    // left (one, two and three beeps), and its end.
    w.Write("Timer_Stopping_1min.mp3", Voice(TWO_BEEPS, 660.0, 0.6, 1031));
    w.Write("Timer_Stopping_30sec.mp3", Voice(TWO_BEEPS, 740.0, 0.9, 1032));
    w.Write("Timer_Stopping_10sec.mp3", Voice(CLICKS, 880.0, 1.2, 1033));
    w.Write("Timer_Stopping_Done.mp3", Voice(FALL, 520.0, 1.0, 1034));
    // The maps' own sound lists: Twin Fords' river (a loop, WAV) and its
    // ford-open voice, the wind of Thrask Crossing's sound marker (WAV).
    w.Write("ambient/river.wav", Voice(NOISE_BURST, 70.0, 4.0, 1041));
    w.Write("voice/ford_open.mp3", Voice(WARBLE, 190.0, 1.6, 1042));
    w.Write("ambient/crossing_wind.wav", Voice(NOISE_BURST, 55.0, 4.0, 1043));
    w.Write("WinMission.mp3", Music(8.0, 261.6, 132, 1001));
    w.Write("LoseMission.mp3", Music(8.0, 174.6, 72, 1002));
    return w.failures ? 1 : 0;
}
