/*
 * Runs the engine's top level: the constructor makes the section manager, the game window and the
 * renderer, and MainLoop then, every turn, marks the frame, drains Windows messages, acts on
 * pending requests, samples the heap and runs the game objects. Requests to change level, load a
 * saved game or quit are only flags and names set between turns and acted on at the start of the
 * next one, with quit checked first. Each level load destroys every object and the current level
 * file, loads the master file once, then the level. The destructor unloads the level through that
 * same path before shutting down the renderer and managers.
 */
#include "engine/shell/CShell.h"

#include <cstdio>
#include <cstring>

#include "core/heap/ZHeap.h"
#include "core/math/CMatrix.h"
#include "core/names/CCRC32.h"
#include "core/names/CRandom.h"
#include "core/output/ZOutput.h"
#include "engine/devices/GInputDevice.h"
#include "engine/devices/GPCXInputDevice.h"
#include "engine/devices/GMultiPlay.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/object/GObject.h"
#include "engine/object/CGameTimer.h"
#include "engine/shell/CPerfTracker.h"
#include "engine/shell/CProfile.h"
#include "engine/zel/CZelFile.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/world/GSectionMgr.h"

CShell* CShell::pThe = nullptr;
// Starts at zero, so the first turn samples the heap at once.
float CShell::HeapSampleTimer = 0.0f;

namespace {

const char* const kDefaultTitle = "Great Games Use MORVIK";
const char* const kWindowClass = "MORVIK_WNDCLASS";
const UINT kTitleResource = 128;
const int kTitleLength = 128;
const int kIconResource = 32512;
const LONG kGameWindowStyle = LONG(0x90080000); // WS_POPUP | WS_VISIBLE | WS_SYSMENU
const float kHeapSamplePeriod = 5.0f;

// Every field this fills is 260 bytes: at most 259 characters and the terminator are written, a
// longer name is cut, and a null name copies as empty.
void CopyName(char* out, const char* name) { std::snprintf(out, 260, "%s", name ? name : ""); }

// Why the level being loaded was loaded, when the player did not choose it.
char LoadReason[1280];
// Has the shape FatalPlace takes, so ShellLoadLevelFor can point FatalPlace at it for one load.
const char* LoadReasonText() { return LoadReason; }

// System commands the game window swallows: sizing, moving, maximising, the key menu and
// monitor power-down would all disturb a full-screen game.
bool IsSwallowedSysCommand(WPARAM command)
{
    return command == SC_SIZE || command == SC_MOVE || command == SC_MAXIMIZE || command == SC_KEYMENU ||
           command == SC_MONITORPOWER;
}

} // namespace

CShell::CShell(HINSTANCE instance, int a, int b)
{
    pThe = this;
    RequestFlags = 0;
    LevelName[0] = '\0';
    NextLevelName[0] = '\0';
    SplashName[0] = '\0';
    SaveSlot = 0;
    pLevelFile = nullptr;
    pMasterFile = nullptr;
    FrameNum = 0;
    bDelayMasterLoad = false;
    bLevelsLoaded = false;

    // The section manager is made before the window, and the renderer only after Construct,
    // because its Init needs the window handle.
    GObject::InitEditableInfo();
    GObject::Create(GSectionMgr::ClassId, HGOBJECT(0), nullptr);
    HWND window = Construct(instance, a, b);
    GObject::Create(CRenderer::ClassId, HGOBJECT(0), nullptr);
    CRenderer::pThe->Init(window, 0, 0);
}

HWND CShell::Construct(HINSTANCE instance, int, int)
{
    CZelFile::LoadChunkCategories(0x11);

    char title[kTitleLength];
    // LoadStringA returns 0 when the title string resource is missing, and the default title is
    // used then.
    if (LoadStringA(instance, kTitleResource, title, kTitleLength) <= 0)
        std::snprintf(title, sizeof title, "%s", kDefaultTitle);

    WNDCLASSA windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassA(&windowClass))
        vbail("Windows initialization failed.");

    // The window starts small and overlapped, is shown, and only then gets the game style through
    // GWL_STYLE.
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, kWindowClass, title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 160, 120, nullptr, nullptr, instance, nullptr);
    if (!window)
        vbail("Windows initialization failed.");
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetWindowLongA(window, GWL_STYLE, kGameWindowStyle);

    // A zeroed INPUT is a mouse input with no motion and no buttons; it is sent just before the
    // window asks to be the foreground and active window and captures the mouse.
    INPUT nothing;
    std::memset(&nothing, 0, sizeof nothing);
    SendInput(1, &nothing, sizeof nothing);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetCapture(window);

    GPCXInputDevice::Init(instance, window);
    return window;
}

LRESULT CALLBACK CShell::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // The WM_QUIT posted here reaches ProcessOSUpdates, which calls Quit, so MainLoop returns.
        PostQuitMessage(0);
        break;
    case WM_ACTIVATEAPP:
        GPCXInputDevice::AppStatusChange(int(wParam));
        return 0;
    case WM_NCHITTEST:
    case WM_SYSKEYDOWN:
        // A hit test of 0 (HTNOWHERE) puts clicks on no part of the frame, and a swallowed
        // WM_SYSKEYDOWN keeps Alt and F10 from reaching the window menu.
        return 0;
    case WM_SETCURSOR:
        // Returning TRUE stops further processing; the class has no cursor, so none is set.
        return 1;
    case WM_CHAR:
        if (GInputDevice::pThe)
            GInputDevice::pThe->Character(int(wParam));
        break;
    case WM_SYSCOMMAND:
        if (IsSwallowedSysCommand(wParam))
            return 1;
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Leaving the level name empty unloads the level without loading another; the master file is
// then left alone, so a shell that never ran a level shuts down without needing one.
CShell::~CShell()
{
    Destruct();
    LevelName[0] = '\0';
    ShellLoadLevel(LevelName);
    delete pMasterFile;
    pMasterFile = nullptr;
    if (CRenderer::pThe)
        CRenderer::pThe->Destroy();
    CRenderer::Shutdown();
    if (GMultiPlay::pThe)
        GMultiPlay::pThe->Destroy();
    if (GSectionMgr::pThe)
        GSectionMgr::pThe->Destroy();
    if (pThe == this)
        pThe = nullptr;
}

void CShell::MainLoop()
{
    for (;;) {
        CPerfTracker::pThe->MarkFrame();
        ++FrameNum;
        ProcessOSUpdates();
        // Checked right after the messages, so a WM_QUIT drained this turn skips the requests and
        // object processing.
        if (RequestFlags & RequestQuit)
            return;
        if (RequestFlags)
            ActOnRequests();
        SampleHeap();
        GObject::ProcessObjects();
    }
}

bool CShell::ProcessOSUpdates()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            Quit();
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// A level request runs before a game load of the same turn, which then replaces the level.
void CShell::ActOnRequests()
{
    if (RequestFlags & RequestLevel)
        ShellLoadLevel(NextLevelName);
    if (RequestFlags & RequestLoadGame)
        LoadSavedGame();
    // Cleared only after both loads have run, so any request set while they run is cleared with
    // them.
    RequestFlags = 0;
}

void CShell::LoadSavedGame()
{
    // Tears down as ShellLoadLevel does, so the profile's LoadGame starts with no objects and no
    // level file; it returns 0 on success.
    FrameNum = 0;
    GObject::DestroyObjects();
    delete pLevelFile;
    pLevelFile = nullptr;
    ResetHeapAllocation();
    if (CProfile::pThe->LoadGame(SaveSlot) != 0) {
        GObject::Create(CCRC32::GetCRC("GLevelLoadErrorMenu"), HGOBJECT(1), nullptr);
        // A refusal of at most 1023 characters plus the 74 characters of wording needs 1098 bytes,
        // within the 1280 of LoadReason.
        char why[sizeof LoadReason];
        std::snprintf(why, sizeof why, "mainmenu.zel was being loaded in place of a saved game that was refused (%s)",
                      CProfile::pThe->LoadGameRefusal());
        ShellLoadLevelFor("mainmenu.zel", why);
    }
}

// A level the player did not choose (a saved game's, or the main menu in place of a refused
// one) that fails to load stops the game with a fatal error about that level alone; the error
// says why it was loaded, or the player would look for the fault there and not in the save.
bool CShell::ShellLoadLevelFor(const char* name, const char* why)
{
    std::snprintf(LoadReason, sizeof LoadReason, "%s", why);
    // The previous place is kept and put back after the load, so the reason covers this load only,
    // even when such loads nest.
    const char* (*const outer)() = FatalPlace;
    FatalPlace = LoadReasonText;
    const bool result = ShellLoadLevel(name);
    FatalPlace = outer;
    return result;
}

void CShell::SampleHeap()
{
    HeapSampleTimer -= CGameTimer::tFrameTime;
    if (HeapSampleTimer > 0.0f)
        return;
    // Adding the period, not setting it, carries any overshoot: a timer at 0.01 after a 0.03 s
    // frame reaches -0.02 and becomes 4.98.
    HeapSampleTimer += kHeapSamplePeriod;
    CPerfTracker::pThe->ClearAltData1();
    // The shift turns bytes into KiB.
    CPerfTracker::pThe->AccumAltData1(float(GetHeapAvailable() >> 10));
}

bool CShell::ShellLoadLevel(const char* name)
{
    // The destructor passes LevelName itself; skipping the copy keeps source and destination from
    // overlapping.
    if (name != LevelName)
        CopyName(LevelName, name);
    FrameNum = 0;

    GObject::DestroyObjects();
    delete pLevelFile;
    pLevelFile = nullptr;
    // A negative index frees the profile and saved-game lists, so they are rebuilt after the load.
    CProfile::pThe->ProfileName(-1);
    CProfile::pThe->GameName(-1);
    ResetHeapAllocation();

    // The master file loads once, on the first load that names a level and is not delayed; a delay
    // covers only this one call, as the next line shows.
    if (!pMasterFile && !bDelayMasterLoad && LevelName[0] != '\0') {
        pMasterFile = new CZelFile;
        pMasterFile->Load("master.zel");
        ResetHeapAllocation();
    }
    bDelayMasterLoad = false;
    if (LevelName[0] == '\0')
        return true;

    GObject::Create(GSoundSystem::ClassId, HGOBJECT(0), nullptr);
    // No splash screen on the first level loaded; only on later ones.
    if (bLevelsLoaded && SplashName[0] != '\0')
        LoadSplashScreen(SplashName);
    bLevelsLoaded = true;

    CRandomizer::Seed();
    CGameTimer::SetSeconds(0.0f);
    pLevelFile = new CZelFile;
    pLevelFile->Load(LevelName);
    // Set again after Load, so the level starts at time zero whatever Load itself did to the
    // clock.
    CGameTimer::SetSeconds(0.0f);

    // Viewport 7 is the overlay space, 640 by 480 with depth 0 to 1000, that GAnalyzerUI draws to.
    SetViewport(7, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1000.0f);
    CMatrix overlay;
    overlay.Ortho(0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1000.0f);
    LoadProjection(7, overlay);

    std::printf("Load complete\n");
    std::fflush(stdout);
    // False after loading a level; true only for the empty name, which unloads.
    return false;
}

// Assigns rather than ORs, so a quit drops any pending level or saved-game request.
void CShell::Quit() { RequestFlags = RequestQuit; }

void CShell::SetNextLevel(const char* name)
{
    if (!pThe)
        return;
    CopyName(pThe->NextLevelName, name);
    // ORed in, so a saved-game request already pending stays, and runs after this level.
    pThe->RequestFlags |= RequestLevel;
}

bool CShell::SaveGame(const char* profile, const char* description, int slot, int flags)
{
    return CProfile::pThe->SaveGame(profile, description, slot, flags) != 0;
}

bool CShell::LoadGame(int slot)
{
    // Only recorded here: the load runs at the next turn, and a second call before then replaces
    // the slot.
    SaveSlot = slot;
    RequestFlags |= RequestLoadGame;
    return false;
}

void CShell::SetSplashScreen(const char* name)
{
    if (pThe)
        CopyName(pThe->SplashName, name);
}

void CShell::LoadSplashScreen(const char* name)
{
    if (!name || name[0] == '\0')
        return;
    CZelFile splash;
    splash.Load(name);
}

void CShell::DelayMasterLoad(bool delay)
{
    if (pThe)
        pThe->bDelayMasterLoad = delay;
}

int CShell::GetFrameNum() { return pThe ? pThe->FrameNum : 0; }

const char* CShell::GetCurrentLevel() { return pThe ? pThe->LevelName : ""; }

// A name is returned only while a level request is pending.
const char* CShell::GetNextLevel() { return pThe && (pThe->RequestFlags & RequestLevel) ? pThe->NextLevelName : ""; }
