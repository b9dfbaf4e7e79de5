// The endpoint: learning its own address, the handshake both ways and to "any", giving up,
// which connect requests replace a connection, round-robin receive, the kill operations, and
// datagrams from another port of a peer's machine or from strangers that cannot answer.
#include "NetTestSupport.h"
#include "engine/devices/CPacket.h"

namespace {

using namespace PacketLimits;
using Network = NetTest;

// Runs both endpoints' frames until each has returned a connection (or time runs out).
void Handshake(CNetwork& a, CNetwork& b, CRemoteConnection*& atA, CRemoteConnection*& atB)
{
    for (int frame = 0; frame < 100 && (atA == nullptr || atB == nullptr); ++frame) {
        NetTest::Advance(0.02);
        if (CRemoteConnection* c = a.Process())
            atA = c;
        if (CRemoteConnection* c = b.Process())
            atB = c;
    }
}

TEST_F(Network, TwoEndpointsLearnTheirAddressesAndShakeHandsBothWays)
{
    for (bool fromB : {false, true}) {
        std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
        std::unique_ptr<CNetwork> b = MakeEndpoint(kHostB);
        EXPECT_STREQ(a->IPAddressString(), "127.0.0.1");
        EXPECT_STREQ(b->IPAddressString(), "127.0.0.2");
        CNetwork& caller = fromB ? *b : *a;
        CNetwork& callee = fromB ? *a : *b;
        callee.AcceptConnections(true);
        caller.ConnectTo(fromB ? "127.0.0.1" : "127.0.0.2");
        CRemoteConnection* atCaller = nullptr;
        CRemoteConnection* atCallee = nullptr;
        Handshake(caller, callee, atCaller, atCallee);
        ASSERT_NE(atCaller, nullptr);
        ASSERT_NE(atCallee, nullptr);
        EXPECT_EQ(atCaller->Status(), CRemoteConnection::LIVE);
        EXPECT_EQ(atCallee->Status(), CRemoteConnection::LIVE);
        EXPECT_EQ(atCaller->ID(), atCallee->ID());
        EXPECT_EQ(atCaller->IPAddress(), callee.IPAddress());
        EXPECT_STREQ(atCallee->IPAddressString(), caller.IPAddressString());

        // Messages go only to connections the host has taken on (not expiring), unless all.
        caller.Send("first", 5, false);
        atCaller->Expiring(0);
        EXPECT_EQ(atCaller->Expiring(1234), 0);
        caller.Send("second", 6, false);
        atCaller->Flush();
        callee.Process();
        int length;
        BYTE* payload = callee.Receive(length);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), length), "second");
        EXPECT_EQ(callee.ReceivingFrom(), atCallee);
        EXPECT_EQ(callee.Receive(length), nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(Network, ConnectingToAnyReachesEveryAcceptingPeer)
{
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    std::unique_ptr<CNetwork> b = MakeEndpoint(kHostB);
    b->AcceptConnections(true);
    a->ConnectTo("");
    CRemoteConnection* atA = nullptr;
    CRemoteConnection* atB = nullptr;
    Handshake(*a, *b, atA, atB);
    ASSERT_NE(atA, nullptr);
    ASSERT_NE(atB, nullptr);
    EXPECT_EQ(atA->IPAddress(), kHostB);
    EXPECT_EQ(atB->IPAddress(), kHostA);
}

TEST_F(Network, AnUnansweredConnectGivesUpAfterFourAttempts)
{
    Wire silent(kHostB);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->ConnectTo("127.0.0.2");
    a->ConnectTo("not an address"); // refused: it would read as the broadcast address
    CRemoteConnection* given = nullptr;
    double waited = 0;
    while (given == nullptr && waited < 5) {
        NetTest::Advance(0.05);
        waited += 0.05;
        given = a->Process();
    }
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->Status(), CRemoteConnection::DEAD);
    EXPECT_NEAR(waited, 2.2, 0.11); // four requests over 0.5 s apart, then one more interval
    int requests = 0;
    for (const WirePacket& packet : silent.Take())
        requests += packet.Control() && packet.Sequence() == kConnect;
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(a->GetNextConnection(given), nullptr);
    a->FreeDeadConnections();
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);
}

// Each endpoint learns its address from its own announce only: a peer's, heard first, does not
// count, and neither does its own id from a foreign port being absent.
// Two endpoints that read the same clock tick as they start (two games started together on one
// machine) still tell their announces apart: each learns its own address, and they shake hands.
TEST_F(Network, EndpointsStartedAtOneInstantTakeOnlyTheirOwnAnnounces)
{
    MgWinsockSetBindAddress(kHostA);
    CNetwork a(kNetPort);
    MgWinsockSetBindAddress(kHostB);
    CNetwork b(kNetPort);
    EXPECT_STREQ(a.IPAddressString(), "127.0.0.1");
    EXPECT_STREQ(b.IPAddressString(), "127.0.0.2");
    b.AcceptConnections(true);
    a.ConnectTo("127.0.0.2");
    CRemoteConnection* atA = nullptr;
    CRemoteConnection* atB = nullptr;
    Handshake(a, b, atA, atB);
    ASSERT_NE(atA, nullptr);
    ASSERT_NE(atB, nullptr);
    EXPECT_EQ(atA->Status(), CRemoteConnection::LIVE);
    EXPECT_EQ(atB->Status(), CRemoteConnection::LIVE);
}

TEST_F(Network, OnlyTheEndpointsOwnAnnounceNamesItsAddress)
{
    const MgWinsockFaults lost = {1, 1.0, 0, 0, 0, 0, 0};
    MgWinsockSetFaults(&lost); // the endpoint's own announce is lost
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    MgWinsockSetFaults(nullptr);
    const DWORD provisional = a->IPAddress();
    EXPECT_NE(provisional, kHostA);

    Wire other(kHostB);
    std::vector<BYTE> announce = MakePacket(0, true, 17, kAnnounce, 0x3F, 0);
    const DWORD foreignId = provisional ^ 0x5A5A5A5A;
    announce.insert(announce.end(), reinterpret_cast<const BYTE*>(&foreignId),
                    reinterpret_cast<const BYTE*>(&foreignId) + 4);
    other.Send(announce, kHostA);
    a->Process();
    EXPECT_EQ(a->IPAddress(), provisional);
    a->ConnectTo("127.0.0.2"); // nothing before the address is known
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);

    // Its own id, as the broadcast brings it back: from its own address (another port here).
    Wire echo(kHostA, kNetPort + 1);
    memcpy(announce.data() + 13, &provisional, 4);
    echo.Send(announce, kHostA);
    a->Process();
    EXPECT_EQ(a->IPAddress(), kHostA);
    EXPECT_STREQ(a->IPAddressString(), "127.0.0.1");
}

// A second request from an address with a lower id is ignored; a higher one replaces the
// connection. GetConnection with an id of 128 or more matches any id.
TEST_F(Network, ConnectRequestsWithLowerIdsAreIgnoredAndHigherOnesReplace)
{
    Wire peer(kHostB);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    peer.Take();
    peer.SendControl(10, kConnect);
    a->Process();
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr); // not accepting
    a->AcceptConnections(true);
    peer.SendControl(10, kConnect);
    a->Process();
    CRemoteConnection* first = a->GetConnection(kHostB, 200);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID(), 10);
    std::vector<WirePacket> answer = peer.Take();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].Id(), 10);
    EXPECT_EQ(answer[0].Sequence(), kConnect);

    peer.SendControl(5, kConnect);
    a->Process();
    EXPECT_EQ(a->GetConnection(kHostB, 200), first);
    EXPECT_EQ(a->GetConnection(kHostB, 5), nullptr);
    peer.SendControl(12, kConnect);
    a->Process();
    EXPECT_EQ(first->Status(), CRemoteConnection::DEAD);
    CRemoteConnection* second = a->GetConnection(kHostB, 200);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ID(), 12);
    EXPECT_EQ(a->GetiConnection(second), 1);
    EXPECT_EQ(a->GetConnection(kHostB, 12), second);
    EXPECT_EQ(a->GetConnection(kHostB, 11), nullptr);
}

// Receive gives the first peer's payloads until it has none, then the second's.
TEST_F(Network, ReceiveTakesPeersInSlotOrder)
{
    Wire b(kHostB);
    Wire c(kHostC);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->AcceptConnections(true);
    b.SendControl(1, kConnect);
    c.SendControl(2, kConnect);
    a->Process();
    b.SendData(1, 1, 0, 0, "b1");
    c.SendData(2, 1, 0, 0, "c1");
    b.SendData(1, 2, 0, 0, "");
    b.SendData(1, 3, 0, 0, "b2");
    c.SendData(2, 2, 0, 0, "c2");
    for (int i = 0; i < 4; ++i)
        a->Process(); // each connection becoming live ends one Process
    std::vector<std::string> got;
    std::vector<DWORD> from;
    int length;
    while (BYTE* payload = a->Receive(length)) {
        got.emplace_back(reinterpret_cast<char*>(payload), length);
        from.push_back(a->ReceivingFrom()->IPAddress());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"b1", "b2", "c1", "c2"}));
    EXPECT_EQ(from, (std::vector<DWORD>{kHostB, kHostB, kHostC, kHostC}));
}

TEST_F(Network, KillOperationsSayGoodbyeAndFree)
{
    Wire b(kHostB);
    Wire c(kHostC);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->AcceptConnections(true);
    b.SendControl(1, kConnect);
    c.SendControl(2, kConnect);
    a->Process();
    b.Take();
    c.Take();
    auto disconnects = [](Wire& wire) {
        int count = 0;
        for (const WirePacket& packet : wire.Take())
            count += packet.Control() && packet.Sequence() == kDisconnect;
        return count;
    };

    a->KillConnections();
    EXPECT_EQ(disconnects(b), 1);
    EXPECT_EQ(disconnects(c), 1);
    ASSERT_NE(a->GetNextConnection(nullptr), nullptr); // dead, still held
    // A dead connection answers nothing but disconnects; freed, it is gone.
    NetTest::Advance(0.2);
    a->Process();
    EXPECT_TRUE(b.Take().empty());
    a->FreeDeadConnections();
    EXPECT_EQ(disconnects(b), 1);
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);

    b.SendControl(3, kConnect);
    c.SendControl(4, kConnect);
    a->Process();
    b.Take();
    c.Take();
    a->KillConnection("127.0.0.3");
    EXPECT_EQ(disconnects(c), 1);
    EXPECT_EQ(disconnects(b), 0);
    a->Reset();
    EXPECT_EQ(disconnects(b), 1);
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);
}

// A connection the host has not taken on goes once no data came for a second.
TEST_F(Network, AnExpiringConnectionWithoutDataGoesAfterASecond)
{
    Wire b(kHostB);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->AcceptConnections(true);
    b.SendControl(1, kConnect);
    a->Process();
    b.SendData(1, 1, 0, 0, "x");
    a->Process();
    ASSERT_NE(a->GetConnection(kHostB, 1), nullptr);
    for (int i = 0; i < 9; ++i) {
        NetTest::Advance(0.1);
        a->Process();
        b.SendData(1, (2 + i) & 63, 0, 0, ""); // header-only packets are not data
    }
    EXPECT_NE(a->GetConnection(kHostB, 1), nullptr);
    NetTest::Advance(0.2);
    a->Process();
    EXPECT_EQ(a->GetConnection(kHostB, 1), nullptr);
    bool saidGoodbye = false;
    for (const WirePacket& packet : b.Take())
        saidGoodbye |= packet.Control() && packet.Sequence() == kDisconnect;
    EXPECT_TRUE(saidGoodbye);
}

int Count(Wire& wire, int type)
{
    int count = 0;
    for (const WirePacket& packet : wire.Take())
        count += packet.Control() && packet.Sequence() == type;
    return count;
}

// Another port of the peer's machine is not the peer: its data, disconnects and connect
// requests with the connection's id touch nothing of the connection.
TEST_F(Network, DatagramsFromAnotherPortOfThePeersAddressAreNotThePeers)
{
    Wire peer(kHostB);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    peer.Take();
    CRemoteConnection* connection = ConnectToWire(*a, peer);
    ASSERT_NE(connection, nullptr);
    const int id = connection->ID();
    Wire forger(kHostB, kNetPort + 7);
    forger.SendData(id, 1, 0, 0, "forged");
    forger.SendControl(id, kDisconnect);
    a->AcceptConnections(true);
    forger.SendControl(id, kConnect);
    forger.SendControl((id + 1) & 0x7F, kConnect);
    for (int i = 0; i < 3; ++i)
        a->Process();
    EXPECT_EQ(connection->Status(), CRemoteConnection::LIVE);
    EXPECT_EQ(a->GetConnection(kHostB, kNetPort, id), connection);
    int length;
    EXPECT_EQ(a->Receive(length), nullptr);

    // The peer itself still gets through.
    peer.SendData(id, 1, 0, 0, "real");
    a->Process();
    BYTE* payload = a->Receive(length);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), length), "real");
    EXPECT_EQ(a->ReceivingFrom(), connection);
}

// Connect requests from 40 addresses that never answer: each gets one answer and nothing more,
// and their slots are free again within a second, so a real peer then gets in.
TEST_F(Network, UnansweredConnectRequestsCostOnePacketAndNoLastingSlot)
{
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->AcceptConnections(true);
    std::vector<std::unique_ptr<Wire>> strangers;
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(std::make_unique<Wire>(static_cast<u_long>(0x0000007F | (10 + i) << 24)));
        strangers.back()->SendControl(i, kConnect);
    }
    a->Process();
    int answers = 0;
    int held = 0;
    for (CRemoteConnection* c = a->GetNextConnection(nullptr); c != nullptr; c = a->GetNextConnection(c))
        ++held;
    EXPECT_EQ(held, CNetwork::kMaxConnections);
    for (int frame = 0; frame < 60; ++frame) {
        NetTest::Advance(0.05);
        EXPECT_EQ(a->Process(), nullptr); // nothing for the host to react to
    }
    int sent = 0;
    for (auto& stranger : strangers) {
        const std::vector<WirePacket> got = stranger->Take();
        sent += static_cast<int>(got.size());
        for (const WirePacket& packet : got)
            answers += packet.Control() && packet.Sequence() == kConnect;
    }
    EXPECT_EQ(answers, CNetwork::kMaxConnections);
    EXPECT_EQ(sent, answers); // no retries, no goodbyes
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);

    Wire peer(kHostB);
    peer.SendControl(3, kConnect);
    a->Process();
    EXPECT_EQ(Count(peer, kConnect), 1);
    peer.SendData(3, 1, 0, 0, "hello");
    CRemoteConnection* live = a->Process();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->IPAddress(), kHostB);
    EXPECT_EQ(live->Status(), CRemoteConnection::LIVE);
}

// A machine with several interfaces hears its own broadcasts from each of its addresses: every
// address the endpoint's announce comes back from is its own (the first stays the one it
// reports), and nothing from any of them is answered or accepted.
TEST_F(Network, EveryAddressTheAnnounceComesBackFromIsTheEndpointsOwn)
{
    Wire peer(kHostB);
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    const std::vector<WirePacket> heard = peer.Take();
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].Sequence(), kAnnounce);
    Wire secondInterface(kHostC);
    secondInterface.Send(heard[0].Bytes, kHostA);
    a->Process();
    EXPECT_EQ(a->IPAddress(), kHostA);
    EXPECT_TRUE(a->IsOwn(kHostC, kNetPort + 1));

    // Its request for a game (announced again first), as the second interface brings it back.
    a->ConnectTo("");
    const std::vector<WirePacket> asked = peer.Take();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Sequence(), kAnnounce);
    EXPECT_EQ(asked[1].Sequence(), kConnect);
    for (const WirePacket& packet : asked)
        secondInterface.Send(packet.Bytes, kHostA);
    secondInterface.SendData(asked[1].Id(), 1, 0, 0, "echo");
    a->Process();
    EXPECT_EQ(a->GetNextConnection(nullptr), nullptr);
    EXPECT_TRUE(secondInterface.Take().empty());

    // The same request from another machine is answered.
    peer.Send(asked[1].Bytes, kHostA);
    a->Process();
    EXPECT_EQ(Count(peer, kConnect), 1);
}

// Seen at an interface, the endpoint holds its port on every address of its machine: loopback
// on that port is itself, loopback on another port another program.
TEST_F(Network, LoopbackOnItsOwnPortIsTheEndpointItself)
{
    const u_long atInterface = 0x0100000A; // 10.0.0.1
    Wire self(kHostA);
    Wire other(kHostA, kNetPort + 1);
    std::unique_ptr<CNetwork> a = MakeEndpoint(atInterface);
    ASSERT_EQ(a->IPAddress(), atInterface);
    a->AcceptConnections(true);
    self.SendControl(4, kConnect, atInterface);
    other.SendControl(4, kConnect, atInterface);
    a->Process();
    EXPECT_TRUE(a->IsOwn(kHostA, kNetPort));
    EXPECT_EQ(Count(self, kConnect), 0);
    EXPECT_EQ(Count(other, kConnect), 1);
}

// Connect requests from one address with a new source port each (no forging needed), whether
// the flooder completes its handshakes or not: it holds no more than its share of the slots,
// is answered only as fast as its slots free, a peer from another address gets in meanwhile,
// and the peer already in hears nothing of it.
TEST_F(Network, OneAddressCannotHoldEveryConnectionSlot)
{
    const u_long flooderAddress = 0x0900007F; // 127.0.0.9
    const u_long lateAddress = 0x0400007F;    // 127.0.0.4
    for (bool completes : {false, true}) {
        SCOPED_TRACE(completes ? "the flooder completes its handshakes" : "the flooder never answers");
        Wire peer(kHostB);
        std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
        peer.Take();
        CRemoteConnection* in = ConnectToWire(*a, peer);
        ASSERT_NE(in, nullptr);
        a->AcceptConnections(true);
        Wire late(lateAddress);
        std::vector<std::unique_ptr<Wire>> flood;
        int answers = 0;
        bool lateIn = false;
        int lastSeen = 0;
        std::string heard;
        std::string said;
        for (int frame = 0; frame < 100; ++frame) {
            NetTest::Advance(0.02);
            // The peer in sends a message a frame and acknowledges what it is sent.
            for (const WirePacket& packet : peer.Take())
                if (!packet.Control())
                    lastSeen = packet.Sequence();
            const std::string tick = "tick" + std::to_string(frame) + ";";
            said += tick;
            peer.SendData(in->ID(), (frame + 1) & 63, lastSeen, 0, tick);
            for (int i = 0; i < 15; ++i) {
                const int port = 40000 + static_cast<int>(flood.size());
                flood.push_back(std::make_unique<Wire>(flooderAddress, static_cast<u_short>(port)));
                flood.back()->SendControl(port & 0x7F, kConnect);
            }
            if (frame == 50)
                late.SendControl(7, kConnect);
            if (frame == 51)
                late.SendData(7, 1, 0, 0, "late");
            while (CRemoteConnection* changed = a->Process())
                lateIn |= changed->IPAddress() == lateAddress && changed->Status() == CRemoteConnection::LIVE;
            int length;
            while (BYTE* payload = a->Receive(length))
                if (a->ReceivingFrom() == in)
                    heard.append(reinterpret_cast<char*>(payload), length);
            int connecting = 0;
            int held = 0;
            for (CRemoteConnection* c = a->GetNextConnection(nullptr); c != nullptr; c = a->GetNextConnection(c))
                if (c->IPAddress() == flooderAddress && c->Status() != CRemoteConnection::DEAD) {
                    ++held;
                    connecting += c->Status() == CRemoteConnection::CONNECTING;
                }
            EXPECT_LE(connecting, 2);
            EXPECT_LE(held, CNetwork::kMaxConnections / 4);
            for (size_t f = 0; f < flood.size(); ++f)
                for (const WirePacket& packet : flood[f]->Take()) {
                    answers += packet.Control() && packet.Sequence() == kConnect;
                    if (completes && packet.Control() && packet.Sequence() == kConnect)
                        flood[f]->SendData(packet.Id(), 1, 0, 0, "in");
                }
        }
        EXPECT_TRUE(lateIn);
        // Two seconds of flood: a pair of slots that frees about once a second; or the share of
        // live connections, which expire after a second without data, filled about twice.
        EXPECT_LE(answers, completes ? 3 * CNetwork::kMaxConnections / 4 : 6);
        EXPECT_EQ(in->Status(), CRemoteConnection::LIVE);
        EXPECT_EQ(a->GetConnection(kHostB, kNetPort, in->ID()), in);
        EXPECT_EQ(heard, said);
    }
}

} // namespace

// A machine that asks for a game and keeps its connection alive once answered: it asks again
// each frame until it is, then sends a message each frame that acknowledges what it was sent;
// a goodbye ends it.
struct Player {
    Player(u_long address, u_short port, int id) : wire(std::make_unique<Wire>(address, port)), Id(id), Address(address)
    {
    }
    void Step()
    {
        if (Gone)
            return;
        if (Answered)
            wire->SendData(Id, 1, LastSeen, 0, "alive");
        else
            wire->SendControl(Id, kConnect);
    }
    void Listen()
    {
        for (const WirePacket& packet : wire->Take()) {
            Answered |= packet.Control() && packet.Sequence() == kConnect;
            Gone |= packet.Control() && packet.Sequence() == kDisconnect;
            if (!packet.Control())
                LastSeen = packet.Sequence();
        }
    }
    std::unique_ptr<Wire> wire;
    int Id;
    u_long Address;
    int LastSeen = 0;
    bool Answered = false;
    bool Gone = false;
};

// Four machines that complete their handshakes and keep every connection alive hold all 32
// slots, 8 each (players behind one router share an address). A request from a new address,
// which anyone can send with any source address, ends none of them however long it asks, and
// is never answered. Once a player leaves, the newcomer's next request takes the slot.
TEST_F(Network, AFullTableRefusesANewcomerUntilAPlayerLeaves)
{
    std::unique_ptr<CNetwork> a = MakeEndpoint(kHostA);
    a->AcceptConnections(true);
    std::vector<std::unique_ptr<Player>> players;
    auto frame = [&] {
        NetTest::Advance(0.02);
        for (auto& player : players)
            player->Step();
        while (CRemoteConnection* changed = a->Process())
            changed->Expiring(0); // the game takes every player on
        a->FreeDeadConnections();
        int length;
        while (a->Receive(length) != nullptr) {
        }
        for (auto& player : players)
            player->Listen();
    };
    auto holds = [&](u_long address) {
        int held = 0;
        for (CRemoteConnection* c = a->GetNextConnection(nullptr); c != nullptr; c = a->GetNextConnection(c))
            held += c->IPAddress() == address && c->Status() == CRemoteConnection::LIVE;
        return held;
    };
    const u_long machines[4] = {0x0A00007F, 0x0B00007F, 0x0C00007F, 0x0D00007F}; // 127.0.0.10 to 13
    for (u_long address : machines)
        for (int i = 0; i < CNetwork::kMaxConnections / 4; ++i)
            players.push_back(std::make_unique<Player>(address, static_cast<u_short>(40000 + i), i + 1));
    for (int i = 0; i < 40; ++i)
        frame();
    for (u_long address : machines)
        ASSERT_EQ(holds(address), CNetwork::kMaxConnections / 4);

    const u_long newcomer = 0x6400007F; // 127.0.0.100
    players.push_back(std::make_unique<Player>(newcomer, kNetPort, 5));
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_FALSE(players.back()->Answered);
    EXPECT_EQ(holds(newcomer), 0);
    for (size_t p = 0; p + 1 < players.size(); ++p)
        EXPECT_FALSE(players[p]->Gone) << p;
    for (u_long address : machines)
        EXPECT_EQ(holds(address), CNetwork::kMaxConnections / 4);

    Player& leaving = *players.front();
    leaving.wire->SendControl(leaving.Id, kDisconnect);
    leaving.Gone = true;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_TRUE(players.back()->Answered);
    EXPECT_EQ(holds(newcomer), 1);
    EXPECT_EQ(holds(machines[0]), CNetwork::kMaxConnections / 4 - 1);
}
