// The element database: unique labels, dump order and progress, moving elements, the
// dependency list and report, and saving elements into "dbel" chunks and back.
#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"

#include "FatalTest.h"
#include "ZelFiles.h"

#include "core/riff/CZRiffFile.h"
#include "core/names/CCRC32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Labels in the order Recorded::Dump ran. It is global, so every Recorded element appends to it,
// and a test clears it before the dump it checks.
std::vector<std::string> Dumped;

// An element that writes nothing to the writer and only notes its label, so a dump's order can be
// read back from Dumped.
class Recorded : public CdbElement {
public:
    Recorded(const char* label, CDatabase* database) : CdbElement(label, database) {}
    void Dump(CZelWriter&) override { Dumped.push_back(GetLabel()); }
};

// A saveable element with one number of its own after the label.
class Saveable : public CdbElement {
public:
    Saveable(const char* label, CDatabase* database) : CdbElement(label, database) {}
    static CdbElement* Create(const char* label, CDatabase* database) { return new Saveable(label, database); }
    unsigned long GetTypeId() const override { return TypeId; }
    unsigned long GetVersion() const override { return 12; }
    // The tests take false as success (the database's Save is expected to return false). So the
    // `||` writes Number only after the base part succeeded, and passes a failure straight on.
    bool Save(CZRiffFile& file, int formatVersion) override
    {
        return CdbElement::Save(file, formatVersion) || file.Write(&Number, 4);
    }
    // Same order as Save: the base part is read first, and Number only if that reported no
    // failure. The version the loader hands over is kept so it can be compared with GetVersion's
    // 12.
    bool Load(CZRiffFile& file, int elementVersion) override
    {
        LoadedVersion = elementVersion;
        return CdbElement::Load(file, elementVersion) || file.Read(&Number, 4, false);
    }
    static unsigned long TypeId;
    unsigned long Number = 0;
    int LoadedVersion = -1;
};
// Registered during static initialisation, before any test runs, so loading can find Create by the
// id stored in each chunk.
unsigned long Saveable::TypeId = CdbElement::RegisterFactory("Saveable", Saveable::Create);

// Reads elements by index, which gives the database's own order, so order after deletes, moves and
// loads can be compared as a list.
std::vector<std::string> Labels(const CDatabase& database)
{
    std::vector<std::string> labels;
    for (int i = 0; i < database.GetSize(); ++i)
        labels.push_back(database[i]->GetLabel());
    return labels;
}

TEST(ElementDatabase, LabelsAreUniqueUntilTheDatabaseIsDumped)
{
    CDatabase database;
    // The database made last is the one pThe names.
    EXPECT_EQ(CDatabase::pThe, &database);
    CdbElement* tex = new Recorded("Tex", &database);
    EXPECT_EQ(database.FindElement("Tex"), tex);
    EXPECT_FATAL(new Recorded("Tex", &database),
                 "Database element named Tex already exists - all database elements must be uniquely labelled");
    // An empty label is accepted and counts towards the size, but is never found by name.
    new Recorded("", &database);
    EXPECT_EQ(database.GetSize(), 2);
    EXPECT_EQ(database.FindElement(""), nullptr);

    CZelWriter writer;
    writer.Open(nullptr);
    Dumped.clear();
    // With true the dump also empties the database and its name index, so "Tex" can be labelled
    // again afterwards; with false, as in the progress test, every element stays.
    database.Dump(writer, true);
    EXPECT_EQ(Dumped, (std::vector<std::string>{"Tex", ""}));
    EXPECT_EQ(database.GetSize(), 0);
    EXPECT_EQ(database.FindElement("Tex"), nullptr);
    new Recorded("Tex", &database);
    EXPECT_EQ(database.GetSize(), 1);
}

TEST(ElementDatabase, DeletingAnElementTakesItOutOfOrderAndIndex)
{
    CDatabase database;
    CdbElement* a = new Recorded("A", &database);
    new Recorded("B", &database);
    // Deleting unlinks the element from both the order and the name lookup; SetName below moves an
    // element to its new name in the lookup.
    delete a;
    EXPECT_EQ(Labels(database), (std::vector<std::string>{"B"}));
    EXPECT_EQ(database.FindElement("A"), nullptr);
    a = new Recorded("A", &database);
    a->SetName("Renamed");
    EXPECT_EQ(database.FindElement("A"), nullptr);
    EXPECT_EQ(database.FindElement("Renamed"), a);
}

TEST(ElementDatabase, DumpShowsProgressEvery32Elements)
{
    CDatabase database;
    for (int i = 0; i < 70; ++i)
        new Recorded(("E" + std::to_string(i)).c_str(), &database);
    CZelWriter writer;
    writer.Open(nullptr);
    // Saved and restored around the capture so the tests that follow run at the level they began
    // with.
    const int saved = VerboseLevel;
    VerboseLevel = 1;
    testing::internal::CaptureStdout();
    database.Dump(writer, false);
    const std::string out = testing::internal::GetCapturedStdout();
    VerboseLevel = saved;
    // Only elements 0, 32 and 64 print, each as a carriage return and its label right-aligned in
    // 20 columns: 18 spaces before "E0", 17 before "E32" and "E64".
    EXPECT_EQ(out, std::string("\r") + std::string(18, ' ') + "E0\r" + std::string(17, ' ') + "E32\r" +
                       std::string(17, ' ') + "E64");
    EXPECT_EQ(database.GetSize(), 70);
}

// Notes the number of the dump that writes it.
class DumpNoted : public CdbElement {
public:
    // Seen is a reference, so the vector must outlive the element; the test declares it before the
    // database.
    DumpNoted(const char* label, CDatabase* database, std::vector<unsigned long>& seen)
        : CdbElement(label, database), Seen(seen)
    {
    }
    void Dump(CZelWriter&) override { Seen.push_back(CDatabase::RunningDump()); }
    std::vector<unsigned long>& Seen;
};

// Elements keep where a record type's members lie for the rest of a dump, and look again in the
// next: the types may change between dumps (a platform's pass loads them afresh).
TEST(ElementDatabase, EachDumpHasANumberOfItsOwnWhileItRuns)
{
    std::vector<unsigned long> seen;
    CDatabase database;
    new DumpNoted("A", &database, seen);
    new DumpNoted("B", &database, seen);
    CZelWriter writer;
    writer.Open(nullptr);
    // Outside any dump the number reads zero. Each dump gets a nonzero number of its own, which
    // every element it writes sees, and the number returns to zero when the dump ends.
    EXPECT_EQ(CDatabase::RunningDump(), 0u);
    database.Dump(writer, false);
    database.Dump(writer, true);
    EXPECT_EQ(CDatabase::RunningDump(), 0u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0], 0u);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(seen[2], seen[0]);
    EXPECT_EQ(seen[3], seen[2]);
}

TEST(ElementDatabase, MoveElementPutsAnElementBeforeAnother)
{
    CDatabase database;
    CdbElement* a = new Recorded("A", &database);
    new Recorded("B", &database);
    CdbElement* c = new Recorded("C", &database);
    // Moving A ahead of C when it already precedes C leaves A, B, C; moving C ahead of A then
    // takes C to the front.
    database.MoveElement(a, c);
    EXPECT_EQ(Labels(database), (std::vector<std::string>{"A", "B", "C"}));
    database.MoveElement(c, a);
    EXPECT_EQ(Labels(database), (std::vector<std::string>{"C", "A", "B"}));
    CDatabase other;
    CdbElement* stranger = new Recorded("X", &other);
    // The element to stand before must belong to this database; one from another database is
    // fatal.
    EXPECT_FATAL(database.MoveElement(a, stranger), "Assumed we could move db element, but couldn't.");
}

TEST(ElementDatabase, DependenciesAreListedOnceInTheReport)
{
    CDatabase database;
    // Nothing is recorded until the report is switched on. After that every call returns true,
    // null and repeats included, yet the report lists each name once, in first-added order, one
    // per line.
    EXPECT_FALSE(database.AddDependency("a.lwo"));
    database.SetDependencyReport(true);
    EXPECT_TRUE(database.AddDependency("a.lwo"));
    EXPECT_TRUE(database.AddDependency("b.bmp"));
    EXPECT_TRUE(database.AddDependency("a.lwo"));
    EXPECT_TRUE(database.AddDependency(nullptr));
    const std::string path = zelfiles::ScratchFolder() + "/deps.txt";
    database.WriteDependencyReport(path.c_str());
    const zelfiles::Bytes report = zelfiles::ReadAll(path);
    EXPECT_EQ(std::string(report.begin(), report.end()), "a.lwo\nb.bmp\n");
    // The fatal message has "Could not open file!" on one line and the path after it.
    EXPECT_FATAL(database.WriteDependencyReport((path + "/no/folder").c_str()), "Could not open file!\n.*no/folder");
}

TEST(ElementDatabase, SavedElementsComeBackThroughTheFactory)
{
    const std::string path = zelfiles::ScratchFolder() + "/db.riff";
    {
        CDatabase database;
        // Only the two Saveable elements become dbel chunks; the Recorded one is left out.
        new Recorded("NotSaved", &database);
        Saveable* first = new Saveable("First", &database);
        first->Number = 0x11223344;
        Saveable* second = new Saveable("Other", &database);
        second->Number = 7;
        CZRiffFile file;
        ASSERT_TRUE(file.Create(path.c_str(), MAKEFOURCC('T', 'E', 'S', 'T')));
        file.Descend(MAKEFOURCC('L', 'I', 'S', 'T'), MAKEFOURCC('d', 'b', 's', 'e'), false);
        EXPECT_FALSE(database.Save(file, 4));
        file.Ascend();
    }
    // Chunk headers take 8 bytes: each dbel is 8 + 28 = 36, so the list holds 4 + 2 × 36 = 76 and
    // the RIFF holds 4 + 8 + 76 = 88.
    EXPECT_EQ(zelfiles::Walk(path), "RIFF TEST 88\n  LIST dbse 76\n    dbel 28\n    dbel 28\n");
    const zelfiles::Bytes element = zelfiles::Chunk(zelfiles::ReadAll(path), "LIST/dbel");
    // The expected chunk is a word left at zero for the type id, then the class name, version 12,
    // the label, and Number in little-endian order.
    const zelfiles::Bytes expected = {0,  0, 0, 0, 'S', 'a', 'v', 'e', 'a', 'b', 'l',  'e',  0,    0,
                                      12, 0, 0, 0, 'F', 'i', 'r', 's', 't', 0,   0x44, 0x33, 0x22, 0x11};
    // The type id that opens each chunk equals the CRC of the class name, so it is copied over the
    // leading zero word before comparing.
    unsigned long typeId = CCRC32::GetCRC("Saveable");
    zelfiles::Bytes withId = expected;
    memcpy(withId.data(), &typeId, 4);
    EXPECT_EQ(element, withId);

    CDatabase database;
    // An element already present stays first; loaded elements follow in saved order.
    new Saveable("__Other", &database);
    CZRiffFile file;
    ASSERT_TRUE(file.Open(path.c_str(), MAKEFOURCC('T', 'E', 'S', 'T')));
    ASSERT_TRUE(file.Descend(MAKEFOURCC('L', 'I', 'S', 'T'), MAKEFOURCC('d', 'b', 's', 'e'), true));
    // Like Save, LoadElements reports success as false.
    EXPECT_FALSE(database.LoadElements(file, 4));
    EXPECT_EQ(Labels(database), (std::vector<std::string>{"__Other", "First", "Other"}));
    Saveable* second = static_cast<Saveable*>(database.FindElement("Other"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Number, 7u);
    EXPECT_EQ(second->LoadedVersion, 12);
    // No element is left under the label used while loading.
    EXPECT_EQ(database.FindElement("__TempLabelForLoading__"), nullptr);
    EXPECT_STREQ(CdbElement::GetClassName(second), "Saveable");
    // A class with no registered factory has no class name.
    EXPECT_EQ(CdbElement::GetClassName(new Recorded("Plain", &database)), nullptr);
    // An unknown id is fatal and is printed as eight hex digits.
    EXPECT_FATAL(CdbElement::CreateElement(0x1234, "x", &database),
                 "Cannot find factory create function for dbElement 00001234");
    EXPECT_FATAL(CdbElement(), "Cannot construct database elements without a label.");
}

} // namespace
