// The mission view's frame beside a yardstick: how fast a plain OpenGL
// program draws the same picture. For each scene the game program draws the
// world at simulation frame 300 twenty more times with the simulation standing
// still (ORU_DEV_REDRAW, on a private X server at 1280 x 1024), reporting its
// frame time and what each frame asked of the device (ORU_TRACE_FRAME), and
// captures the first of those frames (ORU_DEV_CAPTURE_FRAME): every clear and
// draw with its states, vertices and textures, and the picture. This process
// then draws that capture with OpenGL of its own, as a program written for
// speed would: textures and vertices uploaded once into static buffers (one
// vertex buffer per vertex size, every draw's indices made absolute), the
// opaque draws between two others sorted by their states, the states set once
// for each run of draws that share them, and the draws of a run that share a
// placement drawn as one. The fixed-function pipeline has no instancing; a
// model drawn many times costs one matrix and one draw each. The yardstick's
// picture must match the game's (within the tolerance below) before it is
// timed. Reported: both frame times and their ratio, the processor time of
// the drawing thread of each, and the draws, state settings and triangles of
// each.
//
// Scenes: "Twin Fords" through the mission camera, "Four Winds" whole from
// above, and the fight of mapmaker --fight seen close with 0, 50, 250 and
// 1,000 fighters (how the cost grows with what is drawn).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/mission_scenes.h"
#include "bench/thread_seconds.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/d3d8/d3d8capture.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

constexpr int kFrame = 300;
constexpr int kFrames = 20;
// The pictures match when no more than this share of pixels differs by more
// than kFar in a channel (filtering and the order of equal-depth opaque
// triangles may differ by a little), and the mean difference stays small.
constexpr int kFar = 24;
constexpr double kMostFar = 0.01;
constexpr double kMostMean = 2.0;

using missionscenes::Field;
using missionscenes::LastBefore;
using missionscenes::Scene;

const Scene kScenes[] = {
    {"twin_fords", "Twin Fords.bms", "", 0},
    {"four_winds", "Four Winds.bms", "64,64,160,90", 0},
    {"fight", "Four Winds fight.bms", "64,0,30,50", 250},
};

// What the game's run gave.
struct GameFrame {
    double seconds = 0;      // per frame
    double mainSeconds = 0;  // the drawing thread's processor time per frame (-1 when not reported)
    std::string report;      // its frame-report line
    int objects = 0;
    D3D8Capture capture;
};

bool RunGame(const Scene& scene, GameFrame* out, std::string* why) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) {
        *why = "no built game program";
        return false;
    }
    testsupport::GameRun game{std::string("bench_frameyardstick_") + scene.name + "_" + std::to_string(scene.fighters)};
    if (!game.LayOut(runDir, why)) return false;
    if (scene.fighters > 0) {
        std::string mapmaker = (testsupport::BuildFolder() / "tools" / "mapmaker" / "mapmaker").string();
        testsupport::ChildResult made = testsupport::RunProgram(
            mapmaker, {"--fight", std::to_string(scene.fighters), game.Data() + "/maps"}, {}, std::chrono::seconds(60));
        if (made.exitCode != 0) {
            *why = "mapmaker --fight failed: " + made.err;
            return false;
        }
    }
    std::string file = game / "frame.capture";
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.folder = game.Data();
    std::vector<std::pair<std::string, std::string>> settings = {
        {"ORU_DIALOG_DEFAULTS", "1"},     {"ORU_TRACE_FRAME", "1"},
        {"ORU_DEV_START_MAP", scene.map}, {"ORU_DEV_REDRAW", std::to_string(kFrame) + "," + std::to_string(kFrames)},
        {"ORU_DEV_CAPTURE_FRAME", file},  {"ORU_DEV_QUIT_FRAME", std::to_string(kFrame + 1)}};
    if (*scene.camera) settings.emplace_back("ORU_DEV_CAMERA", scene.camera);
    options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
    testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(500));
    size_t at = run.err.find("\nredraw ");
    std::string redraw = at == std::string::npos ? "" : run.err.substr(at + 1, run.err.find('\n', at + 1) - at - 1);
    out->report = LastBefore(run.err, "frame-report", at);
    double seconds = Field(redraw, "seconds");
    if (seconds <= 0.0 || out->report.empty()) {
        std::string tail = run.err.size() > 600 ? run.err.substr(run.err.size() - 600) : run.err;
        *why = "no redraw or frame report (exit " + std::to_string(run.exitCode) + "): " + tail;
        return false;
    }
    out->seconds = seconds / kFrames;
    double main = Field(redraw, "main-seconds");
    out->mainSeconds = main >= 0.0 ? main / kFrames : -1.0;
    out->objects = (int)Field(redraw, "objects");
    return d3d8capture_ReadFile(file.c_str(), &out->capture, why);
}

// ---------------------------------------------------------------- the yardstick

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool s3tc = false, anisotropic = false, fogDistance = false;
};

bool OpenWindow(Window* w, uint32_t width, uint32_t height) {
    if (w->window) return true;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w->window = SDL_CreateWindow("yardstick", 0, 0, (int)width, (int)height, SDL_WINDOW_OPENGL);
    if (!w->window) return false;
    w->context = SDL_GL_CreateContext(w->window);
    if (!w->context) return false;
    SDL_GL_SetSwapInterval(0);
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    w->s3tc = d3d8gl_KeepsDXTCompressed();  // DXT textures uploaded as the device does
    w->anisotropic = ext && strstr(ext, "GL_EXT_texture_filter_anisotropic");
    w->fogDistance = ext && strstr(ext, "GL_NV_fog_distance");
    return true;
}

// One GL draw of the yardstick: indices into its vertex size's buffer.
struct Piece {
    uint32_t event;     // whose states and placement it draws with
    GLenum mode;        // GL_TRIANGLES for every triangle draw
    uint32_t pool;      // vertex buffer (by vertex size), or ~0 for screen-space draws kept in memory
    uint32_t first;     // offset in the index buffer, in indices
    uint32_t count;     // indices
    uint32_t high;      // highest index + 1
    bool newStates;     // the states change before it
    bool newPlacement;  // only the world matrix changes before it
};

struct Yardstick {
    const D3D8Capture* capture = nullptr;
    GLuint fbo = 0, colour = 0, depth = 0, white = 0, indexBuffer = 0;
    std::vector<GLuint> textures;  // by capture texture index
    std::map<uint32_t, uint32_t> textureIndex;
    std::map<uint32_t, GLuint> pools;  // vertex size -> buffer
    std::vector<Piece> pieces;
    std::vector<std::pair<size_t, uint32_t>> clearAt;  // (the piece a clear comes before, its event)
    std::vector<float> scratch;
    uint64_t stateSettings = 0, draws = 0, triangles = 0;

    bool Opaque(const D3D8CaptureEvent& e) const {
        auto& r = e.renderStates;
        return !r[D3DRS_ALPHABLENDENABLE] && r[D3DRS_ZENABLE] && r[D3DRS_ZWRITEENABLE] && e.depth &&
               (r[D3DRS_ZFUNC] == D3DCMP_LESS || r[D3DRS_ZFUNC] == D3DCMP_LESSEQUAL) && !r[D3DRS_STENCILENABLE] &&
               (e.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW;
    }

    // Whether two draws set the same states, their world matrix aside.
    static bool SameStates(const D3D8CaptureEvent& a, const D3D8CaptureEvent& b) {
        if (a.fvf != b.fvf || a.stride != b.stride || a.depth != b.depth || a.textures != b.textures ||
            a.renderStates != b.renderStates || a.stageStates != b.stageStates ||
            std::memcmp(&a.viewport, &b.viewport, sizeof a.viewport) != 0 ||
            std::memcmp(&a.material, &b.material, sizeof a.material) != 0 ||
            std::memcmp(a.clipPlanes, b.clipPlanes, sizeof a.clipPlanes) != 0 || a.lights.size() != b.lights.size())
            return false;
        for (size_t i = 0; i < a.lights.size(); i++) {
            if (std::memcmp(&a.lights[i], &b.lights[i], sizeof(D3DLIGHT8)) != 0) return false;
            // A light with a range is switched per draw by what it reaches.
            if (a.lights[i].Type != D3DLIGHT_DIRECTIONAL && a.renderStates[D3DRS_LIGHTING]) return false;
        }
        for (uint32_t t = 0; t < D3D8CAPTURE_TRANSFORMS; t++)
            if (t != 10 && std::memcmp(&a.transforms[t], &b.transforms[t], sizeof(D3DMATRIX)) != 0) return false;
        return true;
    }
    static bool SamePlacement(const D3D8CaptureEvent& a, const D3D8CaptureEvent& b) {
        return std::memcmp(&a.transforms[10], &b.transforms[10], sizeof(D3DMATRIX)) == 0;
    }
    // A state key to sort opaque draws by: their textures, then their bytes.
    static bool StatesBefore(const D3D8CaptureEvent& a, const D3D8CaptureEvent& b) {
        if (a.textures != b.textures) return a.textures < b.textures;
        if (a.fvf != b.fvf) return a.fvf < b.fvf;
        int c = std::memcmp(a.renderStates.data(), b.renderStates.data(), sizeof a.renderStates);
        if (c) return c < 0;
        c = std::memcmp(a.stageStates.data(), b.stageStates.data(), sizeof a.stageStates);
        if (c) return c < 0;
        return std::memcmp(&a.material, &b.material, sizeof a.material) < 0;
    }

    bool Build(const D3D8Capture& c, const Window& w, std::string* why) {
        capture = &c;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)c.width, (GLsizei)c.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)c.width, (GLsizei)c.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            *why = "no framebuffer";
            return false;
        }
        glGenTextures(1, &white);
        glBindTexture(GL_TEXTURE_2D, white);
        const uint32_t one = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &one);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (const D3D8CaptureTexture& t : c.textures) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.levels.size() - 1);
            bool compressed = d3d8_IsDXTFormat(t.format) && w.s3tc;
            for (uint32_t i = 0; i < t.levels.size(); i++)
                d3d8gl_UploadLevel(t.format, i, t.levels[i].width, t.levels[i].height, t.levels[i].bits.data(),
                                   t.levels[i].bits.size(), compressed);
            textureIndex[t.id] = (uint32_t)textures.size();
            textures.push_back(name);
        }

        // The order drawn: each run of opaque draws sorted by states.
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < c.events.size();) {
            const D3D8CaptureEvent& e = c.events[i];
            if (e.kind != D3D8CAPTURE_DRAW || !Opaque(e)) {
                order.push_back(i++);
                continue;
            }
            uint32_t end = i;
            while (end < c.events.size() && c.events[end].kind == D3D8CAPTURE_DRAW && Opaque(c.events[end])) end++;
            size_t from = order.size();
            for (uint32_t k = i; k < end; k++) order.push_back(k);
            std::stable_sort(order.begin() + (long)from, order.end(),
                             [&](uint32_t a, uint32_t b) { return StatesBefore(c.events[a], c.events[b]); });
            i = end;
        }

        // Vertices by size into static buffers, each mesh once; indices absolute, triangles as lists.
        std::map<uint32_t, std::vector<uint8_t>> poolBytes;
        std::map<std::pair<uint32_t, std::string>, uint32_t> meshes;  // (size, bytes) -> first vertex
        std::vector<uint32_t> indices;
        const D3D8CaptureEvent* previous = nullptr;
        for (uint32_t i : order) {
            const D3D8CaptureEvent& e = c.events[i];
            if (e.kind == D3D8CAPTURE_CLEAR) {
                clearAt.emplace_back(pieces.size(), i);
                previous = nullptr;
                continue;
            }
            uint32_t n = d3d8_PrimitiveVertices(e.type, e.primitiveCount);
            bool screen = (e.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
            uint32_t vertexCount = (uint32_t)(e.vertices.size() / e.stride);
            uint32_t base = 0;
            if (!screen) {
                std::string bytes(e.vertices.begin(), e.vertices.end());
                auto [it, added] = meshes.emplace(std::make_pair(e.stride, std::move(bytes)), 0);
                std::vector<uint8_t>& pool = poolBytes[e.stride];
                if (added) {
                    it->second = (uint32_t)(pool.size() / e.stride);
                    pool.insert(pool.end(), e.vertices.begin(), e.vertices.end());
                }
                base = it->second;
            }
            auto index = [&](uint32_t k) -> uint32_t {
                if (!e.indexSize) return k;
                uint32_t v = 0;
                std::memcpy(&v, e.indices.data() + (size_t)k * e.indexSize, e.indexSize);
                return v;
            };
            GLenum mode = (GLenum)d3d8gl_Primitive(e.type);
            uint32_t first = (uint32_t)indices.size();
            if (e.type == D3DPT_TRIANGLESTRIP || e.type == D3DPT_TRIANGLEFAN || e.type == D3DPT_TRIANGLELIST) {
                mode = GL_TRIANGLES;
                for (uint32_t k = 0; k < e.primitiveCount; k++) {
                    uint32_t a = 0, b = 0, d = 0;
                    if (e.type == D3DPT_TRIANGLELIST) {
                        a = index(3 * k), b = index(3 * k + 1), d = index(3 * k + 2);
                    } else if (e.type == D3DPT_TRIANGLEFAN) {
                        a = index(0), b = index(k + 1), d = index(k + 2);
                    } else if (k & 1) {
                        a = index(k + 1), b = index(k), d = index(k + 2);
                    } else {
                        a = index(k), b = index(k + 1), d = index(k + 2);
                    }
                    for (uint32_t v : {a, b, d}) indices.push_back(base + v);
                }
                triangles += e.primitiveCount;
            } else {
                for (uint32_t k = 0; k < n; k++) indices.push_back(base + index(k));
            }
            Piece p{i,    mode, screen ? ~0u : e.stride, first, (uint32_t)indices.size() - first, base + vertexCount,
                    true, true};
            if (previous && !screen && (previous->fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW &&
                SameStates(*previous, e)) {
                p.newStates = false;
                p.newPlacement = !SamePlacement(*previous, e);
                Piece& last = pieces.back();
                // Same states and placement, one after the other in the index buffer: one draw.
                if (!p.newPlacement && last.mode == GL_TRIANGLES && p.mode == GL_TRIANGLES &&
                    last.first + last.count == p.first) {
                    last.count += p.count;
                    last.high = std::max(last.high, p.high);
                    previous = &e;
                    continue;
                }
            }
            pieces.push_back(p);
            previous = &e;
        }
        for (auto& [size, bytes] : poolBytes) {
            GLuint buffer = 0;
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes.size(), bytes.data(), GL_STATIC_DRAW);
            pools[size] = buffer;
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        screenIndices = std::move(indices);  // screen-space draws read theirs from memory
        return glGetError() == GL_NO_ERROR;
    }
    std::vector<uint32_t> screenIndices;

    void Clear(const D3D8CaptureEvent& e) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // As the device clears: the viewport's part of the target.
        const D3DVIEWPORT8& vp = e.viewport;
        glEnable(GL_SCISSOR_TEST);
        glScissor((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
        float c[4] = {((e.clearColour >> 16) & 255) / 255.0f, ((e.clearColour >> 8) & 255) / 255.0f,
                      (e.clearColour & 255) / 255.0f, (e.clearColour >> 24) / 255.0f};
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(e.clearZ);
        glClearStencil((GLint)e.clearStencil);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        GLbitfield mask = 0;
        if (e.clearFlags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
        if (e.clearFlags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
        if (e.clearFlags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
        glClear(mask);
        glDisable(GL_SCISSOR_TEST);
    }

    void Draw(const Window& w) {
        const D3D8Capture& c = *capture;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        D3D8GLCaps caps{8, w.anisotropic, w.fogDistance};
        size_t nextClear = 0;
        uint32_t active = 0;
        uint32_t pool = ~0u;
        stateSettings = draws = 0;
        for (size_t i = 0; i < pieces.size(); i++) {
            while (nextClear < clearAt.size() && clearAt[nextClear].first == i)
                Clear(c.events[clearAt[nextClear++].second]);
            const Piece& p = pieces[i];
            const D3D8CaptureEvent& e = c.events[p.event];
            if (p.newStates) {
                D3D8GLTextureRef refs[D3D8_STAGE_COUNT] = {};
                for (uint32_t s = 0; s < D3D8_STAGE_COUNT; s++)
                    if (e.textures[s]) {
                        const D3D8CaptureTexture& t = c.textures[textureIndex[e.textures[s]]];
                        refs[s] = {textures[textureIndex[e.textures[s]]], t.lod, (uint32_t)t.levels.size()};
                    }
                active = d3d8gl_ApplyCapturedStates(e, refs, white, caps);
                stateSettings++;
                if (p.pool == ~0u) {
                    glBindBuffer(GL_ARRAY_BUFFER, 0);
                    d3d8gl_SetCapturedArrays(e, e.vertices.data(), (uint32_t)(e.vertices.size() / e.stride), active,
                                             &scratch);
                    pool = ~0u;
                } else {
                    glBindBuffer(GL_ARRAY_BUFFER, pools[p.pool]);
                    d3d8gl_SetCapturedArrays(e, nullptr, p.high, active, &scratch);
                    pool = p.pool;
                }
            } else if (p.newPlacement) {
                // The model-view matrix alone: world then view.
                const D3DMATRIX& a = e.transforms[10];
                const D3DMATRIX& b = e.transforms[0];
                D3DMATRIX m{};
                for (int r = 0; r < 4; r++)
                    for (int k = 0; k < 4; k++)
                        m.m[r][k] = a.m[r][0] * b.m[0][k] + a.m[r][1] * b.m[1][k] + a.m[r][2] * b.m[2][k] +
                                    a.m[r][3] * b.m[3][k];
                glMatrixMode(GL_MODELVIEW);
                glLoadMatrixf(&m.m[0][0]);
                stateSettings++;
            }
            if (pool == ~0u) {
                // Screen-space vertices from memory, their indices rebased to the draw's own.
                std::vector<uint32_t> local(screenIndices.begin() + p.first, screenIndices.begin() + p.first + p.count);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                glDrawElements(p.mode, (GLsizei)p.count, GL_UNSIGNED_INT, local.data());
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            } else {
                glDrawRangeElements(p.mode, 0, p.high ? p.high - 1 : 0, (GLsizei)p.count, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>((uintptr_t)p.first * 4));
            }
            draws++;
        }
        while (nextClear < clearAt.size()) Clear(c.events[clearAt[nextClear++].second]);
        d3d8gl_DisableArrays();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Shows the picture as the game's Present does: copied into the window, flipped.
    void Present(const Window& w) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glBlitFramebuffer(0, 0, (GLint)capture->width, (GLint)capture->height, 0, (GLint)capture->height,
                          (GLint)capture->width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(w.window);
    }

    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> pixels((size_t)capture->width * capture->height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, (GLsizei)capture->width, (GLsizei)capture->height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    void Release() {
        for (GLuint t : textures) glDeleteTextures(1, &t);
        for (auto& [size, buffer] : pools) glDeleteBuffers(1, &buffer);
        glDeleteBuffers(1, &indexBuffer);
        glDeleteTextures(1, &colour);
        glDeleteTextures(1, &white);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
    }
};

using benchsupport::ThreadSeconds;

// The share of pixels more than kFar apart in a channel, and the mean channel difference.
void Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, double* far, double* mean) {
    uint64_t farCount = 0, sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        int worst = 0;
        for (int shift : {0, 8, 16}) {
            int d = std::abs((int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255));
            sum += (uint64_t)d;
            worst = std::max(worst, d);
        }
        if (worst > kFar) farCount++;
    }
    *far = a.empty() ? 1.0 : (double)farCount / (double)a.size();
    *mean = a.empty() ? 255.0 : (double)sum / (3.0 * (double)a.size());
}

void Frames(benchmark::State& state, const Scene& scene) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || !testsupport::EnsureDisplay("1280x1024x24")) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        GameFrame game;
        std::string why;
        if (!RunGame(scene, &game, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        static Window window;
        if (!OpenWindow(&window, game.capture.width, game.capture.height)) {
            state.SkipWithError(("no OpenGL window: " + std::string(SDL_GetError())).c_str());
            return;
        }
        Yardstick y;
        if (!y.Build(game.capture, window, &why)) {
            y.Release();
            state.SkipWithError(("the yardstick could not be built: " + why).c_str());
            return;
        }
        y.Draw(window);
        double far = 0, mean = 0;
        Compare(y.Picture(), game.capture.picture, &far, &mean);
        if (far > kMostFar || mean > kMostMean) {
            y.Release();
            state.SkipWithError(("the pictures differ: " + std::to_string(far * 100.0) +
                                 "% of pixels far apart, mean " + std::to_string(mean))
                                    .c_str());
            return;
        }
        // One frame shown untimed, as the game has shown many before its timed
        // ones: the driver builds its programs for the copy into the window
        // (and any state first met) here, not inside the timed frames.
        y.Draw(window);
        y.Present(window);
        glFinish();
        auto start = std::chrono::steady_clock::now();
        double cpuStart = ThreadSeconds();
        for (int i = 0; i < kFrames; i++) {
            y.Draw(window);
            y.Present(window);
        }
        glFinish();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
        double mainSeconds = (ThreadSeconds() - cpuStart) / kFrames;
        y.Release();
        state.SetIterationTime(game.seconds);
        state.counters["game_ms"] = benchmark::Counter(game.seconds * 1000.0);
        state.counters["yard_ms"] = benchmark::Counter(seconds * 1000.0);
        state.counters["ratio"] = benchmark::Counter(seconds > 0 ? game.seconds / seconds : 0.0);
        state.counters["game_main_ms"] = benchmark::Counter(game.mainSeconds * 1000.0);
        state.counters["yard_main_ms"] = benchmark::Counter(mainSeconds * 1000.0);
        state.counters["objects"] = benchmark::Counter(game.objects);
        state.counters["game_draws"] = benchmark::Counter(Field(game.report, "draws"));
        state.counters["game_states"] = benchmark::Counter(Field(game.report, "states"));
        state.counters["game_tris"] = benchmark::Counter(Field(game.report, "triangles"));
        state.counters["yard_draws"] = benchmark::Counter((double)y.draws);
        state.counters["yard_states"] = benchmark::Counter((double)y.stateSettings);
        state.counters["yard_tris"] = benchmark::Counter((double)y.triangles);
        state.counters["picture_far_pct"] = benchmark::Counter(far * 100.0);
        state.counters["picture_mean"] = benchmark::Counter(mean);
    }
}

void BM_FrameYardstickTwinFords(benchmark::State& state) { Frames(state, kScenes[0]); }
void BM_FrameYardstickFourWindsWhole(benchmark::State& state) { Frames(state, kScenes[1]); }
// The fight seen close with 0, 50, 250 and 1,000 fighters.
void BM_FrameYardstickFightClose(benchmark::State& state) {
    Scene scene = kScenes[2];
    scene.fighters = (int)state.range(0);
    if (scene.fighters == 0) scene.map = "Four Winds.bms";
    Frames(state, scene);
}
BENCHMARK(BM_FrameYardstickTwinFords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameYardstickFourWindsWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameYardstickFightClose)
    ->Arg(250)
    ->Arg(0)
    ->Arg(50)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
