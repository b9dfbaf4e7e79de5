/*
 * Tests a compatibility layer that lets Windows-style file calls work on a POSIX file system. It
 * covers the mapping of drive-prefixed, backslash, case-blind paths onto real names, `_findfirst`
 * enumeration, `_mkdir`, `_splitpath`, case-blind string compares and the module path. Each test
 * gets its own scratch folder from the fixture. `Win` turns a scratch-relative path into a drive
 * path that `Map` or the find calls then resolve against the files on disk.
 */
#include <direct.h>
#include <io.h>
#include <mg_win32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SetUp and TearDown run around every test, so the renames and removals one test makes never reach
// another.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        char scratch[] = "/tmp/mg_win32_XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
        // The mixed-case names Master.ZEL and README let the tests tell the spelling on disk apart
        // from the spelling asked for.
        ASSERT_EQ(std::system(("mkdir -p " + dir + "/Data/Sub && touch " + dir + "/Data/Master.ZEL " + dir +
                               "/Data/notes.txt " + dir + "/Data/README")
                                  .c_str()),
                  0);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    // For example, with dir "/tmp/mg_win32_ab12", the path "\\Data" becomes
    // "C:\\tmp\\mg_win32_ab12\\Data": the replace also turns the scratch folder's own slashes into
    // backslashes.
    std::string Win(const std::string& path) const
    {
        std::string w = "C:" + dir + path;
        std::replace(w.begin(), w.end(), '/', '\\');
        return w;
    }
    // A negative result from MgMapPath fails the current test, but the text is still returned for
    // comparison.
    std::string Map(const std::string& path) const
    {
        char out[1024];
        EXPECT_GE(MgMapPath(path.c_str(), out, sizeof out), 0);
        return out;
    }
    // Folders get a trailing slash and the names are sorted, so the results do not depend on
    // listing order. A handle of -1, meaning no match or no such folder, gives an empty list.
    std::vector<std::string> FindAll(const std::string& spec) const
    {
        std::vector<std::string> names;
        _finddata_t data;
        intptr_t handle = _findfirst(spec.c_str(), &data);
        if (handle == -1)
            return names;
        // This is a do-while because `_findfirst` has already filled `data` with the first match.
        do
            names.push_back(data.name + std::string((data.attrib & _A_SUBDIR) ? "/" : ""));
        while (_findnext(handle, &data) == 0);
        _findclose(handle);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir;
};

TEST_F(Win32Files, MapsSeparatorsDrivesAndCase)
{
    EXPECT_EQ(Map(Win("\\Data\\Master.ZEL")), dir + "/Data/Master.ZEL");
    EXPECT_EQ(Map(Win("\\DATA\\master.zel")), dir + "/Data/Master.ZEL");
    EXPECT_EQ(Map(Win("\\data\\sub\\")), dir + "/Data/Sub/");
    // Missing components keep the spelling asked for, so new files are made as named.
    EXPECT_EQ(Map(Win("\\data\\New\\File.dat")), dir + "/Data/New/File.dat");
    // With no drive, only the separators change, and ".." is kept as written.
    EXPECT_EQ(Map("zel\\..\\Profiles"), "zel/../Profiles");
    char tiny[8];
    // An 8-byte buffer cannot hold the mapped path, so the call reports -1.
    EXPECT_EQ(MgMapPath(Win("\\Data").c_str(), tiny, sizeof tiny), -1);
}

// Names in another case are answered from a listing kept after the first lookup: every change
// made since, by this process or any other, by creating, renaming or removing, and a folder put
// in another's place, must show in the next answer as a fresh reading of the folder would give
// it; of two entries that differ only in case, the one a reading of the folder gives first.
TEST_F(Win32Files, CaseBlindLookupsFollowEveryChangeToTheFolder)
{
    const std::string data = dir + "/Data/";
    auto touch = [&](const char* name) { fclose(fopen((data + name).c_str(), "w")); };
    // Scans the whole folder in readdir order and keeps the first case-blind match, which is the
    // answer expected when two entries differ only in case.
    auto firstReadMatching = [&](const char* name) {
        DIR* folder = opendir(data.c_str());
        std::string first;
        while (dirent* entry = readdir(folder))
            if (first.empty() && strcasecmp(entry->d_name, name) == 0)
                first = entry->d_name;
        closedir(folder);
        return first;
    };
    EXPECT_EQ(Map(data + "master.zel"), data + "Master.ZEL");
    EXPECT_EQ(Map(data + "new.txt"), data + "new.txt");
    touch("New.TXT");
    EXPECT_EQ(Map(data + "new.txt"), data + "New.TXT");
    ASSERT_EQ(std::system(("mv " + data + "Master.ZEL " + data + "Other.zel").c_str()), 0);
    // After the rename the old name no longer exists, so the spelling asked for is kept.
    EXPECT_EQ(Map(data + "master.zel"), data + "master.zel");
    EXPECT_EQ(Map(data + "OTHER.ZEL"), data + "Other.zel");
    ASSERT_EQ(unlink((data + "New.TXT").c_str()), 0);
    EXPECT_EQ(Map(data + "new.txt"), data + "new.txt");
    touch("twin.dat");
    touch("TWIN.DAT");
    EXPECT_EQ(Map(data + "Twin.Dat"), data + firstReadMatching("twin.dat"));
    ASSERT_EQ(unlink((data + "twin.dat").c_str()), 0);
    EXPECT_EQ(Map(data + "Twin.Dat"), data + "TWIN.DAT");
    // Another folder under the same name.
    ASSERT_EQ(
        std::system(
            ("mv " + dir + "/Data " + dir + "/Old && mkdir " + dir + "/Data && touch " + data + "Master.zel").c_str()),
        0);
    // The new Data folder must be read afresh, so its own entries replace those remembered from
    // the old one.
    EXPECT_EQ(Map(data + "MASTER.ZEL"), data + "Master.zel");
    EXPECT_EQ(Map(data + "other.zel"), data + "other.zel");
    EXPECT_EQ(Map(dir + "/old/other.ZEL"), dir + "/Old/Other.zel");
}

TEST_F(Win32Files, FindMatchesCaseBlindAndSkipsDotEntries)
{
    EXPECT_EQ(FindAll(Win("\\data\\*.zel")), (std::vector<std::string>{"Master.ZEL"}));
    // Sorting puts uppercase letters before lowercase ones, so "Sub/" comes before "notes.txt".
    // Dot entries never appear.
    EXPECT_EQ(FindAll(Win("\\Data\\*.*")), (std::vector<std::string>{"Master.ZEL", "README", "Sub/", "notes.txt"}));
    EXPECT_EQ(FindAll(Win("\\Data\\readme")), (std::vector<std::string>{"README"}));
    EXPECT_TRUE(FindAll(Win("\\Data\\*.wav")).empty());
    EXPECT_TRUE(FindAll(Win("\\Missing\\*.*")).empty());
    // A handle of -1 is refused by both calls.
    EXPECT_EQ(_findnext(-1, nullptr), -1);
    EXPECT_EQ(_findclose(-1), -1);
}

TEST_F(Win32Files, MakesOneFolderLevel)
{
    EXPECT_EQ(_mkdir(Win("\\data\\Made").c_str()), 0);
    EXPECT_EQ(access((dir + "/Data/Made").c_str(), F_OK), 0);
    // Only the last level is made: the missing "No" makes the call fail.
    EXPECT_EQ(_mkdir(Win("\\data\\No\\Deeper").c_str()), -1);
}

TEST(Win32Crt, SplitPathAndCaseBlindCompare)
{
    struct Case {
        const char *path, *drive, *dir, *fname, *ext;
    };
    // The extension starts at the last dot, and a leading-dot name is all extension. The dir part
    // keeps its trailing separator, whether slash or backslash.
    const Case cases[] = {
        {"C:\\game\\art\\tree.lwo", "C:", "\\game\\art\\", "tree", ".lwo"},
        {"tree", "", "", "tree", ""},
        {"a/b.c/file", "", "a/b.c/", "file", ""},
        {"x.tar.gz", "", "", "x.tar", ".gz"},
        {"dir\\", "", "dir\\", "", ""},
        {".hidden", "", "", "", ".hidden"},
    };
    for (const Case& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char fname[_MAX_FNAME];
    // Null outputs are skipped, and the 1000-character name is cut to `_MAX_FNAME - 1` characters
    // plus the terminator.
    _splitpath(std::string(1000, 'n').c_str(), nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(std::string(fname).size(), static_cast<size_t>(_MAX_FNAME - 1));
    EXPECT_EQ(_stricmp("Master.ZEL", "master.zel"), 0);
    EXPECT_LT(_stricmp("a", "B"), 0);
    EXPECT_EQ(_strnicmp("PCX one", "pcx two", 3), 0);

    char module[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    EXPECT_GT(length, 0u);
    // The module path is reported in Windows form, starting with a backslash.
    EXPECT_EQ(module[0], '\\');
    EXPECT_NE(std::string(module).find("\\bin\\win32_tests"), std::string::npos) << module;
}

} // namespace
