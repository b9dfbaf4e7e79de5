// The game controller's force feedback and axis settings: effect files written by an
// independent writer (effect_file.py) are read, each effect is made and played on a fake
// haptic device that notes what SDL's haptic interface would be asked; damaged files are
// refused whole. SetProperty's range, dead zone and saturation shape the controller's axes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <mg_dinput.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "../../support/RunCommand.h"
#include "../../support/TestScratch.h"
#include "InputState.h"

namespace {

// Stands in for the haptic device and records every effect made and every call as a line of text,
// so the tests can compare the whole sequence. An effect's id is its index in Made.
struct FakeHaptic : MgHapticDevice {
    std::vector<SDL_HapticEffect> Made;
    std::vector<std::string> Calls;
    // Ids count up from 0 in the order effects are made, which is why the expected calls begin
    // "new 0", "new 1".
    int NewEffect(const SDL_HapticEffect& effect) override
    {
        Made.push_back(effect);
        Calls.push_back("new " + std::to_string(Made.size() - 1));
        return int(Made.size()) - 1;
    }
    // The iteration count is logged as the device receives it. For example, Start(INFINITE) is
    // expected to arrive here as SDL_HAPTIC_INFINITY.
    int RunEffect(int id, unsigned int iterations) override
    {
        Calls.push_back("run " + std::to_string(id) + " x" + std::to_string(iterations));
        return 0;
    }
    int StopEffect(int id) override
    {
        Calls.push_back("stop " + std::to_string(id));
        return 0;
    }
    void DestroyEffect(int id) override { Calls.push_back("destroy " + std::to_string(id)); }
    // Reports every effect as running, so GetEffectStatus after Start is expected to give
    // DIEGES_PLAYING.
    int EffectStatus(int) override { return 1; }
};

class Effects : public ::testing::Test {
protected:
    // The order matters. The script attaches the pad at frame 1, and advancing one frame makes it
    // attached before EnumDevices with DIEDFL_ATTACHEDONLY runs. Otherwise FirstPad never fills
    // pad and CreateDevice has no controller to open.
    void SetUp() override
    {
        MgResetInput();
        ASSERT_TRUE(MgLoadInputScriptText("frame 1 pad attach Rumble Pad\n", "attach"));
        MgAdvanceInputFrame();
        LPVOID made = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &made, nullptr), DI_OK);
        input = static_cast<IDirectInput8A*>(made);
        ASSERT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, FirstPad, &pad, DIEDFL_ATTACHEDONLY), DI_OK);
        ASSERT_EQ(input->CreateDevice(pad, &device, nullptr), DI_OK);
        ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        MgSetHapticDevice(&haptic);
    }
    // Undoes SetUp in reverse. The fake haptic device is detached first because it is a member and
    // is destroyed with the fixture.
    void TearDown() override
    {
        MgSetHapticDevice(nullptr);
        if (device)
            device->Release();
        if (input)
            input->Release();
        MgResetInput();
    }

    // Keeps the first game controller offered and stops enumerating, so every test drives that one
    // pad.
    static BOOL CALLBACK FirstPad(LPCDIDEVICEINSTANCEA instance, LPVOID context)
    {
        *static_cast<GUID*>(context) = instance->guidInstance;
        return DIENUM_STOP;
    }

    // Runs effect_file.py to write a file of the given kind, with the path single-quoted for the
    // shell. The script's stderr is folded into output so that a failure shows its messages. The
    // path is returned even when the script fails, because the check is EXPECT rather than ASSERT.
    std::string Write(const char* kind)
    {
        const std::string path = mgtest::ScratchPath(std::string(kind) + ".ffe");
        mgtest::CommandResult made = mgtest::RunCommand(std::string(MG_PYTHON) + " " + MG_DINPUT_TESTS_DIR +
                                                        "/effect_file.py '" + path + "' " + kind + " 2>&1");
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    // Filled in file order by OnEffect, one entry per offered effect in each vector. Effects holds
    // null where creation failed, so the vectors stay aligned by index.
    struct Read {
        std::vector<std::string> Names;
        std::vector<LPDIRECTINPUTEFFECT> Effects;
        std::vector<HRESULT> Results;
        IDirectInputDevice8A* Device;
    };
    // Creates each effect as soon as it is offered and always continues. One refused effect
    // therefore still lets the rest of the file be read.
    static BOOL CALLBACK OnEffect(LPCDIFILEEFFECT effect, LPVOID context)
    {
        Read& read = *static_cast<Read*>(context);
        read.Names.push_back(effect->szFriendlyName);
        LPDIRECTINPUTEFFECT made = nullptr;
        read.Results.push_back(read.Device->CreateEffect(effect->GuidEffect, effect->lpDiEffect, &made, nullptr));
        read.Effects.push_back(made);
        return DIENUM_CONTINUE;
    }

    IDirectInput8A* input = nullptr;
    IDirectInputDevice8A* device = nullptr;
    GUID pad = {};
    FakeHaptic haptic;
};

TEST_F(Effects, EffectsFromAFileReachTheHapticDeviceAsSdlEffects)
{
    Read read{{}, {}, {}, device};
    ASSERT_EQ(device->EnumEffectsInFile(Write("good").c_str(), OnEffect, &read, DIFEF_MODIFYIFNEEDED), DI_OK);
    // The effect of an unknown type is offered only when non-standard effects are asked for.
    EXPECT_EQ(read.Names, (std::vector<std::string>{"Bump", "Spring"}));
    ASSERT_EQ(read.Results, (std::vector<HRESULT>{DI_OK, DI_OK}));
    ASSERT_EQ(haptic.Made.size(), 2u);

    const SDL_HapticConstant& bump = haptic.Made[0].constant;
    EXPECT_EQ(bump.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(bump.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(bump.direction.dir[0], 9000);
    EXPECT_EQ(bump.length, 250u);
    EXPECT_EQ(bump.delay, 10u);
    // Levels land on SDL's 32767 scale rounded to the nearest integer: 0.4 of 32767 is 13106.8,
    // which becomes 13107.
    EXPECT_EQ(bump.level, 13107); // 5000 of 10000 at gain 8000: 0.4 of 32767
    EXPECT_EQ(bump.attack_length, 50u);
    EXPECT_EQ(bump.attack_level, 6553);
    EXPECT_EQ(bump.fade_length, 100u);
    EXPECT_EQ(bump.fade_level, 3277);

    const SDL_HapticCondition& spring = haptic.Made[1].condition;
    EXPECT_EQ(spring.type, SDL_HAPTIC_SPRING);
    EXPECT_EQ(spring.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(spring.direction.type, SDL_HAPTIC_CARTESIAN);
    // Centres and coefficients are on the signed 32767 scale. Saturations and dead bands are on
    // the unsigned 65535 scale, so 65535 is full saturation.
    EXPECT_EQ(spring.center[0], 328);
    EXPECT_EQ(spring.center[1], -655);
    EXPECT_EQ(spring.right_coeff[0], 9830);
    EXPECT_EQ(spring.left_coeff[1], 19660);
    EXPECT_EQ(spring.right_sat[0], 45875);
    EXPECT_EQ(spring.left_sat[1], 65535);
    EXPECT_EQ(spring.deadband[0], 3277);
    EXPECT_EQ(spring.deadband[1], 3932);

    DWORD status = 0;
    // Two iterations reach RunEffect as "x2".
    EXPECT_EQ(read.Effects[0]->Start(2, 0), DI_OK);
    EXPECT_EQ(read.Effects[0]->GetEffectStatus(&status), DI_OK);
    EXPECT_EQ(status, DWORD(DIEGES_PLAYING));
    EXPECT_EQ(read.Effects[1]->Start(INFINITE, 0), DI_OK);
    EXPECT_EQ(read.Effects[0]->Stop(), DI_OK);
    // Releasing an effect destroys it on the device, giving "destroy" calls in release order.
    for (LPDIRECTINPUTEFFECT effect : read.Effects)
        effect->Release(); // unloads
    EXPECT_EQ(haptic.Calls,
              (std::vector<std::string>{"new 0", "new 1", "run 0 x2", "run 1 x" + std::to_string(SDL_HAPTIC_INFINITY),
                                        "stop 0", "destroy 0", "destroy 1"}));

    // The file is written again and read with non-standard effects included. "Odd" is then
    // offered, its creation fails with DIERR_DEVICENOTREG, and its Effects entry is null, hence
    // the null check below.
    Read all{{}, {}, {}, device};
    ASSERT_EQ(device->EnumEffectsInFile(Write("good").c_str(), OnEffect, &all, DIFEF_INCLUDENONSTANDARD), DI_OK);
    EXPECT_EQ(all.Names, (std::vector<std::string>{"Bump", "Spring", "Odd"}));
    EXPECT_EQ(all.Results.back(), DIERR_DEVICENOTREG);
    for (LPDIRECTINPUTEFFECT effect : all.Effects)
        if (effect)
            effect->Release();
}

// What an effect became on the haptic device, in a line.
std::string Describe(const SDL_HapticEffect& made)
{
    // Widening every field to long long prints signed and unsigned SDL fields alike as plain
    // numbers.
    const auto text = [](const char* name, std::initializer_list<long long> values) {
        std::string line = name;
        for (long long value : values)
            line += " " + std::to_string(value);
        return line;
    };
    // Reads the union member that matches the type. An unexpected type still yields a line, so a
    // failure message shows what was made.
    switch (made.type) {
    case SDL_HAPTIC_CONSTANT:
        return text("constant", {made.constant.length, made.constant.level});
    case SDL_HAPTIC_RAMP:
        return text("ramp", {made.ramp.length, made.ramp.start, made.ramp.end});
    case SDL_HAPTIC_SINE:
    case SDL_HAPTIC_TRIANGLE:
    case SDL_HAPTIC_SAWTOOTHUP:
    case SDL_HAPTIC_SAWTOOTHDOWN: {
        const SDL_HapticPeriodic& wave = made.periodic;
        const char* shape = made.type == SDL_HAPTIC_SINE         ? "sine"
                            : made.type == SDL_HAPTIC_TRIANGLE   ? "triangle"
                            : made.type == SDL_HAPTIC_SAWTOOTHUP ? "sawtooth up"
                                                                 : "sawtooth down";
        return text(shape, {wave.length, wave.period, wave.magnitude, wave.offset, wave.phase});
    }
    case SDL_HAPTIC_SPRING:
    case SDL_HAPTIC_DAMPER:
    case SDL_HAPTIC_INERTIA:
    case SDL_HAPTIC_FRICTION: {
        const SDL_HapticCondition& c = made.condition;
        const char* kind = made.type == SDL_HAPTIC_SPRING    ? "spring"
                           : made.type == SDL_HAPTIC_DAMPER  ? "damper"
                           : made.type == SDL_HAPTIC_INERTIA ? "inertia"
                                                             : "friction";
        // Only the first axis of a condition is described.
        return text(kind, {c.length, c.right_coeff[0], c.left_coeff[0], c.right_sat[0], c.left_sat[0], c.deadband[0],
                           c.center[0]});
    }
    default:
        return "type " + std::to_string(made.type);
    }
}

// Every standard effect type of a file, as the haptic device gets it: each periodic shape and
// each condition as SDL's own, and the square wave, which SDL lacks, refused as unsupported.
TEST_F(Effects, EveryEffectTypeBecomesItsSdlEffectOrIsRefused)
{
    Read read{{}, {}, {}, device};
    ASSERT_EQ(device->EnumEffectsInFile(Write("every").c_str(), OnEffect, &read, DIFEF_MODIFYIFNEEDED), DI_OK);
    // Length in ms, then: the level; start and end; period, magnitude, offset and phase; the
    // coefficients, saturations, dead band and centre of the first axis.
    const struct {
        const char* name;
        HRESULT result;
        const char* made;
    } cases[] = {
        {"Constant", DI_OK, "constant 500 8192"},
        {"Ramp", DI_OK, "ramp 500 -16384 16384"},
        {"Square", DIERR_UNSUPPORTED, nullptr},
        {"Sine", DI_OK, "sine 500 50 32767 3277 9000"},
        {"Triangle", DI_OK, "triangle 500 50 32767 3277 9000"},
        {"SawtoothUp", DI_OK, "sawtooth up 500 50 32767 3277 9000"},
        {"SawtoothDown", DI_OK, "sawtooth down 500 50 32767 3277 9000"},
        {"Spring", DI_OK, "spring 500 16384 -8192 65535 32768 6554 0"},
        {"Damper", DI_OK, "damper 500 16384 -8192 65535 32768 6554 0"},
        {"Inertia", DI_OK, "inertia 500 16384 -8192 65535 32768 6554 0"},
        {"Friction", DI_OK, "friction 500 16384 -8192 65535 32768 6554 0"},
    };
    // The counts must match before the cases index Names, Results and Effects.
    ASSERT_EQ(read.Names.size(), std::size(cases));
    // Advances only for effects that were made. A refused case such as Square has no entry in
    // haptic.Made, so cases and made effects are indexed separately.
    size_t made = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read.Names[i], cases[i].name);
        EXPECT_EQ(read.Results[i], cases[i].result) << cases[i].name;
        EXPECT_EQ(read.Effects[i] != nullptr, cases[i].made != nullptr) << cases[i].name;
        if (!cases[i].made)
            continue;
        ASSERT_LT(made, haptic.Made.size()) << cases[i].name;
        EXPECT_EQ(Describe(haptic.Made[made++]), cases[i].made) << cases[i].name;
    }
    // No effect beyond the expected ones reached the device.
    EXPECT_EQ(made, haptic.Made.size());
    for (LPDIRECTINPUTEFFECT effect : read.Effects)
        if (effect)
            effect->Release();
}

TEST_F(Effects, DamagedOrMissingFilesAreRefusedBeforeAnyEffect)
{
    // Each damaged kind must fail with DIERR_INVALIDPARAM before OnEffect is called even once. The
    // file is refused whole, not cut off after its good effects.
    for (const char* kind : {"cut", "overlong", "nodata"}) {
        Read read{{}, {}, {}, device};
        EXPECT_EQ(device->EnumEffectsInFile(Write(kind).c_str(), OnEffect, &read, 0), DIERR_INVALIDPARAM) << kind;
        EXPECT_TRUE(read.Names.empty()) << kind;
    }
    Read read{{}, {}, {}, device};
    // A missing file gives DIERR_NOTFOUND. The empty Calls list confirms that none of the refused
    // files reached the device.
    EXPECT_EQ(device->EnumEffectsInFile(mgtest::ScratchPath("none.ffe").c_str(), OnEffect, &read, 0), DIERR_NOTFOUND);
    EXPECT_TRUE(haptic.Calls.empty());

    // Without a haptic device, and on a device that is not the controller, no effect is made.
    MgSetHapticDevice(nullptr);
    DICONSTANTFORCE force = {1000};
    DIEFFECT parameters = {};
    parameters.dwSize = sizeof parameters;
    parameters.dwDuration = 1000;
    parameters.dwGain = 10000;
    parameters.cbTypeSpecificParams = sizeof force;
    parameters.lpvTypeSpecificParams = &force;
    LPDIRECTINPUTEFFECT made = nullptr;
    // With no haptic device attached, creation is refused and made stays null.
    EXPECT_EQ(device->CreateEffect(GUID_ConstantForce, &parameters, &made, nullptr), DIERR_UNSUPPORTED);
    EXPECT_EQ(made, nullptr);
    MgSetHapticDevice(&haptic);
    // Two bytes is not the size of a DICONSTANTFORCE, so the parameters are rejected even with the
    // device back in place.
    parameters.cbTypeSpecificParams = 2; // not a constant force's parameters
    EXPECT_EQ(device->CreateEffect(GUID_ConstantForce, &parameters, &made, nullptr), DIERR_INVALIDPARAM);
}

// Range, dead zone and saturation, per axis or for the whole device, shape a raw reading.
TEST_F(Effects, SetPropertyShapesTheControllersAxes)
{
    // The defaults map raw readings onto 0..65535 by adding 32768, so 32767 gives 65535 and 0
    // gives 32768.
    EXPECT_EQ(MgScaleAxis(0, 32767), 65535); // DirectInput's own settings
    EXPECT_EQ(MgScaleAxis(0, 0), 32768);
    // The range applies to the whole device, while the dead zone and saturation below apply only
    // to axis instance 1 (DIPH_BYID).
    DIPROPRANGE range = {{sizeof range, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, -10000, 10000};
    ASSERT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    DIPROPDWORD value = {{sizeof value, sizeof(DIPROPHEADER), DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1), DIPH_BYID}, 2000};
    ASSERT_EQ(device->SetProperty(DIPROP_DEADZONE, &value.diph), DI_OK);
    value.dwData = 8000;
    ASSERT_EQ(device->SetProperty(DIPROP_SATURATION, &value.diph), DI_OK);
    // Axis 0 uses only the range: 16384 of 32768 gives 5000. Axis 1 maps the span between the dead
    // zone (0.2) and the saturation (0.8) onto the range. For example, 16384 is 0.5 of full scale,
    // (0.5-0.2)/(0.8-0.2) is 0.5, and the result is 5000. A raw value of 6554 still reads 0, and
    // 26214 already reads 10000.
    struct Case {
        int axis, raw;
        LONG value;
    } cases[] = {{0, 16384, 5000}, {0, -32768, -10000}, {1, 6000, 0},      {1, 6554, 0},
                 {1, 16384, 5000}, {1, -16384, -5000},  {1, 26214, 10000}, {1, 32767, 10000}};
    for (const Case& c : cases)
        EXPECT_EQ(MgScaleAxis(c.axis, c.raw), c.value) << c.axis << " " << c.raw;
    // Saturation above 10000 is refused.
    value.dwData = 10001;
    EXPECT_EQ(device->SetProperty(DIPROP_SATURATION, &value.diph), DIERR_INVALIDPARAM);
    // A range whose minimum equals its maximum is refused.
    range.lMin = 5;
    range.lMax = 5;
    EXPECT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
}

} // namespace
