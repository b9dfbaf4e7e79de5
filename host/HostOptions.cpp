/*
 * Turns the command line into a HostOptions, checking each value as it is read and reporting the
 * first problem as one line in a caller-supplied buffer of at least 256 bytes. Options that take a
 * value consume the following argument; the three flags and the level name consume only
 * themselves. After the loop, two rules span options: the screenshot frame must fall within the
 * run, and the camera must differ from the point it looks at. HostUsage is the matching help text,
 * printed for --help and after an error.
 */
#include "HostOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be a number: "2.5" passes, "2.5s" and "" fail on the end check, and
    // "inf" or "nan" fail as not finite.
    return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseWhole(const char* text, int& value)
{
    double number = 0.0;
    // Accepts only whole values from 0 to 1e9, which fits an int: "3.0" gives 3, while "3.5" and
    // "-1" fail.
    if (!ParseNumber(text, number) || number < 0.0 || number > 1e9 || number != double(int(number)))
        return false;
    value = int(number);
    return true;
}

bool ParseTriple(const char* text, float* out)
{
    char* end = nullptr;
    for (int i = 0; i < 3; ++i) {
        double value = std::strtod(text, &end);
        // Each number must end at a comma, and the third at the end of the text: "1,2,3" passes,
        // while "1,2" and "1,2,3,4" fail. On failure, out may already hold the first values.
        if (end == text || !std::isfinite(value) || *end != (i < 2 ? ',' : '\0'))
            return false;
        out[i] = float(value);
        text = end + 1;
    }
    return true;
}

// A file name, which may not be empty or look like the next option.
bool ParseFileName(const char* text, const char*& out)
{
    // text is null when the option is the last argument. Rejecting a leading '-' makes "--trace
    // --headless" report a missing file name instead of taking the flag as one.
    if (!text || text[0] == '\0' || text[0] == '-')
        return false;
    out = text;
    return true;
}

} // namespace

const char HostUsage[] =
    "usage: marlgate_host [--frames N] [--frame-time SECONDS] [--camera X,Y,Z] [--look-at X,Y,Z] [--fov DEGREES]\n"
    "                     [--screenshot-frame N] [--headless] [--audio-out FILE.wav] [--input-script FILE]\n"
    "                     [--trace FILE] [--editor] [LEVEL]\n"
    "Runs the game from the nearest \"zel\" folder beside or above this program, starting at\n"
    "LEVEL (default \"mainmenu.zel\"). --frames quits after N frames (0, the default, runs until\n"
    "the game quits or its window is closed); --frame-time gives every frame exactly that many\n"
    "seconds on a virtual clock. --camera and --look-at place the 3-D\n"
    "camera (z is up), --fov is its vertical field of view; --screenshot-frame N writes frame N\n"
    "(counted from 1) as \"PCX_Cap_000000.tga\" beside the data folder. The game shows in a\n"
    "window where a display exists, and reads its keyboard, mouse and game controller; --headless\n"
    "runs it without one. --audio-out writes what the game plays to FILE.wav (44.1 kHz, 16-bit\n"
    "stereo). --input-script feeds the keyboard, mouse and game controller from a script of\n"
    "per-frame lines. --trace writes, for every frame, the overlay's drawn instances (resource,\n"
    "text, colour, sort key, position, viewport) to FILE. --editor lets a level's editor starter\n"
    "(GBaseVeskSnooper) start the in-game editor on its trigger, as often as it is pressed.\n";

bool ParseHostOptions(int argc, char** argv, HostOptions& options, char* error)
{
    bool haveLevel = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Set false for arguments that take no value, so the increment at the end of the loop does
        // not skip the next argument.
        bool valueUsed = true;
        const char* wanted = nullptr;
        double number = 0.0;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.Help = true;
            valueUsed = false;
        } else if (std::strcmp(arg, "--headless") == 0) {
            options.Headless = true;
            valueUsed = false;
        } else if (std::strcmp(arg, "--editor") == 0) {
            options.Editor = true;
            valueUsed = false;
        } else if (std::strcmp(arg, "--frames") == 0) {
            if (!value || !ParseWhole(value, options.Frames))
                wanted = "whole number of frames";
        } else if (std::strcmp(arg, "--frame-time") == 0) {
            if (!value || !ParseNumber(value, number) || number < 0.0)
                wanted = "number of seconds";
            else
                options.FrameTime = number;
        } else if (std::strcmp(arg, "--camera") == 0 || std::strcmp(arg, "--look-at") == 0) {
            // The third character tells the two options apart: 'c' for --camera, 'l' for
            // --look-at.
            if (!value || !ParseTriple(value, arg[2] == 'c' ? options.Camera : options.LookAt))
                wanted = "point X,Y,Z";
        } else if (std::strcmp(arg, "--fov") == 0) {
            if (!value || !ParseNumber(value, number) || number <= 0.0 || number >= 180.0)
                wanted = "field of view above 0 and below 180 degrees";
            else
                options.Fov = float(number);
        } else if (std::strcmp(arg, "--screenshot-frame") == 0) {
            if (!value || !ParseWhole(value, options.ScreenshotFrame) || options.ScreenshotFrame == 0)
                wanted = "frame number from 1";
        } else if (std::strcmp(arg, "--audio-out") == 0 || std::strcmp(arg, "--input-script") == 0) {
            if (!ParseFileName(value, arg[2] == 'a' ? options.AudioOut : options.InputScript))
                wanted = "file name";
        } else if (std::strcmp(arg, "--trace") == 0) {
            if (!ParseFileName(value, options.Trace))
                wanted = "file name";
        } else if (arg[0] == '-' || haveLevel) {
            std::snprintf(error, 256, "unexpected argument \"%s\"", arg);
            return false;
        } else {
            options.Level = arg;
            haveLevel = true;
            valueUsed = false;
        }
        if (wanted) {
            std::snprintf(error, 256, "%s needs a %s", arg, wanted);
            return false;
        }
        if (valueUsed)
            ++i;
    }
    // A frame the run never reaches would write nothing, and an older screenshot would pass for it.
    if (options.ScreenshotFrame > 0 && options.Frames > 0 && options.ScreenshotFrame > options.Frames) {
        // Frames 0 means no limit, so only a set limit is checked: --frames 10 with
        // --screenshot-frame 12 fails here.
        std::snprintf(error, 256, "--screenshot-frame %d is after the last frame (--frames %d)",
                      options.ScreenshotFrame, options.Frames);
        return false;
    }
    const float* c = options.Camera;
    const float* t = options.LookAt;
    // The check covers whatever the fields hold, whether given on the command line or not, since
    // an eye placed at its own target has no direction to look.
    if (c[0] == t[0] && c[1] == t[1] && c[2] == t[2]) {
        std::snprintf(error, 256, "--camera and --look-at name the same point");
        return false;
    }
    return true;
}
