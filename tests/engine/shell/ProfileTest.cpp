// The profile manager's card: targets, formatting, profile folders, slot files and their
// listing, checked on the files it leaves in the profile folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../support/OverridePowers.h"
#include "SaveTestSupport.h"
#include "core/names/CCRC32.h"
#include "engine/shell/CProfile.h"

namespace {

// What a call prints, through a pipe: a captured file would itself meet the full card's limit.
std::string Said(const std::function<int()>& call, int& result)
{
    fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0)
        return "(no pipe)";
    const int kept = dup(1);
    dup2(ends[1], 1);
    close(ends[1]);
    result = call();
    fflush(stdout);
    dup2(kept, 1);
    close(kept);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    return text;
}

// Every call of the profile manager that reports success or failure, on the profile "Test".
struct Call {
    const char* name;
    std::function<int(CProfile*)> run;
};
const Call kCalls[] = {
    {"SetTarget", [](CProfile* p) { return p->SetTarget(0); }},
    {"PrepTarget", [](CProfile* p) { return p->PrepTarget(0); }},
    {"CreateProfile", [](CProfile* p) { return p->CreateProfile("New"); }},
    {"LoadProfile", [](CProfile* p) { return p->LoadProfile(0); }},
    {"SaveProfile", [](CProfile* p) { return p->SaveProfile(); }},
    {"DeleteProfile", [](CProfile* p) { return p->DeleteProfile(0); }},
    {"SaveGame", [](CProfile* p) { return p->SaveGame(nullptr, "Saved", 1, 0); }},
    {"DeleteGame", [](CProfile* p) { return p->DeleteGame(2); }},
};

const Call& CallNamed(const std::string& name)
{
    for (const Call& call : kCalls)
        if (name == call.name)
            return call;
    abort();
}

class ProfileCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = CProfile::pThe;
        profile->SetGameData(block, sizeof block, 7, 4);
        profile->ProfileName(-1);
        profile->GameName(-1);
    }

    void Format()
    {
        ASSERT_EQ(profile->SetTarget(0), 0);
        ASSERT_EQ(profile->PrepTarget(0), 0);
    }

    std::string Folder(const char* name)
    {
        char folder[16];
        snprintf(folder, sizeof folder, "/%08lX", CCRC32::GetCRC(name));
        return ProfileRoot() + folder;
    }

    // A slot file of 512,000 bytes whose header names the save, its profile and the version.
    std::string SlotFile(const char* save, const char* profileName, DWORD version)
    {
        CProfileDef header;
        memset(&header, 0, sizeof header);
        strcpy(header.Name, save);
        header.NameKey = CCRC32::GetCRC(profileName);
        header.Version = version;
        header.BlockSize = sizeof block;
        std::string bytes(512000, '\0');
        memcpy(&bytes[0], &header, sizeof header);
        return bytes;
    }

    static CProfileDef HeaderOf(const std::string& bytes)
    {
        CProfileDef header;
        memset(&header, 0, sizeof header);
        memcpy(&header, bytes.data(), bytes.size() < sizeof header ? bytes.size() : sizeof header);
        return header;
    }

    ProfileFolderLock lock;
    CProfile* profile = nullptr;
    int block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(ProfileCard, WithoutTheProfileFolderThereIsNoCard)
{
    std::filesystem::remove_all(ProfileRoot());
    int status = 0;
    EXPECT_EQ(profile->TargetCount(), 0);
    EXPECT_STREQ(profile->DescribeTarget(0, status), "Invalid Device");
    EXPECT_EQ(status, -2);
    EXPECT_EQ(profile->SetTarget(0), 1);
    EXPECT_EQ(profile->GetTarget(), -1);
    EXPECT_EQ(profile->ProfileName(0), nullptr);
    // Every call fails, and says where the card was looked for.
    for (const Call& call : kCalls) {
        int result = 0;
        const std::string said = Said([&] { return call.run(profile); }, result);
        EXPECT_EQ(result, 1) << call.name;
        EXPECT_EQ(said,
                  std::string(call.name) + ": there is no card: the folder " + ProfileRoot() + "/ does not exist\n");
    }
    EXPECT_FALSE(std::filesystem::exists(ProfileRoot()));
}

TEST_F(ProfileCard, FormattingWritesTheMarkFile)
{
    int status = 0;
    EXPECT_STREQ(profile->DescribeTarget(0, status),
                 "Virtual Memory Card (8MB) (Windows PC)\nUNFORMATTED in MEMORY CARD slot 1");
    EXPECT_EQ(status, -1);
    Format();
    EXPECT_EQ(ReadFileBytes(ProfileRoot() + "/Format.txt"), "This");
    EXPECT_STREQ(profile->DescribeTarget(0, status), "Virtual Memory Card (8MB) (Windows PC)\nMEMORY CARD slot 1");
    EXPECT_EQ(status, 1000);
    EXPECT_EQ(profile->PrepTarget(0), 1); // already formatted
    EXPECT_STREQ(profile->DescribeTarget(1, status), "Invalid Device");
}

TEST_F(ProfileCard, NewProfileHasItsFileAndFourEmptySlots)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Test"), 0);
    const std::string file = ReadFileBytes(Folder("Test") + "/Profile.dat");
    ASSERT_EQ(file.size(), 416u + sizeof block);
    const CProfileDef header = HeaderOf(file);
    EXPECT_STREQ(header.Name, "Test");
    EXPECT_EQ(std::string(header.Folder), Folder("Test").substr(ProfileRoot().size() + 1));
    EXPECT_EQ(header.NameKey, CCRC32::GetCRC("Test"));
    EXPECT_EQ(header.Version, 7u);
    EXPECT_EQ(header.Unused[0], -1);
    EXPECT_EQ(header.Unused[1], -1);
    EXPECT_EQ(header.BlockSize, sizeof block);
    EXPECT_EQ(memcmp(file.data() + 416, block, sizeof block), 0);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(ReadFileBytes(SlotPath("Test", slot)), std::string(512000, '\0')) << slot;
    EXPECT_FALSE(std::filesystem::exists(SlotPath("Test", 4)));
    EXPECT_STREQ(profile->ProfileName(0), "Test");
    EXPECT_TRUE(profile->ProfileExists("Test"));
    EXPECT_FALSE(profile->ProfileExists("test"));
    EXPECT_STREQ(profile->GameName(0), "");
    EXPECT_EQ(profile->GameName(4), nullptr);
}

TEST_F(ProfileCard, ProfilesOfAnotherVersionOrBlockSizeAreNotListed)
{
    Format();
    profile->SetGameData(block, sizeof block, 6, 4);
    ASSERT_EQ(profile->CreateProfile("Older"), 0);
    profile->SetGameData(block, 16, 7, 4);
    ASSERT_EQ(profile->CreateProfile("Smaller"), 0);
    profile->SetGameData(block, sizeof block, 7, 4);
    ASSERT_EQ(profile->CreateProfile("Current"), 0);
    EXPECT_STREQ(profile->ProfileName(0), "Current");
    EXPECT_EQ(profile->ProfileName(1), nullptr);
}

TEST_F(ProfileCard, SlotsThatDoNotMatchTheProfileAreDamaged)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Test"), 0);
    WriteFileBytes(SlotPath("Test", 1), SlotFile("Somebody else's", "Other", 7));
    WriteFileBytes(SlotPath("Test", 2), SlotFile("Somebody else's", "Test", 0)); // never completed
    EXPECT_STREQ(profile->GameName(0), "");
    EXPECT_STREQ(profile->GameName(1), "DAMAGED SAVEGAME");
    EXPECT_STREQ(profile->GameName(2), "DAMAGED SAVEGAME");

    ASSERT_EQ(profile->DeleteGame(1), 0);
    EXPECT_EQ(ReadFileBytes(SlotPath("Test", 1)), std::string(512000, '\0'));
    EXPECT_STREQ(profile->GameName(1), "");
}

TEST_F(ProfileCard, LoadingAProfileRestoresItsBlockOnlyWhenWhole)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Test"), 0);
    block[3] = 44;
    ASSERT_EQ(profile->SaveProfile(), 0);
    block[3] = 0;
    ASSERT_EQ(profile->LoadProfile(0), 0);
    EXPECT_EQ(block[3], 44);
    EXPECT_STREQ(profile->CurrentName(), "Test");

    const std::string path = Folder("Test") + "/Profile.dat";
    WriteFileBytes(path, ReadFileBytes(path).substr(0, 416 + 8));
    block[3] = 0;
    EXPECT_EQ(profile->LoadProfile(0), 1);
    EXPECT_EQ(block[3], 0);
    EXPECT_STREQ(profile->CurrentName(), "");
}

TEST_F(ProfileCard, DeletingAProfileRemovesItsFolder)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Gone"), 0);
    ASSERT_EQ(profile->CreateProfile("Kept"), 0);
    int gone = profile->ProfileName(0) != nullptr && strcmp(profile->ProfileName(0), "Gone") == 0 ? 0 : 1;
    ASSERT_EQ(profile->DeleteProfile(gone), 0);
    EXPECT_FALSE(std::filesystem::exists(Folder("Gone")));
    EXPECT_TRUE(std::filesystem::exists(Folder("Kept")));
    EXPECT_STREQ(profile->CurrentName(), "");
    EXPECT_STREQ(profile->ProfileName(0), "Kept");
    EXPECT_EQ(profile->ProfileName(1), nullptr);
}

// Another name with the same name key: four bytes after a prefix steer the key to any value.
// Each byte's table entry is chosen from the top down, then the bytes that pick those entries
// are worked out from the prefix's key.
std::string SameKeyAs(const char* name)
{
    const unsigned long target = CCRC32::GetCRC(name);
    for (char tag = 'a'; tag <= 'z'; ++tag) {
        std::string other = std::string("Twin") + tag;
        unsigned long wanted = target;
        int index[4];
        for (int k = 3; k >= 0; --k) {
            index[k] = 0;
            while ((CRCTable[index[k]] >> 24) != (wanted >> 24))
                ++index[k];
            wanted = ((wanted ^ CRCTable[index[k]]) << 8) & 0xFFFFFFFFul;
        }
        unsigned long key = CCRC32::GetCRC(other.c_str());
        for (int k = 0; k < 4; ++k) {
            other += static_cast<char>((key ^ index[k]) & 0xFF);
            key = (key >> 8) ^ CRCTable[index[k]];
        }
        if (other.find('\0') == std::string::npos)
            return other;
    }
    return std::string();
}

// Making a profile never costs the saves of one already there: the same name typed again and
// another name of the same key are refused and their files left as they are; a profile whose
// file was lost is made again around its saves.
TEST_F(ProfileCard, MakingAProfileAgainKeepsItsSaves)
{
    const std::string twin = SameKeyAs("Test");
    ASSERT_FALSE(twin.empty());
    ASSERT_NE(twin, "Test");
    ASSERT_EQ(CCRC32::GetCRC(twin.c_str()), CCRC32::GetCRC("Test"));
    struct Case {
        const char* what;
        std::string again;
        unsigned long firstVersion;
        bool loseProfileFile;
        int result;
    };
    const Case cases[] = {
        {"the same name", "Test", 7, false, 1},
        {"another name of the same key", twin, 7, false, 1},
        {"a profile whose file was lost", "Test", 7, true, 0},
    };
    Format();
    const std::string save = SlotFile("Saved game", "Test", 7);
    for (const Case& c : cases) {
        profile->SetGameData(block, sizeof block, c.firstVersion, 4);
        ASSERT_EQ(profile->CreateProfile("Test"), 0) << c.what;
        WriteFileBytes(SlotPath("Test", 2), save);
        const std::string path = Folder("Test") + "/Profile.dat";
        const std::string before = ReadFileBytes(path);
        if (c.loseProfileFile)
            std::filesystem::remove(path);
        profile->SetGameData(block, sizeof block, 7, 4);
        const std::string current = profile->CurrentName();

        testing::internal::CaptureStdout();
        EXPECT_EQ(profile->CreateProfile(c.again.c_str()), c.result) << c.what;
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ReadFileBytes(SlotPath("Test", 2)), save) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(ReadFileBytes(path), before) << c.what;
            EXPECT_EQ(profile->CurrentName(), current) << c.what;
            EXPECT_NE(said.find("CreateProfile: a profile is kept in " + path + " already"), std::string::npos)
                << c.what << ": " << said;
        } else {
            EXPECT_STREQ(profile->GameName(2), "Saved game") << c.what;
            EXPECT_EQ(ReadFileBytes(SlotPath("Test", 0)), std::string(512000, '\0')) << c.what;
        }
        std::filesystem::remove_all(Folder("Test"));
    }
}

// A profile file is trusted only for the folder it was found in: one naming another profile's
// folder is damaged, and is neither listed, loaded nor deleted in the other's place.
TEST_F(ProfileCard, AProfileNamingAnotherFolderIsDamaged)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Victim"), 0);
    ASSERT_EQ(profile->CreateProfile("Evil"), 0);
    const std::string evil = Folder("Evil") + "/Profile.dat";
    std::string bytes = ReadFileBytes(evil);
    const std::string victimFolder = Folder("Victim").substr(Folder("Victim").rfind('/') + 1);
    bytes.replace(128, victimFolder.size() + 1, victimFolder.c_str(), victimFolder.size() + 1);
    WriteFileBytes(evil, bytes);

    profile->ProfileName(-1);
    EXPECT_STREQ(profile->ProfileName(0), "Victim");
    EXPECT_EQ(profile->ProfileName(1), nullptr);
    ASSERT_EQ(profile->DeleteProfile(0), 0);
    EXPECT_FALSE(std::filesystem::exists(Folder("Victim")));
    EXPECT_TRUE(std::filesystem::exists(evil));
}

// Saving a profile replaces its file whole: a new file takes the old one's place, and a save
// that cannot be completed leaves the old one as it was.
TEST_F(ProfileCard, SavingAProfileReplacesItsFileWhole)
{
    Format();
    ASSERT_EQ(profile->CreateProfile("Test"), 0);
    const std::string path = Folder("Test") + "/Profile.dat";
    struct stat first, second;
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    block[0] = 11;
    ASSERT_EQ(profile->SaveProfile(), 0);
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    EXPECT_NE(first.st_ino, second.st_ino);
    EXPECT_FALSE(std::filesystem::exists(path + ".NEW"));

    const std::string saved = ReadFileBytes(path);
    std::filesystem::create_directory(path + ".NEW"); // the partial file cannot be written
    block[0] = 22;
    EXPECT_EQ(profile->SaveProfile(), 1);
    EXPECT_EQ(ReadFileBytes(path), saved);
    std::filesystem::remove(path + ".NEW");
}

// A profile this game cannot use is neither listed nor loaded; making it again moves its
// folder aside with its saves, says where, and makes the profile anew, as often as it comes.
TEST_F(ProfileCard, AProfileThisGameCannotUseIsMadeAnewBesideItsOldFiles)
{
    struct Case {
        const char* what;
        unsigned long version;
        int blockSize;
        size_t cutTo; // the old profile file's length; 0 keeps it whole
        std::string fault;
    };
    const Case cases[] = {
        {"an earlier version's", 6, sizeof block, 0, "it was made by version 6 of the game, this is version 7"},
        {"another block size's", 7, 16, 0, "its profile block is 16 bytes, this game's is 32 bytes"},
        {"a damaged one", 7, sizeof block, 100, "its header cannot be read"},
    };
    Format();
    const std::string folder = Folder("Test");
    const std::string save = SlotFile("Old save", "Test", 6);
    int round = 0;
    for (const Case& c : cases) {
        profile->SetGameData(block, c.blockSize, c.version, 4);
        ASSERT_EQ(profile->CreateProfile("Test"), 0) << c.what;
        WriteFileBytes(SlotPath("Test", 2), save);
        if (c.cutTo != 0)
            WriteFileBytes(folder + "/Profile.dat", ReadFileBytes(folder + "/Profile.dat").substr(0, c.cutTo));
        const std::string old = ReadFileBytes(folder + "/Profile.dat");
        profile->SetGameData(block, sizeof block, 7, 4);
        EXPECT_EQ(profile->ProfileName(0), nullptr) << c.what;

        int result = 1;
        const std::string said = Said([&] { return profile->CreateProfile("Test"); }, result);
        EXPECT_EQ(result, 0) << c.what;
        const std::string aside = folder + (round == 0 ? ".OLD" : ".OLD" + std::to_string(round + 1));
        EXPECT_EQ(said, "CreateProfile: the profile in " + folder + "/Profile.dat cannot be used (" + c.fault +
                            "): it is made anew, and its old files are kept in " + aside + "\n")
            << c.what;
        EXPECT_EQ(ReadFileBytes(aside + "/Profile.dat"), old) << c.what;
        EXPECT_EQ(ReadFileBytes(aside + "/2.SAV"), save) << c.what;
        EXPECT_EQ(ReadFileBytes(SlotPath("Test", 2)), std::string(512000, '\0')) << c.what;
        EXPECT_STREQ(profile->ProfileName(0), "Test") << c.what;
        EXPECT_EQ(profile->ProfileName(1), nullptr) << c.what;
        EXPECT_EQ(profile->LoadProfile(0), 0) << c.what;
        std::filesystem::remove_all(folder);
        ++round;
    }
}

// The card's files and folders, each file by its size and hash.
std::map<std::string, std::string> CardContents()
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProfileRoot())) {
        std::string bytes(entry.is_directory() ? 0 : entry.file_size(), '\0');
        std::ifstream(entry.path(), std::ios::binary).read(&bytes[0], std::streamsize(bytes.size()));
        contents[entry.path().string()] = entry.is_directory() ? "folder"
                                                               : std::to_string(bytes.size()) + " bytes, hash " +
                                                                     std::to_string(std::hash<std::string>()(bytes));
    }
    return contents;
}

// A card that refuses what a call writes: read-only (the test gives up the powers that write
// anywhere, or takes the card's write permission away), full (no file may grow past a few
// bytes) or with room for a profile's file but no slot.
struct Cause {
    const char* what;
    int error;
    std::function<void()> apply;
    std::function<void()> undo;
};

// Without the powers to write anywhere, files and folders alike must refuse the owner.
void SetCardWritable(bool writable)
{
    std::filesystem::path root = ProfileRoot();
    chmod(root.c_str(), writable ? 0755 : 0555);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        chmod(entry.path().c_str(), entry.is_directory() ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444));
}

rlimit g_KeptFileLimit;

Cause FileLimit(const char* what, rlim_t bytes)
{
    return {what, EFBIG,
            [bytes] {
                signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &g_KeptFileLimit);
                const rlimit small = {bytes, g_KeptFileLimit.rlim_max};
                setrlimit(RLIMIT_FSIZE, &small);
            },
            [] {
                setrlimit(RLIMIT_FSIZE, &g_KeptFileLimit);
                signal(SIGXFSZ, SIG_DFL);
            }};
}

// A read-only card refuses root too: the powers that override permissions are dropped while the
// card is read-only.
std::unique_ptr<mgtest::WithoutOverridePowers> g_AsPlayer;

const Cause kReadOnly = {"read-only card", EACCES,
                         [] {
                             SetCardWritable(false);
                             g_AsPlayer = std::make_unique<mgtest::WithoutOverridePowers>();
                         },
                         [] {
                             g_AsPlayer.reset();
                             SetCardWritable(true);
                         }};

// Every call that writes, on each card that refuses it: the call fails, one line names the
// file and the system's reason, and the card holds what it held (a slot being emptied excepted:
// emptying it was asked for). A profile that could not be made can be made once there is room.
TEST_F(ProfileCard, FailingCallsSayWhichFileAndWhyAndLeaveNothingBehind)
{
    const Cause full = FileLimit("full card", 0);
    const Cause roomForAProfile = FileLimit("card with room for a profile's file only", 4096);
    const std::string test = Folder("Test").substr(ProfileRoot().size() + 1);
    const std::string fresh = Folder("New").substr(ProfileRoot().size() + 1);
    struct Row {
        const char* call;
        const Cause& cause;
        std::string file; // under the card's folder
        bool keepsCard;
    };
    const Row rows[] = {
        {"PrepTarget", kReadOnly, "Format.txt", true},
        {"PrepTarget", full, "Format.txt", true},
        {"CreateProfile", kReadOnly, fresh, true},
        {"CreateProfile", full, fresh + "/0.SAV", true},
        {"CreateProfile", roomForAProfile, fresh + "/0.SAV", true},
        {"SaveProfile", kReadOnly, test + "/Profile.dat.NEW", true},
        {"SaveProfile", full, test + "/Profile.dat.NEW", true},
        {"SaveGame", kReadOnly, test + "/Profile.dat.NEW", true},
        {"SaveGame", full, test + "/Profile.dat.NEW", true},
        {"SaveGame", roomForAProfile, test + "/1.SAV.NEW", true},
        {"DeleteGame", kReadOnly, test + "/2.SAV", true},
        {"DeleteGame", full, test + "/2.SAV", false},
        {"DeleteProfile", kReadOnly, test + "/", true},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.call) + " on a " + row.cause.what;
        std::filesystem::remove_all(ProfileRoot());
        std::filesystem::create_directories(ProfileRoot());
        Format();
        ASSERT_EQ(profile->CreateProfile("Test"), 0);
        WriteFileBytes(SlotPath("Test", 1), SlotFile("Kept", "Test", 7));
        if (std::string(row.call) == "PrepTarget")
            std::filesystem::remove(ProfileRoot() + "/Format.txt");
        const auto before = CardContents();

        int result = 0;
        row.cause.apply();
        const std::string said = Said([&] { return CallNamed(row.call).run(profile); }, result);
        row.cause.undo();
        EXPECT_EQ(result, 1) << what;
        EXPECT_EQ(said.rfind(std::string(row.call) + ": ", 0), 0u) << what << ": " << said;
        EXPECT_NE(said.find(": " + ProfileRoot() + "/" + row.file), std::string::npos) << what << ": " << said;
        EXPECT_NE(said.find(std::string(" (") + strerror(row.cause.error) + ")\n"), std::string::npos)
            << what << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << what << ": " << said;
        EXPECT_TRUE(!row.keepsCard || CardContents() == before) << what;
        EXPECT_STREQ(profile->ProfileName(0), "Test") << what;
        EXPECT_EQ(profile->ProfileName(1), nullptr) << what;
        if (std::string(row.call) == "CreateProfile") {
            EXPECT_EQ(profile->CreateProfile("New"), 0) << what;
        }
    }
}

} // namespace
