/*
 * Keeps one reliable, ordered channel to a single peer over the network's datagrams: outgoing
 * messages are packed into numbered packets held until acknowledged, and incoming packets wait by
 * sequence until the host reads them in order. Every outgoing packet carries an acknowledgement
 * from SetAck, either cumulative or naming a run received past a gap, plus how long it waited;
 * from that the peer frees, stops resending or resends packets and samples ping. The state goes
 * from CONNECTING to LIVE on the first packet from the peer, to LAGGED when sends go unanswered or
 * too much stays outstanding, and back to LIVE through the probe and caught-up controls; DEAD is
 * final. CNetwork feeds datagrams in through ReceivePacket and calls Process for retries,
 * keep-alives and statistics.
 */
#include "engine/devices/CRemoteConnection.h"

#include <stdio.h>
#include <string.h>

#include "core/output/ZOutput.h"
#include "engine/devices/CNetwork.h"

using namespace PacketLimits;

namespace {
// Unanswered sends beyond which a connection is lagged, and dead.
const int kLagUnanswered = 6;
// SendPacket compares before counting, so the 8th send in a row with nothing received lags the
// connection and the 22nd kills it; each still goes out.
const int kDeadUnanswered = 20;
// Outstanding packets that lag a connection.
const int kOutstandingLimit = 32;
// A packet sent this often without acknowledgement lags the connection when sent again.
const int kSendsBeforeLag = 3;
// Acknowledgements passing a sent packet that are ignored before it is resent: with 2, the third
// one resends it and the countdown starts over.
const int kResendCountdown = 2;
// Undelivered packets a connection holds at most: beyond them it takes nothing new until the
// host reads, so the incoming window can never wrap onto packets still waiting.
const int kReceiveLimit = 32;
// Seconds without sending after which Process sends a packet anyway, so the peer keeps getting
// acknowledgements and resets its unanswered count.
const double kKeepAlive = 0.1;
const double kConnectRetry = 0.5;
const int kConnectAttempts = 4;
const double kBandwidthWindow = 5.0;
const double kPingWindow = 1.0;
// Seconds without a packet carrying payload after which Process kills an expiring connection.
const double kExpiry = 1.0;
// The last data time before any data arrived.
const double kUnset = -1.0;

// Sequences index m_Out and m_In directly, so every result of sequence arithmetic is wrapped here.
int Wrap(int sequence) { return sequence & CRemoteConnection::kSequenceMask; }
} // namespace

// Sequences start at 1 on both sides, so slot 0 stands as the last received before anything
// arrives; ping sample counts start at 1 so the averages never divide by zero.
CRemoteConnection::CRemoteConnection(CNetwork* network, DWORD address, WORD port, int id, bool answering)
    : m_pNetwork(network), m_Address(address), m_Port(port), m_bAnswering(answering), m_Id(id & 0x7F), m_Expiring(1),
      m_ConnectAttempts(0), m_State(CONNECTING), m_Resends(0), m_LagOuts(0), m_PacketOverflows(0), m_LagStart(0),
      m_StartTime(0), m_TotalBytesOut(0), m_TotalBytesIn(0), m_WindowBytesOut(0), m_WindowBytesIn(0),
      m_RecentBandwidthOut(0), m_RecentBandwidthIn(0), m_PingSamples(1), m_WindowPingSamples(1), m_PingSum(0),
      m_WindowPingSum(0), m_RecentPing(0), m_LastDataTime(kUnset), m_NextOutgoing(1), m_OldestUnacknowledged(1),
      m_NextExpected(1), m_NextToDeliver(1), m_AckCursor(0), m_UnansweredSends(0), m_pDelivered(nullptr),
      m_RefusedMessages(0)
{
    const BYTE* octets = reinterpret_cast<const BYTE*>(&m_Address);
    snprintf(m_AddressText, sizeof m_AddressText, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    memset(m_Out, 0, sizeof m_Out);
    memset(m_In, 0, sizeof m_In);
    // Process sends no connect retry until kConnectRetry has passed from here, and Abandoned also
    // counts from here.
    const double now = Now();
    m_BandwidthWindowStart = now;
    m_PingWindowStart = now;
    m_LastSendTime = now;
    SetupNextOutgoingPacket();
}

CRemoteConnection::~CRemoteConnection()
{
    for (int i = 0; i < kWindow; ++i) {
        FreeOut(i);
        FreeIn(i);
    }
    delete m_pDelivered;
}

// Whether a comes strictly before b within half the window, so comparisons survive wrap-around:
// Trailing(5, 7) is true, Trailing(7, 5) and Trailing(7, 7) are false.
bool CRemoteConnection::Trailing(int a, int b)
{
    // Strictly before: a sequence does not trail itself, or nothing would ever be delivered.
    const int distance = Wrap(b - a);
    return distance >= 1 && distance < kWindow / 2;
}

double CRemoteConnection::Now() const { return m_pNetwork->Now(); }

void CRemoteConnection::FreeOut(int slot)
{
    delete m_Out[slot].pPacket;
    m_Out[slot].pPacket = nullptr;
    m_Out[slot].SendCount = 0;
    m_Out[slot].ResendCountdown = kResendCountdown;
}

void CRemoteConnection::FreeIn(int slot)
{
    delete m_In[slot].pPacket;
    m_In[slot].pPacket = nullptr;
}

void CRemoteConnection::SetupNextOutgoingPacket()
{
    COutPacketHandle& handle = m_Out[m_NextOutgoing];
    handle.SendCount = 0;
    handle.ResendCountdown = kResendCountdown;
    handle.SendTime = 0;
    handle.pPacket = new CPacket(m_NextOutgoing, Wrap(m_NextExpected - 1));
}

// Returns false when the message is refused; a message that does not fit sends the current packet
// first.
bool CRemoteConnection::Send(const void* data, int length)
{
    if (length > kPayload)
        vbail("Remote Connection : Message is too large.\n\n");
    if (length < 0)
        return false;
    if (length > Room()) {
        // A lagged or dead connection sends no data packet, so the current one stays full.
        if (m_State == LAGGED || m_State == DEAD) {
            ++m_RefusedMessages;
            return false;
        }
        SendPacket(-1);
        ++m_PacketOverflows;
    }
    m_Out[m_NextOutgoing].pPacket->Append(data, length);
    return true;
}

// The returned pointer stays valid only until the next Receive, which frees it. A packet with no
// payload is still consumed, giving null with length 0.
BYTE* CRemoteConnection::Receive(int& length)
{
    delete m_pDelivered;
    m_pDelivered = nullptr;
    length = 0;
    CInPacketHandle& handle = m_In[m_NextToDeliver];
    if (handle.pPacket == nullptr)
        return nullptr;
    m_pDelivered = handle.pPacket;
    handle.pPacket = nullptr;
    m_NextToDeliver = Wrap(m_NextToDeliver + 1);
    length = m_pDelivered->PayloadLength();
    return length > 0 ? m_pDelivered->Payload() : nullptr;
}

void CRemoteConnection::Flush()
{
    if (m_State == LIVE)
        SendPacket(-1);
}

// 1234 only reads the flag; any other value sets it, nonzero letting Process expire the
// connection.
int CRemoteConnection::Expiring(int value)
{
    if (value != 1234)
        m_Expiring = value != 0 ? 1 : 0;
    return m_Expiring;
}

float CRemoteConnection::TotalBandwidthOut() const
{
    const double seconds = ConnectionTime();
    return seconds > 0 ? static_cast<float>(m_TotalBytesOut / seconds) : 0.0f;
}

float CRemoteConnection::TotalBandwidthIn() const
{
    const double seconds = ConnectionTime();
    return seconds > 0 ? static_cast<float>(m_TotalBytesIn / seconds) : 0.0f;
}

// While dead, m_StartTime holds the duration Die stored; while connecting the time is 0, so the
// bandwidth figures stay 0.
double CRemoteConnection::ConnectionTime() const
{
    if (m_State == DEAD)
        return m_StartTime;
    return m_State == CONNECTING ? 0.0 : Now() - m_StartTime;
}

double CRemoteConnection::TimeSinceDataReceive() const
{
    return m_LastDataTime == kUnset ? 0.0 : Now() - m_LastDataTime;
}

double CRemoteConnection::LagTime() const { return m_State == LAGGED ? Now() - m_LagStart : 0.0; }

// Starting the data clock here gives a new connection kExpiry seconds to send data before Process
// expires it.
void CRemoteConnection::GoLive()
{
    if (m_State != CONNECTING)
        return;
    m_StartTime = Now();
    m_LastDataTime = m_StartTime;
    m_State = LIVE;
}

void CRemoteConnection::LagOut()
{
    if (m_State != CONNECTING && m_State != LIVE)
        return;
    m_LagStart = Now();
    ++m_LagOuts;
    m_State = LAGGED;
}

void CRemoteConnection::Die()
{
    if (m_State == DEAD)
        return;
    m_StartTime = Now() - m_StartTime;
    m_State = DEAD;
}

void CRemoteConnection::SendControl(int type)
{
    CPacket packet(type, -1);
    m_pNetwork->SendPacket(&packet, m_Address, m_Port, m_Id);
}

void CRemoteConnection::Connect()
{
    SendControl(kConnect);
    ++m_ConnectAttempts;
    m_LastSendTime = Now();
}

bool CRemoteConnection::WindowsEmpty() const
{
    return m_OldestUnacknowledged == m_NextOutgoing && m_NextExpected == m_NextToDeliver;
}

// Example: with 10 next expected (last 9), 12 to 14 held and the cursor at 9, the scan skips 10
// and 11, finds 12, and the packet acknowledges 14 with run 3; the next call scans on from 15 and,
// meeting no other run before 9 or an undelivered packet trailing 10, sends a cumulative 9.
void CRemoteConnection::SetAck(CPacket* packet)
{
    const int last = Wrap(m_NextExpected - 1);
    int slot = m_AckCursor;
    for (int step = 0; step < kWindow; ++step) {
        slot = Wrap(slot + 1);
        if (m_In[slot].pPacket != nullptr || slot == last)
            break;
    }
    int run = 0;
    if (slot == last || Trailing(slot, m_NextExpected)) {
        // Everything before the next expected packet arrived: one cumulative acknowledgement.
        m_AckCursor = last;
    } else {
        // A run received beyond a gap: name its last packet and its length, so that the peer
        // does not send those again; successive packets cycle through the runs.
        const int start = slot;
        run = 1;
        while (run < 15) {
            const int next = Wrap(slot + 1);
            if (m_In[next].pPacket == nullptr || next == m_NextExpected || Trailing(next, m_NextExpected))
                break;
            slot = next;
            ++run;
        }
        m_AckCursor = slot;
        // Packets just before the run's start may have arrived after earlier scans passed them;
        // counting them back lengthens the run, which still ends at the cursor and stays at most
        // 15.
        for (int back = Wrap(start - 1); run < 15; back = Wrap(back - 1)) {
            if (m_In[back].pPacket == nullptr || back == last || Trailing(back, m_NextExpected))
                break;
            ++run;
        }
    }
    packet->SetAck(m_AckCursor, run);
    // Tells the peer how long the acknowledged packet waited here, in milliseconds clamped to a
    // WORD, so it can subtract that from its ping sample.
    const double waited = (Now() - m_In[m_AckCursor].ReceiveTime) * 1000.0;
    packet->SetDelay(static_cast<WORD>(waited < 0 ? 0 : waited > 65535 ? 65535 : waited));
}

// A negative slot sends the packet being filled, any other resends that slot; every send carries a
// fresh acknowledgement and counts toward lag and death.
void CRemoteConnection::SendPacket(int slot)
{
    // A dead connection only answers with disconnects.
    if (m_State == DEAD)
        return;
    CPacket lagPacket(kLagging, -1);
    CPacket* packet;
    COutPacketHandle* handle = nullptr;
    if (slot < 0 && m_State == LAGGED) {
        // No window bookkeeping: the lagged side tells the peer whether it still waits for
        // anything, and its acknowledgement fields keep the peer's packets flowing.
        if (m_OldestUnacknowledged == m_NextOutgoing && m_NextExpected == m_NextToDeliver)
            lagPacket = CPacket(kLagProbe, -1);
        packet = &lagPacket;
    } else if (slot < 0) {
        handle = &m_Out[m_NextOutgoing];
        packet = handle->pPacket;
        m_NextOutgoing = Wrap(m_NextOutgoing + 1);
        if (m_Out[m_NextOutgoing].pPacket != nullptr)
            vbail("Remote Connection: Outgoing Buffer Overflow\n\n");
        SetupNextOutgoingPacket();
    } else {
        handle = &m_Out[slot];
        packet = handle->pPacket;
        if (packet == nullptr)
            return;
        if (handle->SendCount >= kSendsBeforeLag)
            LagOut();
    }

    SetAck(packet);
    m_pNetwork->SendPacket(packet, m_Address, m_Port, m_Id);
    const double now = Now();
    if (handle != nullptr) {
        ++handle->SendCount;
        handle->SendTime = now;
    }
    m_LastSendTime = now;
    if (m_UnansweredSends > kDeadUnanswered)
        Die();
    else if (m_UnansweredSends > kLagUnanswered)
        LagOut();
    ++m_UnansweredSends;
    m_TotalBytesOut += packet->Length();
    m_WindowBytesOut += packet->Length();
}

// Run 0 is cumulative and frees every packet up to ack; a run marks ack and the packets before it
// as received. Example: oldest 5, ack 7 gives reach 3 and, if Outstanding() is at least 3, frees
// 5, 6 and 7; ack 4 gives reach 0 and frees nothing.
void CRemoteConnection::AcknowledgeSentPackets(int ack, int run)
{
    // Only an acknowledgement between the oldest outstanding packet's predecessor and the last
    // packet sent names anything; a late one (reordered, or forged) must not free packets that
    // are still outstanding or the packet being filled.
    const int outstanding = Outstanding();
    const int reach = Wrap(ack - (m_OldestUnacknowledged - 1));
    if (reach <= outstanding) {
        if (run == 0 || ack == m_OldestUnacknowledged) {
            while (m_OldestUnacknowledged != Wrap(ack + 1)) {
                FreeOut(m_OldestUnacknowledged);
                m_OldestUnacknowledged = Wrap(m_OldestUnacknowledged + 1);
            }
        } else {
            // Run-acknowledged packets stay buffered until a cumulative acknowledgement passes
            // them; a SendCount of 0 keeps them out of the resend scan and of ping sampling.
            for (int k = 0; k < run; ++k) {
                const int slot = Wrap(ack - k);
                if (Wrap(slot - m_OldestUnacknowledged) < outstanding)
                    m_Out[slot].SendCount = 0;
            }
        }
    }
    // Checked even for an ignored acknowledgement, so a full send window lags the connection
    // whatever the peer says.
    if (Outstanding() >= kOutstandingLimit)
        LagOut();
}

// Only packets sent before the acknowledged one and not yet confirmed are resent, on every third
// acknowledgement that passes them; out-of-range acknowledgements are ignored as in
// AcknowledgeSentPackets.
void CRemoteConnection::HandleUnAcknowledged(int ack)
{
    if (Wrap(ack - (m_OldestUnacknowledged - 1)) > Outstanding())
        return;
    bool resent = false;
    for (int slot = m_OldestUnacknowledged; slot != m_NextOutgoing; slot = Wrap(slot + 1)) {
        COutPacketHandle& handle = m_Out[slot];
        if (handle.pPacket == nullptr || handle.SendCount == 0 || !Trailing(slot, ack))
            continue;
        if (handle.ResendCountdown > 0) {
            --handle.ResendCountdown;
            continue;
        }
        handle.ResendCountdown = kResendCountdown;
        ++m_Resends;
        SendPacket(slot);
        resent = true;
    }
    // A lagged connection resends its oldest outstanding packet whenever nothing else went out, so
    // recovery does not wait on the countdowns.
    if (m_State == LAGGED && !resent && Outstanding() > 0) {
        ++m_Resends;
        SendPacket(m_OldestUnacknowledged);
    }
}

void CRemoteConnection::Control(CPacket* packet)
{
    const int type = packet->Type();
    // Not answering a disconnect with one keeps two dead ends from bouncing disconnects back and
    // forth.
    if (m_State == DEAD) {
        if (type != kDisconnect)
            SendControl(kDisconnect);
    } else if (type == kLagging) {
        LagOut();
        AcknowledgeSentPackets(packet->Ack(), packet->Run());
        HandleUnAcknowledged(packet->Ack());
    } else if (type == kLagProbe) {
        AcknowledgeSentPackets(packet->Ack(), packet->Run());
        HandleUnAcknowledged(packet->Ack());
        // Caught up is answered when this side was never lagged or its own windows are empty too;
        // otherwise nothing is answered and the peer stays lagged.
        if (m_State != LAGGED || WindowsEmpty()) {
            SendControl(kCaughtUp);
            if (m_State == LAGGED)
                m_State = LIVE;
        }
    } else if (type == kCaughtUp) {
        if (m_State == LAGGED && WindowsEmpty())
            m_State = LIVE;
    } else if (type == kDisconnect) {
        Die();
    }
    delete packet;
}

// Takes ownership of the packet: it is stored for delivery or deleted. Returns true only when this
// packet moved the connection from connecting to live.
bool CRemoteConnection::ReceivePacket(CPacket* packet)
{
    const double now = Now();
    m_TotalBytesIn += packet->Length();
    m_WindowBytesIn += packet->Length();
    m_UnansweredSends = 0;
    bool becameLive = false;
    if (m_State == CONNECTING) {
        GoLive();
        becameLive = true;
    }
    if (packet->IsControl()) {
        Control(packet);
        return becameLive;
    }
    // Only packets with payload refresh the data clock, so keep-alives alone do not stop expiry.
    if (packet->Length() > kHeader)
        m_LastDataTime = now;
    // A lagged connection still takes data: its acknowledgements are what end the lag.
    if (m_State == DEAD) {
        delete packet;
        return becameLive;
    }

    const int sequence = packet->Sequence();
    const int ack = packet->Ack();
    const COutPacketHandle& acked = m_Out[ack];
    // Only a packet sent once gives a sample, since for a resent one the answered send is unknown;
    // the peer's delay is subtracted and a negative result dropped.
    if (acked.pPacket != nullptr && acked.SendCount == 1) {
        const double sample = now - acked.SendTime - packet->Delay() * 0.001;
        if (sample >= 0) {
            ++m_PingSamples;
            ++m_WindowPingSamples;
            m_PingSum += sample;
            m_WindowPingSum += static_cast<float>(sample);
        }
    }

    // Stored even for a packet dropped below, so the delay SetAck reports for this slot runs from
    // its latest copy.
    m_In[sequence].ReceiveTime = now;
    AcknowledgeSentPackets(ack, packet->Run());
    HandleUnAcknowledged(ack);
    // A packet arriving behind the cursor moves it back so the next SetAck scan reaches it.
    if (Trailing(sequence, m_AckCursor))
        m_AckCursor = Wrap(sequence - 1);

    // With 10 next to deliver, sequences 10 to 41 are taken and anything further ahead is dropped.
    if (m_In[sequence].pPacket != nullptr || Trailing(sequence, m_NextExpected) ||
        Wrap(sequence - m_NextToDeliver) >= kReceiveLimit) {
        delete packet;
        return becameLive;
    }
    m_In[sequence].pPacket = packet;
    if (sequence == m_NextExpected)
        for (int step = 0; step < kWindow && m_In[m_NextExpected].pPacket != nullptr; ++step)
            m_NextExpected = Wrap(m_NextExpected + 1);
    return becameLive;
}

bool CRemoteConnection::Abandoned() const
{
    return m_bAnswering && m_State == CONNECTING && Now() - m_LastSendTime > 2 * kConnectRetry;
}

// Returns true only when a requester gives up connecting; the caller must not use the connection
// afterwards, since expiry frees it.
bool CRemoteConnection::Process()
{
    const double now = Now();
    if (m_State == CONNECTING) {
        // The requester repeats its request until answered; the answering side only answers.
        if (!m_bAnswering && now - m_LastSendTime > kConnectRetry) {
            // Once kConnectAttempts requests have gone out, the next retry time kills the
            // connection instead.
            if (m_ConnectAttempts >= kConnectAttempts) {
                Die();
                return true;
            }
            Connect();
            return false;
        }
    } else if (m_State != DEAD && now - m_LastSendTime > kKeepAlive) {
        SendPacket(-1);
    }

    if (now - m_BandwidthWindowStart > kBandwidthWindow) {
        m_RecentBandwidthOut = static_cast<float>(m_WindowBytesOut / kBandwidthWindow);
        m_RecentBandwidthIn = static_cast<float>(m_WindowBytesIn / kBandwidthWindow);
        m_WindowBytesOut = 0;
        m_WindowBytesIn = 0;
        m_BandwidthWindowStart = now;
    }
    // The window's average seeds the next one as a single sample: 40 ms followed by three samples
    // of 70 ms gives (40 + 210) / 4 = 62.5 ms.
    if (now - m_PingWindowStart > kPingWindow) {
        m_RecentPing = m_WindowPingSum / static_cast<float>(m_WindowPingSamples);
        m_WindowPingSum = m_RecentPing;
        m_WindowPingSamples = 1;
        m_PingWindowStart = now;
    }
    // Nothing may touch a member after this call, which is why Process returns straight away.
    if (m_Expiring && m_LastDataTime != kUnset && now - m_LastDataTime > kExpiry)
        m_pNetwork->KillConnection(this); // frees this connection
    return false;
}
