// Axis-aligned bounding boxes.
#include "shared/core/bbox.h"

// Widens one box, fresh or continued, by per-axis minimum and maximum.
void bbox_FromPoints(BBox* out, const float* points, int count, BBox* grow) {
    BBox* box = grow ? grow : out;
    if (!box) return;
    if (!grow) {
        for (int a = 0; a < 3; a++) {
            box->min[a] = 1000000.0f;
            box->max[a] = -1000000.0f;
        }
    }
    if (!points) return;
    for (int i = 0; i < count; i++) {
        const float* p = points + 4 * i;
        // Not else-if: the first point must set both ends of an inverted box, so x = 5 gives 5 and
        // 5.
        for (int a = 0; a < 3; a++) {
            if (p[a] < box->min[a]) box->min[a] = p[a];
            if (p[a] > box->max[a]) box->max[a] = p[a];
        }
    }
}
