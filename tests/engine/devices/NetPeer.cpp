// One side of the two-process tests: an endpoint that connects to (or accepts, or finds by
// broadcast) the other side, sends it framed messages and checks the ones it gets back.
// Usage: net_peer <own address,...> <peer address,...> <port> connect|accept|find|alone <messages> [any]
// Without "any" the endpoint takes its own (first) loopback address and broadcasts to the
// peer's; with it, it binds every interface and broadcasts for real (the tests run it in a
// network namespace of their own), and the address it reports must be one of its own listed.
// "connect" connects to the first peer address; "find" broadcasts a connect request and
// accepts the answer; the peer found, or accepted, must be one of those named. Exit status 0
// when every message arrived in order and every sent one was acknowledged. "alone" asks
// everyone for a game and connects to each address named, for four seconds: exit status 0
// when no connection went live.
#include <mg_winsock.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/names/CCRC32.h"
#include "engine/devices/CNetwork.h"
#include "engine/object/GObject.h"

namespace {

double Seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void Pause() { usleep(2000); }

std::vector<u_long> Addresses(const char* list)
{
    std::vector<u_long> addresses;
    std::string text = list;
    size_t start = 0;
    for (size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1)
        addresses.push_back(inet_addr(text.substr(start, end - start).c_str()));
    addresses.push_back(inet_addr(text.substr(start).c_str()));
    return addresses;
}

bool Listed(const std::vector<u_long>& addresses, u_long address)
{
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Nobody to play with: whatever goes live is this endpoint talking to itself.
int Alone(CNetwork& network, const std::vector<u_long>& targets)
{
    network.AcceptConnections(true);
    for (u_long target : targets)
        network.ConnectTo(target);
    const double start = Seconds();
    double askedAt = -1;
    while (Seconds() - start < 4) {
        if (Seconds() - askedAt > 0.5) {
            network.ConnectTo("");
            askedAt = Seconds();
        }
        while (CRemoteConnection* changed = network.Process()) {
            if (changed->Status() != CRemoteConnection::DEAD) {
                fprintf(stderr, "%s: connected to %s\n", network.IPAddressString(), changed->IPAddressString());
                return 1;
            }
            network.FreeDeadConnections();
        }
        Pause();
    }
    printf("%s: connected to nobody\n", network.IPAddressString());
    return 0;
}

std::string Message(int index)
{
    std::string text = "message " + std::to_string(index) + " ";
    text.append(static_cast<size_t>(index % 300), static_cast<char>('a' + index % 26));
    const unsigned long crc = CCRC32::GetCRC(text.c_str());
    return std::to_string(crc) + ":" + text + ";";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && !(argc == 7 && strcmp(argv[6], "any") == 0)) {
        fprintf(stderr, "usage: net_peer <own address,...> <peer address,...> <port> connect|accept|find|alone "
                        "<messages> [any]\n");
        return 2;
    }
    const std::vector<u_long> own = Addresses(argv[1]);
    const std::vector<u_long> peers = Addresses(argv[2]);
    const int port = atoi(argv[3]);
    const bool connect = strcmp(argv[4], "connect") == 0;
    const bool find = strcmp(argv[4], "find") == 0;
    const int total = atoi(argv[5]);
    // As the engine does at start: the class prototypes first, then the endpoint.
    GObject::InitEditableInfo();
    if (argc == 6) {
        MgWinsockSetBindAddress(own[0]);
        MgWinsockSetBroadcastPeers(peers.data(), static_cast<int>(peers.size()));
    }

    CNetwork network(port);
    if (!network.IsBound() || !Listed(own, network.IPAddress())) {
        fprintf(stderr, "%s: not bound, or own address not learned (%s)\n", argv[1], network.IPAddressString());
        return 1;
    }
    if (strcmp(argv[4], "alone") == 0)
        return Alone(network, peers);
    network.AcceptConnections(!connect);
    CRemoteConnection* connection = nullptr;
    int sent = 0;
    int received = 0;
    std::string pending;
    const double start = Seconds();
    double doneAt = 0;
    double askedAt = -1;
    while (Seconds() - start < 30) {
        if (connect && connection == nullptr && network.GetNextConnection(nullptr) == nullptr)
            network.ConnectTo(peers[0]);
        // A broadcast request may be lost, or sent before the other side listens: asked again
        // every half second until someone answers.
        if (find && connection == nullptr && Seconds() - askedAt > 0.5) {
            network.ConnectTo("");
            askedAt = Seconds();
        }
        if (CRemoteConnection* changed = network.Process()) {
            if (changed->Status() == CRemoteConnection::DEAD) {
                network.FreeDeadConnections();
            } else if (!Listed(peers, changed->IPAddress())) {
                fprintf(stderr, "%s: connected to %s, not %s\n", argv[1], changed->IPAddressString(), argv[2]);
                return 1;
            } else if (connection == nullptr) {
                // Machines on two networks hear a broadcast request on both, and make a
                // connection on each: the first live one is this side's, and messages are read
                // from every connection, as the other side may have taken the twin.
                connection = changed;
                connection->Expiring(0);
            }
        }
        if (connection != nullptr && connection->Status() == CRemoteConnection::LIVE) {
            while (sent < total && connection->Outstanding() < 24) {
                const std::string message = Message(sent);
                if (static_cast<int>(message.size()) > connection->Room())
                    break;
                connection->Send(message.data(), static_cast<int>(message.size()));
                ++sent;
            }
            // One packet a frame keeps acknowledgements flowing while messages do, and again in
            // the moment this side stays after finishing: the other side is done only once its
            // last packets are acknowledged, and on a loaded machine the next keep-alive may
            // come after this side has gone.
            if (sent < total || received < total || doneAt != 0)
                connection->Flush();
        }
        int length;
        while (BYTE* payload = network.Receive(length)) {
            pending.append(reinterpret_cast<char*>(payload), length);
            size_t end;
            while ((end = pending.find(';')) != std::string::npos) {
                const std::string expected = Message(received);
                if (pending.compare(0, end + 1, expected) != 0) {
                    fprintf(stderr, "%s: message %d differs\n", argv[1], received);
                    return 1;
                }
                pending.erase(0, end + 1);
                ++received;
            }
        }
        if (connection != nullptr && received == total && sent == total && connection->Outstanding() == 0 &&
            doneAt == 0)
            doneAt = Seconds();
        // Stay a moment after finishing so the other side gets its acknowledgements.
        if (doneAt != 0 && Seconds() - doneAt > 1.0) {
            printf("%s: sent %d to %s, received %d, resends %d\n", network.IPAddressString(), sent,
                   connection->IPAddressString(), received, connection->ReSends());
            return 0;
        }
        Pause();
    }
    fprintf(stderr, "%s: timed out with %d sent, %d received\n", argv[1], sent, received);
    return 1;
}
