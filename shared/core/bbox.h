// Axis-aligned bounding boxes of point arrays.
#pragma once

struct BBox {
    float min[3];
    float max[3];
};

// Points have a stride of four floats (x, y, z and a value not read).
// Without a box to grow, out starts inverted at +-1000000 and takes every
// point; with one, that box takes the points and out is not touched.
void bbox_FromPoints(BBox* out, const float* points, int count, BBox* grow);
