// Views: the record a frame of the 3D world is drawn from and the mouse picks
// through: a viewport, a projection, a view matrix from a position and three
// angles, and the six frustum planes. Engine world axes are x forward (depth),
// y left and z up; Direct3D's view space is x right, y up, z forward.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3dx.h"

struct Camera;

constexpr int VIEW_PLANES = 6;  // plane 0 is the near plane
constexpr int VIEW_CORNERS = 8;

struct View {
    int32_t x, y, width, height;  // pixels
    float fieldOfView;            // degrees, vertical
    float nearPlane, farPlane;
    float position[4];
    uint32_t angleZ, angleY, angleX;
    // World to view in engine axes (matrix-module layout, column vectors):
    // row 0 gives depth, rows 1 and 2 the screen axes left and up.
    float engineView[16];
    D3DMATRIX d3dView, inverseD3DView;
    // The projection transposed, its columns taken as z, -x, y, w: applied
    // to an engine view-space point (depth, left, up, 1) it gives clip space.
    float engineProjection[16];
    D3DMATRIX projection;               // left-handed, depth 0..1
    D3DXPLANE planes[VIEW_PLANES];      // normals point out of the frustum
    D3DXVECTOR3 corners[VIEW_CORNERS];  // near (-1,-1) (1,-1) (-1,1) (1,1), then far
    D3DVIEWPORT8 viewport;
};

// Zeroes the view, then perspective from the camera's fov and clip distances
// and the view from its position and rotations.
void view_InitFromCamera(View* view, int32_t x, int32_t y, int32_t width, int32_t height, const Camera* camera);
void view_SetPerspective(View* view, int32_t x, int32_t y, int32_t width, int32_t height, float fieldOfView,
                         float nearPlane, float farPlane);
// 128 units wide and 128 x height / width high.
void view_SetOrthographic(View* view, int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane,
                          float farPlane);
// Builds the view matrices and the frustum; the projection must be set first.
// The position is read as x, y, z (a fourth word, where a caller keeps one,
// is not read: the view's own is 1).
void view_SetViewFromAngles(View* view, const float* position, uint32_t angleZ, uint32_t angleY, uint32_t angleX);
// The point in engine view space (depth, left, up, 1).
void view_TransformPoint(const View* view, float out[4], const float point[3]);
// out = (x, y, depth), x and y relative to the viewport's corner: true when
// the point lies between the clip distances (near included, far not) and on
// the viewport. Behind or beyond, out is (0, 0, depth).
bool view_ProjectToScreen(const View* view, float out[3], const float point[3]);
// The ray through a viewport pixel in engine world axes: origin the view's
// position, direction of length 1 (w = 1 in both).
void view_GetPickRay(const View* view, float screenX, float screenY, float origin[4], float direction[4]);
// False when a frustum plane has the whole sphere outside; depth (may be
// null) gets the centre's distance in front of the near plane.
// The world to pixel matrix of the view, row-major for column vectors: for a
// world point p, (M p) divided by its fourth component gives the pixel column
// and row from the viewport's top left corner of the screen, and the depth.
void view_WorldToScreen(const View* view, double out[16]);
bool view_SphereInFrustum(const View* view, const float centre[3], float radius, float* depth);
