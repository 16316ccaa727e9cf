// The editor's 3D view as a screenshot line describes it: the world-to-pixel
// matrix of the "view" line an editor script's screenshot prints.
#pragma once
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "support/picture_regions.h"

namespace testsupport {

struct ViewMatrix {
    double m[16] = {};
    // From the last screenshot's "view" line in the standard error.
    bool Read(const std::string& err) {
        std::smatch found;
        if (!std::regex_search(err, found, std::regex("view \\d+ \\d+((?: \\S+){16})\n"))) return false;
        std::istringstream values(found[1].str());
        for (double& v : m) values >> v;
        return true;
    }
    // The picture pixel of a world point, the view's rect added.
    void Pixel(const Region& view, double x, double y, double z, int* px, int* py) const {
        double w = m[12] * x + m[13] * y + m[14] * z + m[15];
        *px = view.x + (int)std::lround((m[0] * x + m[1] * y + m[2] * z + m[3]) / w);
        *py = view.y + (int)std::lround((m[4] * x + m[5] * y + m[6] * z + m[7]) / w);
    }
};

}  // namespace testsupport
