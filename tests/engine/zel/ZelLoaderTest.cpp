// The packed data loader against files made by an independent writer (zelfix.py): every fixup,
// the lookup order of pack, hashed and plain names, unloading, the symbol table's stable
// entries, the fill-data records, and damaged files.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "engine/devices/CSoundSample.h"
#include "engine/include/ZelFormat.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/frontend/GMenu.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GTarget.h"
#include "engine/render/CPS2Icon3D.h"
#include "engine/render/CRendResource.h"
#include "engine/render/CSprite.h"
#include "engine/render/CzFont.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelLoad.h"
#include "tests/support/DataFolderNames.h"

namespace {

bool Contains(const std::vector<DWORD>& values, DWORD value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

using ZelLoader = ZelLoadTest;

TEST_F(ZelLoader, MasterAndLevelLoadWithEveryFixup)
{
    CZelFile master;
    ASSERT_EQ(master.Load("master.zel"), 0);
    CZelProbe* masterProbe = ExportedProbe("MasterThing");
    ASSERT_NE(masterProbe, nullptr);
    EXPECT_EQ(masterProbe->Value, 1u);
    EXPECT_STREQ(masterProbe->pText, "master text"); // compressed segment, relocated pointer
    EXPECT_STREQ(CZelFixupManager::GetLabel(masterProbe), "MasterThing");

    // The temporary segment's record was built, then destroyed; its export reads 0.
    EXPECT_TRUE(Contains(CZelProbe::Constructed(), 2));
    EXPECT_TRUE(Contains(CZelProbe::Destroyed(), 2));
    EXPECT_EQ(ExportedProbe("TempThing"), nullptr);
    EXPECT_NE(GObject::GetDefaultData(GZelProbeObject::ClassId), nullptr);

    CZelFile level;
    ASSERT_EQ(level.Load("level.zel"), 0);
    CZelProbe* levelProbe = ExportedProbe("LevelThing");
    ASSERT_NE(levelProbe, nullptr);
    EXPECT_STREQ(levelProbe->pText, "level text");
    EXPECT_EQ(levelProbe->pImport, masterProbe);
    EXPECT_EQ(levelProbe->Handle.GetValue(), masterProbe);
    EXPECT_EQ(levelProbe->Handle.GetKey(), CCRC32::GetCRC("MasterThing"));

    // Both the "ALL " and the "PCX " block load, the second into a chained file; "WIN " does not.
    EXPECT_NE(ExportedProbe("AllThing"), nullptr);
    EXPECT_EQ(ExportedProbe("WindowsThing"), nullptr);
    EXPECT_FALSE(Contains(CZelProbe::Constructed(), 99));
    ASSERT_NE(level.GetNext(), nullptr);
    EXPECT_NE(ExportedProbe("ExtraSegmentThing"), nullptr); // "EXTA" belongs to the PC

    // A handle to a key nobody created is null; an import of it reads 0.
    auto probe13 = std::find(CZelProbe::Constructed().begin(), CZelProbe::Constructed().end(), 13u);
    ASSERT_NE(probe13, CZelProbe::Constructed().end());
    EXPECT_NE(ExportedProbe("ExtraThing"), nullptr); // loaded by the level's CZelLoad record
}

// Whether code that is handed the address a label names (a render instance's resource, a
// playback's creation record) takes it, as a record of class T.
template <class T> bool TakenByAddress(unsigned long key)
{
    return CZelFile::IsSoundRecordPointer(static_cast<const T*>(CZelFixupManager::GetAddress(key)));
}

// Code keeps what a label names only where it is a built record of the class the code asks for,
// wherever the label's value lies: every label the engine publishes before any file loads (its
// own objects, the record types' constructors) and a loaded record of another kind name no
// creation block, and no menu page is made of them; each names what it is. Code handed the
// address instead asks the same rule.
TEST_F(ZelLoader, LabelLookupsAskTheClassOfWhatEveryLabelNames)
{
    std::vector<std::pair<unsigned long, std::string>> published;
    for (int b = 0; b < CZelFixupManager::pSymbolTable->BucketCount(); ++b) {
        CHashTableElement& bucket = CZelFixupManager::pSymbolTable->BucketAt(b);
        for (int i = 0; i <= bucket.GetLastIndex(); ++i)
            if (bucket[i].value && bucket[i].label)
                published.push_back({bucket[i].key, bucket[i].label});
    }
    ASSERT_GT(published.size(), 8u);
    for (const auto& label : published) {
        SCOPED_TRACE(label.second);
        EXPECT_EQ(CZelFile::KeptRecord<CEmbeddedFillData>(label.first), nullptr);
        EXPECT_EQ(GMenu::Load(label.second.c_str(), false, nullptr), nullptr);
        EXPECT_FALSE(TakenByAddress<CEmbeddedFillData>(label.first));
        EXPECT_EQ(TakenByAddress<CRendResource>(label.first),
                  CZelFile::KeptRecord<CRendResource>(label.first) != nullptr);
    }
    EXPECT_TRUE(TakenByAddress<CRendResource>(CCRC32::GetCRC("RendNull")));
    EXPECT_NE(CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC("RendNull")), nullptr);
    EXPECT_EQ(CZelFile::KeptRecord<CZelProbe>(CCRC32::GetCRC("CZelProbe")), nullptr);

    CZelFile master;
    ASSERT_EQ(master.Load("master.zel"), 0);
    EXPECT_NE(CZelFile::KeptRecord<CZelProbe>(CCRC32::GetCRC("MasterThing")), nullptr);
    EXPECT_EQ(CZelFile::KeptRecord<CEmbeddedFillData>(CCRC32::GetCRC("MasterThing")), nullptr);
    EXPECT_EQ(GMenu::Load("MasterThing", false, nullptr), nullptr);
    EXPECT_FALSE(TakenByAddress<CEmbeddedFillData>(CCRC32::GetCRC("MasterThing")));
}

TEST_F(ZelLoader, PointerIntoAnAbsentSegmentKeepsItsPlaceWord)
{
    CZelFile master;
    master.Load("master.zel");
    CZelFile level;
    level.Load("level.zel");
    bool found = false;
    for (const CZelFile* block = &level; block; block = block->GetNext()) {
        const unsigned char* data = static_cast<const unsigned char*>(block->GetSegment(CZelFile::SegData));
        for (unsigned long at = 0; at + sizeof(CZelProbe) <= block->GetSegmentSize(CZelFile::SegData); at += 4) {
            const CZelProbe* p = reinterpret_cast<const CZelProbe*>(data + at);
            if (p->Value == 14 && reinterpret_cast<uintptr_t>(p->pText) == 0x30000010u)
                found = true;
        }
    }
    EXPECT_TRUE(found);
}

// Pointers are relocated slice by slice while a segment is read, as far as the list allows; the
// rest after the last chunk. Either way every field ends up holding its target's address: a
// field across a slice's end, a target in a part not read yet or in a later segment, and the
// entries listed after such a one. The compressed segment of nine slices is relocated on a
// second thread, slice by slice behind its decompression.
TEST_F(ZelLoader, PointersListedInAnyOrderAcrossSlicesAreRelocatedOnce)
{
    struct Pointer {
        int fieldSegment;
        unsigned long field;
        int targetSegment;
        unsigned long target;
    };
    const int data = CZelFile::SegData, extra = CZelFile::SegExtra;
    const std::vector<Pointer> sliced = {
        {data, 0x10, data, 0x200000}, {data, 0xFFFFE, data, 0x20}, {data, 0x100010, extra, 0x4},
        {data, 0x180000, data, 0x30}, {data, 0x8, data, 0x40},     {extra, 0x0, data, 0x50},
    };
    std::vector<Pointer> nineSlices = sliced;
    nineSlices.insert(nineSlices.end(),
                      {{data, 0x7FFFFE, data, 0x60}, {data, 0x87FFF8, data, 0x870000}, {data, 0x20, data, 0x87FFF0}});
    const struct {
        const char* name;
        const std::vector<Pointer>& pointers;
    } files[] = {{"pointers/slices.zel", sliced}, {"pointers/nine_slices.zel", nineSlices}};
    for (const auto& f : files) {
        CZelFile file;
        ASSERT_EQ(file.Load(f.name), 0) << f.name;
        for (const Pointer& p : f.pointers) {
            const unsigned char* field = static_cast<const unsigned char*>(file.GetSegment(p.fieldSegment)) + p.field;
            uintptr_t value = 0;
            std::memcpy(&value, field, 4);
            EXPECT_EQ(value, reinterpret_cast<uintptr_t>(
                                 static_cast<const unsigned char*>(file.GetSegment(p.targetSegment)) + p.target))
                << f.name << std::hex << " field " << p.field;
        }
    }
}

TEST_F(ZelLoader, PresetCreatesObjectsWithDefaultAndStoredFields)
{
    CZelFile master;
    master.Load("master.zel");
    CZelFile level;
    level.Load("level.zel");
    GObject* object = GObject::Find(CCRC32::GetCRC("Probe1"));
    ASSERT_NE(object, nullptr);
    GZelProbeObject* probe = static_cast<GZelProbeObject*>(object);
    EXPECT_EQ(probe->Count, 7);          // from the master's CDefaultFillData
    EXPECT_FLOAT_EQ(probe->Speed, 2.5f); // from the level's own record
    EXPECT_EQ(probe->GetHandle().Player(), 1);
    EXPECT_EQ(GObject::Find(CCRC32::GetCRC("Nobody")), nullptr);
}

TEST_F(ZelLoader, TopLevelWithoutListsIsOneBlock)
{
    CZelFile flat;
    ASSERT_EQ(flat.Load("flat.zel"), 0);
    ASSERT_NE(ExportedProbe("FlatThing"), nullptr);
    EXPECT_STREQ(ExportedProbe("FlatThing")->pText, "flat");
    EXPECT_EQ(flat.GetNext(), nullptr);
}

// Every block after a file's first is a file object chained behind it. A damaged file can hold
// tens of thousands of blocks: unloading them one inside the other's destructor ran out of
// stack, so the file is loaded and unloaded here on a thread with a small one.
TEST_F(ZelLoader, AFileOfManyBlocksUnloadsEveryBlockWithoutNestingThem)
{
    const size_t kBlocks = 10000; // as zelfix.py writes it
    CZelProbe::Destroyed().clear();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void*) -> void* {
                      CZelFile file;
                      file.Load("mutants/many_blocks.zel");
                      return nullptr;
                  },
                  nullptr),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // The chained blocks go first, in the order they were loaded, and the first block last.
    std::vector<DWORD> expected;
    for (DWORD n = 1; n < kBlocks; ++n)
        expected.push_back(100000u + n);
    expected.push_back(100000u);
    EXPECT_EQ(CZelProbe::Destroyed(), expected);
}

// The creation checks of a load note every record they walk, a table as large as the level's
// records: it goes when the load ends, not with the next level's first check.
TEST_F(ZelLoader, WhatTheChecksOfALoadNoteGoesWithTheLoad)
{
    const auto loadAndUnload = [](const char* name) {
        CZelFile* file = new CZelFile;
        ASSERT_EQ(file->Load(name), 0);
        delete file;
        GObject::DestroyObjects();
        ResetHeapAllocation();
    };
    loadAndUnload("shared/small.zel");
    const unsigned long before = GetHeapAvailable();
    loadAndUnload("shared/large.zel");
    EXPECT_EQ(GetHeapAvailable(), before);
}

TEST_F(ZelLoader, UnloadClearsExportsButKeepsEntries)
{
    CZelFile master;
    master.Load("master.zel");
    {
        CZelFile level;
        level.Load("level.zel");
        EXPECT_NE(ExportedProbe("LevelThing"), nullptr);
    }
    const HashEntry* entry = CZelFixupManager::GetHashEntry(CCRC32::GetCRC("LevelThing"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, nullptr);
    EXPECT_EQ(ExportedProbe("ExtraThing"), nullptr); // the CZelLoad record unloaded its file
    EXPECT_TRUE(Contains(CZelProbe::Destroyed(), 11));
    EXPECT_TRUE(Contains(CZelProbe::Destroyed(), 10)); // the chained "ALL " block
    EXPECT_NE(ExportedProbe("MasterThing"), nullptr);
}

// A label lies in its file's bytes: once the file is gone its entry keeps the key but no label,
// so that a record exported under that key later is not described with freed memory.
TEST_F(ZelLoader, UnloadTakesTheFilesLabelsOffTheirEntries)
{
    const HashEntry* entry = nullptr;
    {
        CZelFile master;
        ASSERT_EQ(master.Load("master.zel"), 0);
        entry = CZelFixupManager::GetHashEntry(CCRC32::GetCRC("MasterThing"));
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->label, "MasterThing");
    }
    EXPECT_EQ(entry->label, nullptr);
}

// Each way a name may reach its file inside the data folder (through a folder that does not
// exist and back, "." parts, backslashes) finds it the same way; a name that leads out of the
// folder finds nothing.
TEST_F(ZelLoader, LookupSearchesPackThenHashedThenPlainNames)
{
    struct Case {
        const char* asked;
        const char* exported;
        DWORD value;
    };
    const Case cases[] = {
        {"packed/level.zel", "PackedThing", 30}, // pack key of PACKED\LEVEL.ZEL
        {"PACKED\\OTHER.ZEL", "OtherPackedThing", 31},
        {"hashonly/level.zel", "HashThing", 40}, // only the hashed loose file exists
        {"both/level.zel", "BothHashThing", 50}, // the hashed file wins over the plain one
        {"plainonly/level.zel", "PlainThing", 60},
    };
    for (const Case& c : cases)
        for (const mgtest::DataFolderNameCase& row : mgtest::kDataFolderNames) {
            const std::string asked = mgtest::DataFolderNameOf(row, c.asked);
            EXPECT_EQ(CZelFile::Exists(asked.c_str()), row.inside) << asked;
            if (!row.inside)
                continue;
            CZelFile file;
            ASSERT_EQ(file.Load(asked.c_str()), 0) << asked;
            CZelProbe* probe = ExportedProbe(c.exported);
            ASSERT_NE(probe, nullptr) << asked;
            EXPECT_EQ(probe->Value, c.value) << asked;
        }
    EXPECT_EQ(ExportedProbe("BothPlainThing"), nullptr);
}

// A name that leads out of the data folder is refused by name, from a level load or a load
// record; a load record's name through a folder and back loads its file.
TEST_F(ZelLoader, NamesLeadingOutOfTheDataFolderAreRefused)
{
    {
        CZelFile through;
        ASSERT_EQ(through.Load("loads/through.zel"), 0);
        EXPECT_NE(ExportedProbe("ExtraThing"), nullptr);
    }
    std::vector<std::pair<std::string, std::string>> refused; // loaded, refused
    for (const mgtest::DataFolderNameCase& row : mgtest::kDataFolderNames)
        if (!row.inside) {
            const std::string name = mgtest::DataFolderNameOf(row, "extra.zel");
            refused.push_back({name, name});
        }
    refused.push_back({"loads/out.zel", "sub/../../extra.zel"});
    for (const auto& [loaded, name] : refused) {
        std::string output;
        const int status = LoadCapturingOutput(loaded, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << loaded << ": status " << status << "\n" << output;
        EXPECT_NE(output.find("Cannot load " + name + ": packed data names files inside the data folder only"),
                  std::string::npos)
            << output;
    }
}

// The pack keys an entry by the name its list gave it. An entry listed through a folder and back,
// with no file of the name that reaches beside it, is found by the name it was listed under, from
// a level load or a load record; the name it reaches finds nothing, and an entry listed out of the
// data folder is refused as every such name is.
TEST_F(ZelLoader, APackEntryListedThroughAFolderIsFoundByTheNameItIsListedUnder)
{
    const struct {
        const char* asked;
        bool found;
    } names[] = {
        {"sub/../shared.zel", true},    {"SUB\\..\\Shared.ZEL", true}, {"shared.zel", false},
        {"other/../shared.zel", false}, {"../outside.zel", false},
    };
    for (const auto& name : names)
        EXPECT_EQ(CZelFile::Exists(name.asked), name.found) << name.asked;
    {
        CZelFile listed;
        ASSERT_EQ(listed.Load("SUB\\..\\Shared.ZEL"), 0);
        CZelProbe* probe = ExportedProbe("ListedThroughThing");
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->Value, 32u);
    }
    {
        CZelFile loading;
        ASSERT_EQ(loading.Load("loads/listed_through.zel"), 0);
        EXPECT_NE(ExportedProbe("ListedThroughThing"), nullptr);
    }
    EXPECT_EQ(ExportedProbe("ListedThroughThing"), nullptr);
    const std::pair<const char*, const char*> refused[] = {
        {"shared.zel", "Cannot load shared.zel: there is no such file in the data folder"},
        {"../outside.zel", "Cannot load ../outside.zel: packed data names files inside the data folder only"},
    };
    for (const auto& [name, said] : refused) {
        std::string output;
        const int status = LoadCapturingOutput(name, output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << name << ": status " << status << "\n" << output;
        EXPECT_NE(output.find(said), std::string::npos) << output;
    }
}

int g_ProgressCalls = 0;

TEST_F(ZelLoader, ProgressCallbackRunsBeforeEveryReadSlice)
{
    CZelFile::RegisterHackCallback([] { ++g_ProgressCalls; });
    CZelFile master;
    master.Load("master.zel");
    CZelFile::RegisterHackCallback(nullptr);
    // Five tables and two segments of a few bytes each: one slice apiece.
    EXPECT_EQ(g_ProgressCalls, 7);
    // Five tables, nine slices of a segment relocated on a second thread, one more segment.
    g_ProgressCalls = 0;
    CZelFile::RegisterHackCallback([] { ++g_ProgressCalls; });
    CZelFile nineSlices;
    nineSlices.Load("pointers/nine_slices.zel");
    CZelFile::RegisterHackCallback(nullptr);
    EXPECT_EQ(g_ProgressCalls, 15);
}

// A compressed stream that ends inside a slice of a segment relocated on a second thread fails
// the load.
TEST(ZelLoaderDeath, TruncatedLargeSegmentIsRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    EXPECT_EXIT(
        {
            CZelFile file;
            file.Load("mutants/nine_slices_truncated.zel");
        },
        ::testing::ExitedWithCode(3), "Cannot load mutants/nine_slices_truncated.zel: chunk DATX cannot be read");
}

// "written.zel" comes from the converter's own writer.
TEST_F(ZelLoader, ConverterOutputLoadsWithEveryFixup)
{
    CZelFile master;
    master.Load("master.zel");
    CZelFile written;
    ASSERT_EQ(written.Load("written.zel"), 0);
    CZelProbe* probe = ExportedProbe("WrittenThing");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Value, 90u);
    EXPECT_STREQ(probe->pText, "written text");
    EXPECT_EQ(probe->pImport, ExportedProbe("MasterThing"));
    EXPECT_EQ(probe->Handle.GetValue(), ExportedProbe("MasterThing"));
    EXPECT_TRUE(Contains(CZelProbe::Destroyed(), 91)); // the temporary segment is gone
    EXPECT_EQ(ExportedProbe("WrittenTemp"), nullptr);

    GZelProbeObject* object = static_cast<GZelProbeObject*>(GObject::Find(CCRC32::GetCRC("WrittenObject")));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Count, 41);
    EXPECT_FLOAT_EQ(object->Speed, 4.25f);
    EXPECT_EQ(object->GetHandle().Player(), 2);
}

// "wex/wexlevel.zel" is wexlorn's conversion of a script: an exported string and a CZelLoad
// record that loads a second converted file along with it.
TEST_F(ZelLoader, WexlornOutputLoadsWithEveryFixup)
{
    {
        CZelFile level;
        ASSERT_EQ(level.Load("wex/wexlevel.zel"), 0);
        EXPECT_STREQ(static_cast<const char*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("WexGreeting"))),
                     "hello from wexlorn");
        EXPECT_STREQ(static_cast<const char*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("WexExtraText"))),
                     "loaded along");
    }
    EXPECT_EQ(CZelFixupManager::GetAddress(CCRC32::GetCRC("WexExtraText")), nullptr);
}

// The demo game's scripts from data/, converted by wexlorn: the level's objects come from its
// fill data, the class defaults from the master file.
TEST_F(ZelLoader, DemoGameCreatesItsObjectsFromFillData)
{
    CZelFile master;
    ASSERT_EQ(master.Load("demo/master.zel"), 0);
    EXPECT_NE(GObject::GetDefaultData(CGameTimer::ClassId), nullptr);
    CZelFile level;
    ASSERT_EQ(level.Load("demo/mainmenu.zel"), 0);
    GObject* clock = GObject::Find(CCRC32::GetCRC("GameClock"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetClassId(), CGameTimer::ClassId);
}

// The demo's menu art as wexlorn converts it from what data/demo_menu.py draws: the font and
// panels the menus and the docs name are exported under their labels' texts, which a message or a
// layout save names them by; each panel is drawn from its top left corner at the size the menus
// are laid out for, and every glyph is 10 by 14 pixels, small letters as the capitals.
TEST_F(ZelLoader, TheDemoMenuArtIsExportedUnderItsLabels)
{
    CZelFile menu;
    ASSERT_EQ(menu.Load("menu.zel"), 0);
    const struct {
        const char* label;
        short width, height;
    } panels[] = {{"MenuButton", 200, 36}, {"MenuButtonWide", 240, 36}, {"MenuBanner", 400, 60}};
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.label);
        auto* sprite = dynamic_cast<CSprite*>(CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC(panel.label)));
        ASSERT_NE(sprite, nullptr);
        EXPECT_STREQ(CZelFile::LabelOf(sprite), panel.label);
        ASSERT_EQ(sprite->SpriteData.NumFrames, 1);
        const SpriteFrame& frame = sprite->SpriteData.pFrames[0];
        EXPECT_EQ(frame.Left, 0);
        EXPECT_EQ(frame.Top, 0);
        EXPECT_EQ(frame.Right, panel.width * 16);
        EXPECT_EQ(frame.Bottom, panel.height * 16);
    }

    auto* font = dynamic_cast<CzFont*>(CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC("MenuText")));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(CZelFile::LabelOf(font), "MenuText");
    EXPECT_EQ(font->Height, 14u);
    EXPECT_EQ(font->Leading, 20u);
    EXPECT_EQ(font->SpaceSize, 8u);
    EXPECT_EQ(font->Kerning, 2);
    EXPECT_EQ(font->ASCII2Frame[static_cast<unsigned char>(' ')], 0xFF);
    for (const char c : std::string("!'-.09:?AZaz")) {
        SCOPED_TRACE(c);
        const unsigned char frame = font->ASCII2Frame[static_cast<unsigned char>(c)];
        ASSERT_LT(frame, font->SpriteData.NumFrames);
        EXPECT_EQ(font->SpriteData.pFrames[frame].Right, 10 * 16);
        EXPECT_EQ(font->SpriteData.pFrames[frame].Bottom, 14 * 16);
    }
}

// Creation makes embedded objects 32 levels below the object it creates and skips deeper ones;
// loading takes a preset nested that deep as sound, at the limit and one level past it.
TEST_F(ZelLoader, PresetsNestedToTheCreationLimitLoad)
{
    for (int depth : {32, 33}) {
        const std::string name = "nested/depth" + std::to_string(depth) + ".zel";
        CZelFile level;
        ASSERT_EQ(level.Load(name.c_str()), 0) << name;
        EXPECT_EQ(CountObjects(GZelProbeObject::ClassId), 33) << name;
        EXPECT_NE(GObject::Find(CCRC32::GetCRC("Nest32")), nullptr) << name;
        EXPECT_EQ(GObject::Find(CCRC32::GetCRC("Nest33")), nullptr) << name;
        GObject::DestroyObjects();
    }
}

// Class defaults may embed blocks of other classes: an object of the class, or of one derived
// from it, gets their objects, one for each field that names a block.
TEST_F(ZelLoader, ClassDefaultsEmbeddingAnotherClassesBlocksLoad)
{
    CZelFile level;
    ASSERT_EQ(level.Load("defaults/elsewhere.zel"), 0);
    EXPECT_EQ(CountObjects(GZelProbeObject::ClassId), 4);
    ASSERT_NE(GObject::Find(CCRC32::GetCRC("Target")), nullptr);
    EXPECT_EQ(GObject::Find(CCRC32::GetCRC("Target"))->GetClassId(), GTarget::ClassId);
}

TEST(ZelLoaderDeath, MissingFileIsNamedAsWritten)
{
    EXPECT_EXIT(
        {
            CZelFile file;
            file.Load("nowhere/missing.zel");
        },
        ::testing::ExitedWithCode(3), "Cannot load nowhere/missing.zel: there is no such file in the data folder");
}

// A file of another kind where a packed file is asked for is named for what it is, not called
// damaged: a script named in place of the file it converts to, a sound, an empty file, an image
// (written by an independent image library). Bytes that are neither stay damaged, a PNG
// signature before bytes that are no PNG too.
TEST(ZelLoaderDeath, AFileOfAnotherKindIsNamedForWhatItIs)
{
    const struct {
        const char* name;
        const char* refusal; // a regular expression
    } cases[] = {
        {"kinds/parts.rhu", "Cannot load kinds/parts.rhu: it is a text file, not a packed data file \\(a script is "
                            "loaded as the file it converts to: kinds/parts.zel\\)"},
        {"kinds/sound.zel", "Cannot load kinds/sound.zel: it is a chunk file of form \"WAVE\", not a packed data file"},
        {"kinds/empty.zel", "Cannot load kinds/empty.zel: the file is empty, not a packed data file"},
        {"kinds/picture.zel", "Cannot load kinds/picture.zel: the file is damaged \\(it is not a packed data file\\)"},
        {"kinds/crate.png", "Cannot load kinds/crate.png: it is a PNG image, not a packed data file"},
        {"kinds/crate.jpg", "Cannot load kinds/crate.jpg: it is a JPEG image, not a packed data file"},
        {"kinds/crate.gif", "Cannot load kinds/crate.gif: it is a GIF image, not a packed data file"},
        {"kinds/crate.bmp", "Cannot load kinds/crate.bmp: it is a BMP image, not a packed data file"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                CZelFile file;
                file.Load(c.name);
            },
            ::testing::ExitedWithCode(3), c.refusal)
            << c.name;
}

// A pack member that loads itself by another spelling of its name is the same member: refused
// before it is read again, naming the ring.
TEST(ZelLoaderDeath, APackMemberLoadingItselfIsRefusedNamingTheRing)
{
    CZelFile::LoadChunkCategories(0x11);
    EXPECT_EXIT(
        {
            CZelFile file;
            file.Load("packed/ring.zel");
        },
        ::testing::ExitedWithCode(3),
        "Cannot load PACKED\\\\RING.ZEL: it is already being loaded, and loading it again would never end: "
        "packed/ring.zel loads PACKED\\\\RING.ZEL");
}

// The heap's fatal error names the file loading, the chain of loads that led to it and the heap,
// in the room the error gives it (960 bytes, 512 for what is being made): with names as long as
// the engine takes, the chain's middle gives way, never the file loading or the heap at the end.
TEST(ZelLoadingText, KeepsTheFileLoadingAndTheHeapWholeWithLongNames)
{
    const std::string end = "; the engine heap holds 256 MB, as the program's \"MorvikMemorySize\" resource sets it";
    const struct {
        size_t count, length, size;
        bool chainAsNamed, firstNamed; // the chain as the engine names it elsewhere, its first file
    } cases[] = {
        {1, 495, 960, true, true},     {2, 40, 960, true, true},      {5, 100, 960, true, true},
        {128, 100, 960, true, true},   {128, 200, 960, false, true},  {2, 495, 960, false, false},
        {128, 495, 960, false, false}, {128, 300, 512, false, false}, {3, 60, 512, true, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (size_t i = 0; i < c.count; ++i)
            names.push_back(std::string(c.length - 8, char('a' + i % 26)) + std::to_string(1000 + i) + ".zel");
        std::vector<char> text(c.size, '\xff');
        ZelFormat::WriteLoadingText(
            text.data(), c.size, c.count, [&](size_t i) { return names[i].c_str(); }, end.c_str());
        const std::string written(text.data());
        const std::string trace = std::to_string(c.count) + " names of " + std::to_string(c.length) + " in " +
                                  std::to_string(c.size) + ": " + written;
        EXPECT_LT(written.size(), c.size) << trace;
        EXPECT_EQ(written.rfind("while loading " + names.back(), 0), 0u) << trace;
        ASSERT_GE(written.size(), end.size()) << trace;
        EXPECT_EQ(written.substr(written.size() - end.size()), end) << trace;
        EXPECT_EQ(written.find(ZelFormat::NameLoadChain(names)) != std::string::npos, c.chainAsNamed) << trace;
        if (c.count == 1)
            continue;
        EXPECT_EQ(written.find(": " + names[0]) != std::string::npos, c.firstNamed) << trace;
        const std::string counted = ": the last of " + std::to_string(c.count) + " files loading each other;";
        EXPECT_EQ(written.find(counted) != std::string::npos, !c.firstNamed) << trace;
    }
}

// An export under a record type's name would make the next record of that type jump into data.
TEST(ZelLoaderDeath, ExportOverARecordTypeIsRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    EXPECT_EXIT(
        {
            CZelFile file;
            file.Load("mutants/export_over_type.zel");
        },
        ::testing::ExitedWithCode(3),
        "Cannot load mutants/export_over_type.zel: an export would replace the record type");
}

// Records whose type entries come out of place order are each built once; a record of a class
// the engine does not know is skipped.
TEST_F(ZelLoader, TypeEntriesOutOfPlaceOrderBuildEveryRecordOnce)
{
    CZelFile file;
    ASSERT_EQ(file.Load("typed/out_of_order.zel"), 0);
    const std::vector<DWORD>& built = CZelProbe::Constructed();
    EXPECT_EQ(std::count(built.begin(), built.end(), 71u), 1);
    EXPECT_EQ(std::count(built.begin(), built.end(), 73u), 1);
}

// A console's memory-card icon is a record type of its own: loaded with the console's block, it
// is built, and its bounds point at the description's and the model's bytes.
TEST_F(ZelLoader, AConsoleIconIsBuiltWithItsBlock)
{
    CZelFile::LoadChunkCategories(0x15);
    CZelFile file;
    ::testing::internal::CaptureStdout();
    const int loaded = file.Load("console_icon.zel");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    CZelFile::LoadChunkCategories(0x11);
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(printed.find("record skipped"), std::string::npos) << printed;
    auto* record = static_cast<CZelStaticResource*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("Icon")));
    ASSERT_NE(record, nullptr);
    unsigned long table = 0;
    std::memcpy(&table, static_cast<const void*>(record), sizeof table);
    ASSERT_NE(table, 0ul) << "never built";
    const CPS2Icon3D* icon = dynamic_cast<const CPS2Icon3D*>(record);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(static_cast<const char*>(icon->pIconSysTail) - static_cast<const char*>(icon->pIconSysHead), 32);
    EXPECT_EQ(std::memcmp(icon->pIconSysHead, "ICONSYS", 8), 0);
    EXPECT_EQ(static_cast<const char*>(icon->pIconListTail) - static_cast<const char*>(icon->pIconListHead), 48);
    EXPECT_EQ(static_cast<const unsigned char*>(icon->pIconListHead)[47], 47);
}

// Overlapping typed records are refused, naming the first overlapping pair by place, whether
// the type entries come in place order or not.
TEST(ZelLoaderDeath, OverlappingRecordsAreRefusedInEitherOrder)
{
    CZelFile::LoadChunkCategories(0x11);
    for (const std::string name : {"mutants/overlap_in_order.zel", "mutants/overlap_out_of_order.zel"})
        EXPECT_EXIT(
            {
                CZelFile file;
                file.Load(name.c_str());
            },
            ::testing::ExitedWithCode(3), "Cannot load " + name + ": typed records at 00000000 and 00000008 overlap");
}

// Records of one class that follow each other are listed and built as a run; a run that goes on
// in another segment is built whole, each record once and in table order.
TEST_F(ZelLoader, RunOfOneClassBuildsInTableOrderAcrossSegments)
{
    const size_t before = CZelProbe::Constructed().size();
    CZelFile file;
    ASSERT_EQ(file.Load("typed/run.zel"), 0);
    const std::vector<DWORD> built(CZelProbe::Constructed().begin() + before, CZelProbe::Constructed().end());
    EXPECT_EQ(built, (std::vector<DWORD>{91, 92, 93, 94, 95, 96, 97}));
}

// Records listed out of address order are sorted for the searches constructors make, yet still
// built in table order, each once.
TEST_F(ZelLoader, RecordsOutOfAddressOrderBuildInTableOrder)
{
    const struct {
        const char* name;
        std::vector<DWORD> built;
    } cases[] = {
        {"typed/out_of_order.zel", {73, 71}},
        {"typed/interleaved.zel", {104, 101, 105, 103, 102}},
    };
    for (const auto& c : cases) {
        const size_t before = CZelProbe::Constructed().size();
        CZelFile file;
        ASSERT_EQ(file.Load(c.name), 0);
        const std::vector<DWORD> built(CZelProbe::Constructed().begin() + before, CZelProbe::Constructed().end());
        EXPECT_EQ(built, c.built) << c.name;
    }
}

// A constructor sees exactly the records built before it as built, itself not, whether the
// records are built in address order or not: records check the ones they point at with it. Once
// loaded, the records kept (those outside the temporary segment) are all built. Every record is
// listed as typed with its own class while it is built; once loaded, the kept ones alone, and
// never with another class or at another address.
TEST_F(ZelLoader, ConstructorsSeeExactlyTheRecordsBuiltBeforeThem)
{
    const struct {
        const char* name;
        size_t records, kept;
    } cases[] = {{"typed/run.zel", 7, 5}, {"typed/interleaved.zel", 5, 3}};
    for (const auto& c : cases) {
        const char* const name = c.name;
        const size_t before = CZelProbe::Sights().size();
        CZelFile file;
        ASSERT_EQ(file.Load(name), 0);
        const std::vector<CZelProbe::Sight> sights(CZelProbe::Sights().begin() + before, CZelProbe::Sights().end());
        ASSERT_EQ(sights.size(), c.records) << name;
        auto builtBefore = [&](size_t i, const CZelProbe* at) {
            return std::any_of(sights.begin(), sights.begin() + std::ptrdiff_t(i),
                               [&](const CZelProbe::Sight& s) { return s.at == at; });
        };
        int neighboursBuilt = 0;
        for (size_t i = 0; i < sights.size(); ++i) {
            EXPECT_EQ(sights[i].before, builtBefore(i, sights[i].at - 1)) << name << " record " << i;
            EXPECT_FALSE(sights[i].self) << name << " record " << i;
            EXPECT_EQ(sights[i].after, builtBefore(i, sights[i].at + 1)) << name << " record " << i;
            EXPECT_TRUE(sights[i].typed) << name << " record " << i;
            const unsigned long probe = CCRC32::GetCRC("CZelProbe");
            EXPECT_EQ(CZelFile::IsTypedRecord(sights[i].at, probe), CZelFile::IsBuiltRecord(sights[i].at))
                << name << " record " << i;
            EXPECT_FALSE(CZelFile::IsTypedRecord(sights[i].at, probe + 1)) << name << " record " << i;
            EXPECT_FALSE(CZelFile::IsTypedRecord(reinterpret_cast<const char*>(sights[i].at) + 1, probe))
                << name << " record " << i;
            neighboursBuilt += sights[i].before + sights[i].after;
        }
        EXPECT_GT(neighboursBuilt, 0) << name << ": no record saw a built neighbour";
        EXPECT_EQ(size_t(std::count_if(sights.begin(), sights.end(),
                                       [](const CZelProbe::Sight& s) { return CZelFile::IsBuiltRecord(s.at); })),
                  c.kept)
            << name;
    }
}

// Inside a run, a record that overlaps the one before or runs out of its segment is refused as
// anywhere else.
TEST(ZelLoaderDeath, DamagedRecordInsideARunIsRefused)
{
    CZelFile::LoadChunkCategories(0x11);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"mutants/run_overlap.zel", "typed records at 00000028 and 00000030 overlap"},
        {"mutants/run_outside.zel", "a typed record at 0000005C lies outside its segment of 100 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                CZelFile file;
                file.Load(c.name);
            },
            ::testing::ExitedWithCode(3), std::string("Cannot load ") + c.name + ": " + c.message);
}

// Pointer and handle fields of creation data that the loader fixed up, in every way a level has
// them, are taken as they are: no legitimate file is refused by the check below.
TEST_F(ZelLoader, FixedPointerAndHandleFieldsCreateTheirObjects)
{
    CZelFile master;
    ASSERT_EQ(master.Load("master.zel"), 0);
    CZelFile file;
    ASSERT_EQ(file.Load("fixed_fields.zel"), 0);
    const auto object = [](const char* label) {
        return static_cast<GZelProbeObject*>(GObject::Find(CCRC32::GetCRC(label)));
    };
    ASSERT_NE(object("Pointing"), nullptr);
    EXPECT_EQ(object("Pointing")->pProbe, ExportedProbe("PointedThing"));
    EXPECT_EQ(object("Pointing")->Count, 5);
    ASSERT_NE(object("Importing"), nullptr);
    EXPECT_EQ(object("Importing")->pProbe, ExportedProbe("MasterThing"));
    EXPECT_EQ(object("Importing")->Handle.GetValue(), ExportedProbe("MasterThing"));
    ASSERT_NE(object("Nowhere"), nullptr);
    EXPECT_EQ(object("Nowhere")->pProbe, nullptr);
}

// A word in a pointer or handle field that no fixup made would be followed as an address: a
// number stored in a pointer's place, or a field whose "OFFS" entry damage moved to a zero word
// elsewhere (it keeps its place word), in a plain segment and in a large compressed one that is
// relocated on the loader's second thread. Each file is refused, naming the file, the class and
// the object's label; so is a resource of the wrong kind, and an import of a record type's name,
// whose entry holds its constructor.
TEST(ZelLoaderDeath, WordsNoFixupMadeAreRefusedNamingClassAndLabel)
{
    CZelFile::LoadChunkCategories(0x11);
    GObject::InitEditableInfo();
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"mutants/stray_pointer.zel",
         "Cannot load mutants/stray_pointer.zel: GZelProbeObject Stray stores a pointer in pProbe that the file does "
         "not fix up"},
        {"mutants/stray_handle.zel",
         "Cannot load mutants/stray_handle.zel: GZelProbeObject Stray stores a handle in Handle that the file does not "
         "fix up"},
        {"mutants/import_of_type.zel",
         "Cannot load mutants/import_of_type.zel: an import would take the record type [0-9A-F]+ for an address"},
        {"mutants/offs_moved.zel",
         "Cannot load mutants/offs_moved.zel: GPhysical Crate stores a pointer in pResource that the file does not "
         "fix up"},
        {"mutants/offs_moved_x.zel",
         "Cannot load mutants/offs_moved_x.zel: GPhysical Crate stores a pointer in pResource that the file does not "
         "fix up"},
        {"mutants/wrong_kind_resource.zel",
         "Cannot load mutants/wrong_kind_resource.zel: the field values of GPhysical Crate set pResource to "
         "[0-9A-F]+, which is neither null nor a CRendResource \\* that lasts as long as the object"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                CZelFile file;
                file.Load(c.name);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.name;
}

// A texture whose side the device cannot take stops the game with the engine's own words, and
// names the texture and its level, which the words alone do not.
TEST(ZelLoaderDeath, ATextureOfASizeTheEngineRefusesIsNamedWithItsLevel)
{
    CZelFile::LoadChunkCategories(0x11);
    EXPECT_EXIT(
        {
            CZelFile file;
            file.Load("mutants/texture_of_24.zel");
        },
        ::testing::ExitedWithCode(3),
        "Texture size is not a power of 2 or is greater that 2048 \\(texture OddTexture of 24 by 24 texels in "
        "mutants/texture_of_24.zel\\)");
}

// Only a copy the engine makes of a playing sample has Length 0 and holds its sound buffer in
// pRawData; a stored record that says so points at bytes of the file. It stays silent, and
// neither playing it nor unloading it takes those bytes for a buffer.
TEST_F(ZelLoader, AStoredSampleThatClaimsToBeACopyHoldsNoBuffer)
{
    {
        CZelFile file;
        ASSERT_EQ(file.Load("mutants/stored_duplicate_sample.zel"), 0);
        auto* sample = static_cast<CSoundSample*>(CZelFixupManager::GetAddress(CCRC32::GetCRC("StoredCopy")));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetBuffer(), nullptr);
        CVoice voice = {};
        EXPECT_EQ(sample->Start(&voice), nullptr);
    }
}

TEST(ZelLoaderDeath, SetLabelOnUnknownKeyIsFatal)
{
    EXPECT_EXIT(CZelFixupManager::SetLabel(CCRC32::GetCRC("never seen anywhere"), "x"), ::testing::ExitedWithCode(3),
                "Attempted to set the label on a non-existant symbol table entry");
}

TEST(SymbolTable, BucketGrownPastItsCapacityKeepsEveryEntryInPlace)
{
    const unsigned long first = 0x5A5A0000u; // every key below falls into bucket 0
    std::vector<const HashEntry*> entries;
    for (int i = 0; i < 3 * CHashTableElement::kBlockEntries + 5; ++i) {
        unsigned long key = first + unsigned(i) * 256u;
        CZelFixupManager::SetAddress(key, reinterpret_cast<void*>(uintptr_t(i + 1)));
        entries.push_back(CZelFixupManager::GetHashEntry(key));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(CZelFixupManager::GetHashEntry(first + unsigned(i) * 256u), entries[i]);
        EXPECT_EQ(entries[i]->value, reinterpret_cast<void*>(uintptr_t(i + 1)));
    }
    EXPECT_EQ(CZelFixupManager::GetKey(reinterpret_cast<void*>(uintptr_t(200))), int(first + 199u * 256u));
}

// A large bucket finds its keys through an index, which must follow the entries when a resize
// cuts them and when they are added again.
TEST(SymbolTable, BucketCutByResizeNoLongerFindsTheCutKeys)
{
    CHashTableElement bucket;
    const int count = 2 * CHashTableElement::kBlockEntries;
    for (int i = 0; i < count; ++i)
        bucket.Get(i * 256 + 7).value = reinterpret_cast<void*>(uintptr_t(i + 1));
    bucket.Resize(20);
    EXPECT_EQ(bucket.GetLastIndex(), 19);
    for (int i : {0, 19})
        ASSERT_NE(bucket.Find(i * 256 + 7), nullptr) << i;
    EXPECT_EQ(bucket.Find(20 * 256 + 7), nullptr);
    EXPECT_EQ(bucket.Find((count - 1) * 256 + 7), nullptr);
    HashEntry& again = bucket.Get((count - 1) * 256 + 7);
    EXPECT_EQ(&again, &bucket[20]);
    EXPECT_EQ(again.value, nullptr);
    EXPECT_EQ(bucket.Find((count - 1) * 256 + 7), &again);
    bucket.Resize(3);
    EXPECT_EQ(bucket.Find(2 * 256 + 7), &bucket[2]);
    EXPECT_EQ(bucket.Find(3 * 256 + 7), nullptr);
}

} // namespace
