// The developers' model view (ORU_DEV_MODEL_VIEW) in the real program in an
// X window: for a unit, a building and an effect of the demo data it writes
// the box the model stays in and the slots as they start, and the window,
// read back, shows the model drawn inside the box and nothing but
// the clear colour outside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

// The view's "model <id> box ..." line, or a box of -1 when there is none.
Box BoxLine(const std::string& console, int id) {
    Box b;
    std::string head = "model " + std::to_string(id) + " box ";
    size_t at = console.find(head);
    if (at != std::string::npos) sscanf(console.c_str() + at + head.size(), "%d %d %d %d", &b.x0, &b.y0, &b.x1, &b.y1);
    return b;
}

struct ViewCase {
    const char* kind;
    int id;
    const char* firstSlot;   // the first slot line's slot (and animation)
    size_t moreColoursThan;  // inside the box
};

class OruModelView : public testsupport::XGameTest, public ::testing::WithParamInterface<ViewCase> {
protected:
    OruModelView() : XGameTest("oru_model_view") {}
};

TEST_P(OruModelView, ShowsTheModelInsideItsBoxAndPlaysItsSlots) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    const ViewCase& c = GetParam();
    std::string id = std::to_string(c.id);
    ASSERT_TRUE(StartOnX({{"ORU_DEV_MODEL_VIEW", id}})) << program;
    ASSERT_TRUE(child.WaitForErrors("model " + id + c.firstSlot, std::chrono::seconds(60))) << child.Errors();
    std::string console = child.Errors();
    Box box = BoxLine(console, c.id);
    ASSERT_LT(console.find("model " + id + " box "), console.find("model " + id + " slot ")) << console;
    ASSERT_TRUE(FindGameWindow());
    // Keep the pointer off the window: only the view is to be drawn.
    testsupport::RunProgram("xdotool", {"mousemove", "0", "0"});

    // The frame drawn as the first slot started may not be shown yet: until
    // it is, the window may still show the start-up picture, colourful inside
    // the box and with its texts outside it.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    std::set<uint32_t> inside;
    int outside = -1;
    Box stray;  // what holds the pixels outside the box, for the report
    for (int tries = 0; tries < 50 && (inside.size() <= c.moreColoursThan || outside != 0); tries++) {
        if (tries) usleep(100 * 1000);
        inside.clear();
        if (!GrabWindow(&pixels, &width, &height)) continue;
        ASSERT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height)
            << "a box inside the " << width << " x " << height << " window\n"
            << console;
        ASSERT_GT(box.x1 - box.x0, 16) << console;
        ASSERT_GT(box.y1 - box.y0, 16) << console;
        outside = 0;
        stray = {width, height, -1, -1};
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                uint32_t pixel = pixels[(size_t)y * (size_t)width + (size_t)x];
                if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) {
                    inside.insert(pixel);
                } else if (pixel) {
                    outside++;
                    stray = {std::min(stray.x0, x), std::min(stray.y0, y), std::max(stray.x1, x + 1),
                             std::max(stray.y1, y + 1)};
                }
            }
    }
    EXPECT_GT(inside.size(), c.moreColoursThan) << "drawn in the box\n" << child.Errors();
    EXPECT_EQ(outside, 0) << "pixels other than the clear colour outside the box " << box.x0 << " " << box.y0 << " "
                          << box.x1 << " " << box.y1 << ", within " << stray.x0 << " " << stray.y0 << " " << stray.x1
                          << " " << stray.y1;

    child.Signal(SIGTERM);
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(end.timedOut) << child.Errors();
    EXPECT_EQ(end.exitCode, 0) << child.Errors();
    // The view gives its model back before the model manager stops.
    EXPECT_EQ(child.Errors().find("still allocated"), std::string::npos) << child.Errors();
}

// Units and buildings are lit: shaded in many colours. Effects are unlit and
// blended (their template material), showing their texture's few colours.
INSTANTIATE_TEST_SUITE_P(DemoModels, OruModelView,
                         ::testing::Values(ViewCase{"unit", 128, " slot 0 unit_Idle ", 8},
                                           ViewCase{"building", 119, " slot 0 ", 8},
                                           ViewCase{"effect", 105, " slot 0 ", 2}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.kind); });

}  // namespace
