// The DirectInput object and its three kinds of device, reading the shared input state.
#include <cstring>
#include <new>

#include "Counted.h"
#include "Effects.h"
#include "InputState.h"

extern "C" {
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// SetProperty tells these three apart by comparing them, so each must differ from the other two.
const GUID DIPROP_RANGE = {4, 0, 0, {0}};
const GUID DIPROP_DEADZONE = {5, 0, 0, {0}};
const GUID DIPROP_SATURATION = {6, 0, 0, {0}};
// SetDataFormat accepts a format only by address, and GetDeviceState then demands exactly
// dwDataSize bytes: 256 for the keyboard, 16 for the mouse, 272 for the controller.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2, sizeof(DIMOUSESTATE), 7, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), 16, 1, sizeof(DIJOYSTATE2), 164, nullptr};
}

namespace {

// The attached controller's instance: its data1 carries the attachment generation, so a
// device created for a controller that has since been unplugged stays lost.
const GUID kPadInstance = {0, 0x4D47, 0x5041, {'M', 'G', 'P', 'A', 'D', 0, 0, 0}};

// Builds kPadInstance with Data1 replaced by the current generation, so generation 3 gives Data1
// 3. A GUID obtained before a re-attachment then no longer matches in CreateDevice.
GUID PadInstance()
{
    GUID guid = kPadInstance;
    guid.Data1 = MgState().PadGeneration;
    return guid;
}

// The axes of the extended joystick state the controller reports, in state order.
const char* const kAxisNames[8] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                   "Y Rotation", "Z Rotation", "Slider", "Slider"};

// Reference counting for the interfaces below; each answers no other interface.
class Device : public Counted<IDirectInputDevice8A> {
public:
    // generation is the controller generation when the device was made. Attached compares it only
    // for the controller, so keyboard and mouse ignore it.
    Device(MgDevice kind, DWORD generation) : kind(kind), generation(generation) {}

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        // Keyboard and mouse list nothing, and neither does a filter without an axis bit.
        // DIDFT_BUTTON (0xC) & DIDFT_AXIS is 0, so no callback runs, while DIDFT_ABSAXIS lists all
        // eight axes.
        if (kind != MG_PAD || !(flags == DIDFT_ALL || (flags & DIDFT_AXIS)))
            return DI_OK;
        for (int i = 0; i < 8; ++i) {
            DIDEVICEOBJECTINSTANCEA object;
            std::memset(&object, 0, sizeof object);
            object.dwSize = sizeof object;
            // The axes are consecutive LONGs from the start of DIJOYSTATE2, so axis i sits at byte
            // 4i: 0 for lX, up to 28 for the second slider.
            object.dwOfs = DWORD(i) * 4;
            object.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i);
            std::strcpy(object.tszName, kAxisNames[i]);
            if (callback(&object, context) == DIENUM_STOP)
                break;
        }
        return DI_OK;
    }

    // Axis properties are accepted for the controller's axes; the sources already report the
    // ranges the engine asks for.
    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override
    {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        bool known = property == DIPROP_RANGE || property == DIPROP_DEADZONE || property == DIPROP_SATURATION;
        if (!known || kind != MG_PAD)
            return DIERR_UNSUPPORTED;
        int first = 0, last = MG_PAD_AXES - 1;
        // dwObj carries the instance in bits 8 to 23, so 0x202 (absolute axis, instance 2) narrows
        // the range to axis 2. A BYID object that is not an axis or is out of range ends in
        // DIERR_OBJECTNOTFOUND, and so does any DIPH_BYOFFSET.
        if (header->dwHow == DIPH_BYID && (header->dwObj & DIDFT_AXIS) && (header->dwObj >> 8 & 0xFFFF) < MG_PAD_AXES)
            first = last = int(header->dwObj >> 8 & 0xFFFF);
        else if (header->dwHow != DIPH_DEVICE)
            return DIERR_OBJECTNOTFOUND;
        return StoreProperty(property, header, first, last);
    }

    HRESULT Acquire() override
    {
        if (!format)
            return DIERR_INVALIDPARAM;
        if (!Attached())
            return DIERR_UNPLUGGED;
        // A positive RefuseAcquire count for this kind makes acquisition fail as if another
        // program held the device. Every check runs before any state changes, so a refused call
        // leaves Lost and acquired as they were.
        MgInputState& state = MgState();
        if (state.RefuseAcquire[kind] > 0)
            return DIERR_OTHERAPPHASPRIO;
        // Acquiring clears the lost mark, so the next read succeeds. Acquiring twice returns
        // S_FALSE instead of failing.
        state.Lost[kind] = false;
        bool was = acquired;
        acquired = true;
        return was ? S_FALSE : DI_OK;
    }

    HRESULT Unacquire() override
    {
        bool was = acquired;
        acquired = false;
        return was ? DI_OK : DI_NOEFFECT;
    }

    HRESULT Poll() override
    {
        HRESULT status = Readable();
        if (FAILED(status))
            return status;
        // Reads are immediate for every kind. After the same readability checks, the controller
        // reports DI_OK and the others DI_NOEFFECT, which is S_FALSE and still a success.
        return kind == MG_PAD ? DI_OK : DI_NOEFFECT;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!data || !format || size != format->dwDataSize)
            return DIERR_INVALIDPARAM;
        HRESULT status = Readable();
        if (FAILED(status))
            return status;
        MgInputState& state = MgState();
        if (kind == MG_KEYBOARD) {
            BYTE* keys = static_cast<BYTE*>(data);
            // A key reads as down when it is held now or its latch is set. The latches are cleared
            // after the read, so a latched key shows down for one read only.
            for (int i = 0; i < 256; ++i)
                keys[i] = (state.Keys[i] | state.KeyLatch[i]) ? 0x80 : 0;
            std::memset(state.KeyLatch, 0, sizeof state.KeyLatch);
        } else if (kind == MG_MOUSE) {
            DIMOUSESTATE* mouse = static_cast<DIMOUSESTATE*>(data);
            *mouse = state.Mouse;
            for (int i = 0; i < 4; ++i)
                mouse->rgbButtons[i] = (state.Mouse.rgbButtons[i] | state.ButtonLatch[i]) ? 0x80 : 0;
            // The shared axes return to zero after every read, so each value is reported once.
            // With two mouse devices, whichever reads first takes it.
            state.Mouse.lX = state.Mouse.lY = state.Mouse.lZ = 0;
            std::memset(state.ButtonLatch, 0, sizeof state.ButtonLatch);
        } else {
            // The controller state is copied whole and left as it is. The size check above already
            // makes size equal sizeof(DIJOYSTATE2).
            std::memcpy(data, &state.Pad, sizeof state.Pad);
        }
        return DI_OK;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT wanted) override
    {
        // The table is indexed by kind, so its order must follow MgDevice: keyboard, mouse,
        // controller.
        const DIDATAFORMAT* expected[MG_DEVICE_COUNT] = {&c_dfDIKeyboard, &c_dfDIMouse, &c_dfDIJoystick2};
        // The format cannot change while the device is acquired; Unacquire has to come first.
        if (acquired)
            return DIERR_ACQUIRED;
        if (wanted != expected[kind])
            return DIERR_INVALIDPARAM;
        format = wanted;
        return DI_OK;
    }

    // Only the game controller has force feedback.
    HRESULT CreateEffect(REFGUID type, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* out, LPUNKNOWN) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (kind != MG_PAD)
            return DIERR_UNSUPPORTED;
        // A controller device made before its controller was unplugged or replaced gets
        // DIERR_UNPLUGGED instead of an effect.
        return Attached() ? MgCreateEffect(type, parameters, out) : DIERR_UNPLUGGED;
    }

    HRESULT EnumEffectsInFile(LPCSTR file, LPDIENUMEFFECTSINFILECALLBACK callback, LPVOID context, DWORD flags) override
    {
        return MgEnumEffectsInFile(file, callback, context, flags);
    }

    HRESULT SetCooperativeLevel(HWND, DWORD flags) override
    {
        // If both bits of a pair are set, or neither, the two flags compare equal and the call
        // fails.
        bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        if (exclusive == nonExclusive || foreground == background)
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }

private:
    // The same check for every axis named, then the value for each of them.
    static HRESULT StoreProperty(REFGUID property, LPCDIPROPHEADER header, int first, int last)
    {
        // Every check runs before the first write, so a refused property leaves all axes
        // unchanged. first and last span every axis for DIPH_DEVICE, or a single axis for
        // DIPH_BYID.
        MgAxisProperties* axes = MgState().Axes;
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE))
                return DIERR_INVALIDPARAM;
            const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
            if (range->lMin >= range->lMax)
                return DIERR_INVALIDPARAM;
            for (int i = first; i <= last; ++i) {
                axes[i].Min = range->lMin;
                axes[i].Max = range->lMax;
            }
            return DI_OK;
        }
        if (header->dwSize != sizeof(DIPROPDWORD))
            return DIERR_INVALIDPARAM;
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (value > 10000)
            return DIERR_INVALIDPARAM;
        for (int i = first; i <= last; ++i)
            (property == DIPROP_DEADZONE ? axes[i].DeadZone : axes[i].Saturation) = value;
        return DI_OK;
    }

    // Keyboard and mouse are always attached. A controller device counts as attached only while a
    // controller is attached and still has the generation the device was made with.
    bool Attached() const { return kind != MG_PAD || (MgState().PadAttached && MgState().PadGeneration == generation); }

    // A lost device gives up its acquisition, as a device does when another program takes it.
    HRESULT Readable()
    {
        if (!format)
            return DIERR_INVALIDPARAM;
        // A missing format is reported before loss is checked. Loss also clears acquired, so after
        // DIERR_INPUTLOST the caller must call Acquire again before reading.
        if (!Attached() || MgState().Lost[kind]) {
            acquired = false;
            return DIERR_INPUTLOST;
        }
        return acquired ? DI_OK : DIERR_NOTACQUIRED;
    }

    MgDevice kind;
    DWORD generation;
    const DIDATAFORMAT* format = nullptr;
    bool acquired = false;
};

class DirectInput8 : public Counted<IDirectInput8A> {
public:
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) override
    {
        if (!device)
            return E_POINTER;
        *device = nullptr;
        // Aggregation is refused before the GUID is even compared.
        if (outer)
            return DIERR_NOAGGREGATION;
        MgInputState& state = MgState();
        MgDevice kind;
        if (instance == GUID_SysKeyboard)
            kind = MG_KEYBOARD;
        else if (instance == GUID_SysMouse)
            kind = MG_MOUSE;
        else if (state.PadAttached && instance == PadInstance())
            kind = MG_PAD;
        else
            return DIERR_DEVICENOTREG;
        *device = new (std::nothrow) Device(kind, state.PadGeneration);
        return *device ? DI_OK : DIERR_OUTOFMEMORY;
    }

    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD) override
    {
        if (!callback)
            return DIERR_INVALIDPARAM;
        MgInputState& state = MgState();
        // Keyboard and mouse are never enumerated; only an attached controller is, and only when
        // the class asked for is game controllers or all classes.
        if ((deviceClass != DI8DEVCLASS_GAMECTRL && deviceClass != DI8DEVCLASS_ALL) || !state.PadAttached)
            return DI_OK;
        DIDEVICEINSTANCEA instance;
        std::memset(&instance, 0, sizeof instance);
        instance.dwSize = sizeof instance;
        instance.guidInstance = PadInstance();
        instance.guidProduct = kPadInstance;
        instance.dwDevType = DI8DEVCLASS_GAMECTRL;
        std::memcpy(instance.tszInstanceName, state.PadName, MAX_PATH);
        std::memcpy(instance.tszProductName, state.PadName, MAX_PATH);
        // At most one device is offered, so the callback's answer has nothing left to stop.
        callback(&instance, context);
        return DI_OK;
    }
};

} // namespace

extern "C" HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return DIERR_NOAGGREGATION;
    // Only DIRECTINPUT_VERSION itself passes: 0x0700 fails as too old and 0x0900 as too new.
    if (version < DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    if (iid != IID_IDirectInput8A)
        return DIERR_NOINTERFACE;
    // Runs once every argument check has passed and before allocation, so it runs even when the
    // allocation then fails.
    MgConnectToWindow();
    *out = static_cast<IDirectInput8A*>(new (std::nothrow) DirectInput8);
    return *out ? DI_OK : DIERR_OUTOFMEMORY;
}
