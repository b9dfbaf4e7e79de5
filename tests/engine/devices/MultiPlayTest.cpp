// The multiplayer objects: single-machine answers, local delivery through the target's filter
// and receiver, what a peer on the network may deliver, and the start position's editable
// number.
#include "NetTestSupport.h"
#include "ObjectTestSupport.h"
#include "core/heap/ZHeap.h"
#include "engine/devices/CPacket.h"
#include "engine/devices/GEnvironmentalSystem.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/devices/GPCXInputDevice.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/devices/GStartPosition.h"
#include "engine/devices/GVideoPlayer.h"
#include "engine/effects/GEffectBudget.h"
#include "engine/effects/GOrbitalStrike.h"
#include "engine/effects/GParticleSystem.h"
#include "engine/effects/GSceneFader.h"
#include "engine/effects/GWind.h"
#include "engine/frontend/CineMessages.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GRecorder.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/frontend/GmvPointer.h"
#include "engine/object/CMessage.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPosRot.h"
#include "engine/object/GTarget.h"
#include "engine/render/CRenderer.h"
#include "engine/render/GChainLight.h"
#include "engine/render/GPCXRenderMessage.h"
#include "engine/shell/GAnalyzerUI.h"
#include "engine/shell/GDebugManager.h"
#include "engine/world/GFOWManager.h"
#include "engine/world/GPathFinder.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvCamera.h"
#include "engine/world/GmvWorld.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

#include <mg_win32.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class TReceiver : public GObject {
    DECLARE_GOBJECT(TReceiver, GObject)

    bool OnFilterMessage(CMessage*) override
    {
        ++Filtered;
        return Pass;
    }
    bool OnReceiveMessage(CMessage* message) override
    {
        ++Received;
        LastType = message->MessageId;
        return Answer;
    }

    bool Pass;
    bool Answer;
    int Filtered;
    int Received;
    DWORD LastType;
};
IMPLEMENT_GOBJECT(TReceiver, 0x80008000)

// A positioned object kept over level changes, as a game's player object may be.
class TSurvivingTarget : public GTarget {
    DECLARE_GOBJECT(TSurvivingTarget, GTarget)
};
IMPLEMENT_GOBJECT(TSurvivingTarget, 0xA0008000)

using MultiPlay = ObjectTest;

TEST_F(MultiPlay, AnswersAreThoseOfOneMachineAndItSurvivesAsTheSingleton)
{
    EXPECT_EQ(GMultiPlay::pThe, nullptr);
    GMultiPlay* multi = GMultiPlay::Create();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(GMultiPlay::pThe, multi);
    EXPECT_TRUE(multi->LocalObject(HGOBJECT(0x12340005)));
    EXPECT_EQ(multi->PlayerNumber(3), 1);
    EXPECT_FALSE(multi->Multi());
    EXPECT_FALSE(multi->Server());
    EXPECT_EQ(multi->GetClassEntry()->Flags, 0x20800100u);
    multi->Destroy();
    EXPECT_EQ(GMultiPlay::pThe, nullptr);
}

TEST_F(MultiPlay, MessagesGoThroughTheFilterToTheReceiverLocally)
{
    GMultiPlay* multi = GMultiPlay::Create();
    TReceiver* target = TReceiver::Create();
    CMessage message;
    message.MessageId = 1;
    message.hRecipient = target->GetHandle();
    struct Case {
        bool pass, answer, result;
        int received;
    } cases[] = {{true, true, true, 1}, {true, false, false, 1}, {false, true, false, 0}};
    for (const Case& c : cases) {
        target->Pass = c.pass;
        target->Answer = c.answer;
        target->Received = 0;
        EXPECT_EQ(multi->SendMessageA(&message, nullptr), c.result);
        EXPECT_EQ(target->Received, c.received);
    }
    const HGOBJECT gone = target->GetHandle();
    target->Destroy();
    RunFrame();
    message.hRecipient = gone;
    EXPECT_FALSE(multi->SendMessageA(&message, nullptr));
    multi->Destroy();
}

// Payloads from a peer: each whole message of a registered type reaches its target in order;
// an unknown type or a message cut short ends the payload. With an endpoint attached the
// answers are those of a game between machines.
TEST_F(MultiPlay, ReceivedPayloadsAreDeliveredMessageByMessageAndCheckedFirst)
{
    GMultiPlay* multi = GMultiPlay::Create();
    TReceiver* target = TReceiver::Create();
    multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, target->GetHandle());
    target->Pass = true;
    target->Answer = true;
    CSetPosMessage move;
    move.MessageId = CSetPosMessage::CMessageId;
    move.hRecipient = target->GetHandle();
    // Two messages back to back.
    std::vector<BYTE> payload(2 * sizeof move);
    std::memcpy(payload.data(), &move, sizeof move);
    std::memcpy(payload.data() + sizeof move, &move, sizeof move);
    struct Case {
        int length;
        DWORD firstType;
        int delivered;
    } cases[] = {{static_cast<int>(payload.size()), CSetPosMessage::CMessageId, 2},
                 {static_cast<int>(payload.size()) - 1, CSetPosMessage::CMessageId, 1},
                 {5, CSetPosMessage::CMessageId, 0},
                 {static_cast<int>(payload.size()), 0xFE, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = payload;
        memcpy(bytes.data(), &c.firstType, sizeof c.firstType);
        target->Received = 0;
        EXPECT_EQ(multi->DeliverPayload(bytes.data(), c.length), c.delivered);
        EXPECT_EQ(target->Received, c.delivered);
    }

    CNetwork* endpoint = reinterpret_cast<CNetwork*>(&payload); // only its presence is asked
    multi->AttachNetwork(endpoint, false);
    EXPECT_TRUE(multi->Multi());
    EXPECT_FALSE(multi->Server());
    EXPECT_EQ(multi->PlayerNumber(0), 2);
    multi->AttachNetwork(endpoint, true);
    EXPECT_TRUE(multi->Server());
    EXPECT_EQ(multi->PlayerNumber(0), 1);
    multi->AttachNetwork(nullptr, true);
    EXPECT_FALSE(multi->Multi());
    EXPECT_FALSE(multi->Server());
    target->Destroy();
    multi->Destroy();
}

class MultiPlayOnNetwork : public ObjectTest {
protected:
    // With the creation blocks a game prepares for peers loaded (peers.rhu).
    void SetUp() override
    {
        ObjectTest::SetUp();
        StartMemoryNetwork();
        CZelFile::LoadChunkCategories(0x11);
        GObject::InitEditableInfo();
        ASSERT_EQ(m_Templates.Load("wex/peers.zel"), 0);
    }
    void TearDown() override
    {
        MgSetDebugOutputSink(nullptr, nullptr);
        m_pEndpoint.reset();
        m_pPeer.reset();
        StopMemoryNetwork();
        ObjectTest::TearDown();
    }
    // An endpoint at 127.0.0.1, attached to the game as its server, that a hand-played peer at
    // 127.0.0.2 asks for a game.
    void Connect(GMultiPlay* multi)
    {
        m_pPeer = std::make_unique<Wire>(kHostB);
        MgWinsockSetBindAddress(kHostA);
        m_pEndpoint = std::make_unique<CNetwork>(kNetPort);
        ASSERT_EQ(m_pEndpoint->IPAddress(), kHostA);
        multi->AttachNetwork(m_pEndpoint.get(), true);
        m_pEndpoint->AcceptConnections(true);
        m_pPeer->SendControl(kPeerId, PacketLimits::kConnect);
        m_pEndpoint->Process();
    }
    // The peer's machine leaves the game and asks for it again from another address or port: its
    // connection goes, and a new one answers the new wire.
    void Reconnect(u_long address, u_short port)
    {
        if (CRemoteConnection* gone = m_pEndpoint->GetConnection(m_PeerAddress, m_PeerPort, 128))
            m_pEndpoint->KillConnection(gone);
        m_pPeer = std::make_unique<Wire>(address, port);
        m_PeerAddress = address;
        m_PeerPort = port;
        m_Sequence = 0;
        m_pPeer->SendControl(kPeerId, PacketLimits::kConnect);
        m_pEndpoint->Process();
    }
    // The peer sends the messages in its next packet; the game delivers every payload that
    // arrives, and a frame runs. Returns how many messages were delivered.
    int SendFromPeer(GMultiPlay* multi, const std::vector<BYTE>& messages)
    {
        m_pPeer->SendData(kPeerId, ++m_Sequence, 0, 0, std::string(messages.begin(), messages.end()));
        CRemoteConnection* live = m_pEndpoint->Process();
        EXPECT_TRUE(m_Sequence > 1 || live != nullptr) << "the first data makes the connection live";
        int delivered = 0;
        int length;
        while (BYTE* bytes = m_pEndpoint->Receive(length))
            delivered += multi->DeliverPayload(bytes, length);
        RunFrame();
        return delivered;
    }

    // What the console says from here on.
    std::string& ReadConsole()
    {
        MgSetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                             &m_Console);
        return m_Console;
    }
    // The game leaves the network: the console is no longer read and the endpoint is detached.
    void Disconnect(GMultiPlay* multi)
    {
        MgSetDebugOutputSink(nullptr, nullptr);
        multi->AttachNetwork(nullptr, false);
        multi->Destroy();
    }

    static const int kPeerId = 9;
    CZelFile m_Templates;
    std::unique_ptr<Wire> m_pPeer;
    std::unique_ptr<CNetwork> m_pEndpoint;
    int m_Sequence = 0;
    u_long m_PeerAddress = kHostB;
    u_short m_PeerPort = kNetPort;
    std::string m_Console;
};

template <class T> void Append(std::vector<BYTE>& payload, const T& message)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&message);
    payload.insert(payload.end(), bytes, bytes + sizeof message);
}

// A peer connects as any does and sends the game's object records with pointers the host would
// follow (a cinematic creation and level load), a destruction and, between them, a position,
// the one type the game takes from the network. Only the position arrives; the others are
// counted, each type said once on the console, and the object and the game go on.
TEST_F(MultiPlayOnNetwork, APeerDeliversOnlyTheTypesTheGameTakesFromTheNetwork)
{
    GMultiPlay* multi = GMultiPlay::Create();
    TReceiver* target = TReceiver::Create();
    target->Pass = true;
    target->Answer = true;
    target->Received = 0;
    const HGOBJECT handle = target->GetHandle();
    multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, handle);
    Connect(multi);

    CCineCreateMessage create;
    create.MessageId = CCineCreateMessage::CMessageId;
    create.hRecipient = handle;
    create.pCreateMe = reinterpret_cast<CEmbeddedFillData*>(0x10);
    create.hParent = handle;
    CDestroyMessage destroy;
    destroy.MessageId = CDestroyMessage::CMessageId;
    destroy.hRecipient = handle;
    CSetPosMessage move;
    move.MessageId = CSetPosMessage::CMessageId;
    move.hRecipient = handle;
    move.Pos = CVector(1, 2, 3);
    CCineLoadLevelMessage load;
    load.MessageId = CCineLoadLevelMessage::CMessageId;
    load.hRecipient = handle;
    load.pLevelName = reinterpret_cast<char*>(0x20);
    std::vector<BYTE> first;
    Append(first, create);
    Append(first, destroy);
    Append(first, move);
    Append(first, load);
    std::vector<BYTE> second;
    Append(second, destroy);
    Append(second, move);

    int delivered = 0;
    std::string& printed = ReadConsole();
    for (const std::vector<BYTE>* payload : {&first, &second})
        delivered += SendFromPeer(multi, *payload);
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(target->Received, 2);
    EXPECT_EQ(target->LastType, static_cast<DWORD>(CSetPosMessage::CMessageId));
    EXPECT_EQ(multi->RefusedNetworkMessages(), 4);
    EXPECT_EQ(GObject::GetGobject(handle), target);
    for (const char* type : {"CCineCreateMessage (type 0001001F)", "CDestroyMessage (type 00020017)",
                             "CCineLoadLevelMessage (type 0001001B)"}) {
        const std::string line = std::string("Network : Message ") + type +
                                 " from a peer dropped: the game does not take it from the network.\n";
        const size_t at = printed.find(line);
        EXPECT_NE(at, std::string::npos) << printed;
        EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << "said once: " << printed;
    }
    // Locally the game still sends itself whatever it likes.
    EXPECT_TRUE(multi->SendMessageA(&destroy, nullptr));
    Disconnect(multi);
}

// The game takes positions from the network for its own object only. The peer moves that
// object; positions it sends to another object of the level (the camera, say), by that
// object's handle or by one that differs from the game's object in its player, move nothing
// and are counted as refused types are. A game played on one machine again forgets the
// object: a later game names its own.
TEST_F(MultiPlayOnNetwork, APeerMovesOnlyTheObjectsTheGameNamesForAType)
{
    GMultiPlay* multi = GMultiPlay::Create();
    GTarget* own = GTarget::Create();
    GTarget* camera = GTarget::Create();
    camera->SetPos(CVector(7, 8, 9));
    multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, own->GetHandle());
    Connect(multi);

    auto moveTo = [](HGOBJECT recipient, float x) {
        CSetPosMessage move;
        move.MessageId = CSetPosMessage::CMessageId;
        move.Priority = CMessage::DefaultPriority;
        move.hRecipient = recipient;
        move.Pos = CVector(x, 0, 0);
        std::vector<BYTE> bytes;
        Append(bytes, move);
        return bytes;
    };
    const HGOBJECT otherPlayer = static_cast<DWORD>(own->GetHandle()) ^ 1;
    std::string& printed = ReadConsole();
    struct Case {
        HGOBJECT recipient;
        float x;
        int delivered;
        float ownX;
    } cases[] = {{own->GetHandle(), 1, 1, 1},
                 {camera->GetHandle(), 2, 0, 1},
                 {otherPlayer, 3, 0, 1},
                 {camera->GetHandle(), 4, 0, 1},
                 {own->GetHandle(), 5, 1, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(SendFromPeer(multi, moveTo(c.recipient, c.x)), c.delivered) << c.x;
        EXPECT_EQ(own->GetPos().x, c.ownX) << c.x;
        EXPECT_EQ(camera->GetPos().x, 7) << c.x;
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(multi->RefusedNetworkMessages(), 3);
    char line[200];
    snprintf(line, sizeof line,
             "Network : Message CSetPosMessage (type %08lX) from a peer to object %08lX dropped: the game does not "
             "take it from the network for that object.\n",
             static_cast<unsigned long>(CSetPosMessage::CMessageId),
             static_cast<unsigned long>(static_cast<DWORD>(camera->GetHandle())));
    const size_t at = printed.find(line);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find("Network : Message", at + 1), std::string::npos) << "said once: " << printed;

    multi->AttachNetwork(nullptr, false);
    multi->AttachNetwork(m_pEndpoint.get(), true);
    EXPECT_EQ(SendFromPeer(multi, moveTo(own->GetHandle(), 6)), 0);
    EXPECT_EQ(own->GetPos().x, 5);
    Disconnect(multi);
}

// A permission ends with its object. Handles are given out again: to a later object of the
// level once the table comes round (after thousands of creations), and at once on the next
// level, which a game between machines reaches with its endpoint still attached. The object
// that takes the handle is not moved by the peer's position, which is counted as refused; the
// game can still name it for itself.
TEST_F(MultiPlayOnNetwork, APermissionEndsWithItsObjectAndWithTheLevel)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    auto moveTo = [](HGOBJECT recipient) {
        CSetPosMessage move;
        move.MessageId = CSetPosMessage::CMessageId;
        move.Priority = CMessage::DefaultPriority;
        move.hRecipient = recipient;
        move.Pos = CVector(1, 2, 3);
        std::vector<BYTE> bytes;
        Append(bytes, move);
        return bytes;
    };
    struct Case {
        const char* end;
        void (*End)(GObject* named);
        bool sameLevel; // the handle comes round only after the rest of the player's range
    } cases[] = {
        {"destroyed", [](GObject* named) { named->Destroy(); }, true},
        // The permission names the handle as it was; the object's index is what comes round.
        {"destroyed after passing to another player",
         [](GObject* named) {
             named->ChangePlayer(1);
             named->Destroy();
         },
         true},
        {"level changed", [](GObject*) { GObject::DestroyObjects(); }, false},
    };
    for (const Case& c : cases) {
        // Each row names the first object of a level, so the next level's first object takes
        // its handle.
        GObject::DestroyObjects();
        ASSERT_EQ(GMultiPlay::pThe, multi) << c.end;
        GTarget* named = GTarget::Create();
        const HGOBJECT handle = named->GetHandle();
        multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, handle);
        EXPECT_EQ(SendFromPeer(multi, moveTo(handle)), 1) << c.end;
        EXPECT_EQ(named->GetPos().x, 1) << c.end;
        c.End(named);

        GTarget* taker = nullptr;
        int created = 0;
        while (taker == nullptr && created <= 0x10000) {
            GTarget* made = GTarget::Create();
            ASSERT_NE(made, nullptr) << c.end;
            ++created;
            if (made->GetHandle() == handle)
                taker = made;
            else
                made->Destroy();
        }
        ASSERT_NE(taker, nullptr) << c.end;
        EXPECT_EQ(created > 1, c.sameLevel) << c.end << ": " << created << " created";
        const int refused = multi->RefusedNetworkMessages();
        EXPECT_EQ(SendFromPeer(multi, moveTo(handle)), 0) << c.end;
        EXPECT_EQ(taker->GetPos().x, 0) << c.end;
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1) << c.end;

        multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, handle);
        EXPECT_EQ(SendFromPeer(multi, moveTo(handle)), 1) << c.end;
        EXPECT_EQ(taker->GetPos().x, 1) << c.end;
        taker->Destroy();
    }
    EXPECT_EQ(multi->Network(), m_pEndpoint.get());
    Disconnect(multi);
}

std::vector<BYTE> PositionFor(HGOBJECT recipient)
{
    CSetPosMessage move;
    move.MessageId = CSetPosMessage::CMessageId;
    move.Priority = CMessage::DefaultPriority;
    move.hRecipient = recipient;
    move.Pos = CVector(1, 2, 3);
    std::vector<BYTE> bytes;
    Append(bytes, move);
    return bytes;
}

// Asks the creator to make an object of the class with the handle.
std::vector<BYTE> CreationFor(HGOBJECT creator, DWORD classId, HGOBJECT handle)
{
    CCreateIdMessage create;
    create.MessageId = CCreateIdMessage::CMessageId;
    create.Priority = CMessage::DefaultPriority;
    create.hRecipient = creator;
    create.ClassId = classId;
    create.hObject = handle;
    create.Pos = CVector(0, 0, 0);
    create.Rot = CVector(0, 0, 0);
    std::vector<BYTE> bytes;
    Append(bytes, create);
    return bytes;
}

// What the game names for peers is the object its handle holds at that moment. However the
// handle comes to another object later (the game creating one over it, a peer's creation
// message carrying it, the next level giving a survivor's handle out again, the handle
// cleared), that object is out of the peer's reach, also after a peer asked for a GMultiPlay
// of its own (refused) and after a second one the game made came and went (the engine's
// pointer goes with it; the first plays on). Each position the peer then sends to the handle
// is refused and counted.
TEST_F(MultiPlayOnNetwork, APermissionReachesOnlyTheObjectItNamed)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    std::string& printed = ReadConsole();
    auto name = [&](GPosRot* named) {
        multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, named->GetHandle());
        EXPECT_EQ(SendFromPeer(multi, PositionFor(named->GetHandle())), 1);
        EXPECT_EQ(named->GetPos().x, 1);
        return named;
    };
    auto refusesToName = [&](HGOBJECT handle) {
        printed.clear();
        multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, handle);
        char line[64];
        snprintf(line, sizeof line, "Network : Object %08lX cannot be named",
                 static_cast<unsigned long>(static_cast<DWORD>(handle)));
        return printed.find(line) != std::string::npos;
    };
    // A creator the peer may send creation messages to.
    auto creator = [&]() {
        GTarget* made = GTarget::Create();
        multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, made->GetHandle());
        return made->GetHandle();
    };
    auto createOver = [](HGOBJECT handle) {
        return static_cast<GPosRot*>(GObject::Create(GTarget::ClassId, handle, nullptr));
    };
    // The handle the peer sends to, the object that holds it without the game naming it, and
    // the GMultiPlay the engine then plays through.
    struct Taken {
        HGOBJECT Handle;
        GPosRot* Holder;
        GMultiPlay* The;
    };
    struct Case {
        const char* what;
        std::function<Taken()> Play;
    } cases[] = {
        {"the game creates an object over a named one's handle, then destroys the named one",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             GPosRot* newcomer = createOver(handle);
             named->Destroy();
             return Taken{handle, newcomer, multi};
         }},
        {"a peer's creation message over a handle the game's object held, once it is gone",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             named->Destroy();
             EXPECT_EQ(SendFromPeer(multi, CreationFor(creator(), GTarget::ClassId, handle)), 1);
             return Taken{handle, GPosRot::pLastCreated, multi};
         }},
        {"a survivor of a level change named again, the next level's object at its index",
         [&] {
             GPosRot* survivor = name(TSurvivingTarget::Create());
             GObject::DestroyObjects();
             GPosRot* next = GTarget::Create();
             EXPECT_EQ(next->GetHandle(), survivor->GetHandle());
             EXPECT_TRUE(refusesToName(survivor->GetHandle())) << printed;
             return Taken{survivor->GetHandle(), next, multi};
         }},
        {"a named object's handle cleared, its index given to a new object",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             named->ClearHandle();
             EXPECT_TRUE(refusesToName(named->GetHandle())) << printed;
             return Taken{handle, createOver(handle), multi};
         }},
        {"a peer's creation message asks for a GMultiPlay",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             const int refused = multi->RefusedNetworkMessages();
             EXPECT_EQ(SendFromPeer(multi, CreationFor(creator(), GMultiPlay::ClassId, HGOBJECT(0))), 0);
             EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1);
             named->Destroy();
             return Taken{handle, createOver(handle), multi};
         }},
        {"a second GMultiPlay made and destroyed by the game",
         [&] {
             GMultiPlay* second = GMultiPlay::Create();
             EXPECT_EQ(GMultiPlay::pThe, second);
             second->Destroy();
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             named->Destroy();
             return Taken{handle, createOver(handle), nullptr};
         }},
    };
    for (const Case& c : cases) {
        // A level of its own: the last row's survivors other than the game's GMultiPlay go.
        GObject::DestroyObjects();
        for (GObject* top = GObject::GetRoot()->pChild; top != nullptr;) {
            GObject* next = top->Next();
            if (top != multi)
                top->Destroy();
            top = next;
        }
        const Taken taken = c.Play();
        ASSERT_NE(taken.Holder, nullptr) << c.what;
        EXPECT_EQ(GObject::GetGobject(taken.Handle), taken.Holder) << c.what;
        EXPECT_EQ(GMultiPlay::pThe, taken.The) << c.what;
        const int refused = multi->RefusedNetworkMessages();
        EXPECT_EQ(SendFromPeer(multi, PositionFor(taken.Handle)), 0) << c.what;
        EXPECT_EQ(taken.Holder->GetPos().x, 0) << c.what;
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1) << c.what;
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(multi->Network(), m_pEndpoint.get());
    Disconnect(multi);
}

// A peer's create message that asks for a handle one of the game's objects has is refused: the
// game's object keeps its slot, and with it what the game let peers send it.
TEST_F(MultiPlayOnNetwork, APeerCannotCreateOverAHandleTheGameUses)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    std::string& printed = ReadConsole();
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    GTarget* named = GTarget::Create();
    const HGOBJECT handle = named->GetHandle();
    multi->AcceptNetworkMessage(CSetPosMessage::CMessageId, handle);

    const int refused = multi->RefusedNetworkMessages();
    EXPECT_EQ(SendFromPeer(multi, CreationFor(creator->GetHandle(), GTarget::ClassId, handle)), 0);
    EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1);
    EXPECT_NE(printed.find("made no GTarget: the handle it asks for is an object's of the game."), std::string::npos)
        << printed;
    EXPECT_EQ(GObject::GetGobject(handle), named);
    EXPECT_EQ(SendFromPeer(multi, PositionFor(handle)), 1);
    EXPECT_EQ(named->GetPos().x, 1);

    Disconnect(multi);
}

} // namespace

// A game's own camera: it keeps the engine's camera as its base does. Only its class id is
// named, so it is not file-local.
class TGameCamera : public GmvCamera {
    DECLARE_GOBJECT(TGameCamera, GmvCamera)
};
IMPLEMENT_GOBJECT(TGameCamera, 0x80800100)

namespace {

// The objects of either class or of one derived from them, anywhere in the tree.
void CollectObjectsOf(GObject* first, DWORD classId, DWORD otherId, std::vector<GObject*>& found)
{
    for (GObject* object = first; object != nullptr; object = object->Next()) {
        if (object->IsDerivedFromClassId(classId) || object->IsDerivedFromClassId(otherId))
            found.push_back(object);
        CollectObjectsOf(object->pChild, classId, otherId, found);
    }
}

std::vector<GObject*> ObjectsOf(DWORD classId, DWORD otherId = 0)
{
    std::vector<GObject*> found;
    CollectObjectsOf(GObject::GetRoot()->pChild, classId, otherId == 0 ? classId : otherId, found);
    return found;
}

// Asks the creator to make the object a creation template names.
std::vector<BYTE> TemplateCreationFor(HGOBJECT creator, DWORD templateKey)
{
    CCreateMessage create;
    create.MessageId = CCreateMessage::CMessageId;
    create.Priority = CMessage::DefaultPriority;
    create.hRecipient = creator;
    create.TemplateId = templateKey;
    create.ClassId = 0;
    create.hObject = HGOBJECT(0);
    create.Pos = CVector(0, 0, 0);
    create.Rot = CVector(0, 0, 0);
    std::vector<BYTE> bytes;
    Append(bytes, create);
    return bytes;
}

// The engine keeps one instance of many of its classes, reached through a static pointer, and
// some classes outlive the level. A game that lets a peer send create messages to a spawner
// lets it name any class; the peer asking for one of these (or for a class derived from one),
// by class or by a creation template, gets nothing: the game's instance stays the engine's and
// alive, no second one exists, the message is counted as refused and the class said on the
// console the first time; after a level change nothing of the peer's is left. The game making
// a second wind, which stays inert, and destroying it leaves the first the level's wind.
TEST_F(MultiPlayOnNetwork, APeerMakesNothingTheEngineKeepsOneOfOrThatOutlivesTheLevel)
{
    enum How { ByClass, ByTemplate, GameMakesASecond };
    struct Case {
        const char* what;
        DWORD (*GameClass)();
        DWORD (*AskedClass)();
        GObject* (*The)();
        How how;
    };
#define MG_CLASS(Class) [] { return Class::ClassId; }
#define MG_THE(expression) []() -> GObject* { return expression; }
    const Case cases[] = {
        {"GSoundSystem", MG_CLASS(GSoundSystem), MG_CLASS(GSoundSystem), MG_THE(GSoundSystem::pThe), ByClass},
        {"GEnvironmentalSystem", MG_CLASS(GEnvironmentalSystem), MG_CLASS(GEnvironmentalSystem),
         MG_THE(GEnvironmentalSystem::pThe), ByClass},
        {"GInputDevice", MG_CLASS(GPCXInputDevice), MG_CLASS(GInputDevice), MG_THE(GInputDevice::pThe), ByClass},
        {"GPCXInputDevice", MG_CLASS(GPCXInputDevice), MG_CLASS(GPCXInputDevice), MG_THE(GInputDevice::pThe), ByClass},
        {"GVideoPlayer", MG_CLASS(GVideoPlayer), MG_CLASS(GVideoPlayer), MG_THE(GVideoPlayer::pThe), ByClass},
        {"GMultiPlay", MG_CLASS(GMultiPlay), MG_CLASS(GMultiPlay), MG_THE(GMultiPlay::pThe), ByClass},
        {"GmvCamera", MG_CLASS(GmvCamera), MG_CLASS(GmvCamera), MG_THE(GmvCamera::pThe), ByClass},
        {"a game's camera class", MG_CLASS(GmvCamera), MG_CLASS(TGameCamera), MG_THE(GmvCamera::pThe), ByClass},
        {"GmvCamera by a template", MG_CLASS(GmvCamera), MG_CLASS(GmvCamera), MG_THE(GmvCamera::pThe), ByTemplate},
        {"GmvWorld", MG_CLASS(GmvWorld), MG_CLASS(GmvWorld), MG_THE(GmvWorld::pThe), ByClass},
        {"GSectionMgr", MG_CLASS(GSectionMgr), MG_CLASS(GSectionMgr), MG_THE(GSectionMgr::pThe), ByClass},
        {"GPathFinder", MG_CLASS(GPathFinder), MG_CLASS(GPathFinder), MG_THE(GPathFinder::pThe), ByClass},
        {"GFOWManager", MG_CLASS(GFOWManager), MG_CLASS(GFOWManager), MG_THE(GFOWManager::pThe), ByClass},
        {"GFOWManagerFaux", MG_CLASS(GFOWManager), MG_CLASS(GFOWManagerFaux), MG_THE(GFOWManager::pThe), ByClass},
        {"GFOWSaver", MG_CLASS(GFOWSaver), MG_CLASS(GFOWSaver), MG_THE(GFOWSaver::pThe), ByClass},
        {"GWind", MG_CLASS(GWind), MG_CLASS(GWind), MG_THE(GWind::pThe), ByClass},
        {"GWind made twice by the game", MG_CLASS(GWind), MG_CLASS(GWind), MG_THE(GWind::pThe), GameMakesASecond},
        {"GEffectBudget", MG_CLASS(GEffectBudget), MG_CLASS(GEffectBudget), MG_THE(GEffectBudget::pThe), ByClass},
        {"GRecorder", MG_CLASS(GRecorder), MG_CLASS(GRecorder), MG_THE(GRecorder::pThe), ByClass},
        {"GmvPointer", MG_CLASS(GmvPointer), MG_CLASS(GmvPointer), MG_THE(GmvPointer::GetCurrent()), ByClass},
        {"GVeskPointer", MG_CLASS(GVeskPointer), MG_CLASS(GVeskPointer), MG_THE(GVeskPointer::GetEditor()), ByClass},
        {"GDebugManager", MG_CLASS(GDebugManager), MG_CLASS(GDebugManager), MG_THE(GDebugManager::pThe), ByClass},
        {"CRenderer", MG_CLASS(CRenderer), MG_CLASS(CRenderer), MG_THE(CRenderer::pThe), ByClass},
        {"GPCXRenderMessage", MG_CLASS(GPCXRenderMessage), MG_CLASS(GPCXRenderMessage), MG_THE(GPCXRenderMessage::pThe),
         ByClass},
        {"GAnalyzerUI", MG_CLASS(GAnalyzerUI), MG_CLASS(GAnalyzerUI), MG_THE(nullptr), ByClass},
        {"GVeskMainMenu", MG_CLASS(GVeskMainMenu), MG_CLASS(GVeskMainMenu), MG_THE(nullptr), ByClass},
        {"GBaseVeskSnooper", MG_CLASS(GBaseVeskSnooper), MG_CLASS(GBaseVeskSnooper), MG_THE(nullptr), ByTemplate},
        {"GRendererConfigurator", MG_CLASS(GRendererConfigurator), MG_CLASS(GRendererConfigurator), MG_THE(nullptr),
         ByClass},
    };
#undef MG_CLASS
#undef MG_THE
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    // The loaded creation blocks of the classes asked for by a template.
    const auto templateOf = [](DWORD classId) {
        return CCRC32::GetCRC(classId == GmvCamera::ClassId ? "PeerCamera" : "PeerSnooper");
    };
    std::string& printed = ReadConsole();
    std::vector<DWORD> said;
    for (const Case& c : cases) {
        // A level of its own, with nothing left of the last row but the game's GMultiPlay.
        GObject::DestroyObjects();
        for (GObject* top = GObject::GetRoot()->pChild; top != nullptr;) {
            GObject* next = top->Next();
            if (top != multi)
                top->Destroy();
            top = next;
        }
        ASSERT_EQ(GMultiPlay::pThe, multi) << c.what;
        const DWORD gameClass = c.GameClass();
        const DWORD asked = c.AskedClass();
        GObject* own = gameClass == GMultiPlay::ClassId ? multi : GObject::Create(gameClass, HGOBJECT(0), nullptr);
        ASSERT_NE(own, nullptr) << c.what;
        // Asleep, so that the frames the delivery runs leave it as the game made it (a video
        // player without a video ends itself).
        if (own != multi)
            own->Sleep(SLEEP_FOREVER);
        GObject* const the = c.The();
        if (the != nullptr) {
            EXPECT_EQ(the, own) << c.what;
        }
        const bool survives = (own->GetClassEntry()->Flags & CLASS_SURVIVES_LEVEL) != 0;

        const int refused = multi->RefusedNetworkMessages();
        printed.clear();
        if (c.how == GameMakesASecond) {
            GObject* second = GObject::Create(asked, HGOBJECT(0), nullptr);
            ASSERT_NE(second, nullptr) << c.what;
            EXPECT_EQ(c.The(), own) << c.what;
            second->Destroy();
        } else {
            GTarget* creator = GTarget::Create();
            const DWORD type = c.how == ByTemplate ? static_cast<DWORD>(CCreateMessage::CMessageId)
                                                   : static_cast<DWORD>(CCreateIdMessage::CMessageId);
            multi->AcceptNetworkMessage(type, creator->GetHandle());
            const std::vector<BYTE> message = c.how == ByTemplate
                                                  ? TemplateCreationFor(creator->GetHandle(), templateOf(asked))
                                                  : CreationFor(creator->GetHandle(), asked, HGOBJECT(0));
            EXPECT_EQ(SendFromPeer(multi, message), 0) << c.what;
            EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1) << c.what;
            const bool askedSurvives = (GObject::FindClassEntry(asked)->Flags & CLASS_SURVIVES_LEVEL) != 0;
            char line[240];
            snprintf(line, sizeof line,
                     "Network : Message %s (type %08lX) from a peer to object %08lX made no %s: %s.\n",
                     c.how == ByTemplate ? "CCreateMessage" : "CCreateIdMessage", static_cast<unsigned long>(type),
                     static_cast<unsigned long>(static_cast<DWORD>(creator->GetHandle())), GObject::GetClassName(asked),
                     askedSurvives ? "its objects outlive the level"
                     : asked == GBaseVeskSnooper::ClassId || asked == GRendererConfigurator::ClassId
                         ? "it sets up the engine for the whole game"
                         : "the engine keeps one of that class");
            const bool first = std::find(said.begin(), said.end(), asked) == said.end();
            said.push_back(asked);
            EXPECT_EQ(printed.find(line) != std::string::npos, first) << c.what << ": " << printed;
        }
        EXPECT_EQ(c.The(), the) << c.what;
        EXPECT_EQ(ObjectsOf(gameClass, asked), std::vector<GObject*>{own}) << c.what;

        GObject::DestroyObjects();
        EXPECT_EQ(c.The(), survives ? the : nullptr) << c.what;
        EXPECT_EQ(ObjectsOf(gameClass, asked), survives ? std::vector<GObject*>{own} : std::vector<GObject*>{})
            << c.what;
    }
    Disconnect(multi);
}

// A class whose construction makes an engine-wide instance when none exists (a sound or indoor
// volume makes the environmental system) is not made for a peer: the message is refused and
// leaves nothing it made, neither the system nor the volume. The level's own system, made later,
// is the engine's.
TEST_F(MultiPlayOnNetwork, APeersObjectMakesNoEngineWideInstanceOnItsWay)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    std::string& printed = ReadConsole();
    const DWORD volumes[] = {GEnvironmentalSoundVolume::ClassId, GEnvironmentalIndoorVolume::ClassId};
    for (DWORD volume : volumes) {
        const int refused = multi->RefusedNetworkMessages();
        EXPECT_EQ(SendFromPeer(multi, CreationFor(creator->GetHandle(), volume, HGOBJECT(0))), 0);
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1) << GObject::GetClassName(volume);
        EXPECT_EQ(GEnvironmentalSystem::pThe, nullptr);
        EXPECT_TRUE(ObjectsOf(GEnvironmentalSystem::ClassId).empty());
        EXPECT_TRUE(ObjectsOf(volume).empty()) << GObject::GetClassName(volume);
        EXPECT_EQ(multi->PeerObjects(), 0);
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_NE(printed.find(" made no GEnvironmentalSystem: the engine keeps one of that class.\n"), std::string::npos)
        << printed;

    GObject* levels = GObject::Create(GEnvironmentalSoundVolume::ClassId, HGOBJECT(0), nullptr);
    ASSERT_NE(levels, nullptr);
    const std::vector<GObject*> systems = ObjectsOf(GEnvironmentalSystem::ClassId);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(GEnvironmentalSystem::pThe, systems[0]);
    Disconnect(multi);
}

// What the game made, as it stands: every object of the tree that is not a peer's, with its
// handle and label.
struct GameObject {
    GObject* Object;
    HGOBJECT Handle;
    DWORD Label;
    bool operator==(const GameObject& other) const
    {
        return Object == other.Object && Handle == other.Handle && Label == other.Label;
    }
};

void CollectGameObjects(GObject* first, std::vector<GameObject>& found)
{
    for (GObject* object = first; object != nullptr; object = object->Next()) {
        if (!object->IsMadeForOutside())
            found.push_back({object, object->GetHandle(), object->GetLabel()});
        CollectGameObjects(object->pChild, found);
    }
}

std::vector<GameObject> GameObjects()
{
    std::vector<GameObject> found;
    CollectGameObjects(GObject::GetRoot()->pChild, found);
    return found;
}

GObject* FirstPeersObject(GObject* first)
{
    for (GObject* object = first; object != nullptr; object = object->Next()) {
        if (object->IsMadeForOutside())
            return object;
        if (GObject* below = FirstPeersObject(object->pChild))
            return below;
    }
    return nullptr;
}

void CollectPeersObjects(GObject* first, std::vector<GObject*>& found)
{
    for (GObject* object = first; object != nullptr; object = object->Next()) {
        if (object->IsMadeForOutside())
            found.push_back(object);
        CollectPeersObjects(object->pChild, found);
    }
}

std::vector<GObject*> PeersObjects()
{
    std::vector<GObject*> found;
    CollectPeersObjects(GObject::GetRoot()->pChild, found);
    return found;
}

void DestroyPeersObjects()
{
    while (GObject* made = FirstPeersObject(GObject::GetRoot()->pChild))
        made->Destroy();
}

// Whether a peer may make an object of the class, by what it and the classes it derives from
// state where they are registered: of the level, and said to be one a peer may make.
bool PeersMayMake(const ClassTypeEntry* entry)
{
    if (entry->Flags & CLASS_SURVIVES_LEVEL)
        return false;
    for (const ClassTypeEntry* up = entry->pParent; up != nullptr; up = up->pParent)
        if (up->Peers != PEER_UNSTATED && up->Peers != PEER_MAY_MAKE)
            return false;
    return entry->Peers == PEER_MAY_MAKE;
}

} // namespace

// A unit a game prepares for peers: it marks its class so.
class TPeerUnit : public GTarget {
    DECLARE_GOBJECT(TPeerUnit, GTarget)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        const int count = GTarget::SpecifyEditable(cursor);
        AddEditable(cursor, "Strength", "int", Strength);
        return count + 1;
    }

    int Strength;
};
IMPLEMENT_GOBJECT_FOR_PEERS(TPeerUnit, 0x80008000, PEER_MAY_MAKE)

// A game's class whose end leaves a unit where it stood, as a wreck may.
class TPeerWreck : public GTarget {
    DECLARE_GOBJECT(TPeerWreck, GTarget)

    ~TPeerWreck() override
    {
        if (EditableEvaluation == 0)
            GObject::Create(TPeerUnit::ClassId, HGOBJECT(0), nullptr);
    }
};
IMPLEMENT_GOBJECT_FOR_PEERS(TPeerWreck, 0x80008000, PEER_MAY_MAKE)

// A game's class whose object, in its first turn, asks a spawner of the game's for a unit.
class TPeerCaller : public GTarget {
    DECLARE_GOBJECT(TPeerCaller, GTarget)

    // A target sleeps until woken; this one has its turn at once.
    TPeerCaller()
    {
        if (EditableEvaluation == 0)
            Wakeup();
    }
    bool Process() override
    {
        GObject* spawner = GObject::GetGobject(Spawner);
        if (Called || spawner == nullptr)
            return false;
        Called = true;
        CCreateIdMessage create;
        create.MessageId = CCreateIdMessage::CMessageId;
        create.Priority = CMessage::DefaultPriority;
        create.hRecipient = Spawner;
        create.ClassId = TPeerUnit::ClassId;
        create.hObject = HGOBJECT(0);
        create.Pos = create.Rot = CVector(0, 0, 0);
        spawner->ReceiveMessage(&create);
        return false;
    }

    static HGOBJECT Spawner;
    bool Called;
};
IMPLEMENT_GOBJECT_FOR_PEERS(TPeerCaller, 0x80008000, PEER_MAY_MAKE)
HGOBJECT TPeerCaller::Spawner;

namespace {

// One packet of a peer's: create messages for `units` of player 0's units.
std::vector<BYTE> UnitsFor(HGOBJECT creator, int units)
{
    std::vector<BYTE> packet;
    for (int i = 0; i < units; ++i) {
        const std::vector<BYTE> unit = CreationFor(creator, TPeerUnit::ClassId, HGOBJECT(0));
        packet.insert(packet.end(), unit.begin(), unit.end());
    }
    return packet;
}

// Every class of the engine says where it is registered whether a peer may make it. A peer then
// asks for an object of each registered class in turn, in a level the game set up with its
// environmental system: a class that says it may, of the level, is made as the peer's (counted
// against its bound); any other is refused, counted, and leaves nothing. Either way every object
// the game made stays, with its handle (which still leads to it) and its label (which still
// finds it).
TEST_F(MultiPlayOnNetwork, EveryClassSaysWhetherAPeerMayMakeItAndIsMadeOrRefusedSo)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GEnvironmentalSystem::Create()->Sleep(SLEEP_FOREVER);
    GTarget* creator = GTarget::Create();
    creator->SetLabel(CCRC32::GetCRC("Spawner"));
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    GTarget::Create()->SetLabel(CCRC32::GetCRC("GameUnit"));
    ReadConsole();
    int classes = 0;
    for (int i = 0; const ClassTypeEntry* entry = GObject::GetClassEntryAt(i); ++i, ++classes) {
        if (entry->FromEngine) {
            EXPECT_NE(entry->Peers, PEER_UNSTATED) << entry->Name << " does not say whether a peer may make it";
        }
        const std::vector<GameObject> before = GameObjects();
        const int refused = multi->RefusedNetworkMessages();
        SendFromPeer(multi, CreationFor(creator->GetHandle(), entry->ClassId, HGOBJECT(0)));
        // Made, it may have ended itself already (a modifier without an owner does).
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + (PeersMayMake(entry) ? 0 : 1)) << entry->Name;
        if (!PeersMayMake(entry)) {
            EXPECT_EQ(multi->PeerObjects(), 0) << entry->Name;
        }
        EXPECT_EQ(GameObjects(), before) << entry->Name;
        for (const GameObject& game : before) {
            if (game.Object->GetClassEntry()->Flags & CLASS_HAS_HANDLE) {
                EXPECT_EQ(GObject::GetGobject(game.Handle), game.Object) << entry->Name;
            }
            if (game.Label != 0) {
                EXPECT_EQ(GObject::Find(game.Label), game.Object) << entry->Name;
            }
        }
        DestroyPeersObjects();
        EXPECT_EQ(multi->PeerObjects(), 0) << entry->Name;
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_GT(classes, 121);
    Disconnect(multi);
}

// A peer that floods a spawner gets as many objects alive as the game lets a peer have, and no
// more: each message past the bound is refused and counted, the console says so once for the
// peer, and the game still makes its objects for every player. The game may raise the bound, and
// an object of the peer's that goes makes room for another.
TEST_F(MultiPlayOnNetwork, APeersObjectsAreBoundedAndTheGameStillMakesItsOwnForEveryPlayer)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    std::string& printed = ReadConsole();
    const int bound = multi->PeerObjectBound();
    EXPECT_EQ(bound, GMultiPlay::kDefaultPeerObjects);
    const int beyond = 40;
    const int perPacket = 8;
    std::vector<BYTE> packet;
    int delivered = 0;
    for (int sent = 1; sent <= bound + beyond; ++sent) {
        const std::vector<BYTE> unit = CreationFor(creator->GetHandle(), TPeerUnit::ClassId, HGOBJECT(1));
        packet.insert(packet.end(), unit.begin(), unit.end());
        if (sent % perPacket == 0 || sent == bound + beyond) {
            delivered += SendFromPeer(multi, packet);
            packet.clear();
        }
    }
    EXPECT_EQ(delivered, bound);
    EXPECT_EQ(multi->PeerObjects(), bound);
    EXPECT_EQ(static_cast<int>(ObjectsOf(TPeerUnit::ClassId).size()), bound);
    EXPECT_EQ(multi->RefusedNetworkMessages(), beyond);
    const std::string said = "Network : Peer 127.0.0.2 makes nothing more: " + std::to_string(bound) +
                             " objects made for it are alive, as many as the game lets a peer have.\n";
    const size_t first = printed.find(said);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(said, first + 1), std::string::npos) << "said once for the peer";

    for (WORD player = 0; player < 10; ++player) {
        GObject* own = GObject::Create(GTarget::ClassId, HGOBJECT(player), nullptr);
        ASSERT_NE(own, nullptr) << player;
        EXPECT_EQ(own->GetHandle().Player(), player);
        EXPECT_FALSE(own->IsMadeForOutside());
    }

    multi->SetPeerObjectBound(bound + 1);
    EXPECT_EQ(SendFromPeer(multi, CreationFor(creator->GetHandle(), TPeerUnit::ClassId, HGOBJECT(1))), 1);
    EXPECT_EQ(SendFromPeer(multi, CreationFor(creator->GetHandle(), TPeerUnit::ClassId, HGOBJECT(1))), 0);
    ObjectsOf(TPeerUnit::ClassId).front()->Destroy();
    EXPECT_EQ(multi->PeerObjects(), bound);
    EXPECT_EQ(SendFromPeer(multi, CreationFor(creator->GetHandle(), TPeerUnit::ClassId, HGOBJECT(1))), 1);
    EXPECT_EQ(multi->RefusedNetworkMessages(), beyond + 1);
    GObject::DestroyObjects();
    EXPECT_EQ(multi->PeerObjects(), 0);
    Disconnect(multi);
}

// A creation template is a creation block a loaded file built. Every label the engine publishes
// for something of its own (a null render, the mini-map's objects, a record type's constructor)
// names no
// such block: a peer's message naming it makes nothing, and is refused and counted. The block the
// game prepared is made from.
TEST_F(MultiPlayOnNetwork, APeersTemplateIsACreationBlockOfALoadedFile)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateMessage::CMessageId, creator->GetHandle());
    std::string& printed = ReadConsole();
    std::vector<DWORD> published;
    CHashTable* symbols = CZelFixupManager::pSymbolTable;
    for (int b = 0; b < symbols->BucketCount(); ++b)
        for (int i = 0; i <= symbols->BucketAt(b).GetLastIndex(); ++i) {
            const HashEntry& entry = symbols->BucketAt(b)[i];
            if (entry.value != nullptr && !CZelFile::IsLoadedData(entry.value, 1))
                published.push_back(entry.key);
        }
    for (const char* label : {"RendNull", "RendRectangle", "RendMiniMapObjects", "CEmbeddedFillData"})
        EXPECT_NE(std::find(published.begin(), published.end(), CCRC32::GetCRC(label)), published.end()) << label;
    int refused = multi->RefusedNetworkMessages();
    for (DWORD key : published) {
        EXPECT_EQ(SendFromPeer(multi, TemplateCreationFor(creator->GetHandle(), key)), 0) << std::hex << key;
        EXPECT_EQ(multi->RefusedNetworkMessages(), ++refused) << std::hex << key;
        EXPECT_EQ(multi->PeerObjects(), 0) << std::hex << key;
    }
    EXPECT_NE(printed.find(" made no object: its template is no creation block a loaded file built.\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(SendFromPeer(multi, TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("PeerUnit"))), 1);
    ASSERT_EQ(ObjectsOf(TPeerUnit::ClassId).size(), 1u);
    EXPECT_EQ(static_cast<TPeerUnit*>(ObjectsOf(TPeerUnit::ClassId)[0])->Strength, 5);
    Disconnect(multi);
}

// A peer's copy of a template the game also makes from never takes the label: whichever comes
// first, the label finds the game's object, and the peer's copy carries no label and takes none.
TEST_F(MultiPlayOnNetwork, ALabelTheGameGaveKeepsNamingTheGamesObject)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateMessage::CMessageId, creator->GetHandle());
    const DWORD label = CCRC32::GetCRC("PeerUnit");
    const auto gameMakes = [&] {
        std::vector<BYTE> bytes = TemplateCreationFor(creator->GetHandle(), label);
        creator->ReceiveMessage(reinterpret_cast<CMessage*>(bytes.data()));
        return GPosRot::pLastCreated;
    };
    const auto peerMakes = [&] {
        EXPECT_EQ(SendFromPeer(multi, TemplateCreationFor(creator->GetHandle(), label)), 1);
        return GPosRot::pLastCreated;
    };
    for (bool gameFirst : {true, false}) {
        GObject* game = gameFirst ? gameMakes() : nullptr;
        GObject* peers = peerMakes();
        if (!gameFirst)
            game = gameMakes();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(peers, nullptr);
        EXPECT_NE(game, peers);
        EXPECT_EQ(game->GetLabel(), label);
        EXPECT_EQ(peers->GetLabel(), 0u);
        peers->SetLabel(label);
        EXPECT_EQ(peers->GetLabel(), 0u);
        EXPECT_EQ(GObject::Find(label), game) << gameFirst;
        game->Destroy();
        EXPECT_EQ(GObject::Find(label), nullptr) << gameFirst;
        peers->Destroy();
    }
    Disconnect(multi);
}

// Whatever a peer's object makes while it lives is the peer's, however long after its message
// and from whichever record: a batch's spawns, a chain's next links, a splatter's landings (which
// it labels from their records once made), a beam's successor, what a
// strike the game sets off makes under itself, what a game's spawner makes when the peer's
// object asks in its turn, what a wreck leaves as the game destroys it.
// Each is counted against the peer's bound, held to the classes a peer may make (a batch's
// fader and map unlinker are not made, nor a spawned volume whose construction would make the
// environmental system, and a chain that would make a fader ends) and takes no
// label: the spawn of the game's Hero block leaves Find(Hero) the game's hero. The game's
// objects keep their handles and labels throughout.
TEST_F(MultiPlayOnNetwork, WhatAPeersObjectMakesLaterIsThePeersAndHeldToItsRules)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateMessage::CMessageId, creator->GetHandle());
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    TPeerCaller::Spawner = creator->GetHandle();
    const DWORD hero = CCRC32::GetCRC("Hero");
    GObject* heroes = GObject::GetRoot()->Create(GPosRot::CreationTemplate(hero));
    ASSERT_NE(heroes, nullptr);
    heroes->SetLabel(hero);
    std::string& printed = ReadConsole();
    const int bound = multi->PeerObjectBound();
    CGameTimer::tFrameTime = 0.1f;
    CGameTimer::tGameTime = 0.0f;
    const auto onlyPeers = [](DWORD classId) {
        std::vector<GObject*> found = ObjectsOf(classId);
        found.erase(std::remove_if(found.begin(), found.end(), [](GObject* o) { return !o->IsMadeForOutside(); }),
                    found.end());
        return static_cast<int>(found.size());
    };
    struct Row {
        const char* what;
        std::vector<BYTE> message;
        int messages;
        // What the game does to the peer's objects once they are made.
        std::function<void()> then;
        // Frames run then, and how many objects of the class the peer has after them, at least
        // and at most.
        int frames;
        DWORD made;
        int least, most;
    } rows[] = {
        {"a batch of twelve units, ten times", TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("UnitBatch")),
         10, [] {}, 30, TPeerUnit::ClassId, bound - 12, bound},
        {"a batch of a squad, a unit with a unit of its own",
         TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("SquadBatch")), 1, [] {}, 30, TPeerUnit::ClassId, 2,
         2},
        {"a batch of a fader, a map unlinker and the game's hero",
         TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("MixedBatch")), 1, [] {}, 30, TPeerUnit::ClassId, 1,
         1},
        {"a batch of a sound volume, which would make the environmental system",
         TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("VolumeBatch")), 1, [] {}, 30,
         GEnvironmentalSoundVolume::ClassId, 0, 0},
        {"a chain of lights that goes on link after link",
         TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("EndlessChain")), 1, [] {}, 30, GChainLight::ClassId,
         1, 2},
        {"a chain whose next link is a fader", TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("FaderChain")),
         1, [] {}, 30, GChainLight::ClassId, 0, 0},
        // Its landings go on past the bound: with the splatter itself, the peer has as many as it may.
        {"a splatter whose drops land as units and copies of the hero",
         TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("Splatter")), 1, [] {}, 60, TPeerUnit::ClassId,
         bound - 1, bound - 1},
        {"a beam that makes a unit as it ends", TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("UnitBeam")),
         1, [] {}, 30, TPeerUnit::ClassId, 1, 1},
        {"a strike the game sets off", TemplateCreationFor(creator->GetHandle(), CCRC32::GetCRC("Strike")), 1,
         [] {
             for (GObject* strike : ObjectsOf(GOrbitalStrike::ClassId))
                 static_cast<GOrbitalStrike*>(strike)->SetStrike(CVector(0, 0, 0), CVector(0, 0, 1));
         },
         1, GParticleSystem::ClassId, 1, 1},
        {"a unit that asks the game's spawner for another in its turn",
         CreationFor(creator->GetHandle(), TPeerCaller::ClassId, HGOBJECT(0)), 1, [] {}, 2, TPeerUnit::ClassId, 1, 1},
        {"a wreck the game destroys", CreationFor(creator->GetHandle(), TPeerWreck::ClassId, HGOBJECT(0)), 1,
         [] {
             for (GObject* wreck : ObjectsOf(TPeerWreck::ClassId))
                 wreck->Destroy();
         },
         1, TPeerUnit::ClassId, 1, 1},
    };
    for (const Row& row : rows) {
        const std::vector<GameObject> before = GameObjects();
        for (int i = 0; i < row.messages; ++i) {
            EXPECT_EQ(SendFromPeer(multi, row.message), 1) << row.what;
            EXPECT_LE(multi->PeerObjects(), bound) << row.what;
        }
        row.then();
        // Long enough for a chain to make several links and every batch to end.
        for (int frame = 0; frame < row.frames; ++frame) {
            CGameTimer::tGameTime += 0.1f;
            RunFrame();
            ASSERT_LE(multi->PeerObjects(), bound) << row.what;
        }
        EXPECT_EQ(GameObjects(), before) << row.what;
        EXPECT_EQ(GObject::Find(hero), heroes) << row.what;
        EXPECT_TRUE(ObjectsOf(GSceneFader::ClassId).empty()) << row.what;
        EXPECT_TRUE(ObjectsOf(GMapUnlinkRender::ClassId).empty()) << row.what;
        EXPECT_TRUE(ObjectsOf(GEnvironmentalSystem::ClassId).empty()) << row.what;
        const std::vector<GObject*> peers = PeersObjects();
        for (GObject* object : peers)
            EXPECT_EQ(object->GetLabel(), 0u) << row.what << ": " << object->GetClassName();
        EXPECT_EQ(multi->PeerObjects(), static_cast<int>(peers.size())) << row.what << ": every one is counted";
        const int made = onlyPeers(row.made);
        EXPECT_GE(made, row.least) << row.what;
        EXPECT_LE(made, row.most) << row.what;
        const auto games = std::count_if(before.begin(), before.end(),
                                         [&](const GameObject& g) { return g.Object->IsDerivedFromClassId(row.made); });
        EXPECT_EQ(static_cast<int>(ObjectsOf(row.made).size() - games), made) << row.what << ": the rest is the peer's";
        DestroyPeersObjects();
        EXPECT_EQ(multi->PeerObjects(), 0) << row.what;
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    for (const char* refused : {"GSceneFader", "GMapUnlinkRender"}) {
        const std::string line = std::string("Network : A GEffectBatch made for peer 127.0.0.2 made no ") + refused +
                                 ": its objects act on the whole game.\n";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
    TPeerCaller::Spawner = HGOBJECT(0);
    Disconnect(multi);
}

// A peer is its address: a machine that sends from port after port, each connection going
// before the next comes, has as many objects alive as one peer may, and the console says so
// once for the address. Its objects keep their count after its connections went; an object
// of its that goes makes room for one more from whatever port, and once they are all gone it
// starts afresh.
TEST_F(MultiPlayOnNetwork, APeerIsItsAddressWhicheverPortItSendsFrom)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    std::string& printed = ReadConsole();
    const int bound = multi->PeerObjectBound();
    const int ports = 20;
    const int perPort = 8; // one packet
    const std::vector<BYTE> packet = UnitsFor(creator->GetHandle(), perPort);
    int delivered = 0;
    for (int port = 0; port < ports; ++port) {
        Reconnect(kHostB, static_cast<u_short>(kNetPort + 1 + port));
        delivered += SendFromPeer(multi, packet);
    }
    EXPECT_EQ(delivered, bound);
    EXPECT_EQ(multi->PeerObjects(), bound);
    EXPECT_EQ(multi->RefusedNetworkMessages(), ports * perPort - bound);
    const std::string said = "Network : Peer 127.0.0.2 makes nothing more: " + std::to_string(bound) +
                             " objects made for it are alive, as many as the game lets a peer have.\n";
    const size_t first = printed.find(said);
    EXPECT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(said, first + 1), std::string::npos) << "said once for the address";
    EXPECT_EQ(printed.find(":2301"), std::string::npos) << "no port names a peer: " << printed;

    // Three of its objects go: room for three more, from a port it never used.
    const std::vector<GObject*> units = ObjectsOf(TPeerUnit::ClassId);
    for (int i = 0; i < 3; ++i)
        units[i]->Destroy();
    Reconnect(kHostB, kNetPort + 100);
    EXPECT_EQ(SendFromPeer(multi, packet), 3);
    // Another machine is a peer of its own.
    Reconnect(kHostC, kNetPort);
    EXPECT_EQ(SendFromPeer(multi, packet), perPort);
    DestroyPeersObjects();
    EXPECT_EQ(multi->PeerObjects(), 0);
    Reconnect(kHostB, kNetPort + 101);
    EXPECT_EQ(SendFromPeer(multi, packet), perPort);
    Disconnect(multi);
}

// What all peers hold together is bounded too, whatever the bound of each: the game makes its
// own objects for every player, in the player's range that peers filled, and past the bound's
// end the game still has two thirds of those handles. Nor do peers make anything while less
// than a quarter of the heap is free. Either is said once on the console, and a peer's message
// then makes nothing and is counted.
TEST_F(MultiPlayOnNetwork, WhatAllPeersHoldTogetherLeavesTheGameItsHandlesAndHeap)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    GTarget* creator = GTarget::Create();
    multi->AcceptNetworkMessage(CCreateIdMessage::CMessageId, creator->GetHandle());
    std::string& printed = ReadConsole();
    const std::vector<BYTE> packet = UnitsFor(creator->GetHandle(), 8);
    // Fills till a packet makes nothing; returns the objects made.
    const auto flood = [&] {
        int made = 0;
        for (int delivered = 1; delivered > 0; made += delivered)
            delivered = SendFromPeer(multi, packet);
        return made;
    };
    std::vector<void*> held;
    struct Row {
        const char* what;
        std::function<void()> fill;
        const char* said;
    } rows[] = {
        {"all peers at their bound together",
         [&] {
             // Two machines, the first allowed nearly all peers may have: the second gets the rest.
             multi->SetPeerObjectBound(GMultiPlay::kAllPeersObjects - 20);
             EXPECT_EQ(flood(), GMultiPlay::kAllPeersObjects - 20);
             Reconnect(kHostC, kNetPort);
             EXPECT_EQ(flood(), 20);
             EXPECT_EQ(multi->PeerObjects(), GMultiPlay::kAllPeersObjects);
         },
         "Network : Peers make nothing more: 2048 objects made for them are alive, as many as the game lets all peers "
         "have together.\n"},
        {"three quarters of the heap in use",
         GetHeapSize() == 0 ? std::function<void()>()
                            : [&] {
                                  while (GetHeapUsed() <= GetHeapSize() - GetHeapSize() / 4)
                                      held.push_back(zmalloc(1 << 20));
                              },
         "and the game keeps the last quarter.\n"},
    };
    for (const Row& row : rows) {
        // The sanitizer build's engine allocates from the C heap, which has no size to keep a
        // quarter of.
        if (row.fill == nullptr)
            continue;
        row.fill();
        const int refused = multi->RefusedNetworkMessages();
        const int peers = multi->PeerObjects();
        EXPECT_EQ(SendFromPeer(multi, packet), 0) << row.what;
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 8) << row.what;
        EXPECT_EQ(multi->PeerObjects(), peers) << row.what;
        EXPECT_NE(printed.find(row.said), std::string::npos) << row.what << ": " << printed;
        for (WORD player = 0; player < 10; ++player) {
            GObject* own = GObject::Create(GTarget::ClassId, HGOBJECT(player), nullptr);
            ASSERT_NE(own, nullptr) << row.what << ": player " << player;
            EXPECT_FALSE(own->IsMadeForOutside());
            own->Destroy();
        }
        for (void* block : held)
            zfree(block);
        held.clear();
        DestroyPeersObjects();
        multi->SetPeerObjectBound(GMultiPlay::kDefaultPeerObjects);
        EXPECT_EQ(SendFromPeer(multi, packet), 8) << row.what << ": room again";
        DestroyPeersObjects();
    }
    // Player 0's range, where the peers' objects were, holds 6553 handles.
    std::vector<GObject*> own;
    multi->SetPeerObjectBound(GMultiPlay::kAllPeersObjects);
    flood();
    while (GObject* made = GObject::Create(GTarget::ClassId, HGOBJECT(0), nullptr))
        own.push_back(made);
    EXPECT_EQ(multi->PeerObjects(), GMultiPlay::kAllPeersObjects);
    EXPECT_GT(own.size(), 2u * GMultiPlay::kAllPeersObjects) << "the game keeps two thirds of the player's handles";
    Disconnect(multi);
}

TEST_F(MultiPlay, AStartPositionTakesItsNumberFromItsData)
{
    FillData data;
    data.Int("iStartPosition", 3);
    GObject* object = GObject::Create(GStartPosition::ClassId, HGOBJECT(0), data.Get());
    ASSERT_NE(object, nullptr);
    GStartPosition* start = static_cast<GStartPosition*>(object);
    EXPECT_EQ(start->iStartPosition, 3);
    EXPECT_EQ(start->GetClassEntry()->Flags, 0x98008000u);
    EXPECT_EQ(start->ZelFile.GetSegment(0), nullptr);
    start->Destroy();
}

} // namespace
