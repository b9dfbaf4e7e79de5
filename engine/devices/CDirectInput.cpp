/*
 * Reads the system keyboard, the system mouse and the first attached game controller through
 * DirectInput 8, and answers control queries from what was read. The constructor builds two tables
 * that turn a control number into a byte offset and a kind within the mouse and controller state
 * structures, then creates the devices. Each Update flips Current, reads every device into the
 * Read buffers of that index (or clears it and seeks it again), then copies into the Game buffers.
 * While the debug keys are on, the Game buffers instead keep last frame's state and DebugKeys
 * runs. GetInput and GetChangedControls read only the Game buffers through the tables, and
 * PresentDevices holds the bit of each device that was acquired.
 */
#include "engine/devices/CDirectInput.h"

#include <cstddef>
#include <cstring>

#include "core/output/ZOutput.h"
#include "engine/object/CGameTimer.h"

CInputDebugActions CDirectInput::DebugActions;

namespace {

// Used by ReadControl to turn hat hundredths of degrees into radians.
const float kPi = 3.14159265358979f;
// Controller button numbers that ApplyHat presses from the hat; they lie inside the 24 buttons
// that GamepadTable exposes.
const int kDpadUp = 20, kDpadDown = 21, kDpadLeft = 22, kDpadRight = 23;

// Carries a float's bit pattern in the unsigned long that GetInput returns, so axis and angle
// values pass through an integer interface; the caller reads the bits back as a float.
unsigned long FloatBits(float value)
{
    unsigned long bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An unset debug action is skipped rather than called.
void Run(void (*action)())
{
    if (action)
        action();
}

// Shows the text for one second through the renderer's hook, if the hook is set.
void Message(const char* text)
{
    if (CDirectInput::DebugActions.AddRenderMessage)
        CDirectInput::DebugActions.AddRenderMessage(text, 1.0f);
}

} // namespace

// The tables are filled before DirectInput is created, so GetInput still answers (all idle) when
// creation fails. In that case pDirectInput stays null, and CreateDevice returns null for every
// device.
CDirectInput::CDirectInput(HINSTANCE instance, HWND window)
    : hWindow(window), pDirectInput(nullptr), pKeyboard(nullptr), pMouse(nullptr), pGamepad(nullptr), pEffect(nullptr),
      EffectsNotMade(0), bMouseEnabled(true), PresentDevices(0), Current(0)
{
    std::memset(GameMouse, 0, sizeof GameMouse);
    std::memset(ReadMouse, 0, sizeof ReadMouse);
    std::memset(GameGamepad, 0, sizeof GameGamepad);
    std::memset(ReadGamepad, 0, sizeof ReadGamepad);
    std::memset(GameKeys, 0, sizeof GameKeys);
    std::memset(ReadKeys, 0, sizeof ReadKeys);
    // Mouse controls 0 to 3 are its buttons, and 4 to 6 are its X, Y and wheel axes.
    for (int i = 0; i < 4; ++i)
        MouseTable[i] = Control{BUTTON, (unsigned short)(offsetof(DIMOUSESTATE, rgbButtons) + i)};
    MouseTable[4] = Control{AXIS, offsetof(DIMOUSESTATE, lX)};
    MouseTable[5] = Control{AXIS, offsetof(DIMOUSESTATE, lY)};
    MouseTable[6] = Control{AXIS, offsetof(DIMOUSESTATE, lZ)};
    // Controller controls 0 to 23 are buttons. Controls 24 to 31 step four bytes from the start of
    // DIJOYSTATE2, through its six axis LONGs and two sliders. Control 32 is the first hat.
    for (int i = 0; i < 24; ++i)
        GamepadTable[i] = Control{BUTTON, (unsigned short)(offsetof(DIJOYSTATE2, rgbButtons) + i)};
    for (int i = 0; i < 8; ++i)
        GamepadTable[24 + i] = Control{AXIS, (unsigned short)(i * 4)};
    GamepadTable[32] = Control{ANGLE, offsetof(DIJOYSTATE2, rgdwPOV)};
    GamepadTable[33] = Control{BUTTON, 0xFFFF}; // reads zero

    void* object = nullptr;
    if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr)))
        return;
    pDirectInput = static_cast<LPDIRECTINPUT8A>(object);
    // The controller is sought first; the mouse is taken exclusively, and the keyboard is not.
    EnumerateControllers();
    pKeyboard = CreateDevice(GUID_SysKeyboard, &c_dfDIKeyboard, false, KEYBOARD);
    pMouse = CreateDevice(GUID_SysMouse, &c_dfDIMouse, true, MOUSE);
}

// Devices are unacquired and released before the effect, and the DirectInput object is released
// last.
CDirectInput::~CDirectInput()
{
    ReleaseDevice(pMouse);
    ReleaseDevice(pKeyboard);
    ReleaseDevice(pGamepad);
    if (pEffect) {
        pEffect->Unload();
        pEffect->Release();
        pEffect = nullptr;
    }
    if (pDirectInput)
        pDirectInput->Release();
}

// Takes the pointer by reference so the caller's copy is nulled. A null or already released device
// is ignored.
void CDirectInput::ReleaseDevice(LPDIRECTINPUTDEVICE8A& device)
{
    if (!device)
        return;
    device->Unacquire();
    device->Release();
    device = nullptr;
}

// Sets the device's PresentDevices bit only once Acquire succeeds. With DISCL_FOREGROUND, Acquire
// can fail while the window is not in front.
LPDIRECTINPUTDEVICE8A CDirectInput::CreateDevice(REFGUID guid, LPCDIDATAFORMAT format, bool exclusive,
                                                 unsigned long bit)
{
    _printf(exclusive ? "Attempting Device Init! - EXCLUSIVE\n" : "Attempting Device Init!\n");
    LPDIRECTINPUTDEVICE8A device = nullptr;
    if (!pDirectInput || FAILED(pDirectInput->CreateDevice(guid, &device, nullptr)))
        return nullptr;
    DWORD level = DISCL_FOREGROUND | (exclusive ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE);
    // A device whose format or level cannot be set is returned without its bit. Update then treats
    // it as absent, and SeekDevice releases and replaces it.
    if (FAILED(device->SetDataFormat(format)) || FAILED(device->SetCooperativeLevel(hWindow, level)))
        return device;
    if (FAILED(device->Acquire())) {
        _printf("Failed device Init!\n");
        device->Release();
        return nullptr;
    }
    _printf("Sucessful device Init!\n");
    PresentDevices |= bit;
    return device;
}

void CDirectInput::EnumerateControllers()
{
    if (pDirectInput)
        pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, OnController, this, DIEDFL_ATTACHEDONLY);
}

// Always stops after the first controller, whether or not it could be made. Any earlier controller
// interface is released before the new one is kept.
BOOL CALLBACK CDirectInput::OnController(LPCDIDEVICEINSTANCEA instance, LPVOID context)
{
    CDirectInput* self = static_cast<CDirectInput*>(context);
    _printf("Controller Enum!\n");
    ReleaseDevice(self->pGamepad);
    self->pGamepad = self->CreateDevice(instance->guidInstance, &c_dfDIJoystick2, true, GAMEPAD);
    if (self->pGamepad) {
        _printf("Controller Enum Sucessfull!\n");
        // Each axis is set up through OnAxis, with the device as context.
        self->pGamepad->EnumObjects(OnAxis, self->pGamepad, DIDFT_AXIS);
        std::memcpy(self->Name, instance->tszProductName, sizeof self->Name);
        // Terminated at its last place, so a product name longer than Name still ends inside it.
        self->Name[NAME_LENGTH - 1] = '\0';
    }
    return DIENUM_STOP;
}

// Sets each axis to the range -10000 to 10000, which ReadControl scales by 0.0001 to -1 to 1. Dead
// zone and saturation are in ten-thousandths of that range: the inner 30% reads as centre, and
// beyond 90% reads as full. Failures of SetProperty are ignored.
BOOL CALLBACK CDirectInput::OnAxis(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context)
{
    LPDIRECTINPUTDEVICE8A device = static_cast<LPDIRECTINPUTDEVICE8A>(context);
    DIPROPRANGE range;
    range.diph = DIPROPHEADER{sizeof range, sizeof(DIPROPHEADER), object->dwType, DIPH_BYID};
    range.lMin = -10000;
    range.lMax = 10000;
    device->SetProperty(DIPROP_RANGE, &range.diph);
    DIPROPDWORD value;
    value.diph = DIPROPHEADER{sizeof value, sizeof(DIPROPHEADER), object->dwType, DIPH_BYID};
    value.dwData = 3000;
    device->SetProperty(DIPROP_DEADZONE, &value.diph);
    value.dwData = 9000;
    device->SetProperty(DIPROP_SATURATION, &value.diph);
    return DIENUM_CONTINUE;
}

bool CDirectInput::LoadEffects(const char* file)
{
    if (!pGamepad)
        return false;
    // Reset so that failures of an earlier load do not count against this one.
    EffectsNotMade = 0;
    // Effects of types the input layer does not know are offered too: left out of the
    // enumeration they would go unseen, and a file whose effect cannot play would load as a
    // success. A controller that knows such a type makes it; otherwise it is not made.
    if (FAILED(pGamepad->EnumEffectsInFile(file, OnFileEffect, this, DIFEF_MODIFYIFNEEDED | DIFEF_INCLUDENONSTANDARD)))
        return false;
    // Reading the file is not enough: an effect the controller could not make (it has no force
    // feedback, or not of that type) would never play.
    return EffectsNotMade == 0;
}

// One effect interface is kept: a later effect of the file replaces an earlier one. An effect
// that cannot be made is passed over, so that the others still are.
BOOL CALLBACK CDirectInput::OnFileEffect(LPCDIFILEEFFECT effect, LPVOID context)
{
    CDirectInput* self = static_cast<CDirectInput*>(context);
    LPDIRECTINPUTEFFECT created = nullptr;
    const HRESULT result = self->pGamepad->CreateEffect(effect->GuidEffect, effect->lpDiEffect, &created, nullptr);
    if (FAILED(result)) {
        const char* name = DirectInputResultName(result);
        _printf("Force feedback effect \"%s\" not made: %s\n", effect->szFriendlyName, name ? name : "unknown error");
        ++self->EffectsNotMade;
        return DIENUM_CONTINUE;
    }
    // The earlier interface is unloaded and released before being replaced, so only the newest
    // effect holds a reference. The destructor releases that one.
    if (self->pEffect) {
        self->pEffect->Unload();
        self->pEffect->Release();
    }
    self->pEffect = created;
    return DIENUM_CONTINUE;
}

// Searches the table in order and returns the stringized name of the first code equal to the
// result. Codes that share a value are noted in the table and answer with the listed name.
const char* CDirectInput::DirectInputResultName(HRESULT result)
{
#define MG_RESULT(code)                                                                                                \
    {                                                                                                                  \
        code, #code                                                                                                    \
    }
    static const struct {
        HRESULT code;
        const char* name;
    } kNames[] = {
        MG_RESULT(DI_OK),
        MG_RESULT(DI_POLLEDDEVICE),
        MG_RESULT(DI_DOWNLOADSKIPPED),
        MG_RESULT(DI_EFFECTRESTARTED),
        MG_RESULT(DI_TRUNCATED),
        MG_RESULT(DI_SETTINGSNOTSAVED),
        MG_RESULT(DI_TRUNCATEDANDRESTARTED),
        MG_RESULT(DI_WRITEPROTECT),
        MG_RESULT(DI_NOTATTACHED), // S_FALSE: also DI_BUFFEROVERFLOW, DI_PROPNOEFFECT, DI_NOEFFECT
        MG_RESULT(DIERR_OLDDIRECTINPUTVERSION),
        MG_RESULT(DIERR_BETADIRECTINPUTVERSION),
        MG_RESULT(DIERR_BADDRIVERVER),
        MG_RESULT(DIERR_DEVICENOTREG),
        MG_RESULT(DIERR_NOTFOUND), // also DIERR_OBJECTNOTFOUND
        MG_RESULT(DIERR_INVALIDPARAM),
        MG_RESULT(DIERR_NOINTERFACE),
        MG_RESULT(DIERR_GENERIC),
        MG_RESULT(DIERR_OUTOFMEMORY),
        MG_RESULT(DIERR_UNSUPPORTED),
        MG_RESULT(DIERR_NOTINITIALIZED),
        MG_RESULT(DIERR_ALREADYINITIALIZED),
        MG_RESULT(DIERR_NOAGGREGATION),
        MG_RESULT(DIERR_OTHERAPPHASPRIO), // also DIERR_READONLY, DIERR_HANDLEEXISTS
        MG_RESULT(DIERR_INPUTLOST),
        MG_RESULT(DIERR_ACQUIRED),
        MG_RESULT(DIERR_NOTACQUIRED),
        MG_RESULT(DIERR_INSUFFICIENTPRIVS),
        MG_RESULT(DIERR_DEVICEFULL),
        MG_RESULT(DIERR_MOREDATA),
        MG_RESULT(DIERR_NOTDOWNLOADED),
        MG_RESULT(DIERR_HASEFFECTS),
        MG_RESULT(DIERR_NOTEXCLUSIVEACQUIRED),
        MG_RESULT(DIERR_INCOMPLETEEFFECT),
        MG_RESULT(DIERR_NOTBUFFERED),
        MG_RESULT(DIERR_EFFECTPLAYING),
        MG_RESULT(DIERR_UNPLUGGED),
        MG_RESULT(DIERR_REPORTFULL),
        MG_RESULT(DIERR_MAPFILEFAIL),
        {E_PENDING, "E_PENDING"},
        {E_POINTER, "E_POINTER"},
        {E_HANDLE, "E_HANDLE"},
    };
#undef MG_RESULT
    for (const auto& entry : kNames)
        if (entry.code == result)
            return entry.name;
    return nullptr;
}

// Returns the code unchanged, so a call can be wrapped in it. Unknown codes are printed as a
// signed decimal.
HRESULT CDirectInput::ReportError(HRESULT result, int line, const char* file)
{
    if (const char* name = DirectInputResultName(result))
        _printf("%s at line %d in file %s\n", name, line, file);
    else
        _printf("Unknown error %d: at line %d in file %s\n", int(result), line, file);
    return result;
}

// Disabling releases the mouse and clears its bit. SeekDevice then leaves it absent while
// disabled, so the mouse reads idle. Enabling only sets the flag; the next Update's SeekDevice
// creates the mouse again.
void CDirectInput::SetMouseEnabled(bool enabled)
{
    bMouseEnabled = enabled;
    if (!enabled) {
        ReleaseDevice(pMouse);
        PresentDevices &= ~(unsigned long)MOUSE;
    }
}

// A device that cannot be read reads as idle: a key held when its device was lost does not
// stay down.
void CDirectInput::ReadDevice(LPDIRECTINPUTDEVICE8A& device, unsigned long bit, void* state, DWORD size)
{
    // A lost or unacquired device loses its bit and is reacquired at once. On success it is polled
    // again so that GetDeviceState reads fresh data.
    HRESULT status = device->Poll();
    if (status == DIERR_INPUTLOST || status == DIERR_NOTACQUIRED) {
        PresentDevices &= ~bit;
        if (SUCCEEDED(device->Acquire())) {
            PresentDevices |= bit;
            device->Poll();
        }
    }
    status = device->GetDeviceState(size, state);
    // Still lost after that, the bit stays clear, so the next Update seeks the device anew instead
    // of reading it.
    if (status == DIERR_INPUTLOST || status == DIERR_NOTACQUIRED)
        PresentDevices &= ~bit;
    if (FAILED(status))
        ClearState(bit, state, size);
}

// An unread state is idle: nothing pressed, no movement and, on a controller, a centred hat.
void CDirectInput::ClearState(unsigned long bit, void* state, DWORD size)
{
    std::memset(state, 0, size);
    if (bit == GAMEPAD)
        static_cast<DIJOYSTATE2*>(state)->rgdwPOV[0] = 0xFFFFFFFFu;
}

// An absent device is sought again; an old interface that could not be reacquired is
// released first.
void CDirectInput::SeekDevice(int which)
{
    // While the controller is absent, the attached controllers are enumerated again every frame.
    if (which == GAMEPAD) {
        EnumerateControllers();
    } else if (which == MOUSE) {
        if (bMouseEnabled) {
            ReleaseDevice(pMouse);
            pMouse = CreateDevice(GUID_SysMouse, &c_dfDIMouse, true, MOUSE);
        }
    } else {
        ReleaseDevice(pKeyboard);
        pKeyboard = CreateDevice(GUID_SysKeyboard, &c_dfDIKeyboard, false, KEYBOARD);
    }
}

unsigned long CDirectInput::Update()
{
    // Flipping first keeps last frame's buffers, at Current ^ 1, for edge checks and for
    // GetInput's previous frame.
    Current ^= 1;
    struct Reading {
        LPDIRECTINPUTDEVICE8A* Device;
        int Bit;
        void* State;
        DWORD Size;
    } readings[3] = {{&pKeyboard, KEYBOARD, ReadKeys[Current], 256},
                     {&pMouse, MOUSE, &ReadMouse[Current], sizeof(DIMOUSESTATE)},
                     {&pGamepad, GAMEPAD, &ReadGamepad[Current], sizeof(DIJOYSTATE2)}};
    // A device that is sought this frame reads idle until the next Update reads it.
    for (Reading& r : readings) {
        if (*r.Device && (PresentDevices & r.Bit)) {
            ReadDevice(*r.Device, r.Bit, r.State, r.Size);
        } else {
            ClearState(r.Bit, r.State, r.Size);
            SeekDevice(r.Bit);
        }
    }

    // The debug keys need the hook to be set, the hook to return true, and Scroll Lock toggled on
    // (the low bit of GetKeyState).
    bool debug = DebugActions.ScrollLockEnabled && DebugActions.ScrollLockEnabled() && (GetKeyState(VK_SCROLL) & 1);
    if (debug) {
        // Last frame's game state is held, so the game sees nothing change. Keys are still read
        // into ReadKeys, which DebugKeys uses.
        std::memcpy(GameKeys[Current], GameKeys[Current ^ 1], 256);
        GameMouse[Current] = GameMouse[Current ^ 1];
        GameGamepad[Current] = GameGamepad[Current ^ 1];
        DebugKeys();
    } else {
        std::memcpy(GameKeys[Current], ReadKeys[Current], 256);
        GameMouse[Current] = ReadMouse[Current];
        GameGamepad[Current] = ReadGamepad[Current];
    }
    // Applied to the Game buffer after the copy, so the Read buffer keeps the raw hat.
    ApplyHat();
    return PresentDevices;
}

// The hat is in hundredths of degrees clockwise from up. Adding 45 centres each 90-degree sector
// on one direction. For example, 9000 becomes 135, sector 1, right; 31500 becomes 360, which wraps
// to 0, up. A diagonal such as 4500 gives 90 and goes to the next direction clockwise. Values
// outside the sectors press nothing.
void CDirectInput::ApplyHat()
{
    DWORD hat = GameGamepad[Current].rgdwPOV[0];
    if ((hat & 0xFFFF) == 0xFFFF)
        return;
    DWORD degrees = hat / 100 + 45;
    if (degrees >= 360)
        degrees -= 360;
    static const int kSector[4] = {kDpadUp, kDpadRight, kDpadDown, kDpadLeft};
    DWORD sector = degrees / 90;
    if (sector < 4)
        GameGamepad[Current].rgbButtons[kSector[sector]] = 1;
}

// Uses the Read buffers, so it works while debug mode holds the Game buffers. The key must be
// below 256.
bool CDirectInput::NewlyPressed(int key) const { return ReadKeys[Current][key] && !ReadKeys[Current ^ 1][key]; }

// Each action fires only on the frame its combination becomes true. The both lambda accepts either
// of two modifiers together with either of two keys; F1 and F2 are passed twice to stand for a
// single key.
void CDirectInput::DebugKeys()
{
    const unsigned char* now = ReadKeys[Current];
    const unsigned char* before = ReadKeys[Current ^ 1];
    auto both = [](const unsigned char* keys, int a1, int a2, int b1, int b2) {
        return (keys[a1] || keys[a2]) && (keys[b1] || keys[b2]);
    };
    if (both(now, DIK_LMENU, DIK_RMENU, DIK_RETURN, DIK_NUMPADENTER) &&
        !both(before, DIK_LMENU, DIK_RMENU, DIK_RETURN, DIK_NUMPADENTER))
        Run(DebugActions.ToggleDebugDisplayMode);
    if (both(now, DIK_LCONTROL, DIK_RCONTROL, DIK_F1, DIK_F1) &&
        !both(before, DIK_LCONTROL, DIK_RCONTROL, DIK_F1, DIK_F1))
        Run(DebugActions.ToggleRendererSwitch);
    if (both(now, DIK_LCONTROL, DIK_RCONTROL, DIK_F2, DIK_F2) &&
        !both(before, DIK_LCONTROL, DIK_RCONTROL, DIK_F2, DIK_F2))
        Run(DebugActions.ToggleRenderPerfReport);
    if (NewlyPressed(DIK_F5)) {
        // Toggles between two sets of timer values, chosen by whether BreakLimit is above zero.
        if (CGameTimer::BreakLimit() > 0.0f) {
            CGameTimer::SetBreakLimit(0.0f);
            CGameTimer::SetBreakTime(0.066667f);
            Message("Timer Locked");
        } else {
            CGameTimer::SetBreakLimit(1.0f);
            CGameTimer::SetBreakTime(0.033333f);
            Message("Timer Unlocked");
        }
    }
    // F6 and F7 act only while the timer is paused.
    if (NewlyPressed(DIK_F6) && CGameTimer::IsPaused())
        CGameTimer::SetSlipFrames(1);
    if (NewlyPressed(DIK_F7) && CGameTimer::IsPaused())
        CGameTimer::SetSlipTime(1.0f);
    if (NewlyPressed(DIK_F8)) {
        // Any scale below 1 goes back to 1; otherwise the scale becomes 0.05, which is 1/20.
        bool slow = CGameTimer::FrameScale() < 1.0f;
        CGameTimer::SetFrameScale(slow ? 1.0f : 0.05f);
        Message(slow ? "Game Time Normal" : "Game Time 1/20th Scale");
    }
    if (NewlyPressed(DIK_F9)) {
        bool slow = CGameTimer::PauseScale() < 1.0f;
        CGameTimer::SetPauseScale(slow ? 1.0f : 0.05f);
        Message(slow ? "Pause Time Normal" : "Pause Time 1/20th Scale");
    }
    if (NewlyPressed(DIK_F10))
        Run(DebugActions.ToggleCameraCycle);
    if (NewlyPressed(DIK_F11))
        Run(DebugActions.ToggleRenderOutlines);
    if (NewlyPressed(DIK_O))
        Run(DebugActions.ToggleCameraPlayback);
    if (NewlyPressed(DIK_P))
        Run(DebugActions.AddCameraKeyframe);
    if (NewlyPressed(DIK_LBRACKET))
        Run(DebugActions.ShortenCameraKeyframe);
    if (NewlyPressed(DIK_RBRACKET))
        Run(DebugActions.LengthenCameraKeyframe);
    if (NewlyPressed(DIK_BACKSLASH))
        Run(DebugActions.ClearCameraKeyframes);
}

// A button reads 1 for any nonzero byte. An axis reads as float bits of raw times 0.0001, so 5000
// gives 0.5. The hat reads as radians, so 9000 gives about 1.5708. A centred hat reads as a large
// nonzero angle, so centring counts as a change.
unsigned long CDirectInput::ReadControl(const Control& control, const unsigned char* state)
{
    if (control.Offset == 0xFFFF)
        return 0;
    if (control.Type == BUTTON)
        return state[control.Offset] != 0 ? 1 : 0;
    long raw;
    std::memcpy(&raw, state + control.Offset, sizeof raw);
    if (control.Type == ANGLE)
        return FloatBits(float((unsigned long)raw) * (kPi / 18000.0f));
    return FloatBits(float(raw) * 0.0001f);
}

// Controls beyond a device's table read 0.
unsigned long CDirectInput::GetInput(unsigned char device, unsigned short control, int controller, int previous)
{
    // Only a previous value of 1 selects last frame; any other value selects this frame.
    int buffer = previous == 1 ? Current ^ 1 : Current;
    switch (device) {
    case KEYBOARD:
        // The control is a DirectInput key code into the 256 key bytes.
        return control < 256 && GameKeys[buffer][control] ? 1 : 0;
    case MOUSE:
        if (control >= MOUSE_CONTROLS)
            return 0;
        return ReadControl(MouseTable[control], reinterpret_cast<const unsigned char*>(&GameMouse[buffer]));
    case GAMEPAD:
        // Only one controller is read: any controller number above 0 reads 0.
        if (controller > 0 || control >= GAMEPAD_CONTROLS)
            return 0;
        return ReadControl(GamepadTable[control], reinterpret_cast<const unsigned char*>(&GameGamepad[buffer]));
    default:
        return 0;
    }
}

// Lists each control whose value differs between this frame's and last frame's Game buffers. It
// writes up to capacity entries but keeps counting, and returns -1 when more changed than fit; out
// then holds the first capacity entries. Keys are compared four bytes at a time to skip unchanged
// groups. A key is reported only when its pressed state flips, not when its byte changes between
// two nonzero values.
int CDirectInput::GetChangedControls(InputControl* out, int capacity)
{
    int count = 0;
    auto note = [&](unsigned char device, int control) {
        if (count < capacity)
            out[count] = InputControl{device, (unsigned short)control};
        ++count;
    };
    const unsigned char* keys = GameKeys[Current];
    const unsigned char* before = GameKeys[Current ^ 1];
    for (int key = 0; key < 256; key += 4) {
        unsigned long a, b;
        std::memcpy(&a, keys + key, 4);
        std::memcpy(&b, before + key, 4);
        if (a == b)
            continue;
        for (int k = key; k < key + 4; ++k)
            if ((keys[k] != 0) != (before[k] != 0))
                note(KEYBOARD, k);
    }
    const unsigned char* mouse = reinterpret_cast<const unsigned char*>(&GameMouse[Current]);
    const unsigned char* mouseBefore = reinterpret_cast<const unsigned char*>(&GameMouse[Current ^ 1]);
    for (int c = 0; c < MOUSE_CONTROLS; ++c)
        if (ReadControl(MouseTable[c], mouse) != ReadControl(MouseTable[c], mouseBefore))
            note(MOUSE, c);
    const unsigned char* pad = reinterpret_cast<const unsigned char*>(&GameGamepad[Current]);
    const unsigned char* padBefore = reinterpret_cast<const unsigned char*>(&GameGamepad[Current ^ 1]);
    for (int c = 0; c < GAMEPAD_CONTROLS; ++c)
        if (ReadControl(GamepadTable[c], pad) != ReadControl(GamepadTable[c], padBefore))
            note(GAMEPAD, c);
    return count <= capacity ? count : -1;
}
