/*
 * Wraps the system's IPv4 UDP socket calls for the WinSock layer. Each function makes one or two
 * system calls and converts between sockaddr_in and a network-order address plus a host-order
 * port. On failure it stores a WinSock code in a per-thread variable and returns -1. Success never
 * clears that variable, so LastError gives the code of this thread's latest failure.
 */
#include "PosixUdp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mg_posix_udp {
namespace {

// Kept per thread, as errno is, so a failure on one thread never overwrites the code another
// thread is about to read.
thread_local int tLastError;

// errno to the WinSock code a Windows caller would see for the same failure.
int Fail()
{
    // Reads errno straight after the failing call. Pairs such as EACCES and EPERM, or EMFILE and
    // ENFILE, share one code, and any errno without a case gets the default. The -1 return lets
    // callers write "return Fail();".
    switch (errno) {
    case EAGAIN:
        tLastError = 10035; // WSAEWOULDBLOCK
        break;
    case EADDRINUSE:
        tLastError = 10048;
        break;
    case EADDRNOTAVAIL:
        tLastError = 10049;
        break;
    case EACCES:
    case EPERM:
        tLastError = 10013;
        break;
    case EMSGSIZE:
        tLastError = 10040;
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
        tLastError = 10051;
        break;
    case EBADF:
    case ENOTSOCK:
        tLastError = 10038;
        break;
    case ENOBUFS:
    case ENOMEM:
        tLastError = 10055;
        break;
    case EMFILE:
    case ENFILE:
        tLastError = 10024;
        break;
    case EINTR:
        tLastError = 10004;
        break;
    default:
        tLastError = 10022; // WSAEINVAL
        break;
    }
    return -1;
}

// The struct is zeroed first so its padding is zero. Only the port is converted, because the
// address already arrives in network order.
sockaddr_in Address(uint32_t address, uint16_t port)
{
    sockaddr_in name;
    memset(&name, 0, sizeof name);
    name.sin_family = AF_INET;
    name.sin_port = htons(port);
    name.sin_addr.s_addr = address;
    return name;
}

} // namespace

int Open()
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? Fail() : fd;
}

int Bind(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in name = Address(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&name), sizeof name) < 0 ? Fail() : 0;
}

int LocalPort(int fd, uint16_t* port)
{
    sockaddr_in name;
    socklen_t length = sizeof name;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length) < 0)
        return Fail();
    *port = ntohs(name.sin_port);
    return 0;
}

int SetBroadcast(int fd, bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) < 0 ? Fail() : 0;
}

int SetNonBlocking(int fd, bool on)
{
    // Reads the current flags first, so only O_NONBLOCK changes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return Fail();
    return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0 ? Fail() : 0;
}

int SendTo(int fd, const void* bytes, int length, uint32_t address, uint16_t port)
{
    const sockaddr_in name = Address(address, port);
    const ssize_t sent =
        ::sendto(fd, bytes, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&name), sizeof name);
    return sent < 0 ? Fail() : static_cast<int>(sent);
}

int RecvFrom(int fd, void* bytes, int capacity, uint32_t* address, uint16_t* port)
{
    sockaddr_in name;
    memset(&name, 0, sizeof name);
    socklen_t length = sizeof name;
    const ssize_t got =
        ::recvfrom(fd, bytes, static_cast<size_t>(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&name), &length);
    if (got < 0)
        return Fail();
    *address = name.sin_addr.s_addr;
    *port = ntohs(name.sin_port);
    return static_cast<int>(got);
}

int Close(int fd) { return ::close(fd) < 0 ? Fail() : 0; }

int BroadcastAddresses(uint32_t* addresses, int capacity)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) < 0)
        return Fail();
    int count = 0;
    // Stops once capacity entries are found, even if more interfaces remain; the list is freed
    // after the loop either way.
    for (const ifaddrs* entry = list; entry != nullptr && count < capacity; entry = entry->ifa_next) {
        const unsigned wanted = IFF_UP | IFF_BROADCAST;
        if ((entry->ifa_flags & wanted) != wanted || entry->ifa_broadaddr == nullptr ||
            entry->ifa_broadaddr->sa_family != AF_INET)
            continue;
        sockaddr_in broadcast;
        // The AF_INET check above makes this entry a sockaddr_in, so copying that many bytes is
        // within it.
        memcpy(&broadcast, entry->ifa_broadaddr, sizeof broadcast);
        bool seen = false;
        // Interfaces on one subnet share a broadcast address, and it is kept only once.
        for (int i = 0; i < count; ++i)
            seen = seen || addresses[i] == broadcast.sin_addr.s_addr;
        if (!seen)
            addresses[count++] = broadcast.sin_addr.s_addr;
    }
    ::freeifaddrs(list);
    return count;
}

int LastError() { return tLastError; }

} // namespace mg_posix_udp
