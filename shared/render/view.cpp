// Views and projection (see view.h).
//
// The engine thinks in x forward, y left, z up; Direct3D's view space is x
// right, y up, z forward. The view keeps both forms of the view matrix and a
// copy of the projection rearranged for engine view-space points, so that
// culling and projecting labels need no axis shuffles per point.
#include "shared/render/view.h"

#include <cmath>
#include <cstring>

#include "shared/core/matrix.h"
#include "shared/render/camera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void view_SetViewport(View* view, int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane,
                      float farPlane) {
    view->x = x;
    view->y = y;
    view->width = width;
    view->height = height;
    view->nearPlane = nearPlane;
    view->farPlane = farPlane;
    view->viewport = {(uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
}

// Engine projection: row r, column c is projection(c', r) with the columns
// c' = z, x (negated), y, w, since engine (depth, left, up) is Direct3D (z, -x, y).
void view_StoreEngineProjection(View* view) {
    const D3DMATRIX& p = view->projection;
    for (int r = 0; r < 4; r++) {
        view->engineProjection[4 * r + 0] = p.m[2][r];
        view->engineProjection[4 * r + 1] = -p.m[0][r];
        view->engineProjection[4 * r + 2] = p.m[1][r];
        view->engineProjection[4 * r + 3] = p.m[3][r];
    }
}

/*
==================
view_BuildFrustum

The clip box's corners taken back to world space through the inverse of
view x projection; each side plane comes from three of them and is turned,
when needed, so that the frustum's middle lies behind it.
==================
*/
void view_BuildFrustum(View* view) {
    D3DXMATRIX viewProjection, inverse;
    D3DXMATRIX d3dView(view->d3dView), projection(view->projection);
    D3DXMatrixMultiply(&viewProjection, &d3dView, &projection);
    if (!D3DXMatrixInverse(&inverse, nullptr, &viewProjection)) D3DXMatrixIdentity(&inverse);
    static const float box[VIEW_CORNERS][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                               {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    D3DXVECTOR3 middle(0, 0, 0);
    for (int i = 0; i < VIEW_CORNERS; i++) {
        D3DXVECTOR3 corner(box[i][0], box[i][1], box[i][2]);
        D3DXVec3TransformCoord(&view->corners[i], &corner, &inverse);
        middle = middle + D3DXVECTOR3(view->corners[i]) * (1.0f / VIEW_CORNERS);
    }
    // Near, far, left, right, bottom, top.
    static const int sides[VIEW_PLANES][3] = {{0, 1, 2}, {4, 5, 6}, {0, 2, 4}, {1, 3, 5}, {0, 1, 4}, {2, 3, 6}};
    for (int i = 0; i < VIEW_PLANES; i++) {
        D3DXPLANE& plane = view->planes[i];
        D3DXVECTOR3 a(view->corners[sides[i][0]]), b(view->corners[sides[i][1]]), c(view->corners[sides[i][2]]);
        D3DXPlaneFromPoints(&plane, &a, &b, &c);
        if (D3DXPlaneDotCoord(&plane, &middle) > 0.0f) plane = D3DXPLANE(-plane.a, -plane.b, -plane.c, -plane.d);
    }
}

}  // namespace

void view_InitFromCamera(View* view, int32_t x, int32_t y, int32_t width, int32_t height, const Camera* camera) {
    *view = View{};
    view_SetPerspective(view, x, y, width, height, camera_GetFieldOfView(camera), camera_GetNearPlane(camera),
                        camera_GetFarPlane(camera));
    view_SetViewFromAngles(view, camera_GetPosition(camera), camera_GetRotationZ(camera), camera_GetRotationY(camera),
                           camera_GetRotationX(camera));
}

void view_SetPerspective(View* view, int32_t x, int32_t y, int32_t width, int32_t height, float fieldOfView,
                         float nearPlane, float farPlane) {
    view_SetViewport(view, x, y, width, height, nearPlane, farPlane);
    view->fieldOfView = fieldOfView;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, (float)(fieldOfView * kPi / 180.0), (float)width / (float)height, nearPlane,
                               farPlane);
    view->projection = projection;
    view_StoreEngineProjection(view);
}

void view_SetOrthographic(View* view, int32_t x, int32_t y, int32_t width, int32_t height, float nearPlane,
                          float farPlane) {
    view_SetViewport(view, x, y, width, height, nearPlane, farPlane);
    D3DXMATRIX projection;
    D3DXMatrixOrthoLH(&projection, 128.0f, 128.0f * (float)height / (float)width, nearPlane, farPlane);
    view->projection = projection;
    view_StoreEngineProjection(view);
}

/*
==================
view_SetViewFromAngles

Engine view = R x T: T moves the position to the origin and R turns the
world by the complemented angles (-a - 1), the inverse of the view's own
rotation. Direct3D's matrix takes the same rows as right (-left), up and
forward, transposed for row vectors.
==================
*/
void view_SetViewFromAngles(View* view, const float* position, uint32_t angleZ, uint32_t angleY, uint32_t angleX) {
    memcpy(view->position, position, 3 * sizeof(float));
    view->position[3] = 1.0f;
    view->angleZ = angleZ;
    view->angleY = angleY;
    view->angleX = angleX;

    float rotation[16], translation[16];
    matrix_FromAnglesXYZ(rotation, nullptr, ~angleZ, ~angleY, ~angleX);
    matrix_Identity(translation);
    translation[3] = -position[0];
    translation[7] = -position[1];
    translation[11] = -position[2];
    matrix_Multiply(view->engineView, rotation, translation);

    const float* e = view->engineView;
    const float rows[4][4] = {
        {-e[4], -e[5], -e[6], -e[7]}, {e[8], e[9], e[10], e[11]}, {e[0], e[1], e[2], e[3]}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) view->d3dView.m[c][r] = rows[r][c];
    D3DXMATRIX d3dView(view->d3dView), inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &d3dView)) D3DXMatrixIdentity(&inverse);
    view->inverseD3DView = inverse;
    view_BuildFrustum(view);
}

void view_TransformPoint(const View* view, float out[4], const float point[3]) {
    const float* e = view->engineView;
    for (int r = 0; r < 3; r++)
        out[r] = e[4 * r] * point[0] + e[4 * r + 1] * point[1] + e[4 * r + 2] * point[2] + e[4 * r + 3];
    out[3] = 1.0f;
}

bool view_ProjectToScreen(const View* view, float out[3], const float point[3]) {
    float v[4];
    view_TransformPoint(view, v, point);
    float depth = v[0];
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = depth;
    if (depth < view->nearPlane || depth >= view->farPlane) return false;
    const float* p = view->engineProjection;
    float x = p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + p[3];
    float y = p[4] * v[0] + p[5] * v[1] + p[6] * v[2] + p[7];
    float w = p[12] * v[0] + p[13] * v[1] + p[14] * v[2] + p[15];
    if (w != 1.0f) {
        x /= w;
        y /= w;
    }
    out[0] = (x + 1.0f) * (float)view->width * 0.5f;
    out[1] = (1.0f - y) * (float)view->height * 0.5f;
    return out[0] >= 0.0f && out[0] < (float)view->width && out[1] >= 0.0f && out[1] < (float)view->height;
}

/*
==================
view_GetPickRay

The pixel's direction in view space (forward, left, up), turned into the
world by the view's y and then z angle. The roll about the forward axis is
left out, as the game's cameras never roll.
==================
*/
void view_GetPickRay(const View* view, float screenX, float screenY, float origin[4], float direction[4]) {
    float g = -((2.0f * screenX / (float)view->width - 1.0f) / view->projection.m[0][0]);
    float h = -((2.0f * screenY / (float)view->height - 1.0f) / view->projection.m[1][1]);
    float length = sqrtf(1.0f + g * g + h * h);
    float local[3] = {1.0f / length, g / length, h / length};
    float turn[16];
    matrix_FromAnglesZYX(turn, nullptr, view->angleZ, view->angleY, 0);
    for (int r = 0; r < 3; r++)
        direction[r] = turn[4 * r] * local[0] + turn[4 * r + 1] * local[1] + turn[4 * r + 2] * local[2];
    direction[3] = 1.0f;
    memcpy(origin, view->position, 3 * sizeof(float));
    origin[3] = 1.0f;
}

void view_WorldToScreen(const View* view, double out[16]) {
    // Row vectors: p x view x projection gives clip space; the viewport then
    // takes x/w, y/w from -1..1 to pixels (y downward).
    double vp[4][4] = {}, m[4][4] = {};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++) s += (double)view->d3dView.m[r][k] * (double)view->projection.m[k][c];
            vp[r][c] = s;
        }
    double w = (double)view->width, h = (double)view->height;
    double x0 = (double)view->x, y0 = (double)view->y;
    // Screen = clip x S, S taking (x, y, z, w) to (x w/2 + w (x0 + w/2), -y h/2 + w (y0 + h/2), z, w).
    const double screen[4][4] = {{w / 2, 0, 0, 0}, {0, -h / 2, 0, 0}, {0, 0, 1, 0}, {x0 + w / 2, y0 + h / 2, 0, 1}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++) s += vp[r][k] * screen[k][c];
            m[r][c] = s;
        }
    // Column-vector form, row-major.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[r * 4 + c] = m[c][r];
}

bool view_SphereInFrustum(const View* view, const float centre[3], float radius, float* depth) {
    D3DXVECTOR3 c(centre[0], centre[1], centre[2]);
    for (int i = 0; i < VIEW_PLANES; i++) {
        float d = D3DXPlaneDotCoord(&view->planes[i], &c);
        if (i == 0 && depth) *depth = -d;
        if (d - radius > 0.0f) return false;
    }
    return true;
}
