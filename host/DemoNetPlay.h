#pragma once
// The demo's network play, built into the host as a game's own classes are: the object runs the
// game's UDP endpoint and plays through GMultiPlay. As the server ("Hosts" 1) it waits for a
// player; as a client it asks everyone on its network by broadcast until a server answers.
// Once connected each side sends its peer's copy of this object a few positions, and moves and
// logs the ones it gets.
#include "engine/object/GPhysical.h"

class CNetwork;
class CRemoteConnection;

class GDemoNetPlay : public GPhysical {
    DECLARE_GOBJECT(GDemoNetPlay, GPhysical)

    GDemoNetPlay();
    ~GDemoNetPlay() override;
    bool Process() override;
    bool OnReceiveMessage(CMessage* message) override;
    int SpecifyEditable(EditableInfo*& cursor) override;

    int Hosts;
    int Port;

private:
    void Start();
    void Follow(CRemoteConnection* changed);
    void SendNext();

    CNetwork* pNetwork;
    CRemoteConnection* pPeer;
    double AskedAt;
    double SentAt;
    int Sent;
    int Received;
    // When both sides had sent and received all their positions; the game ends a little later.
    double DoneAt;
};
