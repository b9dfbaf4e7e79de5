#include "engine/devices/GMultiPlay.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/output/ZOutput.h"
#include "engine/devices/CNetwork.h"
#include "engine/devices/GEnvironmentalSystem.h"
#include "engine/devices/GInputDevice.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/devices/GVideoPlayer.h"
#include "engine/effects/GEffectBudget.h"
#include "engine/effects/GWind.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GRecorder.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/object/CMessage.h"
#include "engine/object/CoreMessages.h"
#include "engine/render/CRenderer.h"
#include "engine/render/GPCXRenderMessage.h"
#include "engine/shell/GDebugManager.h"
#include "engine/world/GFOWManager.h"
#include "engine/world/GPathFinder.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvCamera.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT(GMultiPlay, 0x20800100)

GMultiPlay* GMultiPlay::pThe;

namespace {

// Every GMultiPlay made to play (class prototypes are not): each keeps permissions of its own,
// and each loses those for an object that loses its slot.
std::vector<GMultiPlay*> Instances;

// The engine's classes that keep one engine-wide instance (their pThe, or the editor's main
// menu, whose life is the editor's), which another object of the class, or of one derived from
// it, takes over, clears or destroys, or whose end undoes what the game's set up.
const DWORD* const EngineWideClasses[] = {
    &GSoundSystem::ClassId,      &GEnvironmentalSystem::ClassId,
    &GInputDevice::ClassId,      &GVideoPlayer::ClassId,
    &GMultiPlay::ClassId,        &GmvCamera::ClassId,
    &GmvWorld::ClassId,          &GSectionMgr::ClassId,
    &GPathFinder::ClassId,       &GFOWManager::ClassId,
    &GFOWSaver::ClassId,         &GWind::ClassId,
    &GEffectBudget::ClassId,     &GRecorder::ClassId,
    &GmvPointer::ClassId,        &GVeskPointer::ClassId,
    &GDebugManager::ClassId,     &CRenderer::ClassId,
    &GPCXRenderMessage::ClassId, &GVeskMainMenu::ClassId,
};

// Classes whose objects set up what the engine keeps for the whole game: the editor's starter
// (its keys and its start) and the renderer's configurator (the renderer's flags).
const DWORD* const EngineSettingClasses[] = {
    &GBaseVeskSnooper::ClassId,
    &GRendererConfigurator::ClassId,
};

template <size_t N> bool IsOrDerivesFromOneOf(const ClassTypeEntry* entry, const DWORD* const (&classes)[N])
{
    for (const ClassTypeEntry* up = entry; up != nullptr; up = up->pParent)
        for (const DWORD* classId : classes)
            if (up->ClassId == *classId)
                return true;
    return false;
}

bool IsCreateMessage(const CMessage* message)
{
    return message->MessageId == CCreateMessage::CMessageId || message->MessageId == CCreateIdMessage::CMessageId;
}

// A peer's create message being carried out, by the GMultiPlay its payload reached.
struct PeerCreation {
    GMultiPlay* Multi;
    CMessage* Message;
    bool Refused;
};
PeerCreation* pPeerCreation;

bool CarriedByAnother(GObject* first, HGOBJECT handle, const GObject* mapped)
{
    for (GObject* object = first; object != nullptr; object = object->Next())
        if ((object != mapped && object->GetHandle() == handle) || CarriedByAnother(object->pChild, handle, mapped))
            return true;
    return false;
}

// Peers reach objects through the handle table, so the game names the object the table maps
// under the very handle it carries; and only while no other object carries that handle too:
// one a newcomer displaced, or a survivor of a level change, keeps its handle without a slot,
// and the game may mean it. Null when the handle names one object.
const char* WhyNotNamed(HGOBJECT recipient)
{
    GObject* mapped = GObject::GetGobject(recipient);
    if (mapped == nullptr || mapped->GetHandle() != recipient)
        return "no object has that handle";
    if (CarriedByAnother(GObject::GetRoot()->pChild, recipient, mapped))
        return "an object that lost its slot (to a level change or a newer object) has it too";
    return nullptr;
}

} // namespace

GMultiPlay::GMultiPlay() : m_pNetwork(nullptr), m_bServer(false), m_RefusedNetworkMessages(0)
{
    if (EditableEvaluation != 0)
        return;
    Instances.push_back(this);
    HandlesReleased = &HandleReleased;
    pThe = this;
}

GMultiPlay::~GMultiPlay()
{
    Instances.erase(std::remove(Instances.begin(), Instances.end(), this), Instances.end());
    if (Instances.empty())
        HandlesReleased = nullptr;
    if (pThe == this)
        pThe = nullptr;
}

void GMultiPlay::HandleReleased(GObject* released)
{
    for (GMultiPlay* multi : Instances)
        multi->Withdraw(released);
}

void GMultiPlay::Withdraw(GObject* released)
{
    m_NetworkMessages.erase(std::remove_if(m_NetworkMessages.begin(), m_NetworkMessages.end(),
                                           [released](const NetworkMessage& permission) {
                                               return released == nullptr || permission.Object == released;
                                           }),
                            m_NetworkMessages.end());
}

bool GMultiPlay::LocalObject(HGOBJECT) { return true; }

int GMultiPlay::PlayerNumber(int) { return m_pNetwork != nullptr && !m_bServer ? 2 : 1; }

bool GMultiPlay::Multi() { return m_pNetwork != nullptr; }

bool GMultiPlay::Server() { return m_pNetwork != nullptr && m_bServer; }

void GMultiPlay::AttachNetwork(CNetwork* network, bool server)
{
    m_pNetwork = network;
    m_bServer = network != nullptr && server;
    if (network == nullptr)
        m_NetworkMessages.clear();
}

void GMultiPlay::AcceptNetworkMessage(DWORD type, HGOBJECT recipient)
{
    if (const char* reason = WhyNotNamed(recipient)) {
        char text[240];
        snprintf(text, sizeof text,
                 "Network : Object %08lX cannot be named for messages of type %08lX from peers: %s.\n",
                 static_cast<unsigned long>(static_cast<DWORD>(recipient)), static_cast<unsigned long>(type), reason);
        _puts(text);
        return;
    }
    if (!IsNetworkMessage(type, recipient))
        m_NetworkMessages.push_back({type, recipient, GObject::GetGobject(recipient)});
}

// The recipient's whole handle: a handle that differs in its player still names an object, but
// not the one the game named. And the handle must still lead to that very object.
bool GMultiPlay::IsNetworkMessage(DWORD type, HGOBJECT recipient) const
{
    for (const NetworkMessage& accepted : m_NetworkMessages)
        if (accepted.Type == type && static_cast<DWORD>(accepted.Recipient) == static_cast<DWORD>(recipient) &&
            GObject::GetGobject(recipient) == accepted.Object)
            return true;
    return false;
}

bool GMultiPlay::IsNetworkType(DWORD type) const
{
    for (const NetworkMessage& accepted : m_NetworkMessages)
        if (accepted.Type == type)
            return true;
    return false;
}

void GMultiPlay::Refuse(CMessage* message)
{
    ++m_RefusedNetworkMessages;
    const bool byRecipient = IsNetworkType(message->MessageId);
    std::bitset<256>& reported = byRecipient ? m_RecipientRefusalReported : m_RefusalReported;
    const size_t row = message->MessageId & 0xFF;
    if (reported[row])
        return;
    reported[row] = true;
    char text[200];
    if (byRecipient)
        snprintf(text, sizeof text,
                 "Network : Message %s (type %08lX) from a peer to object %08lX dropped: the game does not "
                 "take it from the network for that object.\n",
                 message->GetTypeName(), static_cast<unsigned long>(message->MessageId),
                 static_cast<unsigned long>(static_cast<DWORD>(message->hRecipient)));
    else
        snprintf(text, sizeof text,
                 "Network : Message %s (type %08lX) from a peer dropped: the game does not take it "
                 "from the network.\n",
                 message->GetTypeName(), static_cast<unsigned long>(message->MessageId));
    _puts(text);
}

bool GMultiPlay::MayPeerMake(ClassTypeEntry* entry, HGOBJECT wanted)
{
    const char* why = nullptr;
    if (entry->Flags & CLASS_SURVIVES_LEVEL)
        why = "its objects outlive the level";
    else if (IsOrDerivesFromOneOf(entry, EngineWideClasses))
        why = "the engine keeps one of that class";
    else if (IsOrDerivesFromOneOf(entry, EngineSettingClasses))
        why = "it sets up the engine for the whole game";
    else if ((entry->Flags & CLASS_HAS_HANDLE) && !wanted.IsNull() && GObject::GetGobject(wanted) != nullptr)
        // A handle in use would pass the game's object out of its slot: the game would no longer
        // reach it by its handle.
        why = "the handle it asks for is an object's of the game";
    if (why == nullptr)
        return true;
    pPeerCreation->Refused = true;
    pPeerCreation->Multi->RefuseCreation(pPeerCreation->Message, entry, why);
    return false;
}

void GMultiPlay::RefuseCreation(CMessage* message, const ClassTypeEntry* entry, const char* why)
{
    std::vector<std::pair<DWORD, const char*>>& reported = m_CreationRefusalReported;
    const std::pair<DWORD, const char*> refusal(entry->ClassId, why);
    if (std::find(reported.begin(), reported.end(), refusal) != reported.end())
        return;
    reported.push_back(refusal);
    char text[240];
    snprintf(text, sizeof text, "Network : Message %s (type %08lX) from a peer to object %08lX made no %s: %s.\n",
             message->GetTypeName(), static_cast<unsigned long>(message->MessageId),
             static_cast<unsigned long>(static_cast<DWORD>(message->hRecipient)), entry->Name, why);
    _puts(text);
}

// While a create message is carried out every object it makes, and every one their
// construction makes, is checked: a refused one is not made, and the message counts as refused.
bool GMultiPlay::CarryOut(CMessage* message)
{
    if (!IsCreateMessage(message)) {
        SendMessageA(message, nullptr);
        return true;
    }
    PeerCreation creation = {this, message, false};
    PeerCreation* const outer = pPeerCreation;
    const CreationCheck outerCheck = CreationAllowed;
    pPeerCreation = &creation;
    CreationAllowed = &MayPeerMake;
    SendMessageA(message, nullptr);
    CreationAllowed = outerCheck;
    pPeerCreation = outer;
    if (creation.Refused)
        ++m_RefusedNetworkMessages;
    return !creation.Refused;
}

bool GMultiPlay::SendMessageA(CMessage* message, CRemoteConnection* connection)
{
    if (connection != nullptr && m_pNetwork != nullptr)
        return connection->Send(message, message->GetSize());
    GObject* target = GObject::GetGobject(message->hRecipient);
    if (target == nullptr)
        return false;
    const bool passed = target->OnFilterMessage(message);
    return passed ? target->OnReceiveMessage(message) : passed;
}

int GMultiPlay::DeliverPayload(const BYTE* payload, int length)
{
    // Messages are plain records: each is rebuilt over its bytes in an aligned buffer that can
    // hold any message a packet can carry.
    alignas(8) BYTE buffer[PacketLimits::kMax];
    CMessage* message = reinterpret_cast<CMessage*>(buffer);
    int delivered = 0;
    int offset = 0;
    while (offset < length) {
        const int left = length - offset;
        memset(buffer, 0, sizeof buffer);
        memcpy(buffer, payload + offset,
               left < static_cast<int>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer);
        // Bytes past the payload read as zero, so a cut length field cannot claim more.
        const int size = message->GetSize();
        if (left < static_cast<int>(sizeof(CMessage)) || message->GetTypeName() == nullptr ||
            size < static_cast<int>(sizeof(CMessage)) || size > left) {
            char text[96];
            snprintf(text, sizeof text, "Network : Message of type %08lX (%d of %d bytes) dropped.\n",
                     static_cast<unsigned long>(message->MessageId), left, length);
            _puts(text);
            return delivered;
        }
        offset += size;
        // The type's full number: another type of the same table row is not the accepted one.
        if (!IsNetworkMessage(message->MessageId, message->hRecipient)) {
            Refuse(message);
            continue;
        }
        if (CarryOut(message))
            ++delivered;
    }
    return delivered;
}
