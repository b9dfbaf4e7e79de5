/*
 * Draws a swarm of ObjectCount camera-facing textured quads, its members, that drift around a
 * centre point. Each frame, Process builds the swarm's own render if nothing owns it, counts down
 * Timeout, tracks the parent when Follow is set and takes the fog-of-war tint. Only while the
 * swarm is in view does it move the centre toward a wandering ground target, advance a shared
 * bobble that swells the ellipse, and move each member toward its own target inside that ellipse.
 * Render draws every member with a size and colour that oscillate on its own phases. The member
 * array and render are made by hand in the constructor and undone in the destructor.
 */
#include "engine/effects/GEnviroSwarm.h"

#include <math.h>

#include <new>

#include "core/heap/ZHeap.h"
#include "core/math/CMatrix.h"
#include "core/math/MathTables.h"
#include "core/names/CRandom.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GFOWManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEnviroSwarm, 0x86008000, PEER_MAY_MAKE)

namespace {

// A point between low and high from a fresh draw of R(100).
float Between(float low, float high)
{
    const float r = GlobalRandom.Rand(100.0f);
    // For example, r = 25 between 2 and 6 gives (75 × 2 + 25 × 6) × 0.01 = 3.
    return ((100.0f - r) * low + r * high) * 0.01f;
}

// Gives a value from -1 to 1 when Rand(200) lies in 0..200.
float Centred() { return (GlobalRandom.Rand(200.0f) - 100.0f) * 0.01f; }

} // namespace

GEnviroSwarm::GEnviroSwarm()
{
    if (EditableEvaluation != 0)
        return;
    // The render's storage is built in place here and torn down by hand in the destructor; in
    // editable evaluation neither runs.
    new (&render) CRender();
    // A negative ObjectCount gives an empty swarm.
    count = ObjectCount > 0 ? ObjectCount : 0;
    // The array is raw memory; member fields are set in the loop below before any use.
    members = static_cast<Member*>(zmalloc(static_cast<unsigned long>(count) * sizeof(Member)));
    targetHeight = (WanderHeightMin + WanderHeightMax) * 0.5f;
    wanderTimer = 0.0f;
    centre = Position;
    wanderSpeed = 0.75f;
    // A zero, negative or NaN radius falls back to 100.
    if (!(WanderRadius > 0.0f))
        WanderRadius = 100.0f;
    // The cull radius is the largest axis of ellipse plus bobble, plus the wander reach. For
    // example, Ellipse (10,10,5), BobbleScale (2,2,1) and WanderRadius 100 give 112.
    cullRadius =
        fmaxf(fmaxf(BobbleScale.x + Ellipse.x, BobbleScale.y + Ellipse.y), BobbleScale.z + Ellipse.z) + WanderRadius;
    bobblePhase.x = GlobalRandom.Rand(100.0f);
    bobblePhase.y = GlobalRandom.Rand(100.0f);
    bobblePhase.z = GlobalRandom.Rand(100.0f);
    // Bobble starts at zero, so the first members lie within the bare Ellipse.
    bobble = CVector(0.0f, 0.0f, 0.0f);
    for (float& channel : tint)
        channel = 1.0f;
    // With Follow, the centre moves to the parent before members are placed, so they start around
    // it.
    if (Follow) {
        if (GPosRot* parent = GPosRot::FromObject(GetParent())) {
            centre = parent->GetPos() + FollowOfs;
            Position = centre;
        }
    }
    for (int i = 0; i < count; ++i) {
        Member& m = members[i];
        m.sizePhase = CVector(GlobalRandom.Rand(100.0f), GlobalRandom.Rand(100.0f), GlobalRandom.Rand(100.0f));
        m.colourPhase = GlobalRandom.Rand(100.0f);
        m.sizeSpeed.x = Between(OSCSpeedMin.x, OSCSpeedMax.x);
        m.sizeSpeed.y = Between(OSCSpeedMin.y, OSCSpeedMax.y);
        m.sizeSpeed.z = Between(OSCSpeedMin.z, OSCSpeedMax.z);
        m.chaseSpeed = Between(TrackSpeedMin, TrackSpeedMax);
        m.chaseDistance = Between(TrackDistMin, TrackDistMax);
        m.colourSpeed = Between(ColorSpeedMin, ColorSpeedMax);
        // Each member starts at one random point and chases another.
        RandomInEllipse(m.position);
        RandomInEllipse(m.target);
    }
}

GEnviroSwarm::~GEnviroSwarm()
{
    if (EditableEvaluation != 0)
        return;
    zfree(members);
    members = nullptr;
    // Leaving the own render's chain first keeps GEffect's destructor from detaching from a
    // render that is already gone.
    if (ownRender && GetOwner() == &render)
        render.Detach(this);
    // This pairs with the placement new in the constructor.
    render.~CRender();
}

void GEnviroSwarm::RandomInEllipse(CVector& out)
{
    // Compact puts every point on the centre, so all members gather there.
    if (Compact) {
        out = centre;
        return;
    }
    float x, y, z;
    do {
        x = Centred();
        y = Centred();
        z = Centred();
    } while (x * x + y * y + z * z > 1.0f);
    out = CVector(centre.x + x * (bobble.x + Ellipse.x), centre.y + y * (bobble.y + Ellipse.y),
                  centre.z + z * (bobble.z + Ellipse.z));
}

void GEnviroSwarm::SetUpOwnRender()
{
    // This flag marks that the swarm built its own render; Process and the destructor check it
    // before touching the render.
    ownRender = true;
    render.Attach(&GetPos(), &Rotation, nullptr, nullptr);
    render.Index(0);
    render.SetSelectable(GetHandle());
    render.Attach(pResource, 0);
    render.Attach(this);
    // Only the low five bits of Viewport are used.
    render.SetViewport(static_cast<short>(Viewport & 0x1F));
    // The render has no size of its own: the scene tree culls it by how far the members can
    // wander from the placement, not as a point there.
    render.SetCullRadius(cullRadius);
    render.Link();
}

bool GEnviroSwarm::FollowParent()
{
    GPosRot* parent = GPosRot::FromObject(GetParent());
    // Without a placed parent, Process destroys a following swarm.
    if (parent == nullptr)
        return false;
    centre = parent->GetPos() + FollowOfs;
    Position = centre;
    return true;
}

bool GEnviroSwarm::Process()
{
    // This runs whenever nothing owns the swarm. The resource switch below acts only while that
    // render is the owner.
    if (GetOwner() == nullptr)
        SetUpOwnRender();
    if (ownRender && GetOwner() == &render) {
        // The resource marks the swarm for the editor while the game is paused.
        CRendResource* shown = CGameTimer::IsPaused() ? pResource : nullptr;
        if (render.GetResource() != shown)
            render.Attach(shown, 0);
    }
    const float t = CGameTimer::FrameTime();
    // Only a positive Timeout counts down; 0 or below never expires.
    if (Timeout > 0.0f) {
        Timeout -= t;
        if (Timeout <= 0.0f) {
            Destroy();
            return false;
        }
    }
    if (Follow && !FollowParent()) {
        Destroy();
        return false;
    }
    // The previous tint is passed in and replaced by what TintFOW writes back for the centre; its
    // alpha gates Render.
    if (GFOWManager::pThe != nullptr) {
        CVector4 fog(tint[0], tint[1], tint[2], tint[3]);
        GFOWManager::pThe->TintFOW(1.0f, fog, &centre, nullptr, nullptr);
        tint[0] = fog.x;
        tint[1] = fog.y;
        tint[2] = fog.z;
        tint[3] = fog.w;
    }
    // Off screen the swarm freezes, with no wandering, bobbing or member motion until it is back
    // in view.
    if (!IsInFrustrum(Viewport, Position, cullRadius))
        return false;
    Wander(t);
    MoveCentre(t);
    // Bobble is updated before members move, so new member targets use this frame's bobble.
    bobblePhase += BobbleSpeed * t;
    bobble = CVector(fmsin(bobblePhase.x) * BobbleScale.x, fmsin(bobblePhase.y) * BobbleScale.y,
                     fmsin(bobblePhase.z) * BobbleScale.z);
    MoveMembers(t);
    return false;
}

void GEnviroSwarm::Wander(float t)
{
    wanderTimer -= t;
    if (wanderTimer > 0.0f)
        return;
    // The period is added rather than set, so overshoot shortens the next wait.
    wanderTimer += kWanderPeriod;
    CVector d(GlobalRandom.Rand(200.0f) - 100.0f, GlobalRandom.Rand(200.0f) - 100.0f, 0.0f);
    // Only the all-zero direction would divide by zero, so nudging x is enough.
    if (d.x == 0.0f)
        d.x = 0.0001f;
    // The target lies WanderRadius from Position, not from the centre. For example, d (30,40) and
    // radius 100 give scale 2 and an offset of (60,80).
    const float scale = WanderRadius / sqrtf(d.x * d.x + d.y * d.y);
    wanderTarget = CVector(Position.x + d.x * scale, Position.y + d.y * scale, Position.z);
    wanderTarget.z = CRenderer::GetHeightData(wanderTarget);
    targetHeight = Between(WanderHeightMin, WanderHeightMax);
    // Gives a speed between 0.5 and 1.5 when Rand(100) lies in 0..100.
    wanderSpeed = GlobalRandom.Rand(100.0f) * 0.01f + 0.5f;
    // About one wander in four, the centre jumps straight to the new target.
    if (GlobalRandom.Rand(100.0f) > 75.0f)
        centre = wanderTarget;
}

void GEnviroSwarm::MoveCentre(float t)
{
    if (centre.x != wanderTarget.x || centre.y != wanderTarget.y) {
        const float dx = wanderTarget.x - centre.x, dy = wanderTarget.y - centre.y;
        const float distSq = dx * dx + dy * dy;
        const float step = t * wanderSpeed;
        // Within one step the centre snaps onto the target. The next target then comes one time
        // unit later, whatever the timer held.
        if (distSq <= step * step) {
            centre = wanderTarget;
            wanderTimer = 1.0f;
        } else {
            const float scale = step / fmsqrt(distSq);
            centre.x += dx * scale;
            centre.y += dy * scale;
        }
    }
    // Height is clamped into the band, then eased 0.1% of the way to targetHeight each call; from
    // 10 toward 20 it becomes 10.01.
    height = fminf(fmaxf(height, WanderHeightMin), WanderHeightMax);
    height += (targetHeight - height) * 0.001f;
    centre.z = CRenderer::GetHeightData(centre) + height;
}

void GEnviroSwarm::MoveMembers(float t)
{
    for (int i = 0; i < count; ++i) {
        Member& m = members[i];
        m.sizePhase += m.sizeSpeed * t;
        m.colourPhase += t * m.colourSpeed;
        const CVector d = m.target - m.position;
        const float distSq = d.x * d.x + d.y * d.y + d.z * d.z;
        const float step = t * m.chaseSpeed;
        // Within one step a member goes only halfway to its target, then picks a new one.
        if (distSq < step * step) {
            m.position = CVector((m.position.x + m.target.x) * 0.5f, (m.position.y + m.target.y) * 0.5f,
                                 (m.position.z + m.target.z) * 0.5f);
            RandomInEllipse(m.target);
            const CVector reach = m.target - m.position;
            const float length = sqrtf(reach.x * reach.x + reach.y * reach.y + reach.z * reach.z);
            // A new target farther than chaseDistance is pulled back along the same line. For
            // example, one 20 away with chaseDistance 5 ends up 5 away.
            if (length > m.chaseDistance && length > 0.0f)
                m.target = m.position + reach * (m.chaseDistance / length);
        } else if (distSq > 0.0f) {
            // At rest on its target (a still frame) a member has no direction to move in.
            m.position += d * (step / sqrtf(distSq));
        }
    }
}

bool GEnviroSwarm::Render()
{
    CVector facing;
    // Nothing is drawn with no members, a tint alpha not above zero, the swarm out of view, or no
    // camera facing.
    if (count == 0 || !(tint[3] > 0.0f) || !IsInFrustrum(Viewport, Position, cullRadius) ||
        !GParticleSystem::CameraFacing(Viewport, facing))
        return false;
    PushMatrix();
    CMatrix rotation;
    rotation.SetEuler_XYZS(CVector(0.0f, 0.0f, 0.0f), facing);
    // The first two axes of the camera-facing rotation give the side and up vectors, so each quad
    // faces the camera.
    const CVector side(rotation.m[0], rotation.m[1], rotation.m[2]);
    const CVector up(rotation.m[4], rotation.m[5], rotation.m[6]);
    BeginPrimitives(1, 1, 1);
    SetPrimitiveStage(0, 0, Additive ? 0x1812 : 0x812, nullptr);
    SetPrimitiveStageFloat(0, 1.0f);
    SetPrimitiveTexture(0, pTexture);
    SetPrimitivePriority(static_cast<int>(RendPriority));
    for (int i = 0; i < count; ++i)
        DrawMember(members[i], side, up);
    EndPrimitives();
    PopMatrix();
    return false;
}

void GEnviroSwarm::DrawMember(const Member& m, const CVector& side, const CVector& up)
{
    // A c of 0 gives ColorLow and 1 gives ColorHigh. Only the fog tint's alpha is applied, and
    // only to alpha.
    const float c = fmsin(m.colourPhase);
    const CVector4 colour(
        ColorLow[0] + c * (ColorHigh[0] - ColorLow[0]), ColorLow[1] + c * (ColorHigh[1] - ColorLow[1]),
        ColorLow[2] + c * (ColorHigh[2] - ColorLow[2]), (ColorLow[3] + c * (ColorHigh[3] - ColorLow[3])) * tint[3]);
    // Adding 1 and halving maps -1..1 to 0..1, so size runs from ScaleMin to Scale; Scale 4,
    // ScaleMin 2 and a value of 0 give 3. Width follows sizePhase.y and height follows
    // sizePhase.x.
    const float w = (Scale - ScaleMin) * (fmsin(m.sizePhase.y) + 1.0f) * 0.5f + ScaleMin;
    const float h = (Scale - ScaleMin) * (fmsin(m.sizePhase.x) + 1.0f) * 0.5f + ScaleMin;
    const CVector a = up * w - side * h, b = up * w + side * h;
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // The corners go round the member in order, spanning 2h along side and 2w along up, matching
    // the four texture coordinates.
    const CVector corners[4] = {m.position + a, m.position + b, m.position - a, m.position - b};
    StartPrimitive(0);
    SetPrimitiveNormal(CVector(0.0f, 0.0f, 0.0f));
    SetPrimitiveColor(colour);
    for (int k = 0; k < 4; ++k) {
        SetPrimitiveTexCoord(0, uv[k]);
        AddPrimitiveVertex(corners[k]);
    }
    EndPrimitive();
}

int GEnviroSwarm::SpecifyEditable(EditableInfo*& cursor)
{
    const int base = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "pTexture", "CRendTexture *", pTexture, 0x21);
    AddEditable(cursor, "pResource", "CRendResource*", pResource, 0x21);
    AddEditable(cursor, "Ellipse.X", "float", Ellipse.x);
    AddEditable(cursor, "Ellipse.Y", "float", Ellipse.y);
    AddEditable(cursor, "Ellipse.Z", "float", Ellipse.z);
    AddEditable(cursor, "TrackSpeedMin", "float", TrackSpeedMin);
    AddEditable(cursor, "TrackSpeedMax", "float", TrackSpeedMax);
    AddEditable(cursor, "TrackDistMin", "float", TrackDistMin);
    AddEditable(cursor, "TrackDistMax", "float", TrackDistMax);
    AddEditable(cursor, "Scale", "float", Scale);
    AddEditable(cursor, "ScaleMin", "float", ScaleMin);
    AddEditable(cursor, "OSCSpeedMin.X", "float", OSCSpeedMin.x);
    AddEditable(cursor, "OSCSpeedMin.Y", "float", OSCSpeedMin.y);
    AddEditable(cursor, "OSCSpeedMin.Z", "float", OSCSpeedMin.z);
    AddEditable(cursor, "OSCSpeedMax.X", "float", OSCSpeedMax.x);
    AddEditable(cursor, "OSCSpeedMax.Y", "float", OSCSpeedMax.y);
    AddEditable(cursor, "OSCSpeedMax.Z", "float", OSCSpeedMax.z);
    AddEditable(cursor, "BobbleScale.X", "float", BobbleScale.x);
    AddEditable(cursor, "BobbleScale.Y", "float", BobbleScale.y);
    AddEditable(cursor, "BobbleScale.Z", "float", BobbleScale.z);
    AddEditable(cursor, "BobbleSpeed.X", "float", BobbleSpeed.x);
    AddEditable(cursor, "BobbleSpeed.Y", "float", BobbleSpeed.y);
    AddEditable(cursor, "BobbleSpeed.Z", "float", BobbleSpeed.z);
    AddEditable(cursor, "ColorSpeedMin", "float", ColorSpeedMin);
    AddEditable(cursor, "ColorSpeedMax", "float", ColorSpeedMax);
    AddEditable(cursor, "ColorLow.Red", "float", ColorLow[0]);
    AddEditable(cursor, "ColorLow.Green", "float", ColorLow[1]);
    AddEditable(cursor, "ColorLow.Blue", "float", ColorLow[2]);
    AddEditable(cursor, "ColorLow.Alpha", "float", ColorLow[3]);
    AddEditable(cursor, "ColorHigh.Red", "float", ColorHigh[0]);
    AddEditable(cursor, "ColorHigh.Green", "float", ColorHigh[1]);
    AddEditable(cursor, "ColorHigh.Blue", "float", ColorHigh[2]);
    AddEditable(cursor, "ColorHigh.Alpha", "float", ColorHigh[3]);
    AddEditable(cursor, "WanderRadius", "float", WanderRadius);
    AddEditable(cursor, "WanderHeightMin", "float", WanderHeightMin);
    AddEditable(cursor, "WanderHeightMax", "float", WanderHeightMax);
    AddEditable(cursor, "Timeout", "float", Timeout);
    AddEditable(cursor, "Compact", "int", Compact);
    AddEditable(cursor, "Follow", "int", Follow);
    AddEditable(cursor, "FollowOfs.X", "float", FollowOfs.x);
    AddEditable(cursor, "FollowOfs.Y", "float", FollowOfs.y);
    AddEditable(cursor, "FollowOfs.Z", "float", FollowOfs.z);
    AddEditable(cursor, "Additive", "int", Additive);
    AddEditable(cursor, "ObjectCount", "int", ObjectCount);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    // The 45 names above must stay in step with this sum.
    return base + 45;
}
