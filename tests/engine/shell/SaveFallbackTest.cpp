// Saved games in a game whose data folder has no main menu and holds a damaged level file: a
// level the shell loads for a saved game (the save's own, or the main menu in place of a refused
// one) that cannot load stops the game, and the fatal error says which saved game it was for.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <mg_window.h>

#include "SaveTestSupport.h"
#include "engine/shell/CProfile.h"
#include "engine/shell/CShell.h"

namespace {

struct GameBlock {
    int Progress[8];
};

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

int Turn = 0;
std::function<void(int)> Action;

void OnTurn(void*)
{
    ++Turn;
    if (Turn >= 6)
        PostQuitMessage(0);
    else
        Action(Turn);
}

// As a host runs the game: a profile, a save in the level, the slot damaged, the save loaded.
// Runs in the death test's child, which takes the profile folder for itself.
void LoadDamagedSave(const std::function<void(std::string&)>& damage)
{
    ProfileFolderLock lock;
    GameBlock block = {};
    MgResetWindows();
    CShell* shell = new CShell(nullptr, 0, 0);
    CProfile::pThe->SetGameData(&block, sizeof block, 7, 4);
    CShell::SetNextLevel("savelevel.zel");
    Action = [shell, &damage](int t) {
        if (t != 2)
            return;
        CProfile::pThe->SetTarget(0);
        CProfile::pThe->PrepTarget(0);
        CProfile::pThe->CreateProfile("Test");
        shell->SaveGame(nullptr, "Doomed", 0, 0);
        std::string bytes = ReadFileBytes(SlotPath("Test", 0));
        damage(bytes);
        WriteFileBytes(SlotPath("Test", 0), bytes);
        shell->LoadGame(0);
    };
    MgSetMessagePumpHook(OnTurn, nullptr);
    shell->MainLoop();
}

// The engine's fatal error puts the reason on a line after the message, the console form (the
// sanitizer build's) before it: the pattern holds for both.
TEST(SaveFallback, AStopWhileLoadingForASavedGameNamesTheSave)
{
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string stop;
    };
    const std::string slot = Escaped(SlotPath("Test", 0));
    const Case cases[] = {
        {"a refused save and no main menu", [](std::string& s) { s.resize(200); },
         "Cannot load mainmenu\\.zel: there is no such file in the data folder .*mainmenu\\.zel was being loaded in "
         "place of a saved game that was refused \\(LoadGame: the save is damaged: " +
             slot + ": its header is cut short\\)"},
        {"a save whose level is damaged", [](std::string& s) { s = Resaved(s, "damaged.zel"); },
         "Cannot load damaged\\.zel: .*damaged\\.zel was being loaded as the level of the saved game in " + slot},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(LoadDamagedSave(c.damage), ::testing::ExitedWithCode(3), c.stop) << c.what;
}

} // namespace
