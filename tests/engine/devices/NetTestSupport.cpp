/*
 * Helpers for the network tests, which build packets by hand and read them back. MakePacket lays
 * out the 13-byte header, and Wire sends and drains such datagrams on a UDP socket bound through
 * the in-process network. NetTest's SetUp must run before any Wire or endpoint exists: it starts
 * that network and a virtual clock that only Advance moves. ConnectToWire then plays the far side
 * of a handshake by hand, answering the endpoint's request from a Wire.
 */
#include "NetTestSupport.h"

#include "engine/devices/CPacket.h"
#include "engine/object/GObject.h"

std::vector<BYTE> MakePacket(int id, bool control, int length, int sequence, int ack, int run, int delay)
{
    // Length takes bits 0 to 15, sequence 16 to 21, ack 22 to 27 and run 28 to 31. For example,
    // length 13, sequence 1, ack 0x3F and run 0 give 0x0FC1000D, stored low byte first as 0D 00 C1
    // 0F.
    const DWORD fields = static_cast<DWORD>(length & 0xFFFF) | static_cast<DWORD>(sequence & 0x3F) << 16 |
                         static_cast<DWORD>(ack & 0x3F) << 22 | static_cast<DWORD>(run & 0xF) << 28;
    return {static_cast<BYTE>(id),
            0,
            0,
            0,
            static_cast<BYTE>(control ? 1 : 0),
            static_cast<BYTE>(fields),
            static_cast<BYTE>(fields >> 8),
            static_cast<BYTE>(fields >> 16),
            static_cast<BYTE>(fields >> 24),
            static_cast<BYTE>(delay),
            static_cast<BYTE>(delay >> 8),
            0,
            0};
}

Wire::Wire(u_long address, u_short port)
{
    // The bind below names only the port, so the address set here decides where the socket sits.
    MgWinsockSetBindAddress(address);
    m_Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_port = htons(port);
    EXPECT_EQ(bind(m_Socket, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    BOOL on = TRUE;
    setsockopt(m_Socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&on), sizeof on);
}

Wire::~Wire() { closesocket(m_Socket); }

void Wire::Send(const std::vector<BYTE>& bytes, u_long to, u_short port)
{
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = to;
    sendto(m_Socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<sockaddr*>(&target), sizeof target);
}

void Wire::SendData(int id, int sequence, int ack, int run, const std::string& payload, u_long to)
{
    // The length field counts the 13 header bytes plus the payload.
    std::vector<BYTE> bytes = MakePacket(id, false, 13 + static_cast<int>(payload.size()), sequence, ack, run);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Send(bytes, to);
}

void Wire::SendControl(int id, int type, u_long to, int ack, int run)
{
    // A control packet carries its type in the sequence field.
    Send(MakePacket(id, true, 13, type, ack, run), to);
}

std::vector<WirePacket> Wire::Take()
{
    std::vector<WirePacket> got;
    // Reads until recvfrom returns SOCKET_ERROR, then returns what it has, which may be nothing.
    for (;;) {
        BYTE buffer[600];
        sockaddr_in from;
        int length = sizeof from;
        const int n = recvfrom(m_Socket, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
        if (n == SOCKET_ERROR)
            return got;
        got.push_back(WirePacket{std::vector<BYTE>(buffer, buffer + n), from.sin_addr.s_addr});
    }
}

void StartMemoryNetwork()
{
    WSADATA data;
    WSAStartup(0x0101, &data);
    MgWinsockUseMemoryNetwork(true);
    MgWinsockSetFaults(nullptr);
    const u_long peers[] = {kHostA, kHostB};
    MgWinsockSetBroadcastPeers(peers, 2);
}

void StopMemoryNetwork()
{
    // Faults are cleared here as well, so that a test that set them leaves none behind for the
    // next one.
    MgWinsockSetFaults(nullptr);
    WSACleanup();
    MgWinsockUseMemoryNetwork(false);
}

void NetTest::SetUp()
{
    // Endpoints built while the registry still builds its prototypes stay inert.
    static const bool prototypesBuilt = (GObject::InitEditableInfo(), true);
    (void)prototypesBuilt;
    StartMemoryNetwork();
    // The virtual clock starts 1000 seconds' worth of ticks in, not at zero.
    MgUseVirtualClock(1000 * MG_PERF_FREQUENCY);
}

void NetTest::TearDown()
{
    StopMemoryNetwork();
    MgUseRealClock();
}

void NetTest::Advance(double seconds) { MgAdvanceVirtualClock(static_cast<LONGLONG>(seconds * MG_PERF_FREQUENCY)); }

std::unique_ptr<CNetwork> NetTest::MakeEndpoint(u_long address)
{
    Advance(0.001);
    MgWinsockSetBindAddress(address);
    return std::make_unique<CNetwork>(kNetPort);
}

CRemoteConnection* NetTest::ConnectToWire(CNetwork& endpoint, Wire& peer)
{
    EXPECT_EQ(endpoint.IPAddress(), kHostA);
    endpoint.ConnectTo(kHostB);
    std::vector<WirePacket> request = peer.Take();
    // Exactly one datagram is expected, and it must be a connect request; it is answered with the
    // same id.
    EXPECT_EQ(request.size(), 1u);
    if (request.empty())
        return nullptr;
    EXPECT_TRUE(request[0].Control());
    EXPECT_EQ(request[0].Sequence(), PacketLimits::kConnect);
    peer.SendControl(request[0].Id(), PacketLimits::kConnect);
    CRemoteConnection* connection = endpoint.Process();
    EXPECT_NE(connection, nullptr);
    if (connection == nullptr)
        return nullptr;
    EXPECT_EQ(connection->Status(), CRemoteConnection::LIVE);
    // Expiring(0) takes the connection on, so it does not expire while the test runs without data.
    connection->Expiring(0);
    return connection;
}
