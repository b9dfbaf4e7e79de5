// The type database: builtins, the byte-for-byte layout rule, member lookup through bases and
// unnamed unions, filling records member by member, constants, member lists and the type file.
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"

#include "FatalTest.h"
#include "TypeFixtures.h"
#include "ZelFiles.h"

#include "core/names/CCRC32.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace typefixtures;

namespace {

// Every test starts and ends with a Reset of the shared TypeDatabase, so the types and constants
// one test adds are gone before the next.
class TypeDatabaseTest : public testing::Test {
protected:
    void SetUp() override { TypeDatabase.Reset(); }
    void TearDown() override { TypeDatabase.Reset(); }

    // Adds a named constant whose value text is read as the given type; "0x008000FF" as unsigned
    // long reads back as 0x008000FF.
    static CConstant* AddConstant(const char* name, const char* type, const char* value)
    {
        CConstant* constant = TypeDatabase.NewConstant();
        constant->SetName(name);
        constant->Value.Set(type, value);
        return constant;
    }
};

// Reset leaves exactly 21 builtins, at indexes 0 to 20 in this order, each also found by name.
// "offset" takes 2 bytes, "pointer" 4 and "__int64" 8.
TEST_F(TypeDatabaseTest, BuiltinsComeInOrderWithTheirSizes)
{
    const char* names[] = {"pointer",     "offset",        "float",         "double",       "unsigned",
                           "signed",      "unsigned char", "unsigned long", "unsigned int", "unsigned short",
                           "signed char", "signed long",   "signed int",    "signed short", "char",
                           "long",        "int",           "short",         "bool",         "__int64",
                           "CCRC32"};
    const unsigned long sizes[] = {4, 2, 4, 8, 4, 4, 1, 4, 4, 2, 1, 4, 4, 2, 1, 4, 4, 2, 1, 8, 4};
    ASSERT_EQ(TypeDatabase.GetSize(), 21);
    for (int i = 0; i < 21; ++i) {
        EXPECT_STREQ(TypeDatabase[i]->GetName(), names[i]);
        EXPECT_EQ(TypeDatabase[i]->Size, sizes[i]) << names[i];
        EXPECT_EQ(TypeDatabase.FindType(names[i]), TypeDatabase[i]);
    }
    EXPECT_EQ(TypeDatabase.FindType("CVector"), nullptr);
    // A missing type gives null, or is fatal when the second argument asks for that.
    EXPECT_FATAL(TypeDatabase.FindType("CVector", true), "Could not locate type information for CVector");
    // A new database is as Reset leaves one: its first load may restore the built-in types.
    EXPECT_TRUE(CTypeDatabase().HoldsOnlyBuiltins());
    // One added constant is enough for the database to hold more than builtins.
    TypeDatabase.NewConstant("ADDED");
    EXPECT_FALSE(TypeDatabase.HoldsOnlyBuiltins());
}

TEST_F(TypeDatabaseTest, LayoutHasNoPaddingAndCountsTablePointersOnce)
{
    // Members are placed back to back with no alignment: the 12-byte message base puts Size at 12,
    // and the record ends at 12 + 2 = 14.
    CType* message = Message();
    EXPECT_EQ(message->Size, 12u);
    CType* variable = NewType("CVariableLengthMessage", CType::Class, message);
    CMember* size = Add(variable, "Size", "unsigned short");
    EXPECT_EQ(size->Offset, 12u);
    EXPECT_EQ(variable->Size, 14u);

    CType* vector = Vector();
    EXPECT_EQ(vector->Size, 12u);
    EXPECT_EQ(vector->Members[1]->Type->Size, 4u);
    // FindMember adds each member's offset as it descends; Blue, reached through an unnamed union,
    // lies at 8.
    unsigned long offset = 0;
    EXPECT_NE(vector->FindMember("Y", offset), nullptr);
    EXPECT_EQ(offset, 4u);
    offset = 0;
    EXPECT_NE(vector->FindMember("Blue", offset), nullptr);
    EXPECT_EQ(offset, 8u);

    // A type with a table pointer starts its members at 4. A derived type keeps the flag without a
    // second pointer, so Second lies at 4 + 1 = 5 and the record is 5 + 2 = 7 bytes.
    CType* root = NewType("Root", CType::Class, nullptr, true);
    CMember* first = Add(root, "First", "unsigned char");
    EXPECT_EQ(first->Offset, 4u);
    CType* derived = NewType("Derived", CType::Class, root);
    CMember* second = Add(derived, "Second", "unsigned short");
    EXPECT_TRUE(derived->HasTablePointer);
    EXPECT_EQ(second->Offset, 5u);
    EXPECT_EQ(derived->Size, 7u);

    // A member of an unknown type still takes 4 bytes, and a 3-bit field of unsigned char still
    // takes its whole byte, giving 4 + 1 = 5.
    CType* odd = NewType("Odd", CType::Struct);
    Add(odd, "Unknown", "NoSuchType");
    Add(odd, "Bits", "unsigned char");
    odd->Members.back()->BitWidth = 3;
    odd->ComputeLayout(false);
    EXPECT_EQ(odd->Members[0]->Size, 4u);
    EXPECT_EQ(odd->Size, 5u);
}

TEST_F(TypeDatabaseTest, PathsReachMembersThroughBasesAndUnnamedUnions)
{
    CType* colour = NewType("ColourRGB", CType::Struct, Vector());
    CType* material = NewType("Material", CType::Struct);
    // A count of 36 makes Head a 36-byte array, so Diffuse starts at 36 and Diffuse.Y at 36 + 4 =
    // 40. The path's last type is returned, and the member comes back through the pointer.
    Add(material, "Head", "unsigned char", 36);
    Add(material, "Diffuse", "ColourRGB");
    unsigned long offset = 99;
    CMember* member = nullptr;
    EXPECT_EQ(material->FindMemberPath("Diffuse.Y", offset, &member), TypeDatabase.FindType("float"));
    EXPECT_EQ(offset, 40u);
    EXPECT_EQ(member->Name, "Y");
    // An unknown last name fails the whole path.
    EXPECT_EQ(material->FindMemberPath("Diffuse.W", offset), nullptr);
    // FindNestedType matches the types the path passes through by their declared names. ColourRGB
    // and the starting type match; the base CVector does not.
    EXPECT_EQ(material->FindNestedType("Diffuse.Y", "CVector"), nullptr);
    EXPECT_EQ(material->FindNestedType("Diffuse.Y", "ColourRGB"), colour);
    EXPECT_EQ(material->FindNestedType("Diffuse", "Material"), material);
}

TEST_F(TypeDatabaseTest, RecordsAreFilledMemberByMember)
{
    AddConstant("SOUND_LOOP", "unsigned long", "8");
    // The base takes 0 to 4, Flags 4 to 8, Volume 8 to 12, pNext 12 to 16 and Rel, a 2-byte
    // offset, 16 to 18. The zero-count Extra adds nothing, so the size is 18.
    CType* sound = NewType("Sound", CType::Class, StaticResource());
    Add(sound, "Flags", "unsigned long");
    Add(sound, "Volume", "float");
    Add(sound, "pNext", "Sound *");
    Add(sound, "Rel", "offset");
    Add(sound, "Extra", "unsigned char", 0);
    ASSERT_EQ(sound->Size, 18u);

    CZelWriter writer;
    writer.Open(nullptr);
    // Two bytes are written first so that Begin has to align: the record starts at 4, not 2.
    writer.WriteData("xy", 1, 2, nullptr);
    sound->Begin(writer, "Snd", true, 0);
    EXPECT_EQ(sound->RecordStart, 4u);
    ZVariant flags;
    flags.SetString("SOUND_LOOP");
    // With lookup on, the string is taken as the constant SOUND_LOOP; Dump returns the record's
    // end, 4 + 18 = 22.
    EXPECT_EQ(sound->Dump(writer, "Flags", flags, true, nullptr), 22u);
    ZVariant volume;
    volume.Set("signed long", "3");
    sound->Dump(writer, "Volume", volume, false, nullptr);
    ZVariant extra;
    extra.SetString("ab");
    // Text in the zero-count array runs on past the record: "ab" and its terminating zero take the
    // end from 22 to 25. A member that does not exist leaves the end there.
    EXPECT_EQ(sound->Dump(writer, "Extra", extra, false, nullptr), 25u);
    EXPECT_EQ(sound->Dump(writer, "Missing", volume, false, nullptr), 25u);
    // AdjustOffset moves the writer to the member, 4 + 8 = 12, and returns its type; with no name
    // it moves to the record's current end, 25.
    EXPECT_EQ(sound->AdjustOffset(writer, "Volume"), TypeDatabase.FindType("float"));
    EXPECT_EQ(writer.GetPosition(), 12u);
    sound->AdjustOffset(writer, nullptr);
    EXPECT_EQ(writer.GetPosition(), 25u);
    writer.Finish();

    // Without the lookup a constant's name reads as 0.
    sound->Begin(writer, nullptr, false, 0);
    ZVariant flagsAgain;
    flagsAgain.SetString("SOUND_LOOP");
    sound->Dump(writer, "Flags", flagsAgain, false, nullptr);
    // The unsigned long builtin's Scratch holds the value just converted: 0 without the lookup, 8
    // with it.
    EXPECT_EQ(static_cast<unsigned long>(TypeDatabase.FindType("unsigned long")->Scratch), 0u);
    sound->Dump(writer, "Flags", flagsAgain, true, nullptr);
    EXPECT_EQ(static_cast<unsigned long>(TypeDatabase.FindType("unsigned long")->Scratch), 8u);
}

TEST_F(TypeDatabaseTest, ConstantsAreFoundByNameOrValue)
{
    AddConstant("CSetPosMessage_DefaultPriority", "signed long", "10");
    AddConstant("CSetPosMessage_CMessageId", "signed long", "17");
    AddConstant("CSetRotMessage_CMessageId", "signed long", "18");
    AddConstant("INPUT_CONFIG_ALL", "unsigned long", "0x008000FF");
    EXPECT_EQ(TypeDatabase.GetConstant("INPUT_CONFIG_ALL"), 0x008000FFu);
    // A missing constant reads as 0, unless the second argument makes it fatal.
    EXPECT_EQ(TypeDatabase.GetConstant("NOPE"), 0u);
    // FindConstantByValue matches on name prefix, name suffix and value, and either name part may
    // be left out. The suffix must end the name, so "_CMessage" finds nothing for 17.
    EXPECT_STREQ(TypeDatabase.FindConstantByValue(nullptr, "_CMessageId", 17)->GetName(), "CSetPosMessage_CMessageId");
    EXPECT_STREQ(TypeDatabase.FindConstantByValue("CSetRot", nullptr, 18)->GetName(), "CSetRotMessage_CMessageId");
    EXPECT_EQ(TypeDatabase.FindConstantByValue(nullptr, "_CMessage", 17), nullptr);
    EXPECT_FATAL(TypeDatabase.GetConstant("NOPE", true), "Constant named NOPE expected, not found");
}

TEST_F(TypeDatabaseTest, DumpingWithoutBeginOrIntoARecordIsFatal)
{
    CType* vector = Vector();
    ZVariant one;
    one.Set("float", "1");
    CZelWriter writer;
    writer.Open(nullptr);
    // Dump before any Begin has no record size and is fatal.
    EXPECT_FATAL(vector->Dump(writer, "X", one, false, nullptr), "Dumpsize==0 - likely that means that Begin");
    // hRecipient is itself a record, so a single value cannot be dumped into it.
    EXPECT_FATAL(
        {
            Message()->Begin(writer, nullptr, false, 0);
            Message()->Dump(writer, "hRecipient", one, false, nullptr);
        },
        "Type not dumpable");
}

TEST_F(TypeDatabaseTest, MemberListsGiveThePathsThatDumpReaches)
{
    CType* setPos = SetPosMessage();
    // The 12-byte message base holds MessageId at 0, the handle at 4 and Priority at 8. Pos's
    // three floats fill 12 to 24, which puts Pos.Y at 16.
    ASSERT_EQ(setPos->Size, 24u);
    unsigned char image[24] = {};
    const unsigned long id = 17, handle = 0x00050002;
    const float y = 2.5f;
    memcpy(image, &id, 4);
    memcpy(image + 4, &handle, 4);
    image[8] = 10;
    memcpy(image + 16, &y, 4);
    setPos->BuildMemberList(image);
    struct Expected {
        const char* path;
        const char* type;
        const char* value;
        bool root;
    };
    // Each entry gives the full path, the builtin type name and the value as text: 0x00050002
    // prints as 327682, and floats get six decimals. InRootClass is true for members of the
    // message base and false for SetPos's own Pos.
    const Expected expected[] = {
        {"MessageId", "unsigned long", "17", true}, {"hRecipient.Handle", "unsigned long", "327682", true},
        {"Priority", "unsigned char", "10", true},  {"Pos.X", "float", "0.000000", false},
        {"Pos.Y", "float", "2.500000", false},      {"Pos.Z", "float", "0.000000", false},
    };
    for (const Expected& e : expected) {
        CExtractInfo* info = setPos->NextMember();
        ASSERT_NE(info, nullptr) << e.path;
        EXPECT_EQ(info->Path, e.path);
        EXPECT_EQ(info->TypeName, e.type);
        EXPECT_STREQ(info->Value.ToString(), e.value);
        EXPECT_EQ(info->InRootClass, e.root) << e.path;
        unsigned long offset = 0;
        EXPECT_NE(setPos->FindMemberPath(e.path, offset), nullptr) << e.path;
    }
    // The list ends with null, and building it again starts over from the first member.
    EXPECT_EQ(setPos->NextMember(), nullptr);
    setPos->BuildMemberList(image);
    ASSERT_NE(setPos->NextMember(), nullptr);
    EXPECT_EQ(setPos->NextMember()->Path, "hRecipient.Handle");
}

TEST_F(TypeDatabaseTest, NamedMembersPrefixTheirPathsAndBasesShareThem)
{
    CType* rect = NewType("RECT", CType::Struct);
    for (const char* side : {"left", "top", "right", "bottom"})
        Add(rect, side, "long");
    NewType("ColourRGB", CType::Struct, Vector());
    CType* frame = NewType("Frame", CType::Struct);
    Add(frame, "Box", "RECT");
    Add(frame, "Tint", "ColourRGB");
    Add(frame, "Data", "unsigned char", 0);
    unsigned char image[32] = {};
    // Named record members put their name before their own members' names. Tint yields one name
    // per place, X, Y and Z, from the base it inherits, and the zero-count Data adds no path.
    frame->BuildMemberList(image);
    std::vector<std::string> paths;
    while (CExtractInfo* info = frame->NextMember())
        paths.push_back(info->Path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Box.left", "Box.top", "Box.right", "Box.bottom", "Tint.X", "Tint.Y",
                                               "Tint.Z"}));
}

TEST_F(TypeDatabaseTest, TheTypeFileWritesConstantsAndExportedLayouts)
{
    AddConstant("MESSAGE_LENGTH_IS_VARIABLE", "unsigned long", "4294967295");
    AddConstant("PCXBUF_STRIPLIST", "signed short", "2");
    CType* rect = NewType("RECT", CType::Struct);
    for (const char* side : {"left", "top", "right", "bottom"})
        Add(rect, side, "long");
    CType* sprite = NewType("CSprite", CType::Class, StaticResource());
    Add(sprite, "Box", "RECT");
    Add(sprite, "pZel", "CZelFile *");
    Add(sprite, "Data", "unsigned char", 0);
    Vector();
    NewType("Unused", CType::Struct);
    // Exporting CSprite brings the types it uses into the file, RECT and its base going before it.
    // CVector, Unused and the pointed-to CZelFile are left out.
    sprite->ComputeLayout(true);

    const std::string path = zelfiles::ScratchFolder() + "/types.txt";
    TypeDatabase.Save(path.c_str());
    const zelfiles::Bytes bytes = zelfiles::ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string header =
        "/*\n    RHU Type File - not 100% C++, so don't send it through a compiler!\n    File created on ";
    // Only the fixed head is compared; the rest of the comment, up to its close, varies between
    // runs.
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text;
    // The body starts after the comment's close and the blank line that follows it.
    const std::string body = text.substr(text.find("*/\n\n") + 4);
    // Constants come first, each with its value in hex. Then comes each exported type, with a
    // virtual line standing for the table pointer, and its size: CSprite is 4 + 16 + 4 + 0 = 24.
    EXPECT_EQ(
        body,
        "const __rhuexport unsigned long MESSAGE_LENGTH_IS_VARIABLE = 4294967295; \t\t// (0xFFFFFFFF)\n"
        "const __rhuexport signed short PCXBUF_STRIPLIST = 2; \t\t// (0x00000002)\n"
        "\n\n"
        "struct __rhuexport RECT\n{\n\tlong left;\n\tlong top;\n\tlong right;\n\tlong bottom;\n};\t// Size = 16\n\n"
        "class __rhuexport CZelStaticResource\n{\n\tvirtual void foobar(void);\n};\t// Size = 4\n\n"
        "class __rhuexport CSprite : public CZelStaticResource\n{\n\tvirtual void foobar(void);\n"
        "\tRECT Box;\n\tCZelFile * pZel;\n\tunsigned char Data[0];\n};\t// Size = 24\n\n");
}

TEST_F(TypeDatabaseTest, DiagnosticListsEveryTypeWithItsOffsets)
{
    const int saved = VerboseLevel;
    // Level 2 lets Diagnostic print. It lists every type from the first builtin on, with generated
    // names for unnamed unions and each member's offset and size.
    VerboseLevel = 2;
    Vector();
    testing::internal::CaptureStdout();
    TypeDatabase.Diagnostic();
    const std::string out = testing::internal::GetCapturedStdout();
    VerboseLevel = saved;
    EXPECT_EQ(out.find("\n\nCTypeDatabase::Diagnostic()\n\nBuiltin pointer\n{\n};\t// Size = 4\n\n"), 0u) << out;
    EXPECT_NE(out.find("union _rhu_generated_struct_"), std::string::npos);
    EXPECT_NE(out.find("\tfloat Red;\t// Offset = 0, Size=4\n"), std::string::npos);
    EXPECT_NE(out.find("class CVector\n{\n"), std::string::npos);
}

// The image the converter embeds in place of parsing its type file: restored into a database of
// builtins, it must list the same types, members, offsets and constants as the one it was taken
// from; any other text than its own, and any damage, leaves it unused.
TEST_F(TypeDatabaseTest, PackedImagesRestoreTheSameTypesAndRefuseOtherTextsAndDamage)
{
    AddConstant("PCXBUF_STRIPLIST", "signed short", "2");
    AddConstant("MESSAGE_LENGTH_IS_VARIABLE", "unsigned long", "4294967295");
    Vector();
    CType* sprite = NewType("CSprite", CType::Class, StaticResource());
    Add(sprite, "Centre", "CVector");
    Add(sprite, "pZel", "CZelFile *");
    Add(sprite, "Data", "unsigned char", 0);
    sprite->ComputeLayout(true);
    auto listing = [] {
        testing::internal::CaptureStdout();
        TypeDatabase.Diagnostic();
        return testing::internal::GetCapturedStdout();
    };
    // The listing taken before packing is the yardstick for the restored database.
    const std::string before = listing();
    const std::string source = "the type file's text";
    // The packed image is tied to the source text. Unpack gives null for any other text, for every
    // shorter prefix of the packed bytes and for one byte too many.
    const std::string packed = CTypeDatabase::Pack(*TypeDatabase.Capture(), source);

    TypeDatabase.Reset();
    const auto image = CTypeDatabase::Unpack(packed, source);
    ASSERT_NE(image, nullptr);
    // Restoring into a database of builtins alone must give the same listing. Centre.Blue lies at
    // 4 for the base plus 8 within CVector, so 12.
    TypeDatabase.Restore(*image);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(TypeDatabase.GetConstant("MESSAGE_LENGTH_IS_VARIABLE"), 4294967295ul);
    EXPECT_EQ(std::string(TypeDatabase.FindConstant("PCXBUF_STRIPLIST")->Value.GetTypeName()), "signed short");
    unsigned long offset = 0;
    ASSERT_NE(TypeDatabase.FindType("CSprite")->FindMemberPath("Centre.Blue", offset), nullptr);
    EXPECT_EQ(offset, 12u);

    EXPECT_EQ(CTypeDatabase::Unpack(packed, source + " "), nullptr);
    EXPECT_EQ(CTypeDatabase::Unpack(packed, "The type file's text"), nullptr);
    for (size_t size = 0; size < packed.size(); ++size)
        EXPECT_EQ(CTypeDatabase::Unpack(packed.substr(0, size), source), nullptr) << size;
    EXPECT_EQ(CTypeDatabase::Unpack(packed + '\0', source), nullptr);
}

// Every script of a run starts from the restored image, whatever the script before wrote with its
// types: a Reset keeps the image's types out of sight (no type or constant of it is found), the
// next Restore of the same image brings back the same listing with no record begun, and the
// generated names go on as if every type had been made again. A type added after the restore
// (a script reading a header) is gone after the next Reset as well.
TEST_F(TypeDatabaseTest, EachRestoreOfAnImageStartsAfreshWhateverTheScriptBeforeDid)
{
    AddConstant("SOUND_LOOP", "unsigned long", "8");
    CType* sound = NewType("Sound", CType::Class);
    Add(sound, "Flags", "unsigned long");
    Add(sound, "Where", "CVector");
    const auto image = TypeDatabase.Capture();
    // This count includes the builtins, since Restore advances the generated names once for every
    // type in the image.
    const int imageTypes = TypeDatabase.GetSize();
    auto listing = [] {
        testing::internal::CaptureStdout();
        TypeDatabase.Diagnostic();
        return testing::internal::GetCapturedStdout();
    };
    // Making an unnamed CType takes the next generated name, and its number follows the prefix.
    auto generatedNumber = [] { return atoi(CType().GetName() + strlen(GeneratedTypePrefix)); };

    TypeDatabase.Reset();
    TypeDatabase.Restore(*image);
    const std::string restored = listing();
    for (int script = 0; script < 3; ++script) {
        CType* record = TypeDatabase.FindType("Sound");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(listing(), restored) << script;
        EXPECT_EQ(TypeDatabase.GetConstant("SOUND_LOOP"), 8u);
        CZelWriter writer;
        writer.Open(nullptr);
        // On every pass, no record has been begun after Restore.
        EXPECT_FATAL(record->Dump(writer, "Flags", ZVariant(), false, nullptr), "Dumpsize==0");
        record->Begin(writer, "Snd", true, 0);
        ZVariant flags;
        flags.SetString("SOUND_LOOP");
        record->Dump(writer, "Flags", flags, true, nullptr);
        EXPECT_EQ(static_cast<unsigned long>(TypeDatabase.FindType("unsigned long")->Scratch), 8u);
        if (script == 1)
            NewType("FromAHeader", CType::Struct);
        // The probe itself uses one number, so after a Restore of imageTypes types the next probe
        // reads before + 1 + imageTypes.
        const int before = generatedNumber();

        TypeDatabase.Reset();
        // Reset leaves only the 21 builtins.
        EXPECT_EQ(TypeDatabase.GetSize(), 21);
        EXPECT_EQ(TypeDatabase.FindType("Sound"), nullptr);
        EXPECT_EQ(TypeDatabase.FindType("CVector"), nullptr);
        EXPECT_EQ(TypeDatabase.FindConstant("SOUND_LOOP"), nullptr);
        TypeDatabase.Restore(*image);
        EXPECT_EQ(TypeDatabase.FindType("FromAHeader"), nullptr);
        // Reset and Restore clear the Scratch left by the previous script's dump.
        EXPECT_EQ(static_cast<unsigned long>(TypeDatabase.FindType("unsigned long")->Scratch), 0u);
        EXPECT_EQ(generatedNumber(), before + 1 + imageTypes) << script;
    }
    EXPECT_EQ(listing(), restored);
}

} // namespace
