// The Sprite, Font and Logo commands.
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/PathOperations.h"
#include "converter/core/TextNumbers.h"
#include "converter/import2d/CdbFont.h"
#include "converter/import2d/CdbSprite.h"
#include "converter/import3d/CdbAnimation.h"
#include "core/names/CCRC32.h"
#include "qvrn/ParserInterface.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Pages made while converting one script carry its name's key, so that pages of files
// converted in different runs do not share labels.
void SetPageWord(CRhuParser& parser)
{
    QVString name = parser.Parser()->GetInputName();
    const char* text = name;
    CdbSprite::PageWord = CCRC32::GetCRC(FileTitle(text ? text : ""));
}

// An ANIMFLAG value: a number, or the type file's constant of that name.
unsigned long TriggerValue(CRhuParser& parser, int node, const char* text)
{
    // Base 0 reads decimal, "0x" hex or leading-0 octal text, so a name such as TRIGGER_HIT yields
    // 0 and falls through to the type file's constant of that name.
    unsigned long value = TargetStrtoul(text, nullptr, 0);
    if (!value)
        value = TypeDatabase.GetConstant(text, false);
    // A 0 from both the number and the lookup is reported as undefined, so a trigger value of zero
    // is never accepted.
    if (!value)
        parser.Error(node, "Undefined constant for trigger value : %s\n", text);
    return value;
}

void AddFrames(CRhuParser& parser, int list, CdbSprite& sprite)
{
    ParserInterface* tree = parser.Parser();
    // frame counts only file entries, since ANIMFLAG entries skip the increment, while time is the
    // start of the next frame.
    int frame = 0;
    float time = 0.0f;
    for (int spec = tree->GetChildNode(list, 0); spec; spec = tree->GetNextSibling(spec)) {
        if (std::string(parser.NodeName(spec)) != "SpriteFileSpec")
            parser.Error(spec, "Didn't expect anything but SpriteFileSpec at this level\n");
        // The duration lives on the parser, and this file never resets it. An AnimTime holds for
        // this frame and every later one until another replaces it.
        if (const char* duration = parser.GetChildText(spec, "AnimTime", false))
            parser.m_SpriteFrameDuration = static_cast<float>(std::atof(duration));
        if (const int flag = parser.FindChild(spec, "AnimFlag", false)) {
            // A flag belongs to an animation: without one it would be taken for a frame file.
            if (!sprite.Animation)
                parser.Error(spec, "ANIMFLAG needs an animated sprite (ANIM)\n");
            auto trigger = std::make_unique<CAnimTrigger>();
            // A trigger takes the start time of the next frame. With a duration of 0.5, a flag
            // written after two frames gets time 1.0.
            trigger->Time = time;
            // The flag's Value child is required, which the true argument marks.
            trigger->Flag = TriggerValue(parser, spec, parser.GetChildText(flag, "Value", true));
            VerbosePrintf(3, "Trigger: time=%.2f value=0x%08lX\n", trigger->Time, trigger->Flag);
            sprite.Animation->Triggers.push_back(std::move(trigger));
            continue;
        }
        const std::string file = parser.GetChildText(spec, "FileName", true);
        // The leading carriage return rewrites one console line per frame instead of printing a
        // line each.
        VerbosePrintf(1, "\r%s[%d] %s", sprite.GetLabel(), frame, file.c_str());
        sprite.AddFrame(file.c_str(), frame++, time, parser.m_SpriteFrameDuration);
        // Frames get times 0, d, 2d and so on, where d is whatever duration was current when each
        // frame was added.
        time += parser.m_SpriteFrameDuration;
    }
}

// The element of a Logo or Font statement, made once its one file has passed the target-path
// check (null when the check leaves the statement out).
template <class Element> Element* NewSingleFrame(CRhuParser& parser, CDatabase* database, int node, std::string& file)
{
    // This runs before the element is made, as Sprite does, so its key is set for this script
    // before the Logo or Font exists.
    SetPageWord(parser);
    const std::string label = parser.GetChildText(node, "Label", true);
    file = parser.GetChildText(node, "FileName", true);
    // A nonzero result from the target-path check leaves the statement out, and the caller gets
    // null.
    if (parser.CheckTargetFile(file.c_str()))
        return nullptr;
    VerbosePrintf(1, "%s %s", label.c_str(), file.c_str());
    VerbosePrintf(2, "\n");
    Element* element = new Element(label.c_str(), database);
    element->Place = parser.PlaceOf(node);
    return element;
}

} // namespace

const char* CRhuParser::Sprite(int node)
{
    // PageWord is set from this script's name before the sprite is created.
    SetPageWord(*this);
    CdbSprite* sprite = new CdbSprite(GetChildText(node, "Label", true), m_pDatabase);
    sprite->Place = PlaceOf(node);
    if (const int scale = FindChild(node, "ScaleMod", false)) {
        sprite->XScale = static_cast<float>(std::atof(GetChildText(scale, "XScale", true)));
        const char* y = GetChildText(scale, "YScale", false);
        // With no YScale the scale stays uniform. XScale 2 alone gives 2 by 2.
        sprite->YScale = y ? static_cast<float>(std::atof(y)) : sprite->XScale;
        VerbosePrintf(3, "XScale = %g YScale = %g \n", sprite->XScale, sprite->YScale);
    }
    const int list = FindChild(node, "FileList", false);
    // Without a FileList the sprite has a single frame: index 0, time 0, duration 0.
    if (!list) {
        const std::string file = GetChildText(node, "FileName", true);
        if (CheckTargetFile(file.c_str()))
            return nullptr;
        VerbosePrintf(1, "%s %s", sprite->GetLabel(), file.c_str());
        sprite->AddFrame(file.c_str(), 0, 0.0f, 0.0f);
        return nullptr;
    }
    // The animation must exist before AddFrames, which attaches ANIMFLAG triggers to it. A LoopMod
    // child makes it loop.
    if (FindChild(node, "MakeAnimation", false))
        sprite->CreateAnimation(FindChild(node, "LoopMod", false) != 0);
    AddFrames(*this, list, *sprite);
    return nullptr;
}

const char* CRhuParser::Logo(int node)
{
    std::string file;
    if (CdbLogo* logo = NewSingleFrame<CdbLogo>(*this, m_pDatabase, node, file))
        logo->AddFrame(file.c_str(), 0, 0.0f, 0.0f);
    return nullptr;
}

const char* CRhuParser::Font(int node)
{
    std::string file;
    CdbFont* font = NewSingleFrame<CdbFont>(*this, m_pDatabase, node, file);
    if (!font)
        return nullptr;
    // These three metrics are required and read as base-10 integers.
    font->ASCIIStart = TargetStrtol(GetChildText(node, "ASCIIStart", true), nullptr, 10);
    font->SpaceSize = TargetStrtol(GetChildText(node, "SpaceSize", true), nullptr, 10);
    font->Kerning = TargetStrtol(GetChildText(node, "Kerning", true), nullptr, 10);
    // Leading is optional. When it is absent, the font keeps the value it was constructed with.
    if (const char* leading = GetChildText(node, "Leading", false))
        font->Leading = TargetStrtol(leading, nullptr, 10);
    font->Load(file.c_str());
    return nullptr;
}
