// grow_game [FRAMES [INPUT_SCRIPT]]: a whole game program on the engine library. It registers
// one class of its own, GGrowBar, which a level places like any engine class: a bar on the
// 640 by 480 overlay that grows by Step pixels each time the player presses the trigger "Grow".
// Without arguments it runs in a window until it is closed; with FRAMES it runs that many
// frames without a window on a clock of 1/60 second a frame, fed by the input script if given.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include <mg_dinput.h>
#include <mg_win32.h>
#include <mg_window.h>

#include "engine/devices/GInputDevice.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRenderer.h"
#include "engine/shell/CShell.h"

// ---------------------------------------------------------------------------------------------
// The game's own class.

class GGrowBar : public GPhysical {
    DECLARE_GOBJECT(GGrowBar, GPhysical)

    GGrowBar();
    ~GGrowBar() override;
    bool Process() override;
    int SpecifyEditable(EditableInfo*& cursor) override;

    float Step; // pixels a press; the level sets it

private:
    void OnGrow(CInputData* data);

    bool bBound;
};

// Registers the class under its name as the program starts: class flags 0x80008000 give each
// object a handle (input bindings need one) and the usual processing priority.
IMPLEMENT_GOBJECT(GGrowBar, 0x80008000)

// The level's data is in place before the constructor runs: members a block set keep their
// values. The engine also builds one object of every class to learn the defaults
// (EditableEvaluation set), which must not touch anything outside itself.
GGrowBar::GGrowBar()
{
    bBound = false;
    if (EditableEvaluation != 0)
        return;
    if (Step == 0.0f)
        Step = 10.0f;
}

GGrowBar::~GGrowBar()
{
    if (EditableEvaluation == 0 && bBound && GInputDevice::pThe)
        GInputDevice::pThe->UnRegister(GetHandle());
}

// The members a level can set: the base class's, then our own, by the names scripts use.
int GGrowBar::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPhysical::SpecifyEditable(cursor);
    AddEditable(cursor, "Step", "float", Step);
    return count + 1;
}

// The level's input device may be created after the bar: bind on the first frame it exists.
bool GGrowBar::Process()
{
    if (!bBound && GInputDevice::pThe) {
        if (GInputDevice::pThe->Register(GetHandle(), "Grow", 0xFFFFFFFFul,
                                         static_cast<GInputDevice::InputHandler>(&GGrowBar::OnGrow)))
            std::printf("grow bar: no trigger \"Grow\" to bind\n");
        bBound = true;
    }
    return GPhysical::Process();
}

// The bar is drawn from its position to its rotation (RendRectangle's two corners).
void GGrowBar::OnGrow(CInputData*)
{
    CVector corner = GetRot();
    corner.x += Step;
    SetRot(corner);
    std::printf("grow bar: %.0f pixels wide\n", corner.x - GetPos().x);
}

// ---------------------------------------------------------------------------------------------
// The program: what a game's executable gives the engine, and the main loop.

namespace {

// The engine reads the size of its heap and the window's title from the program.
const DWORD kMemorySize[2] = {64u * 1024u * 1024u, 0};
const char kTitle[] = "Grow Game";

struct FrameCounter {
    int FramesLeft;
    LONGLONG TicksPerFrame;
};

// Runs before every frame: moves the clock on by one frame and ends the run after the last one.
void OnFrame(void* user)
{
    FrameCounter* counter = static_cast<FrameCounter*>(user);
    MgAdvanceVirtualClock(counter->TicksPerFrame);
    if (--counter->FramesLeft == 0)
        PostQuitMessage(0);
}

} // namespace

extern "C" const MG_RESOURCE MG_HOST_RESOURCES_SYMBOL[] = {
    {"MorvikMemorySize", "MorvikMemorySize", kMemorySize, sizeof kMemorySize},
    {RT_STRING, MAKEINTRESOURCEA(128), kTitle, sizeof kTitle},
    {nullptr, nullptr, nullptr, 0},
};

int main(int argc, char** argv)
{
    FrameCounter counter = {argc > 1 ? std::atoi(argv[1]) + 1 : 0, MG_PERF_FREQUENCY / 60};
    // The input layer says which script it cannot read, and why.
    if (argc > 2 && !MgLoadInputScript(argv[2]))
        return 2;
    if (counter.FramesLeft > 0) {
        MgUseVirtualClock(MG_PERF_FREQUENCY);
        MgSetHeadless(1);
        MgSetMessagePumpHook(OnFrame, &counter);
    }

    CShell* shell = new CShell(GetModuleHandleA(nullptr), 0, 0);
    // Layer 7 draws viewport 7, the 640 by 480 overlay, over a black clear.
    if (CRenderer::pThe) {
        const fRECT full = {0.0f, 0.0f, 1.0f, 1.0f};
        CRenderer::pThe->ConfigureLayers(8);
        CRenderer::pThe->DefineLayer(7, RenderLayer::CLEAR_COLOUR | RenderLayer::CLEAR_DEPTH | RenderLayer::ENABLED,
                                     full, CVector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    }
    CShell::SetNextLevel("level1.zel");
    shell->MainLoop();
    delete shell;
    MgSetMessagePumpHook(nullptr, nullptr);
    return 0;
}
