// Editable fields: descriptor tables, type codes, creation data in layers, embedded objects,
// saved-game records, text forms and named lookups.
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ObjectTestSupport.h"
#include "TestClasses.h"
#include "engine/include/ScriptWords.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/EditableText.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

class EditableTest : public ObjectTest {
protected:
    // Default data stays registered for the whole test, so it lives as long as the fixture.
    FillData baseDefaults;
    FillData derivedDefaults;

    // Default data is unregistered before the base TearDown, because the registry would otherwise
    // keep pointing at the fixture's FillData buffers after they are destroyed.
    void TearDown() override
    {
        GObject::RegisterDefaultData(TFields::ClassId, nullptr);
        GObject::RegisterDefaultData(TFieldsDerived::ClassId, nullptr);
        ObjectTest::TearDown();
    }
    // Walks the object's class table up to the entry with a zero Crc that ends it, comparing names
    // exactly; returns null when no entry has that name.
    static EditableInfo* Field(GObject* object, const char* name)
    {
        for (EditableInfo* info = object->GetClassEntry()->pEditable; info->Crc != 0; ++info)
            if (strcmp(info->Name, name) == 0)
                return info;
        return nullptr;
    }
    // Casts to TFields even when a derived class id is passed; callers cast further where they
    // need the derived members.
    static TFields* MakeFields(EditableFillData* data = nullptr, DWORD classId = TFields::ClassId)
    {
        return static_cast<TFields*>(GObject::Create(classId, 0, data));
    }
};

TEST_F(EditableTest, TheTableListsBaseFieldsFirstWithSizesPlacesAndTypeCodes)
{
    TFieldsDerived* object = static_cast<TFieldsDerived*>(MakeFields(nullptr, TFieldsDerived::ClassId));
    ZPtrArray<EditableInfo, 64> list;
    object->GetEditableInfoList(list);
    // The list holds twelve entries, but only the seven named in the table below are checked one
    // by one; base fields come first, so Speed is at index 0 and Extra at index 11.
    ASSERT_EQ(list.GetSize(), 12);

    struct Row {
        const char* name;
        WORD size;
        BYTE type;
        DWORD place;
    };
    // Place is the member's byte offset from the start of the object. The array members pLinks and
    // Vec decay to pointers, so they take no &. Their sizes are 8 for two four-byte elements and
    // 12 for three floats.
    const Row rows[] = {
        {"Speed", 4, EDITABLE_FLOAT, DWORD(reinterpret_cast<char*>(&object->Speed) - reinterpret_cast<char*>(object))},
        {"Count", 4, EDITABLE_INT, DWORD(reinterpret_cast<char*>(&object->Count) - reinterpret_cast<char*>(object))},
        {"Kind", 4, EDITABLE_CRC32, DWORD(reinterpret_cast<char*>(&object->Kind) - reinterpret_cast<char*>(object))},
        {"pLinks", 8, EDITABLE_POINTER_ARRAY,
         DWORD(reinterpret_cast<char*>(object->pLinks) - reinterpret_cast<char*>(object))},
        {"Flag", 1, EDITABLE_BOOL, DWORD(reinterpret_cast<char*>(&object->Flag) - reinterpret_cast<char*>(object))},
        {"Vec", 12, EDITABLE_ARRAY, DWORD(reinterpret_cast<char*>(object->Vec) - reinterpret_cast<char*>(object))},
        {"Extra", 4, EDITABLE_INT, DWORD(reinterpret_cast<char*>(&object->Extra) - reinterpret_cast<char*>(object))},
    };
    for (const Row& row : rows) {
        EditableInfo* info = Field(object, row.name);
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->Crc, CCRC32::GetCRC(row.name)) << row.name;
        EXPECT_EQ(info->Size, row.size) << row.name;
        EXPECT_EQ(info->Type, row.type) << row.name;
        EXPECT_EQ(info->Place, row.place) << row.name;
    }
    EXPECT_STREQ(list[0]->Name, "Speed");
    EXPECT_STREQ(list[11]->Name, "Extra");
}

TEST_F(EditableTest, CalcTypeDecidesTheCodeAndWarnsAboutWhatSavesCannotHandle)
{
    struct Case {
        const char* type;
        DWORD size;
        BYTE code;
        const char* warning;
    };
    // The code depends on size as well as type name. A pointer type of 4 bytes is a single
    // pointer, and 16 bytes gives a pointer array. An int of one byte keeps EDITABLE_INT but
    // warns, and short has no code at all.
    const Case cases[] = {
        {"bool", 1, EDITABLE_BOOL, nullptr},
        {"float", 4, EDITABLE_FLOAT, nullptr},
        {"DWORD", 4, EDITABLE_DWORD, nullptr},
        {"CZelHandle", 4, EDITABLE_ZELHANDLE, nullptr},
        {"CMover *", 4, EDITABLE_POINTER, nullptr},
        {"CMover *", 16, EDITABLE_POINTER_ARRAY, nullptr},
        {"float", 12, EDITABLE_ARRAY, nullptr},
        {"int", 1, EDITABLE_INT, "Editable: int Field must be a bool that's defined as int. (1)\n"},
        {"short", 2, EDITABLE_INVALID, "Editable: short Field is an invalid type, Load/Save won't work!\n"},
        {"CZelHandle", 8, EDITABLE_ARRAY,
         "Editable: CZelHandle Field Looks like an array of ZELHANDLES - and we don't support that.\n"},
        {"float *", 8, EDITABLE_POINTER_ARRAY,
         "Editable: float * Field is going to be treated as an array of pointers!\n"},
    };
    for (const Case& c : cases) {
        EditableInfo info;
        // Set prints its warnings to stdout, so the captured text is compared: it must be empty
        // when the case expects no warning.
        const std::string printed = CaptureStdout([&] { info.Set("Field", c.size, 1, 0, c.type); });
        EXPECT_EQ(info.Type, c.code) << c.type << " " << c.size;
        EXPECT_EQ(printed, c.warning != nullptr ? c.warning : "") << c.type << " " << c.size;
    }
}

// Traced through the layers: Speed goes from base 1.5 to own 3.0, and Count from base 2 to derived
// 7, then own 4 and 5, ending at 5 because the last record wins. Mask stays base 0x10, Extra stays
// derived 9, and the unknown field is ignored.
TEST_F(EditableTest, DefaultsApplyDeepestAncestorFirstThenTheObjectsOwnDataWhereTheLastRecordWins)
{
    baseDefaults.Float("Speed", 1.5f).Int("Count", 2).Word("Mask", 0x10);
    derivedDefaults.Int("Count", 7).Int("Extra", 9);
    GObject::RegisterDefaultData(TFields::ClassId, baseDefaults.Get());
    GObject::RegisterDefaultData(TFieldsDerived::ClassId, derivedDefaults.Get());

    FillData own;
    own.Float("Speed", 3.0f).Int("Count", 4).Int("Count", 5).Int("Unknown", 1);
    TFieldsDerived* object = static_cast<TFieldsDerived*>(MakeFields(own.Get(), TFieldsDerived::ClassId));
    EXPECT_EQ(object->Speed, 3.0f);
    EXPECT_EQ(object->Count, 5);
    EXPECT_EQ(object->Mask, 0x10u);
    EXPECT_EQ(object->Extra, 9);
    // The constructor records Count as a float, so reading 5 here shows that it ran after every
    // layer had been applied.
    EXPECT_EQ(object->CountSeenByConstructor, 5.0f) << "constructors see the applied data";

    object->Count = 100;
    object->Extra = 100;
    // Resetting applies only the registered defaults again: Count returns to the derived 7 rather
    // than the base 2, and Extra to 9.
    object->ResetEditableInfo(0x11);
    EXPECT_EQ(object->Count, 7);
    EXPECT_EQ(object->Extra, 9);
}

TEST_F(EditableTest, RecordsOnFourByteBoundariesAreWalkedPastTheirPadding)
{
    FillData data;
    const bool on = true;
    // The one-byte Flag record is padded to four bytes, so Count is read correctly only if the
    // walk skips that padding.
    data.Raw("Flag", &on, 1).Int("Count", 42);
    TFields* object = MakeFields(data.Get());
    EXPECT_TRUE(object->Flag);
    EXPECT_EQ(object->Count, 42);
}

// A record longer than its field, or an element beyond the array, must not write into the
// members that follow.
TEST_F(EditableTest, WritesStopAtTheEndOfTheirField)
{
    FillData data;
    const float three[3] = {7.0f, 8.0f, 9.0f};
    // Narrow is one byte, so only the low byte 0xDD is expected to land. The extra argument of
    // Float places the value at an element index: index 2 is Vec's last element, and index 3 lies
    // beyond it. The 12-byte Speed record must stop after four bytes.
    data.Word("Narrow", 0xAABBCCDD).Float("Vec", 1.0f, 2).Float("Vec", 2.0f, 3).Raw("Speed", three, 12);
    TFields* object = MakeFields(data.Get());
    EXPECT_EQ(object->Narrow, 0xDD);
    // Guard sits after Narrow, and zero here shows the four-byte record spilled nothing past the
    // one-byte field.
    EXPECT_EQ(object->Guard[0] | object->Guard[1] | object->Guard[2], 0);
    EXPECT_EQ(object->Vec[2], 1.0f);
    // Flag and Count follow the fields written above and must keep their zero values.
    EXPECT_FALSE(object->Flag);
    EXPECT_EQ(object->Speed, 7.0f);
    EXPECT_EQ(object->Count, 0);

    // The layout save writes no one-byte member, so the edit page leaves it as it is.
    EXPECT_NE(object->SetEditDataValue("0x1234", Field(object, "Narrow")), "");
    // The refused edit leaves the byte from creation, 0xDD, in place.
    EXPECT_EQ(object->Narrow, 0xDD);
    EXPECT_EQ(object->Guard[0] | object->Guard[1] | object->Guard[2], 0);
}

TEST_F(EditableTest, EmbeddedRecordsCreateLabelledChildrenAndReplaceThePreviousOne)
{
    // Static so that the record outlives the registration, which keeps a pointer to it until
    // TearDown.
    static EmbeddedRecordForTest defaultChild = {0, TEmbedded::ClassId, CCRC32::GetCRC("first"), nullptr, 0};
    baseDefaults.Embedded(CCRC32::GetCRC("pChild"), &defaultChild);
    GObject::RegisterDefaultData(TFields::ClassId, baseDefaults.Get());

    TFields* plain = MakeFields();
    // A child made from default data is marked STATUS_DEFAULT_OBJECT, gets a handle, hangs under
    // its owner and takes the record's label.
    ASSERT_NE(plain->pChild, nullptr);
    EXPECT_EQ(plain->pChild->Status, STATUS_DEFAULT_OBJECT);
    EXPECT_FALSE(plain->pChild->GetHandle().IsNull());
    EXPECT_EQ(plain->pChild->GetParent(), plain);
    EXPECT_EQ(plain->pChild->GetLabel(), CCRC32::GetCRC("first"));

    EmbeddedRecordForTest ownChild = {0, TEmbedded::ClassId, CCRC32::GetCRC("second"), nullptr, 0};
    EmbeddedRecordForTest loose = {0, TEmbedded::ClassId, CCRC32::GetCRC("loose"), nullptr, 0};
    EmbeddedRecordForTest unknown = {0, CCRC32::GetCRC("NoSuchClass"), 0, nullptr, 0};
    FillData own;
    // Three records: one replaces the default child, one makes a child stored in no field, and one
    // names a class that does not exist.
    own.Embedded(CCRC32::GetCRC("pChild"), &ownChild)
        .Embedded(FILLDATA_UNSTORED_CHILD, &loose)
        .Embedded(CCRC32::GetCRC("pChild"), &unknown);
    const int destroyedBefore = TEmbedded::Destroyed;
    TFields* object = nullptr;
    const std::string printed = CaptureStdout([&] { object = MakeFields(own.Get()); });

    // Only the default child is destroyed: the record with the unknown class is reported on stdout
    // and leaves the "second" child in pChild.
    EXPECT_EQ(TEmbedded::Destroyed, destroyedBefore + 1) << "the default child is replaced";
    EXPECT_EQ(object->pChild->GetLabel(), CCRC32::GetCRC("second"));
    EXPECT_EQ(object->pChild->Status, STATUS_LIVE);
    // The unstored child can only be reached through its label, and its parent is the object being
    // created.
    EXPECT_NE(GObject::Find(CCRC32::GetCRC("loose")), nullptr);
    EXPECT_EQ(GObject::Find(CCRC32::GetCRC("loose"))->GetParent(), object);
    EXPECT_NE(printed.find("unknown class"), std::string::npos) << printed;
}

TEST_F(EditableTest, SavedGameRecordsResolveLabelsAndReachFieldsCreationDataCannot)
{
    TFields* object = MakeFields();
    GObject* target = TProbe::Create();
    target->SetLabel(CCRC32::GetCRC("target"));
    GObject* kept = TProbe::Create();
    object->pLinks[1] = kept;

    FillData labels;
    const DWORD keys[2] = {CCRC32::GetCRC("target"), 0};
    // With FILLDATA_EMBEDDED_POINTER each element is a label to look up: the first resolves to
    // target, and the zero key leaves pLinks[1] as it was.
    labels.Raw("pLinks", keys, 8, 0, FILLDATA_EMBEDDED_POINTER);
    object->SetOneEditable(labels.Get(), 0);
    EXPECT_EQ(object->pLinks[0], target);
    EXPECT_EQ(object->pLinks[1], kept);

    FillData hidden;
    hidden.Int("Hidden", 0x40400000); // a field never set at creation
    // The creation path leaves Hidden unset, so the value the constructor records is unchanged.
    // Only the saved-game path below reaches it, and the test expects 3.0f afterwards.
    object->SetEditableInfo(hidden.Get(), nullptr, 0x11, false);
    EXPECT_EQ(object->CountSeenByConstructor, 0.0f);
    object->SetOneEditable(hidden.Get(), 0);
    EXPECT_EQ(object->CountSeenByConstructor, 3.0f);
}

TEST_F(EditableTest, TextFormsRoundTripByDeclaredType)
{
    TFields* object = MakeFields();
    struct Case {
        const char* field;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Speed", "2.5", "2.5"},  {"Count", "-7", "-7"},        {"Mask", "0x1F", "0x1f"},
        {"Mask", "017", "0x11"}, // as scripts read it: a leading 0 is no octal
        {"Mask", "300", "0x12c"}, {"Kind", "TProbe", "TProbe"}, {"Kind", "0xDEADBEEF", "0xdeadbeef"},
    };
    char buffer[64];
    for (const Case& c : cases) {
        EditableInfo* info = Field(object, c.field);
        EXPECT_EQ(object->SetEditDataValue(c.in, info), "") << c.field << " " << c.in;
        const char* text = object->GetEditDataValue(buffer, info);
        ASSERT_NE(text, nullptr) << c.field;
        EXPECT_STREQ(text, c.out) << c.field << " " << c.in;
    }
    EXPECT_EQ(object->GetEditDataValue(buffer, Field(object, "Flag")), nullptr);
    EXPECT_STREQ(object->GetEditDataValue(buffer, Field(object, "pChild")), "null");
}

TEST_F(EditableTest, SymbolRecordsTakeTheEntrysValueOrItsAddress)
{
    static int exported = 5;
    const DWORD key = CCRC32::GetCRC("EditableTest.exported");
    // The address has to be registered under the key before the records are applied, since they
    // are resolved when they are read.
    CZelFixupManager::SetAddress(key, &exported);
    TFields* object = MakeFields();
    GObject* kept = TProbe::Create();
    object->pLinks[1] = kept;

    FillData data;
    const DWORD keys[2] = {key, 0};
    // FILLDATA_ZEL_POINTER writes the address registered for the key. FILLDATA_ZEL_HANDLE writes
    // the hash entry itself, which must be non-zero.
    data.Raw("pLinks", keys, 8, 0, FILLDATA_ZEL_POINTER).Word("ZelHandle", key, FILLDATA_ZEL_HANDLE);
    object->SetEditableInfo(data.Get(), nullptr, 0x11, false);
    EXPECT_EQ(object->pLinks[0], reinterpret_cast<GObject*>(&exported));
    EXPECT_EQ(object->pLinks[1], kept) << "a zero key keeps the element";
    EXPECT_EQ(object->ZelHandle, reinterpret_cast<DWORD>(CZelFixupManager::GetHashEntry(key)));
    EXPECT_NE(object->ZelHandle, 0u);
}

TEST_F(EditableTest, KeysAndPointersReadAsTheBestNameTheTablesKnow)
{
    static int exported = 7;
    static int placedRecord = 8;
    const DWORD symbolKey = CCRC32::GetCRC("EditableTest.symbol");
    CZelFixupManager::SetAddress(symbolKey, &exported);
    CZelFixupManager::SetLabel(symbolKey, "EditableTest.symbol");
    // "EditableTest.placed" is both an extra-data name and a symbol with a different label. The
    // test expects the extra-data name to be shown, so that name takes precedence over the symbol
    // label.
    CVeskExtraData::Create("EditableTest.placed");
    CZelFixupManager::SetAddress(CCRC32::GetCRC("EditableTest.placed"), &placedRecord);
    CZelFixupManager::SetLabel(CCRC32::GetCRC("EditableTest.placed"), "symbol label loses");

    TFields* object = MakeFields();
    EditableInfo* kind = Field(object, "Kind");
    EditableInfo* pointer = Field(object, "pChild");
    char buffer[64];
    object->SetEditDataValue("EditableTest.placed", kind);
    EXPECT_STREQ(object->GetEditDataValue(buffer, kind), "EditableTest.placed");
    object->SetEditDataValue("EditableTest.symbol", kind);
    EXPECT_STREQ(object->GetEditDataValue(buffer, kind), "EditableTest.symbol");

    // A pointer equal to a registered symbol's address reads as that symbol's label.
    object->pChild = reinterpret_cast<GObject*>(&exported);
    EXPECT_STREQ(object->GetEditDataValue(buffer, pointer), "EditableTest.symbol");
}

// The edit page's texts: a field takes the whole text as a value of its type that the layout
// save writes and the converter reads back the same; otherwise it keeps its value and says why.
TEST_F(EditableTest, ATypedTextIsTakenOnlyWhereTheSaveWritesWhatItReadsAs)
{
    TFields* object = MakeFields();
    // Known values are set first so that a refused text can be checked against what the field
    // showed before.
    object->Count = 5;
    object->Mask = 6;
    object->Speed = 7.0f;
    object->Kind = 8;
    struct Case {
        const char* field;
        const char* text;
        const char* why; // part of the reason; null: taken
    };
    // The cases mark the edges of each range. Count takes hex and -2147483648 but not 2147483648,
    // and refuses trailing letters, a leading space, an empty text or a fraction. Mask takes the
    // full 32 unsigned bits and nothing negative or wider. Speed refuses nan, and also any value
    // beyond float range, including inf.
    const Case cases[] = {
        {"Count", "-3", nullptr},
        {"Count", "0x10", nullptr},
        {"Count", "-2147483648", nullptr},
        {"Count", "abc", "it is not a whole number"},
        {"Count", "3OO", "it is not a whole number"},
        {"Count", "", "it is not a whole number"},
        {"Count", " 4", "it is not a whole number"},
        {"Count", "1.5", "it is not a whole number"},
        {"Count", "2147483648", "it is outside -2147483648 to 2147483647"},
        {"Mask", "4294967295", nullptr},
        {"Mask", "-1", "it is outside 0 to 4294967295"},
        {"Mask", "0x100000000", "it is outside 0 to 4294967295"},
        {"Speed", "1.5e2", nullptr},
        {"Speed", "-3", nullptr},
        {"Speed", "abc", "it is not a number"},
        {"Speed", "3OO", "it is not a number"},
        {"Speed", "nan", "it is not a number"},
        {"Speed", "1e39", "it is outside what a float holds"},
        {"Speed", "inf", "it is outside what a float holds"},
        {"Kind", "Any name at all", nullptr},
        {"Kind", "0x0", nullptr},
        {"Kind", "0xZZ", "it starts with 0x but is not a hexadecimal number"},
        {"Kind", "", "it is empty"},
        {"pChild", "null", nullptr},
        {"pChild", "EditableTest.nowhere", "no file the level loads exports a label EditableTest.nowhere"},
        {"pLinks", "null", "the layout save writes no member of 8 bytes"},
        {"Vec", "1", "the layout save writes no member of 12 bytes"},
        {"Narrow", "1", "the layout save writes no member of 1 bytes"},
        {"Hidden", "1", "the layout save writes no member that creation data does not set"},
        {"Flag", "1", "the edit page sets no member of the type bool"},
        {"ZelHandle", "null", "the edit page sets no member of the type CZelHandle"},
    };
    for (const Case& c : cases) {
        EditableInfo* info = Field(object, c.field);
        ASSERT_NE(info, nullptr) << c.field;
        char before[64], after[64];
        const char* shown = object->GetEditDataValue(before, info);
        const std::string why = object->SetEditDataValue(c.text, info);
        if (c.why == nullptr) {
            EXPECT_EQ(why, "") << c.field << " \"" << c.text << "\"";
            continue;
        }
        // Only a part of the reason is matched, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.field << " \"" << c.text << "\": " << why;
        // A field that shows no text gives nothing to compare, so only fields that show a value
        // are checked for keeping it.
        if (shown != nullptr) {
            EXPECT_STREQ(object->GetEditDataValue(after, info), shown) << c.field << " keeps its value";
        }
    }
}

// Every field takes back the text it shows where the layout save writes the field, and refuses
// it otherwise: a type the page shows without a form that reads it fails here.
TEST_F(EditableTest, EveryFieldTheSaveWritesTakesBackTheTextItShows)
{
    TFields* object = MakeFields();
    ZPtrArray<EditableInfo, 64> fields;
    object->GetEditableInfoList(fields);
    for (int i = 0; i < fields.GetSize(); ++i) {
        EditableInfo* info = fields[i];
        char shown[64], again[64];
        // The checks tie three tables together: a field shows text exactly when EditableText has a
        // form for it. Its shown text is taken back exactly when the save writes the field and
        // LayoutFieldText gives no reason against it. Either way, the text shown afterwards must
        // be unchanged.
        const bool shows = object->GetEditDataValue(shown, info) != nullptr;
        const bool written = GObject::WritesField(info) && object->LayoutFieldText(info).WhyNot.empty();
        EXPECT_EQ(EditableText::FormOf(*info) != nullptr, shows) << info->Name << " " << info->TypeName;
        if (!shows)
            continue;
        const std::string why = object->SetEditDataValue(shown, info);
        EXPECT_EQ(why.empty(), written) << info->Name << " " << info->TypeName << ": " << why;
        EXPECT_STREQ(object->GetEditDataValue(again, info), shown) << info->Name;
    }
}

// The label rule's words are the grammar's reserved words, as the converter's grammar lists them.
TEST_F(EditableTest, TheLabelRulesReservedWordsAreTheGrammars)
{
    // The grammar is read from the converter's resources through MG_TESTS_DIR. The list starts at
    // the first "@words(" after the Reserved rule and runs to the next ')'.
    std::ifstream file(std::string(MG_TESTS_DIR) + "/../converter/res/RhuParser.qvg");
    const std::string grammar((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t start = grammar.find("@words(", grammar.find("Reserved (no node) ="));
    ASSERT_NE(start, std::string::npos);
    const std::string list = grammar.substr(start, grammar.find(')', start) - start);
    std::vector<std::string> words;
    // Each pass starts at an opening quote, takes the text up to the next quote, and moves on to
    // the quote after that closing one; for example, "A", "B" gives A, then B.
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', list.find('"', at + 1) + 1))
        words.push_back(list.substr(at + 1, list.find('"', at + 1) - at - 1));
    // Order counts as well as content, since the two vectors are compared as they are.
    std::vector<std::string> ours(std::begin(ScriptWords::kReserved), std::end(ScriptWords::kReserved));
    EXPECT_EQ(ours, words);
    // The lookup ignores case and returns the grammar's spelling, and a longer word that merely
    // begins with a reserved word does not match.
    EXPECT_STREQ(ScriptWords::ReservedWord("layoutPARAMS"), "LayoutParams");
    EXPECT_EQ(ScriptWords::ReservedWord("LayoutParamsX"), nullptr);
    // Letters, digits and the underscore pass; a space, bytes outside ASCII, a quote and the empty
    // text are each refused.
    EXPECT_TRUE(ScriptWords::IsLabelCharacters("Gate_2"));
    for (const char* text : {"Gate 2", "\xC3\xA9", "a\"b", ""})
        EXPECT_FALSE(ScriptWords::IsLabelCharacters(text)) << text;
}

TEST_F(EditableTest, GetDataItemMatchesNameAndLengthAndClimbsTheClassChain)
{
    baseDefaults.Float("Speed", 1.25f).Int("Count", 3);
    const short narrow = 5;
    // A two-byte Count record, which does not match the int's length, so lookups by length must
    // skip it.
    derivedDefaults.Raw("Count", &narrow, 2);
    GObject::RegisterDefaultData(TFields::ClassId, baseDefaults.Get());
    GObject::RegisterDefaultData(TFieldsDerived::ClassId, derivedDefaults.Get());

    int count = 0;
    // Looking in the derived data alone finds only the two-byte Count, so the lookup fails.
    // Looking by class id skips that record, climbs to the base defaults and finds 3.
    EXPECT_FALSE(GObject::GetDataItem(count, "Count", derivedDefaults.Get()));
    EXPECT_TRUE(GObject::GetDataItem(count, "Count", TFieldsDerived::ClassId));
    EXPECT_EQ(count, 3);
    float speed = 0;
    EXPECT_TRUE(GObject::GetDataItem(speed, "Speed", TFieldsDerived::ClassId));
    EXPECT_EQ(speed, 1.25f);
    // A name that no layer holds fails, and so does a class id that has no registered class.
    EXPECT_FALSE(GObject::GetDataItem(speed, "Missing", TFieldsDerived::ClassId));
    EXPECT_FALSE(GObject::GetDataItem(speed, "Speed", CCRC32::GetCRC("NoSuchClass")));
}

} // namespace
