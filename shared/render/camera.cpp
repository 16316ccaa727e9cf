// Cameras of the renderer. Least form: the 4 x 4 matrix product only.
#include "shared/render/camera.h"

void camera_MatrixMultiply(float* out, const float* a, const float* b) {
    float result[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // A fixed order of additions, so every build gives the same bits.
            float sum = a[4 * r + 0] * b[0 + c];
            sum = sum + a[4 * r + 1] * b[4 + c];
            sum = sum + a[4 * r + 2] * b[8 + c];
            sum = sum + a[4 * r + 3] * b[12 + c];
            result[4 * r + c] = sum;
        }
    for (int i = 0; i < 16; i++) out[i] = result[i];
}
