/*
 * Keeps a selection marker drawn over one object. The constructor builds the mark's own render
 * instance on the overlay viewport, and links it only for marks that are not stale. Process
 * destroys stale marks and, when no object was given through Attach, takes the parent as the
 * marked object. Each Render finds the object's ground point, projects it to the screen, and picks
 * a resource from the fog test, the distance band and the band's animation table. It hands that
 * resource to the instance only when it differs from the one in use. The destructor tells the
 * pointer, if it still has one, that the mark is going.
 */
#include "engine/frontend/GMarkSelect.h"

#include <new>

#include "engine/frontend/GmvPointer.h"
#include "engine/include/RhuTypes.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/Camera.h"
#include "engine/world/GFOWManager.h"
#include "engine/world/GmvCamera.h"
#include "engine/world/GmvWorld.h"
#include "engine/zel/CZelFile.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMarkSelect, 0x04008000, PEER_MAY_MAKE)

namespace {

const short kOverlayViewport = 7;
// Render flag the mark's instance carries, like the other markers placed by game objects.
const unsigned long kMarkRenderFlag = 8;

// A table from packed data is read only as far as its bytes go.
const rhu::CAnimTable* Table(const void* table)
{
    const rhu::CAnimTable* t = static_cast<const rhu::CAnimTable*>(table);
    if (!t)
        return nullptr;
    // Only a table whose header lies in loaded data is checked. Its Data words must lie there too,
    // 4 bytes each: a Count of 10 needs 40 bytes. A table outside loaded data is returned
    // unchecked.
    if (CZelFile::IsLoadedData(t, 4) && !CZelFile::IsLoadedData(t->Data, 4UL * t->Count))
        return nullptr;
    return t;
}

} // namespace

GMarkSelect::GMarkSelect()
{
    // Prototypes built for the editable layout stop here, and so does the destructor. For them
    // MarkRender is never constructed or destroyed.
    if (EditableEvaluation != 0)
        return;
    // A stale mark is never linked into drawing, and its first Process destroys it.
    bStale = pAttachedTo != nullptr;
    // A single pResource, when set, overrides the near band's entry.
    if (pResource)
        pResources[BAND_NEAR] = pResource;
    // Being a union member, MarkRender is not constructed automatically. It is built in place here
    // and destroyed by the explicit call at the end of the destructor.
    new (&MarkRender) CRender();
    // The overlay shows screen points: the instance draws at the ground point's projection.
    MarkRender.Attach(&ScreenPos, nullptr, nullptr, nullptr);
    MarkRender.SetSortModifier(static_cast<short>(SortModifier));
    MarkRender.SetViewport(kOverlayViewport);
    MarkRender.SetParent(this);
    MarkRender.Attach(static_cast<GEffect*>(this));
    MarkRender.SetFlags(kMarkRenderFlag, kMarkRenderFlag);
    if (!bStale)
        MarkRender.Link();
}

GMarkSelect::~GMarkSelect()
{
    if (EditableEvaluation != 0)
        return;
    // After ReleasePointer this is null, so a pointer that already let go gets no call back.
    if (pPointer)
        pPointer->RemoveFromList(this);
    // The instance's own chain holds this mark: take it off before the instance goes.
    MarkRender.Detach(this);
    MarkRender.~CRender();
}

int GMarkSelect::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "MidDistance", "float", MidDistance);
    AddEditable(cursor, "FarDistance", "float", FarDistance);
    AddEditable(cursor, "AnimPercent", "float", AnimPercent);
    AddEditable(cursor, "TableIndex", "int", TableIndex);
    AddEditable(cursor, "SortModifier", "int", SortModifier);
    AddEditable(cursor, "FOWMode", "float", FOWMode);
    AddEditable(cursor, "pResource", "CRendResource *", pResource);
    AddEditable(cursor, "pResources", "CRendResource *", pResources);
    AddEditable(cursor, "pAnimTables", "CAnimTable *", pAnimTables);
    AddEditable(cursor, "pAttachedTo", "GPosRot *", pAttachedTo);
    // The 10 must match the AddEditable calls above.
    return count + 10;
}

void GMarkSelect::Attach(GPosRot* object, GmvPointer* pointer)
{
    pAttachedTo = object;
    pPointer = pointer;
    // Parenting to the object is what makes the mark go when its object goes.
    SetParent(object);
}

bool GMarkSelect::Process()
{
    if (bStale) {
        Destroy();
        return false;
    }
    // A mark created as a child without Attach finds its object here. If the lookup returns null,
    // Render returns at once and draws nothing.
    if (!pAttachedTo)
        pAttachedTo = GPosRot::FromObject(GetParent());
    return GEffect::Process();
}

bool GMarkSelect::HiddenByFog()
{
    GFOWManager* fow = GFOWManager::pThe;
    // A FOWMode of zero or less turns the fog test off. A negative reading always hides the mark.
    // Above 1, a reading below the current game time also hides it: with FOWMode 2, a reading of 5
    // at game time 8 hides.
    if (!fow || FOWMode <= 0.0f)
        return false;
    CVector at = pAttachedTo->GetPos();
    const float seen = fow->ReadFOW(at);
    return seen < 0.0f || (FOWMode > 1.0f && seen < CGameTimer::GameTime());
}

int GMarkSelect::Band()
{
    if (!GmvCamera::pThe)
        return BAND_NEAR;
    CVector to = pAttachedTo->GetPos() - GmvCamera::pThe->GetPos();
    // A camera exactly at the object gets a tiny offset, so the distance is 0.0001 and falls in
    // the near band.
    if (to.x == 0.0f && to.y == 0.0f && to.z == 0.0f)
        to.x = 0.0001f;
    const float d = to.GetLength();
    // Far is tested before middle, and a threshold of zero or less disables its band. With Mid 50
    // and Far 200, a distance of 120 gives middle and 250 gives far.
    if (FarDistance > 0.0f && d >= FarDistance)
        return BAND_FAR;
    if (MidDistance > 0.0f && d >= MidDistance)
        return BAND_MIDDLE;
    return BAND_NEAR;
}

// The band's resource, or the frame AnimPercent picks from the band's animation table: its entry
// TableIndex, when that entry holds resources, lists the frames.
CRendResource* GMarkSelect::Choose(int band)
{
    // Each failed step falls back to the band's plain resource.
    const rhu::CAnimTable* table = Table(pAnimTables[band]);
    if (!table || TableIndex < 0 || TableIndex >= table->Count)
        return pResources[band];
    const rhu::CAnimTable* frames = Table(table->Data[TableIndex]);
    if (!frames || !frames->HasResources || frames->Count == 0)
        return pResources[band];
    const int n = frames->Count;
    // With 8 frames, an AnimPercent of 0.5 picks frame 4. A value of 1.0 gives 8, which is clamped
    // to 7, and negatives give 0.
    int frame = static_cast<int>(float(n) * AnimPercent);
    frame = frame < 0 ? 0 : frame > n - 1 ? n - 1 : frame;
    return static_cast<CRendResource*>(frames->Data[frame]);
}

bool GMarkSelect::PlaceOnScreen()
{
    // The camera of the object's own viewport, or the world's for objects drawn beyond the eight
    // camera viewports.
    const GPhysical* physical = GPhysical::FromObject(pAttachedTo);
    // Only the low five bits name the viewport. An object with no physical part uses viewport 0.
    int viewport = physical ? physical->Render.GetViewport() & 0x1F : 0;
    if (viewport >= kCameraViewports)
        viewport = 0;
    float invW = 0.0f;
    const CVector& screen = World2Screen(viewport, MarkPos, invW);
    // A negative invW means the point is behind the camera.
    if (invW < 0.0f)
        return false;
    ScreenPos = CVector(screen.x, screen.y, 0.0f);
    return true;
}

bool GMarkSelect::Render()
{
    if (!pAttachedTo)
        return true;
    CVector ground = pAttachedTo->GetPos();
    if (GmvWorld::pThe)
        ground.z = GmvWorld::GetHeight(static_cast<short>(GmvWorld::pThe->Viewport), ground);
    MarkPos = ground;
    const bool onScreen = PlaceOnScreen();
    // A mark that is fogged or off screen asks for no resource at all, which leaves the instance
    // empty.
    CRendResource* wanted = HiddenByFog() || !onScreen ? nullptr : Choose(Band());
    // The instance is re-attached only on a change, not every frame.
    if (wanted != pInUse) {
        pInUse = wanted;
        MarkRender.Attach(pInUse, 0);
    }
    return pInUse == nullptr;
}
