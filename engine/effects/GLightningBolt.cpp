/*
 * Draws lightning from Source to Target as random jagged line strips. Process gives the bolt its
 * own render instance once, standing at Position, then keeps that instance's cull radius equal to
 * Reach as the ends move. Render takes a power budget from the bolt's length and spends it strip
 * by strip. Each strip draws a random power that sets its cost, jump length, end radii and colour.
 * DrawStrip walks from source to target in jumps, moving each point sideways on two axes across
 * the bolt by random sine amounts sized between the radii of the two ends.
 */
#include "engine/effects/GLightningBolt.h"

#include <math.h>

#include "core/math/MathTables.h"
#include "core/names/CRandom.h"
#include "engine/effects/EffectRandom.h"
#include "engine/render/COctTree.h"
#include "engine/render/PrimBatch.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GLightningBolt, 0x04008000, PEER_MAY_MAKE)

namespace {

// The blend mode passed to BeginPrimitives for every strip.
const unsigned kBoltBlendMode = 1;
// Alpha blended, additive, drawn as lines.
const int kBoltRenderState = 0x3812;

// A random variation of up to half the drift either way.
float Spread(float drift) { return (EffectRandom() * 100.0f - 50.0f) * drift * 0.02f; }

// t 0 gives a and t 1 gives b; t is not clamped.
float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Blends each component on its own.
CVector Lerp(const CVector& a, const CVector& b, float t)
{
    return CVector(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t));
}

CVector Spread(const CVector& drift) { return CVector(Spread(drift.x), Spread(drift.y), Spread(drift.z)); }

// The furthest a strip strays sideways from the axis at an end with this radius range: a
// component reaches its larger bound plus the whole drift, on both sideways axes at once.
float Sideways(const CVector& min, const CVector& max, const CVector& drift)
{
    // Example: min.x -3, max.x 2, drift.x 1 gives 4; min.y 0, max.y 3, drift.y 0 gives 3; the
    // result is 5.
    const float x = fmaxf(fabsf(min.x), fabsf(max.x)) + fabsf(drift.x);
    const float y = fmaxf(fabsf(min.y), fabsf(max.y)) + fabsf(drift.y);
    return sqrtf(x * x + y * y);
}

// A sine-table angle from a random below 1000.
int RandomTableIndex() { return static_cast<int>(float(GlobalRandom.Rand(999)) * fmSinIndexScale) & 2047; }

} // namespace

GLightningBolt::GLightningBolt() {}

GLightningBolt::~GLightningBolt()
{
    if (EditableEvaluation != 0)
        return;
    // Outside editable evaluation the bolt leaves the render instance it made for itself.
    RenderInstance.Detach(this);
}

int GLightningBolt::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GEffect::SpecifyEditable(cursor);
    // Each entry pairs a name with a float member, so a new row is counted in the total by itself.
    struct Field {
        const char* name;
        float* member;
    } fields[] = {
        {"Source.X", &Source.x},
        {"Source.Y", &Source.y},
        {"Source.Z", &Source.z},
        {"Target.X", &Target.x},
        {"Target.Y", &Target.y},
        {"Target.Z", &Target.z},
        {"PowerScaleMin", &PowerScaleMin},
        {"PowerScaleMinDist", &PowerScaleMinDist},
        {"PowerScaleMax", &PowerScaleMax},
        {"PowerScaleMaxDist", &PowerScaleMaxDist},
        {"TotalPower", &TotalPower},
        {"BoltPowerBias", &BoltPowerBias},
        {"BoltPowerMin", &BoltPowerMin},
        {"BoltPowerMax", &BoltPowerMax},
        {"BoltJumpMin", &BoltJumpMin},
        {"BoltJumpMax", &BoltJumpMax},
        {"BoltJumpDrift", &BoltJumpDrift},
        {"BoltColorMin.Red", &BoltColorMin.x},
        {"BoltColorMin.Green", &BoltColorMin.y},
        {"BoltColorMin.Blue", &BoltColorMin.z},
        {"BoltColorMin.Alpha", &BoltColorMin.w},
        {"BoltColorMax.Red", &BoltColorMax.x},
        {"BoltColorMax.Green", &BoltColorMax.y},
        {"BoltColorMax.Blue", &BoltColorMax.z},
        {"BoltColorMax.Alpha", &BoltColorMax.w},
        {"BoltColorDrift.Red", &BoltColorDrift.x},
        {"BoltColorDrift.Green", &BoltColorDrift.y},
        {"BoltColorDrift.Blue", &BoltColorDrift.z},
        {"BoltColorDrift.Alpha", &BoltColorDrift.w},
        {"SourceRadiusMin.X", &SourceRadiusMin.x},
        {"SourceRadiusMin.Y", &SourceRadiusMin.y},
        {"SourceRadiusMin.Z", &SourceRadiusMin.z},
        {"SourceRadiusMax.X", &SourceRadiusMax.x},
        {"SourceRadiusMax.Y", &SourceRadiusMax.y},
        {"SourceRadiusMax.Z", &SourceRadiusMax.z},
        {"SourceRadiusDrift.X", &SourceRadiusDrift.x},
        {"SourceRadiusDrift.Y", &SourceRadiusDrift.y},
        {"SourceRadiusDrift.Z", &SourceRadiusDrift.z},
        {"TargetRadiusMin.X", &TargetRadiusMin.x},
        {"TargetRadiusMin.Y", &TargetRadiusMin.y},
        {"TargetRadiusMin.Z", &TargetRadiusMin.z},
        {"TargetRadiusMax.X", &TargetRadiusMax.x},
        {"TargetRadiusMax.Y", &TargetRadiusMax.y},
        {"TargetRadiusMax.Z", &TargetRadiusMax.z},
        {"TargetRadiusDrift.X", &TargetRadiusDrift.x},
        {"TargetRadiusDrift.Y", &TargetRadiusDrift.y},
        {"TargetRadiusDrift.Z", &TargetRadiusDrift.z},
    };
    for (const Field& field : fields)
        AddEditable(cursor, field.name, "float", *field.member);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    // The base count, plus one per table row, plus RendPriority.
    return count + int(sizeof fields / sizeof fields[0]) + 1;
}

bool GLightningBolt::Process()
{
    if (GetOwner() == nullptr) {
        // On the first Process the instance is set up fully, its cull radius included, before Link
        // places it in the scene tree.
        RenderInstance.Attach(&Position, &Rotation, nullptr, nullptr);
        RenderInstance.Index(0);
        RenderInstance.Attach(this);
        RenderInstance.SetViewport(static_cast<short>(Viewport));
        RenderInstance.SetCullRadius(Reach());
        RenderInstance.Link();
    } else if (GetOwner() == &RenderInstance && RenderInstance.GetCullRadius() != Reach()) {
        // The ends moved: the render's place in the scene tree no longer covers the bolt.
        RenderInstance.SetCullRadius(Reach());
        // An unlinked instance has no place in the tree to move; it keeps the new radius.
        if (RenderInstance.IsLinked())
            COctTree::Plot(&RenderInstance);
    }
    return false;
}

// The render stands at the bolt's position while the bolt is drawn between its two ends: the
// scene tree must see everything from the position out to the further end and its spread.
float GLightningBolt::Reach() const
{
    // Example: a bolt at Position with Source there and Target 10 away, and 2 of sideways spread
    // at the target, reaches 12.
    const float source =
        (Source - Position).GetLength() + Sideways(SourceRadiusMin, SourceRadiusMax, SourceRadiusDrift);
    const float target =
        (Target - Position).GetLength() + Sideways(TargetRadiusMin, TargetRadiusMax, TargetRadiusDrift);
    return fmaxf(source, target);
}

// The power to spend this frame: the scale runs from its near value to its far value between
// the two distances.
float GLightningBolt::Budget(float length) const
{
    const float span = PowerScaleMaxDist - PowerScaleMinDist;
    // Example: distances 10 and 30 with a length of 20 give f 0.5. Equal distances act as a step
    // at PowerScaleMaxDist.
    float f = span != 0.0f ? (length - PowerScaleMinDist) / span : (length >= PowerScaleMaxDist ? 1.0f : 0.0f);
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    return Lerp(PowerScaleMin, PowerScaleMax, f) * TotalPower;
}

bool GLightningBolt::Render()
{
    BeginPrimitives(kBoltBlendMode, 1, 1);
    SetPrimitiveStage(0, 0, kBoltRenderState, nullptr);
    SetPrimitiveTexture(0, nullptr);
    SetPrimitivePriority(static_cast<int>(RendPriority));
    SetPrimitiveNormal(CVector(0, 0, 1));
    static const float centre[2] = {0.5f, 0.5f};
    SetPrimitiveTexCoord(0, centre);

    const CVector d = Target - Source;
    const float length = d.GetLength();
    const CVector dir = length > 0.0f ? d * (1.0f / length) : d;
    // A is level and across the bolt; b, the cross of a and the direction, is across both.
    CVector a(dir.y, -dir.x, 0.0f);
    a.Normalize();
    CVector b;
    b.Cross(a, dir);
    b.Normalize();

    float budget = Budget(length);
    for (int strip = 0; budget > 0.0f && strip < kMaxStrips; ++strip) {
        // Power steps by 0.01. A bias of 2 turns 0.5 into 0.25, favouring the BoltPowerMin end.
        float p = float(GlobalRandom.Rand(99)) * 0.01f;
        if (BoltPowerBias != 1.0f)
            p = powf(p, BoltPowerBias);
        const float cost = Lerp(BoltPowerMin, BoltPowerMax, p);
        budget -= cost;
        // The strip that overspends the budget is still drawn; the budget is checked only before
        // the next strip.
        DrawStrip(p, dir, length, a, b);
        // A strip that costs nothing would let the bolt spend for ever.
        if (cost <= 0.0f)
            break;
    }
    EndPrimitives();
    return false;
}

void GLightningBolt::DrawStrip(float p, const CVector& dir, float length, const CVector& a, const CVector& b)
{
    // Every strip value is blended by its power and then moved by its own random drift.
    float jump = Lerp(BoltJumpMin, BoltJumpMax, p) + Spread(BoltJumpDrift);
    const CVector sourceRadius = Lerp(SourceRadiusMin, SourceRadiusMax, p) + Spread(SourceRadiusDrift);
    const CVector targetRadius = Lerp(TargetRadiusMin, TargetRadiusMax, p) + Spread(TargetRadiusDrift);
    const CVector4 colour(Lerp(BoltColorMin.x, BoltColorMax.x, p) + Spread(BoltColorDrift.x),
                          Lerp(BoltColorMin.y, BoltColorMax.y, p) + Spread(BoltColorDrift.y),
                          Lerp(BoltColorMin.z, BoltColorMax.z, p) + Spread(BoltColorDrift.z),
                          Lerp(BoltColorMin.w, BoltColorMax.w, p) + Spread(BoltColorDrift.w));
    // The colour is set even for a bolt of no length, which then draws no segment.
    SetPrimitiveColor(colour);
    if (!(length > 0.0f))
        return;
    // A jump of nothing (or less) would never reach the target.
    const float shortest = length / kMaxSegments;
    // Jumps are raised to length over kMaxSegments, which bounds the count of segments; the
    // negated test also catches a jump that is not a number.
    if (!(jump >= shortest))
        jump = shortest;

    CVector previous(0, 0, 0);
    // The first pass only places the start point; later passes step by the jump, clamped so the
    // last point lies on the target's end of the axis.
    for (float s = 0.0f, first = 1.0f;; first = 0.0f) {
        if (first == 0.0f)
            s = s + jump < length ? s + jump : length;
        const float t = s / length;
        const int angle1 = RandomTableIndex();
        // Adding 512 of the 2048 table steps is a quarter turn, so this reads the cosine of a
        // second random angle.
        const int angle2 = (RandomTableIndex() + 512) & 2047;
        const float k = EffectSpread();
        // The ends' y radius spreads along a and their x radius along b, blended by how far along
        // the bolt the point is.
        const float alongA = k * Lerp(sourceRadius.y, targetRadius.y, t) * fmsintable[angle2];
        const float alongB = k * Lerp(sourceRadius.x, targetRadius.x, t) * fmsintable[angle1];
        const CVector point = Source + dir * s + a * alongA + b * alongB;
        if (first == 0.0f) {
            // Each segment is its own two-vertex line from the previous point.
            StartPrimitive(0);
            AddPrimitiveVertex(previous);
            AddPrimitiveVertex(point);
            EndPrimitive();
        }
        previous = point;
        if (s >= length)
            break;
    }
}
