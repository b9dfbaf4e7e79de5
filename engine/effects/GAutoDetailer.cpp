/*
 * Draws extra material passes over its parent's render, one for each slot whose Effect is nonzero.
 * Process attaches the effect to the parent's render once one is available. Render rebuilds the
 * passes each frame from the per-slot arrays, attaches them and a shifted priority to the owner,
 * forces a render, then restores the owner's materials and priority.
 */
#include "engine/effects/GAutoDetailer.h"

#include <string.h>

#include "engine/effects/EffectModifiers.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRenderer.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GAutoDetailer, 0x04808000, PEER_MAY_MAKE)

namespace {

// Indexed by PassProgram's result; a result of 0 means the pass gets no program, so entry 0 is
// never read.
const char* const kProgramNames[4] = {nullptr, "Effect_UVGen_Environment", "Effect_Shell", "Effect_Shell_NoPersp"};

} // namespace

int GAutoDetailer::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "PassDepth", "float", PassDepth);
    AddEditable(cursor, "pTexture", "CRendTexture *", pTexture, 0x21);
    AddEditable(cursor, "Surface", "DWORD", Surface);
    AddEditable(cursor, "Alpha", "float", Alpha);
    AddEditable(cursor, "Effect", "int", Effect);
    AddEditable(cursor, "NoBaseRender", "int", NoBaseRender);
    AddEditable(cursor, "ModPriority", "int", ModPriority);
    return count + 7;
}

bool GAutoDetailer::Process()
{
    if (GetOwner() == nullptr)
        if (CRender* render = ParentRender(this))
            render->Attach(this);
    return false;
}

// 0xFFFF hides the surface. Otherwise: texture, opacity and depth-write bits first, then the
// three blend bits as additive, two-sided and no depth test, then the scroll and the rest.
unsigned long GAutoDetailer::PassFlags(int effect)
{
    if (effect == 0xFFFF)
        return Material::HIDDEN;
    static const struct {
        int bit;
        unsigned long flag;
    } map[] = {
        {0x01, Material::REPLACE_TEXTURE},
        {0x02, Material::REPLACE_ALPHA},
        {0x04, Material::NO_DEPTH_WRITE},
        {0x08, Material::ADDITIVE},
        {0x10, Material::NO_CULL},
        {0x20, Material::NO_DEPTH_TEST},
        {0x40, 0x80000},
    };
    unsigned long flags = 0;
    for (const auto& entry : map)
        if (effect & entry.bit)
            flags |= entry.flag;
    // Any bit above the seven mapped ones adds the one extra flag.
    if (effect & ~0x7F)
        flags |= 0x20000;
    return flags;
}

int GAutoDetailer::FillPasses()
{
    int count = 0;
    for (int slot = 0; slot < PASSES; ++slot) {
        if (Effect[slot] == 0)
            continue;
        // Passes are packed: with Effect {0, 3, 0, 8}, Passes[0] comes from slot 1 and Passes[1]
        // from slot 3.
        Material& pass = Passes[count];
        memset(&pass, 0, sizeof pass);
        pass.Name = Surface[slot];
        pass.pTexture = pTexture[slot];
        pass.Alpha = Alpha[slot];
        pass.Flags = PassFlags(Effect[slot]);
        if (const int program = PassProgram(Effect[slot])) {
            Programs[count] = MaterialEffect{CCRC32(kProgramNames[program]), 1.0f, 1.0f, 0.0f, PassDepth};
            pass.Effect = &Programs[count];
        }
        ++count;
    }
    // Only the last filled pass carries LAST_OVERRIDE.
    if (count > 0)
        Passes[count - 1].Flags |= Material::LAST_OVERRIDE;
    return count;
}

bool GAutoDetailer::Render()
{
    CRender* owner = GetOwner();
    if (owner == nullptr || owner->GetResource() == nullptr || CRenderer::pThe == nullptr)
        return NoBaseRender != 0;
    // With every Effect slot zero nothing extra is drawn, but NoBaseRender still decides the
    // return value.
    if (FillPasses() > 0) {
        Material* materials = owner->GetMaterialList();
        const unsigned short priority = owner->GetPriority();
        owner->Attach(Passes);
        // The priority sum wraps within 16 bits.
        owner->SetPriority(static_cast<unsigned short>(priority + ModPriority));
        CRenderer::pThe->RenderForced(owner);
        owner->Attach(materials);
        owner->SetPriority(priority);
    }
    return NoBaseRender != 0;
}
