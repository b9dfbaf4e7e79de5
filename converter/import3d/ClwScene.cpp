/*
 * Reads a LightWave scene text into objects and a camera, each with a motion path of up to nine
 * keyed channels, links the objects into a tree through their parent items, and walks that tree to
 * build skeleton nodes, channel masks, node indices, weights and sampled key frames. ClwTokens
 * splits the whole file into tokens first, and every reader takes from it in order. Load reads;
 * BuildTree checks depths and links children; BuildSkeleton loads each object's mesh;
 * BuildSkeletonMask must set each SkeletonMask before CalcNodeIndex uses it, and BuildWeights and
 * SampleFrame index by the NodeIndex that sets. File-scope names make each interpolation warning
 * print once per warning name.
 */
#include "converter/import3d/ClwScene.h"

#include "converter/core/CDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/PathOperations.h"
#include "converter/core/ScriptPath.h"
#include <afx.h>
#include "converter/import3d/CAxisFormat.h"
#include "converter/import3d/CdbAnimation.h"
#include "converter/import3d/CdbSkeleton.h"
#include "converter/import3d/ClwMesh.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns on the skeleton and parenting prints that otherwise need a high verbose level.
bool g_AnimDiagnostics = false;

namespace {

// The only scene version Load accepts.
const int SceneVersion = 3;
// A ParentItem equal to this counts as no parent in ParentOf.
const unsigned long NoParent = 65000;

// The name the warnings below carry; LastWarned and LastSpanWarned hold the name each kind last
// printed for, so each prints once until the name changes.
std::string WarningName = "Unknown";
std::string LastWarned;
std::string LastSpanWarned;

// Compares only the prefix's length, ignoring case, so root, ROOT and Root_1 all match root.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// A null name is kept as the empty string rather than building a string from null.
void SetInterpolationWarningName(const char* name) { WarningName = name ? name : ""; }

// The scene's white-space separated tokens, each with its line, so that every complaint names
// the place. A number that does not read as one ends the conversion rather than the reading.
class ClwTokens {
public:
    // The whole file is read and split before any token is handed out, so AtEnd and Back work on a
    // plain index.
    bool Open(const char* fileName)
    {
        m_FileName = fileName;
        FILE* file = OpenScriptFile(fileName, "rb");
        if (!file)
            return false;
        std::string text;
        char buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        fclose(file);
        int line = 1;
        for (size_t at = 0; at < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (isspace(c)) {
                // Counts newlines inside a run of white space, so each token keeps the line it
                // starts on.
                line += c == '\n';
                ++at;
                continue;
            }
            size_t end = at;
            while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])))
                ++end;
            m_Tokens.push_back({text.substr(at, end - at), line});
            at = end;
        }
        return true;
    }

    bool AtEnd() const { return m_Next >= m_Tokens.size(); }
    const std::string& Peek() const { return m_Tokens[m_Next].Text; }
    // Undoes the last Next; ClwObject::Read uses it to hand a scene keyword back to Load.
    void Back() { --m_Next; }

    const std::string& Next(const char* what)
    {
        // Running out of tokens is fatal, and the message names what was being read.
        if (AtEnd())
            Fail("Unexpected end of file while reading %s.", what);
        return m_Tokens[m_Next++].Text;
    }

    int Int(const char* what)
    {
        const std::string& token = Next(what);
        char* end = nullptr;
        errno = 0;
        const long value = strtol(token.c_str(), &end, 10);
        // strtol gives a long, which may be wider than int, so the value is checked against the
        // int range; a token with trailing text such as 12x also fails.
        if (end == token.c_str() || *end || errno || value < -2147483647L - 1 || value > 2147483647L)
            Fail("Expected a whole number for %s, found \"%s\".", what, token.c_str());
        return static_cast<int>(value);
    }

    float Float(const char* what)
    {
        const std::string& token = Next(what);
        char* end = nullptr;
        const double value = strtod(token.c_str(), &end);
        // Values beyond 3e38 would overflow on the cast to float, so they fail along with
        // infinities and NaN.
        if (end == token.c_str() || *end || !std::isfinite(value) || std::fabs(value) > 3.0e38)
            Fail("Expected a number for %s, found \"%s\".", what, token.c_str());
        return static_cast<float>(value);
    }

    unsigned long Hex(const char* what)
    {
        const std::string& token = Next(what);
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = strtoull(token.c_str(), &end, 16);
        // strtoull would take a leading minus and negate the value, so a token starting with '-'
        // is refused; the value must also fit 32 bits.
        if (end == token.c_str() || *end || errno || value > 0xFFFFFFFFull || token[0] == '-')
            Fail("Expected a hexadecimal number for %s, found \"%s\".", what, token.c_str());
        return static_cast<unsigned long>(value);
    }

    // The line of the last token read.
    int Line() const { return m_Tokens.empty() ? 1 : m_Tokens[m_Next ? m_Next - 1 : 0].Line; }

    // The message, then the file and the line of the last token read.
    [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char message[1024];
        va_list args;
        va_start(args, format);
        // vsnprintf cuts the message at 1023 characters before the file and line are added.
        vsnprintf(message, sizeof message, format, args);
        va_end(args);
        vbail("%s\n%s(%d)\n", message, m_FileName.c_str(), Line());
    }

private:
    struct Token {
        std::string Text;
        int Line;
    };
    std::string m_FileName;
    std::vector<Token> m_Tokens;
    // Index of the next token to hand out; Back steps it down by one.
    size_t m_Next = 0;
};

// Inside the keys: the span of the key at next. Outside them the behaviours hold: a channel of
// one key keeps its value, rather than falling to 0 past it.
// Key times grow from key to key (the reader refuses others), so the search halves: the first key
// later than t - 0.0001 is the next key, and a key at exactly t can only be that one.
float ClwChannel::Evaluate(float t) const
{
    // partition_point finds the first key whose time is later than t - 0.0001. With keys at 0, 1
    // and 2: t = 1 finds key 1, whose time equals t, so its value comes back; t = 1.5 finds key 2
    // and the span from key 1; t = -1 finds key 0 and t = 3 finds none, both outside the keys.
    const auto found =
        std::partition_point(Keys.begin(), Keys.end(), [t](const ClwKey& key) { return !(key.Time > t - 0.0001f); });
    const size_t next = static_cast<size_t>(found - Keys.begin());
    // An exact hit returns the key's value without interpolating.
    if (next < Keys.size() && Keys[next].Time == t)
        return Keys[next].Value;
    // Between two keys, the span ends at next.
    if (next > 0 && next < Keys.size())
        return Interpolate(next, t);
    // Reaching here means t is outside the keys or there are none; the warning prints once per
    // warning name.
    if (WarningName != LastWarned) {
        LastWarned = WarningName;
        VerbosePrintf(1, "\nWarning: %s\nNo before/after keyframe data\nRequested t=%.3f, last avaiable t=%.3f\n",
                      WarningName.c_str(), t, Keys.empty() ? 0.0f : Keys.back().Time);
    }
    // An empty channel reads 0 at every time.
    if (Keys.empty())
        return 0.0f;
    // next == 0 means t is before the first key; otherwise it is past the last.
    return Outside(t, next == 0);
}

float ClwChannel::Interpolate(size_t n, float t) const
{
    // prev and next bound the span; s is how far t lies through it, 0 at prev and 1 at next.
    const ClwKey& prev = Keys[n - 1];
    const ClwKey& next = Keys[n];
    const float dt = next.Time - prev.Time;
    const float s = (t - prev.Time) / dt;
    const float d = next.Value - prev.Value;
    switch (next.SpanType) {
    case 0: {
        // Span type 0 blends the two values and two tangents with the Hermite basis: at s = 0.5,
        // h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125.
        const float h2 = 3 * s * s - 2 * s * s * s;
        const float h1 = 1 - h2;
        const float h4 = s * s * s - s * s;
        const float h3 = s * s * s - 2 * s * s + s;
        const float T = prev.Params[0], C = prev.Params[1], B = prev.Params[2];
        // prev's outgoing tangent weighs the change into prev and the change out of it by a and b,
        // formed from prev's first three parameters; with all three at 0 both are 1.
        const float a = (1 - T) * (1 + C) * (1 + B);
        const float b = (1 - T) * (1 - C) * (1 - B);
        // With a key before prev, the tangent is scaled by this span's share of the time from that
        // key to next; on the first span it is half of a + b times the change.
        const float outgoing =
            n >= 2 ? (dt / (next.Time - Keys[n - 2].Time)) * (a * (prev.Value - Keys[n - 2].Value) + b * d)
                   : 0.5f * (a + b) * d;
        const float Tn = next.Params[0], Cn = next.Params[1], Bn = next.Params[2];
        // next's incoming tangent mirrors this with next's parameters and the key after it, or
        // half of an + bn times the change on the last span.
        const float an = (1 - Tn) * (1 - Cn) * (1 + Bn);
        const float bn = (1 - Tn) * (1 + Cn) * (1 - Bn);
        const float incoming = n + 1 < Keys.size() ? (dt / (Keys[n + 1].Time - prev.Time)) *
                                                         (bn * (Keys[n + 1].Value - next.Value) + an * d)
                                                   : 0.5f * (an + bn) * d;
        return h1 * prev.Value + h2 * next.Value + h3 * outgoing + h4 * incoming;
    }
    case 4: // stepped: the earlier key's value holds until the next key
        return prev.Value;
    // Span type 3 runs straight from prev to next: at s = 0.25 it gives prev plus a quarter of the
    // change.
    case 3:
        return prev.Value + s * d;
    default: // the curve shapes this reader takes as straight, said once per scene
        // Printed once per warning name, as in Evaluate.
        if (WarningName != LastSpanWarned) {
            LastSpanWarned = WarningName;
            VerbosePrintf(1, "\nWarning: %s\nSpan type %d is taken as linear\n", WarningName.c_str(), next.SpanType);
        }
        return prev.Value + s * d;
    }
}

float ClwChannel::Outside(float t, bool before) const
{
    // Only reached with at least one key, since Evaluate returns 0 for an empty channel.
    const ClwKey& first = Keys.front();
    const ClwKey& last = Keys.back();
    const int behaviour = before ? PreBehaviour : PostBehaviour;
    const float length = last.Time - first.Time;
    // Behaviour 0 gives 0 outside the keys.
    if (behaviour == 0)
        return 0.0f;
    // Behaviour 1, any behaviour above 5, a single key, or keys spanning no time hold the nearest
    // end key's value.
    if (Keys.size() < 2 || length <= 0.0f || behaviour == 1 || behaviour > 5)
        return before ? first.Value : last.Value;
    // Behaviour 5 continues the slope of the end span: keys (0,0) and (2,4) give slope 2, so t = 3
    // reads 4 + 1 × 2 = 6.
    if (behaviour == 5) {
        const ClwKey& a = before ? first : Keys[Keys.size() - 2];
        const ClwKey& b = before ? Keys[1] : last;
        const float slope = (b.Value - a.Value) / (b.Time - a.Time);
        return before ? first.Value + (t - first.Time) * slope : last.Value + (t - last.Time) * slope;
    }
    // Behaviours 2 to 4, and negative ones, fold t into the keys' range by whole cycles of length;
    // floor makes cycles negative before the first key, so local still falls between 0 and length.
    const float cycles = std::floor((t - first.Time) / length);
    float local = t - first.Time - cycles * length;
    // Behaviour 3 runs every odd cycle backwards: keys from 0 to 10 at t = 13 give cycles 1 and
    // local 3, turned to 7.
    if (behaviour == 3 && static_cast<long long>(cycles) % 2 != 0)
        local = length - local;
    const float inside = first.Time + local;
    // The two ends take their keys' values as they are; only a time strictly inside is
    // interpolated, searching keys 1 to size - 2 for the span's end.
    float value = inside == first.Time ? first.Value : inside >= last.Time ? last.Value : 0.0f;
    if (inside > first.Time && inside < last.Time) {
        const auto after = std::partition_point(Keys.begin() + 1, Keys.end() - 1,
                                                [inside](const ClwKey& key) { return !(key.Time > inside); });
        value = Interpolate(static_cast<size_t>(after - Keys.begin()), inside);
    }
    // Behaviour 4 adds one pass's change in value per cycle: keys (0,0) and (10,5) at t = 23 give
    // the value at 3 plus 2 × 5.
    if (behaviour == 4)
        value += cycles * (last.Value - first.Value);
    return value;
}

void ClwObject::Read(ClwTokens& in, bool isNull, int number)
{
    Null = isNull;
    ObjectNumber = number;
    // Only a loaded object has a layer number before its name; a null or the camera starts with
    // its name.
    if (!isNull)
        LayerNumber = in.Int("the layer number");
    const std::string token = in.Next("the object name");
    if (!isNull) {
        // A colon gains a backslash as in the object reader, so a volume name becomes a drive
        // path.
        for (char c : token) {
            FileName += c;
            if (c == ':')
                FileName += '\\';
        }
        // The raw name is the lower-cased file title up to its first underscore, and the node name
        // prefixes it with two underscores: a title Arm_Left gives arm and __arm.
        RawName = Lower(FileTitle(FileName.c_str()));
        RawName = RawName.substr(0, RawName.find('_'));
        Name = "__" + RawName;
    } else {
        RawName = token;
        // A null's prefix, in any case, picks its name and flags: attach_ nulls take a ~~ prefix;
        // root, trigger_, movetrigger_ and event_ nulls keep their name, the last three also
        // setting a flag; any other takes __.
        if (StartsWithNoCase(token, "attach_"))
            Name = "~~" + token;
        else if (StartsWithNoCase(token, "root"))
            Name = token;
        else if (StartsWithNoCase(token, "trigger_"))
            Name = token, Flags |= FlagTrigger;
        else if (StartsWithNoCase(token, "movetrigger_"))
            Name = token, Flags |= FlagMoveTrigger;
        else if (StartsWithNoCase(token, "event_"))
            Name = token, Flags |= FlagEvent;
        else
            Name = "__" + token;
    }
    if (g_AnimDiagnostics || VerboseLevel > 2)
        VerbosePrintf(2, "  OBJECT %s %d #%d\n", Name.c_str(), isNull, number);

    // The object's properties run to its shadow options (the camera's to its zoom factor); a
    // scene written without them ends the object at the next object or at the end of the file.
    while (!in.AtEnd()) {
        const std::string property = in.Next("an object property");
        if (property == "ShadowOptions" || property == "ZoomFactor")
            break;
        // A keyword that starts the next item is handed back so that Load reads it.
        if (property == "LoadObjectLayer" || property == "AddNullObject" || property == "AddCamera" ||
            property == "AddLight") {
            in.Back();
            break;
        }
        if (property == "ShowObject") {
            VerbosePrintf(4, "    Show Object - ignored\n");
        } else if (property == "PivotPosition") {
            // The pivot is read in LightWave axes and converted to the database's at once; it
            // later becomes the offset of the object's mesh.
            for (float& p : Pivot)
                p = in.Float("the pivot position");
            Database->AxisFormat.Convert(CAxisFormat::LightWave(), Pivot);
            if (g_AnimDiagnostics)
                VerbosePrintf(2, "    PivotPoint %g,%g,%g\n", Pivot[0], Pivot[1], Pivot[2]);
        } else if (property == "UnseenByCamera") {
            const int value = in.Int("UnseenByCamera");
            // An unseen object, with everything below it, is left out of the skeleton.
            Unseen = value != 0;
            VerbosePrintf(4, "    Unseen By Camera %d\n", value);
        } else if (property == "ObjectDissolve") {
            Dissolve = in.Float("ObjectDissolve");
            VerbosePrintf(4, "    Dissolve %g (not translated yet..)\n", Dissolve);
        } else if (property == "ParentItem") {
            // The top four bits give the kind of item the parent is and the low 16 bits its object
            // number; a light, the camera or a bone as parent ends the conversion. ParentLine
            // keeps the line for later error messages.
            ParentItem = in.Hex("ParentItem");
            ParentLine = in.Line();
            const unsigned long kind = ParentItem >> 28;
            if (kind == 2)
                in.Fail("RHU doesn't understand objects parented to a light.");
            if (kind == 3)
                in.Fail("RHU doesn't understand objects parented to the camera.");
            if (kind == 4)
                in.Fail("RHU doesn't understand objects parented to a bone - but probabally should.");
            if (g_AnimDiagnostics)
                VerbosePrintf(2, "    Parent Object %08lX -> %lu::%lu \n", ParentItem, kind, ParentItem & 0xFFFF);
        } else if (property == "ObjectMotion") {
            // An object must give all nine channels; the camera may give fewer.
            ReadMotion(in, true);
        } else if (property == "CameraMotion") {
            ReadMotion(in, false);
        } else {
            VerbosePrintf(4, "    raw: %s\n", property.c_str());
        }
    }
}

void ClwObject::ReadMotion(ClwTokens& in, bool nineChannels)
{
    if (in.Next("the motion path") != "NumChannels")
        in.Fail("Expected Motion Path to contain a NumChannels parameter");
    Motion.ChannelCount = in.Int("NumChannels");
    if (nineChannels && Motion.ChannelCount != 9)
        in.Fail("Expected Motion Path to always contain precicely 9 channels of data.");
    // The count must fit the nine channels a motion path holds.
    if (Motion.ChannelCount < 0 || Motion.ChannelCount > 9)
        in.Fail("A motion path holds at most 9 channels, not %d.", Motion.ChannelCount);
    for (int i = 0; i < Motion.ChannelCount; ++i) {
        if (in.Next("the motion path") != "Channel")
            in.Fail("Expected Motion Path to contain a Channel parameter");
        const int channel = in.Int("the channel number");
        // The channel number, not the order, picks the slot, so channels may come in any order and
        // a repeated number replaces the earlier keys.
        if (channel < 0 || channel > 8)
            in.Fail("Channel %d is outside the motion path's channels 0 to 8.", channel);
        VerbosePrintf(4, "      Motion Path, channel %d\n", channel);
        ReadEnvelope(in, Motion.Channels[channel]);
    }
}

void ClwObject::ReadEnvelope(ClwTokens& in, ClwChannel& channel)
{
    // One token before the Envelope word is passed over unchecked.
    in.Next("the envelope");
    if (in.Next("the envelope") != "Envelope")
        in.Fail("Expected Motion Path to contain a Envelope parameter");
    // The key count is read and logged only; keys are counted by reading up to the closing brace.
    VerbosePrintf(4, "        NumKeys = %d\n", in.Int("the key count"));
    // Keys from an earlier envelope for the same channel are dropped.
    channel.Keys.clear();
    for (;;) {
        if (in.AtEnd())
            in.Fail("Unexpected end of file while processing Channel data.");
        const std::string token = in.Next("the envelope");
        if (token == "}")
            break;
        if (token == "Key") {
            // A key is its value, time, span type and six parameters, in that order.
            ClwKey key;
            key.Value = in.Float("a key value");
            key.Time = in.Float("a key time");
            key.SpanType = in.Int("a key span type");
            for (float& p : key.Params)
                p = in.Float("a key parameter");
            // Equal or falling times are refused, which the halving searches in Evaluate and
            // Outside need.
            if (!channel.Keys.empty() && !(key.Time > channel.Keys.back().Time))
                in.Fail("Key times must grow from key to key: %g follows %g.", key.Time, channel.Keys.back().Time);
            VerbosePrintf(4, "          KEY % 3.3f: %d %g,%g,%g,%g,%g,%g,%g\n", key.Time, key.SpanType, key.Value,
                          key.Params[0], key.Params[1], key.Params[2], key.Params[3], key.Params[4], key.Params[5]);
            channel.Keys.push_back(key);
        } else if (token == "Behaviors") {
            channel.PreBehaviour = in.Int("the pre behaviour");
            channel.PostBehaviour = in.Int("the post behaviour");
            VerbosePrintf(4, "        Pre = %d Post = %d\n", channel.PreBehaviour, channel.PostBehaviour);
        } else if (token == "{") {
            // A nested block is skipped to the next closing brace; any other token in the envelope
            // is passed over.
            while (in.Next("a nested block") != "}") {
            }
        }
    }
}

void ClwObject::AddChild(ClwObject* child)
{
    // A hidden parent cannot take a visible child: BuildSkeleton skips a hidden object with
    // everything below it, so the child would be lost.
    if (Unseen && !child->Unseen)
        vbail("Adding child %s to object marked unseen: %s\n", child->Name.c_str(), Name.c_str());
    child->Parent = this;
    // Below anything but the root, the child's name starts with its parent's: __arm under __body
    // becomes __body__arm.
    if (!StartsWithNoCase(Name, "root"))
        child->Name = Name + child->Name;
    const std::string base = child->Name;
    std::string suffix;
    // A clashing name gets _i, then _ii and so on, until no sibling shares it: a second
    // __body__arm becomes __body__arm_i.
    for (bool clash = true; clash;) {
        clash = false;
        for (const ClwObject* sibling : Children)
            clash |= sibling->Name == child->Name;
        if (clash) {
            suffix += suffix.empty() ? "_i" : "i";
            child->Name = base + suffix;
        }
    }
    Children.push_back(child);
}

void ClwObject::BuildSkeleton(std::vector<CSkeletonNode*>& nodes, float* min, float* max, const float* parentPivot,
                              bool super, CSkeletonNode* parentNode, const std::string& scene)
{
    // One node per object visited, depth first, each hung from its parent's node.
    CSkeletonNode* node = new CSkeletonNode;
    nodes.push_back(node);
    if (parentNode)
        parentNode->Children.push_back(node);
    node->Name = Name;
    node->RawName = RawName;
    if (g_AnimDiagnostics)
        VerbosePrintf(2, "\nBuildSkeleton Node %s\n", Name.c_str());
    ClwMesh* mesh = nullptr;
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Nulls, and every object when super is set, load no mesh; a null becomes an attach point.
    if (Null) {
        node->AttachPoint = 1;
    } else if (!super) {
        node->ResourceLabel = MakeSymbolName(FileName.c_str());
        // The node shows the mesh under the name made of its object's file: one made before for
        // an object file of that name (by this or another scene), or by a Mesh statement of that
        // label, which stands in for the file; no element of another kind that the name labels.
        const std::string part = "the object file " + FileName + " of scene " + scene;
        static const CDatabase::PartKind objectFile = {
            [](const CdbElement& element) { return dynamic_cast<const ClwMesh*>(&element) != nullptr; },
            [](const CdbElement& element) { return static_cast<const ClwMesh&>(element).FileName(); }, "Mesh"};
        // TakePart finds a mesh already made for this file, so the file is not loaded again and,
        // with mesh left null, adds no bounds here.
        if (!Database->TakePart(node->ResourceLabel.c_str(), objectFile, FileName.c_str(), part)) {
            CString target(FileName.c_str());
            if (!MapTargetDrive(target))
                vbail("Cannot determine L:ness or P:ness of target file: %s", FileName.c_str());
            // A mesh is made only when AddDependency returns false for the file.
            if (!Database->AddDependency(FileName.c_str())) {
                mesh = new ClwMesh(node->ResourceLabel.c_str(), Database);
                Database->NotePart(mesh, part);
                // The object's pivot is the mesh's offset, added to each of its layers' pivots.
                mesh->Load(FileName.c_str(), 0, Pivot, 0);
                // The top object's mesh is bounded at the origin; every mesh below it at its own
                // position.
                if (!parentPivot)
                    mesh->AddPlacedBounds(min, max, origin);
            }
        }
    }
    if (parentPivot && !super) {
        // The position at time 0 from the first three channels, converted to the database's axes.
        float position[3] = {Motion.Channels[0].Evaluate(0.0f), Motion.Channels[1].Evaluate(0.0f),
                             Motion.Channels[2].Evaluate(0.0f)};
        Database->AxisFormat.Convert(CAxisFormat::LightWave(), position);
        if (mesh)
            mesh->AddPlacedBounds(min, max, position);
        if (g_AnimDiagnostics)
            VerbosePrintf(2, "  Postion from MotionPath = %g, %g, %g\n", position[0], position[1], position[2]);
        // The node's offset runs from the parent's pivot: position 5,0,0 under a pivot of 2,0,0
        // gives X = 3.
        node->X = position[0] - parentPivot[0];
        node->Y = position[1] - parentPivot[1];
        node->Z = position[2] - parentPivot[2];
        if (g_AnimDiagnostics)
            VerbosePrintf(2, "  After Parent Offset = %g, %g, %g\n", node->X, node->Y, node->Z);
    }
    // Children go down with this object's pivot as their parent pivot; unseen children, and all
    // below them, make no node.
    for (ClwObject* child : Children)
        if (!child->Unseen)
            child->BuildSkeleton(nodes, min, max, Pivot, super, node, scene);
}

unsigned long ClwObject::BuildSkeletonMask(const CdbSkeleton& skeleton)
{
    // The node is found by the object's full name, which AddChild built, so the skeleton must come
    // from this same tree.
    const CSkeletonNode* node = skeleton.FindNode(Name);
    if (!node)
        vbail("Could not find matching node %s in skeleton", Name.c_str());
    SkeletonMask = node->Mask;
    if (g_AnimDiagnostics)
        VerbosePrintf(2, "BuildSkeletonMask: %s\nSkelMask = %08lx\n", Name.c_str(), SkeletonMask);
    // Returns the union of this object's mask and those of its animated descendants; a child that
    // is not animated adds nothing, nor does anything below it.
    unsigned long mask = SkeletonMask;
    for (ClwObject* child : Children)
        if (child->Animated())
            mask |= child->BuildSkeletonMask(skeleton);
    return mask;
}

void ClwObject::CalcNodeIndex(unsigned long mask)
{
    // Children are indexed first, each checked against the same mask.
    for (ClwObject* child : Children)
        if (child->Animated())
            child->CalcNodeIndex(mask);
    // The skeleton keeps a null as an attach point and gives neither it nor anything below it a
    // channel: the object under the root and every object with a mesh must hang from meshes.
    if (!SkeletonMask || !(mask & SkeletonMask))
        vbail("Mask values bad in index calc - \nthis is a tool error you need to tell Velk about right away\n"
              "Object %s moves in the animation but has no channel in the skeleton: the skeleton keeps a null as "
              "an attach point, with no channel for it or for anything below it. Make the object under the scene's "
              "root, and every parent of an object that loads a mesh, an object that loads a mesh "
              "(LoadObjectLayer); nulls belong at the ends of the tree.\n",
              Name.c_str());
    // The engine reads a node's rotation and weight at its channel bit, so a skeleton animated
    // in part keeps the other channels' places empty rather than closing the gaps.
    int index = 0;
    // The index is the lowest set bit of the mask, so 0x08 gives 3; the check above makes sure a
    // bit is set, so the loop ends.
    while (!(SkeletonMask >> index & 1))
        ++index;
    NodeIndex = index;
    if (g_AnimDiagnostics)
        VerbosePrintf(2, "Node: \"%s\" ndx = %d\n", Name.c_str(), NodeIndex);
}

void ClwObject::BuildWeights(ClwAnimation& animation, bool isRoot)
{
    // Weights sit one place after the node index; places that no node claims stay at 1.
    const size_t entry = static_cast<size_t>(NodeIndex + 1);
    if (animation.Weights.size() <= entry)
        animation.Weights.resize(entry + 1, 1.0f);
    // Dissolve 0.25 gives weight 0.75.
    animation.Weights[entry] = 1.0f - Dissolve;
    VerbosePrintf(2, "ClwObject::BuildWeights %s = %g, ndx=%d\n", Name.c_str(), animation.Weights[entry], NodeIndex);
    (void)isRoot;
    for (ClwObject* child : Children)
        if (child->Animated())
            child->BuildWeights(animation, false);
}

void ClwObject::SampleFrame(CKeyFrame& key, float t, bool isRoot, float multiplier)
{
    // Only the root call writes a position, from channels 0 to 2 scaled by multiplier; every node
    // below writes only rotations.
    if (isRoot) {
        for (int a = 0; a < 3; ++a)
            key.Position[a] = Motion.Channels[a].Evaluate(t) * multiplier;
        Database->AxisFormat.Convert(CAxisFormat::LightWave(), key.Position);
        VerbosePrintf(3, "  Offset: %g,%g,%g\n", key.Position[0], key.Position[1], key.Position[2]);
    } else {
        // Channels 4, 3 and 5 are taken in that order, then the angles are converted to the
        // database's axes.
        float angles[3] = {Motion.Channels[4].Evaluate(t), Motion.Channels[3].Evaluate(t),
                           Motion.Channels[5].Evaluate(t)};
        Database->AxisFormat.ConvertAngles(CAxisFormat::LightWave(), angles);
        const size_t index = static_cast<size_t>(NodeIndex);
        // Rotation slots up to this node's index are made as needed, new ones at 0,0,0.
        if (key.Rotations.size() <= index)
            key.Rotations.resize(index + 1, std::vector<float>(3, 0.0f));
        key.Rotations[index].assign(angles, angles + 3);
        // The returned count serves as the column reached, so the angles line up at column 60.
        const int column = VerbosePrintf(3, "  %s", Name.c_str());
        VerbosePrintf(3, ":%*c%g,%g,%g\n", column < 60 ? 60 - column : 1, ' ', angles[0], angles[1], angles[2]);
    }
    for (ClwObject* child : Children)
        if (child->Animated())
            child->SampleFrame(key, t, false, multiplier);
}

void ClwObject::PrintTree(int indent) const
{
    // The %*c field prints indent characters, all spaces, before each line.
    printf("%*c%s\n", indent, ' ', Name.c_str());
    printf("%*c  FileName:%s\n", indent, ' ', FileName.c_str());
    printf("%*c  RawName:%s\n", indent, ' ', RawName.c_str());
    printf("%*c  NodeIndex=%d, SkelMask=%08lX\n", indent, ' ', NodeIndex, SkeletonMask);
    printf("%*c  ObjectNumber=%d, IsNull=%d, IsUnseen=%d\n\n", indent, ' ', ObjectNumber, Null, Unseen);
}

ClwScene::~ClwScene() = default;

void ClwScene::Load(const char* fileName, bool buildTree)
{
    ClwTokens in;
    if (!in.Open(fileName))
        vbail("Couldn't open file, '%s'.\n%s\n", fileName, strerror(errno));
    m_FileName = fileName;
    VerbosePrintf(3, "\nLWSCENE: %s\n", fileName);
    // Every token before LWSC fails; a file with no tokens at all fails after the loop.
    bool versionSeen = false;
    while (!in.AtEnd()) {
        const std::string token = in.Next("the scene");
        if (token == "LWSC") {
            const int version = in.Int("the scene version");
            // Older scenes describe motion in a syntax of their own, which this reader would
            // take for unknown words and lose every object of.
            if (version != SceneVersion)
                in.Fail("Incorrect Lightwave Scene File version!\nFile is v%d and we expect v%d", version,
                        SceneVersion);
            versionSeen = true;
            VerbosePrintf(3, "  %s Version %d\n", token.c_str(), version);
        } else if (!versionSeen) {
            in.Fail("Not a Lightwave scene file: it does not start with LWSC.");
        } else if (token == "FirstFrame" || token == "LastFrame" || token == "FrameStep") {
            // FirstFrame, LastFrame and FrameStep share one read; the conditional picks the member
            // to set.
            const int value = in.Int(token.c_str());
            (token == "FirstFrame" ? FirstFrame : token == "LastFrame" ? LastFrame : FrameStep) = value;
            VerbosePrintf(3, "  %s %d\n", token.c_str(), value);
        } else if (token == "FramesPerSecond") {
            FramesPerSecond = in.Float("FramesPerSecond");
            // FramesPerSecond must be positive: 0 or below fails.
            if (!(FramesPerSecond > 0.0f))
                in.Fail("FramesPerSecond must be above 0, not %g.", FramesPerSecond);
            VerbosePrintf(3, "  %s %g, default = %g\n", token.c_str(), FramesPerSecond, ClwAnimation::Rate);
        } else if (token == "LoadObjectLayer" || token == "AddNullObject") {
            // An object's number is its position in m_Objects, the number a child's ParentItem
            // gives in its low bits.
            m_Objects.push_back(std::make_unique<ClwObject>());
            m_Objects.back()->Database = m_Database;
            m_Objects.back()->Read(in, token == "AddNullObject", static_cast<int>(m_Objects.size()) - 1);
        } else if (token == "AddCamera") {
            // Only one camera is taken; it gets number 100, stays out of m_Objects and never joins
            // the tree.
            if (m_Camera)
                in.Fail("\nOnly expect 1 camera in the file!");
            m_Camera = std::make_unique<ClwObject>();
            m_Camera->Database = m_Database;
            m_Camera->Read(in, true, 100);
        } else {
            VerbosePrintf(4, "  raw: %s\n", token.c_str());
        }
    }
    if (!versionSeen)
        vbail("Not a Lightwave scene file: it does not start with LWSC.\n%s\n", fileName);
    if (buildTree)
        BuildTree();
}

long ClwScene::ParentOf(size_t object) const
{
    // The low 16 bits of ParentItem are the parent's position in m_Objects; a number past the
    // list, or a ParentItem equal to NoParent, gives -1.
    const size_t parent = m_Objects[object]->ParentItem & 0xFFFF;
    return parent >= m_Objects.size() || m_Objects[object]->ParentItem == NoParent ? -1 : static_cast<long>(parent);
}

// Each object's depth, an object without a parent being at 1, found once per object: walking up
// from every object took the number of objects times the depth.
void ClwScene::CheckDepths() const
{
    const size_t count = m_Objects.size();
    std::vector<int> depth(count, 0); // 0 not yet known, -1 on the chain being followed
    std::vector<size_t> chain;
    for (size_t i = 0; i < count; ++i) {
        chain.clear();
        long up = static_cast<long>(i);
        // The walk climbs until it meets an object whose depth is known, runs off the top, or
        // meets one marked -1 on this chain: with 0 parented to 1 and 1 to 0, the walk from 0
        // marks 0 and 1 and comes back to 0.
        while (up >= 0 && depth[up] == 0) {
            depth[up] = -1;
            chain.push_back(static_cast<size_t>(up));
            up = ParentOf(static_cast<size_t>(up));
        }
        // A chain of parents that comes round again would make the tree endless.
        // The object found again is on the ring; the one the walk started from may only lead to it.
        if (up >= 0 && depth[up] < 0)
            vbail("Error: %s : Object %s is its own parent.\n%s(%d)\n", m_FileName.c_str(), m_Objects[up]->Name.c_str(),
                  m_FileName.c_str(), m_Objects[up]->ParentLine);
        // Depths are handed back down the chain from the known one. Example: 0 has no parent, 1's
        // parent is 0, 2's parent is 1; after 0 and 1 get depths 1 and 2, the walk from 2 stops at
        // 1 and sets 2 to 3.
        int known = up < 0 ? 0 : depth[up];
        while (!chain.empty()) {
            depth[chain.back()] = ++known;
            chain.pop_back();
        }
    }
    // Every object's name starts with its parent's, so names, nodes and symbols grow with the
    // square of the depth: a chain of 20,000 nulls took gigabytes.
    for (size_t i = 0; i < count; ++i)
        if (depth[i] > MaxDepth)
            vbail("Error: %s : Object %s is nested %d deep; a scene's objects nest at most %d deep.\n%s(%d)\n",
                  m_FileName.c_str(), m_Objects[i]->Name.c_str(), depth[i], MaxDepth, m_FileName.c_str(),
                  m_Objects[i]->ParentLine);
}

void ClwScene::BuildTree()
{
    const size_t count = m_Objects.size();
    // Depths are checked before any child is linked, so a ring or too deep a chain fails before
    // any names are joined.
    CheckDepths();
    for (size_t i = 0; i < count; ++i) {
        ClwObject* object = m_Objects[i].get();
        // Objects are linked in file order, so sibling names and their _i suffixes follow that
        // order.
        const long parent = ParentOf(i);
        if (parent < 0)
            continue;
        m_Objects[parent]->AddChild(object);
        if (g_AnimDiagnostics) {
            VerbosePrintf(2, "Object %s parent of %s\n", m_Objects[parent]->Name.c_str(), object->Name.c_str());
            VerbosePrintf(2, "  orig %s,%s\n\n", m_Objects[parent]->FileName.c_str(), object->FileName.c_str());
        }
    }
    // The first object whose name starts with root, in any case, is the root; only nulls keep such
    // names, as loaded objects take a __ prefix.
    for (const std::unique_ptr<ClwObject>& object : m_Objects)
        if (!m_Root && StartsWithNoCase(object->Name, "root"))
            m_Root = object.get();
    if (!m_Root)
        vbail("Error: %s : No root object specified.", m_FileName.c_str());
    // The skeleton starts at the root's single child, so exactly one is required.
    if (m_Root->Children.size() != 1)
        vbail("Error: %s : Root object has invalid # of child objects.\nExpected 1 but got %d.", m_FileName.c_str(),
              static_cast<int>(m_Root->Children.size()));
}

void ClwScene::BuildSkeleton(std::vector<CSkeletonNode*>& nodes, float* min, float* max, float* centre, bool super)
{
    // Bounds start inverted so the first mesh added sets them.
    for (int a = 0; a < 3; ++a)
        min[a] = 1.0e36f, max[a] = -1.0e36f;
    // Interpolation warnings from here on name this scene.
    SetInterpolationWarningName(m_FileName.c_str());
    // The root itself makes no node; its child starts the tree with no parent pivot.
    m_Root->Children[0]->BuildSkeleton(nodes, min, max, nullptr, super, nullptr, m_FileName);
    // The centre is the middle of the bounds; with no mesh added the inverted start values cancel
    // and the centre is 0.
    for (int a = 0; a < 3; ++a)
        centre[a] = (min[a] + max[a]) * 0.5f;
}

namespace {
void PrintSubtree(const ClwObject& object, int indent)
{
    object.PrintTree(indent);
    for (const ClwObject* child : object.Children)
        PrintSubtree(*child, indent + 2);
}
} // namespace

void ClwScene::Diagnostic() const
{
    // Prints only at verbose level 4 and above: the tree first, then every object in file order.
    if (VerboseLevel < 4)
        return;
    printf("\n\nSCENE DIAGNOSTIC OBJECT LIST - TREE VIEW\n");
    PrintSubtree(*m_Root->Children[0], 2);
    printf("\n\nSCENE DIAGNOSTIC OBJECT LIST - SEQUENTIAL VIEW\n");
    for (const std::unique_ptr<ClwObject>& object : m_Objects)
        object->PrintTree(2);
    printf("\nEND SCENE DIAGNOSTIC\n\n");
}
