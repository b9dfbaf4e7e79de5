/*
 * Turns parsed animation data into written records, and samples hierarchy animations from a
 * LightWave scene. ClwAnimation::LoadFromScene fills keys with a root position and one rotation
 * triple per skeleton channel. It then rebases the times to start at zero, adds triggers named by
 * flagged scene objects plus an ending trigger, and sets the fade times. A move trigger shifts the
 * root's travel out of the positions into per-key movement offsets. Dump writes each animation's
 * main record, its triggers (sorted, then closed by a 0xFFFF record) and its key arrays under
 * symbols made from the label plus a suffix.
 */
#include "converter/import3d/CdbAnimation.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/TextNumbers.h"
#include "converter/import3d/CdbSkeleton.h"
#include "converter/import3d/ClwScene.h"
#include "converter/import3d/RecordOut.h"

#include "core/names/CCRC32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

// Zero means one sample per scene frame; any other value is samples per second, since
// LoadFromScene steps by 1/Rate.
float ClwAnimation::Rate = 0.0f;
// Passed to SampleFrame for every key, scaling the sampled positions.
float ClwAnimation::PositionMultiplier = 1.0f;

namespace {

// Indexed by CAnimTrigger::Type, so the order follows that enum from 0 to 4; each name is looked
// up as a type-file constant when a trigger is written.
const char* const TriggerTypeNames[] = {"SET_ANIMATION_FLAG", "STOP_ANIMATION", "RESET_ANIMATION",
                                        "OUTPUT_ANIMATION_MOVEMENT", "ANIMATION_SEND_MESSAGE"};

// A trigger or event value written as a number ("12", "0x1F"); false for anything else.
bool ReadNumber(const std::string& text, unsigned long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = TargetStrtoul(text.c_str(), &end, 0);
    // The whole text must be taken up by the number, so "12a" fails; base 0 lets "0x" mean
    // hexadecimal, and a leading minus sign is refused even though it parses.
    return *end == '\0' && text[0] != '-';
}

} // namespace

CdbBaseAnimation::~CdbBaseAnimation() = default;

void CdbBaseAnimation::Dump(CZelWriter& writer)
{
    // Adjacent swaps while the earlier time is greater: equal times keep their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Writing i + 1 < size() keeps an empty or one-trigger list out of the loop, where size()
        // - 1 would wrap.
        for (size_t i = 0; i + 1 < Triggers.size(); ++i)
            if (Triggers[i]->Time > Triggers[i + 1]->Time) {
                std::swap(Triggers[i], Triggers[i + 1]);
                swapped = true;
            }
    }
    // The symbol that the main record's pTriggers names; the trigger records follow it directly.
    writer.DefineSymbol((std::string(GetLabel()) + "_triggers").c_str(), nullptr, false, 0);
    for (const std::unique_ptr<CAnimTrigger>& trigger : Triggers) {
        RecordOut record(writer, "Trigger", nullptr, false);
        record.Float("Time", trigger->Time);
        record.Unsigned("Flag", trigger->Flag);
        // A type outside 0..4 writes no Type field.
        if (trigger->Type >= 0 && trigger->Type <= 4)
            record.Unsigned("Type", Constant(TriggerTypeNames[trigger->Type]), "unsigned short");
    }
    // The players stop at a record of type 0xFFFF should a list ever run past its end trigger.
    RecordOut end(writer, "Trigger", nullptr, false);
    end.Unsigned("Type", 0xFFFF, "unsigned short");
}

void CdbSimpleAnimation::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "\tCdbSimpleAnimation::Dump() : %s\n", GetLabel());
    // Every animation needs at least one key, since the end time is taken from the keys.
    if (Keys.empty())
        vbail("Cannot dump an animation with no keyframes.\nAnim: %s\n", GetLabel());
    const std::string label = GetLabel();
    // Rebuilt on each call from the keys and the triggers.
    EndTime = 0.0f;
    writer.DefineSymbol((label + "_keyframes").c_str(), nullptr, false, 0);
    for (const CSimpleKey& key : Keys) {
        RecordOut record(writer, "SimpleKey", nullptr, false);
        record.Float("Time", key.Time);
        record.Signed("Index", key.Index);
        // A key ends at Time + Duration; keys at 0 and 0.5, each lasting 0.5, give EndTime 1.0.
        EndTime = std::max(EndTime, key.Time + key.Duration);
    }
    bool ended = false;
    // Triggers are still in insertion order here; the scan stops at the first stop or reset
    // trigger, so triggers after it do not push EndTime out.
    for (const std::unique_ptr<CAnimTrigger>& trigger : Triggers) {
        EndTime = std::max(EndTime, trigger->Time);
        if (trigger->Type == CAnimTrigger::StopAnimation || trigger->Type == CAnimTrigger::ResetAnimation) {
            ended = true;
            break;
        }
    }
    // With no ending trigger, one is appended at EndTime: reset for a looping animation, stop
    // otherwise. In the example above, Loop gives a reset at 1.0. Because it stays in Triggers, a
    // second Dump finds it and adds none.
    if (!ended) {
        Triggers.push_back(std::make_unique<CAnimTrigger>());
        Triggers.back()->Time = EndTime;
        Triggers.back()->Flag = 0x80000000;
        Triggers.back()->Type = Loop ? CAnimTrigger::ResetAnimation : CAnimTrigger::StopAnimation;
    }
    // Triggers and keyframes are written before the main record, whose pointers name their
    // symbols.
    CdbBaseAnimation::Dump(writer);
    RecordOut record(writer, "CSimpleAnimation", GetLabel(), true);
    record.Pointer("pTriggers", label + "_triggers");
    record.Float("EndTime", EndTime);
    record.Signed("NoKeys", static_cast<long>(Keys.size()));
    record.Pointer("pKeys", label + "_keyframes");
}

unsigned long PackRotation(const float* angles)
{
    // The scale is a float; the product is taken in double, so pi/2 gives 255.99999..., not 256.
    const float scale = 1024.0f / (2.0f * 3.1415927f);
    // Each angle takes 10 bits: the first at bit 0, the second at bit 10, the third at bit 20;
    // bits 30 and up stay zero.
    unsigned long word = 0;
    for (int a = 0; a < 3; ++a) {
        const double product = static_cast<double>(scale) * static_cast<double>(angles[a]);
        const long long truncated =
            product >= 2147483647.0 || product <= -2147483648.0 ? 0 : static_cast<long long>(product);
        word |= (static_cast<unsigned long>(truncated) & 0x3FF) << (10 * a);
    }
    return word;
}

void CdbAnimation::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "\tCdbAnimation::Dump() : %s\n", GetLabel());
    if (Keys.empty())
        vbail("Cannot dump an animation with no keyframes.\nAnim: %s\n", GetLabel());
    writer.LogSize("Skeleton Animation");
    const std::string label = GetLabel();
    // The first key sets the rotation count for every key and for KeySize; 20 rotations add 80
    // bytes to the HierarchyKey size.
    const size_t rotations = Keys.front()->Rotations.size();
    const unsigned long keySize = TypeSize("HierarchyKey") + 4 * rotations;

    // Unlike the simple animation, the main record comes first here, with triggers, keyframes and
    // movement keys after it.
    RecordOut record(writer, "CHierarchyAnimation", label.c_str(), true);
    record.Pointer("pTriggers", label + "_triggers");
    record.Float("EndTime", EndTime);
    record.Float("FadeIn", FadeIn);
    record.Float("FadeOut", FadeOut);
    record.Signed("NumChannels", ChannelCount);
    record.Signed("KeySize", static_cast<long>(keySize));
    record.Unsigned("ActiveChannels", ActiveChannels);
    record.Pointer("pSkeleton", SkeletonLabel);
    record.Signed("NoKeys", static_cast<long>(Keys.size()));
    record.Pointer("pKeys", label + "_keyframes");
    // Without movement, the pointer is given an empty label.
    record.Pointer("pMovementKeys", Movement ? label + "_movekeys" : std::string());
    // Weights[0] goes to RootWeight (1.0 when there are no weights), and each later weight is
    // appended as another Weights value.
    record.Float("RootWeight", Weights.empty() ? 1.0f : Weights[0]);
    for (size_t i = 1; i < Weights.size(); ++i) {
        record.Float("Weights", Weights[i]);
    }
    CdbBaseAnimation::Dump(writer);

    writer.DefineSymbol((label + "_keyframes").c_str(), nullptr, false, 0);
    for (const std::unique_ptr<CKeyFrame>& key : Keys) {
        RecordOut out(writer, "HierarchyKey", nullptr, false);
        out.Float("Time", key->Time);
        out.Float("Position.X", key->Position[0]);
        out.Float("Position.Y", key->Position[1]);
        out.Float("Position.Z", key->Position[2]);
        // Every key has the first key's size, which the record states once.
        for (size_t r = 0; r < rotations; ++r) {
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            // A key with fewer rotations than the first is padded with zero angles, which pack to
            // 0; rotations beyond the first key's count are not written.
            const float* angles = r < key->Rotations.size() ? key->Rotations[r].data() : zero;
            out.Unsigned("Rots", PackRotation(angles));
        }
    }
    // One CVector per key, in key order, under the _movekeys symbol that pMovementKeys names.
    if (Movement) {
        writer.DefineSymbol((label + "_movekeys").c_str(), nullptr, false, 0);
        for (const std::unique_ptr<CKeyFrame>& key : Keys) {
            RecordOut out(writer, "CVector", nullptr, false);
            out.Float("X", key->Movement[0]);
            out.Float("Y", key->Movement[1]);
            out.Float("Z", key->Movement[2]);
        }
    }
    writer.LogSize(nullptr);
}

// Key i's movement offset is the root's displacement from key i to key i + 1, the root then
// staying where it started.
void CdbAnimation::ConvertToMovement()
{
    VerbosePrintf(3, "\n\nConvert To Movement!");
    if (Keys.empty())
        return;
    // start is the first key's position; every later key is moved back to it.
    float start[3], previous[3];
    memcpy(start, Keys.front()->Position, sizeof start);
    memcpy(previous, start, sizeof previous);
    for (size_t i = 1; i < Keys.size(); ++i) {
        CKeyFrame& key = *Keys[i];
        for (int a = 0; a < 3; ++a) {
            // The offset goes on the earlier key. X positions 0, 2 and 5 give offsets 2 and 3 on
            // keys 0 and 1, and all three keys then sit at x 0; the last key's Movement is left as
            // it was.
            Keys[i - 1]->Movement[a] = key.Position[a] - previous[a];
            previous[a] = key.Position[a];
        }
        VerbosePrintf(3, "Orig Pos = %g,%g,%g\n", key.Position[0], key.Position[1], key.Position[2]);
        memcpy(key.Position, start, sizeof start);
        VerbosePrintf(3, "New Pos = %g,%g,%g\n", key.Position[0], key.Position[1], key.Position[2]);
        VerbosePrintf(3, "MoveOff = %g,%g,%g\n\n", Keys[i - 1]->Movement[0], Keys[i - 1]->Movement[1],
                      Keys[i - 1]->Movement[2]);
    }
    // Makes Dump write the movement keys and point pMovementKeys at them.
    Movement = 1;
}

void ClwAnimation::LoadFromScene(const char* fileName, const char* skeletonLabel)
{
    // The skeleton must already be in the database; its channel count sizes both Rotations and
    // Weights.
    CdbSkeleton* skeleton = dynamic_cast<CdbSkeleton*>(GetDatabase()->FindElement(skeletonLabel));
    if (!skeleton)
        vbail("Cannot find skeleton named %s", skeletonLabel);
    SkeletonLabel = skeletonLabel;
    ChannelCount = skeleton->CountChannels();
    ClwScene scene(GetDatabase());
    scene.Load(fileName, true);
    SetInterpolationWarningName(fileName);
    scene.Diagnostic();

    // dt is one scene frame in seconds; step is the sampling interval, which is one frame unless
    // Rate is set.
    const float dt = 1.0f / scene.FramesPerSecond;
    const float step = Rate != 0.0f ? 1.0f / Rate : dt;
    // Frame numbers become seconds: at 30 fps, frames 0 to 3 give start 0 and end 0.1.
    const float start = scene.FirstFrame * dt;
    const float end = scene.LastFrame * dt;
    ClwObject& root = *scene.Root();
    // Only the root's first child builds the channel mask, which CalcNodeIndex then uses.
    ClwObject& top = *root.Children[0];
    ActiveChannels = top.BuildSkeletonMask(*skeleton);
    top.CalcNodeIndex(ActiveChannels);
    // One weight for the root position and one for every channel, moved or not, so the record's
    // weights line up with the channel bits the engine reads them by.
    Weights.assign(static_cast<size_t>(ChannelCount) + 1, 1.0f);
    root.BuildWeights(*this, true);

    int frame = 0;
    // Each sample appends a key with zeroed rotations for every channel and lets the scene tree
    // fill it at time t.
    auto sample = [&](float t) {
        VerbosePrintf(3, "\nAnim LW: frame %d, time %g\n", frame++, t);
        Keys.push_back(std::make_unique<CKeyFrame>());
        CKeyFrame& key = *Keys.back();
        key.Time = t;
        key.Rotations.assign(static_cast<size_t>(ChannelCount), std::vector<float>(3, 0.0f));
        root.SampleFrame(key, t, true, PositionMultiplier);
    };
    // A rate that gives no whole step would sample forever.
    if (!(step > 0.0f) || (end - start) / step > 1.0e6f)
        vbail("Animation %s: the frame step %g over %g to %g seconds gives no usable frames", fileName, step, start,
              end);
    // The 0.001 margin skips a sample within a millisecond of end, so end is not sampled twice. In
    // the example, samples fall at 0, 0.0333 and 0.0667, and then at 0.1 from the call below.
    for (float t = start; t + 0.001f < end; t += step)
        sample(t);
    sample(end);
    if (g_AnimDiagnostics)
        Diagnostic();
    // Keys are rebased so the first sits at time 0; triggers and fades subtract the same
    // firstTime.
    const float firstTime = Keys.front()->Time;
    for (std::unique_ptr<CKeyFrame>& key : Keys)
        key->Time -= firstTime;
    // One frame past the last key: a last key at 0.1 at 30 fps gives about 0.1333.
    EndTime = Keys.back()->Time + dt;

    AddTriggers(scene, dt, firstTime);
    std::unique_ptr<CAnimTrigger> last = std::make_unique<CAnimTrigger>();
    last->Time = EndTime;
    // A post-behaviour of 2 on the root's first motion channel gives a reset trigger with no flag,
    // and moves EndTime 0.02 later after the trigger took its time. Any other value gives a stop
    // trigger with flag 0x80000000.
    if (root.Motion.Channels[0].PostBehaviour == 2) {
        last->Type = CAnimTrigger::ResetAnimation;
        EndTime += 0.02f;
    } else {
        last->Flag = 0x80000000;
        last->Type = CAnimTrigger::StopAnimation;
    }
    Triggers.push_back(std::move(last));
    // Runs after EndTime is final, since FadeOut is bounded by it.
    SetFades(scene, dt, firstTime);
    SetInterpolationWarningName(nullptr);
}

void ClwAnimation::AddTriggers(const ClwScene& scene, float dt, float firstTime)
{
    for (const std::unique_ptr<ClwObject>& object : scene.Objects()) {
        // Only objects with flags become triggers.
        if (!object->Flags)
            continue;
        // The name as written: a trigger's name in the tree carries its parents' names.
        const std::string& name = object->RawName;
        const size_t first = name.find('_');
        if (first == std::string::npos)
            vbail("\nError:Cannot find first underscore in trigger name");
        // A name is laid out as prefix_name_frame. "Trig_Footstep_30" gives the name Footstep and
        // frame 30, which at 30 fps is time 1.0 less firstTime.
        const std::string rest = name.substr(first + 1);
        const size_t last = rest.rfind('_');
        // With no second underscore, the name and the frame text are both the rest, so "T_40"
        // gives the name "40" and frame 40.
        const std::string triggerName = last == std::string::npos ? rest : rest.substr(0, last);
        const std::string frameText = last == std::string::npos ? rest : rest.substr(last + 1);
        std::unique_ptr<CAnimTrigger> trigger = std::make_unique<CAnimTrigger>();
        trigger->Time = atoi(frameText.c_str()) * dt - firstTime;
        unsigned long value = 0;
        // The event flag is tested first, so an object carrying both flags becomes a message
        // trigger.
        if (object->Flags & ClwObject::FlagEvent) {
            trigger->Type = CAnimTrigger::SendMessage;
            // An event value is a number if it reads as one, else a type-file constant, else the
            // CRC32 of the name.
            if (ReadNumber(triggerName, value))
                trigger->Flag = value;
            else if (TypeDatabase.FindConstant(triggerName.c_str()))
                trigger->Flag = TypeDatabase.GetConstant(triggerName.c_str());
            else
                trigger->Flag = CCRC32::GetCRC(triggerName.c_str());
        } else if (object->Flags & ClwObject::FlagMoveTrigger) {
            trigger->Type = CAnimTrigger::OutputMovement;
            // Move triggers keep Flag 0 and turn the keys' root travel into movement offsets.
            ConvertToMovement();
        } else {
            // Other triggers try a number, then the constant with the prefix kept
            // ("Trig_Footstep"), then the bare name, and fail when none is defined.
            const std::string prefixed = name.substr(0, first + 1) + triggerName;
            if (ReadNumber(triggerName, value))
                trigger->Flag = value;
            else if (TypeDatabase.FindConstant(prefixed.c_str()))
                trigger->Flag = TypeDatabase.GetConstant(prefixed.c_str());
            else if (TypeDatabase.FindConstant(triggerName.c_str()))
                trigger->Flag = TypeDatabase.GetConstant(triggerName.c_str());
            else
                vbail("Undefined constant for trigger value : %s", triggerName.c_str());
        }
        VerbosePrintf(3, "Trigger: %d %s -> time=%.2f value=0x%08lX\n", trigger->Type, triggerName.c_str(),
                      trigger->Time, trigger->Flag);
        Triggers.push_back(std::move(trigger));
    }
}

void ClwAnimation::SetFades(const ClwScene& scene, float dt, float firstTime)
{
    // The scene's frame range is the default; a root named root_<in>_<out>, in any case, overrides
    // it.
    int fadeIn = scene.FirstFrame, fadeOut = scene.LastFrame;
    const std::string& rootName = scene.Root()->Name;
    if (strncasecmp(rootName.c_str(), "root_", 5) == 0) {
        int in = 0, out = 0;
        char tail = 0;
        if (g_AnimDiagnostics)
            VerbosePrintf(2, "\nAnim Fade Value parse: %s\n", rootName.c_str());
        // Exactly two conversions are needed. "root_5_40" gives 5 and 40, while "root_5_40x" fills
        // tail, returns 3 and keeps the defaults.
        if (sscanf(rootName.c_str() + 5, "%d_%d%c", &in, &out, &tail) == 2) {
            fadeIn = in, fadeOut = out;
            if (g_AnimDiagnostics)
                VerbosePrintf(2, "FadeIn = %d, FadeOut = %d\n\n", fadeIn, fadeOut);
        }
    }
    // A fade-in frame before the first frame is raised to the first frame.
    FadeIn = std::max(fadeIn, scene.FirstFrame) * dt - firstTime;
    const float out = fadeOut * dt - firstTime;
    // An out frame other than the last is used only when it falls before EndTime; otherwise
    // FadeOut is 0.01 before EndTime. At 30 fps, frames 0 to 60 and EndTime about 2.033,
    // "root_0_45" gives 1.5.
    FadeOut = fadeOut != scene.LastFrame && out < EndTime ? out : EndTime - 0.01f;
}

void ClwAnimation::Diagnostic()
{
    const CdbSkeleton* skeleton = dynamic_cast<CdbSkeleton*>(GetDatabase()->FindElement(SkeletonLabel.c_str()));
    if (!skeleton)
        vbail("Cannot find skeleton named %s", SkeletonLabel.c_str());
    VerbosePrintf(2, "\n\n -- ANIMATION DIAGNOSTIC --\n\n");
    VerbosePrintf(2, "Time,PosX,PosY,PosZ");
    // Header columns appear only for set bits among the low 32 of ActiveChannels, named after the
    // skeleton node at that bit, or "?" past the node list.
    for (int i = 0; i < 32; ++i)
        if (ActiveChannels & (1ul << i))
            VerbosePrintf(2, ",%s.X,Y,Z",
                          static_cast<size_t>(i) < skeleton->Nodes.size() ? skeleton->Nodes[i]->Name.c_str() : "?");
    VerbosePrintf(2, "\n");
    for (const std::unique_ptr<CKeyFrame>& key : Keys) {
        VerbosePrintf(2, "%g,%g,%g,%g", key->Time, key->Position[0], key->Position[1], key->Position[2]);
        // Rows print rotations only for active channels, bounded by the key's rotation count.
        for (size_t i = 0; i < key->Rotations.size(); ++i)
            if (ActiveChannels >> i & 1) {
                const std::vector<float>& r = key->Rotations[i];
                VerbosePrintf(2, ",%g,%g,%g", r[0], r[1], r[2]);
            }
        VerbosePrintf(2, "\n");
    }
    VerbosePrintf(2, "\n\n -- END ANIMATION DIAGNOSTIC --\n\n");
}
