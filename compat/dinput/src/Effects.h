#pragma once
// Force-feedback effects of the game controller: made from DirectInput parameters, played by
// the haptic device (mg_dinput.h), and read from effect files.
#include <dinput.h>

HRESULT MgCreateEffect(REFGUID type, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* out);
HRESULT MgEnumEffectsInFile(LPCSTR file, LPDIENUMEFFECTSINFILECALLBACK callback, LPVOID context, DWORD flags);
