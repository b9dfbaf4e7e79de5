#include "engine/frontend/GBaseVeskSnooper.h"

#include <cstdio>

#include "engine/devices/GInputDevice.h"
#include "engine/frontend/GRecorder.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskPointer.h"
#include "engine/object/CFillData.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GBaseVeskSnooper, 0x80808000, PEER_NOT_SETS_UP_ENGINE)

bool GBaseVeskSnooper::bVeskEnabled;
bool GBaseVeskSnooper::bVeskMode;
HGOBJECT GBaseVeskSnooper::hStarter;

// The input device and the starter's trigger may come after the starter in the level's files:
// the keys are bound on the starter's first frame, once the whole level is loaded. They answer
// in the mode the game was in before any editing began.
void GBaseVeskSnooper::BindKeys()
{
    if (!bVeskEnabled || GInputDevice::pThe == nullptr)
        return;
    GVeskPointer* editor = GVeskPointer::GetEditor();
    const unsigned long mode =
        editor != nullptr && editor->SavedInputMode != 0 ? editor->SavedInputMode : GInputDevice::pThe->Mode(0);
    if (GInputDevice::pThe->Register(GetHandle(), VeskKeyCode, mode,
                                     static_cast<GInputDevice::InputHandler>(&GBaseVeskSnooper::Input_VeskIt)) &&
        VeskKeyCode != 0) {
        char scratch[16];
        std::printf(
            "Editor: no trigger %s is loaded for the starter's VeskKeyCode: its key does not start the editor\n",
            LabelName(VeskKeyCode, scratch));
    }
    GInputDevice::pThe->Register(GetHandle(), KeyframeCode, mode,
                                 static_cast<GInputDevice::InputHandler>(&GBaseVeskSnooper::Input_Keyframe));
}

int GBaseVeskSnooper::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "VeskKeyCode", "DWORD", VeskKeyCode);
    AddEditable(cursor, "KeyframeCode", "DWORD", KeyframeCode);
    AddEditable(cursor, "pVeskMenu", "CEmbeddedFillData *", pVeskMenu);
    AddEditable(cursor, "AutoStart", "int", AutoStart);
    return count + 4;
}

bool GBaseVeskSnooper::IsVesk() { return GVeskMainMenu::IsRunning(); }

GBaseVeskSnooper* GBaseVeskSnooper::GetStarter()
{
    GObject* object = GetGobject(hStarter);
    return object != nullptr && object->IsDerivedFromClassId(ClassId) ? static_cast<GBaseVeskSnooper*>(object)
                                                                      : nullptr;
}

void GBaseVeskSnooper::Input_VeskIt(CInputData*)
{
    if (GVeskPointer::GetEditor() != nullptr)
        return;
    hStarter = GetHandle();
    GVeskPointer::Create();
    GMenu::Load(pVeskMenu, true, nullptr);
}

void GBaseVeskSnooper::Input_Keyframe(CInputData*) { GRecorder::Keyframe(); }

// The first frame binds the keys and, with auto start, starts the editor; then the snooper sleeps
// for good: its keys keep working through the input device.
bool GBaseVeskSnooper::Process()
{
    BindKeys();
    if (AutoStart && GVeskPointer::GetEditor() == nullptr)
        Input_VeskIt(nullptr);
    SleepTime = SLEEP_FOREVER;
    return true;
}
