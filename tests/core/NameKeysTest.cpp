/*
 * Checks the CCRC32 name keys. Expected keys for many names, including high bytes, long strings
 * and every short length, come from an external Python script. Each key must also match the
 * length-given form and stay the same at any start alignment. Fixed values, compile-time
 * construction and the key object's conversions are checked, and the diagnostic stream is checked
 * to record only while DiagFile is set.
 */
#include "core/names/CCRC32.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> OracleNames()
{
    // Bytes at 0x80 and above are included because char may be signed, and a hash that read them
    // as negative would give different keys.
    std::vector<std::string> names = {"",
                                      "a",
                                      "abc",
                                      "ABC",
                                      "Abc",
                                      "123456789",
                                      "MASTER.ZEL",
                                      "GObject",
                                      "GSoundSystem",
                                      "RendNull",
                                      "mainmenu.zel",
                                      "..\\Profiles\\",
                                      "\t \r\n",
                                      "\x80",
                                      "\xFF",
                                      "\x7F\x80\x81",
                                      "na\xEFve",
                                      "\xC3\xA9t\xC3\xA9",
                                      "PCX ",
                                      "ALL ",
                                      "SelectorRenderColor.Red",
                                      "%08X.zlx"};
    std::string longName;
    for (int i = 0; i < 1000; ++i)
        longName += static_cast<char>(1 + (i * 37) % 255);
    names.push_back(longName);
    // Eight bytes are hashed at a time: every length of block and tail up to three blocks.
    for (size_t length = 1; length <= 24; ++length)
        names.push_back(longName.substr(100, length));
    names.push_back(std::string(300, '\xFE'));
    // c takes the values 1, 18, 35 and so on up to 239, giving each name a different first byte
    // before the same tail.
    for (int c = 1; c < 256; c += 17)
        names.push_back(std::string(1, static_cast<char>(c)) + "tail");
    return names;
}

TEST(NameKeyCrc, MatchesPythonZlibOracle)
{
    std::vector<std::string> names = OracleNames();
    std::string input;
    for (const std::string& name : names)
        input += HexOf(name) + "\n";
    std::string keys = RunPython(MG_TESTS_DIR "/core/crc_oracle.py", input);
    std::vector<std::string> lines = SplitLines(keys);
    ASSERT_EQ(lines.size(), names.size()) << keys;
    for (size_t i = 0; i < names.size(); ++i) {
        char ours[16];
        // %08lX gives eight upper-case hex digits, the form in which the script's lines are
        // compared.
        snprintf(ours, sizeof ours, "%08lX", CCRC32::GetCRC(names[i].c_str()));
        EXPECT_EQ(lines[i], ours) << "name #" << i;
        // Hashing the same bytes with an explicit length must give the same key as the terminated
        // form.
        EXPECT_EQ(CCRC32::GetCRC(names[i].data(), static_cast<int>(names[i].size())), CCRC32::GetCRC(names[i].c_str()));
        // The same bytes at every alignment hash alike.
        for (size_t shift = 1; shift < 8; ++shift) {
            // Prefixing 1 to 7 filler bytes and then skipping them moves the name's start across
            // every offset within 8 bytes.
            const std::string shifted = std::string(shift, 'x') + names[i];
            EXPECT_EQ(CCRC32::GetCRC(shifted.c_str() + shift), CCRC32::GetCRC(names[i].c_str())) << "name #" << i;
        }
    }
}

TEST(NameKeyCrc, KnownKeysAndEdgeCases)
{
    EXPECT_EQ(CCRC32::GetCRC(""), 0xFFFFFFFFUL);
    EXPECT_EQ(CCRC32::GetCRC("abc"), 0xCADBBE3DUL);
    EXPECT_EQ(CCRC32::GetCRC("123456789"), 0x340BC6D9UL);
    EXPECT_EQ(CCRC32::GetCRC("MASTER.ZEL"), 0x7C0FF7B8UL);
    EXPECT_EQ(CCRC32::GetCRC("abc", 3), 0xCADBBE3DUL);
    EXPECT_EQ(CCRC32::GetCRC("abc", 0), 0xFFFFFFFFUL);
    // A zero or negative length hashes nothing and gives the same key as the empty name.
    EXPECT_EQ(CCRC32::GetCRC("abc", -5), 0xFFFFFFFFUL);
    EXPECT_NE(CCRC32::GetCRC("Abc"), CCRC32::GetCRC("abc"));
    EXPECT_EQ(CRCTable[1], 0x77073096UL);
}

TEST(NameKeyCrc, ValueObjectConvertsBothWays)
{
    constexpr CCRC32 compiled("abc");
    // The static_assert turns a wrong key into a build failure rather than a test failure.
    static_assert(static_cast<unsigned long>(compiled) == 0xCADBBE3DUL, "keys hash at compile time");
    CCRC32 key("GObject");
    EXPECT_EQ(static_cast<unsigned long>(key), CCRC32::GetCRC("GObject"));
    key = 0x1234UL;
    EXPECT_EQ(static_cast<unsigned long>(key), 0x1234UL);
    key = "abc";
    // The object converts to a reference to its stored key, so writing through raw changes the key
    // itself.
    unsigned long& raw = key;
    raw = 7;
    EXPECT_EQ(static_cast<unsigned long>(key), 7UL);
}

// The diagnostic stream writes only while a file is open, and then exactly the formatted text;
// a name keyed at run time meanwhile is noted with its key, a buffer keyed is not (it need not
// be text).
TEST(NameKeyDiagnostics, WrittenOnlyWhileAFileIsOpen)
{
    // Cleared first so that a file left set by an earlier test cannot receive the dropped line.
    CCRC32::DiagFile = nullptr;
    CCRC32::DiagPrintf("dropped %d\n", 1);
    // With no file open, keying names records nothing, and both forms still agree.
    EXPECT_EQ(CCRC32::GetCRC("unseen"), CCRC32::GetCRC("unseen", 6));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    CCRC32::DiagFile = file;
    // A name known only at run time, as the converter's are (a key computed at compile time
    // has nothing to note it).
    const std::string name = "abc";
    const unsigned long key = CCRC32::GetCRC(name.c_str());
    // Keying the same bytes by length adds no line, as the expected text shows.
    CCRC32::GetCRC(name.c_str(), 3);
    CCRC32::DiagPrintf("Compression: %lu Bytes data, %lu bytes written, %g%%\n", 200ul, 50ul, 25.0);
    CCRC32::DiagFile = nullptr;
    // Once the file is detached, neither the print nor the keyed name reaches it.
    CCRC32::DiagPrintf("dropped %d\n", 2);
    CCRC32::GetCRC("unseen");
    std::rewind(file);
    char text[256] = {};
    // One byte is kept back so the text stays terminated, and read bounds the string that is
    // compared.
    const size_t read = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(key, 0xCADBBE3DUL);
    EXPECT_EQ(std::string(text, read), "CADBBE3D - abc\nCompression: 200 Bytes data, 50 bytes written, 25%\n");
}

} // namespace
