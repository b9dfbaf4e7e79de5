#include "engine/world/CMover.h"

#include "core/math/CMatrix.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/ClassHooks.h"
#include "engine/object/GPhysical.h"
#include "engine/world/GMover.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT_FOR_PEERS(CMover, 0x04808000, PEER_MAY_MAKE)

namespace {

// The auxiliary motion asks the section grid with this mask and no flags.
const DWORD AUXILIARY_BLOCK_MASK = 2;

// The rotational offset goes on and comes off in place, component by component: CVector's
// operators are calls into the core library, which every mover would pay twice a frame.
void AddInPlace(CVector& to, const CVector& v)
{
    to.x += v.x;
    to.y += v.y;
    to.z += v.z;
}

void SubtractInPlace(CVector& from, const CVector& v)
{
    from.x -= v.x;
    from.y -= v.y;
    from.z -= v.z;
}

// The hooks the mover path calls on every mover every frame, and the parent's place operations
// it calls on the moved object, each a bit of what a class replaces. Most movers replace only
// the slice and their commands, and most moved objects none of these. For a class that keeps
// one, the path runs the base's one line as written below (Stationary, Paused, ClipsToWorld,
// ProcessTimeslice; GPosRot's GetPos, GetRot and SetPosRot): a qualified call would still go
// through the procedure linkage table. The base's functions stay out of line, so that every
// table holds the one definition the checks compare against.
const unsigned REPLACES_AUXILIARY = 0x01, REPLACES_PAUSED = 0x02, REPLACES_STATIONARY = 0x04, REPLACES_TIMESLICE = 0x08,
               REPLACES_CLIPS = 0x10;
const unsigned REPLACES_GETPOS = 0x01, REPLACES_GETROT = 0x02, REPLACES_SETPOSROT = 0x04;

unsigned ReplacedMoverHooks(CMover* mover)
{
    return (Replaces<&CMover::ApplyAuxiliaryMotion>(mover) ? REPLACES_AUXILIARY : 0) |
           (Replaces<&CMover::Paused>(mover) ? REPLACES_PAUSED : 0) |
           (Replaces<&CMover::Stationary>(mover) ? REPLACES_STATIONARY : 0) |
           (Replaces<&CMover::ProcessTimeslice>(mover) ? REPLACES_TIMESLICE : 0) |
           (Replaces<&CMover::ClipsToWorld>(mover) ? REPLACES_CLIPS : 0);
}

unsigned ReplacedPlaceHooks(GPosRot* object)
{
    return (Replaces<&GPosRot::GetPos>(object) ? REPLACES_GETPOS : 0) |
           (Replaces<&GPosRot::GetRot>(object) ? REPLACES_GETROT : 0) |
           (Replaces<&GPosRot::SetPosRot>(object) ? REPLACES_SETPOSROT : 0);
}

// Movers and moved objects are two sets of classes that alternate in the traversal: each keeps
// its own memory.
ClassHooks MoverHooks, PlaceHooks;

} // namespace

void CMover::PostConstruction()
{
    GObject::PostConstruction();
    Update();
}

int CMover::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Speed", "float", Speed);
    AddEditable(cursor, "TargetSpeed", "float", TargetSpeed);
    AddEditable(cursor, "TargetVector.X", "float", TargetVector.x);
    AddEditable(cursor, "TargetVector.Y", "float", TargetVector.y);
    AddEditable(cursor, "TargetVector.Z", "float", TargetVector.z);
    AddEditable(cursor, "TimeRemaining", "float", TimeRemaining);
    AddEditable(cursor, "TargetAngle", "float", TargetAngle);
    AddEditable(cursor, "RotationalOffset.X", "float", RotationalOffset.x);
    AddEditable(cursor, "RotationalOffset.Y", "float", RotationalOffset.y);
    AddEditable(cursor, "RotationalOffset.Z", "float", RotationalOffset.z);
    AddEditable(cursor, "Flags", "DWORD", Flags);
    return count + 11;
}

// A stationary mover throws its time away, so that it does not start with a burst of slices.
// Each hook goes through the table only where the mover's class replaces it.
inline void CMover::RunSlices(unsigned replaced)
{
    TimeRemaining += CGameTimer::FrameTime();
    while (TimeRemaining > MOVER_TIMESLICE) {
        if (replaced & REPLACES_STATIONARY ? Stationary() : !IsState(FLAG_MOVING)) {
            TimeRemaining = 0.0f;
            return;
        }
        TimeRemaining -= MOVER_TIMESLICE;
        if (replaced & REPLACES_TIMESLICE)
            ProcessTimeslice();
    }
}

bool CMover::Process()
{
    const unsigned replaced = MoverHooks.Of(this, ReplacedMoverHooks);
    GPosRot* parent = GPosRot::FromObject(GetParent());
    const unsigned parentReplaced = parent ? PlaceHooks.Of(parent, ReplacedPlaceHooks) : 0;
    if (parent) {
        TimeslicePos = parentReplaced & REPLACES_GETPOS ? parent->GetPos() : parent->Position;
        TimesliceRot = parentReplaced & REPLACES_GETROT ? parent->GetRot() : parent->Rotation;
    }
    if (replaced & REPLACES_AUXILIARY)
        ApplyAuxiliaryMotion();
    else if (pAuxiliaryMotion)
        CMover::ApplyAuxiliaryMotion();
    AddInPlace(TimesliceRot, RotationalOffset);
    if (!(replaced & REPLACES_PAUSED ? Paused() : bPaused != 0))
        RunSlices(replaced);
    if (!(replaced & REPLACES_CLIPS) || ClipsToWorld())
        ClipMoverPosition(TimeslicePos);
    SubtractInPlace(TimesliceRot, RotationalOffset);
    if (parent && !(replaced & REPLACES_STATIONARY ? Stationary() : !IsState(FLAG_MOVING))) {
        if (parentReplaced & REPLACES_SETPOSROT) {
            parent->SetPosRot(TimeslicePos, TimesliceRot);
        } else {
            parent->Position = TimeslicePos;
            parent->Rotation = TimesliceRot;
        }
    }
    return false;
}

void CMover::Update() {}
void CMover::Attach(CMoverCustomData*) {}
void CMover::Attach(HGOBJECT handle) { hAttached = handle; }
void CMover::Attach(GObject*) {}
void CMover::Move(float, float, float) {}

// A handle that names a positioned object sends the mover to where it stands; any other just
// sets the mover going at its target speed.
void CMover::MoveTo(HGOBJECT target)
{
    if (!target.IsNull()) {
        if (GPosRot* object = GPosRot::FromObject(GetGobject(target))) {
            MoveTo(object->GetPos());
            return;
        }
    }
    if (TargetSpeed > 0.0f)
        Speed = TargetSpeed;
    Flags |= FLAG_MOVING;
}

void CMover::MoveTo(const CVector&) {}
void CMover::TurnTo(float, float, float) {}
void CMover::Pause(bool paused) { bPaused = paused ? 1 : 0; }
void CMover::Stop() { Flags &= ~FLAG_MOVING; }
void CMover::FullStop() {}
void CMover::SetMaxSpeed(float) {}
bool CMover::Done() { return Stationary(); }
bool CMover::Turning() { return (Flags & FLAG_TURNING) != 0; }
bool CMover::Moving() { return (Flags & FLAG_MOVING) != 0; }
bool CMover::Stationary() { return (Flags & FLAG_MOVING) == 0; }
bool CMover::BackingUp() { return (Flags & FLAG_BACKING_UP) != 0; }
bool CMover::Paused() { return bPaused != 0; }
bool CMover::Waiting() { return false; }
// Detaches the auxiliary vector, so that no further motion is added.
void CMover::ClearAuxiliaryMotion() { pAuxiliaryMotion = nullptr; }
bool CMover::ClipsToWorld() { return true; }
int CMover::ProcessTimeslice() { return 0; }

// The motion follows the ground: the candidate rises or falls with the terrain between the two
// places, and is refused when the section grid finds it blocked.
bool CMover::ApplyAuxiliaryMotion()
{
    if (!pAuxiliaryMotion)
        return false;
    CMatrix rotation;
    rotation.SetEuler(CMatrix::XYZ, CVector(0.0f, 0.0f, 0.0f), TimesliceRot);
    rotation.RotateVector(*pAuxiliaryMotion, AuxiliaryOffset);
    CVector candidate = TimeslicePos + AuxiliaryOffset;
    CVector here = TimeslicePos;
    const short viewport = GmvWorld::pThe ? static_cast<short>(GmvWorld::pThe->Viewport) : 0;
    candidate.z += GmvWorld::GetHeight(viewport, candidate) - GmvWorld::GetHeight(viewport, here);
    GPhysical* parent = GPhysical::FromObject(GetParent());
    if (GSectionMgr::pThe && GSectionMgr::pThe->Blocked(parent, candidate, AUXILIARY_BLOCK_MASK, 0))
        return true;
    TimeslicePos = candidate;
    return true;
}
