#include "HostCamera.h"

#include "engine/world/GmvCamera.h"

namespace {

CVector Eye(0.0f, 0.0f, 0.0f), Focus(0.0f, 1.0f, 0.0f);

} // namespace

void SetHostCameraView(const CVector& eye, const CVector& focus)
{
    Eye = eye;
    Focus = focus;
}

// A level load destroys every object, the camera with them; the turn after it makes a new one.
// Made before the first level, a camera is destroyed by its load the same way, to no harm.
void KeepHostCamera()
{
    if (GmvCamera::pThe)
        return;
    GmvCamera* camera = GmvCamera::Create();
    if (!camera)
        return;
    camera->SetFocus(Focus);
    camera->SetEye(Eye);
}
