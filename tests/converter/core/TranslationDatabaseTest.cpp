// The translation table loaded from databases that Python's sqlite3 module builds.
#include "converter/core/ConsoleOutput.h"
#include "converter/core/TranslationDatabase.h"

#include "../../support/SqliteFixture.h"
#include "FatalTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

using mgtest::MakeDatabase;
using mgtest::ReadFile;
using mgtest::RunPython;
using mgtest::ScratchFolder;

// Runs each test inside its own scratch folder, where the table writes its log files.
class Translation : public testing::Test {
protected:
    // Records the starting folder, then moves into the scratch folder so the log files the table
    // writes (notrans.txt, translation.txt, characters.log) land where `dir / name` reads them
    // back.
    Translation()
    {
        getcwd(m_previous, sizeof m_previous);
        EXPECT_EQ(chdir(dir.Path().c_str()), 0);
    }
    // Restores the folder and the global VerboseLevel. The verbosity test sets VerboseLevel to 3,
    // and without this reset the change would carry into every later test.
    ~Translation() override
    {
        EXPECT_EQ(chdir(m_previous), 0);
        VerboseLevel = m_verbosity;
    }

    // A "Translation" table with English, French and German columns.
    void MakeTable(const std::string& rows)
    {
        // Only three columns are named, so Updated starts as NULL in every row; the update test
        // later reads the values UpdateFromSource writes there.
        MakeDatabase(path, "CREATE TABLE Translation (English TEXT, French TEXT, German TEXT, Updated INTEGER);"
                           "INSERT INTO Translation (English, French, German) VALUES " +
                               rows + ";");
    }

    // Members initialise in declaration order, so dir must come before path, whose initialiser
    // uses it.
    ScratchFolder dir;
    const std::string path = dir / "strings.db";
    // The column names handed to Load; swapping "GERMAN" for "SPANISH" makes every lookup hand its
    // input back unchanged.
    const std::vector<std::string> german{"PCX", "GERMAN"};

private:
    // Filled by getcwd in the constructor before the chdir, and used by the destructor to return.
    char m_previous[PATH_MAX];
    // Captured when the fixture is built, before any test body changes VerboseLevel.
    int m_verbosity = VerboseLevel;
};

TEST_F(Translation, TranslatesIntoTheColumnALabelNames)
{
    // Eight rows go in, but the row with empty English and the row with NULL English are not
    // loaded, which leaves six. The '\\n' here is a backslash and an n in the SQL text.
    MakeTable(
        "('Yes', 'Oui', 'Ja'), ('Two\\nlines', '', 'Zwei\\nZeilen'), ('Trailing   ', '', 'Hinten'),"
        "('Dots' || CAST(X'85' AS TEXT), '', 'Punkte' || CAST(X'85' AS TEXT)),"
        "('z', '', CAST(X'C3BC' AS TEXT)), (CAST(X'C3A4' AS TEXT), '', 'ae'), ('', 'x', 'leer'), (NULL, '', 'null')");
    CTranslationDatabase table;
    // Current() already points at the table after construction, before any Load.
    EXPECT_EQ(CTranslationDatabase::Current(), &table);
    table.Load(path.c_str(), german);
    EXPECT_EQ(table.GetCount(), 6);
    testing::internal::CaptureStdout();
    // Several translation rules show here. A stored backslash-n matches a real newline, and "\r\n"
    // in the lookup text matches as well. Trailing spaces stored in English are ignored. The
    // single stored byte X'85' matches and comes back as three dots. Other non-ASCII bytes are
    // compared and returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Yes", "Ja"},          {"Two\nlines", "Zwei\nZeilen"}, {"Two\r\nlines", "Zwei\nZeilen"},
        {"Trailing", "Hinten"}, {"Dots...", "Punkte..."},       {"z", "\xC3\xBC"},
        {"\xC3\xA4", "ae"},
    };
    for (const auto& [english, translated] : cases)
        EXPECT_STREQ(table.Translate(english), translated) << english;
    // Output is captured to show that successful lookups print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(table.GetSearches(), 7);
    EXPECT_EQ(table.GetFound(), 7);

    // An empty text comes back as the very same pointer, and it does not add to the search count,
    // which stays at 7.
    const char* empty = "";
    EXPECT_EQ(table.Translate(empty), empty);
    EXPECT_EQ(table.GetSearches(), 7);
}

TEST_F(Translation, ReportsTextsWithoutTranslationOrMatch)
{
    // 'Maybe' has an English match but an empty German column, which is a different failure from
    // having no English match at all.
    MakeTable("('Yes', 'Oui', 'Ja'), ('Maybe', 'Peut-etre', '')");
    CTranslationDatabase table;
    table.Load(path.c_str(), german);
    const char* maybe = "Maybe";
    const std::string longText = "Line\n" + std::string(120, 'q');
    testing::internal::CaptureStdout();
    // A found row with no translation returns the caller's own pointer and prints its own message.
    // It is not written to notrans.txt, whose expected contents below omit it.
    EXPECT_EQ(table.Translate(maybe), maybe);
    // Trailing spaces are dropped only from the stored texts, so "Yes " misses "Yes". Each repeat
    // of a miss prints again and logs again, with no de-duplication.
    EXPECT_STREQ(table.Translate("Yes "), "Yes ");
    EXPECT_STREQ(table.Translate("Yes "), "Yes ");
    EXPECT_EQ(table.Translate(longText.c_str()), longText.c_str());
    // The printed form escapes the newline and is cut to 100 characters followed by "...". For
    // example, "Line\\n" (6 characters) plus 94 q's makes 100. notrans.txt keeps all 120 q's.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nTRANSLATION: Maybe HAS NO TRANSLATION IN DATABASE!\n"
                                                      "\nTRANSLATION: Yes  HAS NO ENGLISH MATCH IN DATABASE!\n"
                                                      "\nTRANSLATION: Yes  HAS NO ENGLISH MATCH IN DATABASE!\n"
                                                      "\nTRANSLATION: Line\\n" +
                                                          std::string(94, 'q') +
                                                          "... HAS NO ENGLISH MATCH IN DATABASE!\n");
    EXPECT_EQ(ReadFile(dir / "notrans.txt"), "Yes \nYes \nLine\\n" + std::string(120, 'q') + "\n");
    // Neither a row without translation nor a miss counts as found.
    EXPECT_EQ(table.GetFound(), 0);
}

TEST_F(Translation, WithoutAMatchingColumnOrRowsTheTableStaysEmpty)
{
    MakeTable("('Yes', 'Oui', 'Ja')");
    CTranslationDatabase table;
    testing::internal::CaptureStdout();
    // With no matching column, lookups print nothing and create no notrans.txt.
    table.Load(path.c_str(), {"PCX", "SPANISH"});
    const char* yes = "Yes";
    EXPECT_EQ(table.Translate(yes), yes);
    EXPECT_EQ(table.Translate("unknown"), std::string("unknown"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::ifstream(dir / "notrans.txt").good());

    MakeDatabase(dir / "blank.db", "CREATE TABLE Translation (English TEXT, German TEXT);"
                                   "INSERT INTO Translation VALUES ('', 'a'), (NULL, 'b');");
    // The same object is loaded again. Rows whose English is only empty or NULL leave the table
    // empty.
    table.Load((dir / "blank.db").c_str(), german);
    EXPECT_EQ(table.GetCount(), 0);
}

TEST_F(Translation, DuplicateEnglishTextsAreBothKept)
{
    MakeTable("('Same', '', 'Eins'), ('Same', '', 'Zwei')");
    CTranslationDatabase table;
    table.Load(path.c_str(), german);
    EXPECT_EQ(table.GetCount(), 2);
    // Both rows are kept, and which one a lookup returns is left open.
    const std::string found = table.Translate("Same");
    EXPECT_TRUE(found == "Eins" || found == "Zwei") << found;
}

TEST_F(Translation, HoldsAtMost4095Texts)
{
    // The English keys are zero-padded, so "text 02048" names row 2048.
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4095) "
                             "INSERT INTO Translation SELECT printf('text %05d', i), '', printf('Text %d', i) FROM n;";
    MakeDatabase(path, "CREATE TABLE Translation (English TEXT, French TEXT, German TEXT);" + fill);
    CTranslationDatabase table;
    table.Load(path.c_str(), german);
    ASSERT_EQ(table.GetCount(), 4095);
    EXPECT_STREQ(table.Translate("text 00001"), "Text 1");
    EXPECT_STREQ(table.Translate("text 02048"), "Text 2048");
    EXPECT_STREQ(table.Translate("text 04095"), "Text 4095");

    // The extra row has empty English, which Load would otherwise drop. Even so, the limit
    // applies, because the 4096th row read is enough to make Load fatal.
    RunPython(path, "db.execute(\"INSERT INTO Translation VALUES ('', '', '')\")\ndb.commit()");
    EXPECT_FATAL(table.Load(path.c_str(), german), "^Too many translation strings!!! See Velk ASAP\n$");
}

TEST_F(Translation, MissingDatabaseTableOrEnglishColumnEndsTheRun)
{
    CTranslationDatabase table;
    // Three fatal cases, checked in order: a missing file, a database without a Translation table,
    // and a Translation table without an English column.
    EXPECT_FATAL(table.Load("absent.db", german),
                 "^error: cannot open database file: No such file or directory\nOpening Database absent.db\n$");
    MakeDatabase(path, "CREATE TABLE Strings (English TEXT, German TEXT); INSERT INTO Strings VALUES ('a', 'b');"
                       "CREATE TABLE Other (Text TEXT, German TEXT);");
    EXPECT_FATAL(table.Load(path.c_str(), german), "^error: Translation is not a valid table or query name!\n$");
    // Renaming Other gives a Translation table whose columns are Text and German.
    RunPython(path, "db.execute('ALTER TABLE Other RENAME TO Translation')\n"
                    "db.execute(\"INSERT INTO Translation VALUES ('a', 'b')\")\ndb.commit()");
    EXPECT_FATAL(table.Load(path.c_str(), german), "^error: no field named English in database!\n$");
}

TEST_F(Translation, AtVerbosityThreeWritesTheSortedTableAndUsedCharacters)
{
    MakeTable("('b', '', 'B'), ('a', '', 'A!'), (CAST(X'E4' AS TEXT), '', 'AE')");
    // The level is set before construction and loading, so the load message and the log files are
    // produced.
    VerboseLevel = 3;
    CTranslationDatabase table;
    testing::internal::CaptureStdout();
    table.Load(path.c_str(), german);
    table.Translate("a");
    table.Report();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Loaded translation datbase " + path + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Translated a to A!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\n\nSearched for 1 translations, found 1\n"), std::string::npos) << printed;
    // translation.txt is sorted by English bytes: "a", then "b", then the high byte 0xE4 last.
    EXPECT_EQ(ReadFile(dir / "translation.txt"), "E:a\nT:A!\n\n\nE:b\nT:B\n\n\nE:\xE4\nT:AE\n\n\n");
    const std::string characters = ReadFile(dir / "characters.log");
    // Only characters of translations actually returned are marked with X. "A!" was used, so 033
    // '!' and 065 'A' are marked. "b" was never looked up, so 066 'B' is not.
    EXPECT_NE(characters.find("033  X  (!)\n"), std::string::npos);
    EXPECT_NE(characters.find("065  X  (A)\n"), std::string::npos);
    EXPECT_NE(characters.find("066     (B)\n"), std::string::npos);
}

TEST_F(Translation, UpdateMarksUsedUnusedAndNewTexts)
{
    MakeTable("('Kept', '', 'Behalten'), ('Gone', '', 'Weg')");
    // The source mixes a CRLF line, a repeated quoted line and a last line with no newline.
    mgtest::WriteFile(dir / "source.txt", "Kept\r\nNew \"quoted\"\nKept\r\nNew \"quoted\"\nLast");
    {
        // The block ends the table's life before Python reads the database.
        CTranslationDatabase table;
        table.UpdateFromSource((dir / "source.txt").c_str(), path.c_str());
    }
    // Updated becomes 1 for a used existing row and 0 for an unused one. Each new text is appended
    // once, with Updated 2 and German NULL, even when it appears twice.
    EXPECT_EQ(RunPython(path, "for row in db.execute('SELECT English, German, Updated FROM Translation'):\n"
                              "    print(row)"),
              "('Kept', 'Behalten', 1)\n('Gone', 'Weg', 0)\n('New \"quoted\"', None, 2)\n('Last', None, 2)\n");
    CTranslationDatabase table;
    EXPECT_FATAL(table.UpdateFromSource("nothing.txt", path.c_str()),
                 "^Couldnot open infile \nnothing.txt: No such file or directory\n$");
}

TEST_F(Translation, AnUpdateThatFailsHalfWayLeavesTheDatabaseAsItWas)
{
    // Without an English column the new row is appended and marked before storing its text fails.
    MakeDatabase(path, "CREATE TABLE Translation (Updated INTEGER);");
    mgtest::WriteFile(dir / "source.txt", "New\n");
    CTranslationDatabase table;
    EXPECT_FATAL(table.UpdateFromSource((dir / "source.txt").c_str(), path.c_str()),
                 "error: no field named 'English' in 'Translation'\nSetValue\\(\\)\n$");
    // A count of 0 shows the row appended before the failure was not kept.
    EXPECT_EQ(RunPython(path, "print(db.execute('SELECT count(*) FROM Translation').fetchone()[0])"), "0\n");
}

TEST_F(Translation, OnlyTheLiveTableIsCurrent)
{
    {
        CTranslationDatabase table;
        EXPECT_EQ(CTranslationDatabase::Current(), &table);
    }
    // Once the only table is destroyed, Current() is null.
    EXPECT_EQ(CTranslationDatabase::Current(), nullptr);
}

} // namespace
