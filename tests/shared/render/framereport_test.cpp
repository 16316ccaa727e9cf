// The frame report's line: the words and order people and scripts read.
#include "shared/render/framereport.h"

#include <gtest/gtest.h>

#include <string>

TEST(FrameReport, TheLineNamesEveryFigureInItsOrder) {
    FrameReportFigures f = {9.94, 219, 700, 35546, 75486, 436, 219};
    char line[256];
    int n = framereport_Format(&f, line, sizeof line);
    EXPECT_EQ(std::string(line),
              "frame-report fps=9.9 draws=219 states=700 triangles=35546 vertices-sent=75486 textures=436 passes=219");
    EXPECT_EQ(n, (int)std::string(line).size());
    char small[16];
    EXPECT_EQ(framereport_Format(&f, small, sizeof small), 15);  // cut, still ended
    EXPECT_EQ(std::string(small), "frame-report fp");
    EXPECT_EQ(framereport_Format(nullptr, line, sizeof line), 0);
}
