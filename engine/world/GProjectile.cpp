/*
 * Flies a physical object under its mover for a fixed life. Configure takes handles, pose, render
 * settings and the target from a CProjectileInit record, sets Expiry and sends the mover to the
 * target point, or to the target handle when no point is given. Process destroys the projectile
 * once game time passes Expiry. Expire stops it and moves Expiry to now, and Disable parks it at
 * NowhereVector asleep, without a mover.
 */
#include "engine/world/GProjectile.h"

#include <stdint.h>

#include "core/output/ZOutput.h"
#include "engine/include/RhuTypes.h"
#include "engine/object/CGameTimer.h"
#include "engine/world/CMover.h"

// The record layout must match the rhu header, so that stored records can be read as this class.
static_assert(sizeof(CProjectileInit) == sizeof(rhu::CProjectileInit),
              "CProjectileInit differs from the record header");
static_assert(offsetof(CProjectileInit, TargetPoint) == offsetof(rhu::CProjectileInit, TargetPoint), "CProjectileInit");

IMPLEMENT_GOBJECT_FOR_PEERS(GProjectile, 0x8000, PEER_MAY_MAKE)

CProjectileInit::CProjectileInit()
    : Owner(0), Target(0), Weapon(0), Position(NowhereVector), Rotation(NowhereVector), TargetPoint(NowhereVector)
{
    Extra[0] = 0;
    Extra[1] = 0xFFFFFFFF;
    Extra[2] = 0;
    Extra[3] = Extra[4] = 0;
}

int GProjectile::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPhysical::SpecifyEditable(cursor);
    AddEditable(cursor, "LifeTime", "float", LifeTime);
    return count + 1;
}

// A projectile without a mover cannot fly: it goes back to sleep.
bool GProjectile::Process()
{
    if (!pMover) {
        _printf("Proj Awake! %x %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), GetClassName());
        Sleep(SLEEP_FOREVER);
        return false;
    }
    // Process returns true only on the frame it destroys the projectile.
    if (CGameTimer::GameTime() > Expiry) {
        Destroy();
        return true;
    }
    return false;
}

void GProjectile::Configure(const CProjectileInit& init)
{
    hOwner = init.Owner;
    hTarget = init.Target;
    hWeapon = init.Weapon;
    SetPosRot(init.Position, init.Rotation);
    Render.SetSortModifier(SORT_MODIFIER);
    Render.SetPriority(PRIORITY);
    Render.Link();
    Expiry = CGameTimer::GameTime() + LifeTime;
    if (pMover) {
        // A TargetPoint whose x is still NowhereVector's, as the constructor leaves it, means no
        // point was given.
        if (init.TargetPoint.x == NowhereVector.x)
            pMover->MoveTo(hTarget);
        else
            pMover->MoveTo(init.TargetPoint);
    }
    OnConfigured();
}

bool GProjectile::HasExpired() { return CGameTimer::GameTime() > Expiry; }

void GProjectile::Expire()
{
    if (CMover* mover = GetMover())
        mover->Stop();
    Render.Unlink();
    // The projectile is destroyed in Process on the first frame whose game time is past this.
    Expiry = CGameTimer::GameTime();
}

void GProjectile::OnConfigured() {}
void GProjectile::OnDamage(HGOBJECT) {}

void GProjectile::Disable()
{
    SetPos(NowhereVector);
    DestroyChildren();
    Render.Unlink();
    // With no mover, Process only prints and sleeps again if the projectile is woken.
    pMover = nullptr;
    Sleep(SLEEP_FOREVER);
}
