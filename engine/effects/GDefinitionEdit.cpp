/*
 * Provides editor objects that expose a copy of an emitter or particle definition as editable
 * fields and push that copy into the definition each Process. Both share GDefinitionEditBase.
 * ShowMarker attaches a selectable marker render while the game is paused and drops its resource
 * when play resumes. Exchange keeps the local copy (Emit or Part) in step with whichever
 * definition the pointer names. HandleMessage runs Process on an update message and otherwise
 * forwards unhandled messages to the parent.
 */
#include "engine/effects/GDefinitionEdit.h"

#include "engine/effects/EffectObjects.h"
#include <cstring>

#include "engine/object/CGameTimer.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/EditableInfo.h"
#include "engine/render/CRendResource.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEmitterEdit, 0x86008000, PEER_NOT_ACTS_ON_GAME)
IMPLEMENT_GOBJECT_FOR_PEERS(GParticleEdit, 0x86008000, PEER_NOT_ACTS_ON_GAME)

namespace {
}

GDefinitionEditBase::GDefinitionEditBase()
{
    // While EditableEvaluation is nonzero, the constructors here leave every field untouched.
    if (EditableEvaluation == 0)
        Shown = 0;
}

void GDefinitionEditBase::ShowMarker()
{
    // Shown makes each pause transition act once: the marker is attached on the first paused
    // Process and released on the first unpaused one.
    if (CGameTimer::IsPaused() && !Shown) {
        Marker.Attach(&Position, &Rotation, nullptr, nullptr);
        Marker.Index(0);
        Marker.SetSelectable(GetHandle());
        // Without a resource the marker is linked and selectable but has nothing to draw.
        if (pResource)
            Marker.Attach(pResource, 0);
        Marker.Link();
        Shown = 1;
    } else if (!CGameTimer::IsPaused() && Shown) {
        Marker.DetachResource();
        Shown = 0;
    }
}

void GDefinitionEditBase::Exchange(void* edited, void*& seen, void* copy, unsigned long bytes)
{
    // When the pointer names a new definition, its current values are first loaded into the copy,
    // so the previous definition's values are not written over it.
    if (edited != seen) {
        // Recording a null pointer means a later non-null one counts as new and is loaded.
        seen = edited;
        if (edited)
            std::memcpy(copy, edited, bytes);
    }
    // Every call then writes the copy into the definition, so edits to the copy's editable fields
    // reach the definition on the next Process.
    if (edited)
        std::memcpy(edited, copy, bytes);
}

bool GDefinitionEditBase::HandleMessage(CMessage* message)
{
    // An update message applies the marker and copy at once rather than waiting for the next
    // Process.
    if (message->MessageId == CVeskUpdateMessage::CMessageId) {
        Process();
        return true;
    }
    GObject* parent = GetParent();
    // GPosRot handles the message first. The parent receives it only if GPosRot did not handle it
    // and the parent's filter accepts it. The result is true in every case.
    if (!GPosRot::OnReceiveMessage(message) && parent && parent->OnFilterMessage(message))
        parent->OnReceiveMessage(message);
    return true;
}

GEmitterEdit::GEmitterEdit()
{
    if (EditableEvaluation != 0)
        return;
    pEmitter = nullptr;
    pSeen = nullptr;
}

bool GEmitterEdit::Process()
{
    ShowMarker();
    Exchange(pEmitter, pSeen, &Emit, sizeof Emit);
    return false;
}

bool GEmitterEdit::OnReceiveMessage(CMessage* message) { return HandleMessage(message); }

int GEmitterEdit::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    // The entries below bind to Emit, the local copy, not to the definition; the pointer itself
    // selects the definition.
    AddEditable(cursor, "pEmitter", "EmitterDef*", pEmitter, kResolvedPointerFlags);
    AddEditable(cursor, "Emit.pParticle", "ParticleDef*", Emit.pParticle, kResolvedPointerFlags);
    AddEditable(cursor, "Emit.pNextDef", "EmitterDef*", Emit.pNextDef, kResolvedPointerFlags);
    // The table holds references to Emit's fields, so each AddEditable receives the real field.
    // The total is 3 pointers + 24 floats + pResource = 28, which the return must match.
    const struct {
        const char* name;
        float& value;
    } floats[] = {
        {"Emit.Period.Min", Emit.Period.Min},
        {"Emit.Period.Max", Emit.Period.Max},
        {"Emit.Period.Bias", Emit.Period.Bias},
        {"Emit.Count.Min", Emit.Count.Min},
        {"Emit.Count.Max", Emit.Count.Max},
        {"Emit.Count.Bias", Emit.Count.Bias},
        {"Emit.Velocity.Min", Emit.Velocity.Min},
        {"Emit.Velocity.Max", Emit.Velocity.Max},
        {"Emit.Velocity.Bias", Emit.Velocity.Bias},
        {"Emit.Lifespan.Min", Emit.Lifespan.Min},
        {"Emit.Lifespan.Max", Emit.Lifespan.Max},
        {"Emit.Lifespan.Bias", Emit.Lifespan.Bias},
        {"Emit.Ellipse.X", Emit.Ellipse.X},
        {"Emit.Ellipse.Y", Emit.Ellipse.Y},
        {"Emit.Ellipse.Z", Emit.Ellipse.Z},
        {"Emit.ArpetureIn.Min", Emit.ArpetureIn.Min},
        {"Emit.ArpetureIn.Max", Emit.ArpetureIn.Max},
        {"Emit.ArpetureIn.Bias", Emit.ArpetureIn.Bias},
        {"Emit.ArpetureEx.Min", Emit.ArpetureEx.Min},
        {"Emit.ArpetureEx.Max", Emit.ArpetureEx.Max},
        {"Emit.ArpetureEx.Bias", Emit.ArpetureEx.Bias},
        {"Emit.Vector.X", Emit.Vector.X},
        {"Emit.Vector.Y", Emit.Vector.Y},
        {"Emit.Vector.Z", Emit.Vector.Z},
    };
    for (const auto& f : floats)
        AddEditable(cursor, f.name, "float", f.value);
    AddEditable(cursor, "pResource", "CRendResource*", pResource, kResolvedPointerFlags);
    return count + 28;
}

GParticleEdit::GParticleEdit()
{
    if (EditableEvaluation != 0)
        return;
    pParticle = nullptr;
    pSeen = nullptr;
}

bool GParticleEdit::Process()
{
    ShowMarker();
    Exchange(pParticle, pSeen, &Part, sizeof Part);
    return false;
}

bool GParticleEdit::OnReceiveMessage(CMessage* message) { return HandleMessage(message); }

int GParticleEdit::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "pParticle", "ParticleDef*", pParticle, kResolvedPointerFlags);
    AddEditable(cursor, "Part.pNextDef", "ParticleDef*", Part.pNextDef, kResolvedPointerFlags);
    // The table binds to Part's fields. The total is 2 pointers + 33 floats + Flags, Facing and
    // pResource = 38, the count returned below.
    const struct {
        const char* name;
        float& value;
    } floats[] = {
        {"Part.MinColor.Red", Part.MinColor.X},
        {"Part.MinColor.Green", Part.MinColor.Y},
        {"Part.MinColor.Blue", Part.MinColor.Z},
        {"Part.MinColor.Alpha", Part.MinColor.W},
        {"Part.MaxColor.Red", Part.MaxColor.X},
        {"Part.MaxColor.Green", Part.MaxColor.Y},
        {"Part.MaxColor.Blue", Part.MaxColor.Z},
        {"Part.MaxColor.Alpha", Part.MaxColor.W},
        {"Part.Size.X", Part.Size.X},
        {"Part.Size.Y", Part.Size.Y},
        {"Part.Size.Z", Part.Size.Z},
        {"Part.Scale.Min", Part.Scale.Min},
        {"Part.Scale.Max", Part.Scale.Max},
        {"Part.Scale.Bias", Part.Scale.Bias},
        {"Part.Gravity", Part.Gravity},
        {"Part.Lifespan.Min", Part.Lifespan.Min},
        {"Part.Lifespan.Max", Part.Lifespan.Max},
        {"Part.Lifespan.Bias", Part.Lifespan.Bias},
        {"Part.MinSpin.X", Part.MinSpin.X},
        {"Part.MinSpin.Y", Part.MinSpin.Y},
        {"Part.MinSpin.Z", Part.MinSpin.Z},
        {"Part.MaxSpin.X", Part.MaxSpin.X},
        {"Part.MaxSpin.Y", Part.MaxSpin.Y},
        {"Part.MaxSpin.Z", Part.MaxSpin.Z},
        {"Part.MinDamp.X", Part.MinDamp.X},
        {"Part.MinDamp.Y", Part.MinDamp.Y},
        {"Part.MinDamp.Z", Part.MinDamp.Z},
        {"Part.MaxDamp.X", Part.MaxDamp.X},
        {"Part.MaxDamp.Y", Part.MaxDamp.Y},
        {"Part.MaxDamp.Z", Part.MaxDamp.Z},
        {"Part.Flocking.X", Part.Flocking.X},
        {"Part.Flocking.Y", Part.Flocking.Y},
        {"Part.Flocking.Z", Part.Flocking.Z},
    };
    for (const auto& f : floats)
        AddEditable(cursor, f.name, "float", f.value);
    AddEditable(cursor, "Part.Flags", "DWORD", Part.Flags);
    AddEditable(cursor, "Part.Facing", "int", Part.Facing);
    AddEditable(cursor, "pResource", "CRendResource*", pResource, kResolvedPointerFlags);
    return count + 38;
}
