#include "engine/devices/GMultiPlay.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/heap/ZHeap.h"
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
    : m_pNetwork(nullptr), m_bServer(false), m_RefusedNetworkMessages(0), m_PeerObjectBound(kDefaultPeerObjects),
      m_AllPeersBoundSaid(false), m_HeapKeptSaid(false)
{
    if (EditableEvaluation != 0)
        return;
    Instances.push_back(this);
    HandlesReleased = &HandleReleased;
    OutsideObjectEnded = &PeerObjectEnded;
    OutsideGuardFor = &GuardForPeersObject;
    pThe = this;
}

GMultiPlay::~GMultiPlay()
{
    Instances.erase(std::remove(Instances.begin(), Instances.end(), this), Instances.end());
    if (Instances.empty()) {
        HandlesReleased = nullptr;
        OutsideObjectEnded = nullptr;
        OutsideGuardFor = nullptr;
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

// The guard of what is made for one peer: by its create message, or later by one of its
// objects, the creator. Every object made under it, and every one their construction makes, is
// checked and, once made, counted as the peer's. A refusal leaves nothing that asked for it.
class GMultiPlay::PeerGuard final : public GObject::CreationGuard {
public:
    PeerGuard(GMultiPlay* multi, DWORD peer, CMessage* message, GObject* creator)
        : Multi(multi), Message(message), Creator(creator), Peer(peer), Refused(false)
    {
        Open.push_back(this);
    }
    ~PeerGuard() { Open.erase(std::remove(Open.begin(), Open.end(), this), Open.end()); }
    PeerGuard(const PeerGuard&) = delete;
    PeerGuard& operator=(const PeerGuard&) = delete;

    bool Allows(ClassTypeEntry* entry, HGOBJECT wanted) override
    {
        if (!Multi->HasRoomFor(Peer)) {
            Refused = true;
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
        Multi->RefuseCreation(Message, Creator, Peer, entry, why);
        return false;
    }
    void Made(GObject* object) override
    {
        Multi->m_PeerObjects[object] = Peer;
        ++Multi->m_Peers[Peer].Live;
        MadeHere.push_back(object);
    }
    // Only a guard GuardForPeersObject gave is closed; it goes with its creation.
    GObject* Close(GObject* made) override
    {
        const bool refused = Refused;
        if (refused)
            Undo();
        delete this;
        return refused ? nullptr : made;
    }
    // What was made before the refusal (the object whose construction asked for a refused one)
    // goes. Each object's end takes it off the list, also where it goes with its parent.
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
        for (PeerGuard* creation : Open)
            creation->MadeHere.erase(std::remove(creation->MadeHere.begin(), creation->MadeHere.end(), ended),
                                     creation->MadeHere.end());
    }

    GMultiPlay* const Multi;
    CMessage* const Message;
    GObject* const Creator;
    const DWORD Peer;
    bool Refused;

private:
    // Every guard whose creation is under way: a message's, and a peer's object's that one of
    // the first's undone objects may open as it ends.
    static std::vector<PeerGuard*> Open;
    std::vector<GObject*> MadeHere;
};

std::vector<GMultiPlay::PeerGuard*> GMultiPlay::PeerGuard::Open;

GObject::CreationGuard* GMultiPlay::GuardForPeersObject(GObject* creator)
{
    for (GMultiPlay* multi : Instances) {
        const auto made = multi->m_PeerObjects.find(creator);
        if (made != multi->m_PeerObjects.end())
            return new PeerGuard(multi, made->second, nullptr, creator);
    }
    return nullptr;
}

void GMultiPlay::PeerObjectEnded(GObject* ended)
{
    PeerGuard::Ended(ended);
    for (GMultiPlay* multi : Instances) {
        const auto made = multi->m_PeerObjects.find(ended);
        if (made == multi->m_PeerObjects.end())
            continue;
        const DWORD peer = made->second;
        multi->m_PeerObjects.erase(made);
        const auto record = multi->m_Peers.find(peer);
        if (--record->second.Live == 0)
            multi->m_Peers.erase(record);
        if (multi->m_PeerObjects.empty())
            multi->m_AllPeersBoundSaid = multi->m_HeapKeptSaid = false;
    }
}

int GMultiPlay::PeerObjects() const { return static_cast<int>(m_PeerObjects.size()); }

// A peer is its address: a machine that sends from another port, or connects again, is the same
// peer, with the objects it has alive. Payloads handed over without an endpoint are one peer's.
DWORD GMultiPlay::SendingPeer()
{
    const CRemoteConnection* from = m_pNetwork != nullptr ? m_pNetwork->ReceivingFrom() : nullptr;
    const DWORD address = from != nullptr ? from->IPAddress() : 0;
    m_Peers.insert({address, Peer{0, false}});
    return address;
}

// The address as the console writes it; a peer's record may go and come again with its objects,
// so its name is the address's.
void GMultiPlay::NamePeer(DWORD address, char (&name)[24])
{
    if (address == 0) {
        snprintf(name, sizeof name, "without an endpoint");
        return;
    }
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&address); // network order
    snprintf(name, sizeof name, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// A peer with nothing alive needs no record, unless it keeps what the console said: past a
// bound that lets it have nothing.
void GMultiPlay::ForgetIfIdle(DWORD address)
{
    const auto peer = m_Peers.find(address);
    if (peer != m_Peers.end() && peer->second.Live == 0 && !peer->second.BoundSaid)
        m_Peers.erase(peer);
}

// The game keeps a quarter of the heap: peers' objects, which make what their records say when
// they like, must not take the room the game makes its own in.
bool GMultiPlay::HasRoomFor(DWORD address)
{
    Peer& peer = m_Peers[address];
    char text[240];
    if (peer.Live >= m_PeerObjectBound) {
        char name[24];
        NamePeer(address, name);
        snprintf(text, sizeof text,
                 "Network : Peer %s makes nothing more: %d objects made for it are alive, as many as the game lets "
                 "a peer have.\n",
                 name, peer.Live);
        SayOnce(peer.BoundSaid, text);
        return false;
    }
    if (PeerObjects() >= kAllPeersObjects) {
        snprintf(text, sizeof text,
                 "Network : Peers make nothing more: %d objects made for them are alive, as many as the game lets "
                 "all peers have together.\n",
                 PeerObjects());
        SayOnce(m_AllPeersBoundSaid, text);
        return false;
    }
    const unsigned long size = GetHeapSize();
    const unsigned long used = GetHeapUsed();
    if (used > size - size / 4) {
        snprintf(text, sizeof text,
                 "Network : Peers make nothing more: %lu of the heap's %lu bytes are in use, and the game keeps the "
                 "last quarter.\n",
                 used, size);
        SayOnce(m_HeapKeptSaid, text);
        return false;
    }
    return true;
}

void GMultiPlay::SayOnce(bool& said, const char* text)
{
    if (said)
        return;
    said = true;
    _puts(text);
}

void GMultiPlay::RefuseCreation(CMessage* message, GObject* creator, DWORD peer, const ClassTypeEntry* entry,
                                const char* why)
{
    std::vector<std::pair<DWORD, const char*>>& reported = m_CreationRefusalReported;
    const std::pair<DWORD, const char*> refusal(entry != nullptr ? entry->ClassId : 0, why);
    if (std::find(reported.begin(), reported.end(), refusal) != reported.end())
        return;
    reported.push_back(refusal);
    const char* made = entry != nullptr ? entry->Name : "object";
    char text[240];
    if (message != nullptr)
        snprintf(text, sizeof text, "Network : Message %s (type %08lX) from a peer to object %08lX made no %s: %s.\n",
                 message->GetTypeName(), static_cast<unsigned long>(message->MessageId),
                 static_cast<unsigned long>(static_cast<DWORD>(message->hRecipient)), made, why);
    else {
        char name[24];
        NamePeer(peer, name);
        snprintf(text, sizeof text, "Network : A %s made for peer %s made no %s: %s.\n", creator->GetClassName(), name,
                 made, why);
    }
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
    const DWORD peer = SendingPeer();
    bool refused = !NamesACreationBlock(message);
    if (refused) {
        RefuseCreation(message, nullptr, peer, nullptr, "its template is no creation block a loaded file built");
    } else {
        PeerGuard creation(this, peer, message, nullptr);
        GObject::CreationGuard* const outer = GObject::pCreationGuard;
        GObject::pCreationGuard = &creation;
        SendMessageA(message, nullptr);
        GObject::pCreationGuard = outer;
        refused = creation.Refused;
        if (refused)
            creation.Undo();
    }
    ForgetIfIdle(peer);
    if (refused)
        ++m_RefusedNetworkMessages;
    return !refused;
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
