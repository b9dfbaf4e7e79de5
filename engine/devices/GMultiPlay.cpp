#include "engine/devices/GMultiPlay.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/output/ZOutput.h"
#include "engine/devices/CNetwork.h"
#include "engine/object/CMessage.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPosRot.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMultiPlay, 0x20800100, PEER_NOT_ENGINE_WIDE)

GMultiPlay* GMultiPlay::pThe;

namespace {

// Every GMultiPlay made to play (class prototypes are not): each keeps permissions of its own,
// and each loses those for an object that loses its slot.
std::vector<GMultiPlay*> Instances;

// Why a peer's message may not make an object of the class, as its class and those it derives
// from state it where they are registered; null when it may.
const char* WhyPeersMayNotMake(const ClassTypeEntry* entry)
{
    if (entry->Flags & CLASS_SURVIVES_LEVEL)
        return "its objects outlive the level";
    for (const ClassTypeEntry* up = entry; up != nullptr; up = up->pParent)
        switch (up->Peers) {
        case PEER_NOT_ENGINE_WIDE:
            return "the engine keeps one of that class";
        case PEER_NOT_SETS_UP_ENGINE:
            return "it sets up the engine for the whole game";
        case PEER_NOT_ACTS_ON_GAME:
            return "its objects act on the whole game";
        case PEER_UNSTATED:
        case PEER_MAY_MAKE:
            break;
        }
    return entry->Peers == PEER_MAY_MAKE ? nullptr : "its class does not say that peers may make it";
}

bool IsCreateMessage(const CMessage* message)
{
    return message->MessageId == CCreateMessage::CMessageId || message->MessageId == CCreateIdMessage::CMessageId;
}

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

// A template the message names must be one, or the message makes nothing: it is refused, not
// delivered.
bool NamesACreationBlock(const CMessage* message)
{
    if (message->MessageId != CCreateMessage::CMessageId)
        return true;
    const DWORD key = static_cast<const CCreateMessage*>(message)->TemplateId;
    return key == 0 || GPosRot::CreationTemplate(key) != nullptr;
}

} // namespace

GMultiPlay::GMultiPlay()
    : m_pNetwork(nullptr), m_bServer(false), m_RefusedNetworkMessages(0), m_PeerObjectBound(kDefaultPeerObjects)
{
    if (EditableEvaluation != 0)
        return;
    Instances.push_back(this);
    HandlesReleased = &HandleReleased;
    OutsideObjectEnded = &PeerObjectEnded;
    pThe = this;
}

GMultiPlay::~GMultiPlay()
{
    Instances.erase(std::remove(Instances.begin(), Instances.end(), this), Instances.end());
    if (Instances.empty()) {
        HandlesReleased = nullptr;
        OutsideObjectEnded = nullptr;
    }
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

// The guard while a peer's create message is carried out: every object it makes, and every one
// their construction makes, is checked and, once made, counted as the peer's.
class GMultiPlay::PeerGuard : public GObject::CreationGuard {
public:
    PeerGuard(GMultiPlay* multi, CMessage* message, size_t peer)
        : Multi(multi), Message(message), Peer(peer), Refused(false), pOuter(pCarrying),
          pOuterGuard(GObject::pCreationGuard)
    {
        pCarrying = this;
        GObject::pCreationGuard = this;
    }
    ~PeerGuard()
    {
        GObject::pCreationGuard = pOuterGuard;
        pCarrying = pOuter;
    }
    PeerGuard(const PeerGuard&) = delete;
    PeerGuard& operator=(const PeerGuard&) = delete;

    bool Allows(ClassTypeEntry* entry, HGOBJECT wanted) override
    {
        if (Multi->m_Peers[Peer].Live >= Multi->m_PeerObjectBound) {
            Refused = true;
            Multi->RefuseBeyondBound(Peer);
            return false;
        }
        const char* why = WhyPeersMayNotMake(entry);
        // A handle in use would pass the game's object out of its slot: the game would no longer
        // reach it by its handle.
        if (why == nullptr && (entry->Flags & CLASS_HAS_HANDLE) && !wanted.IsNull() &&
            GObject::GetGobject(wanted) != nullptr)
            why = "the handle it asks for is an object's of the game";
        if (why == nullptr)
            return true;
        Refused = true;
        Multi->RefuseCreation(Message, entry, why);
        return false;
    }
    void Made(GObject* object) override
    {
        Multi->m_PeerObjects[object] = Peer;
        ++Multi->m_Peers[Peer].Live;
        MadeHere.push_back(object);
    }
    // A refused message leaves nothing it made: what was made before the refusal (the object
    // whose construction asked for a refused one) goes. Each object's end takes it off the list,
    // also where it goes with its parent.
    void Undo()
    {
        while (!MadeHere.empty()) {
            GObject* made = MadeHere.back();
            MadeHere.pop_back();
            made->Destroy();
        }
    }
    static void Ended(GObject* ended)
    {
        for (PeerGuard* creation = pCarrying; creation != nullptr; creation = creation->pOuter)
            creation->MadeHere.erase(std::remove(creation->MadeHere.begin(), creation->MadeHere.end(), ended),
                                     creation->MadeHere.end());
    }

    GMultiPlay* const Multi;
    CMessage* const Message;
    const size_t Peer;
    bool Refused;

private:
    static PeerGuard* pCarrying;
    PeerGuard* const pOuter;
    GObject::CreationGuard* const pOuterGuard;
    std::vector<GObject*> MadeHere;
};

GMultiPlay::PeerGuard* GMultiPlay::PeerGuard::pCarrying;

void GMultiPlay::PeerObjectEnded(GObject* ended)
{
    PeerGuard::Ended(ended);
    for (GMultiPlay* multi : Instances) {
        const auto made = multi->m_PeerObjects.find(ended);
        if (made == multi->m_PeerObjects.end())
            continue;
        --multi->m_Peers[made->second].Live;
        multi->m_PeerObjects.erase(made);
    }
}

int GMultiPlay::PeerObjects() const { return static_cast<int>(m_PeerObjects.size()); }

// A peer is its whole address; payloads handed over without an endpoint are one peer's.
size_t GMultiPlay::SendingPeer()
{
    const CRemoteConnection* from = m_pNetwork != nullptr ? m_pNetwork->ReceivingFrom() : nullptr;
    const DWORD address = from != nullptr ? from->IPAddress() : 0;
    const WORD port = from != nullptr ? from->Port() : 0;
    for (size_t i = 0; i < m_Peers.size(); ++i)
        if (m_Peers[i].Address == address && m_Peers[i].Port == port)
            return i;
    Peer peer = {address, port, 0, false, {}};
    if (from != nullptr)
        snprintf(peer.Name, sizeof peer.Name, "%s:%u", from->IPAddressString(), static_cast<unsigned>(port));
    else
        snprintf(peer.Name, sizeof peer.Name, "without an endpoint");
    m_Peers.push_back(peer);
    return m_Peers.size() - 1;
}

void GMultiPlay::RefuseBeyondBound(size_t index)
{
    Peer& peer = m_Peers[index];
    if (peer.BoundSaid)
        return;
    peer.BoundSaid = true;
    char text[200];
    snprintf(text, sizeof text,
             "Network : Create messages from peer %s make nothing more: %d objects it made are alive, as many as "
             "the game lets a peer have.\n",
             peer.Name, peer.Live);
    _puts(text);
}

void GMultiPlay::RefuseCreation(CMessage* message, const ClassTypeEntry* entry, const char* why)
{
    std::vector<std::pair<DWORD, const char*>>& reported = m_CreationRefusalReported;
    const std::pair<DWORD, const char*> refusal(entry != nullptr ? entry->ClassId : 0, why);
    if (std::find(reported.begin(), reported.end(), refusal) != reported.end())
        return;
    reported.push_back(refusal);
    char text[240];
    snprintf(text, sizeof text, "Network : Message %s (type %08lX) from a peer to object %08lX made no %s: %s.\n",
             message->GetTypeName(), static_cast<unsigned long>(message->MessageId),
             static_cast<unsigned long>(static_cast<DWORD>(message->hRecipient)),
             entry != nullptr ? entry->Name : "object", why);
    _puts(text);
}

// A create message is carried out under the peer's guard; a refused one is counted and leaves
// nothing it made.
bool GMultiPlay::CarryOut(CMessage* message)
{
    if (!IsCreateMessage(message)) {
        SendMessageA(message, nullptr);
        return true;
    }
    if (!NamesACreationBlock(message)) {
        RefuseCreation(message, nullptr, "its template is no creation block a loaded file built");
        ++m_RefusedNetworkMessages;
        return false;
    }
    PeerGuard creation(this, message, SendingPeer());
    SendMessageA(message, nullptr);
    if (!creation.Refused)
        return true;
    creation.Undo();
    ++m_RefusedNetworkMessages;
    return false;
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
