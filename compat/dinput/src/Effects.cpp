// Effects and effect files. An effect file is a RIFF form "FORC" holding one "LIST" of type
// "efct" per effect, each with the chunks
//   "name"  the friendly name, NUL-terminated (at most MAX_PATH bytes)
//   "id  "  the effect type's GUID (16 bytes)
//   "data"  the DIEFFECT record as 32-bit words (52 bytes, or 56 with dwStartDelay); its
//           pointers are not used: axes, directions, envelope and parameters follow
//   "axes"  cAxes axis identifiers (u32)     "dirn"  cAxes directions (i32)
//   "envl"  a DIENVELOPE (20 bytes)           "args"  the type's parameters (cbTypeSpecificParams)
// and perhaps others ("ver " ...), which are skipped. The whole file is read and checked
// before the first effect is offered; a damaged one is refused naming the file, the effect and
// the chunk.
#include "Effects.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mg_dinput.h>
#include <mg_win32.h>

#include "Counted.h"
#include "InputState.h"

extern "C" {
const GUID GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_RampForce = {0x13541C21, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Square = {0x13541C22, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Triangle = {0x13541C24, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothUp = {0x13541C25, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_SawtoothDown = {0x13541C26, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Spring = {0x13541C27, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Damper = {0x13541C28, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Inertia = {0x13541C29, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
const GUID GUID_Friction = {0x13541C2A, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
}

namespace {

enum Family { CONSTANT, RAMP, PERIODIC, CONDITION, UNKNOWN };

struct Kind {
    const GUID* Guid;
    Uint16 SdlType;
    Family Of;
};
const Kind kKinds[] = {
    {&GUID_ConstantForce, SDL_HAPTIC_CONSTANT, CONSTANT},
    {&GUID_RampForce, SDL_HAPTIC_RAMP, RAMP},
    // SDL 2 has no square wave (its bit went to the left/right rumble): refused as unsupported.
    {&GUID_Square, 0, PERIODIC},
    {&GUID_Sine, SDL_HAPTIC_SINE, PERIODIC},
    {&GUID_Triangle, SDL_HAPTIC_TRIANGLE, PERIODIC},
    {&GUID_SawtoothUp, SDL_HAPTIC_SAWTOOTHUP, PERIODIC},
    {&GUID_SawtoothDown, SDL_HAPTIC_SAWTOOTHDOWN, PERIODIC},
    {&GUID_Spring, SDL_HAPTIC_SPRING, CONDITION},
    {&GUID_Damper, SDL_HAPTIC_DAMPER, CONDITION},
    {&GUID_Inertia, SDL_HAPTIC_INERTIA, CONDITION},
    {&GUID_Friction, SDL_HAPTIC_FRICTION, CONDITION},
};

// Compares GUIDs by value against each kKinds entry in table order and returns the first match, or
// nullptr for any type not in the table; MgCreateEffect and MgEnumEffectsInFile both use nullptr
// to mean a non-standard type.
const Kind* FindKind(REFGUID guid)
{
    for (const Kind& kind : kKinds)
        if (*kind.Guid == guid)
            return &kind;
    return nullptr;
}

// The controller's own haptic interface through SDL, opened for the controller on first use.
class SdlHaptic : public MgHapticDevice {
public:
    // Asks for the controller's joystick on every call and reopens the haptic device only when
    // that pointer changes, so a swapped or unplugged controller is followed. If the subsystem
    // fails to start or the joystick has no haptics, m_Haptic stays null and nothing is retried
    // until the joystick pointer changes again.
    bool Ready()
    {
        SDL_Joystick* joystick = MgSdlControllerJoystick();
        if (joystick != m_Joystick) {
            // The old haptic handle is closed before the new joystick is recorded, so at most one
            // SDL haptic handle is open at a time.
            Close();
            m_Joystick = joystick;
            if (joystick != nullptr && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_JoystickIsHaptic(joystick) == 1)
                m_Haptic = SDL_HapticOpenFromJoystick(joystick);
        }
        return m_Haptic != nullptr;
    }
    // Each operation first calls Ready, so it reports -1 (or does nothing) when there is no haptic
    // controller rather than touching a null handle.
    int NewEffect(const SDL_HapticEffect& effect) override
    {
        return Ready() ? SDL_HapticNewEffect(m_Haptic, const_cast<SDL_HapticEffect*>(&effect)) : -1;
    }
    int RunEffect(int id, unsigned int iterations) override
    {
        return Ready() ? SDL_HapticRunEffect(m_Haptic, id, iterations) : -1;
    }
    int StopEffect(int id) override { return Ready() ? SDL_HapticStopEffect(m_Haptic, id) : -1; }
    void DestroyEffect(int id) override
    {
        if (Ready())
            SDL_HapticDestroyEffect(m_Haptic, id);
    }
    int EffectStatus(int id) override { return Ready() ? SDL_HapticGetEffectStatus(m_Haptic, id) : -1; }

private:
    void Close()
    {
        if (m_Haptic != nullptr)
            SDL_HapticClose(m_Haptic);
        m_Haptic = nullptr;
    }
    SDL_Joystick* m_Joystick = nullptr;
    SDL_Haptic* m_Haptic = nullptr;
};

SdlHaptic g_SdlHaptic;
MgHapticDevice* g_Device;

// A device set through MgSetHapticDevice takes precedence; otherwise the SDL controller is used if
// it has haptics, and nullptr means no force feedback at all.
MgHapticDevice* Device()
{
    if (g_Device != nullptr)
        return g_Device;
    return g_SdlHaptic.Ready() ? &g_SdlHaptic : nullptr;
}

// DirectInput's nominal -10000..10000 (scaled by the effect's gain) as SDL's 16-bit levels.
Sint16 Level(LONG value, DWORD gain)
{
    // Scales by 32767/10000 and then by gain/10000. Example: value 5000 at gain 10000 gives
    // 16383.5, which rounds to 16384; at gain 5000 it gives 8191.75, which rounds to 8192.
    double scaled = double(value) * 32767.0 / DI_FFNOMINALMAX * gain / DI_FFNOMINALMAX;
    // The clamp is symmetric at ±32767, so -32768 is never produced, and a gain or magnitude above
    // nominal cannot overflow the Sint16.
    scaled = scaled > 32767.0 ? 32767.0 : scaled < -32767.0 ? -32767.0 : scaled;
    // Rounds half away from zero: -16383.5 becomes -16384, matching the positive case.
    return Sint16(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}
Uint16 Amount(DWORD value, double top)
{
    // Values above 10000 are capped before scaling, so the result never exceeds `top`. Example:
    // 5000 with top 65535 gives 32767.5, which rounds to 32768.
    const double scaled = double(value > DI_FFNOMINALMAX ? DI_FFNOMINALMAX : value) * top / DI_FFNOMINALMAX;
    return Uint16(scaled + 0.5);
}
// Microseconds as SDL's milliseconds.
Uint32 Millis(DWORD micros) { return micros == INFINITE ? SDL_HAPTIC_INFINITY : Uint32((micros + 500) / 1000); }
Uint16 ShortMillis(DWORD micros)
{
    // Rounds to the nearest millisecond (1500 µs becomes 2 ms) and maps INFINITE to 65535, the
    // largest value SDL's 16-bit fields hold; longer times are capped there too.
    const Uint32 ms = micros == INFINITE ? 0xFFFFu : (micros + 500) / 1000;
    return Uint16(ms > 0xFFFFu ? 0xFFFFu : ms);
}

bool Direction(const DIEFFECT& p, SDL_HapticDirection& out)
{
    std::memset(&out, 0, sizeof out);
    // Without axes or directions the effect points along the first Cartesian axis, so a
    // direction-less effect is still accepted.
    if (p.cAxes == 0 || p.rglDirection == nullptr) {
        out.type = SDL_HAPTIC_CARTESIAN;
        out.dir[0] = 1;
        return true;
    }
    // SDL holds at most three direction values; any further directions are ignored.
    const int count = p.cAxes < 3 ? int(p.cAxes) : 3;
    if (p.dwFlags & DIEFF_CARTESIAN)
        out.type = SDL_HAPTIC_CARTESIAN;
    else if (p.dwFlags & DIEFF_POLAR)
        out.type = SDL_HAPTIC_POLAR;
    else if (p.dwFlags & DIEFF_SPHERICAL)
        out.type = SDL_HAPTIC_SPHERICAL;
    else
        return false;
    for (int i = 0; i < count; ++i)
        out.dir[i] = Sint32(p.rglDirection[i]);
    return true;
}

template <class Effect> void Envelope(const DIEFFECT& p, Effect& e)
{
    // With no envelope, the fields keep the zeros ToSdl's memset left, which means no attack and
    // no fade.
    if (p.lpEnvelope == nullptr)
        return;
    e.attack_length = ShortMillis(p.lpEnvelope->dwAttackTime);
    e.attack_level = Amount(p.lpEnvelope->dwAttackLevel, 32767.0);
    e.fade_length = ShortMillis(p.lpEnvelope->dwFadeTime);
    e.fade_level = Amount(p.lpEnvelope->dwFadeLevel, 32767.0);
}

template <class Effect> bool Common(const DIEFFECT& p, Effect& e)
{
    e.length = Millis(p.dwDuration);
    // The start delay is read only when dwSize says the record reaches dwStartDelay; a shorter
    // record starts at once.
    e.delay = p.dwSize >= sizeof(DIEFFECT) ? ShortMillis(p.dwStartDelay) : 0;
    // Trigger buttons are not mapped; the effect plays only when Start is called.
    e.button = 0;
    e.interval = ShortMillis(p.dwTriggerRepeatInterval);
    return Direction(p, e.direction);
}

// The effect as SDL describes it; false when the parameters do not suit the type.
bool ToSdl(const Kind& kind, const DIEFFECT& p, SDL_HapticEffect& out)
{
    // Zeroing first leaves every field the chosen family does not set at zero, and the type is
    // written both to the union's tag and to the member being filled.
    std::memset(&out, 0, sizeof out);
    out.type = kind.SdlType;
    const DWORD size = p.cbTypeSpecificParams;
    const void* args = p.lpvTypeSpecificParams;
    // Every supported family needs type-specific parameters, so a null pointer is refused before
    // the switch.
    if (args == nullptr)
        return false;
    switch (kind.Of) {
    case CONSTANT: {
        if (size != sizeof(DICONSTANTFORCE))
            return false;
        out.constant.type = kind.SdlType;
        out.constant.level = Level(static_cast<const DICONSTANTFORCE*>(args)->lMagnitude, p.dwGain);
        Envelope(p, out.constant);
        return Common(p, out.constant);
    }
    case RAMP: {
        if (size != sizeof(DIRAMPFORCE))
            return false;
        const DIRAMPFORCE* ramp = static_cast<const DIRAMPFORCE*>(args);
        out.ramp.type = kind.SdlType;
        out.ramp.start = Level(ramp->lStart, p.dwGain);
        out.ramp.end = Level(ramp->lEnd, p.dwGain);
        Envelope(p, out.ramp);
        return Common(p, out.ramp);
    }
    case PERIODIC: {
        // The parameter size must match the family's structure exactly; a larger or smaller block
        // is refused instead of being read partially.
        if (size != sizeof(DIPERIODIC))
            return false;
        const DIPERIODIC* wave = static_cast<const DIPERIODIC*>(args);
        out.periodic.type = kind.SdlType;
        out.periodic.period = ShortMillis(wave->dwPeriod);
        out.periodic.magnitude =
            Level(LONG(wave->dwMagnitude > DI_FFNOMINALMAX ? DI_FFNOMINALMAX : wave->dwMagnitude), p.dwGain);
        out.periodic.offset = Level(wave->lOffset, p.dwGain);
        // Phase is in hundredths of a degree and wraps: 45000 becomes 9000.
        out.periodic.phase = Uint16(wave->dwPhase % 36000);
        Envelope(p, out.periodic);
        return Common(p, out.periodic);
    }
    case CONDITION: {
        // One condition for every axis, or one each.
        const DWORD count = size / sizeof(DICONDITION);
        // Only one condition shared by all axes, or one per axis up to SDL's three, is accepted.
        // Example: 48 bytes with cAxes 2 is two conditions; 36 bytes is refused because it is not
        // a whole number of conditions.
        if (size % sizeof(DICONDITION) != 0 || count == 0 || (count != 1 && count != p.cAxes) || count > 3)
            return false;
        out.condition.type = kind.SdlType;
        const DICONDITION* conditions = static_cast<const DICONDITION*>(args);
        for (int axis = 0; axis < 3; ++axis) {
            // When there is one condition per axis and fewer than three axes, the unused SDL axes
            // reuse condition 0, so they are never left unset.
            const DICONDITION& c = conditions[count == 1 ? 0 : (DWORD(axis) < count ? axis : 0)];
            out.condition.right_sat[axis] = Amount(c.dwPositiveSaturation, 65535.0);
            out.condition.left_sat[axis] = Amount(c.dwNegativeSaturation, 65535.0);
            // Coefficients and offset are passed with nominal gain, so the effect's dwGain does
            // not scale conditions.
            out.condition.right_coeff[axis] = Level(c.lPositiveCoefficient, DI_FFNOMINALMAX);
            out.condition.left_coeff[axis] = Level(c.lNegativeCoefficient, DI_FFNOMINALMAX);
            // A negative dead band is treated as zero before it is scaled to SDL's 0..65535 range.
            out.condition.deadband[axis] = Amount(DWORD(c.lDeadBand < 0 ? 0 : c.lDeadBand), 65535.0);
            out.condition.center[axis] = Level(c.lOffset, DI_FFNOMINALMAX);
        }
        return Common(p, out.condition);
    }
    default:
        return false;
    }
}

// Wraps an effect that was converted to SDL form once at creation; the SDL slot is held only
// between Download and Unload.
class Effect : public Counted<IDirectInputEffect> {
public:
    Effect(const GUID& type, const SDL_HapticEffect& sdl) : m_Type(type), m_Sdl(sdl) {}
    ~Effect() override { Unload(); }

    HRESULT GetEffectGuid(GUID* guid) override
    {
        if (guid == nullptr)
            return E_POINTER;
        *guid = m_Type;
        return DI_OK;
    }
    HRESULT Download() override
    {
        // Downloading twice is harmless: DI_NOEFFECT is a success code, so Start goes on to run
        // the effect that is already loaded.
        if (m_Id >= 0)
            return DI_NOEFFECT;
        MgHapticDevice* device = Device();
        if (device == nullptr)
            return DIERR_UNPLUGGED;
        m_Id = device->NewEffect(m_Sdl);
        // A negative id from the device is reported as a full device, and m_Id stays negative so a
        // later Download tries again.
        return m_Id >= 0 ? DI_OK : DIERR_DEVICEFULL;
    }
    HRESULT Start(DWORD iterations, DWORD) override
    {
        // Start downloads on demand, so an effect that was unloaded can be played again without a
        // separate Download call.
        HRESULT loaded = Download();
        if (FAILED(loaded))
            return loaded;
        // The flags argument is ignored; INFINITE iterations become SDL's infinite repeat count.
        const unsigned int times = iterations == INFINITE ? SDL_HAPTIC_INFINITY : unsigned(iterations);
        return Device()->RunEffect(m_Id, times) == 0 ? DI_OK : DIERR_GENERIC;
    }
    HRESULT Stop() override
    {
        // Stop needs a downloaded effect; stopping an effect that was never loaded reports
        // DIERR_NOTDOWNLOADED instead of calling the device.
        if (m_Id < 0)
            return DIERR_NOTDOWNLOADED;
        MgHapticDevice* device = Device();
        return device != nullptr && device->StopEffect(m_Id) == 0 ? DI_OK : DIERR_GENERIC;
    }
    HRESULT GetEffectStatus(LPDWORD status) override
    {
        if (status == nullptr)
            return E_POINTER;
        MgHapticDevice* device = Device();
        *status = m_Id >= 0 && device != nullptr && device->EffectStatus(m_Id) == 1 ? DIEGES_PLAYING : 0;
        return DI_OK;
    }
    HRESULT Unload() override
    {
        if (m_Id < 0)
            return DI_OK;
        // If the device is gone, the SDL slot cannot be freed, but m_Id is still cleared so the
        // effect counts as unloaded.
        if (MgHapticDevice* device = Device())
            device->DestroyEffect(m_Id);
        m_Id = -1;
        return DI_OK;
    }

private:
    GUID m_Type;
    SDL_HapticEffect m_Sdl;
    // -1 means not downloaded; any other value is the id the haptic device returned.
    int m_Id = -1;
};

// One effect of a file, its pointers into its own storage.
struct FileEffect {
    // File.lpDiEffect and Parameters' four pointers point into this same object, so it must stay
    // at one address: this is why effects are kept as unique_ptr rather than by value.
    DIFILEEFFECT File;
    DIEFFECT Parameters;
    std::vector<DWORD> Axes;
    std::vector<LONG> Directions;
    DIENVELOPE Envelope;
    bool HasEnvelope = false;
    std::vector<BYTE> Arguments;
    bool HasId = false;
    bool HasData = false;
};

// Reads a little-endian 32-bit value byte by byte, so the result does not depend on host byte
// order or on alignment.
DWORD Word(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

class EffectFileReader {
public:
    EffectFileReader(const char* name, std::vector<BYTE> bytes) : m_Name(name), m_Bytes(std::move(bytes)) {}

    bool Read(std::vector<std::unique_ptr<FileEffect>>& effects)
    {
        const size_t size = m_Bytes.size();
        if (size < 12 || std::memcmp(&m_Bytes[0], "RIFF", 4) != 0 || std::memcmp(&m_Bytes[8], "FORC", 4) != 0)
            return Fail("not an effect file (no RIFF form \"FORC\")");
        // The RIFF size counts from byte 8. Example: a stated size of 4 gives end 12, a form with
        // no chunks, which reads as a file with no effects.
        const size_t end = 8 + size_t(Word(&m_Bytes[4]));
        if (end > size || end < 12)
            return Fail("the RIFF form states more bytes than the file holds");
        // Chunks other than LIST 'efct' are stepped over; each effect's number in error messages
        // is its 1-based position among the effects.
        for (size_t at = 12; at < end;) {
            size_t body, next;
            if (!Chunk(at, end, body, next))
                return false;
            if (std::memcmp(&m_Bytes[at], "LIST", 4) == 0 && next - body >= 4 &&
                std::memcmp(&m_Bytes[body], "efct", 4) == 0) {
                effects.push_back(std::make_unique<FileEffect>());
                // The effect's chunks run from after the 'efct' type to the list's stated end,
                // which Chunk has already checked lies inside the form.
                if (!ReadEffect(body + 4, ChunkEnd(at), *effects.back(), int(effects.size())))
                    return false;
            }
            at = next;
        }
        return true;
    }

private:
    size_t ChunkEnd(size_t at) const { return at + 8 + Word(&m_Bytes[at + 4]); }

    // The chunk at `at` inside a container ending at `end`: its body and the next chunk (bodies
    // are padded to an even length).
    bool Chunk(size_t at, size_t end, size_t& body, size_t& next)
    {
        // Each check compares against the bytes remaining rather than adding to `at`, so a huge
        // stated length cannot wrap the arithmetic.
        if (end - at < 8)
            return Fail("a chunk header is cut off at byte " + std::to_string(at));
        const size_t length = Word(&m_Bytes[at + 4]);
        body = at + 8;
        if (length > end - body)
            return Fail("chunk '" + Tag(at) + "' at byte " + std::to_string(at) + " states " + std::to_string(length) +
                        " bytes, " + std::to_string(end - body) + " remain");
        // Odd bodies carry a pad byte. Example: at 12 with length 5 gives body 20 and next 26.
        // Capping at `end` accepts a last odd chunk whose pad byte is missing.
        next = body + length + (length & 1);
        if (next > end)
            next = end;
        return true;
    }

    bool ReadEffect(size_t at, size_t end, FileEffect& effect, int index)
    {
        // The records start zeroed, so fields of chunks that are absent read as zero; for example,
        // there is no envelope and no start delay.
        std::memset(&effect.File, 0, sizeof effect.File);
        std::memset(&effect.Parameters, 0, sizeof effect.Parameters);
        std::memset(&effect.Envelope, 0, sizeof effect.Envelope);
        while (at < end) {
            size_t body, next;
            if (!Chunk(at, end, body, next))
                return false;
            const size_t length = Word(&m_Bytes[at + 4]);
            const std::string tag = Tag(at);
            // An unknown tag is accepted and skipped, but a known tag with the wrong size fails
            // the whole file, naming the effect and the chunk.
            if (!ReadChunk(tag, &m_Bytes[body], length, effect))
                return Fail("effect " + std::to_string(index) + ": chunk '" + tag + "' of " + std::to_string(length) +
                            " bytes is not what it should be");
            at = next;
        }
        if (!effect.HasId || !effect.HasData)
            return Fail("effect " + std::to_string(index) + " lacks its \"id  \" or \"data\" chunk");
        DIEFFECT& p = effect.Parameters;
        // Repeated "axes" or "dirn" chunks append, so duplicates make the counts disagree with
        // "data" and the effect is refused. Directions may be absent, but if present they need one
        // per axis.
        if (effect.Axes.size() != p.cAxes || (!effect.Directions.empty() && effect.Directions.size() != p.cAxes) ||
            effect.Arguments.size() != p.cbTypeSpecificParams)
            return Fail("effect " + std::to_string(index) + ": its axes, directions or parameters disagree with " +
                        "\"data\"");
        // The pointers are set only after every chunk is read, because the vectors may reallocate
        // while chunks are being appended.
        p.rgdwAxes = effect.Axes.empty() ? nullptr : effect.Axes.data();
        p.rglDirection = effect.Directions.empty() ? nullptr : effect.Directions.data();
        p.lpEnvelope = effect.HasEnvelope ? &effect.Envelope : nullptr;
        p.lpvTypeSpecificParams = effect.Arguments.empty() ? nullptr : effect.Arguments.data();
        effect.File.dwSize = sizeof effect.File;
        effect.File.lpDiEffect = &effect.Parameters;
        return true;
    }

    static bool ReadChunk(const std::string& tag, const BYTE* body, size_t length, FileEffect& effect)
    {
        if (tag == "name") {
            // The name must end with a NUL within its bytes and fit MAX_PATH, so szFriendlyName
            // always holds a terminated string.
            if (length == 0 || length > MAX_PATH || std::memchr(body, 0, length) == nullptr)
                return false;
            std::memcpy(effect.File.szFriendlyName, body, length);
        } else if (tag == "id  ") {
            if (length != sizeof(GUID))
                return false;
            std::memcpy(&effect.File.GuidEffect, body, sizeof(GUID));
            effect.HasId = true;
        } else if (tag == "data") {
            // The record's 32-bit words; its four pointers are rebuilt from the other chunks.
            if (length != 52 && length != 56)
                return false;
            DIEFFECT& p = effect.Parameters;
            // The first word (the record's own size) and words 8 to 10 and 12 are not read. A
            // 52-byte record leaves word 13 at zero, so dwStartDelay is 0.
            DWORD words[14] = {};
            for (size_t i = 0; i < length / 4; ++i)
                words[i] = Word(body + 4 * i);
            // dwSize is always set to the full structure, so Common reads dwStartDelay for effects
            // loaded from a file.
            p.dwSize = sizeof(DIEFFECT);
            p.dwFlags = words[1];
            p.dwDuration = words[2];
            p.dwSamplePeriod = words[3];
            p.dwGain = words[4];
            p.dwTriggerButton = words[5];
            p.dwTriggerRepeatInterval = words[6];
            p.cAxes = words[7];
            p.cbTypeSpecificParams = words[11];
            p.dwStartDelay = words[13];
            // These limits bound the later cross-check: axes, directions and parameters are each
            // capped by the same limits their own chunks have.
            if (p.cAxes > MG_PAD_AXES || p.cbTypeSpecificParams > MG_PAD_AXES * sizeof(DICONDITION))
                return false;
            effect.HasData = true;
        } else if (tag == "axes" || tag == "dirn") {
            if (length % 4 != 0 || length / 4 > MG_PAD_AXES)
                return false;
            for (size_t i = 0; i < length / 4; ++i)
                tag == "axes" ? effect.Axes.push_back(Word(body + 4 * i))
                              : effect.Directions.push_back(LONG(Word(body + 4 * i)));
        } else if (tag == "envl") {
            if (length != sizeof(DIENVELOPE))
                return false;
            std::memcpy(&effect.Envelope, body, sizeof effect.Envelope);
            effect.HasEnvelope = true;
        } else if (tag == "args") {
            if (length > MG_PAD_AXES * sizeof(DICONDITION))
                return false;
            effect.Arguments.assign(body, body + length);
        }
        return true;
    }

    std::string Tag(size_t at) const
    {
        // Bytes outside printable ASCII become '?', so a damaged tag does not garble the debug
        // message.
        std::string tag(reinterpret_cast<const char*>(&m_Bytes[at]), 4);
        for (char& c : tag)
            c = c >= 32 && c < 127 ? c : '?';
        return tag;
    }

    bool Fail(const std::string& why)
    {
        // Every failure is written to the debugger output with the file's name, and false is
        // returned so a caller can simply return Fail's result.
        OutputDebugStringA((m_Name + ": " + why + "\n").c_str());
        return false;
    }

    std::string m_Name;
    std::vector<BYTE> m_Bytes;
};

// The file's bytes; false when it cannot be read (or is not a plain file).
bool ReadFileBytes(const char* name, std::vector<BYTE>& bytes)
{
    char path[MAX_PATH * 2];
    // A negative result from MgMapPath means the name could not be mapped to a host path.
    if (MgMapPath(name, path, sizeof path) < 0)
        return false;
    FILE* file = MgOpenPlainFile(path, nullptr);
    if (file == nullptr)
        return false;
    // Effect files are small: a limit keeps a wrong name (a device, a huge file) from costing memory.
    const size_t kLargest = 1 << 20;
    // One byte more than the limit is requested, so a file that is too large is detected by fread
    // filling the whole buffer. Example: a file of 1,048,577 bytes or more gives got equal to
    // kLargest + 1 and is refused.
    bytes.resize(kLargest + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return got <= kLargest;
}

} // namespace

// Passing nullptr returns to the SDL controller's haptics.
void MgSetHapticDevice(MgHapticDevice* device) { g_Device = device; }

HRESULT MgCreateEffect(REFGUID type, LPCDIEFFECT parameters, LPDIRECTINPUTEFFECT* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    const Kind* kind = FindKind(type);
    // A type missing from kKinds reports DIERR_DEVICENOTREG, before the device is checked.
    if (kind == nullptr)
        return DIERR_DEVICENOTREG;
    // A missing device, or a known type with no SDL counterpart such as the square wave, is
    // reported as unsupported, even when the parameters are also bad.
    if (Device() == nullptr || kind->SdlType == 0)
        return DIERR_UNSUPPORTED;
    SDL_HapticEffect sdl;
    if (parameters == nullptr || !ToSdl(*kind, *parameters, sdl))
        return DIERR_INVALIDPARAM;
    Effect* effect = new Effect(type, sdl);
    // The effect is downloaded at creation, so a full or missing device is reported to the caller
    // here rather than at Start.
    const HRESULT loaded = effect->Download();
    if (FAILED(loaded)) {
        // The caller never receives a failed effect; Release drops the only reference to it.
        effect->Release();
        return loaded;
    }
    *out = effect;
    return DI_OK;
}

HRESULT MgEnumEffectsInFile(LPCSTR file, LPDIENUMEFFECTSINFILECALLBACK callback, LPVOID context, DWORD flags)
{
    if (file == nullptr || callback == nullptr)
        return DIERR_INVALIDPARAM;
    std::vector<BYTE> bytes;
    if (!ReadFileBytes(file, bytes)) {
        OutputDebugStringA((std::string(file) + ": cannot read the effect file\n").c_str());
        return DIERR_NOTFOUND;
    }
    std::vector<std::unique_ptr<FileEffect>> effects;
    // The whole file is parsed and checked before any callback, so a damaged file offers no
    // effects at all.
    if (!EffectFileReader(file, std::move(bytes)).Read(effects))
        return DIERR_INVALIDPARAM;
    for (const std::unique_ptr<FileEffect>& effect : effects) {
        // Without DIFEF_INCLUDENONSTANDARD, only types in kKinds are offered. This includes the
        // square wave, even though MgCreateEffect refuses it.
        if (!(flags & DIFEF_INCLUDENONSTANDARD) && FindKind(effect->File.GuidEffect) == nullptr)
            continue;
        // The DIFILEEFFECT passed to the callback lives in `effects`, so it is valid only until
        // this function returns.
        if (callback(&effect->File, context) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}
