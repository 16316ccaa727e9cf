// The Diplomatic Table as the display shows it: the editor opens dialog 311
// on an X server, the test takes the dialog's picture and reads the colour
// at the centre of each of the grid's 256 cells, then clicks one cell with
// the mouse and sees it change.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

constexpr uint32_t kYellow = 0xFFFF00, kRed = 0xFF0000, kGreen = 0x00FF00;

// A binary PPM (P6, 8-bit), rows from the top as the format always has them.
bool ReadPpm(const std::string& path, testsupport::Picture* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
        return false;
    in.get();
    std::vector<uint8_t> rgb((size_t)width * (size_t)height * 3);
    if (!in.read((char*)rgb.data(), (std::streamsize)rgb.size())) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize((size_t)width * (size_t)height);
    for (size_t i = 0; i < out->pixels.size(); i++)
        out->pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    return true;
}

bool IsCellColour(uint32_t p) {
    return testsupport::ColourNear(p, kYellow, 2) || testsupport::ColourNear(p, kRed, 2) ||
           testsupport::ColourNear(p, kGreen, 2);
}

TEST(EditorDiplomacyX, TheGridShowsTheDefaultTableInItsColours) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    testsupport::TempFolder folder{"diplomacyx"};
    namespace fs = std::filesystem;
    testsupport::MakeEditorData(folder.Path());
    const std::string script = folder / "script.txt";
    std::ofstream(script) << "title\ncommand 32826\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(folder.Path(), folder / "data", script, false, false);
    testsupport::Child editor;
    ASSERT_TRUE(editor.Start(ORU_EDITOR_EXE, {}, options));
    ASSERT_TRUE(editor.WaitForErrors("text title", std::chrono::seconds(60))) << editor.Errors();

    // The dialog by its caption (text 1488 of the demo texts), once its grid is drawn.
    const std::string png = folder / "grid.png", shot = folder / "grid.ppm";
    std::string window;
    auto grab = [&](testsupport::Picture* p) {
        return testsupport::RunProgram("import", {"-window", window, png}).exitCode == 0 &&
               testsupport::RunProgram("convert", {png, "-depth", "8", shot}).exitCode == 0 && ReadPpm(shot, p);
    };
    testsupport::Picture p;
    int left = 0, top = 0, right = -1, bottom = -1;
    for (int attempt = 0; attempt < 60 && right < 0; attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        testsupport::ChildResult found = testsupport::RunProgram("xdotool", {"search", "--name", "^Teams$"});
        window = found.out.substr(0, found.out.find('\n'));
        if (found.exitCode != 0 || window.empty() || !grab(&p)) continue;
        // The cells' bounds: every pixel in one of the three colours.
        left = p.width, top = p.height;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                if (IsCellColour(p.At(x, y))) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x), bottom = std::max(bottom, y);
                }
    }
    if (right < 0) {
        editor.Signal(SIGTERM);
        editor.Wait(std::chrono::seconds(30));
        FAIL() << "no grid drawn\n" << editor.Errors();
    }

    // Cells are inset by a pixel on each side: the pitch is the span plus that inset, over 16.
    const double pitchX = (right - left + 3) / 16.0, pitchY = (bottom - top + 3) / 16.0;
    auto centre = [&](int r, int c) {
        return std::pair<int, int>{left - 1 + (int)(pitchX * (c + 0.5)), top - 1 + (int)(pitchY * (r + 0.5))};
    };
    auto wrongCells = [&](const testsupport::Picture& picture, int changedRow, int changedColumn) {
        std::string wrong;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) {
                auto [x, y] = centre(r, c);
                uint32_t expected = r == c ? kGreen : (r == 0 || c == 0) ? kYellow : kRed;
                if (r == changedRow && c == changedColumn) expected = kRed;  // neutral became hostile
                uint32_t seen = 0;
                if (!testsupport::ColourAt(picture, x, y, &seen) || !testsupport::ColourNear(seen, expected, 2))
                    wrong += " " + std::to_string(r) + "," + std::to_string(c);
            }
        return wrong;
    };
    EXPECT_GT(pitchX, 4.0);
    EXPECT_GT(pitchY, 4.0);
    EXPECT_EQ(wrongCells(p, -1, -1), "");

    // A click at the centre of cell (0, 5) makes it hostile, drawn red.
    auto [cx, cy] = centre(0, 5);
    testsupport::RunProgram("xdotool",
                            {"mousemove", "--window", window, std::to_string(cx), std::to_string(cy), "click", "1"});
    std::string after = "not grabbed";
    for (int attempt = 0; attempt < 20 && !after.empty(); attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        testsupport::Picture clicked;
        if (grab(&clicked)) after = wrongCells(clicked, 0, 5);
    }
    EXPECT_EQ(after, "");
    editor.Signal(SIGTERM);
    testsupport::ChildResult ended = editor.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(ended.timedOut);
}

}  // namespace
