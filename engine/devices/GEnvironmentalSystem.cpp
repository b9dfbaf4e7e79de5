/*
 * Runs the ambient sound. A single GEnvironmentalSystem, reached through pThe, owns a volume tree.
 * Each GEnvironmentalSoundVolume adds its rectangle to the tree when built and removes it when
 * destroyed, and creates the system first if there is none. IsIndoors asks the tree for indoor
 * volumes at a point. Process looks at the camera's position every kCheckInterval of game time and
 * changes the ambient sound through GSoundSystem. A GSoundPoint keeps its effect going at its own
 * position, checking again every few frames.
 */
#include "engine/devices/GEnvironmentalSystem.h"

#include "engine/object/CGameTimer.h"
#include "engine/world/GmvCamera.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEnvironmentalSystem, 0, PEER_NOT_ENGINE_WIDE)
IMPLEMENT_GOBJECT_FOR_PEERS(GEnvironmentalSoundVolume, 0x80000000, PEER_MAY_MAKE)
IMPLEMENT_GOBJECT_FOR_PEERS(GEnvironmentalIndoorVolume, 0x80000000, PEER_MAY_MAKE)
IMPLEMENT_GOBJECT_FOR_PEERS(GSoundPoint, 0x80000000, PEER_MAY_MAKE)

GEnvironmentalSystem* GEnvironmentalSystem::pThe;

GEnvironmentalSystem::GEnvironmentalSystem()
{
    // Only an instance built with EditableEvaluation zero becomes the shared pThe; the sound
    // volume's constructor makes the same test.
    if (EditableEvaluation == 0)
        pThe = this;
}

GEnvironmentalSystem::~GEnvironmentalSystem()
{
    if (GSoundSystem::pThe) {
        GSoundSystem::pThe->Stop(Status);
        GSoundSystem::pThe->Stop(SecondStatus);
    }
    // Cleared only when it points here, so destroying another instance leaves the shared system in
    // place.
    if (pThe == this)
        pThe = nullptr;
}

int GEnvironmentalSystem::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "FadeTimeLength", "float", FadeTimeLength);
    // The count returned must match the AddEditable calls: the base class's count plus one field
    // here, plus eleven in the sound volume and plus three in the sound point.
    return count + 1;
}

bool GEnvironmentalSystem::IsIndoors(const CVector& point)
{
    VolumePos cursor;
    Tree.ExaminePosition(cursor, point);
    DWORD flags, classId, priority;
    CVector min, max;
    // Any indoor volume covering the point counts, whatever its priority or the volumes found
    // before it.
    while (VolumeId id = cursor.GetNext()) {
        Tree.DescribeVolume(id, flags, classId, priority, min, max);
        if (classId == GEnvironmentalIndoorVolume::ClassId)
            return true;
    }
    return false;
}

// Every 2 seconds of game time: the first sound volume in the camera's leaf (its class's
// highest priority) names the ambient sound; with music turned down, its "AmbientType" in place
// of its "SoundType". A change stops the old ambient sound and plays the new one.
bool GEnvironmentalSystem::Process()
{
    if (CGameTimer::GameTime() < NextCheck)
        return false;
    // Without a camera (a level's first frame, before the host makes one) or a sound system
    // there is no place to look up: look again next frame rather than a whole interval later.
    if (!GmvCamera::pThe || !GSoundSystem::pThe)
        return false;
    // Set only after both checks pass, so a missing camera or sound system delays nothing.
    NextCheck = CGameTimer::GameTime() + kCheckInterval;
    VolumePos cursor;
    Tree.ExaminePosition(cursor, GmvCamera::pThe->GetPos());
    GEnvironmentalSoundVolume* volume = nullptr;
    DWORD flags, classId, priority;
    CVector min, max;
    while (VolumeId id = cursor.GetNext()) {
        void* user = Tree.DescribeVolume(id, flags, classId, priority, min, max);
        if (classId == GEnvironmentalSoundVolume::ClassId) {
            volume = static_cast<GEnvironmentalSoundVolume*>(user);
            break;
        }
    }
    if (!volume)
        return false;
    // An ambient sound that has ended clears CurrentId, so the same id is played again below
    // rather than counted as still playing.
    if (!GSoundSystem::pThe->Status(Status))
        CurrentId = 0;
    // Index 2 is the music category volume, as Category numbers them.
    const DWORD wanted = DWORD(GSoundSystem::CurVolume[2] < kMusicSilent ? volume->AmbientType : volume->SoundType);
    if (wanted == CurrentId)
        return false;
    GSoundSystem::pThe->Stop(Status);
    CurrentId = wanted;
    // Id 0 means silence: the old sound is stopped and nothing starts.
    if (wanted != 0)
        Status = GSoundSystem::pThe->Play(wanted, static_cast<const CVector*>(nullptr));
    return false;
}

GEnvironmentalSoundVolume::GEnvironmentalSoundVolume()
{
    if (EditableEvaluation != 0)
        return;
    // Checked again, since creation can leave pThe null; the volume then stays out of any tree and
    // Volume unset.
    if (!GEnvironmentalSystem::pThe)
        GObject::Create(GEnvironmentalSystem::ClassId, HGOBJECT(0), nullptr);
    if (!GEnvironmentalSystem::pThe)
        return;
    // LimitBottom maps to the MAX_Y flag and LimitTop to MIN_Y. The box spans z from -100 to 100,
    // so only a camera in that depth range is inside it.
    DWORD sides = (LimitLeft ? VOLUME_LIMIT_MIN_X : 0) | (LimitRight ? VOLUME_LIMIT_MAX_X : 0) |
                  (LimitBottom ? VOLUME_LIMIT_MAX_Y : 0) | (LimitTop ? VOLUME_LIMIT_MIN_Y : 0);
    Volume = GEnvironmentalSystem::pThe->Tree.AddVolume(
        sides, GetClassId(), DWORD(Priority), CVector(MinX, MinY, -100.0f), CVector(MaxX, MaxY, 100.0f), this);
}

GEnvironmentalSoundVolume::~GEnvironmentalSoundVolume()
{
    // Volume is set only when the volume was added, so a volume never added removes nothing.
    if (GEnvironmentalSystem::pThe && Volume)
        GEnvironmentalSystem::pThe->Tree.RemoveVolume(Volume);
}

int GEnvironmentalSoundVolume::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "MinX", "float", MinX);
    AddEditable(cursor, "MinY", "float", MinY);
    AddEditable(cursor, "MaxX", "float", MaxX);
    AddEditable(cursor, "MaxY", "float", MaxY);
    AddEditable(cursor, "SoundType", "int", SoundType);
    AddEditable(cursor, "AmbientType", "int", AmbientType);
    AddEditable(cursor, "Priority", "int", Priority);
    AddEditable(cursor, "LimitLeft", "int", LimitLeft);
    AddEditable(cursor, "LimitRight", "int", LimitRight);
    AddEditable(cursor, "LimitTop", "int", LimitTop);
    AddEditable(cursor, "LimitBottom", "int", LimitBottom);
    return count + 11;
}

// With 2, the first two Process calls wait and the third plays.
GSoundPoint::GSoundPoint() { DelayPlay = 2; }

int GSoundPoint::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "SoundEffect", "int", SoundEffect);
    AddEditable(cursor, "NoLoop", "int", NoLoop);
    AddEditable(cursor, "DelayPlay", "int", DelayPlay);
    return count + 3;
}

bool GSoundPoint::Process()
{
    // Counting down: 2 gives 1 and 0 (return), then -1 goes on. A playing sound resets the count
    // to 2, so it is checked every third call; otherwise 6 retries it every seventh.
    if (--DelayPlay >= 0 || !GSoundSystem::pThe)
        return false;
    const bool playing = GSoundSystem::pThe->Update(Status, &GetPos(), DWORD(SoundEffect));
    DelayPlay = playing ? 2 : 6;
    return false;
}
