// The multiplayer objects: single-machine answers, local delivery through the target's filter
// and receiver, what a peer on the network may deliver, and the start position's editable
// number.
#include "NetTestSupport.h"
#include "ObjectTestSupport.h"
#include "engine/devices/CPacket.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/devices/GStartPosition.h"
#include "engine/frontend/CineMessages.h"
#include "engine/object/CMessage.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GTarget.h"

#include <mg_win32.h>
#include <string.h>

#include <cstring>
#include <functional>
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
    void SetUp() override
    {
        ObjectTest::SetUp();
        StartMemoryNetwork();
    }
    void TearDown() override
    {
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

    static const int kPeerId = 9;
    std::unique_ptr<Wire> m_pPeer;
    std::unique_ptr<CNetwork> m_pEndpoint;
    int m_Sequence = 0;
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
    std::string printed;
    MgSetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &printed);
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
    multi->AttachNetwork(nullptr, false);
    multi->Destroy();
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
    std::string printed;
    MgSetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &printed);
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
    multi->AttachNetwork(nullptr, false);
    multi->Destroy();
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
    multi->AttachNetwork(nullptr, false);
    multi->Destroy();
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
// cleared), that object is out of the peer's reach, also after another GMultiPlay, the game's
// or one a peer's message made, came and went. Each position the peer then sends to the handle
// is refused and counted.
TEST_F(MultiPlayOnNetwork, APermissionReachesOnlyTheObjectItNamed)
{
    GMultiPlay* multi = GMultiPlay::Create();
    Connect(multi);
    std::string printed;
    MgSetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &printed);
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
    // The handle the peer sends to, and the object that holds it without the game naming it.
    struct Taken {
        HGOBJECT Handle;
        GPosRot* Holder;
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
             return Taken{handle, newcomer};
         }},
        {"a peer's creation message carries a named object's handle",
         [&] {
             const HGOBJECT handle = name(GTarget::Create())->GetHandle();
             EXPECT_EQ(SendFromPeer(multi, CreationFor(creator(), GTarget::ClassId, handle)), 1);
             return Taken{handle, GPosRot::pLastCreated};
         }},
        {"a survivor of a level change named again, the next level's object at its index",
         [&] {
             GPosRot* survivor = name(TSurvivingTarget::Create());
             GObject::DestroyObjects();
             GPosRot* next = GTarget::Create();
             EXPECT_EQ(next->GetHandle(), survivor->GetHandle());
             EXPECT_TRUE(refusesToName(survivor->GetHandle())) << printed;
             return Taken{survivor->GetHandle(), next};
         }},
        {"a named object's handle cleared, its index given to a new object",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             named->ClearHandle();
             EXPECT_TRUE(refusesToName(named->GetHandle())) << printed;
             return Taken{handle, createOver(handle)};
         }},
        {"a second GMultiPlay made and destroyed by the game",
         [&] {
             GMultiPlay* second = GMultiPlay::Create();
             EXPECT_EQ(GMultiPlay::pThe, multi);
             second->Destroy();
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             named->Destroy();
             return Taken{handle, createOver(handle)};
         }},
        {"a GMultiPlay a peer's creation message made, destroyed by the game",
         [&] {
             GPosRot* named = name(GTarget::Create());
             const HGOBJECT handle = named->GetHandle();
             EXPECT_EQ(SendFromPeer(multi, CreationFor(creator(), GMultiPlay::ClassId, HGOBJECT(0))), 1);
             EXPECT_EQ(GMultiPlay::pThe, multi);
             for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->Next())
                 if (top != multi && top->IsDerivedFromClassId(GMultiPlay::ClassId)) {
                     top->Destroy();
                     break;
                 }
             named->Destroy();
             return Taken{handle, createOver(handle)};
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
        EXPECT_EQ(GMultiPlay::pThe, multi) << c.what;
        const int refused = multi->RefusedNetworkMessages();
        EXPECT_EQ(SendFromPeer(multi, PositionFor(taken.Handle)), 0) << c.what;
        EXPECT_EQ(taken.Holder->GetPos().x, 0) << c.what;
        EXPECT_EQ(multi->RefusedNetworkMessages(), refused + 1) << c.what;
    }
    MgSetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(multi->Network(), m_pEndpoint.get());
    multi->AttachNetwork(nullptr, false);
    multi->Destroy();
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
