// A map made by hand: TolanEditorD on a 1280 x 1024 X screen of its own,
// driven only by X input (xdotool moves, clicks, drags, keys and the wheel),
// as a new map maker would drive it. Controls are found by their ids
// (ORU_TRACE_CONTROLS), the camera read from the status bar
// (ORU_TRACE_STATUS), windows by their appearing; never a control by its
// words. Every step waits for what it checks, with a bound, and fails when
// it does not come. The road ends in the saved source and in simrun playing
// the exported map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::ChildResult;
using testsupport::RunProgram;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int X() const { return (left + right) / 2; }
    int Y() const { return (top + bottom) / 2; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[(size_t)y * width + x] : 0u;
    }
};

int Channel(uint32_t p, int c) { return (int)(p >> (16 - 8 * c) & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(a, c) - Channel(b, c)) > tolerance) return false;
    return true;
}

// The pixels of a region that differ between two pictures.
int Differing(const Picture& a, const Picture& b, const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) n += !Near(a.At(x, y), b.At(x, y), 12);
    return n;
}

class EditorByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is not installed";
        // A screen of its own at the size a map maker's has, whatever display the test was given.
        ASSERT_TRUE(xvfb.Start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}));
        ASSERT_TRUE(xvfb.WaitForOutput("\n", std::chrono::seconds(30))) << "Xvfb did not start";
        std::string number = xvfb.Output();
        display = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display.c_str(), 1);
        testsupport::LinkEditorRunData(folder.Path());
    }

    void TearDown() override {
        if (editor.Running()) {
            editor.Signal(SIGTERM);
            editor.Wait(std::chrono::seconds(30));
        }
        xvfb.Signal(SIGTERM);
        xvfb.Wait(std::chrono::seconds(10));
    }

    void StartEditor() {
        testsupport::ChildOptions options;
        options.unsetEnv = {"SDL_VIDEODRIVER", "ORU_DEV_EDITOR_SCRIPT"};
        options.setEnv = {{"DISPLAY", display},
                          {"ORU_HEADLESS", "0"},
                          {"ORU_DIALOG_DEFAULTS", "0"},
                          {"ORU_DATA", folder / "data"},
                          {"XDG_CONFIG_HOME", folder / "config"},
                          {"XDG_RUNTIME_DIR", folder / "runtime"},
                          {"ORU_TRACE_STATUS", "1"},
                          {"ORU_TRACE_CONTROLS", "1"},
                          // The file dialogs keep their settings in memory, not in a desktop's store.
                          {"GSETTINGS_BACKEND", "memory"}};
        std::filesystem::create_directories(folder / "runtime");
        std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
        ASSERT_TRUE(editor.Start(ORU_EDITOR_EXE, {}, options));
    }

    // ---- waiting

    // Waits until the test answers, at most seconds; false when it never does.
    static bool Until(const std::function<bool()>& ok, int seconds = 30) {
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ok();
    }

    std::string Errors() { return editor.Errors(); }

    // The last text a status pane was given, "" when none yet.
    std::string Pane(int pane) {
        std::string err = Errors(), key = "status " + std::to_string(pane) + " \"";
        size_t at = err.rfind("\n" + key);
        if (at == std::string::npos) return err.rfind(key, 0) == 0 ? "?" : "";
        size_t start = at + 1 + key.size(), end = err.find('"', start);
        return end == std::string::npos ? "" : err.substr(start, end - start);
    }
    // A camera pane's number ("Y=64.00" -> 64).
    double Number(int pane) {
        std::string text = Pane(pane);
        size_t eq = text.find('=');
        return eq == std::string::npos ? NAN : atof(text.c_str() + eq + 1);
    }

    // Where a control shows (ORU_TRACE_CONTROLS), by its template and id; empty when it does not.
    Rect Control(int templateId, int id) {
        std::string err = Errors(), key = "control " + std::to_string(templateId) + " " + std::to_string(id) + " ";
        size_t at = err.rfind("\n" + key);
        Rect r;
        if (at == std::string::npos) return r;
        std::string rest = err.substr(at + 1 + key.size(), err.find('\n', at + 1) - at - 1 - key.size());
        if (sscanf(rest.c_str(), "%d %d %d %d", &r.left, &r.top, &r.right, &r.bottom) != 4) return Rect{};
        return r;
    }
    Rect WaitControl(int templateId, int id) {
        Rect r;
        Until([&] { return !(r = Control(templateId, id)).Empty(); });
        return r;
    }

    // ---- the X side

    bool X(const std::vector<std::string>& args) { return RunProgram("xdotool", args).exitCode == 0; }

    std::set<std::string> VisibleWindows() {
        std::set<std::string> ids;
        std::istringstream lines(RunProgram("xdotool", {"search", "--onlyvisible", "--name", ""}).out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ids.insert(line);
        return ids;
    }
    // A top-level window that was not showing before, once it shows.
    std::string NewWindow(const std::set<std::string>& before) {
        std::string found;
        Until([&] {
            for (const std::string& id : VisibleWindows())
                if (!before.count(id) && RunProgram("xdotool", {"getwindowname", id}).out.size() > 1) found = id;
            return !found.empty();
        });
        return found;
    }
    bool Gone(const std::string& id) {
        return Until([&] { return !VisibleWindows().count(id); });
    }
    // The names of the windows showing, for a failure's message.
    std::string Shown() {
        std::string names;
        for (const std::string& id : VisibleWindows()) names += " [" + WindowName(id) + "]";
        return names;
    }
    std::string WindowName(const std::string& id) {
        std::string name = RunProgram("xdotool", {"getwindowname", id}).out;
        return name.substr(0, name.find('\n'));
    }
    Rect Geometry(const std::string& id) {
        std::string out = RunProgram("xdotool", {"getwindowgeometry", "--shell", id}).out;
        std::smatch m;
        int v[4] = {-1, -1, -1, -1};
        const char* keys[4] = {"X", "Y", "WIDTH", "HEIGHT"};
        for (int i = 0; i < 4; i++)
            if (std::regex_search(out, m, std::regex(std::string("\\b") + keys[i] + "=(-?\\d+)")))
                v[i] = std::stoi(m[1]);
        return Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    }

    // Keys typed into a window: with no window manager, the test gives it the keyboard as a click would.
    void Keys(const std::string& into, const std::vector<std::string>& keys) {
        ASSERT_TRUE(X({"windowfocus", "--sync", into}));
        std::vector<std::string> args = {"key", "--delay", "80"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_TRUE(X(args));
    }
    void Type(const std::string& into, const std::string& text) {
        ASSERT_TRUE(X({"windowfocus", "--sync", into}));
        ASSERT_TRUE(X({"type", "--delay", "60", text}));
    }
    // The top-level window under a point of the screen: the smallest shown
    // window holding it (a tool window or a sheet over the main window).
    std::string WindowAt(int x, int y) {
        std::string best;
        long bestArea = 0;
        for (const std::string& id : VisibleWindows()) {
            Rect r = Geometry(id);
            long area = (long)r.Width() * r.Height();
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom || area <= 0) continue;
            if (best.empty() || area < bestArea) best = id, bestArea = area;
        }
        return best;
    }
    // A click in a window of its own: with no window manager, the test gives
    // it the keyboard first, as a click under one would.
    void ClickIn(int x, int y) {
        std::string id = WindowAt(x, y);
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(X({"windowfocus", "--sync", id}));
        Click(x, y);
    }
    // Every click gives the window under it the keyboard first, as a desktop's window manager does.
    void Click(int x, int y, int button = 1) {
        std::string id = WindowAt(x, y);
        if (!id.empty()) {
            ASSERT_TRUE(X({"windowfocus", "--sync", id}));
        }
        ASSERT_TRUE(X({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)}));
    }

    // A file dialog answered by typing the whole path and Enter, until the
    // file is written. The dialog's completion of a typed path may take an
    // Enter for itself (choosing among folders that begin alike): Enter is
    // pressed again while the dialog still shows.
    bool AnswerFileDialog(const std::string& dialog, const std::string& path, int seconds = 30) {
        if (!X({"windowfocus", "--sync", dialog}) || !X({"key", "--delay", "80", "ctrl+a"}) ||
            !X({"type", "--delay", "60", path}))
            return false;
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (VisibleWindows().count(dialog) && X({"windowfocus", "--sync", dialog})) X({"key", "Return"});
            if (Until([&] { return std::filesystem::exists(path); }, 5)) return true;
        }
        return std::filesystem::exists(path);
    }

    // A key held down until the test answers (a camera pane moved), then let go.
    bool Hold(const std::string& into, const std::string& key, const std::function<bool()>& until) {
        if (!X({"windowfocus", "--sync", into}) || !X({"keydown", key})) return false;
        bool ok = Until(until, 20);
        X({"keyup", key});
        return ok;
    }

    bool Grab(Picture* p) {
        std::string shot = folder / "screen.ppm";
        if (RunProgram("import", {"-window", "root", "-depth", "8", shot}).exitCode != 0) return false;
        FILE* f = fopen(shot.c_str(), "rb");
        if (!f) return false;
        int maximum = 0;
        bool ok = fscanf(f, "P6 %d %d %d", &p->width, &p->height, &maximum) == 3 && maximum == 255 && fgetc(f) != EOF;
        std::vector<uint8_t> rgb(ok ? (size_t)p->width * p->height * 3 : 0);
        ok = ok && fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
        fclose(f);
        p->pixels.clear();
        for (size_t i = 0; ok && i + 2 < rgb.size(); i += 3)
            p->pixels.push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
        return ok;
    }
    // The screen once a region differs from before by more than some pixels.
    bool Changes(const Picture& before, const Rect& region, int atLeast, Picture* after) {
        return Until([&] { return Grab(after) && Differing(before, *after, region) >= atLeast; }, 20);
    }

    testsupport::TempFolder folder{"byhand"};
    testsupport::Child xvfb, editor;
    std::string display, main;
};

// The toolbar's buttons: 24 pixels wide, separators 8, from a margin of 2
// (the editor's 36 entries). The centre of entry index, from the bar's corner.
int ToolbarX(int index) {
    const bool separator[36] = {1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0,
                                0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0};
    int x = 2;
    for (int i = 0; i < index; i++) x += separator[i] ? 8 : 24;
    return x + 12;
}
constexpr int kHeightBrushEntry = 18, kTexturesEntry = 19, kObjectsEntry = 20;
constexpr int kToolbar = 136, kView = 3, kObjectTool = 189, kObjectList = 32816, kRandomRotation = 1170;
constexpr int kHeightBrush = 364, kRaiseButton = 1287, kTextureTool = 190, kSecondTexture = 1027;
constexpr int kSelectButton = 1046, kGamePage = 257, kTeamBox = 1095, kLevelField = 1091, kLighting = 318;
constexpr int kAddLight = 1016, kLightingOk = 1;

TEST_F(EditorByHand, AMapMakerMakesAPlayableMapWithTheMouseAndTheKeyboard) {
    StartEditor();
    // 1. The frame takes the work area (the whole screen: nothing reserves a part).
    ASSERT_TRUE(Until([&] { return Pane(1) == "64 x 64"; }, 90)) << Errors();
    ASSERT_TRUE(Until([&] {
        std::string out = RunProgram("xdotool", {"search", "--onlyvisible", "--name", " V1\\.0 "}).out;
        main = out.substr(0, out.find('\n'));
        return !main.empty();
    })) << Errors();
    Rect frame;
    EXPECT_TRUE(Until([&] {
        frame = Geometry(main);
        return frame.left == 0 && frame.top == 0 && frame.right == 1280 && frame.bottom == 1024;
    })) << frame.left
        << "," << frame.top << " " << frame.right << "," << frame.bottom;
    const Rect bar = WaitControl(0, kToolbar);
    ASSERT_FALSE(bar.Empty()) << Errors();
    // Alt+F opens the File pop-up below the bar; Escape shuts it.
    const Rect popup{0, bar.top, 300, bar.top + 400};
    Picture closed, open, shut;
    ASSERT_TRUE(Grab(&closed));
    Keys(main, {"alt+f"});
    ASSERT_TRUE(Changes(closed, popup, 2000, &open)) << "the File pop-up did not open";
    Keys(main, {"Escape"});
    // Over the toolbar's left buttons, which stand still while the view moves.
    const Rect buttons{2, bar.top + 3, 200, bar.bottom - 3};
    EXPECT_GT(Differing(closed, open, buttons), 500) << "the pop-up opened elsewhere";
    EXPECT_TRUE(Until([&] { return Grab(&shut) && Differing(closed, shut, buttons) < 30; }))
        << "the File pop-up did not shut";

    // 2. File > New by Alt+F, N; the size dialog answered by keys: 128 x 128.
    std::set<std::string> before = VisibleWindows();
    Keys(main, {"alt+f", "n"});
    std::string sizeDialog = NewWindow(before);
    ASSERT_FALSE(sizeDialog.empty()) << "no size dialog\n" << Errors();
    Type(sizeDialog, "byhand");
    Keys(sizeDialog, {"Tab", "Down", "Down", "Tab", "Down", "Down", "Tab", "Return"});
    EXPECT_TRUE(Gone(sizeDialog));
    ASSERT_TRUE(Until([&] { return Pane(1) == "128 x 128"; })) << Errors();
    EXPECT_NE(WindowName(main).find("byhand.lxt"), std::string::npos) << WindowName(main);

    // 3. The camera from the view: a middle click gives it the keyboard.
    const Rect view = WaitControl(0, kView);
    ASSERT_FALSE(view.Empty()) << Errors();
    Click(view.X(), view.Y(), 2);
    ASSERT_TRUE(Until([&] { return Pane(6) == "Y=90.00" && !std::isnan(Number(4)); }));
    const Rect middle{view.left + view.Width() / 4, view.top + view.Height() / 4, view.right - view.Width() / 4,
                      view.bottom - view.Height() / 4};
    Picture a, b;
    ASSERT_TRUE(Grab(&a));
    double y0 = Number(4);
    EXPECT_TRUE(Hold(main, "Up", [&] { return Number(4) > y0 + 3; })) << "Y stayed " << Pane(4);
    EXPECT_TRUE(Changes(a, middle, 500, &b)) << "the view did not change with Up";
    double z0 = Number(5);
    EXPECT_TRUE(Hold(main, "Page_Up", [&] { return Number(5) > z0 + 3; })) << "Z stayed " << Pane(5);
    EXPECT_TRUE(Changes(b, middle, 500, &a)) << "the view did not change with Page Up";
    // A middle drag turns the camera by the pointer's movement.
    std::string yaw0 = Pane(6), pitch0 = Pane(7);
    ASSERT_TRUE(X({"mousemove", std::to_string(view.X()), std::to_string(view.Y()), "mousedown", "2"}));
    bool turned = Until(
        [&] {
            X({"mousemove_relative", "--", "15", "10"});
            return Pane(6) != yaw0 && Pane(7) != pitch0;
        },
        20);
    X({"mouseup", "2"});
    EXPECT_TRUE(turned) << Pane(6) << " " << Pane(7);
    EXPECT_TRUE(Changes(a, middle, 500, &b)) << "the view did not change with a middle drag";
    // Space held with the pointer moving does the same.
    yaw0 = Pane(6);
    ASSERT_TRUE(X({"windowfocus", "--sync", main}));
    ASSERT_TRUE(X({"mousemove", std::to_string(view.X()), std::to_string(view.Y()), "keydown", "space"}));
    turned = Until(
        [&] {
            X({"mousemove_relative", "--", "-15", "-5"});
            return Pane(6) != yaw0;
        },
        20);
    X({"keyup", "space"});
    EXPECT_TRUE(turned) << Pane(6);
    EXPECT_TRUE(Changes(b, middle, 500, &a)) << "the view did not change with Space";
    Keys(main, {"End"});
    EXPECT_TRUE(Until([&] { return Pane(5) == "Z=20.00"; })) << Pane(5);

    // 4. A height-brush stroke, then a wheel notch and another stroke: the
    // ground under the brush changes each time.
    // A tool's button shows pressed once the mode is taken.
    auto chooseTool = [&](int entry) {
        const int x = bar.left + ToolbarX(entry);
        const Rect button{x - 10, bar.top + 4, x + 10, bar.top + 24};
        Picture before, after;
        ASSERT_TRUE(Grab(&before));
        Click(x, bar.top + 14);
        ASSERT_TRUE(Changes(before, button, 20, &after)) << "toolbar entry " << entry << " was not pressed";
    };
    chooseTool(kHeightBrushEntry);
    // Raise, the brush's first mode (whatever its words say).
    const Rect raise = WaitControl(kHeightBrush, kRaiseButton);
    ASSERT_FALSE(raise.Empty()) << Errors();
    ClickIn(raise.X(), raise.Y());
    const int sx = view.X(), sy = view.top + view.Height() * 2 / 3;
    const Rect brush{sx - 60, sy - 60, sx + 60, sy + 60};
    ASSERT_TRUE(X({"windowfocus", "--sync", main}));
    ASSERT_TRUE(X({"mousemove", std::to_string(sx), std::to_string(sy)}));
    ASSERT_TRUE(Grab(&a));
    // The button held down while the pointer wanders about the place, until the ground rises.
    ASSERT_TRUE(X({"mousedown", "1"}));
    int step = 4;
    bool raised = Until(
        [&] {
            X({"mousemove_relative", "--", std::to_string(step), "0"});
            step = -step;
            return Grab(&b) && Differing(a, b, brush) >= 40;
        },
        20);
    X({"mouseup", "1"});
    EXPECT_TRUE(raised) << "the brush raised nothing that shows";
    // One notch of the wheel raises the ground under the brush again.
    ASSERT_TRUE(Grab(&a));
    Click(sx, sy, 4);
    EXPECT_TRUE(Changes(a, brush, 40, &b)) << "the wheel changed nothing that shows";

    // Texture painting with the tool's second texture: pixels change where
    // painted and not far from it.
    chooseTool(kTexturesEntry);
    const Rect swatch = WaitControl(kTextureTool, kSecondTexture);
    ASSERT_FALSE(swatch.Empty()) << Errors();
    ClickIn(swatch.X(), swatch.Y());
    const int px = view.left + view.Width() / 4, py = view.top + view.Height() / 2;
    ASSERT_TRUE(X({"windowfocus", "--sync", main}));
    ASSERT_TRUE(X({"mousemove", std::to_string(px), std::to_string(py)}));
    ASSERT_TRUE(Grab(&a));
    Click(px, py);
    EXPECT_TRUE(Changes(a, Rect{px - 20, py - 20, px + 20, py + 20}, 30, &b)) << "nothing painted";
    EXPECT_LT(Differing(a, b, Rect{view.right - 120, view.top + 20, view.right - 20, view.top + 120}), 30);

    // 5. Two units from the object tool: its list's first type, Random
    // Rotation cleared, one wheel notch between the placements.
    chooseTool(kObjectsEntry);
    const Rect list = WaitControl(kObjectTool, kObjectList);
    ASSERT_FALSE(list.Empty()) << Errors();
    // The fourth type of the list (a unit: the first are buildings), chosen by keys.
    ClickIn(list.left + 20, list.top + 8);
    Keys(WindowAt(list.left + 20, list.top + 8), {"Down", "Down", "Down"});
    const Rect random = WaitControl(kObjectTool, kRandomRotation);
    ASSERT_FALSE(random.Empty());
    Picture tool;
    ASSERT_TRUE(Grab(&tool));
    // A checked box shows the toolkit's blue in its square.
    auto checked = [&](const Picture& p) {
        int blue = 0;
        for (int x = random.left; x < random.left + 16; x++)
            for (int y = random.top; y < random.bottom; y++) {
                uint32_t c = p.At(x, y);
                blue += Channel(c, 2) > 150 && Channel(c, 0) < 120;
            }
        return blue > 10;
    };
    if (checked(tool)) {
        Click(random.left + 6, random.Y());
        EXPECT_TRUE(Until([&] { return Grab(&tool) && !checked(tool); })) << "Random Rotation stays checked";
    }
    // Both left of the view's middle: the tool window floats over its right part.
    const int ux1 = view.left + view.Width() / 5, uy1 = view.Y(), ux2 = view.X(), uy2 = view.Y();
    Click(ux1, uy1);
    Click(ux2, uy2, 4);
    Click(ux2, uy2);

    // 6. Select mode; a click selects the first unit, a right click opens
    // Edit Properties clear of the toolbar: team 2, level 5, shut by Escape.
    Rect select = WaitControl(kObjectTool, kSelectButton);
    Click(select.left + 6, select.Y());
    Click(ux1, uy1);
    before = VisibleWindows();
    Click(ux1, uy1, 3);
    std::string sheet = NewWindow(before);
    ASSERT_FALSE(sheet.empty()) << "no Edit Properties sheet\n" << Errors();
    Rect sheetAt = Geometry(sheet);
    EXPECT_GE(sheetAt.top, bar.bottom) << "the sheet covers the toolbar";
    const Rect team = WaitControl(kGamePage, kTeamBox), level = WaitControl(kGamePage, kLevelField);
    ASSERT_FALSE(team.Empty() || level.Empty()) << Errors();
    // The Team box opened by a click and shut again by Escape, then team 2
    // (the third line) chosen by keys; the Level field clicked and 5 typed.
    Picture sheetShown, listShown;
    ASSERT_TRUE(Grab(&sheetShown));
    ClickIn(team.X(), team.Y());
    const Rect around{team.left, team.bottom, team.right, team.bottom + 60};
    ASSERT_TRUE(Changes(sheetShown, around, 100, &listShown)) << "the Team box did not open";
    ASSERT_TRUE(X({"key", "Escape"}));
    // Up to the first line (team 0) whatever the unit's team was, then down to team 2.
    std::vector<std::string> toTeam2(16, "Up");
    toTeam2.insert(toTeam2.end(), {"Down", "Down"});
    Keys(sheet, toTeam2);
    ClickIn(level.X(), level.Y());
    Keys(sheet, {"ctrl+a"});
    Type(sheet, "5");
    Keys(sheet, {"Escape"});
    EXPECT_TRUE(Gone(sheet)) << "Escape did not shut the sheet";

    // 7. Edit Lighting from the menu; Add Light and OK where the window shows them.
    before = VisibleWindows();
    Keys(main, {"alt+f", "h"});
    std::string lighting = NewWindow(before);
    ASSERT_FALSE(lighting.empty()) << "no Lighting window\n" << Errors();
    const Rect add = WaitControl(kLighting, kAddLight), ok = WaitControl(kLighting, kLightingOk);
    ASSERT_FALSE(add.Empty() || ok.Empty()) << Errors();
    Rect screen{0, 0, 1280, 1024};
    EXPECT_TRUE(add.left >= 0 && add.bottom <= screen.bottom && ok.right <= screen.right && ok.bottom <= screen.bottom);
    Click(add.X(), add.Y());
    Click(ok.X(), ok.Y());
    EXPECT_TRUE(Gone(lighting));

    // 8. Save As and Export through their dialogs, the names typed.
    const std::string source = folder / "byhand.lxt", exported = folder / "byhand.bms";
    before = VisibleWindows();
    Keys(main, {"alt+f", "a"});
    std::string save = NewWindow(before);
    ASSERT_FALSE(save.empty()) << "no Save As dialog\n" << Errors();
    EXPECT_TRUE(AnswerFileDialog(save, source)) << Shown() << "\n" << Errors();
    before = VisibleWindows();
    Keys(main, {"alt+t", "e"});
    std::string exportDialog = NewWindow(before);
    ASSERT_FALSE(exportDialog.empty()) << "no Export dialog\n" << Errors();
    EXPECT_TRUE(AnswerFileDialog(exportDialog, exported, 60)) << Shown() << "\n" << Errors();

    editor.Signal(SIGTERM);
    ChildResult end = editor.Wait(std::chrono::seconds(60));
    EXPECT_FALSE(end.timedOut);

    // 9. What was made: the source keeps the level, both teams, the light and
    // the two rotations a quarter turn apart; simrun plays the export.
    std::ifstream in(source);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_NE(text.find("level 5\n"), std::string::npos) << text.substr(0, 4000);
    EXPECT_NE(text.find("team 2\n"), std::string::npos);
    EXPECT_NE(text.find("begin light\n"), std::string::npos);
    std::vector<double> yaws;
    std::regex rotation("\\brotation ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)");
    std::string objects = text.substr(std::min(text.size(), text.find("begin objectlist")));
    for (std::sregex_iterator it(objects.begin(), objects.end(), rotation), e; it != e; ++it)
        yaws.push_back(atof((*it)[3].str().c_str()));
    ASSERT_EQ(yaws.size(), 2u) << objects;
    double turn = std::fmod(std::fabs(yaws[1] - yaws[0]), 360.0);
    EXPECT_NEAR(std::min(turn, 360.0 - turn), 90.0, 0.5) << yaws[0] << " " << yaws[1];
    ChildResult played = RunProgram(
        ORU_SIMRUN_EXE, {"--data", folder / "data", "--map", exported, "--frames", "1", "--list-objects-at", "1"});
    EXPECT_EQ(played.exitCode, 0) << played.err;
    // The listing is on standard error.
    EXPECT_EQ(testsupport::Occurrences(played.err, "object "), 2u) << played.err;
    // The unit given team 2 in the sheet, and only it.
    EXPECT_EQ(testsupport::Occurrences(played.err, " team=2 "), 1u) << played.err;
}

}  // namespace
