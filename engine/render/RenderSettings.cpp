/*
 * Settings reach the device in three steps. ReadConfigFile finds a file relative to the data
 * folder, refuses one over 64 KB and passes its text to ReadConfigText, which lays each key it
 * knows over whatever the caller's RenderSettings and RenderSwitches already hold, so Defaults()
 * followed by several files layers them in order. EnumerateDisplayModes reports each usable mode
 * of adapter 0 through the caller's callback. ChooseSettings takes pointers to those records with
 * the request, picks a windowed or full-screen mode and derives multisampling, scale, stencil,
 * pass limit and filters from it. BuildGammaRamp stands apart, turning three factors into a
 * 256-entry ramp.
 */
#include "engine/render/RenderSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <mg_win32.h>

#include "core/file/CZFile.h"

// The starting point before any file is read: 800 by 600 full screen at 32 bits, multisample 2,
// pass limit 10, with shaders, hardware processing and videos on; both formats stay unknown until
// ChooseSettings picks them.
RenderSettings RenderSettings::Defaults()
{
    RenderSettings s;
    s.Width = 800;
    s.Height = 600;
    s.Windowed = 0;
    s.BitsPerPixel = 32;
    s.MultiSample = 2;
    s.PassLimit = 10;
    s.Shaders = 1;
    s.HardwareProcessing = 1;
    s.Outlines = 0;
    s.Anisotropic = 0;
    s.HasStencil = 0;
    s.BackBufferFormat = D3DFMT_UNKNOWN;
    s.DepthFormat = D3DFMT_UNKNOWN;
    s.ScreenScale = 1.0f;
    s.OutlineWidth = 0.0033f;
    s.OutlineDepthWidth = 0.00125f;
    s.MinFilter = D3DTEXF_LINEAR;
    s.MagFilter = D3DTEXF_LINEAR;
    s.Videos = 1;
    return s;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A character stream over the file's text with the word reading the key reader needs.
struct ConfigReader {
    // Next unread character; End is one past the text, which need not end in a terminator.
    const char* At;
    const char* End;

    // Returns the byte as 0..255, so a byte above 127 is never mistaken for the end marker -1.
    int Get() { return At < End ? static_cast<unsigned char>(*At++) : -1; }
    // Moves past the next line end, or to End on the last line.
    void SkipLine()
    {
        while (At < End && *At != '\n')
            ++At;
        if (At < End)
            ++At;
    }
    // The next whitespace-delimited word, skipping white space (line ends too) before it.
    std::string Word()
    {
        // White space here includes line ends, so a key with nothing after it on its line takes
        // the first word of the next line as its value.
        while (At < End && IsSpace(*At))
            ++At;
        const char* start = At;
        while (At < End && !IsSpace(*At))
            ++At;
        // Empty only when the text has run out.
        return std::string(start, At);
    }
};

// True for a non-empty word that strtol reads to its end: "800" and "-3" pass, "800px" and "" do
// not; the range is left to the caller.
bool IsWhole(const std::string& v)
{
    char* end = nullptr;
    std::strtol(v.c_str(), &end, 10);
    return !v.empty() && *end == '\0';
}

// Settings the game cannot use are still read as they always were, but said: a misspelt key
// would otherwise leave the game at its defaults without a word.
void ReportLine(const char* source, const char* text, const char* at, const std::string& what)
{
    if (!source)
        return;
    int line = 1;
    for (const char* c = text; c < at; ++c)
        line += *c == '\n';
    std::fprintf(stderr, "%s(%d) : %s\n", source, line, what.c_str());
}

// Matches only the exact spellings "0" to "16": "0" and "1" both give 0, "4" gives 4, and anything
// else, "04" or "x", gives the default 2.
int MultiSampleValue(const std::string& v)
{
    for (int n = 0; n <= 16; ++n)
        if (v == std::to_string(n))
            return n < 2 ? 0 : n;
    return 2;
}

// The same for the pass limit: "1" to "10" exactly, else 10.
int PassLimitValue(const std::string& v)
{
    for (int n = 1; n <= 10; ++n)
        if (v == std::to_string(n))
            return n;
    return 10;
}

} // namespace

// Keys are applied in text order onto what requested and switches already hold, so a later line or
// a later file overrides an earlier one and settings not named keep their values.
void ReadConfigText(const char* text, unsigned long length, RenderSettings& requested, RenderSwitches& switches,
                    const char* source)
{
    // A key that takes no value and stores a fixed number into one field; two keys may share a
    // field, and the one later in the text wins.
    struct Switch {
        const char* key;
        int* field;
        int value;
    };
    const Switch kSwitches[] = {
        {"hardwareprocess:", &requested.HardwareProcessing, 1},
        {"softwareprocess:", &requested.HardwareProcessing, 0},
        {"shaders:", &requested.Shaders, 1},
        {"noshaders:", &requested.Shaders, 0},
        {"windowed:", &requested.Windowed, 1},
        {"fullscreen:", &requested.Windowed, 0},
        {"outlines:", &requested.Outlines, 1},
        {"anisotropic:", &requested.Anisotropic, 1},
        {"videos:", &requested.Videos, 1},
        {"novideos:", &requested.Videos, 0},
        {"scrolllock:", &switches.ScrollLock, 1},
        {"psysresources:", &switches.ParticleResources, 1},
    };
    ConfigReader in{text, text + length};
    // The first character of each key is read by hand: a bare line end is passed over, and a line
    // starting with a comment character is dropped whole.
    for (int c; (c = in.Get()) != -1;) {
        if (c == '\n')
            continue;
        // A NUL byte matches here too, since strchr finds the string's terminator, so a line
        // starting with one is skipped.
        if (std::strchr("!/:;", c)) {
            in.SkipLine();
            continue;
        }
        // The key's first character, used both for the line number of a report and to tell whether
        // the key opens its line.
        const char* keyStart = in.At - 1;
        // A key must start in the first column: a leading space stays part of the word.
        const std::string key = std::string(1, char(c)) + in.Word();
        auto report = [&](const std::string& what) { ReportLine(source, text, keyStart, what); };
        if (key == "width:" || key == "height:") {
            const std::string value = in.Word();
            // The value is stored even when reported: atoi gives 800 for "800px" and 0 for "wide".
            if (!IsWhole(value))
                report(key + " takes a whole number of pixels, not \"" + value + "\"");
            (key == "width:" ? requested.Width : requested.Height) = std::atoi(value.c_str());
        } else if (key == "bpp:") {
            const std::string value = in.Word();
            // Anything but "16", a missing value included, gives 32.
            if (value != "16" && value != "32")
                report("bpp: takes 16 or 32, not \"" + value + "\"; 32 is used");
            requested.BitsPerPixel = value == "16" ? 16 : 32;
        } else if (key == "multisample:") {
            const std::string value = in.Word();
            // Stored before the check, so a reported value keeps the fallback: "32" stores 2.
            requested.MultiSample = MultiSampleValue(value);
            if (!IsWhole(value) || std::atoi(value.c_str()) < 0 || std::atoi(value.c_str()) > 16)
                report("multisample: takes 0 to 16, not \"" + value + "\"; 2 is used");
        } else if (key == "passlimit:") {
            const std::string value = in.Word();
            // Likewise "0" or "12" store 10 and are reported.
            requested.PassLimit = PassLimitValue(value);
            if (!IsWhole(value) || std::atoi(value.c_str()) < 1 || std::atoi(value.c_str()) > 10)
                report("passlimit: takes 1 to 10, not \"" + value + "\"; 10 is used");
        } else {
            bool known = false;
            // Every entry is compared with no early exit; each key text appears once in the table,
            // so at most one matches.
            for (const Switch& s : kSwitches)
                if (key == s.key) {
                    *s.field = s.value;
                    known = true;
                }
            // Words after a line's key and value are read as keys too: only a line's first word
            // is the setting the user meant.
            const bool lineStart = keyStart == text || keyStart[-1] == '\n';
            // Unknown words that do not open a line, such as a value after a switch, are passed
            // over without a report.
            if (!known && lineStart && IsSpace(char(c)))
                report("a setting starts in the first column; line skipped");
            else if (!known && lineStart)
                report("unknown setting \"" + key + "\", skipped");
        }
    }
}

namespace {

// The settings file's path as the user knows it: beside the data folder, in the file system's
// own spelling ("/game/render.cfg", not "\game\zel\..\render.cfg").
std::string ConfigFilePath(const char* name)
{
    // The data folder as CZFile gives it, with the name appended unchanged.
    char folder[CZFile::kPathSize];
    CZFile::GetPath(folder, CZFile::kInDataFolder);
    const std::string windowsPath = std::string(folder) + name;
    // Twice the length plus slack for the mapped spelling; a negative result from MgMapPath yields
    // an empty path, which the callers treat as no file.
    std::vector<char> mapped(windowsPath.size() * 2 + 64);
    if (MgMapPath(windowsPath.c_str(), mapped.data(), int(mapped.size())) < 0)
        return std::string();
    // lexically_normal folds the ".." segment, so the path is shown the way the user would type
    // it.
    return std::filesystem::path(mapped.data()).lexically_normal().string();
}

void IgnoreConfigFile(const std::string& path, const char* why)
{
    // Room for the path twice over plus the text; snprintf cuts a longer message rather than
    // writing past the buffer.
    char message[CZFile::kPathSize * 2 + 128];
    std::snprintf(message, sizeof message, "Ignoring the display settings in %s: %s\n", path.c_str(), why);
    // Goes to the debugger's output, not the error stream ReadConfigText reports on.
    OutputDebugStringA(message);
}

// A settings file put inside the data folder, beside the levels, is never read: said, so that
// the user knows where it belongs.
void NoteMisplacedConfigFile(const char* name, const std::string& read)
{
    // Only for names beside the data folder, and only when that file's own path could be built.
    if (std::strncmp(name, "..\\", 3) != 0 || read.empty())
        return;
    // The same name without its leading "..\": the file inside the data folder.
    const std::string misplaced = ConfigFilePath(name + 3);
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; a failed check counts as no
    // file.
    if (misplaced.empty() || !std::filesystem::exists(misplaced, error))
        return;
    IgnoreConfigFile(misplaced, ("they are read from " + read + ", beside the data folder").c_str());
}

} // namespace

bool ReadConfigFile(const char* name, RenderSettings& requested, RenderSwitches& switches)
{
    const std::string path = ConfigFilePath(name);
    // Runs before the open, so the note appears whether or not the file beside the data folder
    // exists.
    NoteMisplacedConfigFile(name, path);
    const char* why = nullptr;
    FILE* file = path.empty() ? nullptr : MgOpenPlainFile(path.c_str(), &why);
    if (!file) {
        // Both files are optional: only one that is there and cannot be read is worth a word.
        if (!path.empty() && errno != ENOENT)
            IgnoreConfigFile(path, why);
        return false;
    }
    // A settings file is a few lines: anything far longer is refused before it fills the game
    // heap.
    const size_t kMaxConfigBytes = 64 * 1024;
    std::string text;
    char buffer[4096];
    // Reading stops as soon as the text passes the limit, so at most one buffer more than the
    // limit is read: a file of exactly 65536 bytes takes 16 full reads and is kept, one of 65537
    // bytes is refused.
    for (size_t n; text.size() <= kMaxConfigBytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    // Closed before parsing; the whole text is held in memory.
    std::fclose(file);
    if (text.size() > kMaxConfigBytes) {
        // A separate reason, shadowing the open's, so the message gives the size.
        const std::string why = "longer than " + std::to_string(kMaxConfigBytes) + " bytes";
        IgnoreConfigFile(path, why.c_str());
        return false;
    }
    // Named as the user knows the file: it lies beside the data folder.
    const char* shown = std::strncmp(name, "..\\", 3) == 0 ? name + 3 : name;
    // Reports then read like "render.cfg(3) : ...".
    ReadConfigText(text.data(), static_cast<unsigned long>(text.size()), requested, switches, shown);
    return true;
}

// A table lookup: the 32-bit formats rank X8R8G8B8 3, A8R8G8B8 2, R8G8B8 1, and the 16-bit ones
// R5G6B5 5 down to A4R4G4B4 1; any other format gives 0 bits and rank 0.
void DescribeFormat(D3DFORMAT format, int& bitsPerPixel, int& rank)
{
    struct Entry {
        D3DFORMAT format;
        int bits, rank;
    };
    static const Entry kFormats[] = {
        {D3DFMT_R8G8B8, 32, 1},   {D3DFMT_A8R8G8B8, 32, 2}, {D3DFMT_X8R8G8B8, 32, 3}, {D3DFMT_R5G6B5, 16, 5},
        {D3DFMT_X1R5G5B5, 16, 4}, {D3DFMT_A1R5G5B5, 16, 3}, {D3DFMT_A4R4G4B4, 16, 1}, {D3DFMT_X4R4G4B4, 16, 2},
    };
    // Cleared first so a format missing from the table reports 0 bits.
    bitsPerPixel = rank = 0;
    for (const Entry& e : kFormats)
        if (e.format == format) {
            bitsPerPixel = e.bits;
            rank = e.rank;
        }
}

namespace {

// The highest multisample type from 0 and 2..limit that the adapter accepts.
int HighestSamples(IDirect3D9* d3d, D3DFORMAT format, BOOL windowed, int limit)
{
    int best = 0;
    // Type 1 is skipped, and types are tried upward so best ends on the highest accepted; a limit
    // below 2 checks type 0 alone, and if even that fails the result is still 0.
    for (int type = 0; type <= limit; ++type)
        if (type != 1 && d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, format, windowed, D3DMULTISAMPLE_TYPE(type),
                                                         nullptr) == D3D_OK)
            best = type;
    return best;
}

} // namespace

// Walks adapter 0's modes for each listed format that DescribeFormat knows, dropping modes under
// 320 by 200 or without a depth format; each other mode is handed to add with context, so a
// resolution offered in two formats is reported twice.
int EnumerateDisplayModes(IDirect3D9* d3d, const D3DDISPLAYMODE& desktop, void (*add)(const RenderConfigState&, void*),
                          void* context)
{
    static const D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10,
                                                D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
    static const D3DFORMAT kDepthFormats[] = {D3DFMT_D15S1, D3DFMT_D16,   D3DFMT_D24X4S4,
                                              D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    int added = 0;
    for (D3DFORMAT format : kAdapterFormats) {
        int bits, rank;
        DescribeFormat(format, bits, rank);
        // A2R10G10B10 has no entry in DescribeFormat and is skipped here.
        if (bits == 0)
            continue;
        const UINT count = d3d->GetAdapterModeCount(0, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode;
            if (d3d->EnumAdapterModes(0, format, i, &mode) != D3D_OK || mode.Width <= 319 || mode.Height <= 199)
                continue;
            D3DFORMAT depth = D3DFMT_UNKNOWN;
            // All candidates are tried and the last that passes wins, so D32 is preferred to
            // D24X8, D24X8 to D24S8, and so on back up the list.
            for (D3DFORMAT candidate : kDepthFormats)
                if (d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                           candidate) == D3D_OK &&
                    d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, format, format, candidate) == D3D_OK)
                    depth = candidate;
            if (depth == D3DFMT_UNKNOWN)
                continue;
            RenderConfigState s{};
            s.Width = int(mode.Width);
            s.Height = int(mode.Height);
            s.BitsPerPixel = bits;
            // Windowable only in the desktop's own format and strictly smaller than the desktop in
            // both sizes: on a 1920 by 1080 desktop, 1920 by 1080 itself is not.
            s.Windowable = format == desktop.Format && mode.Width < desktop.Width && mode.Height < desktop.Height;
            // Both limits go up to 16 here; ChooseSettings later lowers them to what was asked.
            s.MaxSamplesFullScreen = HighestSamples(d3d, format, FALSE, 16);
            s.MaxSamplesWindowed = HighestSamples(d3d, format, TRUE, 16);
            s.FormatRank = rank;
            s.Format = format;
            s.DepthFormat = depth;
            add(s, context);
            ++added;
        }
    }
    return added;
}

namespace {

// Whether a full-screen mode replaces the best so far (see ChooseSettings).
bool BeatsBest(const RenderConfigState& mode, int distance, const RenderConfigState* best, int bestDistance,
               int wantedBits)
{
    // distance is the mode's width plus height minus the request's; with no best yet, anything
    // below the 100000 start wins.
    if (!best)
        return distance < bestDistance;
    // At equal distance a mode in the wanted depth beats one that is not, then more bits beat
    // fewer, then the higher format rank; an equal rank lets the later mode win.
    if (distance == bestDistance) {
        const bool modeWanted = mode.BitsPerPixel == wantedBits, bestWanted = best->BitsPerPixel == wantedBits;
        if (modeWanted != bestWanted)
            return modeWanted;
        if (mode.BitsPerPixel != best->BitsPerPixel)
            return mode.BitsPerPixel > best->BitsPerPixel;
        const int rank = mode.FormatRank + (modeWanted ? 100 : 0), bestRank = best->FormatRank + (bestWanted ? 100 : 0);
        return rank >= bestRank;
    }
    // While the best is larger than the request any closer mode wins, smaller ones included; once
    // it is at or below the request only an exact or nearer smaller mode replaces it. For 800 by
    // 600, modes 1024x768 (+392), 640x480 (-280) and 800x600 (0) in that order are each taken in
    // turn, so the result can depend on the order of the modes.
    if (bestDistance > 0)
        return distance < bestDistance;
    return distance > bestDistance && distance <= 0;
}

} // namespace

// Copies the switches from the request, fills size, depth and formats from the chosen mode, then
// derives multisampling, scale, outline widths, stencil, pass limit and filters in the same way
// for windowed and full screen.
bool ChooseSettings(IDirect3D9* d3d, const D3DDISPLAYMODE& desktop, RenderConfigState* const* modes, int count,
                    const RenderSettings& requested, RenderSettings& out)
{
    out.Width = requested.Width;
    out.Height = requested.Height;
    out.Windowed = requested.Windowed;
    out.BitsPerPixel = requested.BitsPerPixel;
    out.PassLimit = requested.PassLimit;
    out.Shaders = requested.Shaders;
    out.HardwareProcessing = requested.HardwareProcessing;
    out.Outlines = requested.Outlines;
    out.Anisotropic = requested.Anisotropic;
    // A game asked not to play videos must not play them.
    out.Videos = requested.Videos;
    out.BackBufferFormat = out.DepthFormat = D3DFMT_UNKNOWN;
    D3DCAPS9 caps;
    // Zeroed so that a failed caps query leaves every cap 0, which clamps the pass limit to 0 and
    // keeps linear filtering.
    std::memset(&caps, 0, sizeof caps);
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);

    int maxSamples = 0;
    if (out.Windowed) {
        const RenderConfigState* best = nullptr;
        int bestWidth = -1, bestHeight = -1;
        for (int i = 0; i < count; ++i) {
            const RenderConfigState& m = *modes[i];
            if (!m.Windowable)
                continue;
            // The first windowable mode covering the request ends the search, and the window keeps
            // the requested size rather than the mode's.
            if (m.Width >= requested.Width && m.Height >= requested.Height) {
                best = &m;
                bestWidth = requested.Width;
                bestHeight = requested.Height;
                break;
            }
            // Otherwise the largest windowable mode so far is kept at its own size; a mode larger
            // in only one direction does not replace it.
            if (m.Width >= bestWidth && m.Height >= bestHeight) {
                best = &m;
                bestWidth = m.Width;
                bestHeight = m.Height;
            }
        }
        if (best) {
            out.Width = bestWidth;
            out.Height = bestHeight;
            // A window draws in the desktop's format, so that format's depth sets BitsPerPixel
            // when DescribeFormat knows it.
            out.BackBufferFormat = desktop.Format;
            out.DepthFormat = best->DepthFormat;
            maxSamples = best->MaxSamplesWindowed;
            int bits, rank;
            DescribeFormat(desktop.Format, bits, rank);
            if (bits)
                out.BitsPerPixel = bits;
        } else {
            // No mode fits a window, so the full-screen search below runs instead.
            out.Windowed = 0;
        }
    }
    if (!out.Windowed) {
        const RenderConfigState* best = nullptr;
        int bestDistance = 100000;
        for (int i = 0; i < count; ++i) {
            const RenderConfigState& m = *modes[i];
            const int distance = m.Width + m.Height - requested.Width - requested.Height;
            if (BeatsBest(m, distance, best, bestDistance, requested.BitsPerPixel)) {
                best = &m;
                bestDistance = distance;
            }
        }
        if (best) {
            out.Width = best->Width;
            out.Height = best->Height;
            out.BitsPerPixel = best->BitsPerPixel;
            out.BackBufferFormat = best->Format;
            out.DepthFormat = best->DepthFormat;
            maxSamples = best->MaxSamplesFullScreen;
        }
    }
    // False when count is 0 or no mode qualified; out is then only partly filled.
    if (out.BackBufferFormat == D3DFMT_UNKNOWN)
        return false;

    // The request caps the mode's limit: with 2 asked and 8 possible, types 0 and 2 are checked,
    // and 2 results if the adapter accepts it.
    if (maxSamples > requested.MultiSample)
        maxSamples = requested.MultiSample;
    out.MultiSample = HighestSamples(d3d, out.BackBufferFormat, out.Windowed ? TRUE : FALSE, maxSamples);

    // Relative to a 640-pixel width: at 800 wide the scale is 1.25 and OutlineWidth becomes 0.0033
    // / 1.25 = 0.00264.
    out.ScreenScale = float(out.Width) / 640.0f;
    out.OutlineWidth = 0.0033f / out.ScreenScale;
    out.OutlineDepthWidth = 0.00125f / out.ScreenScale;
    // The three enumerated depth formats that carry stencil bits.
    out.HasStencil =
        out.DepthFormat == D3DFMT_D15S1 || out.DepthFormat == D3DFMT_D24S8 || out.DepthFormat == D3DFMT_D24X4S4;
    out.PassLimit = requested.PassLimit;
    // Clamped to the number of textures the device can sample at once.
    if (DWORD(out.PassLimit) > caps.MaxSimultaneousTextures)
        out.PassLimit = int(caps.MaxSimultaneousTextures);
    out.MinFilter = out.MagFilter = D3DTEXF_LINEAR;
    if (out.Anisotropic) {
        if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC)
            out.MinFilter = D3DTEXF_ANISOTROPIC;
        if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC)
            out.MagFilter = D3DTEXF_ANISOTROPIC;
    }
    // Printed to standard output on every successful choice.
    std::printf("******** 3D Engine Settings: ********\n");
    std::printf("** Width %d - Height %d - BPP %d\n", out.Width, out.Height, out.BitsPerPixel);
    std::printf("** Aliasing %d - Format %d - Depth %d\n", out.MultiSample, int(out.BackBufferFormat),
                int(out.DepthFormat));
    return true;
}

// Each entry maps i / 255 through the power 1 / gamma, scales the result around 127 by contrast,
// shifts it by (brightness - 1) * 127, clamps to 0..255 and stores it times 256; the negated gamma
// test below also catches NaN.
void BuildGammaRamp(float gamma, float contrast, float brightness, WORD ramp[256])
{
    // A gamma of zero or below would divide by zero; the smallest gamma kept is 0.01.
    if (!(gamma >= 0.01f))
        gamma = 0.01f;
    for (int i = 0; i < 256; ++i) {
        const double g = std::pow(i / 255.0, 1.0 / gamma);
        // With all three at 1.0, entry 128 gives v = 128 and stores 32768, and entry 255 stores
        // 65280; a brightness of 1.5 adds 63.5 to every v before the clamp.
        double v = (g * 255.0 - 127.0) * contrast + 127.0 + (brightness - 1.0) * 127.0;
        v = v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v;
        ramp[i] = static_cast<WORD>(std::lround(v * 256.0));
    }
}
