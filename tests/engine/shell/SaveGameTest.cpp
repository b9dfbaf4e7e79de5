// Profiles and saved games driven the way a host drives them: the shell runs its main loop
// over a level of the fixture data, and the profile manager writes real slot files that an
// independent reader checks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "../../support/RunCommand.h"
#include "SaveTestSupport.h"
#include "ShellLoopTest.h"
#include "core/names/CCRC32.h"
#include "core/file/CZFile.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/shell/CProfile.h"
#include "engine/shell/CShell.h"
#include "engine/devices/CSoundDefinition.h"

namespace {

struct GameBlock {
    int Progress[8];
};
const unsigned long kVersion = 7;

std::string RunPython(const std::string& script, const std::string& argument)
{
    const std::string command =
        std::string(MG_PYTHON) + " " + MG_TESTS_DIR + "/engine/shell/" + script + " '" + argument + "'";
    return mgtest::RunCommand(command).output;
}

// A name key as the engine's lines print it.
std::string KeyText(const char* name)
{
    char text[16];
    snprintf(text, sizeof text, "%08lX", CCRC32::GetCRC(name));
    return text;
}

// The slot saved again from the level's objects while Alpha's pointer members hold what change
// gives them: its checksum holds, as a damaged save's or another game's may.
std::string SavedWith(const std::string& slot, const std::function<void(GSaveProbe&)>& change)
{
    GSaveProbe& alpha = *static_cast<GSaveProbe*>(FindLabel("Alpha"));
    CZelProbe* const symbol = alpha.pSymbol;
    GSaveProbe* const saveFriend = alpha.pFriend;
    change(alpha);
    const std::string bytes = Resaved(slot, "savelevel.zel");
    alpha.pSymbol = symbol;
    alpha.pFriend = saveFriend;
    return bytes;
}

// What the engine's symbol of the label holds.
template <class T> T* SymbolValue(const char* label)
{
    return static_cast<T*>(CZelFixupManager::GetAddress(CCRC32::GetCRC(label)));
}

// The class flags of the first registration a page of the documentation shows.
DWORD FlagsOnPage(const char* page)
{
    std::ifstream file(std::string(MG_TESTS_DIR) + "/../docs/" + page);
    std::stringstream text;
    text << file.rdbuf();
    const std::string contents = text.str();
    std::smatch found;
    if (!std::regex_search(contents, found, std::regex("IMPLEMENT_GOBJECT\\(\\w+, (0x[0-9A-Fa-f]+)\\)")))
        return 0;
    return static_cast<DWORD>(std::stoul(found[1].str(), nullptr, 16));
}

class HostSession : public ShellLoopTest {
protected:
    void SetUp() override
    {
        ShellLoopTest::SetUp();
        CProfile::pThe->SetGameData(&block, sizeof block, kVersion, 4);
        CShell::SetNextLevel("savelevel.zel");
    }

    // A formatted card with the profile "Test".
    void MakeProfile()
    {
        ASSERT_EQ(CProfile::pThe->SetTarget(0), 0);
        ASSERT_EQ(CProfile::pThe->PrepTarget(0), 0);
        ASSERT_EQ(CProfile::pThe->CreateProfile("Test"), 0);
    }

    // Gives the level's objects state that only a save can carry back.
    static void Decorate()
    {
        GSaveProbe* alpha = static_cast<GSaveProbe*>(FindLabel("Alpha"));
        GSaveProbe* beta = static_cast<GSaveProbe*>(FindLabel("Beta"));
        // Objects refer to their own children and to objects saved before and after them.
        beta->pFriend = alpha;
        beta->pList[1] = alpha;
        alpha->pFriend = beta;
        alpha->pList[0] = alpha->pChild;
        alpha->pList[2] = beta;
        alpha->Odd[4] = true;
        alpha->Extra = 1234;
        beta->Bits = 0xDEADBEEF;
        GObject::Create(GUnsavedChild::ClassId, HGOBJECT(0), nullptr)->SetParent(alpha);
        GObject* gamma = GObject::Create(GSaveProbe::ClassId, HGOBJECT(0), nullptr);
        gamma->SetLabel(CCRC32::GetCRC("Gamma"));
    }

    static void Disturb()
    {
        GSaveProbe* alpha = static_cast<GSaveProbe*>(FindLabel("Alpha"));
        alpha->Count = 99;
        alpha->Speed = -1;
        alpha->Flag = false;
        alpha->Table[1] = 0;
        alpha->pSymbol = nullptr;
        alpha->pFriend = nullptr;
        alpha->Extra = 0;
        static_cast<GSaveChild*>(alpha->pChild)->Count = 0;
        FindLabel("Beta")->Destroy();
        GObject::Create(GSaveProbe::ClassId, HGOBJECT(0), nullptr);
    }

    ProfileFolderLock lock;
    GameBlock block = {{1, 2, 3, 4, 5, 6, 7, 8}};
};

TEST_F(HostSession, SavedTreeComesBackFromSlotZero)
{
    std::string saved, restored, slotCheck;
    bool saveFailed = true;
    RunLoop(6, [&](int t) {
        if (t == 2) {
            MakeProfile();
            Decorate();
            saved = DumpSavedTree();
            saveFailed = shell->SaveGame(nullptr, "First save", 0, 0);
            Disturb();
            EXPECT_NE(DumpSavedTree(), saved);
            shell->LoadGame(0);
        }
        if (t == 4)
            restored = DumpSavedTree();
    });
    EXPECT_FALSE(saveFailed);
    EXPECT_EQ(restored, saved);
    EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0);
    EXPECT_STREQ(CShell::GetCurrentLevel(), "savelevel.zel");
    // The object that was not written stays away; the extra data came back.
    EXPECT_EQ(restored.find("GUnsavedChild"), std::string::npos);
    EXPECT_EQ(static_cast<GSaveProbe*>(FindLabel("Alpha"))->Extra, 1234);
    EXPECT_NE(saved.find("pFriend = obj:"), std::string::npos);
    EXPECT_NE(saved.find("pSymbol = sym:"), std::string::npos);

    const std::string slot = SlotPath("Test", 0);
    EXPECT_EQ(std::filesystem::file_size(slot), 512000u);
    const std::string json = RunPython("savecheck.py", slot);
    EXPECT_NE(json.find("\"size\": 512000"), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"First save\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"version\": 7"), std::string::npos) << json;
    EXPECT_NE(json.find("\"unused\": [-1, -1]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"padding_zero\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"level\": \"savelevel.zel\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"times_equal\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ends_well\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"stored_bytes_match\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"checksum_matches\": true"), std::string::npos) << json;
    // Alpha and its child (player 0), Gamma (after the level's scenery and the unsaved child),
    // Beta (player 2).
    const std::string handles = "\"handles\": [1, 2, 5, 13107]";
    EXPECT_NE(json.find(handles), std::string::npos) << json;
}

// A saved class's void pointer member that states no rule, set by a converted script to a
// texture, a text and a record of the level (void/voidlevel.zel), holds each as the level loads
// and again once a save of it is loaded, after the members were cleared.
TEST_F(HostSession, AVoidPointerMemberKeepsWhatTheScriptGaveItThroughASave)
{
    CShell::SetNextLevel("void/voidlevel.zel");
    const struct {
        const char* object;
        const char* label;
    } members[] = {{"VoidOnTexture", "VoidTexture"}, {"VoidOnText", "VoidText"}, {"VoidOnRecord", "VoidRecord"}};
    const auto held = [&](const char* when) {
        for (const auto& m : members) {
            GSaveProbe* probe = static_cast<GSaveProbe*>(FindLabel(m.object));
            ASSERT_NE(probe, nullptr) << m.object << " " << when;
            EXPECT_NE(probe->pAny, nullptr) << m.object << " " << when;
            EXPECT_EQ(probe->pAny, SymbolValue<void>(m.label)) << m.object << " " << when;
        }
    };
    std::string saved, restored;
    bool saveFailed = true;
    RunLoop(6, [&](int t) {
        if (t == 2) {
            held("as the level loads");
            MakeProfile();
            saved = DumpSavedTree();
            saveFailed = shell->SaveGame(nullptr, "Void", 0, 0);
            for (const auto& m : members)
                static_cast<GSaveProbe*>(FindLabel(m.object))->pAny = nullptr;
            shell->LoadGame(0);
        }
        if (t == 4) {
            held("once the save is loaded");
            restored = DumpSavedTree();
        }
    });
    EXPECT_FALSE(saveFailed);
    EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0);
    EXPECT_STREQ(CShell::GetCurrentLevel(), "void/voidlevel.zel");
    EXPECT_EQ(restored, saved);
}

// A kind of value a pointer member may take, in the level void/kinds.zel, as the game's code
// finds it there; and whether a save can name it (a symbol holds it, or an object lives at it).
struct ValueKind {
    const char* Name;
    std::function<void*()> Value;
    bool Object; // a game object, which an object rule judges
    bool ComesBack;
};

const ValueKind kValueKinds[] = {
    {"object", [] { return static_cast<void*>(FindLabel("KindsTarget")); }, true, true},
    {"texture", [] { return SymbolValue<void>("KindTexture"); }, false, true},
    {"mesh", [] { return SymbolValue<void>("KindMesh"); }, false, true},
    // The converter keeps a sound's record without a label: the engine finds it by its id.
    {"sound", [] { return static_cast<void*>(CSoundDefinition::Find(CCRC32::GetCRC("KindSound"))); }, false, false},
    {"parameter block", [] { return SymbolValue<void>("KindParams"); }, false, true},
    {"text", [] { return SymbolValue<void>("KindText"); }, false, true},
    {"record", [] { return SymbolValue<void>("KindRecord"); }, false, true},
    // Bytes inside the text: no label names them.
    {"plain bytes", [] { return static_cast<void*>(SymbolValue<char>("KindText") + 1); }, false, false},
    // A record of another file, the master file, which stays loaded.
    {"master file's record", [] { return SymbolValue<void>("MasterThing"); }, false, true},
};

// The record, which kindsagain.zel, the level converted again, exports under another label.
const ValueKind* const kRelabelled = &kValueKinds[6];

// One object of the game's own saved class per member and kind of value the member's rule takes.
struct KindRow {
    const EditableInfo* Member;
    const ValueKind* Kind;
    std::string Label;
    void*& Field() const
    {
        return *reinterpret_cast<void**>(reinterpret_cast<BYTE*>(FindLabel(Label.c_str())) + Member->Place);
    }
};

// The rows, made from the member rules of GSaveKinds: each pointer member with each kind of value
// (its value in the level as loaded) that its rule takes, the void pointer with every kind.
std::vector<KindRow> KindRows()
{
    std::vector<KindRow> rows;
    const ClassTypeEntry* entry = GObject::FindClassEntry(GSaveKinds::ClassId);
    for (const EditableInfo* info = entry->pEditable; info->Crc != 0 || info->Place != 0; ++info) {
        if (info->Type != EDITABLE_POINTER)
            continue;
        for (const ValueKind& kind : kValueKinds) {
            void* value = kind.Value();
            EXPECT_NE(value, nullptr) << kind.Name;
            const bool takes = kind.Object ? info->HoldsObject && info->HoldsObject(GSaveKinds::ClassId)
                                           : info->Holds && info->Holds(value);
            if (takes)
                rows.push_back(KindRow{info, &kind, "Kinds" + std::to_string(rows.size())});
        }
    }
    return rows;
}

// Each kind of value (an object, a texture, a mesh, a sound, a parameter block, a text, a record,
// plain bytes, a record of the master file) that the game's code gives a pointer member whose rule takes it, typed or a void
// pointer, goes through a save and a load: it comes back, pointing at the same thing in the level
// loaded again, or the save's line names the object and the member, and it comes back null.
// Loaded into the level converted again without the record's label (kindsagain.zel, as a player's
// save made before), the save loads: each member that held the record is null and a line names
// the object, the member and the key; the others come back.
TEST_F(HostSession, EveryKindOfValueComesBackThroughASaveOrTheSaveSaysSo)
{
    CShell::SetNextLevel("void/kinds.zel");
    std::vector<KindRow> rows;
    std::string saveSaid, reloadSaid;
    bool saveFailed = true;
    const auto expectBack = [&](const char* when, const ValueKind* absent) {
        for (const KindRow& row : rows) {
            const std::string what = std::string(row.Member->Name) + " <- " + row.Kind->Name + " " + when;
            ASSERT_NE(FindLabel(row.Label.c_str()), nullptr) << what;
            const bool back = row.Kind->ComesBack && row.Kind != absent;
            EXPECT_EQ(row.Field(), back ? row.Kind->Value() : nullptr) << what;
        }
    };
    RunLoop(7, [&](int t) {
        if (t == 2) {
            GObject::Create(GSaveKinds::ClassId, HGOBJECT(0), nullptr)->SetLabel(CCRC32::GetCRC("KindsTarget"));
            rows = KindRows();
            for (const KindRow& row : rows) {
                GObject::Create(GSaveKinds::ClassId, HGOBJECT(0), nullptr)->SetLabel(CCRC32::GetCRC(row.Label.c_str()));
                row.Field() = row.Kind->Value();
            }
            MakeProfile();
            testing::internal::CaptureStdout();
            saveFailed = shell->SaveGame(nullptr, "Kinds", 0, 0);
            saveSaid = testing::internal::GetCapturedStdout();
            for (const KindRow& row : rows)
                row.Field() = nullptr;
            shell->LoadGame(0);
        }
        if (t == 4) {
            EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0);
            expectBack("once the save is loaded", nullptr);
            WriteFileBytes(SlotPath("Test", 0), Resaved(ReadFileBytes(SlotPath("Test", 0)), "void/kindsagain.zel"));
            CProfile::pThe->ClearLoadGameStatus();
            shell->LoadGame(0);
            testing::internal::CaptureStdout();
        }
        if (t == 6) {
            reloadSaid = testing::internal::GetCapturedStdout();
            EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0) << reloadSaid;
            EXPECT_STREQ(CShell::GetCurrentLevel(), "void/kindsagain.zel");
            expectBack("in the level converted again", kRelabelled);
        }
    });
    EXPECT_FALSE(saveFailed);
    // Every member takes a value of its own kind; the void pointer takes every kind.
    std::map<std::string, size_t> kinds;
    for (const KindRow& row : rows)
        ++kinds[row.Member->Name];
    EXPECT_EQ(kinds.size(), 9u);
    EXPECT_EQ(kinds["pAny"], std::size(kValueKinds));
    for (const KindRow& row : rows) {
        const std::string object = "GSaveKinds 0x" + KeyText(row.Label.c_str());
        const std::string what = std::string(row.Member->Name) + " <- " + row.Kind->Name;
        const std::string unnamed = "SaveGame: " + std::string(row.Member->Name) + " of " + object + " holds ";
        EXPECT_EQ(saveSaid.find(unnamed) != std::string::npos, !row.Kind->ComesBack) << what << "\n" << saveSaid;
        const std::string absent = "Loadgame: " + std::string(row.Member->Name) +
                                   " of a saved GSaveKinds names the symbol " + KeyText("KindRecord") +
                                   ", which the loaded level does not hold; " + object + " loads with " +
                                   row.Member->Name + " null";
        EXPECT_EQ(reloadSaid.find(absent) != std::string::npos, row.Kind == kRelabelled) << what << "\n" << reloadSaid;
    }
}

// A checkpoint saved at a level's exit, in the turn the next level is asked for: the level
// changes only at the next turn, so the save holds this level with its objects, and loading it
// brings both back.
TEST_F(HostSession, SaveInTheTurnOfALevelRequestHoldsThisLevel)
{
    std::string saved, restored, levelAtSave;
    bool saveFailed = true;
    RunLoop(6, [&](int t) {
        if (t == 2) {
            MakeProfile();
            Decorate();
            saved = DumpSavedTree();
            CShell::SetNextLevel("mainmenu.zel");
            levelAtSave = CShell::GetCurrentLevel();
            EXPECT_STREQ(CShell::GetNextLevel(), "mainmenu.zel");
            saveFailed = shell->SaveGame(nullptr, "Checkpoint", 0, 0);
        }
        if (t == 3) {
            EXPECT_STREQ(CShell::GetCurrentLevel(), "mainmenu.zel");
            EXPECT_EQ(FindLabel("Alpha"), nullptr);
            shell->LoadGame(0);
        }
        if (t == 4)
            restored = DumpSavedTree();
    });
    EXPECT_FALSE(saveFailed);
    EXPECT_EQ(levelAtSave, "savelevel.zel");
    EXPECT_NE(RunPython("savecheck.py", SlotPath("Test", 0)).find("\"level\": \"savelevel.zel\""), std::string::npos);
    EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0);
    EXPECT_STREQ(CShell::GetCurrentLevel(), "savelevel.zel");
    EXPECT_EQ(restored, saved);
    EXPECT_EQ(FindLabel("MenuScenery"), nullptr);
}

// A level without saved objects saves the bare stream: level name, time, bitmap, time, end.
TEST_F(HostSession, EmptySaveIsTheBareStream)
{
    CShell::SetNextLevel("mainmenu.zel");
    RunLoop(3, [&](int t) {
        if (t == 2) {
            MakeProfile();
            EXPECT_FALSE(shell->SaveGame(nullptr, "Nothing", 1, 0));
        }
    });
    const std::string json = RunPython("savecheck.py", SlotPath("Test", 1));
    EXPECT_NE(json.find("\"stream_bytes\": 8256"), std::string::npos) << json; // 32 + 8,224
    EXPECT_NE(json.find("\"handles\": []"), std::string::npos) << json;
}

// Whatever is wrong with a slot, the load fails, says which file and what is wrong with it, and
// the shell falls back to the main menu. A slot that names another level than the one whose
// objects it holds (as a save made in the turn a level change was asked for once did) is
// refused as well where the other level's objects hold its handles. So is a slot
// whose checksum holds but whose value for a pointer member names what the member may not hold
// (a record type's name, an object the engine published of another class, a saved object for a
// member that holds records, an object of another class), saying the member and its object.
TEST_F(HostSession, DamagedSlotsFallBackToTheMainMenu)
{
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        std::string says; // @ stands for the slot's path
    };
    const std::string damaged = "LoadGame: the save is damaged: ";
    const auto alpha = [](const char* member) {
        return "Loadgame: " + std::string(member) + " of the saved GSaveProbe 0x" + KeyText("Alpha");
    };
    const Damage cases[] = {
        {"zero-filled", [](std::string& s) { s.assign(512000, '\0'); }, "LoadGame: there is no save in @"},
        {"empty file", [](std::string& s) { s.clear(); }, damaged + "@: its header is cut short"},
        {"cut in its header", [](std::string& s) { s.resize(200); }, damaged + "@: its header is cut short"},
        {"cut in its stream", [](std::string& s) { s.resize(416 + (s.find_last_not_of('\0') - 416) / 2); },
         damaged + "@: its stream is cut short"},
        {"old version", [](std::string& s) { s[400] = 6; },
         damaged + "@: its header gives version 6 of the game, this is version 7"},
        {"bad window", [](std::string& s) { s[416] = 3; },
         damaged + "@: its stream does not match the checksum in its header"},
        {"corrupted stream",
         [](std::string& s) {
             for (size_t i = 416 + 40; i < 416 + 400; i += 7)
                 s[i] = static_cast<char>(s[i] ^ 0x5A);
         },
         damaged + "@: its stream does not match the checksum in its header"},
        {"long description", [](std::string& s) { s.replace(0, 128, 128, 'N'); },
         damaged + "@: its header's texts run past their fields"},
        {"missing level", [](std::string& s) { s = Resaved(s, "gone.zel"); },
         "LoadGame: the saved level cannot be found: gone.zel, named by @"},
        {"unterminated level name", [](std::string& s) { s = Resaved(s, std::string(32, 'L')); },
         damaged + "@: its level name cannot be read"},
        {"another level's name, its handles taken there", [](std::string& s) { s = Resaved(s, "mainmenu.zel"); },
         "LoadGame: the objects saved in @ cannot be loaded into mainmenu.zel"},
        {"a record type's name",
         [](std::string& s) {
             s = SavedWith(s, [](GSaveProbe& alpha) { alpha.pSymbol = SymbolValue<CZelProbe>("CSprite"); });
         },
         alpha("pSymbol") + " names the symbol CSprite, which is neither null nor a CZelProbe * that lasts as long "
                            "as the object"},
        {"an object the engine published",
         [](std::string& s) {
             s = SavedWith(s, [](GSaveProbe& alpha) { alpha.pSymbol = SymbolValue<CZelProbe>("RendNull"); });
         },
         alpha("pSymbol") + " names the symbol RendNull, which is neither null nor a CZelProbe *"},
        {"a saved object for a record member, made after its holder",
         [](std::string& s) {
             s = SavedWith(s,
                           [](GSaveProbe& alpha) { alpha.pSymbol = reinterpret_cast<CZelProbe*>(FindLabel("Beta")); });
         },
         alpha("pSymbol") + " names the object GSaveProbe 0x" + KeyText("Beta") +
             ", and holds no object: it is a CZelProbe *"},
        {"an object of another class",
         [](std::string& s) {
             s = SavedWith(s, [](GSaveProbe& alpha) { alpha.pFriend = reinterpret_cast<GSaveProbe*>(alpha.pChild); });
         },
         alpha("pFriend") + " names the object GSaveChild 0x" + KeyText("AlphaChild") + ", which is no GSaveProbe *"},
    };
    const std::string slot = SlotPath("Test", 0);
    std::string good;
    RunLoop(4 + 3 * static_cast<int>(std::size(cases)), [&](int t) {
        if (t == 2) {
            MakeProfile();
            ASSERT_FALSE(shell->SaveGame(nullptr, "Good", 0, 0));
            good = ReadFileBytes(slot);
        }
        const int index = (t - 3) / 3;
        if (t >= 3 && index < static_cast<int>(std::size(cases))) {
            const Damage& c = cases[index];
            if ((t - 3) % 3 == 0) {
                std::string bytes = good;
                c.apply(bytes);
                WriteFileBytes(slot, bytes);
                shell->LoadGame(0);
                testing::internal::CaptureStdout();
            } else if ((t - 3) % 3 == 1) {
                const std::string said = testing::internal::GetCapturedStdout();
                std::string says = c.says;
                if (says.find('@') != std::string::npos)
                    says.replace(says.find('@'), 1, slot);
                EXPECT_NE(said.find(says), std::string::npos) << c.what << ": " << said;
                EXPECT_NE(said.find(std::string(CProfile::pThe->LoadGameRefusal()) + "\n"), std::string::npos)
                    << c.what;
                EXPECT_NE(std::string(CProfile::pThe->LoadGameRefusal()).find(slot), std::string::npos) << c.what;
                EXPECT_STREQ(CShell::GetCurrentLevel(), "mainmenu.zel") << c.what;
                EXPECT_NE(FindLabel("MenuScenery"), nullptr) << c.what;
                EXPECT_EQ(FindLabel("Alpha"), nullptr) << c.what;
                EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 1) << c.what;
                CShell::SetNextLevel("savelevel.zel");
            }
        }
    });
}

// Seeded damage anywhere in the stream (bytes changed, words replaced) never loads as success:
// the checksum refuses it before the level is loaded or an object created.
TEST_F(HostSession, SeededDamageToTheStreamNeverLoads)
{
    const int kCases = 40;
    std::string good;
    int loaded = 0;
    unsigned seed = 2024;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    RunLoop(4 + 3 * kCases, [&](int t) {
        if (t == 2) {
            MakeProfile();
            Decorate();
            ASSERT_FALSE(shell->SaveGame(nullptr, "Good", 0, 0));
            good = ReadFileBytes(SlotPath("Test", 0));
        }
        const int index = (t - 3) / 3;
        if (t < 3 || index >= kCases)
            return;
        if ((t - 3) % 3 == 0) {
            std::string bytes = good;
            const size_t streamEnd = good.find_last_not_of('\0') + 1;
            const size_t at = 416 + next() % (streamEnd - 416);
            if (index % 2 == 0)
                bytes[at] = static_cast<char>(bytes[at] ^ (1 + next() % 255));
            else
                for (size_t i = at; i < at + 4 && i < streamEnd; ++i)
                    bytes[i] = static_cast<char>(next());
            WriteFileBytes(SlotPath("Test", 0), bytes);
            shell->LoadGame(0);
        } else if ((t - 3) % 3 == 1) {
            loaded += CProfile::pThe->GetLoadGameStatus() == 0 ? 1 : 0;
            EXPECT_STREQ(CShell::GetCurrentLevel(), "mainmenu.zel") << index;
            CShell::SetNextLevel("savelevel.zel");
        }
    });
    EXPECT_EQ(loaded, 0);
}

TEST_F(HostSession, SaveTooLargeForItsSlotFailsAndKeepsTheSlot)
{
    std::string before, after;
    bool bigFailed = false;
    RunLoop(3, [&](int t) {
        if (t != 2)
            return;
        MakeProfile();
        ASSERT_FALSE(shell->SaveGame(nullptr, "Small", 0, 0));
        before = ReadFileBytes(SlotPath("Test", 0));
        unsigned seed = 12345;
        for (int i = 0; i < 40; ++i) {
            GSaveBulk* bulk = static_cast<GSaveBulk*>(GObject::Create(GSaveBulk::ClassId, HGOBJECT(0), nullptr));
            for (int& word : bulk->Noise)
                word = static_cast<int>(seed = seed * 1103515245u + 12345u);
        }
        bigFailed = shell->SaveGame(nullptr, "Huge", 0, 0);
        after = ReadFileBytes(SlotPath("Test", 0));
    });
    EXPECT_TRUE(bigFailed);
    EXPECT_EQ(after.size(), 512000u);
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(std::filesystem::exists(SlotPath("Test", 0) + ".NEW"));
}

TEST_F(HostSession, LevelNameTooLongForTheSlotFailsTheSave)
{
    CShell::SetNextLevel("a_level_whose_name_is_too_long.zel");
    bool failed = false;
    RunLoop(3, [&](int t) {
        if (t == 2) {
            MakeProfile();
            failed = shell->SaveGame(nullptr, "Long", 0, 0);
        }
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFileBytes(SlotPath("Test", 0)), std::string(512000, '\0'));
}

// A process killed in the middle of a save leaves the slot as it was, and it still loads.
TEST_F(HostSession, KillDuringASaveLosesNothing)
{
    std::string before, after, restored, saved;
    int childStatus = 0;
    RunLoop(6, [&](int t) {
        if (t == 2) {
            MakeProfile();
            Decorate();
            ASSERT_FALSE(shell->SaveGame(nullptr, "Safe", 0, 0));
            saved = DumpSavedTree();
            before = ReadFileBytes(SlotPath("Test", 0));
            int pipeEnds[2];
            ASSERT_EQ(pipe(pipeEnds), 0);
            const pid_t child = fork();
            if (child == 0) {
                close(pipeEnds[0]);
                GSaveProbe::BlockingPipe = pipeEnds[1];
                shell->SaveGame(nullptr, "Doomed", 0, 0);
                _exit(0);
            }
            close(pipeEnds[1]);
            char note = 0;
            EXPECT_EQ(read(pipeEnds[0], &note, 1), 1);
            close(pipeEnds[0]);
            kill(child, SIGKILL);
            waitpid(child, &childStatus, 0);
            after = ReadFileBytes(SlotPath("Test", 0));
            Disturb();
            shell->LoadGame(0);
        }
        if (t == 4)
            restored = DumpSavedTree();
    });
    EXPECT_TRUE(WIFSIGNALED(childStatus));
    EXPECT_TRUE(after == before);
    EXPECT_EQ(restored, saved);
    EXPECT_STREQ(CProfile::pThe->GameName(0), "Safe");
}

// A class registered with the flags the saves page gives is saved and comes back from a load
// as it was saved; one registered with the flags the game-programming page gives is the
// level's, and a load brings it back as the level placed it.
TEST_F(HostSession, TheFlagsThePagesGiveDecideWhatASaveKeeps)
{
    EXPECT_EQ(FlagsOnPage("saves.md"), GObject::FindClassEntry(GSaveProbe::ClassId)->Flags);
    EXPECT_EQ(FlagsOnPage("game-programming.md"), GObject::FindClassEntry(GLevelOnly::ClassId)->Flags);
    int count = 0;
    bool sceneryBack = false;
    bool saveFailed = true;
    RunLoop(5, [&](int t) {
        if (t == 2) {
            MakeProfile();
            static_cast<GSaveProbe*>(FindLabel("Alpha"))->Count = 1234;
            FindLabel("Scenery")->Destroy();
            saveFailed = shell->SaveGame(nullptr, "Flags", 0, 0);
            static_cast<GSaveProbe*>(FindLabel("Alpha"))->Count = 0;
            CProfile::pThe->ClearLoadGameStatus();
            shell->LoadGame(0);
            EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), -1);
        }
        if (t == 3) {
            EXPECT_EQ(CProfile::pThe->GetLoadGameStatus(), 0);
            count = static_cast<GSaveProbe*>(FindLabel("Alpha"))->Count;
            sceneryBack = FindLabel("Scenery") != nullptr;
        }
    });
    EXPECT_FALSE(saveFailed);
    EXPECT_EQ(count, 1234);
    EXPECT_TRUE(sceneryBack);
}

} // namespace
