// The chat window in the running game: the program starts the demo map
// under Xvfb; Alt+C opens the chat window with the keys in its line, and
// "hello" with Enter draws the local player's chat line in the window's list
// in its message colour (0x135202) on the window's parchment, where it can be
// read: the list shows the parchment, not a dark square. Pictures of the
// window are kept in the build's screenshots folder.
//
// Who has the keys: the chat line takes them whenever the chat is shown by
// Alt+C or its menu-bar box, and on a click in the line; it shows a caret,
// and the typed text reads against the line (contrast at least 4.5:1 from
// the pixels). While it has them, the arrows edit the line and leave the
// camera alone; Enter sends and Escape leaves the line, and either gives
// the keys back to the view: the arrows move the camera again, and Escape
// opens no menu over the game (the frames go on).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

class C3ChatScreen : public testsupport::XGameTest {
protected:
    C3ChatScreen() : XGameTest("oru_chat_screen") {}
    // The game window's pixels (0xRRGGBB), kept as a picture too.
    bool Grab(const std::string& name) {
        if (!GrabWindow(&pixels, &width, &height)) return false;
        KeepPicture(name, pixels, width, height);
        return true;
    }
    // The chat window's rectangle: the rows of the top part of the screen,
    // where the chat window opens by default, that hold at least 200
    // pixels of its parchment (0xE0CCA0; the tiles' seams cut it into
    // pieces), and the columns of those pixels; the world's own pixels
    // never take that colour.
    bool ListRect(int* x0, int* y0, int* x1, int* y1) const {
        *x0 = width, *y0 = height, *x1 = -1, *y1 = -1;
        for (int y = 0; y < height && y < 300; y++) {
            int n = 0, left = width, right = -1;
            for (int x = 0; x < width && x < 700; x++) {
                if (pixels[(size_t)y * width + x] != kParchment) continue;
                n++;
                if (x < left) left = x;
                right = x;
            }
            if (n < 200) continue;
            if (left < *x0) *x0 = left;
            if (right > *x1) *x1 = right;
            if (y < *y0) *y0 = y;
            if (y > *y1) *y1 = y;
        }
        return *x1 - *x0 > 100 && *y1 - *y0 > 20;
    }
    // Pixels inside the rectangle that are not the parchment: the tiles'
    // seams, the list's frame and the text of its lines.
    int TextPixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y <= y1 && y < height; y++)
            for (int x = x0; x <= x1 && x < width; x++) n += pixels[(size_t)y * width + x] != kParchment;
        return n;
    }
    // Pixels inside the rectangle near a colour.
    int Coloured(int x0, int y0, int x1, int y1, uint32_t colour) const {
        int n = 0;
        for (int y = y0; y <= y1 && y < height; y++)
            for (int x = x0; x <= x1 && x < width; x++) {
                uint32_t p = pixels[(size_t)y * width + x];
                int d = 0;
                for (int shift : {0, 8, 16}) d += abs((int)((p >> shift) & 0xFF) - (int)((colour >> shift) & 0xFF));
                n += d < 60;
            }
        return n;
    }
    // The chat line inside the window's rectangle: the rows of its lower
    // half where the parchment gives way over most of the width (the line's
    // face, whatever its colour), and the columns of the longest run of
    // other pixels along the band's middle row.
    bool LineRect(int x0, int y0, int x1, int y1, int* lx0, int* ly0, int* lx1, int* ly1) const {
        *ly0 = -1, *ly1 = -1;
        for (int y = (y0 + y1) / 2; y <= y1 && y < height; y++) {
            int other = 0;
            for (int x = x0; x <= x1 && x < width; x++) other += pixels[(size_t)y * width + x] != kParchment;
            if (other * 2 < x1 - x0) {
                if (*ly0 >= 0) break;
                continue;
            }
            if (*ly0 < 0) *ly0 = y;
            *ly1 = y;
        }
        if (*ly0 < 0 || *ly1 - *ly0 < 8) return false;
        int middle = (*ly0 + *ly1) / 2, best = 0, run = 0;
        for (int x = x0; x <= x1 && x < width; x++) {
            run = pixels[(size_t)middle * width + x] != kParchment ? run + 1 : 0;
            if (run > best) {
                best = run;
                *lx1 = x;
            }
        }
        *lx0 = *lx1 - best + 1;
        // Inside the face: the line's frame, if it has one, is left out.
        *lx0 += 3, *lx1 -= 3, *ly0 += 3, *ly1 -= 3;
        return best > 100;
    }
    static double Luminance(uint32_t p) {
        double sum = 0;
        const double weight[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
        for (int c = 0; c < 3; c++) {
            double v = (double)((p >> (8 * c)) & 0xFF) / 255.0;
            sum += weight[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    }
    static double Contrast(uint32_t a, uint32_t b) {
        double la = Luminance(a), lb = Luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    // The line's face (its commonest colour), how many of its pixels stand
    // out from it (contrast 3:1 or more: the caret and the letters' cores),
    // and the best contrast among them.
    struct Line {
        bool found = false;
        uint32_t face = 0;
        int marks = 0;
        double contrast = 1.0;
    };
    Line ReadLine() const {
        Line line;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
        if (!ListRect(&x0, &y0, &x1, &y1) || !LineRect(x0, y0, x1, y1, &lx0, &ly0, &lx1, &ly1)) return line;
        std::map<uint32_t, int> counts;
        for (int y = ly0; y <= ly1; y++)
            for (int x = lx0; x <= lx1; x++) counts[pixels[(size_t)y * width + x]]++;
        for (const auto& [colour, n] : counts)
            if (n > counts[line.face]) line.face = colour;
        for (int y = ly0; y <= ly1; y++)
            for (int x = lx0; x <= lx1; x++) {
                double c = Contrast(pixels[(size_t)y * width + x], line.face);
                line.marks += c >= 3.0;
                line.contrast = std::max(line.contrast, c);
            }
        line.found = true;
        return line;
    }
    // Grabs until the line shows more than marks marked pixels (the caret
    // blinks), or the time runs out; the last reading.
    Line LineWithMoreThan(int marks, const std::string& name) {
        Line line;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            if (!Grab(name)) return line;
            line = ReadLine();
            if (line.marks <= marks) usleep(150 * 1000);
        } while (line.marks <= marks && std::chrono::steady_clock::now() < until);
        return line;
    }
    int FrameLines() const {
        int n = 0;
        std::string out = child.Output();
        for (size_t at = out.find("frame "); at != std::string::npos; at = out.find("\nframe ", at + 1)) n++;
        return n;
    }
    // The camera lines the program wrote after offset from.
    int CameraLinesAfter(size_t from) const {
        std::string errors = child.Errors();
        int n = 0;
        for (size_t at = errors.find("\ncamera ", from ? from - 1 : 0); at != std::string::npos;
             at = errors.find("\ncamera ", at + 1))
            n++;
        return n;
    }
    bool Xdo(const std::vector<std::string>& words) { return testsupport::RunProgram("xdotool", words).exitCode == 0; }
    // The menu bar's chat box: the pixels of its picture's face (0x3C5A28)
    // along the top of the window; false when none shows.
    bool ChatBox(int* x, int* y) const {
        long sx = 0, sy = 0, n = 0;
        for (int row = 0; row < 40 && row < height; row++)
            for (int column = 0; column < width; column++)
                if (pixels[(size_t)row * width + column] == 0x3C5A28) sx += column, sy += row, n++;
        if (n < 20) return false;
        *x = (int)(sx / n);
        *y = (int)(sy / n);
        return true;
    }
    // The last camera line: the look-at point and the zoom.
    bool LastCamera(float* x, float* y, float* zoom) const {
        std::string errors = child.Errors();
        size_t at = errors.rfind("\ncamera ");
        return at != std::string::npos && sscanf(errors.c_str() + at + 1, "camera %f %f %f", x, y, zoom) == 3;
    }
    // The pixels of the list in the local player's chat colour.
    int Coloured135202() const {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        return ListRect(&x0, &y0, &x1, &y1) ? Coloured(x0, y0, x1, y1, 0x135202) : 0;
    }
    static constexpr uint32_t kParchment = 0xE0CCA0;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

TEST_F(C3ChatScreen, AltCOpensTheChatAndEnterShowsTheLine) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(800 * 1000);
    ASSERT_TRUE(FindGameWindow());
    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_TRUE(Grab("chat_before"));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_FALSE(ListRect(&x0, &y0, &x1, &y1)) << "the chat window starts hidden";
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "alt+c"}).exitCode, 0);
    // Until one picture shows the chat window with its list.
    bool open = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ASSERT_TRUE(Grab("chat_open"));
        open = ListRect(&x0, &y0, &x1, &y1);
        if (!open) usleep(250 * 1000);
    } while (!open && std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(open) << "Alt+C shows the chat window with its list";
    int before = TextPixels(x0, y0, x1, y1);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"type", "--delay", "60", "hello"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Return"}).exitCode, 0);
    // Until one picture shows the line in the list in its colour: the typed
    // letters in the edit line are text too, drawn before Enter is handled,
    // so more text alone does not yet mean the line is there.
    int text = 0, coloured = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ASSERT_TRUE(Grab("chat_hello"));
        bool shown = ListRect(&x0, &y0, &x1, &y1);
        text = shown ? TextPixels(x0, y0, x1, y1) : 0;
        coloured = shown ? Coloured(x0, y0, x1, y1, 0x135202) : 0;
        if (coloured <= 20) usleep(250 * 1000);
    } while (coloured <= 20 && std::chrono::steady_clock::now() < until);
    EXPECT_GT(text, before + 20) << "the chat line is drawn in the list";
    // A chat line from the local player is a system-coloured line.
    EXPECT_GT(coloured, 20) << "the line shows in its colour on the parchment";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

// Each way into the line in turn, as a person goes: Alt+C shows the chat
// and Escape leaves the line (the chat stays shown); a click in the line
// takes it again and Enter sends; Alt+C hides the chat and its menu-bar box
// shows it with the keys in the line, and Enter sends. Each time the line
// shows a caret and the typed text (letters that are hot keys too) reads
// against it; an arrow held meanwhile moves no camera; once the line is
// left, the arrow moves the camera and the frames go on.
TEST_F(C3ChatScreen, TheShownLineTakesTheKeysUntilEnterOrEscape) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(
        StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}, {"ORU_DEV_PRINT_FRAMES", "1"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(800 * 1000);
    ASSERT_TRUE(FindGameWindow());
    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_TRUE(Grab("chat_keys_start"));
    int boxX = 0, boxY = 0;
    ASSERT_TRUE(ChatBox(&boxX, &boxY)) << "the menu bar shows the chat box";
    struct Case {
        const char* name;
        const char* open;   // "alt+c", "box" or "line" (a click in the shown line)
        const char* leave;  // the key that leaves the line
        const char* typed;
        const char* arrow;  // held while typing, pressed again after
    };
    const Case cases[] = {{"Alt+C, then Escape", "alt+c", "Escape", "sbm", "Left"},
                          {"a click in the line, then Enter", "line", "Return", "hold", "Right"},
                          {"the menu bar's box, then Enter", "box", "Return", "ask", "Up"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer away from the view's edges and the windows.
        ASSERT_TRUE(Xdo({"mousemove", "--window", window, "400", "380"}));
        if (std::string(c.open) == "alt+c") {
            ASSERT_TRUE(Xdo({"key", "alt+c"}));
        } else if (std::string(c.open) == "box") {
            // Alt+C first hides the chat the case before left shown.
            ASSERT_TRUE(Xdo({"key", "alt+c"}));
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do {
                ASSERT_TRUE(Grab("chat_keys_hidden"));
                if (ListRect(&x0, &y0, &x1, &y1)) usleep(150 * 1000);
            } while (ListRect(&x0, &y0, &x1, &y1) && std::chrono::steady_clock::now() < until);
            ASSERT_FALSE(ListRect(&x0, &y0, &x1, &y1)) << "Alt+C hides the shown chat";
            ASSERT_TRUE(
                Xdo({"mousemove", "--window", window, std::to_string(boxX), std::to_string(boxY), "click", "1"}));
        } else {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0, lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
            ASSERT_TRUE(Grab("chat_keys_before_click"));
            ASSERT_TRUE(ListRect(&x0, &y0, &x1, &y1) && LineRect(x0, y0, x1, y1, &lx0, &ly0, &lx1, &ly1))
                << "the chat stays shown after the line was left";
            ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string((lx0 + lx1) / 2),
                             std::to_string((ly0 + ly1) / 2), "click", "1"}));
        }
        // The line shows its caret: a mark that stands out from its face.
        Line empty = LineWithMoreThan(0, "chat_keys_caret");
        ASSERT_TRUE(empty.found) << "the chat window and its line show";
        ASSERT_GT(empty.marks, 0) << "the line shows a caret";
        float stillX = 0, stillY = 0, zoom = 0;
        ASSERT_TRUE(LastCamera(&stillX, &stillY, &zoom));
        size_t typing = child.Errors().size();
        // Letters that are hot keys too, and an arrow held: the line takes them.
        ASSERT_TRUE(Xdo({"type", "--delay", "80", c.typed}));
        ASSERT_TRUE(Xdo({"keydown", c.arrow}));
        usleep(700 * 1000);  // how long the key is held, not a wait for a result
        ASSERT_TRUE(Xdo({"keyup", c.arrow}));
        Line typed = LineWithMoreThan(empty.marks + 30, "chat_keys_typed");
        EXPECT_GT(typed.marks, empty.marks + 30) << "the typed letters show in the line";
        EXPECT_GE(typed.contrast, 4.5) << "the typed text reads against the line's face " << std::hex << typed.face;
        EXPECT_EQ(CameraLinesAfter(typing), 0) << "the camera moved while the line had the keys";
        float x = 0, y = 0;
        ASSERT_TRUE(LastCamera(&x, &y, &zoom));
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(stillX, stillY));

        // Leaving the line gives the keys back to the view: the arrow moves
        // the camera, and the game goes on (no menu stopped it).
        int linesBefore = Coloured135202();
        ASSERT_TRUE(Xdo({"key", c.leave}));
        int frames = FrameLines();
        size_t left = child.Errors().size();
        bool moved = false;
        for (int tries = 0; tries < 10 && !moved; tries++) {
            ASSERT_TRUE(Xdo({"keydown", c.arrow}));
            usleep(500 * 1000);  // how long the key is held
            ASSERT_TRUE(Xdo({"keyup", c.arrow}));
            for (int i = 0; i < 10 && !(moved = CameraLinesAfter(left) > 0); i++) usleep(100 * 1000);
        }
        EXPECT_TRUE(moved) << "the arrow moves the camera once the line is left";
        for (int i = 0; i < 100 && FrameLines() < frames + 25; i++) usleep(100 * 1000);
        EXPECT_GE(FrameLines(), frames + 25) << "the game goes on once the line is left";
        if (std::string(c.leave) == "Return") {
            int sent = 0;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do {
                ASSERT_TRUE(Grab("chat_keys_sent"));
                sent = Coloured135202();
                if (sent <= linesBefore + 20) usleep(200 * 1000);
            } while (sent <= linesBefore + 20 && std::chrono::steady_clock::now() < until);
            EXPECT_GT(sent, linesBefore + 20) << "Enter sends the line to the list";
        }
    }

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
