// Cameras of the renderer. Least form: only the matrix product that the
// matrix module builds its rotations with; the cameras themselves come
// with the renderer.
#pragma once

// out = a * b for 4 x 4 row-major float matrices (element 4 * row + column,
// column vectors); out may be a or b.
void camera_MatrixMultiply(float* out, const float* a, const float* b);
