// The editor's kind of frame under an X server: winshow's frame mode clears
// its OpenGL view red through the device and paints its panes from DIBs
// (mini-map green, preview blue), grabs the frame, grows it by 200 pixels
// each way and grabs again. The grabs' pixels, the rect lines beside them
// and the device's resets are checked here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/display_run.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"

namespace {

using testsupport::Region;

// The lines between "grab <file>" and the next grab (or the end).
std::string GrabSection(const std::string& errors, const std::string& file) {
    size_t at = errors.find("grab " + file + "\n");
    if (at == std::string::npos) return "";
    size_t end = errors.find("grab ", at + 1);
    return errors.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The numbers of each "<word> <a> <b>" line, in order.
std::vector<std::pair<int, int>> Pairs(const std::string& errors, const std::string& word) {
    std::vector<std::pair<int, int>> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string w;
        int a = 0, b = 0;
        if (words >> w >> a && w == word) out.push_back({a, words >> b ? b : -1});
    }
    return out;
}

TEST(WinShowFrameX, ViewAndPanesShowTheirColoursAndTheViewFollowsTheFrame) {
    testsupport::TempFolder folder{"winshowframe"};
    testsupport::DisplayRun run = testsupport::RunOnDisplay(
        ORU_WINSHOW_EXE, {"frame", folder.String()},
        {{"ORU_HEADLESS", "0"}, {"ORU_DIALOG_DEFAULTS", "0"}, {"SDL_VIDEODRIVER", "x11"}}, std::chrono::seconds(60));
    if (!run.started) GTEST_SKIP() << run.Describe();
    ASSERT_TRUE(run.Succeeded()) << run.Describe();
    const std::string& errors = run.result.err;

    // The back buffer is the view's client size, before and after; one reset
    // for the growth, none for the resize to the same size that follows.
    auto backs = Pairs(errors, "backbuffer"), views = Pairs(errors, "view");
    auto resets = Pairs(errors, "resets");
    ASSERT_EQ(backs.size(), 3u) << errors;
    ASSERT_EQ(views.size(), 3u) << errors;
    ASSERT_EQ(resets.size(), 3u) << errors;
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(backs[i], views[i]) << i;
    EXPECT_EQ(views[1].first, views[0].first + 200);
    EXPECT_EQ(views[1].second, views[0].second + 200);
    EXPECT_EQ(resets[0].first, 0);
    EXPECT_EQ(resets[1].first, 1);
    EXPECT_EQ(resets[2].first, 1);
    // The mini-map's picture came back from the view's device: the render
    // target's green, its alpha included, read off the card.
    EXPECT_NE(errors.find("minimap rendered FF00FF00\n"), std::string::npos) << errors;

    struct Pane {
        const char* name;
        uint32_t colour;
    };
    const Pane panes[] = {{"view", 0xFF0000}, {"minimap", 0x00FF00}, {"preview", 0x0000FF}};
    Region viewBefore;
    for (const char* file : {"before.tga", "after.tga"}) {
        SCOPED_TRACE(file);
        std::string section = GrabSection(errors, folder / file);
        ASSERT_FALSE(section.empty()) << errors;
        std::map<std::string, Region> rects = testsupport::ParseRects(section);
        for (const char* name : {"view", "minimap", "preview", "toolframe", "toolbar", "status"})
            ASSERT_TRUE(rects.count(name)) << name << " has no rect line:\n" << section;
        testsupport::Picture picture;
        ASSERT_TRUE(testsupport::ReadPicture(folder / file, &picture));

        // Each line matches its window: the panes where the frame put them, the
        // view at its client size, the bars across the frame's client width.
        EXPECT_EQ(rects["minimap"], (Region{4, 37, 154, 154}));
        EXPECT_EQ(rects["preview"], (Region{4, 199, 154, 154}));
        const auto& size = views[file == std::string("before.tga") ? 0 : 1];
        EXPECT_EQ(rects["view"].w, size.first);
        EXPECT_EQ(rects["view"].h, size.second);
        // A tool frame is laid out in its dialog's units (160 x 100), shown at
        // the font in use: never smaller than that many pixels, and its
        // dialog's button where the dialog put it (4, 4; 60 wide) at the same
        // scale.
        const Region tool = rects["toolframe"];
        EXPECT_GE(tool.w, 160);
        EXPECT_GE(tool.h, 100);
        const double sx = tool.w / 160.0, sy = tool.h / 100.0;
        ASSERT_TRUE(rects.count("raise")) << section;
        const Region raise = rects["raise"];
        EXPECT_NEAR(raise.x, tool.x + 4 * sx, 1.5);
        EXPECT_NEAR(raise.y, tool.y + 4 * sy, 1.5);
        EXPECT_NEAR(raise.w, 60 * sx, 1.5);
        EXPECT_EQ(rects["toolbar"].w, picture.width);
        EXPECT_EQ(rects["status"].w, picture.width);
        EXPECT_EQ(rects["status"].y + rects["status"].h, picture.height);

        for (const Pane& pane : panes) {
            const Region r = rects[pane.name];
            uint32_t centre = 0;
            ASSERT_TRUE(testsupport::ColourAt(picture, r.x + r.w / 2, r.y + r.h / 2, &centre)) << pane.name;
            EXPECT_TRUE(testsupport::ColourNear(centre, pane.colour, 8))
                << pane.name << " shows " << std::hex << centre << " at its centre";
            if (std::string(pane.name) != "view") {
                // A pane is its DIB's colour all over: the stretch leaves no edge.
                EXPECT_GT(testsupport::ShareNear(picture, r, pane.colour, 8), 0.99) << pane.name;
            }
        }
        if (file == std::string("before.tga")) {
            viewBefore = rects["view"];
        } else {
            // The grown part of the view is red too: right of and below where it ended.
            const Region view = rects["view"];
            Region right{viewBefore.x + viewBefore.w, view.y + view.h / 2, 200, 40};
            Region below{view.x, viewBefore.y + viewBefore.h, 200, 200};
            EXPECT_GT(testsupport::ShareNear(picture, right, 0xFF0000, 8), 0.99);
            EXPECT_GT(testsupport::ShareNear(picture, below, 0xFF0000, 8), 0.99);
        }
    }
}

}  // namespace
