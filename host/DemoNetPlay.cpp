#include "DemoNetPlay.h"

#include <cstdio>

#include "DemoCursor.h"
#include "engine/devices/CNetwork.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/object/CoreMessages.h"

IMPLEMENT_GOBJECT(GDemoNetPlay, 0x80008000)

namespace {
const int kDefaultPort = 2300;
const double kAskEvery = 0.5; // seconds between a client's broadcast requests
const double kSendEvery = 0.5;
const int kPositions = 5; // positions each side sends
// Once all positions went both ways, the game goes on this long, so that the peer's last
// acknowledgements arrive, and then ends by itself however fast the machine runs its frames.
const double kLinger = 2.0;
} // namespace

GDemoNetPlay::GDemoNetPlay()
    : pNetwork(nullptr), pPeer(nullptr), AskedAt(-1.0), SentAt(0.0), Sent(0), Received(0), DoneAt(-1.0)
{
}

GDemoNetPlay::~GDemoNetPlay()
{
    if (pNetwork == nullptr)
        return;
    if (GMultiPlay::pThe != nullptr && GMultiPlay::pThe->Network() == pNetwork)
        GMultiPlay::pThe->AttachNetwork(nullptr, false);
    pNetwork->Reset(); // the peer hears we left
    delete pNetwork;
}

int GDemoNetPlay::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPhysical::SpecifyEditable(cursor);
    AddEditable(cursor, "Hosts", "int", Hosts);
    AddEditable(cursor, "Port", "int", Port);
    return count + 2;
}

void GDemoNetPlay::Start()
{
    const int port = Port > 0 && Port < 65536 ? Port : kDefaultPort;
    pNetwork = new CNetwork(port);
    if (GMultiPlay::pThe == nullptr)
        GMultiPlay::Create();
    // The peer moves this object and nothing else: only positions come from the network, and
    // only for this object.
    GMultiPlay::pThe->AcceptNetworkMessage(CSetPosMessage::CMessageId, GetHandle());
    GMultiPlay::pThe->AttachNetwork(pNetwork, Hosts != 0);
    pNetwork->AcceptConnections(Hosts != 0);
    std::printf("demo: frame %d %s on port %d at %s\n", GDemoCursor::Turn,
                Hosts ? "hosting a game" : "looking for a game", port, pNetwork->IPAddressString());
}

void GDemoNetPlay::Follow(CRemoteConnection* changed)
{
    if (changed->Status() == CRemoteConnection::DEAD) {
        if (changed == pPeer) {
            std::printf("demo: frame %d %s left\n", GDemoCursor::Turn, changed->IPAddressString());
            pPeer = nullptr;
        }
        pNetwork->FreeDeadConnections();
        return;
    }
    if (pPeer != nullptr)
        return; // two players a game
    pPeer = changed;
    pPeer->Expiring(0);
    SentAt = pNetwork->Now();
    std::printf("demo: frame %d player %d connected to %s\n", GDemoCursor::Turn, GMultiPlay::pThe->PlayerNumber(0),
                pPeer->IPAddressString());
}

// Messages name their target by handle: both machines load the same level, so the peer's copy
// of this object has this one's handle.
void GDemoNetPlay::SendNext()
{
    CSetPosMessage message;
    message.MessageId = CSetPosMessage::CMessageId;
    message.Priority = CMessage::DefaultPriority;
    message.hRecipient = GetHandle();
    message.Pos = CVector(static_cast<float>(GMultiPlay::pThe->PlayerNumber(0) * 10 + Sent), 0.0f, 0.0f);
    if (!GMultiPlay::pThe->SendMessageA(&message, pPeer))
        return;
    pPeer->Flush();
    ++Sent;
    SentAt = pNetwork->Now();
    std::printf("demo: frame %d sent position %.0f\n", GDemoCursor::Turn, message.Pos.x);
}

bool GDemoNetPlay::Process()
{
    if (EditableEvaluation == 0) {
        if (pNetwork == nullptr)
            Start();
        // A request already answered is on its way to a connection: asking again would replace it.
        if (!Hosts && pNetwork->GetNextConnection(nullptr) == nullptr && pNetwork->Now() - AskedAt > kAskEvery) {
            pNetwork->ConnectTo("");
            AskedAt = pNetwork->Now();
        }
        for (int i = 0; i < CNetwork::kMaxConnections; ++i) {
            CRemoteConnection* changed = pNetwork->Process();
            if (changed == nullptr)
                break;
            Follow(changed);
        }
        int length;
        while (BYTE* payload = pNetwork->Receive(length))
            GMultiPlay::pThe->DeliverPayload(payload, length);
        if (pPeer != nullptr && pPeer->Status() == CRemoteConnection::LIVE && Sent < kPositions &&
            pNetwork->Now() - SentAt > kSendEvery)
            SendNext();
        if (Sent == kPositions && Received >= kPositions) {
            if (DoneAt < 0.0) {
                DoneAt = pNetwork->Now();
            } else if (pNetwork->Now() - DoneAt > kLinger) {
                std::printf("demo: frame %d both players moved five times, the game ends\n", GDemoCursor::Turn);
                std::fflush(stdout);
                PostQuitMessage(0);
                DoneAt = 1.0e30; // once
            }
        }
    }
    return GPhysical::Process();
}

bool GDemoNetPlay::OnReceiveMessage(CMessage* message)
{
    if (message->MessageId == CSetPosMessage::CMessageId) {
        const CVector& at = static_cast<CSetPosMessage*>(message)->Pos;
        std::printf("demo: frame %d the peer moved me to %.0f,%.0f,%.0f\n", GDemoCursor::Turn, at.x, at.y, at.z);
        ++Received;
    }
    return GPhysical::OnReceiveMessage(message);
}
