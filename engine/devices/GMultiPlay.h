#pragma once
// The object through which game code asks about players and sends messages between machines.
// On its own it plays on one machine: every answer is the single-machine one and messages are
// delivered locally. A game that plays over the network attaches the endpoint it drives (the
// host program builds and runs the UDP endpoint, not this object): the answers then say so,
// messages for a connection go to that peer, and the game hands each payload it receives here
// to be delivered. It survives level changes once created; the shell destroys it at the end.
#include <bitset>
#include <map>
#include <utility>
#include <vector>

#include "engine/object/GObject.h"

class CNetwork;
class CRemoteConnection;

class GMultiPlay : public GObject {
    DECLARE_GOBJECT(GMultiPlay, GObject)

    GMultiPlay();
    ~GMultiPlay() override;

    bool LocalObject(HGOBJECT object);
    // 1 on one machine and for the server, 2 for a client.
    int PlayerNumber(int player);
    bool Multi();
    bool Server();
    // With a connection and an endpoint attached, the message goes to that peer (false when the
    // connection refused it). Otherwise it is offered to its target's filter and, when that
    // passes it, to its receive handler; false when the target no longer exists.
    bool SendMessageA(CMessage* message, CRemoteConnection* connection);

    // The endpoint the game plays through, or null to play on one machine again; playing on
    // one machine forgets what peers were let send, as the objects named belong to that game.
    // An endpoint kept attached across a level change keeps nothing of what was accepted for
    // the old level's objects.
    void AttachNetwork(CNetwork* network, bool server);
    CNetwork* Network() const { return m_pNetwork; }
    // Lets peers send messages of the type to the object the handle names now; each object a
    // peer may address with the type is named by a call of its own. Everything else a peer sends
    // is dropped: message records may carry pointers, or ask for what only the game itself
    // decides (destroying an object), any object of the level can be named by its handle, and
    // a peer is anyone who can send a datagram. The permission goes with the object, not with
    // its handle: it ends when the object loses its slot (its destruction, ClearHandle, an
    // object created with its handle, the end of the level), as the handle is given out again
    // (at once on the next level) and the object that takes it is not the one named. A handle
    // that names no object, or that an object without a slot carries too, is refused with a
    // console line: a survivor of a level change keeps its handle but not its slot, so after a
    // level change a game names objects of the new level, and while a survivor lives, not the
    // one that took its handle.
    void AcceptNetworkMessage(DWORD type, HGOBJECT recipient);
    bool IsNetworkMessage(DWORD type, HGOBJECT recipient) const;
    // Delivers every message of a payload a peer sent, in order, as local messages. A message
    // the game did not accept from the network, for its type or for its recipient (a withdrawn
    // permission included), is dropped and counted, and delivery goes on with the next; the
    // first of each refused type, and the first of each accepted type sent to another object,
    // with a console line. A message of an unknown type, or one that runs past the payload,
    // ends it with a console line. Returns how many were delivered.
    // A create message from a peer makes only what the game prepared for it: objects of classes
    // that say, where they are registered, that peers may make them (IMPLEMENT_GOBJECT_FOR_PEERS
    // with PEER_MAY_MAKE), of the level, and not over a handle one of the game's objects has;
    // also where the construction of what it makes would make more. A creation template must be
    // a creation block a loaded file built. What it makes is the peer's, and so is whatever a
    // peer's object makes while it lives, at any time and from any record (an effect's spawns,
    // a chain's next link), held to the same rules. A peer's objects take no label, so the
    // game's objects keep theirs. A peer is its address, whatever port it sends from: each has
    // at most PeerObjectBound() objects alive, all peers together kAllPeersObjects, and peers
    // make nothing while less than a quarter of the heap is free. A creation that would go past
    // any of these makes nothing, nor does what asked for it (a refused message leaves nothing
    // alive that it made, and is counted); the console says so the first time for each class
    // and reason, once for each peer past its bound, and once for all peers at theirs or the
    // heap's until their objects are all gone. An object of a peer's that goes gives its room
    // back, whether or not the peer is still connected.
    int DeliverPayload(const BYTE* payload, int length);
    // Messages peers sent that the game did not accept from the network.
    int RefusedNetworkMessages() const { return m_RefusedNetworkMessages; }
    // How many objects made for one peer may be alive at once.
    static constexpr int kDefaultPeerObjects = 64;
    void SetPeerObjectBound(int bound) { m_PeerObjectBound = bound; }
    int PeerObjectBound() const { return m_PeerObjectBound; }
    // How many objects made for peers may be alive at once, all peers together, whatever the
    // bound of each and however many come and go: as many as the endpoint's 32 connections hold
    // at the default bound, under a third of one player's handles (6553), so that the game
    // makes its objects for every player whatever peers ask for.
    static constexpr int kAllPeersObjects = 2048;
    // The objects alive that peers' messages made, every peer's.
    int PeerObjects() const;

    // The one the engine plays through: the last made, until it is destroyed (not a class
    // prototype). Each keeps its own permissions, so that the end of one leaves another working.
    static GMultiPlay* pThe;

private:
    struct NetworkMessage {
        DWORD Type;
        HGOBJECT Recipient;
        // The object the handle named when the game gave the permission.
        GObject* Object;
    };
    // Ends every GMultiPlay's permissions for an object that lost its slot, or all of them for
    // null.
    static void HandleReleased(GObject* released);
    void Withdraw(GObject* released);
    bool IsNetworkType(DWORD type) const;
    // Counts the message and says so the first time its type is refused, and the first time a
    // message of an accepted type is refused for its recipient.
    void Refuse(CMessage* message);
    // Hands an accepted message to its recipient; false, and counted, when it is a create
    // message that would make what a peer may not.
    bool CarryOut(CMessage* message);
    class PeerGuard;
    struct Peer {
        int Live;
        bool BoundSaid;
    };
    // The address of the peer whose payload is being delivered (0 without an endpoint), with a
    // record of its own from now until it has no object alive.
    DWORD SendingPeer();
    static void NamePeer(DWORD address, char (&name)[24]);
    void ForgetIfIdle(DWORD peer);
    // Whether another object may be made for the peer; says why not on the console.
    bool HasRoomFor(DWORD peer);
    // What a peer's object makes goes under a guard of its peer.
    static GObject::CreationGuard* GuardForPeersObject(GObject* creator);
    static void PeerObjectEnded(GObject* ended);
    // Says why a class was not made for the peer, by its message or by the creator, its object.
    void RefuseCreation(CMessage* message, GObject* creator, DWORD peer, const ClassTypeEntry* entry, const char* why);
    void SayOnce(bool& said, const char* text);

    CNetwork* m_pNetwork;
    bool m_bServer;
    std::vector<NetworkMessage> m_NetworkMessages;
    int m_RefusedNetworkMessages;
    // By the type's row.
    std::bitset<256> m_RefusalReported;
    std::bitset<256> m_RecipientRefusalReported;
    // The classes whose creation by a peer was said on the console, each with the reason said.
    std::vector<std::pair<DWORD, const char*>> m_CreationRefusalReported;
    int m_PeerObjectBound;
    // By address.
    std::map<DWORD, Peer> m_Peers;
    // Each object alive that was made for a peer, with its peer's address.
    std::map<GObject*, DWORD> m_PeerObjects;
    bool m_AllPeersBoundSaid;
    bool m_HeapKeptSaid;
};
