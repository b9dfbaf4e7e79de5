// The class registry: registration order, parent entries, RttiCode bits, editor lists and
// the creation of objects by class id.
#include <algorithm>
#include <string>

#include "ObjectTestSupport.h"
#include "TestClasses.h"

// TRttiA, TRttiB and TRttiC are registered below with the flags 0x00408000, and the RttiCode test
// expects each of them to take a new bit. TRttiB also carries TRttiA's bit because it derives from
// it.
class TRttiA : public GObject {
    DECLARE_GOBJECT(TRttiA, GObject)
};
class TRttiB : public TRttiA {
    DECLARE_GOBJECT(TRttiB, TRttiA)
};
class TRttiC : public GObject {
    DECLARE_GOBJECT(TRttiC, GObject)
};
// TRttiCChild is registered with 0x00008000, so it takes no bit of its own, and the test expects
// its code to equal its parent's.
class TRttiCChild : public TRttiC {
    DECLARE_GOBJECT(TRttiCChild, TRttiC)
};
// The editor-lists test expects 0x02008000 to put a class in the first list, 0x01008000 in the
// second, and 0x03008000 in both.
class TVeskFirst : public GObject {
    DECLARE_GOBJECT(TVeskFirst, GObject)
};
class TVeskSecond : public GObject {
    DECLARE_GOBJECT(TVeskSecond, GObject)
};
class TVeskBoth : public GObject {
    DECLARE_GOBJECT(TVeskBoth, GObject)
};

// Registered one after the other: the second returns a count one higher than the fields it adds.
class TThreeFields : public GObject {
    DECLARE_GOBJECT(TThreeFields, GObject)
    int SpecifyEditable(EditableInfo*& cursor) override
    {
        AddEditable(cursor, "First", "int", First);
        AddEditable(cursor, "Second", "int", Second);
        AddEditable(cursor, "Third", "int", Third);
        // The base count plus one for each of the three fields added above, so the count matches
        // the table.
        return GObject::SpecifyEditable(cursor) + 3;
    }
    int First, Second, Third;
};
class TMiscounted : public GObject {
    DECLARE_GOBJECT(TMiscounted, GObject)
    int SpecifyEditable(EditableInfo*& cursor) override
    {
        AddEditable(cursor, "Only", "int", Only);
        // Returns two although only one field was added; the last test checks that the table still
        // ends right after "Only".
        return GObject::SpecifyEditable(cursor) + 2;
    }
    int Only;
};

// The order of these lines is the registration order: the expected RttiCode bits and the order of
// the editor lists both follow it, so moving a line changes what those tests expect.
IMPLEMENT_GOBJECT(TThreeFields, 0x00008000)
IMPLEMENT_GOBJECT(TMiscounted, 0x00008000)
IMPLEMENT_GOBJECT(TRttiA, 0x00408000)
IMPLEMENT_GOBJECT(TRttiB, 0x00408000)
IMPLEMENT_GOBJECT(TRttiC, 0x00408000)
IMPLEMENT_GOBJECT(TRttiCChild, 0x00008000)
IMPLEMENT_GOBJECT(TVeskFirst, 0x02008000)
IMPLEMENT_GOBJECT(TVeskSecond, 0x01008000)
IMPLEMENT_GOBJECT(TVeskBoth, 0x03008000)

namespace {

using ClassRegistryTest = ObjectTest;

// Class ids are compared with the CRC of the class name, so renaming a class changes its id. The
// low word of CGameTimer's flags, 0xF000, is the Priority the creation test expects of a timer.
TEST_F(ClassRegistryTest, ClassIdsAreTheNameKeysOfTheClassNames)
{
    EXPECT_EQ(TProbe::ClassId, CCRC32::GetCRC("TProbe"));
    EXPECT_EQ(GObject::ClassId, CCRC32::GetCRC("GObject"));
    EXPECT_EQ(CGameTimer::ClassId, CCRC32::GetCRC("CGameTimer"));
    EXPECT_EQ(GObject::FindClassEntry(CGameTimer::ClassId)->Flags, 0x0080F000u);
}

// Flagged classes take the running bit in registration order; every class carries the bits of
// its flagged ancestors.
TEST_F(ClassRegistryTest, RttiCodesFollowRegistrationOrderAndIncludeTheAncestorsBits)
{
    // The bits themselves depend on how many flagged classes registered earlier, so only their
    // relations are checked, relative to TRttiA's bit.
    const DWORD first = TRttiA::RttiCode;
    ASSERT_NE(first, 0u);
    // x & (x - 1) clears the lowest set bit, so it is zero only for a power of two; for example
    // 0x8 & 0x7 is 0.
    EXPECT_EQ(first & (first - 1), 0u) << "a single bit";
    EXPECT_EQ(TRttiB::RttiCode, (first << 1) | first);
    // TRttiC is the third flagged class in registration order and derives straight from GObject,
    // so it has one bit, two places above TRttiA's, and no ancestor bits.
    EXPECT_EQ(TRttiC::RttiCode, first << 2);
    EXPECT_EQ(TRttiCChild::RttiCode, first << 2);
    EXPECT_EQ(TProbe::RttiCode, 0u);
}

TEST_F(ClassRegistryTest, ParentEntriesComeFromThePrototypesParentClassIds)
{
    EXPECT_EQ(GObject::FindClassEntry(TRttiB::ClassId)->pParent, GObject::FindClassEntry(TRttiA::ClassId));
    // A class that derives directly from GObject is expected to have no parent entry.
    EXPECT_EQ(GObject::FindClassEntry(TRttiA::ClassId)->pParent, nullptr);
    // Created by its static Create. Its parent entry is TRttiC's, and IsDerivedFromClassId is
    // expected to follow the chain up to GObject but not into the TRttiA branch.
    GObject* object = TRttiCChild::Create();
    EXPECT_EQ(object->GetPointerOfParentPTypeEntry(), GObject::FindClassEntry(TRttiC::ClassId));
    EXPECT_TRUE(object->IsDerivedFromClassId(TRttiC::ClassId));
    EXPECT_TRUE(object->IsDerivedFromClassId(GObject::ClassId));
    EXPECT_FALSE(object->IsDerivedFromClassId(TRttiA::ClassId));
}

TEST_F(ClassRegistryTest, EditorListsHoldTheFlaggedClassesInRegistrationOrder)
{
    CZArray<const char*> first;
    CZArray<const char*> second;
    GObject::GetVeskObjectNames(first, second);
    // Other registered classes also appear in both lists, so only the names beginning with "TVesk"
    // are kept, in list order; rfind with position 0 is a starts-with test.
    auto ours = [](CZArray<const char*>& names) {
        std::vector<std::string> kept;
        for (const char* name : names)
            if (std::string(name).rfind("TVesk", 0) == 0)
                kept.push_back(name);
        return kept;
    };
    EXPECT_EQ(ours(first), (std::vector<std::string>{"TVeskFirst", "TVeskBoth"}));
    EXPECT_EQ(ours(second), (std::vector<std::string>{"TVeskSecond", "TVeskBoth"}));
}

TEST_F(ClassRegistryTest, CreationLinksAtThePriorityOfTheClassRunsPostConstructionAndMarksLive)
{
    // Created by class id with a zero handle and no creation data, so only the defaults apply.
    TProbe* probe = static_cast<TProbe*>(GObject::Create(TProbe::ClassId, 0, nullptr));
    EXPECT_EQ(probe->GetParent(), GObject::GetRoot());
    EXPECT_EQ(probe->Priority, 0x8000u);
    EXPECT_EQ(probe->Status, STATUS_LIVE);
    EXPECT_EQ(probe->PostConstructed, 1);
    EXPECT_EQ(probe->GetClassEntry(), GObject::FindClassEntry(TProbe::ClassId));

    // The timer is created after the probe, but the test expects it as the root's first child,
    // ahead of the probe with its lower priority of 0x8000.
    CGameTimer* timer = CGameTimer::Create();
    EXPECT_EQ(timer->Priority, 0xF000u);
    EXPECT_EQ(GObject::GetRoot()->pChild, timer);
}

// A class's table holds the fields it added, whatever count it returns: a stale entry of the
// class before would write a field of that name at a place of the other class's layout.
TEST_F(ClassRegistryTest, EditableTablesHoldTheFieldsAddedWhateverCountIsReturned)
{
    // TMiscounted reported two fields but added one, so entry 1 must be the terminator, with a
    // zero Crc and a zero Place, and not a leftover entry.
    const EditableInfo* table = GObject::FindClassEntry(TMiscounted::ClassId)->pEditable;
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table[0].Name, "Only");
    EXPECT_EQ(table[1].Crc, 0u);
    EXPECT_EQ(table[1].Place, 0u);
}

} // namespace
