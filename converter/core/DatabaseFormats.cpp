// The database's pixel formats: the NOALPHA, ALPHA1 and ALPHA formats the PixelFormat, Gamma and
// ColorCorrect commands set, and the current specifier every statement re-derives from them.
#include "converter/core/CDatabase.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzParser.h"
#include "core/output/ZOutput.h"
#include "qvrn/ParserInterface.h"

#include <cstring>
#include <strings.h>

namespace {
// The order must match the kinds list in SetPixelFormat, whose loop index is used both as the
// PixelFormats index and as the AlphaKind it stores.
enum { NoAlphaFormat = 0, Alpha1Format = 1, AlphaFormat = 2 };

void SetExplicit(unsigned long& word, bool value) { CFormatSpecifier::SetModifier(word, value); }
} // namespace

// Keywords are compared ignoring case. A format keyword replaces the whole specifier with that
// stored format. SCREEN/WORLD and BILINEAR=ON/OFF each set only one word: for example, "world"
// sets Screen to false. Any other text ends the program.
void CDatabase::UpdateFormat(CFormatSpecifier& specifier, const char* keyword)
{
    struct Named {
        const char* keyword;
        int format;
    } const formats[] = {{"ALPHA", AlphaFormat}, {"ALPHA1", Alpha1Format}, {"NOALPHA", NoAlphaFormat}};
    for (const Named& named : formats)
        if (strcasecmp(keyword, named.keyword) == 0) {
            specifier = PixelFormats[named.format];
            return;
        }
    if (strcasecmp(keyword, "SCREEN") == 0 || strcasecmp(keyword, "WORLD") == 0)
        SetExplicit(specifier.Screen, strcasecmp(keyword, "SCREEN") == 0);
    else if (strcasecmp(keyword, "BILINEAR=ON") == 0 || strcasecmp(keyword, "BILINEAR=OFF") == 0)
        SetExplicit(specifier.Filter, strcasecmp(keyword, "BILINEAR=ON") == 0);
    else
        vbail("Bad string passed to CDatabase::UpdateFormat:\n%s\n", keyword);
}

// With reset set, the specifier first returns to the NOALPHA format with its modifiers cleared.
// The checks below then apply in order, so when two modifiers set the same word, the later one
// wins: ScreenMod together with WorldMod leaves Screen false.
void CDatabase::ParseModifiers(CzParser& parser, int statement, bool reset)
{
    CFormatSpecifier& f = CurrentFormat;
    if (reset) {
        static_cast<CPixelFormat&>(f) = PixelFormats[NoAlphaFormat];
        f.ResetModifiers();
    }
    // Every statement is asked for each modifier, and most have none: all their names end so.
    if (statement > 0 && !parser.HasChildNameEnding(statement, "Mod"))
        return;
    // Returns the child's node, or 0, and never fails when the child is absent.
    auto has = [&](const char* symbol) { return parser.FindChild(statement, symbol, false); };
    // This comes first, so a FilterMod, ScreenMod or WorldMod in the same statement overrides what
    // it sets.
    if (has("ScreenNoFilterMod")) {
        SetExplicit(f.Filter, false);
        SetExplicit(f.Screen, true);
    }
    struct Switch {
        const char* symbol;
        unsigned long CFormatSpecifier::*word;
    } const switches[] = {{"FilterMod", &CFormatSpecifier::Filter},
                          {"ViewScaleMod", &CFormatSpecifier::ViewScale},
                          {"ZBufferMod", &CFormatSpecifier::ZBuffer},
                          {"ZWriteMod", &CFormatSpecifier::ZWrite}};
    for (const Switch& s : switches)
        if (int node = has(s.symbol))
            SetExplicit(f.*s.word, !parser.FindChild(node, "Off", false));
    const char* const alphaMods[] = {"AlphaMod", "Alpha1Mod", "NoAlphaMod"};
    const int alphaFormats[] = {AlphaFormat, Alpha1Format, NoAlphaFormat};
    // When several alpha modifiers are present, the last one in this list wins, so NoAlphaMod
    // beats AlphaMod.
    for (int i = 0; i < 3; ++i)
        if (has(alphaMods[i]))
            f = PixelFormats[alphaFormats[i]];
    const Switch ons[] = {{"ScreenMod", &CFormatSpecifier::Screen},
                          {"SortAlphaMod", &CFormatSpecifier::SortAlpha},
                          {"SortSolidMod", &CFormatSpecifier::SortSolid}};
    for (const Switch& s : ons)
        if (has(s.symbol))
            SetExplicit(f.*s.word, true);
    if (has("WorldMod"))
        SetExplicit(f.Screen, false);
    if (has("AdditiveMod"))
        SetExplicit(f.Additive, true);
    if (has("LerpNormalsMod"))
        SetExplicit(f.LerpNormals, true);
    // This is checked last, so BumpMod forces the ALPHA format whatever alpha modifier came before
    // it.
    if (has("BumpMod")) {
        f = PixelFormats[AlphaFormat];
        SetExplicit(f.Bump, true);
    }
}

// A command handler: it returns null on success, or the message that is reported. A Bitmasker
// child applies to the format named most recently before it, or to NOALPHA when none has been
// named yet. Names are compared with case.
const char* CDatabase::SetPixelFormat(CzParser& parser, int statement)
{
    ParserInterface* tree = parser.Parser();
    CPixelFormat* target = &PixelFormats[NoAlphaFormat];
    for (int child = tree->GetChildNode(statement, 0); child; child = tree->GetNextSibling(child)) {
        const std::string name = parser.NodeName(child);
        const char* const kinds[] = {"NoAlpha", "Alpha1", "Alpha"};
        bool kind = false;
        for (int i = 0; i < 3; ++i)
            if (name == kinds[i]) {
                target = &PixelFormats[i];
                target->AlphaKind = i;
                target->Parse(nullptr);
                kind = true;
            }
        if (kind)
            continue;
        // Any child that is neither a kind nor Bitmasker rejects the whole statement, although
        // formats reached earlier in the walk have already changed.
        if (name != "Bitmasker")
            return "Cannot parse pixelformat, unknown format specifier.";
        const char* letters = parser.NodeText(child);
        VerbosePrintf(2, "Bitmask=%s", letters);
        target->Parse(letters);
    }
    return nullptr;
}

// The three stored formats are updated along with the current one, so the current statement and
// the formats that later statements re-derive from all agree.
void CDatabase::SetGamma(float gamma)
{
    for (CPixelFormat& format : PixelFormats)
        format.Gamma = gamma;
    CurrentFormat.Gamma = gamma;
}

// The h, s and v values go to indexes 0, 1 and 2 of each of the three stored formats and of the
// current one.
void CDatabase::SetHSVAdd(float h, float s, float v)
{
    for (CPixelFormat* format :
         {&PixelFormats[0], &PixelFormats[1], &PixelFormats[2], static_cast<CPixelFormat*>(&CurrentFormat)}) {
        format->HSVAdd[0] = h;
        format->HSVAdd[1] = s;
        format->HSVAdd[2] = v;
    }
}

void CDatabase::SetHSVMultiply(float h, float s, float v)
{
    for (CPixelFormat* format :
         {&PixelFormats[0], &PixelFormats[1], &PixelFormats[2], static_cast<CPixelFormat*>(&CurrentFormat)}) {
        format->HSVMultiply[0] = h;
        format->HSVMultiply[1] = s;
        format->HSVMultiply[2] = v;
    }
}
