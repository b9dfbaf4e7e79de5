// The multiplayer objects: single-machine answers, local delivery through the target's filter
// and receiver, and the start position's editable number.
#include "ObjectTestSupport.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/devices/GStartPosition.h"
#include "engine/object/CMessage.h"
#include "engine/object/CoreMessages.h"

#include <string.h>

#include <cstring>
#include <vector>

namespace {

class TReceiver : public GObject {
    DECLARE_GOBJECT(TReceiver, GObject)

    bool OnFilterMessage(CMessage*) override
    {
        ++Filtered;
        return Pass;
    }
    bool OnReceiveMessage(CMessage*) override
    {
        ++Received;
        return Answer;
    }

    bool Pass;
    bool Answer;
    int Filtered;
    int Received;
};
IMPLEMENT_GOBJECT(TReceiver, 0x80008000)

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
