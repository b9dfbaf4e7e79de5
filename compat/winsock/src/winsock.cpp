// WinSock over the system's UDP sockets or over in-process queues, with the fault injector on
// the way out. A socket bound to every interface broadcasts for real; one bound to a single
// address (tests, engines sharing a machine) broadcasts to a peer list on the machine.
#include <string.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "FaultInjector.h"
#include "PosixUdp.h"
#include "mg_winsock.h"

using mg_winsock::Datagram;

namespace {

// The largest UDP payload over IPv4.
const int kLargestDatagram = 65507;
// A memory socket holds at most this many datagrams, as a system socket's buffer would.
const size_t kMemoryQueueLimit = 4096;
// Memory sockets bound to port 0 take ports from here up to 65535 and then wrap back, 16384 ports
// in all.
const u_short kFirstEphemeralPort = 49152;
// Same byte layout that inet_addr below produces, with the first octet in the lowest byte.
const u_long kLoopback = 0x0100007F; // 127.0.0.1
// Interfaces whose broadcast address a real broadcast goes to, at most.
const int kMostInterfaces = 32;

// One slot of State::Sockets. A slot with Used false is free and may be handed out again by
// socket(). Address keeps what was bound, so a system socket bound to every interface still holds
// INADDR_ANY, which BroadcastTargets tests for.
struct Socket {
    bool Used = false;
    int Fd = -1; // the system socket; -1 in the memory network
    bool Bound = false;
    u_long Address = 0; // network order
    u_short Port = 0;   // host order
    bool Broadcast = false;
    bool NonBlocking = false;
    std::deque<Datagram> Inbox; // memory network only
};

// Process-wide settings and sockets, shared by every WinSock and Mg function here. Startups counts
// WSAStartup calls not yet matched by WSACleanup.
struct State {
    int Startups = 0;
    u_long BindAddress = INADDR_ANY;
    std::vector<u_long> Peers;
    bool Memory = false;
    // Kept across binds, so successive port-0 binds get successive ports rather than the first
    // free one each time.
    u_short NextEphemeralPort = kFirstEphemeralPort;
    std::vector<Socket> Sockets; // SOCKET s is Sockets[s - 1]
    mg_winsock::FaultInjector Injector;
    MgWinsockCounts Counts{};
};

// A function-local static, built on first use, so it exists before any WinSock call whatever the
// order of static initialisation.
State& The()
{
    static State state;
    return state;
}

thread_local int tLastError;

// Records the code and returns SOCKET_ERROR. Functions with other return types use it in a comma
// expression, as in "return Fail(WSAENOTSOCK), INVALID_SOCKET".
int Fail(int error)
{
    tLastError = error;
    return SOCKET_ERROR;
}

// Seconds on the performance counter, as a double; the injector's delays and due times use the
// same unit.
double Now()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Handles are the slot index plus one, so 0, any value past the table and a closed slot all find
// nothing.
Socket* Find(SOCKET s)
{
    State& state = The();
    if (s == 0 || s > state.Sockets.size() || !state.Sockets[s - 1].Used)
        return nullptr;
    return &state.Sockets[s - 1];
}

// No wildcard matching: the first used, bound socket whose address and port are both equal wins.
Socket* FindBound(u_long address, u_short port)
{
    for (Socket& socket : The().Sockets)
        if (socket.Used && socket.Bound && socket.Address == address && socket.Port == port)
            return &socket;
    return nullptr;
}

// Puts one datagram on the wire now.
void Transmit(Datagram& datagram)
{
    State& state = The();
    // In memory the datagram is moved into the bound receiver's inbox. If there is no receiver, or
    // 4096 datagrams are already waiting, it is lost silently, as UDP may lose it.
    if (state.Memory) {
        Socket* target = FindBound(datagram.TargetAddress, datagram.TargetPort);
        if (target != nullptr && target->Inbox.size() < kMemoryQueueLimit)
            target->Inbox.push_back(std::move(datagram));
        return;
    }
    // The system send needs the sender's descriptor; a datagram whose socket was closed while it
    // was held is dropped.
    Socket* from = Find(datagram.From);
    if (from == nullptr || from->Fd < 0)
        return;
    // The result is not looked at: a failed system send is one more lost datagram, and a held
    // datagram has no caller left to tell.
    mg_posix_udp::SendTo(from->Fd, datagram.Bytes.data(), static_cast<int>(datagram.Bytes.size()),
                         datagram.TargetAddress, datagram.TargetPort);
}

void TransmitAll(std::vector<Datagram>& due)
{
    for (Datagram& datagram : due)
        Transmit(datagram);
}

// A memory socket gets its port as a system socket would on first use.
bool BindMemory(Socket& socket, u_long address, u_short port)
{
    State& state = The();
    if (port == 0) {
        for (int tries = 0; tries < 16384; ++tries) {
            const u_short candidate = state.NextEphemeralPort;
            state.NextEphemeralPort = candidate == 65535 ? kFirstEphemeralPort : static_cast<u_short>(candidate + 1);
            if (FindBound(address, candidate) == nullptr) {
                port = candidate;
                break;
            }
        }
        // After a full lap with every port taken, port is still 0 and the bind fails.
        if (port == 0)
            return Fail(WSAEADDRINUSE), false;
    } else if (FindBound(address, port) != nullptr) {
        // An explicit port already held on this address is refused; ports are never shared.
        return Fail(WSAEADDRINUSE), false;
    }
    socket.Bound = true;
    socket.Address = address;
    socket.Port = port;
    return true;
}

bool BindTo(Socket& socket, u_long address, u_short port)
{
    // The in-process network has no interfaces: "every interface" is the machine's own.
    if (The().Memory)
        return BindMemory(socket, address == INADDR_ANY ? kLoopback : address, port);
    // The system's own failure code becomes this thread's WinSock error.
    if (mg_posix_udp::Bind(socket.Fd, address, port) < 0)
        return Fail(mg_posix_udp::LastError()), false;
    // For port 0 the system is asked which port it chose, so Port holds a real value for
    // MgWinsockLocalAddress and for the source port of outgoing datagrams.
    if (port == 0 && mg_posix_udp::LocalPort(socket.Fd, &port) < 0)
        return Fail(mg_posix_udp::LastError()), false;
    socket.Bound = true;
    socket.Address = address;
    socket.Port = port;
    return true;
}

// Where a datagram to 255.255.255.255 goes. A socket on every interface sends to each
// interface's own broadcast address, as 255.255.255.255 would leave by one interface only; the
// system loops each back to the sender, which so hears itself at every address it has. A
// machine with no interface that broadcasts keeps it on loopback. A socket bound to one address
// cannot hear broadcasts at all: it and each listed peer get a copy, each once.
void BroadcastTargets(const Socket& socket, std::vector<u_long>& targets)
{
    const State& state = The();
    // Only a system socket bound to every interface takes this path. Memory sockets have Fd -1,
    // and their INADDR_ANY was already turned into loopback at bind.
    if (socket.Fd >= 0 && socket.Address == INADDR_ANY) {
        uint32_t addresses[kMostInterfaces];
        const int count = mg_posix_udp::BroadcastAddresses(addresses, kMostInterfaces);
        // A failed interface query returns -1, which is clamped to 0 and then falls back to
        // loopback like a machine with no broadcasting interface.
        targets.assign(addresses, addresses + std::max(count, 0));
        if (targets.empty())
            targets.push_back(kLoopback);
        return;
    }
    targets.push_back(socket.Address);
    for (u_long peer : state.Peers)
        if (std::find(targets.begin(), targets.end(), peer) == targets.end())
            targets.push_back(peer);
}

void ReleaseSocket(Socket& socket)
{
    if (socket.Fd >= 0)
        mg_posix_udp::Close(socket.Fd);
    // Resetting to a fresh Socket clears Used, every flag and any queued memory datagrams, so the
    // slot can be reused as it is.
    socket = Socket();
}

} // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    if (data == nullptr)
        return WSAEFAULT;
    // The low byte is the major version, the high byte the minor.
    const BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
    const BYTE minor = static_cast<BYTE>(versionRequested >> 8);
    // Anything below 1.1 is refused. Higher requests are accepted and answered with the highest
    // version offered.
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    memset(data, 0, sizeof *data);
    data->wVersion = major > 2 || (major == 2 && minor > 2) ? 0x0202 : versionRequested;
    data->wHighVersion = 0x0202;
    strcpy(data->szDescription, "UDP datagrams over the host's sockets");
    strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 1024;
    data->iMaxUdpDg = kLargestDatagram;
    // Each successful call needs its own WSACleanup.
    ++The().Startups;
    return 0;
}

int WSACleanup()
{
    State& state = The();
    if (state.Startups == 0)
        return Fail(WSANOTINITIALISED);
    // Only the last matching cleanup closes the sockets; earlier ones just count down.
    if (--state.Startups == 0)
        for (Socket& socket : state.Sockets)
            if (socket.Used)
                ReleaseSocket(socket);
    return 0;
}

int WSAGetLastError() { return tLastError; }
void WSASetLastError(int error) { tLastError = error; }

SOCKET socket(int af, int type, int protocol)
{
    State& state = The();
    if (state.Startups == 0)
        return Fail(WSANOTINITIALISED), INVALID_SOCKET;
    if (af != AF_INET)
        return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP))
        return Fail(WSAEINVAL), INVALID_SOCKET;
    // A memory socket has no descriptor. A system socket's descriptor is opened now, and if that
    // fails no slot is taken.
    Socket created;
    created.Used = true;
    if (!state.Memory) {
        created.Fd = mg_posix_udp::Open();
        if (created.Fd < 0)
            return Fail(mg_posix_udp::LastError()), INVALID_SOCKET;
    }
    // The lowest free slot is reused, so a closed handle's number comes back for the next socket.
    for (size_t i = 0; i < state.Sockets.size(); ++i)
        if (!state.Sockets[i].Used) {
            state.Sockets[i] = std::move(created);
            return static_cast<SOCKET>(i + 1);
        }
    state.Sockets.push_back(std::move(created));
    return static_cast<SOCKET>(state.Sockets.size());
}

int bind(SOCKET s, const struct sockaddr* name, int namelen)
{
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    // A name shorter than sockaddr_in is refused, so the memcpy below always reads a whole
    // sockaddr_in.
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(WSAEFAULT);
    // A socket is bound only once, and the implicit bind of sendto counts.
    if (socket->Bound)
        return Fail(WSAEINVAL);
    sockaddr_in address;
    memcpy(&address, name, sizeof address);
    if (address.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    // "Any address" means the configured one: every interface unless a test or a second engine
    // on this machine has named an address of its own.
    u_long local = address.sin_addr.s_addr;
    if (local == INADDR_ANY)
        local = The().BindAddress;
    return BindTo(*socket, local, ntohs(address.sin_port)) ? 0 : SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
{
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    if (level != SOL_SOCKET || optname != SO_BROADCAST)
        return Fail(WSAEINVAL);
    if (optval == nullptr || optlen < 1)
        return Fail(WSAEFAULT);
    BOOL value = 0;
    // Copies at most sizeof(BOOL) bytes into a zeroed value, so a one-byte option reads as that
    // byte.
    memcpy(&value, optval, std::min<size_t>(sizeof value, static_cast<size_t>(optlen)));
    socket->Broadcast = value != 0;
    // The flag is kept for memory sockets too, because sendto checks it before any broadcast.
    if (socket->Fd >= 0 && mg_posix_udp::SetBroadcast(socket->Fd, socket->Broadcast) < 0)
        return Fail(mg_posix_udp::LastError());
    return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp)
{
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    if (cmd != FIONBIO)
        return Fail(WSAEINVAL);
    if (argp == nullptr)
        return Fail(WSAEFAULT);
    // Memory sockets store the flag but never block either way; only a system descriptor is
    // switched.
    socket->NonBlocking = *argp != 0;
    if (socket->Fd >= 0 && mg_posix_udp::SetNonBlocking(socket->Fd, socket->NonBlocking) < 0)
        return Fail(mg_posix_udp::LastError());
    return 0;
}

int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen)
{
    // Held datagrams that are already due leave ahead of this one.
    MgWinsockPump();
    State& state = The();
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    if (flags != 0)
        return Fail(WSAEINVAL);
    // A zero length with a null buffer is allowed and sends an empty datagram.
    if (len < 0 || (len > 0 && buf == nullptr) || to == nullptr || tolen < static_cast<int>(sizeof(sockaddr_in)))
        return Fail(WSAEFAULT);
    // Checked before the implicit bind, so an oversized send leaves an unbound socket unbound.
    if (len > kLargestDatagram)
        return Fail(WSAEMSGSIZE);
    sockaddr_in target;
    memcpy(&target, to, sizeof target);
    if (target.sin_family != AF_INET)
        return Fail(WSAEAFNOSUPPORT);
    // An unbound socket is bound on first send, as the system does.
    if (!socket->Bound && !BindTo(*socket, state.BindAddress, 0))
        return SOCKET_ERROR;

    std::vector<u_long> targets;
    if (target.sin_addr.s_addr == INADDR_BROADCAST) {
        // Without SO_BROADCAST set, nothing is sent and the call fails with WSAEACCES.
        if (!socket->Broadcast)
            return Fail(WSAEACCES);
        BroadcastTargets(*socket, targets);
    } else {
        targets.push_back(target.sin_addr.s_addr);
    }

    // The clock is read once, so every copy of a broadcast has the same submission time.
    const double now = state.Injector.Active() ? Now() : 0.0;
    for (u_long address : targets) {
        // Each target gets its own copy of the bytes, and the caller's port is kept for every
        // target.
        Datagram datagram{
            std::vector<char>(buf, buf + len), s, socket->Address, socket->Port, address, ntohs(target.sin_port)};
        // Counted before the injector decides, so a dropped datagram still counts as sent.
        ++state.Counts.sent;
        if (state.Injector.Active())
            state.Injector.Submit(std::move(datagram), now, state.Counts);
        else
            Transmit(datagram);
    }
    // Anything just submitted that is already due goes out before sendto returns.
    MgWinsockPump();
    // The full length is returned even if the injector dropped or cut the datagram, since a UDP
    // send cannot see what happens to it.
    return len;
}

int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen)
{
    MgWinsockPump();
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    if (flags != 0)
        return Fail(WSAEINVAL);
    if (len < 0 || (len > 0 && buf == nullptr))
        return Fail(WSAEFAULT);
    // A caller who asks for the source must give room for a whole sockaddr_in.
    if (from != nullptr && (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(sockaddr_in))))
        return Fail(WSAEFAULT);
    // An unbound socket has no port to receive on.
    if (!socket->Bound)
        return Fail(WSAEINVAL);

    u_long sourceAddress = 0;
    u_short sourcePort = 0;
    int size = 0;
    if (socket->Fd >= 0) {
        uint32_t address = 0;
        // Returns the datagram's full length, which may exceed len; that case is reported below,
        // after the source is filled in.
        size = mg_posix_udp::RecvFrom(socket->Fd, buf, len, &address, &sourcePort);
        if (size < 0)
            return Fail(mg_posix_udp::LastError());
        sourceAddress = address;
    } else {
        // Memory sockets never block: an empty queue reads as "nothing waiting".
        if (socket->Inbox.empty())
            return Fail(WSAEWOULDBLOCK);
        // The datagram is removed even when it does not fit, as the system discards the rest. A
        // 600-byte datagram read into 512 bytes delivers 512 and loses the other 88.
        Datagram datagram = std::move(socket->Inbox.front());
        socket->Inbox.pop_front();
        size = static_cast<int>(datagram.Bytes.size());
        // An empty datagram copies nothing and returns 0.
        if (size > 0 && len > 0)
            memcpy(buf, datagram.Bytes.data(), static_cast<size_t>(std::min(size, len)));
        sourceAddress = datagram.SourceAddress;
        sourcePort = datagram.SourcePort;
    }
    // The source is filled in even for a datagram that is too long.
    if (from != nullptr) {
        sockaddr_in source;
        memset(&source, 0, sizeof source);
        source.sin_family = AF_INET;
        source.sin_port = htons(sourcePort);
        source.sin_addr.s_addr = sourceAddress;
        memcpy(from, &source, sizeof source);
        *fromlen = sizeof source;
    }
    // A datagram that is too long fails with WSAEMSGSIZE, yet its first len bytes are already in
    // buf.
    if (size > len)
        return Fail(WSAEMSGSIZE);
    return size;
}

int closesocket(SOCKET s)
{
    Socket* socket = Find(s);
    if (socket == nullptr)
        return Fail(WSAENOTSOCK);
    ReleaseSocket(*socket);
    return 0;
}

// Accepts exactly four dotted decimal parts of 1 to 3 digits, each at most 255, with optional
// trailing spaces or tabs. Shorter forms such as "10.1" are refused with INADDR_NONE.
u_long inet_addr(const char* text)
{
    if (text == nullptr)
        return INADDR_NONE;
    u_long parts[4];
    int count = 0;
    const char* p = text;
    while (count < 4) {
        if (*p < '0' || *p > '9')
            return INADDR_NONE;
        u_long value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<u_long>(*p++ - '0');
            // Both checks stop a long digit run early: "0255" fails on its fourth digit.
            if (++digits > 3 || value > 255)
                return INADDR_NONE;
        }
        parts[count++] = value;
        if (count < 4) {
            if (*p != '.')
                return INADDR_NONE;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0')
        return INADDR_NONE;
    return parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24;
}

// Swaps the two bytes every time, taking host order as little-endian: 0x1234 becomes 0x3412.
u_short htons(u_short value) { return static_cast<u_short>(value << 8 | value >> 8); }
u_short ntohs(u_short value) { return htons(value); }
u_long htonl(u_long value)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (value & 0xFF) << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | (value >> 24 & 0xFF);
}
u_long ntohl(u_long value) { return htonl(value); }

void MgWinsockSetBindAddress(u_long address) { The().BindAddress = address; }
u_long MgWinsockBindAddress() { return The().BindAddress; }

void MgWinsockSetBroadcastPeers(const u_long* addresses, int count)
{
    // The list is copied, and a negative count clears it.
    The().Peers.assign(addresses, addresses + std::max(count, 0));
}

void MgWinsockUseMemoryNetwork(bool on) { The().Memory = on; }

void MgWinsockSetFaults(const MgWinsockFaults* faults)
{
    State& state = The();
    std::vector<Datagram> held;
    // Held datagrams are taken out before the injector changes, so none is lost. All of them are
    // then sent at once, whatever their due time.
    state.Injector.TakeAll(held);
    state.Injector.Configure(faults);
    TransmitAll(held);
}

void MgWinsockGetCounts(MgWinsockCounts* counts) { *counts = The().Counts; }
void MgWinsockResetCounts() { The().Counts = MgWinsockCounts{}; }

void MgWinsockPump()
{
    State& state = The();
    // With no active injector nothing can be held, so the clock is not read.
    if (!state.Injector.Active())
        return;
    std::vector<Datagram> due;
    state.Injector.TakeDue(Now(), due);
    TransmitAll(due);
}

bool MgWinsockLocalAddress(SOCKET s, u_long* address, u_short* port)
{
    Socket* socket = Find(s);
    if (socket == nullptr || !socket->Bound)
        return false;
    *address = socket->Address;
    *port = socket->Port;
    return true;
}
