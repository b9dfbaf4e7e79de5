/*
 * Spawns wake particles under a parent unit into emitter fields. Process ticks every period and
 * marks a wake as due, destroying the tracker when there is no parent render to attach to. Render
 * uses the due wake: it picks the moving or resting definition by comparing the parent's position
 * with the last tick's, then hands it to each field on the wake list. SpawnIn checks that the unit
 * is inside the field and at its surface, then spawns one particle.
 */
#include "engine/effects/GWakeTracker.h"

#include "core/math/CMatrix.h"
#include "engine/effects/EffectModifiers.h"
#include "engine/effects/GEmitterField.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GWakeTracker, 0x04808000, PEER_MAY_MAKE)

namespace {

// The first tick only records where the unit stands.
const float kNeverTicked = -100.0f;

} // namespace

GWakeTracker::GWakeTracker()
{
    if (EditableEvaluation != 0)
        return;
    // Far below -50, so the first Process records the parent's position and ticks at once; the
    // first wake then counts as resting unless the unit has moved.
    timer = kNeverTicked;
    period = kPeriod;
    wakeDue = 0;
}

bool GWakeTracker::Process()
{
    if (GetOwner() == nullptr) {
        // Without a parent with a render instance there is nothing to track or be drawn with.
        CRender* render = ParentRender(this);
        if (render == nullptr) {
            Destroy();
            return true;
        }
        render->Attach(this);
    }
    wakeDue = 0;
    timer -= CGameTimer::FrameTime();
    if (timer > 0.0f)
        return false;
    if (timer < -50.0f) {
        if (GPosRot* parent = GPosRot::FromObject(GetParent()))
            lastPosition = parent->GetPos();
        timer = 0.0f;
    }
    wakeDue = 1;
    timer += period;
    return false;
}

bool GWakeTracker::Render()
{
    if (!wakeDue)
        return false;
    wakeDue = 0;
    GPosRot* parent = GPosRot::FromObject(GetParent());
    if (GetOwner() == nullptr || GetOwner()->GetHackFloat1() <= 0.0f || parent == nullptr)
        return false;
    const CVector at = parent->GetPos();
    const bool moved = at.x != lastPosition.x || at.y != lastPosition.y || at.z != lastPosition.z;
    lastPosition = at;
    for (GEmitterField* field = GEmitterField::pFirstWake; field != nullptr; field = field->nextWake)
        SpawnIn(*field, at, moved);
    return false;
}

void GWakeTracker::SpawnIn(GEmitterField& field, const CVector& at, bool moved)
{
    if (field.system == nullptr)
        return;
    rhu::ParticleDef* wake = moved ? field.pWakeEffectMobile : field.pWakeEffectRest;
    if (wake == nullptr)
        return;
    // Offsets are scaled to half extents: invHalfWidth 0.1 and 5 units off gives u 0.5. Rounded
    // fields need u² + v² ≤ 1, others need both within ±1.
    const float u = (at.x - field.Position.x) * field.invHalfWidth;
    const float v = (at.y - field.Position.y) * field.invHalfHeight;
    const bool inside = field.Rounded ? u * u + v * v <= 1.0f : u >= -1.0f && u <= 1.0f && v >= -1.0f && v <= 1.0f;
    if (!inside)
        return;
    float surface = field.HeightOffsetMax;
    if (!field.IgnoreGround)
        surface += CRenderer::GetHeightData(at);
    // Below the high shelf the surface is water, lifted as the field's own particles are: only
    // units down at it leave a wake, and the wake starts on it.
    if (surface < field.HighShelf) {
        surface += field.HeightOffsetPost;
        if (surface < at.z)
            return;
    }
    rhu::EmitterDef* emitter = field.system->GetEmitter();
    if (emitter == nullptr)
        return;
    CMatrix m;
    m.SetIdentity();
    m.m[12] = at.x;
    m.m[13] = at.y;
    m.m[14] = surface;
    // The field's particle is swapped only for this spawn and restored straight after, so the
    // field's own emission keeps its definition.
    rhu::ParticleDef* kept = emitter->pParticle;
    emitter->pParticle = wake;
    field.system->ForceSpawn(1, m, m, 1.0f, 0.0f);
    emitter->pParticle = kept;
}
