/*
 * Base effect object that counts, in the shared ActiveMacroSystems, how many live effects are
 * macro-budgeted. Constructing a marked effect or calling MakeMacroBudgeted adds one, and
 * destroying a marked one removes one after detaching it from its owner. Process, Render and Eject
 * do nothing here.
 */
#include "engine/render/GEffect.h"

#include "engine/object/EditableInfo.h"
#include "engine/render/CRender.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GEffect, 0x808000, PEER_MAY_MAKE)

DWORD GEffect::ActiveMacroSystems = 0;

// Stored effects may arrive marked: they count from their construction.
GEffect::GEffect()
{
    if (EditableEvaluation == 0 && MacroBudgeted)
        ++ActiveMacroSystems;
}

GEffect::~GEffect()
{
    if (EditableEvaluation != 0)
        return;
    if (pOwner)
        pOwner->Detach(this);
    pOwner = nullptr;
    if (MacroBudgeted)
        --ActiveMacroSystems;
}

bool GEffect::Process() { return false; }

int GEffect::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPosRot::SpecifyEditable(cursor);
    AddEditable(cursor, "Viewport", "int", Viewport);
    return count + 1;
}

void GEffect::Eject(CRender*) {}
bool GEffect::Render() { return false; }

void GEffect::MakeMacroBudgeted()
{
    // The flag check stops a second call from counting the same effect twice.
    if (MacroBudgeted)
        return;
    MacroBudgeted = 1;
    ++ActiveMacroSystems;
}
