// Cameras of the renderer. Least form: only the matrix product that the
// matrix module builds its rotations with; the cameras themselves come
// with the renderer.
#pragma once
#include "shared/render/services.h"  // camera_MatrixMultiply
