#pragma once
// The engine's UDP endpoint for play between machines: one non-blocking socket on a port, up
// to 32 peers with the handshake that creates them, the discovery of the machine's own
// address, and a round-robin receive over all peers. Only the host program builds one; it
// calls Process once per frame and reacts to the connections Process returns.
#include <windows.h>

#include <winsock.h>

#include "engine/devices/CRemoteConnection.h"

class CNetwork {
public:
    enum { kMaxConnections = 32 };
    // Addresses of its own machine an endpoint remembers at most (one for each interface that
    // brings its announce back).
    enum { kMaxOwnAddresses = 32 };

    explicit CNetwork(int port);
    ~CNetwork();

    static bool PlatformNetworkInit();
    void CreateSocket(int port);
    void SetPort(int port);
    void SetAddress(DWORD address);
    // False when the socket could not be bound: the endpoint then sends and hears nothing.
    bool IsBound() const { return m_bBound; }

    void ConnectTo(const char* address);
    void ConnectTo(DWORD address);
    void AcceptConnections(bool accept) { m_bAccept = accept; }

    void Send(const void* data, int length, bool all);
    BYTE* Receive(int& length);
    CRemoteConnection* ReceivingFrom() const { return m_Connections[m_ReceiveCursor]; }
    void Flush();
    void Reset();

    void KillConnection(const char* address);
    void KillConnection(CRemoteConnection* connection);
    void KillConnections();
    void FreeDeadConnections();

    // Any port of the address.
    CRemoteConnection* GetConnection(DWORD address, int id);
    // The peer at exactly that address and port (host order).
    CRemoteConnection* GetConnection(DWORD address, u_short port, int id);
    int GetiConnection(CRemoteConnection* connection);
    CRemoteConnection* GetNextConnection(CRemoteConnection* connection);
    int Lagged();
    DWORD IPAddress() const { return m_OwnAddress; }
    const char* IPAddressString() const { return m_OwnAddressText; }
    // Whether a datagram from that address and port (host order) can only be this endpoint's
    // own: it comes from its address or another its announce came back from, or, once the
    // endpoint is seen at an interface of its machine, from loopback on its own port. False
    // while the own address is not known.
    bool IsOwn(DWORD address, u_short port) const;

    // A connection that changed (gave up connecting, or just became live), or null.
    CRemoteConnection* Process();

    double Now() const { return m_Now; }
    // Datagrams dropped because they were not valid packets, or named no connection.
    int DroppedDatagrams() const { return m_DroppedDatagrams; }

protected:
    friend class CRemoteConnection;

    CRemoteConnection* NewConnection(DWORD address, u_short port, int id);
    // To the address on the given port (host order), or on the endpoint's own port.
    void SendPacket(CPacket* packet, DWORD address, u_short port, int id);
    void SendPacket(CPacket* packet, DWORD address, int id);
    u_short OwnPort() const { return ntohs(m_pSocketAddress->sin_port); }
    void RefreshClock();
    // Sends a disconnect, frees the connection and empties its slot.
    void Remove(int slot);
    void Drain();
    // Handles one datagram in the receive buffer; returns a connection that just became live.
    CRemoteConnection* Dispatch(int size, DWORD source, u_short sourcePort);
    // Frees answering connections whose requester went quiet.
    void FreeAbandoned();
    void AddOwnAddress(DWORD address);
    void Announce();
    // Whether a connect request from that address may take a slot: one address may not hold
    // more than its share, so a flood from one machine is answered only as fast as its slots
    // free. The connection the request would replace does not count.
    bool MayAccept(DWORD address, const CRemoteConnection* replaced) const;
    int FreeSlot() const;

    SOCKET m_Socket;
    sockaddr_in* m_pSocketAddress;
    DWORD m_OwnAddress;
    CRemoteConnection* m_Connections[kMaxConnections];
    CPacket* m_pReceiveBuffer;
    bool m_bAccept;
    int m_ReceiveCursor;
    char m_OwnAddressText[16];
    BYTE m_NextId;
    double m_Now;
    // The random id of this endpoint's announce: the own address until the announce comes back.
    DWORD m_ProvisionalAddress;
    // Every address the announce came back from: a machine with several interfaces hears its
    // own broadcasts from each of them. The first is m_OwnAddress.
    DWORD m_OwnAddresses[kMaxOwnAddresses];
    int m_OwnAddressCount;
    bool m_bBound;
    bool m_bInert; // built as a class prototype: owns nothing
    int m_DroppedDatagrams;
};
