#pragma once
// The host's camera object: the view of every level that places no camera of its own, so that
// what asks the engine for the camera (environmental sounds, rain, flares, the camera path)
// finds one, standing where --camera and --look-at put the view.
#include "core/math/CVector.h"

// Where the host's camera stands and what it looks at, for the cameras made from now on.
void SetHostCameraView(const CVector& eye, const CVector& focus);
// Once a main-loop turn: makes the host's camera when no camera lives (a level just loaded
// without one; a level's own camera stays in charge while it lives).
void KeepHostCamera();
