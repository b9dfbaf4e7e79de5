/*
 * Builds the two-location world and tears it down: SetUpWorld reseeds the global generator,
 * creates the section manager and the world, builds one map at x 0 and one at x 32, and loads an
 * identity camera with a shrunken projection. TearDown unhooks the primitive trace before the base
 * teardown and drops the maps after it.
 */
#include "TerrainSceneSupport.h"

#include "core/math/CMatrix.h"
#include "core/names/CRandom.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

void TwoLocationTest::SetUpWorld(unsigned long seed)
{
    ObjectTest::SetUp();
    GlobalRandom.Seed(seed);
    // Seed alone does not clear the draw counter, so it is zeroed here; otherwise the same seed
    // could give different draws after earlier tests.
    GlobalRandom.counter = 0; // draws made by earlier tests must not shift this one
    GObject::Create(GSectionMgr::ClassId, HGOBJECT(0), nullptr);
    GmvWorld::Create();
    for (float x : {0.0f, 32.0f}) {
        maps.emplace_back(new TestMap(9, 9, 4, CVector(x, 0.0f, 0.0f)));
        maps.back()->Build();
    }
    CMatrix camera, projection;
    camera.SetIdentity();
    projection.SetIdentity();
    // Scaling each axis by 0.001 shrinks every placed point far inside the view volume, so nothing
    // the tests place is culled.
    projection.m0 = projection.m5 = projection.m10 = 0.001f;
    LoadCamera(0, camera);
    LoadProjection(0, projection);
}

void TwoLocationTest::TearDown()
{
    SetPrimitiveTrace(nullptr);
    ObjectTest::TearDown();
    maps.clear();
    CGameTimer::tFrameTime = 0.0f;
}
