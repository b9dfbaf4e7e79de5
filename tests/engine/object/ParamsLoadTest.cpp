// Parameter blocks through both deliverables: wexlorn converts wexlorn/params.rhu at build time
// and the engine loads the file, creating the layout blocks' objects with their field values,
// class defaults, embedded children, editor templates and extra data included.
#include <gtest/gtest.h>

#include <string>

#include "ZelTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/object/CFillData.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPosRot.h"
#include "engine/render/GPCXRenderMessage.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/CVeskTemplateFillData.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

// The class the script's blocks create.
class GParamsCrate : public GObject {
    DECLARE_GOBJECT(GParamsCrate, GObject)

    int SpecifyEditable(EditableInfo*& cursor) override
    {
        int count = GObject::SpecifyEditable(cursor);
        AddEditable(cursor, "Count", "int", Count);
        AddEditable(cursor, "Speed", "float", Speed);
        AddEditable(cursor, "Slots", "int", Slots);
        AddEditable(cursor, "Kind", "CCRC32", Kind);
        AddEditable(cursor, "Tag", "CCRC32", Tag);
        AddEditable(cursor, "pLid", "GParamsCrate *", pLid);
        AddEditable(cursor, "pText", "char *", pText);
        return count + 7;
    }

    int Count;
    float Speed;
    int Slots[3];
    DWORD Kind;
    DWORD Tag;
    GParamsCrate* pLid;
    const char* pText;
};
IMPLEMENT_GOBJECT(GParamsCrate, 0x80008000)

// A positioned class a create message's template makes.
class GParamsPlaced : public GPosRot {
    DECLARE_GOBJECT(GParamsPlaced, GPosRot)
};
IMPLEMENT_GOBJECT(GParamsPlaced, 0x80008000)

namespace {

class ParamsLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        CZelFile::LoadChunkCategories(0x11);
        GObject::InitEditableInfo();
        ASSERT_EQ(file.Load("wex/params.zel"), 0);
    }
    void TearDown() override { GObject::DestroyObjects(); }

    static GParamsCrate* Crate(const char* label)
    {
        return static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC(label)));
    }

    CZelFile file;
};

TEST_F(ParamsLoad, LayoutBlockCreatesItsObjectOverTheClassDefaults)
{
    GParamsCrate* crate = Crate("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->Count, 7);
    EXPECT_FLOAT_EQ(crate->Speed, 1.5f); // from the DefaultParams block
    EXPECT_EQ(crate->Slots[2], 9);
    EXPECT_EQ(crate->Slots[0], 0);
    EXPECT_EQ(crate->Kind, CCRC32::GetCRC("Wooden"));
    EXPECT_EQ(crate->Tag, CCRC32::GetCRC("Crate"));
    EXPECT_STREQ(crate->pText, "inside");
    EXPECT_EQ(crate->GetHandle().Player(), 2);

    ASSERT_NE(crate->pLid, nullptr);
    EXPECT_EQ(crate->pLid->GetLabel(), CCRC32::GetCRC("Lid"));
    EXPECT_EQ(crate->pLid->Count, 11);
    EXPECT_EQ(crate->pLid->Tag, CCRC32::GetCRC("Lid"));
    EXPECT_FLOAT_EQ(crate->pLid->Speed, 1.5f);
}

// The unlabelled block derives everything but Speed, the player included; its label field
// carries its own made-up label, and it gets an embedded child of its own.
TEST_F(ParamsLoad, DerivedUnlabelledBlockInheritsAndKeepsItsOwnLabel)
{
    GParamsCrate* derived = Crate("_GParamsCrate_LayoutParams_001");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->Count, 7);
    EXPECT_FLOAT_EQ(derived->Speed, 3.25f);
    EXPECT_EQ(derived->Kind, CCRC32::GetCRC("Wooden"));
    EXPECT_EQ(derived->Tag, CCRC32::GetCRC("_GParamsCrate_LayoutParams_001"));
    EXPECT_EQ(derived->GetHandle().Player(), 2);
    ASSERT_NE(derived->pLid, nullptr);
    EXPECT_NE(derived->pLid, Crate("Crate")->pLid);
    EXPECT_EQ(CountObjects(GParamsCrate::ClassId), 4); // two crates, two lids; no template object
}

TEST_F(ParamsLoad, TemplateJoinsTheEditorsListWithItsDerivedValues)
{
    CZArray<CVeskTemplateFillData*> templates;
    CVeskTemplateFillData::GetTemplates(templates);
    CVeskTemplateFillData* big = nullptr;
    for (int i = 0; i < templates.GetSize(); ++i)
        if (std::string(templates[i]->pName) == "BigCrate")
            big = templates[i];
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->ClassId, GParamsCrate::ClassId);
    EXPECT_EQ(big->Player, 2);

    GParamsCrate* made = static_cast<GParamsCrate*>(Crate("Crate")->Create(big));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Count, 99);
    EXPECT_EQ(made->Kind, CCRC32::GetCRC("Wooden"));
    EXPECT_EQ(made->Tag, CCRC32::GetCRC("BigCrate"));
}

// A create message may come from a peer, which can name any label a loaded file exports: only a
// creation record is made from; a label of another kind of record makes nothing.
TEST_F(ParamsLoad, ACreateMessageMakesObjectsOnlyFromCreationRecords)
{
    struct Case {
        const char* label;
        int made;
    } const cases[] = {
        {"Lid", 1},         // an embedded block
        {"WexGreeting", 0}, // a string of another file
    };
    CZelFile level;
    ASSERT_EQ(level.Load("wex/wexlevel.zel"), 0);
    GPosRot* receiver = GPosRot::Create();
    for (const Case& c : cases) {
        ASSERT_NE(CZelFixupManager::GetAddress(CCRC32::GetCRC(c.label)), nullptr) << c.label;
        const int before = CountObjects(GParamsCrate::ClassId);
        CCreateMessage create;
        create.MessageId = CCreateMessage::CMessageId;
        create.Priority = CMessage::DefaultPriority;
        create.hRecipient = receiver->GetHandle();
        create.TemplateId = CCRC32::GetCRC(c.label);
        create.ClassId = 0;
        create.hObject = HGOBJECT(0);
        create.Pos = CVector(0, 0, 0);
        create.Rot = CVector(0, 0, 0);
        receiver->ReceiveMessage(&create);
        EXPECT_EQ(CountObjects(GParamsCrate::ClassId) - before, c.made) << c.label;
    }
}

// A create message with a template makes the template's object, with its label and field values,
// where the message says, over the message's own handle or, for the template handle, with the
// template's player.
TEST_F(ParamsLoad, CreateMessageWithATemplateMakesTheTemplatesObjectWhereTheMessageSays)
{
    CZelFile templates;
    ASSERT_EQ(templates.Load("wex/peers.zel"), 0);
    GPosRot* receiver = GPosRot::Create();
    struct Case {
        DWORD handle;
        WORD player;
    };
    const Case cases[] = {
        {0x12340005, 5}, // the message's own handle
        {0xFFFFFFFF, 3}, // the template's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        CCreateMessage create;
        create.MessageId = CCreateMessage::CMessageId;
        create.Priority = CMessage::DefaultPriority;
        create.hRecipient = receiver->GetHandle();
        create.TemplateId = CCRC32::GetCRC("Placed");
        create.ClassId = 0;
        create.hObject = c.handle;
        create.Pos = CVector(7.0f, 8.0f, 9.0f);
        create.Rot = CVector(0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(receiver->ReceiveMessage(&create));

        GPosRot* made = GPosRot::pLastCreated;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassId(), GParamsPlaced::ClassId);
        EXPECT_EQ(made->GetLabel(), CCRC32::GetCRC("Placed"));
        EXPECT_EQ(made->LayoutId, 77);
        EXPECT_EQ(made->GetHandle().Player(), c.player);
        if (c.handle != 0xFFFFFFFF) {
            EXPECT_EQ(static_cast<DWORD>(made->GetHandle()), c.handle);
        }
        EXPECT_EQ(made->GetPos().x, 7.0f);
        EXPECT_EQ(made->GetPos().z, 9.0f);
        EXPECT_EQ(made->GetRot().z, 1.0f);
    }
}

// The engine's objects find the font they write with by its label, "TheFont", which a level may
// give to a record of another kind (a text; a particle definition, plain data with no table of
// functions to ask its class): the message object then writes without a font, and never takes
// the record for one.
TEST_F(ParamsLoad, AFontLabelOnARecordOfAnotherKindIsNoFont)
{
    const struct {
        const char* file;
        const char* label;
    } records[] = {{"wex/wexlevel.zel", "WexGreeting"}, {"words/chain.zel", "Chain000"}};
    for (const auto& record : records) {
        CZelFile level;
        ASSERT_EQ(level.Load(record.file), 0);
        const DWORD fontKey = CCRC32::GetCRC("TheFont");
        void* const font = CZelFixupManager::GetAddress(fontKey);
        CZelFixupManager::SetAddress(fontKey, CZelFixupManager::GetAddress(CCRC32::GetCRC(record.label)));
        GPCXRenderMessage* message = GPCXRenderMessage::Create();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetRender().GetResource(), nullptr) << record.label;
        message->Destroy();
        CZelFixupManager::SetAddress(fontKey, font);
        GObject::DestroyObjects();
    }
}

TEST_F(ParamsLoad, ExtraDataNamesTheLayoutFileAndTheBlock)
{
    CVeskExtraData* extra = CVeskExtraData::Find(CCRC32::GetCRC("Crate"));
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(extra->Label(), "Crate");
    const std::string file = extra->FileName();
    EXPECT_EQ(file.substr(file.size() - 10), "params.rhu") << file;
    ASSERT_NE(extra->pReference, nullptr);
    EXPECT_EQ(extra->pReference->LabelId, CCRC32::GetCRC("Crate"));
    EXPECT_EQ(CVeskExtraData::Find(CCRC32::GetCRC("BigCrate")), nullptr); // templates have none
}

// shared.rhu's embedded blocks each embed the next block from two fields. The file loads, though
// its first block would make 2^32 - 1 objects (it is never created), and its layout block makes
// every object its blocks name, each from the block that names it: 6,142 embedded objects.
TEST(SharedBlocksLoad, EveryObjectOfABlockNamedFromSeveralFieldsIsMade)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    CZelFile file;
    ASSERT_EQ(file.Load("wex/shared.zel"), 0);
    EXPECT_EQ(CountObjects(GParamsCrate::ClassId), 6143);
    GParamsCrate* crate = static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC("Stack")));
    ASSERT_NE(crate, nullptr);
    for (int level = 21; level <= 32; ++level) {
        crate = crate->pLid;
        ASSERT_NE(crate, nullptr) << level;
        EXPECT_EQ(crate->Count, level);
        EXPECT_EQ(crate->GetLabel(), CCRC32::GetCRC(("Shared" + std::to_string(level)).c_str()));
    }
    EXPECT_EQ(crate->pLid, nullptr);
    GObject::DestroyObjects();
}

// Each name the converter made up in names.rhu shares its key with a label the script writes
// later: the made-up one moved, so every block loads as its own object with its own values.
TEST(NamesLoad, MadeUpNamesGaveWayToTheScriptsLabelsOfTheirKeys)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    CZelFile file;
    ASSERT_EQ(file.Load("names/names.zel"), 0);
    const struct {
        const char* label;
        int count;
    } blocks[] = {{"_GParamsCrate_LayoutParams_001_2", 1},
                  {"Boxed", 2},
                  {"Lidded", 3},
                  {"Crate6FB995", 11},
                  {"CratezUrYH0", 12},
                  {"CratehAUIn0", 13}};
    for (const auto& block : blocks) {
        const GParamsCrate* crate = static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC(block.label)));
        ASSERT_NE(crate, nullptr) << block.label;
        EXPECT_EQ(crate->Count, block.count) << block.label;
    }
    EXPECT_EQ(CountObjects(GParamsCrate::ClassId), 6);
    // The made-up label's new name reaches its label field; the automatic string its field.
    EXPECT_EQ(static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC("_GParamsCrate_LayoutParams_001_2")))->Tag,
              CCRC32::GetCRC("_GParamsCrate_LayoutParams_001_2"));
    EXPECT_EQ(static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC("Crate6FB995")))->Tag,
              CCRC32::GetCRC("Crate6FB995"));
    EXPECT_STREQ(static_cast<GParamsCrate*>(GObject::Find(CCRC32::GetCRC("Boxed")))->pText, "boxed");
    GObject::DestroyObjects();
}

} // namespace
