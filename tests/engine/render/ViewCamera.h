#pragma once
// A viewport's camera and projection as a host sets them up: the look-at matrix with its x and z
// columns negated, so the camera looks along its view z and the picture of the world's left-handed
// axes (east, south, up) is not a mirror image, and the perspective with its y column negated, so
// y runs up the device's screen.
#include "core/math/CMatrix.h"
#include "core/math/CVector.h"
#include "engine/render/Camera.h"

inline void LoadViewCamera(int viewport, const CVector& eye, const CVector& target, const CVector& up,
                           float fovYRadians, float nearZ, float farZ)
{
    CMatrix camera;
    camera.LookAt(eye, target, up);
    for (int row = 0; row < 4; ++row) {
        camera.m[4 * row + 0] = -camera.m[4 * row + 0];
        camera.m[4 * row + 2] = -camera.m[4 * row + 2];
    }
    LoadCamera(viewport, camera);
    CMatrix projection;
    projection.Perspective(fovYRadians, 640.0f / 480.0f, nearZ, farZ);
    for (int row = 0; row < 4; ++row)
        projection.m[4 * row + 1] = -projection.m[4 * row + 1];
    LoadProjection(viewport, projection);
}
