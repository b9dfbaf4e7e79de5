// Positioned objects: registration, stored fields, construction, the standard message table,
// the geometry helpers, the handle filter and the sleeping target.
#include <string.h>

#include <vector>

#include "ObjectTestSupport.h"
#include "TestClasses.h"
#include "core/math/MathTables.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/render/Camera.h"
#include "../../support/SoundRecords.h"
#include "engine/devices/GStartPosition.h"
#include "engine/frontend/CineMessages.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPosRot.h"
#include "engine/object/GTarget.h"

// Remembers every position it was given through the virtual SetPos.
class TPlaced : public GPosRot {
    // Counts and records every call to the virtual SetPos before passing the position on to
    // GPosRot, so tests can see that creation places the object through the overridable call.
    DECLARE_GOBJECT(TPlaced, GPosRot)

    void SetPos(const CVector& position) override
    {
        ++SetPosCalls;
        LastSetPos = position;
        GPosRot::SetPos(position);
    }

    // Creation is expected to raise this to exactly one, from placing the new object.
    int SetPosCalls;
    // The argument of the latest SetPos call; under a current start position it already includes
    // the start's offset, as the start-position test checks.
    CVector LastSetPos;
};
IMPLEMENT_GOBJECT(TPlaced, 0x80008000)

// A parent that answers the messages its positioned children pass up.
class TPassedTo : public GObject {
    // Serves as the parent of a positioned child: its filter answers according to Refuse, and its
    // receive handler records the message id and accepts.
    DECLARE_GOBJECT(TPassedTo, GObject)

    bool OnFilterMessage(CMessage*) override { return !Refuse; }
    bool OnReceiveMessage(CMessage* message) override
    {
        // Recording the id lets a test confirm which message reached the parent; returning true
        // makes the child's ReceiveMessage report success.
        LastType = message->MessageId;
        return true;
    }

    bool Refuse;
    DWORD LastType;
};
IMPLEMENT_GOBJECT(TPassedTo, 0x00008000)

namespace {

// Tolerance for angle results, where trigonometry leaves float error too large for
// EXPECT_FLOAT_EQ.
const float kEpsilon = 1e-5f;

class PosRotTest : public ObjectTest {
protected:
    // GStartPosition::pCurrent is static, so a test that leaves it set would offset every object
    // the next test creates; it is cleared before the base teardown runs.
    void TearDown() override
    {
        GStartPosition::pCurrent = nullptr;
        ObjectTest::TearDown();
    }

    // Builds a plain GPosRot whose rotation is only the heading in z, with x and y zero, which the
    // angle and range cases assume.
    static GPosRot* MakeAt(const CVector& position, float heading = 0.0f)
    {
        GPosRot* object = GPosRot::Create();
        object->SetPosRot(position, CVector(0.0f, 0.0f, heading));
        return object;
    }
};

// Fills in only what dispatch reads, the id from T::CMessageId and the default priority; the
// caller sets the payload.
template <class T> T Message()
{
    T message;
    message.MessageId = T::CMessageId;
    message.Priority = CMessage::DefaultPriority;
    return message;
}

// Checks each axis separately so a failure names the component that differs.
void ExpectVector(const CVector& actual, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
}

TEST_F(PosRotTest, ClassesRegisterWithTheirFlagsParentsAndRttiBit)
{
    EXPECT_EQ(GObject::FindClassEntry(GPosRot::ClassId)->Flags, 0x00408000u);
    EXPECT_EQ(GObject::FindClassEntry(GTarget::ClassId)->Flags, 0x80008000u);
    EXPECT_EQ(GObject::FindClassEntry(GPosRot::ClassId)->pParent, nullptr);
    EXPECT_EQ(GObject::FindClassEntry(GTarget::ClassId)->pParent, GObject::FindClassEntry(GPosRot::ClassId));

    ASSERT_NE(GPosRot::RttiCode, 0u);
    // x & (x - 1) clears the lowest set bit, so a nonzero code that gives zero has exactly one
    // bit: 8 & 7 is 0, but 12 & 11 is 8.
    EXPECT_EQ(GPosRot::RttiCode & (GPosRot::RttiCode - 1), 0u) << "a single bit of its own";
    EXPECT_EQ(GTarget::RttiCode, GPosRot::RttiCode);
    EXPECT_EQ(TPlaced::RttiCode, GPosRot::RttiCode);
    // A probe object lacks the positioned bit, so the checked conversion gives null rather than a
    // wrong cast.
    EXPECT_EQ(GPosRot::FromObject(MakeProbe(1)), nullptr);
}

TEST_F(PosRotTest, EditableFieldsCarryTheirNamesTypesAndFlags)
{
    GPosRot* object = GPosRot::Create();
    ZPtrArray<EditableInfo, 64> list;
    object->GetEditableInfoList(list);
    struct Expected {
        const char* name;
        const char* type;
        const void* member;
    };
    // Compared position by position with the list, so pMover and LayoutId must come before the
    // Locator fields in exactly this order.
    const Expected expected[] = {
        {"pMover", "CMover *", &object->pMover},
        {"LayoutId", "int", &object->LayoutId},
        {"Locator.Position.X", "float", &object->Position.x},
        {"Locator.Position.Y", "float", &object->Position.y},
        {"Locator.Position.Z", "float", &object->Position.z},
        {"Locator.Rotation.X", "float", &object->Rotation.x},
        {"Locator.Rotation.Y", "float", &object->Rotation.y},
        {"Locator.Rotation.Z", "float", &object->Rotation.z},
        {"Locator.Viewports", "int", &object->Viewports},
    };
    ASSERT_EQ(list.GetSize(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(list[i]->Name, expected[i].name);
        EXPECT_STREQ(list[i]->TypeName, expected[i].type);
        EXPECT_EQ(list[i]->Flags, EDITABLE_FROM_FILLDATA);
        // Place is a byte offset from the object's start; adding it must land on the named member,
        // which ties each dotted Locator name to Position, Rotation or Viewports.
        EXPECT_EQ(reinterpret_cast<char*>(object) + list[i]->Place, expected[i].member);
    }
}

// The data members' order is part of the layout that stored objects and subclasses rely on.
TEST_F(PosRotTest, MembersFollowTheBaseInTheirOrder)
{
    GPosRot* o = GPosRot::Create();
    const char* at[] = {reinterpret_cast<char*>(&o->LayoutId),      reinterpret_cast<char*>(&o->pMover),
                        reinterpret_cast<char*>(&o->pCurrentMover), reinterpret_cast<char*>(&o->Position),
                        reinterpret_cast<char*>(&o->Rotation),      reinterpret_cast<char*>(&o->pLocation),
                        reinterpret_cast<char*>(&o->Viewports),     reinterpret_cast<char*>(&o->bSelected)};
    // Only relative order is checked, so padding between members may vary; the first added member
    // must begin at or after the end of LayoutDumped.
    EXPECT_GE(at[0], reinterpret_cast<char*>(&o->LayoutDumped) + sizeof o->LayoutDumped);
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(at[i - 1], at[i]) << i;
}

// The operations positioned objects add follow GObject's in the table, in this order.
TEST_F(PosRotTest, AddedOperationsFollowTheBaseTableInOrder)
{
    // Fourteen operations must occupy consecutive slots, the first one past GetParentClassId's, so
    // added[i] is expected at last + 1 + i.
    const DWORD last = VirtualSlot(&GObject::GetParentClassId);
    const DWORD added[] = {
        VirtualSlot(&GPosRot::GetMover),     VirtualSlot(&GPosRot::SetMover),    VirtualSlot(&GPosRot::GetPos),
        VirtualSlot(&GPosRot::GetRot),       VirtualSlot(&GPosRot::GetLocation), VirtualSlot(&GPosRot::SetPos),
        VirtualSlot(&GPosRot::SetRot),       VirtualSlot(&GPosRot::SetLocation), VirtualSlot(&GPosRot::SetPosRot),
        VirtualSlot(&GPosRot::GetAttachPos), VirtualSlot(&GPosRot::GetMenuData), VirtualSlot(&GPosRot::Select),
        VirtualSlot(&GPosRot::IsSelected),   VirtualSlot(&GPosRot::GetDwimIndex)};
    for (DWORD i = 0; i < sizeof added / sizeof added[0]; ++i)
        EXPECT_EQ(added[i], last + 1 + i) << i;
}

TEST_F(PosRotTest, CreationByClassIdAppliesStoredValuesAndPlacesThroughSetPos)
{
    // Only the pointer value is compared after creation.
    CMover* mover = reinterpret_cast<CMover*>(0x00C0FFEE);
    FillData data;
    data.Float("Locator.Position.X", 1.5f).Float("Locator.Position.Y", -2.0f).Float("Locator.Position.Z", 3.0f);
    data.Float("Locator.Rotation.Z", 0.75f).Int("LayoutId", 12).Int("Locator.Viewports", 0x21);
    // The mover is supplied as four raw bytes rather than as a typed field value.
    data.Raw("pMover", &mover, 4);
    // Creating by class id builds a TPlaced, applies the fill data and places it, so the
    // overridden SetPos sees the stored position.
    TPlaced* object = static_cast<TPlaced*>(GObject::Create(TPlaced::ClassId, HGOBJECT(2), data.Get()));
    ASSERT_NE(object, nullptr);

    ExpectVector(object->GetPos(), 1.5f, -2.0f, 3.0f);
    ExpectVector(object->GetRot(), 0.0f, 0.0f, 0.75f);
    EXPECT_EQ(object->LayoutId, 12);
    EXPECT_EQ(object->Viewports, 0x21);
    EXPECT_EQ(object->GetMover(), mover) << "the stored mover is the one in use";
    EXPECT_EQ(object->GetLocation(), nullptr);
    // Placement happens once, with the stored position and not a default.
    EXPECT_EQ(object->SetPosCalls, 1);
    ExpectVector(object->LastSetPos, 1.5f, -2.0f, 3.0f);

    char text[64];
    // pEditable + 2 is the third entry in list order, Locator.Position.X, and its text form is the
    // stored 1.5.
    EXPECT_STREQ(object->GetEditDataValue(text, object->GetClassEntry()->pEditable + 2), "1.5");
}

TEST_F(PosRotTest, ObjectsCreatedUnderAStartPositionStandRelativeToIt)
{
    GStartPosition* start = GStartPosition::Create();
    // The start at (100, 200, 5) plus the stored (1, 2, 3) gives (101, 202, 8), both in GetPos and
    // in the SetPos argument.
    start->SetPos(CVector(100.0f, 200.0f, 5.0f));
    GStartPosition::pCurrent = start;
    FillData data;
    data.Float("Locator.Position.X", 1.0f).Float("Locator.Position.Y", 2.0f).Float("Locator.Position.Z", 3.0f);
    TPlaced* object = static_cast<TPlaced*>(GObject::Create(TPlaced::ClassId, 0, data.Get()));
    // Cleared straight after creation so that only this one object is offset.
    GStartPosition::pCurrent = nullptr;

    ExpectVector(object->GetPos(), 101.0f, 202.0f, 8.0f);
    ExpectVector(object->LastSetPos, 101.0f, 202.0f, 8.0f);

    // Made current again before Destroy to show that destroying the current start position clears
    // the static pointer.
    GStartPosition::pCurrent = start;
    start->Destroy();
    EXPECT_EQ(GStartPosition::pCurrent, nullptr) << "a start position that is gone is not current";
}

TEST_F(PosRotTest, PositionAndRotationMessagesMoveTheObject)
{
    GPosRot* object = GPosRot::Create();
    // Each message carries the new value; ReceiveMessage returns true when it is handled, and the
    // value replaces the position or rotation.
    CSetPosMessage position = Message<CSetPosMessage>();
    position.Pos = CVector(4.0f, 5.0f, 6.0f);
    CSetRotMessage rotation = Message<CSetRotMessage>();
    rotation.Rot = CVector(0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(object->ReceiveMessage(&position));
    EXPECT_TRUE(object->ReceiveMessage(&rotation));
    ExpectVector(object->GetPos(), 4.0f, 5.0f, 6.0f);
    ExpectVector(object->GetRot(), 0.1f, 0.2f, 0.3f);
}

TEST_F(PosRotTest, CreateMessagesByClassIdPlaceOnlyPositionedObjects)
{
    GPosRot* receiver = GPosRot::Create();
    // With TemplateId 0 the class comes from ClassId; hObject 4 becomes the new object's player,
    // and pLastCreated points at the result.
    CCreateMessage create = Message<CCreateMessage>();
    create.TemplateId = 0;
    create.ClassId = GTarget::ClassId;
    create.hObject = 0x00000004;
    create.Pos = CVector(1.0f, 1.0f, 0.0f);
    create.Rot = CVector(0.0f, 0.0f, 2.0f);
    ASSERT_TRUE(receiver->ReceiveMessage(&create));
    GPosRot* target = GPosRot::pLastCreated;
    EXPECT_EQ(target->GetClassId(), GTarget::ClassId);
    EXPECT_EQ(target->GetHandle().Player(), 4);
    ExpectVector(target->GetPos(), 1.0f, 1.0f, 0.0f);

    // The by-id message takes a class id as well; here it makes a TPlaced with its own rotation.
    CCreateIdMessage byId = Message<CCreateIdMessage>();
    byId.ClassId = TPlaced::ClassId;
    byId.hObject = 0x00000002;
    byId.Pos = CVector(-1.0f, 0.0f, 0.0f);
    byId.Rot = CVector(0.0f, 0.0f, 0.5f);
    ASSERT_TRUE(receiver->ReceiveMessage(&byId));
    EXPECT_EQ(GPosRot::pLastCreated->GetClassId(), TPlaced::ClassId);
    ExpectVector(GPosRot::pLastCreated->GetRot(), 0.0f, 0.0f, 0.5f);

    // Unregistered, not positioned, nothing named, or a template no file defines: false.
    GPosRot* last = GPosRot::pLastCreated;
    // The failing cases are an id with no class entry, a registered class that is not positioned,
    // class id zero with no template, and a template CRC that names nothing; none of them may
    // change pLastCreated.
    create.ClassId = 0x0BADC1A5;
    EXPECT_FALSE(receiver->ReceiveMessage(&create));
    create.ClassId = TProbe::ClassId;
    EXPECT_FALSE(receiver->ReceiveMessage(&create));
    create.ClassId = 0;
    EXPECT_FALSE(receiver->ReceiveMessage(&create));
    create.TemplateId = CCRC32::GetCRC("NoSuchTemplate");
    EXPECT_FALSE(receiver->ReceiveMessage(&create));
    byId.ClassId = TProbe::ClassId;
    EXPECT_FALSE(receiver->ReceiveMessage(&byId));
    EXPECT_EQ(GPosRot::pLastCreated, last);

    // The last created object is forgotten when it goes.
    last->Destroy();
    // Destroying the last created object clears pLastCreated, so it cannot be read after the
    // object is freed.
    EXPECT_EQ(GPosRot::pLastCreated, nullptr);
}

TEST_F(PosRotTest, AnimationMessagesPlayTheirSoundAtTheObject)
{
    GPosRot* object = MakeAt(CVector(3.0f, 4.0f, 5.0f));
    CAnimMessage sound = Message<CAnimMessage>();
    sound.SoundId = CCRC32::GetCRC("Footstep");
    // The sound is looked up by the CRC of its name; even with no sound system to play it, the
    // message counts as handled.
    EXPECT_TRUE(object->ReceiveMessage(&sound)) << "handled without a sound system";

    // A definition of that name with one silent sample in memory; without a fade factor the
    // sound is heard in full wherever it is in front of the camera.
    ResetTransformState();
    GSoundSystem* system = GSoundSystem::Create();
    // Mono 16-bit PCM at 22050 Hz: one two-byte channel gives a block align of 2 and 22050 × 2 =
    // 44100 bytes per second.
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const short silence[64] = {};
    std::vector<unsigned char> sampleBytes, definitionBytes;
    // Sample and definition are built inside the byte vectors, so they are ended by explicit
    // destructor calls rather than delete, and the vectors must outlive them.
    CSoundSample* sample = BuildMemorySample(sampleBytes, format, silence, sizeof silence, 22050);
    CSoundDefinition* definition = BuildDefinition(definitionBytes, {"Footstep", 0, 1.0f, 0.0f, 1.0f}, {sample});

    EXPECT_TRUE(object->ReceiveMessage(&sound));
    // Playing takes one use of the definition; destroying the sound system gives it back, so
    // UseCount returns to 0.
    EXPECT_EQ(definition->UseCount, 1);
    EXPECT_EQ(GSoundSystem::Voices[0].pDefinition, definition);
    // The voice's projected depth equals the object's position put through World2View for view 0,
    // which shows the sound is placed at the object.
    EXPECT_FLOAT_EQ(GSoundSystem::Voices[0].Projected.z, World2View(0, CVector(3.0f, 4.0f, 5.0f)).z);
    system->Destroy();
    EXPECT_EQ(definition->UseCount, 0);
    definition->~CSoundDefinition();
    sample->~CSoundSample();
}

TEST_F(PosRotTest, DestroyMessagesDestroyAndOtherTypesGoToTheParent)
{
    TPassedTo* parent = static_cast<TPassedTo*>(GObject::Create(TPassedTo::ClassId, 0, nullptr));
    // The child is created under the parent, so any message type it does not handle itself is
    // passed up to TPassedTo.
    GPosRot* child = static_cast<GPosRot*>(parent->Create(TPlaced::ClassId, nullptr));
    const HGOBJECT handle = child->GetHandle();

    CVeskUpdateMessage other = Message<CVeskUpdateMessage>();
    EXPECT_TRUE(child->ReceiveMessage(&other));
    // LastType is set from MessageId, which Message() took from CVeskUpdateMessage::CMessageId,
    // here 20.
    EXPECT_EQ(parent->LastType, 20u);
    parent->Refuse = true;
    parent->LastType = 0;
    // With the parent's filter refusing, the child reports false and the parent's handler never
    // runs, so LastType stays 0.
    EXPECT_FALSE(child->ReceiveMessage(&other));
    EXPECT_EQ(parent->LastType, 0u);
    EXPECT_FALSE(GPosRot::Create()->ReceiveMessage(&other)) << "the root answers nothing";

    CDestroyMessage destroy = Message<CDestroyMessage>();
    // The child handles a destroy message itself, returning true, and afterwards its handle no
    // longer resolves to an object.
    EXPECT_TRUE(child->ReceiveMessage(&destroy));
    EXPECT_EQ(GObject::GetGobject(handle), nullptr);
}

// Headings are measured from -y towards +x.
TEST_F(PosRotTest, AnglesDeflectionsAndPitchesFollowTheHeadingConvention)
{
    const float pi = fmPi;
    struct Case {
        CVector to;
        float heading;
        float angle;
        float deflection;
    };
    // The angle is the target's bearing and ignores the heading; the deflection is angle minus
    // heading, reduced into -π..π. Heading -π/4 with a target on +x gives π/2 + π/4 = 3π/4;
    // heading 3π/4 with a target on -x gives -π/2 - 3π/4 = -5π/4, plus 2π = 3π/4.
    const Case cases[] = {
        {CVector(0.0f, -1.0f, 0.0f), 0.0f, 0.0f, 0.0f},
        {CVector(1.0f, 0.0f, 0.0f), 0.0f, pi / 2, pi / 2},
        {CVector(-1.0f, 0.0f, 0.0f), 0.0f, -pi / 2, -pi / 2},
        {CVector(1.0f, 0.0f, 0.0f), 2 * pi + pi / 4, pi / 2, pi / 4}, // heading reduced first
        {CVector(1.0f, 0.0f, 0.0f), -pi / 4, pi / 2, 3 * pi / 4},
        {CVector(-1.0f, 0.0f, 0.0f), 3 * pi / 4, -pi / 2, 3 * pi / 4}, // wrapped into -π..π
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y << " heading " << c.heading);
        GPosRot* object = MakeAt(CVector(0.0f, 0.0f, 0.0f), c.heading);
        EXPECT_NEAR(object->GetAngle(c.to), c.angle, kEpsilon);
        EXPECT_NEAR(object->GetDeflection(c.to), c.deflection, kEpsilon);
        // IsFacing is true just when the absolute deflection is below the tolerance, checked
        // against each row's deflection.
        EXPECT_EQ(object->IsFacing(c.to, 0.1f), fabsf(c.deflection) < 0.1f);
    }

    GPosRot* object = MakeAt(CVector(0.0f, 0.0f, 0.0f));
    // Looking up to (0, -1, 1) is π/4; looking down by the same angle comes back as 2π - π/4 =
    // 7π/4, so pitches stay within 0..2π.
    EXPECT_NEAR(object->GetPitch(CVector(0.0f, -1.0f, 1.0f)), pi / 4, kEpsilon);
    EXPECT_NEAR(object->GetPitch(CVector(0.0f, -1.0f, -1.0f)), 2 * pi - pi / 4, kEpsilon) << "never negative";
    const CVector from(10.0f, 10.0f, 0.0f);
    // With a from point, the bearing is taken from there instead of from the object: (10, 9) lies
    // along -y of (10, 10), so the angle is 0.
    EXPECT_NEAR(object->GetAngle(CVector(10.0f, 9.0f, 0.0f), &from), 0.0f, kEpsilon);
    // The target is just towards +x; its deflection is about atan(0.05) ≈ 0.05 radians, inside
    // 0.1.
    EXPECT_TRUE(object->IsFacing(CVector(0.05f, -1.0f, 0.0f), 0.1f));
}

TEST_F(PosRotTest, RangesAreHorizontal)
{
    GPosRot* object = MakeAt(CVector(1.0f, 1.0f, 0.0f));
    // The range ignores z: dx 3 and dy 4 give 9 + 16 = 25, even with 100 units of height between
    // them.
    EXPECT_FLOAT_EQ(object->GetRangeSq(CVector(4.0f, 5.0f, 100.0f)), 25.0f);
    // The limit is compared with the squared range and includes the boundary: 25 passes at 25 but
    // fails at 24.9.
    EXPECT_TRUE(object->IsInRange(CVector(4.0f, 5.0f, -100.0f), 25.0f));
    EXPECT_FALSE(object->IsInRange(CVector(4.0f, 5.0f, 0.0f), 24.9f));
    const CVector from(4.0f, 5.0f, 0.0f);
    // From (4, 5) to (4, 6) the squared range is 1, whatever the object's own position.
    EXPECT_FLOAT_EQ(object->GetRangeSq(CVector(4.0f, 6.0f, 0.0f), &from), 1.0f);
}

TEST_F(PosRotTest, FilterRefusesThePlayersItsFlagsName)
{
    // players[i] goes in the low bits of each handle, and i << 16 keeps the four handles distinct.
    const WORD players[] = {0, 1, 2, 10};
    HGOBJECT handles[4];
    for (int i = 0; i < 4; ++i)
        handles[i] =
            GObject::Create(GTarget::ClassId, HGOBJECT(0x70000000u + (i << 16) + players[i]), nullptr)->GetHandle();

    struct Case {
        DWORD flags;
        bool passes[4];
    };
    // FILTER_NOT_NEUTRAL refuses players 0 and 10, FILTER_NOT_PLAYER_1 refuses player 1,
    // FILTER_ONLY_PLAYER_1 passes player 1 alone, and combined flags refuse both sets.
    const Case cases[] = {
        {0, {true, true, true, true}},
        {GPosRot::FILTER_NOT_NEUTRAL, {false, true, true, false}},
        {GPosRot::FILTER_NOT_PLAYER_1, {true, false, true, true}},
        {GPosRot::FILTER_ONLY_PLAYER_1, {false, true, false, false}},
        {GPosRot::FILTER_NOT_NEUTRAL | GPosRot::FILTER_NOT_PLAYER_1, {false, false, true, false}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(GPosRot::Filter(handles[i], c.flags) != nullptr, c.passes[i])
                << "flags " << c.flags << " player " << players[i];

    const HGOBJECT probe = GObject::Create(TProbeHandled::ClassId, HGOBJECT(2), nullptr)->GetHandle();
    // Filter gives null, whatever the flags, both for an object that is not positioned and for a
    // handle whose object has been destroyed.
    EXPECT_EQ(GPosRot::Filter(probe, 0), nullptr) << "not positioned";
    GObject::GetGobject(handles[2])->Destroy();
    EXPECT_EQ(GPosRot::Filter(handles[2], 0), nullptr) << "gone";
}

TEST_F(PosRotTest, TargetsSleepUntilWoken)
{
    // A new target starts asleep and a frame of game time does not wake it; only Wakeup does, and
    // a plain GPosRot is never asleep.
    GTarget* target = GTarget::Create();
    EXPECT_TRUE(target->Asleep());
    RunFrame(1000.0f);
    EXPECT_TRUE(target->Asleep());
    target->Wakeup();
    EXPECT_FALSE(target->Asleep());
    EXPECT_FALSE(GPosRot::Create()->Asleep());
}

} // namespace
