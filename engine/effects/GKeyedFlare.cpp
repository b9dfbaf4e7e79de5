/*
 * Draws a keyed flare on a parent object's render. A chain of particle definitions serves as
 * bands, each covering a range of a key that follows how the flare's turned Offset lines up with
 * the camera. Each band the key falls in draws one textured quad, with colour, size and
 * orientation blended by the key's place in its range. Process hooks the flare onto the parent's
 * render and ends it when the parent or the chain is gone, and so does Eject. Each Render runs
 * BuildFrame first, which gathers the camera basis, the attach point and the fog tint, and then
 * runs DrawBand once per matching band.
 */
#include "engine/effects/GKeyedFlare.h"

#include <math.h>

#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRender.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GFOWManager.h"
#include "engine/world/GmvCamera.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GKeyedFlare, 0x04808000, PEER_MAY_MAKE)

namespace {

// A zero-length vector is returned unchanged rather than divided by zero.
CVector Normalised(const CVector& v)
{
    const float length = v.GetLength();
    return length > 0.0f ? v * (1.0f / length) : v;
}

CVector Cross(const CVector& a, const CVector& b)
{
    return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Reads the first three of the four entries in row `row` of the matrix's flat array.
CVector Row(const CMatrix& m, int row) { return CVector(m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]); }

// Row vectors: v turned by the rotation part of m.
CVector Turn(const CVector& v, const CMatrix& m) { return Row(m, 0) * v.x + Row(m, 1) * v.y + Row(m, 2) * v.z; }

// t 0 gives a and t 1 gives b.
float Blend(float a, float b, float t) { return (1.0f - t) * a + t * b; }

CVector Blend(const rhu::CVector& a, const rhu::CVector& b, float t)
{
    return CVector(Blend(a.X, b.X, t), Blend(a.Y, b.Y, t), Blend(a.Z, b.Z, t));
}

// The stage state of a definition's blend bits, read as the particle systems read them: alpha
// blended, alpha blended and additive, or opaque.
int StageStateOf(unsigned long flags)
{
    // The additive bit is read only when the alpha bit is set.
    if (!(flags & rhu::PARDEF_ALPHA))
        return 0xC02;
    return (flags & rhu::PARDEF_ADDITIVE) ? 0x1C12 : 0xC12;
}

} // namespace

GKeyedFlare::GKeyedFlare()
{
    // A flare made without a definition ends at once, except during editable evaluation.
    if (EditableEvaluation == 0 && pParticle == nullptr)
        Destroy();
}

bool GKeyedFlare::Process()
{
    GPhysical* parent = GPhysical::FromObject(GetParent());
    if (pParticle == nullptr || parent == nullptr) {
        Destroy();
        return true;
    }
    // The flare attaches itself whenever it has no owner; Render works only once an owner exists.
    if (GetOwner() == nullptr)
        parent->Render.Attach(this);
    return false;
}

// Being ejected from its render ends the flare.
void GKeyedFlare::Eject(CRender*) { Destroy(); }

// Returns whether to draw. With no fog manager the tint is white and the flare is drawn. A
// negative reading is outside the map, a reading later than the game time is visible, and any
// other is fogged. FOWMode above 0 hides the flare outside the map, and above 1 also hides it in
// fog.
bool GKeyedFlare::FogTint(CVector& position, CVector4& tint) const
{
    GFOWManager* fog = GFOWManager::pThe;
    tint = CVector4(1.0f, 1.0f, 1.0f, 1.0f);
    if (fog == nullptr)
        return true;
    const float f = fog->ReadFOW(position);
    CVector4 visible, outside, fogged, edge;
    fog->GetFOWColours(visible, outside, fogged, edge);
    if (f < 0.0f) {
        tint = outside;
        return !(FOWMode > 0.0f);
    }
    if (f > CGameTimer::GameTime()) {
        tint = visible;
        return true;
    }
    tint = fogged;
    return !(FOWMode > 1.0f);
}

bool GKeyedFlare::BuildFrame(Frame& frame)
{
    CRender* owner = GetOwner();
    GmvCamera* camera = GmvCamera::pThe;
    // The owner's first float is the visibility: zero or less draws nothing, otherwise it scales
    // alpha. The second float scales quads of bands with flag bit 0.
    if (camera == nullptr || owner == nullptr || !(owner->GetHackFloat1() > 0.0f))
        return false;
    frame.visibility = owner->GetHackFloat1();
    frame.quadScale = owner->GetHackFloat2();
    const CVector eye = camera->GetPos();
    CMatrix look;
    // Only the Euler angles of the look matrix are kept, and the rotation is rebuilt from them, so
    // its row 2 is used as the camera axis below.
    look.LookAway(eye, camera->GetFocus(), CVector(0.0f, 0.0f, 1.0f));
    CVector ignored;
    look.GetEuler(0, ignored, frame.cameraAngles);
    CMatrix cameraRotation;
    cameraRotation.SetEuler_XYZS(CVector(0.0f, 0.0f, 0.0f), frame.cameraAngles);

    int found = 0;
    CMatrix attach;
    // The attach matrix is used only when the point is found.
    frame.position = owner->GetAttachPoint(CCRC32(ParentAttach), found, &attach);
    // A missing point leaves the flare on its owner rather than at the world's origin.
    if (!found) {
        attach.SetIdentity();
        // An owner with no position puts the flare at the origin.
        frame.position = owner->GetPos() ? *owner->GetPos() : CVector(0.0f, 0.0f, 0.0f);
    }
    if (!FogTint(frame.position, frame.tint))
        return false;

    frame.facing = Normalised(Turn(Offset, attach));
    frame.axis = Normalised(Row(cameraRotation, 2));
    frame.toCamera = Normalised(eye - frame.position);
    // Side and up complete a basis around the camera axis for the quads of bands with flag bit 0.
    CVector side = Cross(frame.facing, frame.axis);
    // Three equal components would give the same degenerate vector every frame.
    if (side.x == side.y && side.y == side.z)
        side.x -= 0.001f;
    frame.side = Normalised(side);
    frame.up = Cross(frame.axis, frame.side);
    return true;
}

// Only the first band met is tested against the key; later bands are tested against the
// blend of the band before them.
bool GKeyedFlare::Render()
{
    Frame frame;
    if (pParticle == nullptr || !BuildFrame(frame))
        return false;
    // One minus the dot of facing and axis scales a quarter turn: facing along the axis gives key
    // -1, across it 0, against it 1.
    float key = sinf(-Dot(frame.facing, frame.axis) * 1.57079f);
    for (const rhu::ParticleDef* band = pParticle; band != nullptr; band = band->pNextDef) {
        const rhu::RangeData& range = band->Lifespan;
        // The range is half-open, so a band with Min equal to Max never matches and never divides
        // by zero.
        if (!(range.Min <= key && key < range.Max))
            continue;
        // Example: range 0 to 0.5 with key 0.2 gives t 0.4, and the next band is then tested
        // against 0.4.
        float t = (key - range.Min) / (range.Max - range.Min);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        key = t;
        DrawBand(*band, t, frame);
    }
    return false;
}

void GKeyedFlare::DrawBand(const rhu::ParticleDef& band, float t, const Frame& frame) const
{
    PushMatrix();
    // The blend mode is bits 3 and 4 of the band's flags.
    BeginPrimitives((band.Flags >> 3) & 3, 1, 1);
    SetPrimitiveStage(0, 0, StageStateOf(band.Flags), nullptr);
    SetPrimitiveStageFloat(0, 1.0f);
    // The stored record and the engine's texture class are the same object seen from two sides.
    SetPrimitiveTexture(0, reinterpret_cast<CRendTexture*>(band.pTexture));
    SetPrimitivePriority(static_cast<int>(RendPriority));

    // The fog tint scales red, green and blue only; alpha is scaled by the owner's visibility
    // instead.
    const CVector4 colour(Blend(band.MinColor.Red, band.MaxColor.Red, t) * frame.tint.x,
                          Blend(band.MinColor.Green, band.MaxColor.Green, t) * frame.tint.y,
                          Blend(band.MinColor.Blue, band.MaxColor.Blue, t) * frame.tint.z,
                          Blend(band.MinColor.Alpha, band.MaxColor.Alpha, t) * frame.visibility);
    const float s = Blend(band.Scale.Min, band.Scale.Max, t);
    const float ex = Blend(band.MinDamp.X, band.MaxDamp.X, t);
    const float ey = Blend(band.MinDamp.Y, band.MaxDamp.Y, t);
    // Gravity moves the quad toward the camera, or away from it when negative.
    const CVector centre = frame.position + frame.toCamera * band.Gravity;

    CVector U, S;
    if (band.Flags & 1) {
        U = frame.up * (ex * s * frame.quadScale);
        S = frame.side * (ey * s * frame.quadScale);
    } else {
        const CVector angles = Blend(band.MinSpin, band.MaxSpin, t);
        const CVector& c = frame.cameraAngles;
        // Facing bits 1, 2 and 4 choose which camera angles join the band's own blended spin.
        const CVector kept((band.Facing & 1) ? c.x : 0.0f, (band.Facing & 2) ? c.y : 0.0f,
                           (band.Facing & 4) ? c.z : 0.0f);
        CMatrix own, camera, oriented;
        own.SetEuler_XYZS(CVector(0.0f, 0.0f, 0.0f), angles);
        camera.SetEuler_XYZS(CVector(0.0f, 0.0f, 0.0f), kept);
        oriented.Multiply(own, camera);
        // The frame's X axis carries the first half extent, its Y axis the second.
        U = Row(oriented, 0) * (ex * s);
        S = Row(oriented, 1) * (ey * s);
    }
    // The corners go round the quad in the same order as the texture coordinates below.
    const CVector corners[4] = {centre - U - S, centre + U - S, centre + U + S, centre - U + S};
    const float uvs[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    StartPrimitive(0);
    SetPrimitiveNormal(CVector(0.0f, 0.0f, 0.0f));
    SetPrimitiveColor(colour);
    for (int i = 0; i < 4; ++i) {
        SetPrimitiveTexCoord(0, uvs[i]);
        AddPrimitiveVertex(corners[i]);
    }
    EndPrimitive();
    EndPrimitives();
    PopMatrix();
}

int GKeyedFlare::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "pParticle", "ParticleDef*", pParticle, 0x21);
    AddEditable(cursor, "ParentAttach", "DWORD", ParentAttach);
    AddEditable(cursor, "Offset.X", "float", Offset.x);
    AddEditable(cursor, "Offset.Y", "float", Offset.y);
    AddEditable(cursor, "Offset.Z", "float", Offset.z);
    AddEditable(cursor, "FOWMode", "float", FOWMode);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    // Seven matches the AddEditable calls above.
    return count + 7;
}
