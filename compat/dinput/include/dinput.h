/*
 * Declares the DirectInput 8 surface the engine compiles against: result codes, flags and scan
 * codes as macros, state and property records whose sizes the static asserts pin, and abstract
 * interfaces with one factory function. The engine gets an IDirectInput8A from DirectInput8Create
 * and creates devices from it by instance GUID. It then sets each device's data format and
 * cooperative level, acquires it, and reads immediate states laid out exactly as the records here.
 * Force-feedback effects are created from a controller device. Devices.cpp implements the
 * interfaces and compares the GUIDs and format objects declared below by value or by address.
 */
#pragma once
// The DirectInput 8 interfaces the input back end calls: the system keyboard and mouse and one
// game controller, read as immediate device states. Devices are fed by an input source of our
// own (mg_dinput.h): the real machine's devices through SDL2, or a script.
#include <windows.h>

// DirectInput8Create accepts exactly this version: a smaller one fails with
// DIERR_OLDDIRECTINPUTVERSION, a larger one with DIERR_BETADIRECTINPUTVERSION.
#define DIRECTINPUT_VERSION 0x0800

// Result codes.
#define DI_OK S_OK
// These success codes all equal S_FALSE, so only the call that returned one tells which it is;
// each still passes SUCCEEDED.
#define DI_NOTATTACHED S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE
#define DI_PROPNOEFFECT S_FALSE
#define DI_NOEFFECT S_FALSE
#define DI_POLLEDDEVICE ((HRESULT)0x00000002L)
#define DI_DOWNLOADSKIPPED ((HRESULT)0x00000003L)
#define DI_EFFECTRESTARTED ((HRESULT)0x00000004L)
#define DI_TRUNCATED ((HRESULT)0x00000008L)
#define DI_SETTINGSNOTSAVED ((HRESULT)0x0000000BL)
#define DI_TRUNCATEDANDRESTARTED ((HRESULT)0x0000000CL)
#define DI_WRITEPROTECT ((HRESULT)0x00000013L)
// Several failure codes share one value (DIERR_NOTFOUND with DIERR_OBJECTNOTFOUND;
// DIERR_OTHERAPPHASPRIO with DIERR_READONLY and DIERR_HANDLEEXISTS), so comparing a result against
// one of them also matches the others.
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481L)
#define DIERR_BADDRIVERVER ((HRESULT)0x80070077L)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_NOTFOUND ((HRESULT)0x80070002L)
#define DIERR_OBJECTNOTFOUND ((HRESULT)0x80070002L)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_GENERIC E_FAIL
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
// A caller testing for E_NOTIMPL also catches DIERR_UNSUPPORTED, which devices return for
// properties they do not take and for effects on anything but the controller.
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015L)
#define DIERR_ALREADYINITIALIZED ((HRESULT)0x800704DFL)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110L)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005L)
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAL)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_READONLY ((HRESULT)0x80070005L)
#define DIERR_HANDLEEXISTS ((HRESULT)0x80070005L)
#define E_PENDING ((HRESULT)0x8000000AL)
#define E_HANDLE ((HRESULT)0x80070006L)
#define DIERR_INSUFFICIENTPRIVS ((HRESULT)0x80040200L)
#define DIERR_DEVICEFULL ((HRESULT)0x80040201L)
#define DIERR_MOREDATA ((HRESULT)0x80040202L)
#define DIERR_NOTDOWNLOADED ((HRESULT)0x80040203L)
#define DIERR_HASEFFECTS ((HRESULT)0x80040204L)
#define DIERR_NOTEXCLUSIVEACQUIRED ((HRESULT)0x80040205L)
#define DIERR_INCOMPLETEEFFECT ((HRESULT)0x80040206L)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207L)
#define DIERR_EFFECTPLAYING ((HRESULT)0x80040208L)
#define DIERR_UNPLUGGED ((HRESULT)0x80040209L)
#define DIERR_REPORTFULL ((HRESULT)0x8004020AL)
#define DIERR_MAPFILEFAIL ((HRESULT)0x8004020BL)

// Enumeration and cooperation flags.
#define DIENUM_STOP 0
// A callback returns DIENUM_STOP to end a walk early; EnumObjects stops on it, while EnumDevices
// offers at most one device and ignores the answer.
#define DIENUM_CONTINUE 1
// Only DI8DEVCLASS_GAMECTRL and DI8DEVCLASS_ALL make EnumDevices report anything, and then only an
// attached controller.
#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_DEVICE 1
#define DI8DEVCLASS_POINTER 2
#define DI8DEVCLASS_KEYBOARD 3
#define DI8DEVCLASS_GAMECTRL 4
#define DIEDFL_ALLDEVICES 0x00000000u
#define DIEDFL_ATTACHEDONLY 0x00000001u
// SetCooperativeLevel needs exactly one bit from each pair: 0x6 (non-exclusive, foreground)
// passes, while 0x3 or 0x4 alone fails with DIERR_INVALIDPARAM. The window handle is not used.
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
// DIDFT_AXIS and DIDFT_BUTTON are unions of the two bits before each, so a mask test with them
// catches either kind. EnumObjects lists the controller's axes for DIDFT_ALL or for any flags with
// an axis bit.
#define DIDFT_ALL 0x00000000u
#define DIDFT_RELAXIS 0x00000001u
#define DIDFT_ABSAXIS 0x00000002u
#define DIDFT_AXIS 0x00000003u
#define DIDFT_PSHBUTTON 0x00000004u
#define DIDFT_TGLBUTTON 0x00000008u
#define DIDFT_BUTTON 0x0000000Cu
#define DIDFT_POV 0x00000010u
// Puts the instance number above the type bits: DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(2) is 0x202,
// and SetProperty recovers the 2 with dwObj >> 8 & 0xFFFF.
#define DIDFT_MAKEINSTANCE(n) ((WORD)(n) << 8)
// SetProperty takes DIPH_DEVICE for every controller axis and DIPH_BYID for one axis; it answers
// DIPH_BYOFFSET with DIERR_OBJECTNOTFOUND.
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2
#define DIFEF_DEFAULT 0x00000000u
#define DIFEF_INCLUDENONSTANDARD 0x00000001u
#define DIFEF_MODIFYIFNEEDED 0x00000010u

// Keyboard scan codes: the index of a key's byte in the keyboard state.
#define DIK_ESCAPE 0x01
// GetDeviceState writes 0x80 at a key's index when it is down and 0 otherwise, across all 256
// bytes, so a code missing from this list still has its byte.
#define DIK_1 0x02
#define DIK_2 0x03
#define DIK_3 0x04
#define DIK_4 0x05
#define DIK_5 0x06
#define DIK_6 0x07
#define DIK_7 0x08
#define DIK_8 0x09
#define DIK_9 0x0A
#define DIK_0 0x0B
#define DIK_MINUS 0x0C
#define DIK_EQUALS 0x0D
#define DIK_BACK 0x0E
#define DIK_TAB 0x0F
#define DIK_Q 0x10
#define DIK_W 0x11
#define DIK_E 0x12
#define DIK_R 0x13
#define DIK_T 0x14
#define DIK_Y 0x15
#define DIK_U 0x16
#define DIK_I 0x17
#define DIK_O 0x18
#define DIK_P 0x19
#define DIK_LBRACKET 0x1A
#define DIK_RBRACKET 0x1B
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_S 0x1F
#define DIK_D 0x20
#define DIK_F 0x21
#define DIK_G 0x22
#define DIK_H 0x23
#define DIK_J 0x24
#define DIK_K 0x25
#define DIK_L 0x26
#define DIK_SEMICOLON 0x27
#define DIK_APOSTROPHE 0x28
#define DIK_GRAVE 0x29
#define DIK_LSHIFT 0x2A
#define DIK_BACKSLASH 0x2B
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_C 0x2E
#define DIK_V 0x2F
#define DIK_B 0x30
#define DIK_N 0x31
#define DIK_M 0x32
#define DIK_COMMA 0x33
#define DIK_PERIOD 0x34
#define DIK_SLASH 0x35
#define DIK_RSHIFT 0x36
#define DIK_MULTIPLY 0x37
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_CAPITAL 0x3A
#define DIK_F1 0x3B
#define DIK_F2 0x3C
#define DIK_F3 0x3D
#define DIK_F4 0x3E
#define DIK_F5 0x3F
#define DIK_F6 0x40
#define DIK_F7 0x41
#define DIK_F8 0x42
#define DIK_F9 0x43
#define DIK_F10 0x44
#define DIK_NUMLOCK 0x45
#define DIK_SCROLL 0x46
#define DIK_NUMPAD7 0x47
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD9 0x49
#define DIK_SUBTRACT 0x4A
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD5 0x4C
#define DIK_NUMPAD6 0x4D
#define DIK_ADD 0x4E
#define DIK_NUMPAD1 0x4F
#define DIK_NUMPAD2 0x50
#define DIK_NUMPAD3 0x51
#define DIK_NUMPAD0 0x52
#define DIK_DECIMAL 0x53
#define DIK_F11 0x57
#define DIK_F12 0x58
#define DIK_F13 0x64
#define DIK_F14 0x65
#define DIK_F15 0x66
#define DIK_KANA 0x70
#define DIK_CONVERT 0x79
#define DIK_NOCONVERT 0x7B
#define DIK_YEN 0x7D
#define DIK_NUMPADEQUALS 0x8D
#define DIK_CIRCUMFLEX 0x90
#define DIK_AT 0x91
#define DIK_COLON 0x92
#define DIK_UNDERLINE 0x93
#define DIK_KANJI 0x94
#define DIK_STOP 0x95
#define DIK_AX 0x96
#define DIK_UNLABELED 0x97
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_NUMPADCOMMA 0xB3
#define DIK_DIVIDE 0xB5
#define DIK_SYSRQ 0xB7
#define DIK_RMENU 0xB8
#define DIK_PAUSE 0xC5
#define DIK_HOME 0xC7
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_INSERT 0xD2
#define DIK_DELETE 0xD3
#define DIK_LWIN 0xDB
#define DIK_RWIN 0xDC
#define DIK_APPS 0xDD
#define DIK_POWER 0xDE
#define DIK_SLEEP 0xDF

// Device states, laid out byte for byte as the engine's control tables address them.
typedef struct DIMOUSESTATE {
    // Three LONG axes (12 bytes) and four button bytes. A read reports each button as 0x80 or 0,
    // then resets the shared axes, so any axis value is returned by one read only.
    LONG lX, lY, lZ;
    BYTE rgbButtons[4];
} DIMOUSESTATE, *LPDIMOUSESTATE;
// The engine addresses these records at fixed offsets, so any padding or reordering must fail the
// build here.
static_assert(sizeof(DIMOUSESTATE) == 16, "DIMOUSESTATE");

typedef struct DIJOYSTATE2 {
    // The 272 bytes are 8 LONG axes and sliders (32), 4 POV words (16), 128 buttons, then three
    // groups of 8 LONGs (96). The first 8 LONGs are the axes EnumObjects lists, at offsets 0 to
    // 28.
    LONG lX, lY, lZ, lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4]; // hundredths of a degree clockwise from up; low word 0xFFFF when centred
    BYTE rgbButtons[128];
    LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    LONG rglVSlider[2];
    LONG lAX, lAY, lAZ, lARx, lARy, lARz;
    LONG rglASlider[2];
    LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    LONG rglFSlider[2];
} DIJOYSTATE2, *LPDIJOYSTATE2;
static_assert(sizeof(DIJOYSTATE2) == 272, "DIJOYSTATE2");

// A data format names the state record a device returns; the three standard ones are known by
// identity and size.
typedef struct DIDATAFORMAT {
    // dwDataSize is the buffer size GetDeviceState demands: 256, 16 or 272. SetDataFormat matches
    // a format by its address, not by these fields.
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    void* rgodf;
} DIDATAFORMAT, *LPDIDATAFORMAT;
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

typedef struct DIDEVICEINSTANCEA {
    // EnumDevices fills this for the attached controller. The instance GUID carries the attachment
    // generation, both names come from the controller's name, and every other field is zero.
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
} DIDEVICEINSTANCEA, *LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;

typedef struct DIDEVICEOBJECTINSTANCEA {
    // EnumObjects sets dwOfs to the axis's byte offset in DIJOYSTATE2, and dwType to DIDFT_ABSAXIS
    // with the axis index as instance; guidType and dwFlags stay zero.
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
} DIDEVICEOBJECTINSTANCEA, *LPDIDEVICEOBJECTINSTANCEA;
typedef const DIDEVICEOBJECTINSTANCEA* LPCDIDEVICEOBJECTINSTANCEA;

typedef struct DIPROPHEADER {
    // SetProperty requires dwHeaderSize to be sizeof(DIPROPHEADER) and dwSize to be the whole
    // record: sizeof(DIPROPRANGE) for DIPROP_RANGE, sizeof(DIPROPDWORD) for the other two.
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
} DIPROPHEADER, *LPDIPROPHEADER;
typedef const DIPROPHEADER* LPCDIPROPHEADER;
typedef struct DIPROPDWORD {
    DIPROPHEADER diph;
    // A dead zone or saturation value; anything above 10000 is refused.
    DWORD dwData;
} DIPROPDWORD;
typedef struct DIPROPRANGE {
    DIPROPHEADER diph;
    // lMin must be below lMax; equal bounds are refused.
    LONG lMin;
    LONG lMax;
} DIPROPRANGE;

typedef BOOL(CALLBACK* LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA instance, LPVOID context);
typedef BOOL(CALLBACK* LPDIENUMDEVICEOBJECTSCALLBACKA)(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context);

extern "C" {
// CreateDevice and DirectInput8Create compare the GUIDs they receive against these by value.
extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
// Property identifiers.
extern const GUID DIPROP_RANGE;
extern const GUID DIPROP_DEADZONE;
extern const GUID DIPROP_SATURATION;
// SetDataFormat accepts only these three objects, each for its own kind of device, so a copy with
// the same contents is refused.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick2;
}

// Force feedback: an effect is made on a game controller from its type and parameters, goes
// to the controller (Download), plays (Start) and stops. The controller's haptic interface
// plays it (see mg_dinput.h).
#define DI_FFNOMINALMAX 10000
// Effect times such as dwDuration, dwAttackTime and dwPeriod are in microseconds, so one second is
// this many.
#define DI_SECONDS 1000000
#define DIEFF_OBJECTIDS 0x00000001u
#define DIEFF_OBJECTOFFSETS 0x00000002u
#define DIEFF_CARTESIAN 0x00000010u
#define DIEFF_POLAR 0x00000020u
#define DIEFF_SPHERICAL 0x00000040u
#define DIEB_NOTRIGGER 0xFFFFFFFFu
#define DIES_SOLO 0x00000001u
#define DIEGES_PLAYING 0x00000001u
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

typedef struct DIENVELOPE {
    DWORD dwSize;
    DWORD dwAttackLevel;
    DWORD dwAttackTime; // microseconds
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
} DIENVELOPE, *LPDIENVELOPE;
typedef struct DICONSTANTFORCE {
    LONG lMagnitude;
} DICONSTANTFORCE;
typedef struct DIRAMPFORCE {
    LONG lStart;
    LONG lEnd;
} DIRAMPFORCE;
typedef struct DIPERIODIC {
    DWORD dwMagnitude;
    LONG lOffset;
    DWORD dwPhase;  // hundredths of a degree
    DWORD dwPeriod; // microseconds
} DIPERIODIC;
typedef struct DICONDITION {
    LONG lOffset;
    LONG lPositiveCoefficient;
    LONG lNegativeCoefficient;
    DWORD dwPositiveSaturation;
    DWORD dwNegativeSaturation;
    LONG lDeadBand;
} DICONDITION;
typedef struct DIEFFECT {
    // lpvTypeSpecificParams points at one of the records above, with its size in
    // cbTypeSpecificParams. rglDirection holds cAxes values in the coordinates that dwFlags
    // selects.
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration; // microseconds, INFINITE for ever
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    LPDWORD rgdwAxes;
    LPLONG rglDirection;
    LPDIENVELOPE lpEnvelope;
    DWORD cbTypeSpecificParams;
    LPVOID lpvTypeSpecificParams;
    DWORD dwStartDelay;
} DIEFFECT, *LPDIEFFECT;
typedef const DIEFFECT* LPCDIEFFECT;

extern "C" {
extern const GUID GUID_ConstantForce;
extern const GUID GUID_RampForce;
extern const GUID GUID_Square;
extern const GUID GUID_Sine;
extern const GUID GUID_Triangle;
extern const GUID GUID_SawtoothUp;
extern const GUID GUID_SawtoothDown;
extern const GUID GUID_Spring;
extern const GUID GUID_Damper;
extern const GUID GUID_Inertia;
extern const GUID GUID_Friction;
}

// The order of these declarations fixes each method's slot in the virtual table after IUnknown's
// three, so the engine's calls reach the right method only while the order matches the one it was
// built with.
struct IDirectInputEffect : public IUnknown {
    STDMETHOD(GetEffectGuid)(GUID* guid) PURE;
    STDMETHOD(Download)() PURE;
    STDMETHOD(Start)(DWORD iterations, DWORD flags) PURE;
    STDMETHOD(Stop)() PURE;
    STDMETHOD(GetEffectStatus)(LPDWORD status) PURE;
    STDMETHOD(Unload)() PURE;
};
typedef IDirectInputEffect* LPDIRECTINPUTEFFECT;

typedef struct DIFILEEFFECT {
    // EnumEffectsInFile offers one of these per stored effect, with lpDiEffect pointing at that
    // effect's parameters.
    DWORD dwSize;
    GUID GuidEffect;
    LPCDIEFFECT lpDiEffect;
    CHAR szFriendlyName[MAX_PATH];
} DIFILEEFFECT, *LPDIFILEEFFECT;
typedef const DIFILEEFFECT* LPCDIFILEEFFECT;
typedef BOOL(CALLBACK* LPDIENUMEFFECTSINFILECALLBACK)(LPCDIFILEEFFECT effect, LPVOID context);

struct IDirectInputDevice8A : public IUnknown {
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) PURE;
    STDMETHOD(SetProperty)(REFGUID property, LPCDIPROPHEADER header) PURE;
    STDMETHOD(Acquire)() PURE;
    STDMETHOD(Unacquire)() PURE;
    STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) PURE;
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT format) PURE;
    STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) PURE;
    STDMETHOD(Poll)() PURE;
    // Only a game controller with a haptic interface makes effects (DIERR_UNSUPPORTED otherwise);
    // an effect file is read whole and checked before any effect is offered to the callback.
    STDMETHOD(CreateEffect)(REFGUID effect, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* out, LPUNKNOWN outer) PURE;
    STDMETHOD(EnumEffectsInFile)(LPCSTR file, LPDIENUMEFFECTSINFILECALLBACK callback, LPVOID context, DWORD flags) PURE;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

// CreateDevice takes GUID_SysKeyboard, GUID_SysMouse, or the controller's instance GUID exactly as
// EnumDevices last reported it.
struct IDirectInput8A : public IUnknown {
    STDMETHOD(CreateDevice)(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, LPUNKNOWN outer) PURE;
    STDMETHOD(EnumDevices)(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) PURE;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

// Checks the output pointer, aggregation, the version and the interface in that order, clearing
// *out first so that every failure leaves it null.
extern "C" HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out,
                                             LPUNKNOWN outer);
