#pragma once
// The command words of menu items (their item ids are the words' name keys) and the checks
// that keep damaged menu data from running: a command must name what it needs.
#include "core/names/CCRC32.h"

class CEmbeddedFillData;
class GMenuItem;

namespace MenuCommand {
constexpr unsigned long LoadLevel = CCRC32::GetCRC("LoadLevel");
constexpr unsigned long LoadMenu = CCRC32::GetCRC("LoadMenu");
constexpr unsigned long LoadMenuKillMe = CCRC32::GetCRC("LoadMenuKillMe");
constexpr unsigned long SwapMenu = CCRC32::GetCRC("SwapMenu");
constexpr unsigned long Cancel = CCRC32::GetCRC("Cancel");
constexpr unsigned long CancelKillMe = CCRC32::GetCRC("CancelKillMe");
constexpr unsigned long QuitGame = CCRC32::GetCRC("QuitGame");
constexpr unsigned long ActivateFocused = CCRC32::GetCRC("ActivateFocused");
// Every command above: a menu acts on these itself (GMenu::ItemActivated) and passes the choice of
// any other item on to its parent.
constexpr unsigned long kAll[] = {LoadLevel, LoadMenu,     LoadMenuKillMe, SwapMenu,
                                  Cancel,    CancelKillMe, QuitGame,       ActivateFocused};
} // namespace MenuCommand

// The item ids the in-game editor's pages act on.
namespace VeskCommand {
constexpr unsigned long Resume = CCRC32::GetCRC("VeskMain_Resume");
constexpr unsigned long AddTemplateObject = CCRC32::GetCRC("VeskMain_AddTemplateObject");
constexpr unsigned long AddLayoutObject = CCRC32::GetCRC("VeskMain_AddLayoutObject");
constexpr unsigned long AddDesignObject = CCRC32::GetCRC("VeskMain_AddDesignObject");
constexpr unsigned long SaveLayout = CCRC32::GetCRC("VeskMain_SaveLayout");
constexpr unsigned long StartCineRecord = CCRC32::GetCRC("VeskMain_StartCineRecord");
constexpr unsigned long StopCineRecord = CCRC32::GetCRC("VeskMain_StopCineRecord");
constexpr unsigned long SelectCineKeyframe = CCRC32::GetCRC("VeskMain_SelectCineKeyframe");
constexpr unsigned long RestartLevel = CCRC32::GetCRC("VeskMain_RestartLevel");
constexpr unsigned long EditDone = CCRC32::GetCRC("VeskEdit_Done");
} // namespace VeskCommand

// True when the record lies in loaded packed data (or is a test's own) and creates a page.
bool IsMenuTemplate(const CEmbeddedFillData* fillData);
// The item's label as packed data published it, else its text, else its label key.
const char* MenuItemName(GMenuItem* item);
// Every item below the page whose command lacks what it needs is reported by name and
// disabled, so the player can never run it.
void RefuseBadCommands(GMenuItem* page);
