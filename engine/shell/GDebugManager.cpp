/*
 * Keeps the debug display switches on one manager and makes marker objects under other objects.
 * The constructor, skipped for editable evaluation, sets pThe and the defaults, binds the
 * fog-of-war toggle to input and empties the shared marker list. CreateDebugObject makes an object
 * of the class in CreationID, GDebug unless changed, under its owner and records its handle.
 */
#include "engine/shell/GDebugManager.h"

#include <cstdint>
#include <cstring>

#include "engine/devices/GInputDevice.h"
#include "engine/object/CGameTimer.h"
#include "engine/world/GFOWManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GDebug, 0x80808000, PEER_NOT_ACTS_ON_GAME)
IMPLEMENT_GOBJECT_FOR_PEERS(GDebugManager, 0x80008000, PEER_NOT_ENGINE_WIDE)

GDebugManager* GDebugManager::pThe;
std::vector<HGOBJECT> GDebugManager::DebugList;
unsigned long GDebugManager::CreationID = GDebug::ClassId;

GDebugManager::GDebugManager()
{
    if (EditableEvaluation)
        return;
    pThe = this;
    DebugMode = 31;
    UnitCollision = true;
    CollisionRadiusDisplay = false;
    PathLineDisplay = false;
    FowIcon = true;
    if (GInputDevice::pThe)
        GInputDevice::pThe->Register(GetHandle(), "ToggleFowIcon", 0xFFFFFFFF,
                                     static_cast<GInputDevice::InputHandler>(&GDebugManager::ToggleFowIcon));
    // DebugList is static, so a new manager empties what an earlier one listed; the reserve holds
    // 32 markers without reallocating.
    DebugList.clear();
    DebugList.reserve(32);
}

GDebugManager::~GDebugManager()
{
    if (pThe == this)
        pThe = nullptr;
}

void GDebugManager::ToggleFowIcon(CInputData*)
{
    FowIcon = !FowIcon;
    GFOWManager* fow = GFOWManager::pThe;
    if (!fow)
        return;
    float value = 1.0e30f;
    if (FowIcon) {
        // The game time with its lowest mantissa bits cleared: a time every square has reached.
        uint32_t bits;
        // Copying through memcpy reads the float's bits without breaking aliasing rules; for a
        // time of zero or above, clearing four low mantissa bits gives a value never above it.
        std::memcpy(&bits, &CGameTimer::tGameTime, sizeof bits);
        bits &= ~uint32_t(0xF);
        std::memcpy(&value, &bits, sizeof value);
    }
    fow->ClearFOW(value);
}

GDebug* GDebugManager::CreateDebugObject(GObject* owner)
{
    if (!owner)
        return nullptr;
    GObject* made = owner->Create(CreationID, nullptr);
    if (!made)
        return nullptr;
    DebugList.push_back(made->GetHandle());
    // The cast holds only while CreationID names GDebug or a class derived from it.
    return static_cast<GDebug*>(made);
}
