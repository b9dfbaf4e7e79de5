/*
 * Builds the engine's DirectInput input from the instance and window that Init stored, installs it
 * with SetOSInput, and enables or disables the mouse as the application's active state changes.
 */
#include "engine/devices/GPCXInputDevice.h"

#include "core/output/ZOutput.h"
#include "engine/devices/CDirectInput.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GPCXInputDevice, 0x0080F001, PEER_NOT_ENGINE_WIDE)

HINSTANCE GPCXInputDevice::hInstance;
HWND GPCXInputDevice::hWnd;
CDirectInput* GPCXInputDevice::pDirectInput;

GPCXInputDevice::GPCXInputDevice()
{
    if (EditableEvaluation != 0)
        return;
    pDirectInput = new CDirectInput(hInstance, hWnd);
    SetOSInput(pDirectInput);
    pThe = this;
}

GPCXInputDevice::~GPCXInputDevice()
{
    if (EditableEvaluation == 0 && pDirectInput == pOSInput)
        pDirectInput = nullptr;
}

// Call this before constructing the device, because the constructor passes these two statics to
// CDirectInput.
void GPCXInputDevice::Init(HINSTANCE instance, HWND window)
{
    hInstance = instance;
    hWnd = window;
}

void GPCXInputDevice::AppStatusChange(int active)
{
    if (!pDirectInput)
        return;
    _printf("Input Handling Status Change!\n");
    pDirectInput->SetMouseEnabled(active != 0);
}
