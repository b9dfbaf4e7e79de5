/*
 * Tests file handling by driving CZFile and CFileStuff against real scratch folders. Data-folder
 * discovery is checked in a separate process: RunProbe copies a prebuilt probe program into a
 * folder tree built for the test, runs it, and searches the key=value lines it prints. The ZFile
 * fixture gives each test a scratch folder in two forms, the host path and the backslash form
 * CZFile takes. Its tests cover open flags, reads and seeks, replacing a name when a file is made
 * new, wildcard searches, deleting found entries and path-length limits. DataFolderName and the
 * CFileStuff path splitters are pure string functions, checked against fixed tables.
 */
#include "core/file/CFileStuff.h"
#include "core/file/CZFile.h"

#include "TestUtil.h"
#include "../support/DataFolderNames.h"
#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a host path into the backslash form that CZFile and the probe output use, so "/tmp/a/b"
// becomes "\tmp\a\b". The argument is taken by value, so the caller's string is left unchanged.
std::string WindowsPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string RunProbe(const std::string& hostPath)
{
    // The probe is copied to hostPath and run from that copy, so any search relative to the
    // running program starts in the copy's folder. Single quotes keep the shell from splitting
    // scratch paths that contain spaces.
    std::string command =
        "cp '" + std::string(MG_BINARY_DIR) + "/bin/core_file_probe' '" + hostPath + "' && '" + hostPath + "'";
    const mgtest::CommandResult run = mgtest::RunCommand(command);
    // A failed copy or a failing probe is recorded, but the output is still returned, so the find
    // checks that follow also fail and show it.
    EXPECT_EQ(run.exitCode, 0) << command;
    return run.output;
}

TEST(DataFolder, FoundByWalkingUpFromTheHostProgram)
{
    std::string root = ScratchDir("tree");
    // Builds X/A/B for the host, a zel folder in A beside B, and a Profiles folder that already
    // holds Old. B has no zel of its own, so the probe must look one level up, in A, to find one.
    ASSERT_EQ(
        std::system(("mkdir -p '" + root + "/X/A/B' '" + root + "/X/A/zel' '" + root + "/X/A/Profiles/Old'").c_str()),
        0);
    std::string output = RunProbe(root + "/X/A/B/host");
    std::string zel = WindowsPath(root + "/X/A/zel/");
    EXPECT_NE(output.find("data=" + zel + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("profiles=" + zel + "..\\Profiles\\\n"), std::string::npos) << output;
    EXPECT_NE(output.find("profiles2=" + zel + "..\\Profiles2\\\n"), std::string::npos) << output;
    // The profile's own folder is created; its parent already existed.
    EXPECT_NE(output.find("create=0\n"), std::string::npos) << output;
    // The file's content proves that the relative path reached the real Profiles folder on disk.
    EXPECT_EQ(ReadWholeFile(root + "/X/A/Profiles/12345678/Profile.dat"), "profile");
    // The folder listing reports both the existing Old folder and the newly created 12345678, each
    // with a trailing backslash.
    EXPECT_NE(output.find("folder=Old\\\n"), std::string::npos) << output;
    EXPECT_NE(output.find("folder=12345678\\\n"), std::string::npos) << output;
    EXPECT_NE(output.find("exists=0\n"), std::string::npos) << output;
}

TEST(DataFolder, EmptyWithoutAnyZelFolderUpTheChain)
{
    // mkdtemp replaces the X's in place, so the template must be a writable array rather than a
    // pointer to a string literal.
    char scratch[] = "/tmp/mg_nozel_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    std::string root = scratch;
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/Q'").c_str()), 0);
    std::string output = RunProbe(root + "/Q/host");
    EXPECT_NE(output.find("data=\n"), std::string::npos) << output;
    // With no data folder found, the data prefix is empty, which leaves the profiles path as a
    // bare ..\Profiles\.
    EXPECT_NE(output.find("profiles=..\\Profiles\\\n"), std::string::npos) << output;
    // Removed by hand because this root does not come from ScratchDir; the return value is ignored
    // because all checks are already done.
    std::system(("rm -rf '" + root + "'").c_str());
}

class ZFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = ScratchDir("files");
        // The folder in backslash form with a trailing backslash, so a file name can be appended
        // directly.
        win = WindowsPath(dir) + "\\";
    }
    std::string dir, win;
};

TEST_F(ZFile, WritesReadsAndSeeksWithThePosition)
{
    CZFile file;
    EXPECT_EQ(file.Seek(0), 1); // not open
    ASSERT_EQ(file.Open((win + "data.bin").c_str(), 0x10B), 0);
    std::string bytes(100, 'a');
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<char>(i);
    // Write returns the number of bytes written, and the file position advances by the same
    // amount.
    EXPECT_EQ(file.Write(bytes.data(), 100), 100);
    EXPECT_EQ(file.GetFilePos(), 100u);
    ASSERT_EQ(file.Close(), 0);
    // Closing a file that is already closed is not an error.
    EXPECT_EQ(file.Close(), 0);

    ASSERT_EQ(file.Open((win + "DATA.BIN").c_str(), 0x109), 0); // names are case-blind
    EXPECT_EQ(file.Write("x", 1), -1);                          // opened for reading only
    EXPECT_EQ(file.Seek(60), 0);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 40); // short at the end, a success
    // Byte 60 holds the value 60, because each byte was written with its own index.
    EXPECT_EQ(buffer[0], 60);
    EXPECT_EQ(file.GetFilePos(), 100u);
    EXPECT_EQ(file.Seek(100), 0); // current position: no platform call
    // At the end of the file a read returns zero bytes rather than an error.
    EXPECT_EQ(file.Read(buffer, 10), 0);

    // An existence test neither opens nor closes anything.
    EXPECT_EQ(file.Open((win + "data.bin").c_str(), 0x10D), 0);
    EXPECT_NE(file.Open((win + "missing.bin").c_str(), 0x10D), 0);
    // The failed existence test leaves the earlier read-only open in place, with its flags.
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFileFlags(), 0x109u);
    // 0x0108: no base folder although 0x0100 asks for the data folder.
    CZFile other;
    EXPECT_EQ(other.Open((win + "data.bin").c_str(), 0x0108 | 0x0001), 0);
    EXPECT_NE(other.Open((win + "missing.bin").c_str(), 0x109), 0);
    // On a fresh object, a failed open leaves it closed.
    EXPECT_FALSE(other.IsOpen());
    EXPECT_NE(other.Open((win + "data.bin").c_str(), 0x8), 0); // neither read nor write
}

// A file made new replaces whatever had its name, a stale file or a link, and never writes
// through a link into the file it points at; a folder of the name stays, and the open fails.
TEST_F(ZFile, AFileMadeNewNeverWritesThroughWhatHadItsName)
{
    // The link target lives in a separate scratch folder, so any write through the link would show
    // up as changed content there.
    const std::string outside = ScratchDir("outside") + "/target.bin";
    std::ofstream(outside) << "keep";
    std::ofstream(dir + "/stale.temp") << "stale bytes, longer than the new";
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/link.temp").c_str()), 0);
    // A dangling link: creating a file through it would make the file "nowhere", which is checked
    // to be absent after the loop.
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling.temp").c_str()), 0);
    for (const char* name : {"stale.temp", "link.temp", "dangling.temp", "fresh.temp"}) {
        CZFile file;
        ASSERT_EQ(file.Open((win + name).c_str(), CZFile::kRead | CZFile::kWrite | CZFile::kAsNamed | CZFile::kNew), 0)
            << name;
        EXPECT_EQ(file.Write("new", 3), 3) << name;
        ASSERT_EQ(file.Close(), 0) << name;
        struct stat status;
        // lstat rather than stat, so a link still standing at the name fails S_ISREG instead of
        // reporting on its target.
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        // A size of 3 shows that the stale file's longer contents were cut off, not overwritten in
        // place.
        EXPECT_EQ(status.st_size, 3) << name;
    }
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    struct stat status;
    EXPECT_NE(stat((dir + "/nowhere").c_str(), &status), 0);

    ASSERT_EQ(mkdir((dir + "/folder.temp").c_str(), 0777), 0);
    CZFile folder;
    EXPECT_NE(folder.Open((win + "folder.temp").c_str(), CZFile::kWrite | CZFile::kAsNamed | CZFile::kNew), 0);
    EXPECT_EQ(stat((dir + "/folder.temp").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(ZFile, FindsFilesOrFoldersAndActsOnTheFoundEntry)
{
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/Sub1' '" + dir + "/sub2' && touch '" + dir + "/a.zel' '" + dir +
                           "/B.ZEL' '" + dir + "/c.txt'")
                              .c_str()),
              0);
    // Runs one search to its end. Each Find that returns 0 yields the next match, and the first
    // nonzero return ends the search, after which the object reports no search and an empty found
    // name. Sorting keeps the comparison independent of the order in which entries come back.
    auto collect = [&](const char* pattern, unsigned long flags) {
        std::vector<std::string> names;
        CZFile search;
        while (search.Find(win.c_str(), pattern, flags) == 0)
            names.push_back(search.GetFoundName());
        EXPECT_FALSE(search.IsSearching());
        EXPECT_STREQ(search.GetFoundName(), "");
        std::sort(names.begin(), names.end());
        return names;
    };
    // Matching ignores case: *.zel finds B.ZEL as well as a.zel, and each name keeps its own case.
    EXPECT_EQ(collect("*.zel", 0x8041), (std::vector<std::string>{"B.ZEL", "a.zel"}));
    EXPECT_EQ(collect("*.*", 0x8041), (std::vector<std::string>{"B.ZEL", "a.zel", "c.txt"}));
    // With 0x8081 the same pattern lists only the two folders, each with a trailing backslash.
    EXPECT_EQ(collect("*.*", 0x8081), (std::vector<std::string>{"Sub1\\", "sub2\\"}));
    // A pattern with no match ends the search on the first call, which gives an empty list.
    EXPECT_EQ(collect("*.none", 0x8041), std::vector<std::string>{});

    // Delete what the search found, by the found name; folders are never deleted.
    CZFile search;
    int deleted = 0;
    // Deleting during the search does not stop it: the loop goes on to the remaining entries, and
    // all three files are removed.
    while (search.Find(win.c_str(), "*.*", 0x80C1) == 0)
        if (search.Delete(nullptr, 0) == 0)
            ++deleted;
    EXPECT_EQ(deleted, 3);
    struct stat status;
    EXPECT_EQ(stat((dir + "/Sub1").c_str(), &status), 0);
    EXPECT_NE(stat((dir + "/a.zel").c_str(), &status), 0);

    // Ending a search early.
    EXPECT_EQ(search.Find(win.c_str(), "*.*", 0x8081), 0);
    EXPECT_TRUE(search.IsSearching());
    // Find with a null folder and pattern stops a running search and returns 0.
    EXPECT_EQ(search.Find(nullptr, nullptr, 0), 0);
    EXPECT_FALSE(search.IsSearching());
}

TEST_F(ZFile, RefusesOverlongPaths)
{
    CZFile file;
    std::string longName = win + std::string(600, 'n');
    // A 600-character name is refused by Open.
    EXPECT_NE(file.Open(longName.c_str(), 0x10B), 0);
    // A 100-character pattern is refused as well, and no search is left running.
    EXPECT_NE(file.Find(win.c_str(), std::string(100, '*').c_str(), 0x8041), 0);
    EXPECT_FALSE(file.IsSearching());
    EXPECT_NE(file.Open(nullptr, CZFile::kRead | CZFile::kAsNamed), 0); // nothing named, no search running
}

// Packed data's names resolve as they are written, never through the file system: every way of
// naming a file inside the data folder gives the one name, "/" between its parts; a name that
// leads out of the folder gives none.
TEST(DataFolderName, TakesOutDotsAndFolderPairsAndRefusesWhatLeadsOut)
{
    char out[CZFile::kPathSize];
    for (const mgtest::DataFolderNameCase& row : mgtest::kDataFolderNames) {
        // Each shared row spells the same inner name a different way. Every row marked inside must
        // resolve to d/x.zel, with forward slashes.
        const std::string name = mgtest::DataFolderNameOf(row, "d\\x.zel");
        EXPECT_EQ(CZFile::DataFolderName(out, sizeof out, name.c_str()), row.inside) << name;
        if (row.inside) {
            EXPECT_STREQ(out, "d/x.zel") << name;
        }
    }
    const struct {
        const char* name;
        const char* resolved; // null: refused
    } cases[] = {
        {"a/b/../c/./x.zel", "a/c/x.zel"},
        {"a/..", ""},
        {"a/b/", "a/b/"}, // a folder stays a folder
        {"a/./", "a/"},
        {"...", "..."},
        {"a/../..", nullptr},
        {"a/b/../../../x.zel", nullptr},
        {"..", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* shown = c.name ? c.name : "(null)";
        // The return value alone says whether the name resolved; out is checked only when it did.
        ASSERT_EQ(CZFile::DataFolderName(out, sizeof out, c.name), c.resolved != nullptr) << shown;
        if (c.resolved) {
            EXPECT_STREQ(out, c.resolved) << shown;
        }
    }
    // The room counts what the name resolves to, its terminator included.
    char small[4];
    // "abcd" needs five bytes with its terminator, one more than small holds.
    EXPECT_FALSE(CZFile::DataFolderName(small, sizeof small, "abcd"));
    // This fits because only the resolved "abc" is counted, four bytes with its terminator, not
    // the 13-character input.
    EXPECT_TRUE(CZFile::DataFolderName(small, sizeof small, "longer/../abc"));
    EXPECT_STREQ(small, "abc");

    char base[CZFile::kPathSize];
    // base is the data folder path, and DataFolderPath appends the resolved name to it; both
    // separators are accepted inside the name.
    CZFile::GetPath(base, CZFile::kInDataFolder);
    ASSERT_TRUE(CZFile::DataFolderPath(out, "sub\\..\\d/./x.zel"));
    EXPECT_EQ(std::string(out), std::string(base) + "d/x.zel");
    // "sub/../.." climbs above the data folder, so no path is produced.
    EXPECT_FALSE(CZFile::DataFolderPath(out, "sub/../../x.zel"));
}

TEST(FileStuff, SplitsPaths)
{
    EXPECT_STREQ(CFileStuff::FindBaseName("C:\\game\\art\\tree.lwo"), "tree");
    EXPECT_STREQ(CFileStuff::FindExtention("C:\\game\\art\\tree.lwo"), ".lwo");
    EXPECT_STREQ(CFileStuff::FindPath("C:\\game\\art\\tree.lwo"), "C:\\game\\art\\");
    EXPECT_STREQ(CFileStuff::FindPathName("C:\\game\\art\\tree.lwo"), "C:\\game\\art\\tree");
    // The drive is dropped, and the path and the name are joined with an extra backslash, as the
    // expected string shows.
    EXPECT_STREQ(CFileStuff::FindBasePathAndName("C:\\game\\tree.lwo"), "\\game\\\\tree");
    EXPECT_STREQ(CFileStuff::FindBasePathAndName("tree.lwo"), "tree");
    EXPECT_STREQ(CFileStuff::BuildPath("tree", ".lwo", "D:\\art\\"), "D:\\art\\tree.lwo");
    // A name that already carries a path is returned unchanged; the default extension and folder
    // are not applied.
    EXPECT_STREQ(CFileStuff::BuildPath("C:\\x\\tree.bmp", ".lwo", "D:\\art\\"), "C:\\x\\tree.bmp");
    // A relative path in the name also keeps the default folder out, but the missing extension is
    // still added.
    EXPECT_STREQ(CFileStuff::BuildPath("sub\\tree", ".lwo", "art\\"), "sub\\tree.lwo");
    std::string longPath(1000, 'p');
    // Results are capped at 255 characters, so a 1000-character path gives a name cut to 255.
    EXPECT_EQ(std::string(CFileStuff::FindPathName(longPath.c_str())).size(), 255u);
}

} // namespace
