/*
 * Plays an AVI file through a DirectShow filter graph whose video goes to a VMR-9 renderer in
 * renderless mode, fed through a CVidSurfAlloc allocator, while the game renderer sleeps and, if
 * asked, the game clock pauses. The constructor builds the data-folder path, starts COM, checks
 * that VMR-9 can be created and calls StartGraph. The graph interfaces are static, so only one
 * graph exists at a time, and pThe points at the player that set it up. Each Process call checks
 * whether playback has stopped or reached its end, then wakes the renderer, sets the next level,
 * tears the graph and COM down and destroys the player. The destructor undoes the device reset and
 * clock pause and creates the optional next screen; Cancel and Input_Cancel only stop the graph,
 * and the next Process finishes the job.
 */
#include "engine/devices/GVideoPlayer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file/CZFile.h"
#include "engine/devices/CVidSurfAlloc.h"
#include "engine/devices/GInputDevice.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRenderer.h"
#include "engine/shell/CShell.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GVideoPlayer, 0x84808000, PEER_NOT_ENGINE_WIDE)

GVideoPlayer* GVideoPlayer::pThe;
// Static: cleared by Input_Cancel and Process, and checked by Cancel and by Process on the live
// player.
bool GVideoPlayer::bPlaying;
IGraphBuilder* GVideoPlayer::pGraphBuilder;
IBaseFilter* GVideoPlayer::pVMR9;
CVidSurfAlloc* GVideoPlayer::pAllocator;
IMediaControl* GVideoPlayer::pMediaControl;
IMediaSeeking* GVideoPlayer::pMediaSeeking;
IBaseFilter* GVideoPlayer::pSourceFilter;
IPin* GVideoPlayer::pSourcePin;
IBaseFilter* GVideoPlayer::pAudioRenderer;
IFilterGraph2* GVideoPlayer::pFilterGraph2;
int GVideoPlayer::PlayerNumber = -1;

namespace {

// Nulling after release lets StopGraph run again safely on a graph that is only partly built or
// already torn down.
template <class T> void ReleaseStatic(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The first output pin of a filter that is not yet connected, with a reference; null if none.
IPin* FirstFreeOutput(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    // Next returns S_OK only when it fetched a pin, so S_FALSE at the end of the enumeration stops
    // the loop.
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        IPin* peer = nullptr;
        // ConnectedTo fails on an unconnected pin and leaves peer null, so a free output pin is
        // the one whose ConnectedTo fails.
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            FAILED(pin->ConnectedTo(&peer))) {
            found = pin;
            // Skipping the Release hands the pin's reference to the caller; found is now set, so
            // the loop ends.
            continue;
        }
        if (peer)
            peer->Release();
        pin->Release();
    }
    pins->Release();
    return found;
}

// True when some input pin of the filter is connected.
bool HasConnectedInput(IBaseFilter* filter)
{
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)))
        return false;
    bool connected = false;
    IPin* pin = nullptr;
    while (!connected && pins->Next(1, &pin, nullptr) == S_OK) {
        IPin* peer = nullptr;
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT &&
            SUCCEEDED(pin->ConnectedTo(&peer))) {
            connected = true;
            peer->Release();
        }
        pin->Release();
    }
    pins->Release();
    return connected;
}

} // namespace

GVideoPlayer::GVideoPlayer()
{
    // With EditableEvaluation nonzero nothing is set up, so the destructor makes the same check
    // and undoes nothing.
    if (EditableEvaluation != 0)
        return;
    pThe = this;
    bPlaying = false;
    // bPlaying stays false here, so the first Process call ends the player at once and still moves
    // on to the next level or screen.
    if (!GetVideosEnabled()) {
        OutputDebugStringA("Skipping Video due to CFG file lockout ('novideos')\n");
        return;
    }
    // The game renderer sleeps while the video plays; Process wakes it when playback ends.
    if (CRenderer::pThe)
        CRenderer::pThe->Sleep(SLEEP_FOREVER);
    HWND window = FindWindowA("MORVIK_WNDCLASS", nullptr);
    // bPausedClock records that this player paused the clock, so only this player resumes it in
    // the destructor.
    if (ForcePause) {
        CGameTimer::Pause();
        bPausedClock = true;
    }
    // The cancel handler is registered on the player's object handle unless NoCancel is set.
    if (!NoCancel && GInputDevice::pThe)
        GInputDevice::pThe->Register(hObject, "TEXT", 255,
                                     static_cast<GInputDevice::InputHandler>(&GVideoPlayer::Input_Cancel));

    // The name comes from packed data: it names a file inside the data folder or nothing.
    const std::string file = std::string(pVideoName ? pVideoName : "") + ".avi";
    // For example, pVideoName "intro" gives "intro.avi"; if DataFolderPath rejects it, the player
    // ends on its first Process without playing.
    char narrow[CZFile::kPathSize];
    if (!CZFile::DataFolderPath(narrow, file.c_str())) {
        const std::string message = "Cannot play " + file + ": packed data names files inside the data folder only\n";
        OutputDebugStringA(message.c_str());
        return;
    }
    WCHAR path[MAX_PATH * 2];
    // Passing -1 converts the terminating null too; a zero result means the conversion failed.
    if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, MAX_PATH * 2) == 0)
        return;

    // bComStarted makes EndCom call CoUninitialize exactly once, however many of the teardown
    // paths run.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bComStarted = true;
    // The probe instance is released at once; it only checks that VMR-9 is available before any
    // graph is built.
    IBaseFilter* probe = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&probe)))) {
        EndCom();
        return;
    }
    probe->Release();
    bPlaying = true;
    // StartGraph may fail part-way, so StopGraph releases whatever it had already created.
    if (FAILED(StartGraph(window, path))) {
        OutputDebugStringA("StartGraph Failed\n");
        bPlaying = false;
        StopGraph();
        EndCom();
    }
}

// A prototype undoes nothing; a player undoes only what it set up.
GVideoPlayer::~GVideoPlayer()
{
    if (EditableEvaluation != 0)
        return;
    // Both calls do nothing if Process or Input_Cancel already ran them, because the pointers are
    // nulled and bComStarted is cleared.
    StopGraph();
    EndCom();
    // bDeviceReset is set only by StartGraph, so the device is restored only if it was switched
    // for video.
    if (bDeviceReset)
        ResetDeviceForVideo(false);
    // Static state is cleared only when this is still the current player.
    if (pThe == this) {
        pThe = nullptr;
        bPlaying = false;
    }
    if (bPausedClock)
        CGameTimer::Resume();
    if (pNextScreen) {
        // The next screen is created under the player's owner, with this player's handle, and
        // takes the label from its fill data.
        GObject* next = GObject::Create(pNextScreen->ClassId, HGOBJECT(DWORD(hObject.Player())), pNextScreen->pData);
        if (next)
            next->SetLabel(pNextScreen->LabelId);
    }
}

int GVideoPlayer::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "pVideoName", "const char*", pVideoName);
    AddEditable(cursor, "pNextLevel", "const char*", pNextLevel);
    AddEditable(cursor, "pNextScreen", "CEmbeddedFillData*", pNextScreen);
    AddEditable(cursor, "NoCancel", "int", NoCancel);
    AddEditable(cursor, "ForcePause", "int", ForcePause);
    // The added 5 must match the number of AddEditable calls above.
    return count + 5;
}

void GVideoPlayer::EndCom()
{
    if (bComStarted)
        CoUninitialize();
    bComStarted = false;
}

// Any early return leaves a partly built graph in the statics; the constructor then calls
// StopGraph to release it.
HRESULT GVideoPlayer::StartGraph(HWND, const WCHAR* path)
{
    StopGraph();
    // The render device is switched for video before the VMR-9 is created; the flag tells the
    // destructor to switch it back.
    ResetDeviceForVideo(true);
    bDeviceReset = true;

    HRESULT result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&pGraphBuilder));
    if (FAILED(result))
        return result;
    result = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pVMR9));
    if (FAILED(result))
        return result;

    IVMRFilterConfig9* config = nullptr;
    result = pVMR9->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config));
    if (FAILED(result))
        return result;
    // Renderless mode must be set before any pin is connected; two streams put the VMR-9 into
    // mixing mode.
    result = config->SetRenderingMode(VMR9Mode_Renderless);
    if (SUCCEEDED(result))
        result = config->SetNumberOfStreams(2);
    config->Release();
    if (FAILED(result))
        return result;

    IVMRSurfaceAllocatorNotify9* notify = nullptr;
    result = pVMR9->QueryInterface(IID_IVMRSurfaceAllocatorNotify9, reinterpret_cast<void**>(&notify));
    if (FAILED(result))
        return result;
    pAllocator = new CVidSurfAlloc;
    // The allocator is registered with the VMR-9 under kUserId and given the notify interface,
    // which it keeps a reference to.
    result = notify->AdviseSurfaceAllocator(kUserId, pAllocator);
    if (SUCCEEDED(result))
        result = pAllocator->AdviseNotify(notify);
    notify->Release();
    if (FAILED(result))
        return result;

    result = pGraphBuilder->AddFilter(pVMR9, u"Video Mixing Renderer 9");
    if (FAILED(result))
        return result;
    result = pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pMediaControl));
    if (FAILED(result))
        return result;
    // Seeking is optional; Process only uses positions when it was obtained. Media time is in
    // 100-nanosecond units.
    if (SUCCEEDED(pGraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pMediaSeeking))))
        pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);

    result = pGraphBuilder->AddSourceFilter(path, u"SOURCE", &pSourceFilter);
    if (FAILED(result))
        return result;
    // The source filter's first unconnected output pin is what RenderEx builds the rest of the
    // graph from.
    pSourcePin = FirstFreeOutput(pSourceFilter);
    if (!pSourcePin)
        return E_FAIL;

    result = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pAudioRenderer));
    if (SUCCEEDED(result))
        result = pGraphBuilder->AddFilter(pAudioRenderer, u"Audio Renderer");
    if (FAILED(result))
        return result;
    result = pGraphBuilder->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&pFilterGraph2));
    if (FAILED(result))
        return result;
    // Rendering only to existing renderers makes the graph use the VMR-9 and DirectSound renderer
    // added above instead of creating new ones.
    result = pFilterGraph2->RenderEx(pSourcePin, AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr);
    if (FAILED(result))
        return result;
    // A file with no audio stream leaves the audio renderer unconnected, so it is removed from the
    // graph.
    if (!HasConnectedInput(pAudioRenderer)) {
        pGraphBuilder->RemoveFilter(pAudioRenderer);
        ReleaseStatic(pAudioRenderer);
    }
    return pMediaControl->Run();
}

// Stops the graph (waiting until it reports stopped) and releases every graph object.
void GVideoPlayer::StopGraph()
{
    if (pMediaControl) {
        pMediaControl->Stop();
        OAFilterState state = State_Running;
        // Waits at most 100 times 10 ms, about one second, for the stopped state, and stops early
        // if GetState fails.
        for (int tries = 0; tries < 100 && SUCCEEDED(pMediaControl->GetState(10, &state)) && state != State_Stopped;
             ++tries) {
        }
    }
    // Pins and graph interfaces are released before the filters and the graph that own them.
    ReleaseStatic(pSourcePin);
    ReleaseStatic(pFilterGraph2);
    ReleaseStatic(pMediaSeeking);
    ReleaseStatic(pMediaControl);
    ReleaseStatic(pAudioRenderer);
    ReleaseStatic(pSourceFilter);
    ReleaseStatic(pGraphBuilder);
    ReleaseStatic(pVMR9);
    ReleaseStatic(pAllocator);
}

void GVideoPlayer::Input_Cancel(CInputData*)
{
    if (!bPlaying)
        return;
    StopGraph();
    EndCom();
    // Clearing bPlaying makes the next Process call skip the end checks and finish the player.
    bPlaying = false;
}

void GVideoPlayer::Cancel()
{
    // Static entry point; it does nothing when no player is live or playback has already ended.
    if (pThe && bPlaying)
        pThe->Input_Cancel(nullptr);
}

// Ends the player once playback has stopped, reached its end or was never started.
bool GVideoPlayer::Process()
{
    if (bPlaying) {
        OAFilterState state = State_Running;
        // GetState with a zero timeout does not wait; a graph that reports stopped has ended.
        if (pMediaControl && SUCCEEDED(pMediaControl->GetState(0, &state)) && state == State_Stopped)
            bPlaying = false;
        LONGLONG stop = 0, duration = 0, current = 0;
        // Playback ends once the position reaches the smaller of the stop position and the
        // duration; for example, with stop 5e7 and duration 6e7 it ends at 5 seconds.
        if (bPlaying && pMediaSeeking && SUCCEEDED(pMediaSeeking->GetStopPosition(&stop)) &&
            SUCCEEDED(pMediaSeeking->GetDuration(&duration)) &&
            SUCCEEDED(pMediaSeeking->GetCurrentPosition(&current)) && current >= (stop < duration ? stop : duration))
            bPlaying = false;
        if (bPlaying)
            return false;
    }
    // The same teardown runs whether playback finished, was cancelled or never started.
    if (CRenderer::pThe)
        CRenderer::pThe->Wakeup();
    if (pNextLevel)
        CShell::SetNextLevel(pNextLevel);
    StopGraph();
    EndCom();
    Destroy();
    return false;
}
