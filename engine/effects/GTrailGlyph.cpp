/*
 * Builds and draws a multi-line ribbon behind a parent object. On each link step, WriteSlot
 * samples attach points of the parent's render into the newest ring slot. StepRing moves to a new
 * slot once per TrailPeriod, and until then the newest slot is rewritten each frame. PrepareTrail
 * turns the pTrail definition chain into a key table indexed by link age. DrawableLink reads that
 * table to colour, texture and shrink each link before Render joins neighbouring links into quads.
 * After Eject the ring stops growing and DeathTimer runs the glyph out.
 */
#include "engine/effects/GTrailGlyph.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "core/heap/ZHeap.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRendResource.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GFOWManager.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GTrailGlyph, 0x04808000, PEER_MAY_MAKE)

namespace {

// A ring needs a slot for the link being written and one before it; and a period tiny beside
// the span must not ask the heap for more than a trail can show.
const int kMinLinks = 2;
const int kMaxLinks = 4096;

float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// The stage state of a definition's blend bits, read as the particle systems read them: alpha
// blended, alpha blended and additive, or opaque.
int StageStateOf(unsigned long flags)
{
    // Without the alpha bit the additive bit is ignored; it only chooses between the two blended
    // states.
    if (!(flags & rhu::PARDEF_ALPHA))
        return 0xC02;
    return (flags & rhu::PARDEF_ADDITIVE) ? 0x1C12 : 0xC12;
}

} // namespace

GTrailGlyph::GTrailGlyph()
{
    // An instance built while EditableEvaluation is set skips all setup, and the destructor skips
    // teardown under the same test, so neither touches the union render or the heap buffers.
    if (EditableEvaluation != 0)
        return;
    // render sits in an anonymous union, so it is built here by placement new and torn down by an
    // explicit destructor call.
    new (&render) CRender();
    // -FLT_MAX marks a clock that has never run; the first AddLink sets it to zero before adding
    // frame time.
    clock = -FLT_MAX;
    pTrailOverride = nullptr;
    enabled = 1;
    matrix.SetIdentity();
    if (TrailSpan > 0.0f && TrailPeriod > 0.0f) {
        // One slot per period over the span, plus one: TrailSpan 1.0 and TrailPeriod 0.25 give
        // floor(4) + 1 = 5 slots, then clamped to 2..4096.
        const float slots = floorf(TrailSpan / TrailPeriod) + 1.0f;
        capacity = slots < kMinLinks ? kMinLinks : (slots > kMaxLinks ? kMaxLinks : static_cast<int>(slots));
        links = static_cast<Link*>(zmalloc(static_cast<unsigned long>(capacity) * sizeof(Link)));
    }
    PrepareTrail();
}

GTrailGlyph::~GTrailGlyph()
{
    if (EditableEvaluation != 0)
        return;
    zfree(links);
    zfree(keys);
    // Leaving the own render's chain first keeps GEffect's destructor from detaching from a
    // render that is already gone.
    if (ownRender && GetOwner() == &render)
        render.Detach(this);
    // Union members are not destroyed automatically, so the placement-built render is ended by
    // hand, after the detach above.
    render.~CRender();
}

int GTrailGlyph::Segments() const
{
    // Clamped so loops over points, link.points and the Glyph arrays never pass kMaxPoints; a
    // negative count draws nothing.
    return GlyphSegments < 0 ? 0 : (GlyphSegments > kMaxPoints ? kMaxPoints : GlyphSegments);
}

// Each definition covers Lifespan.Min seconds of trail age, sampled every TrailPeriod.
void GTrailGlyph::PrepareTrail()
{
    zfree(keys);
    // At most one key per ring slot, so link count and key count share one bound.
    keys = capacity > 0 ? static_cast<Key*>(zmalloc(static_cast<unsigned long>(capacity) * sizeof(Key))) : nullptr;
    keyCount = 0;
    const rhu::ParticleDef* cur = pTrail;
    const rhu::ParticleDef* next = cur ? cur->pNextDef : nullptr;
    float span = TrailSpan, age = 0.0f;
    // When age reaches a definition's Lifespan.Min, that lifespan comes off both age and span and
    // the next definition continues. With span 1.0, period 0.25 and a first lifespan of 0.5, ages
    // 0 and 0.25 sample the first definition. Age then restarts at 0 with span 0.5, and ages 0,
    // 0.25 and 0.5 sample the second, giving 5 keys.
    while (cur != nullptr && age <= span && keyCount < capacity) {
        keys[keyCount++] = SampleTrailKey(*cur, age);
        age += TrailPeriod;
        if (age >= cur->Lifespan.Min) {
            // The last definition ends the table once its lifespan is used, even if span remains.
            if (next == nullptr)
                break;
            span -= cur->Lifespan.Min;
            age -= cur->Lifespan.Min;
            cur = next;
            next = cur->pNextDef;
        }
    }
}

void GTrailGlyph::AttachToRender()
{
    if (GetOwner() != nullptr)
        return;
    // With a GPhysical parent the glyph draws through the parent's render, and ownRender is left
    // as it was.
    if (GPhysical* parent = GPhysical::FromObject(GetParent())) {
        parent->Render.Attach(this);
        return;
    }
    // Otherwise the glyph's own render is set up at its Position and Rotation. It is selectable by
    // the glyph's handle and placed in the viewport given by Viewport's low five bits.
    ownRender = true;
    render.Attach(&Position, &Rotation, nullptr, nullptr);
    render.Index(0);
    render.SetSelectable(GetHandle());
    render.Attach(this);
    render.SetViewport(static_cast<short>(Viewport & 0x1F));
    render.Link();
}

bool GTrailGlyph::Process()
{
    // A positive DeathTimer is the countdown started by Eject; reaching zero destroys the glyph
    // and returns true.
    if (DeathTimer > 0.0f) {
        DeathTimer -= CGameTimer::tFrameTime;
        if (DeathTimer <= 0.0f) {
            Destroy();
            return true;
        }
    }
    if (pTrailOverride != nullptr) {
        pTrail = pTrailOverride;
        pTrailOverride = nullptr;
        PrepareTrail();
    }
    AttachToRender();
    AddLink();
    // The flag is set after AddLink, so this frame's step is taken by Render, or by the next
    // Process if no Render comes first. AddLink clears the flag, so one flag yields one step.
    linkDue = 1;
    return false;
}

void GTrailGlyph::Eject(CRender*)
{
    // AddLink returns while DeathTimer is positive, so the trail stops growing from here on.
    DeathTimer = TrailSpan;
    SetParent(nullptr);
}

void GTrailGlyph::WriteSlot(int slot, float now)
{
    GPhysical* parent = GPhysical::FromObject(GetParent());
    Link& link = links[slot];
    const int count = Segments();
    CVector sum(0.0f, 0.0f, 0.0f);
    for (int j = 0; j < count; ++j) {
        int found = 0;
        CMatrix ignored;
        // Each line's point is the parent's attach point named by the CRC32 of its GlyphID entry.
        // Without a GPhysical parent every point is Position.
        points[j] = parent ? parent->Render.GetAttachPoint(CCRC32(GlyphID[j]), found, &ignored) : Position;
        link.points[j] = points[j];
        sum += points[j];
    }
    // The centre is the mean of the points and is the pivot DrawableLink shrinks toward; with no
    // segments it stays at the origin.
    link.centre = count > 0 ? sum * (1.0f / float(count)) : sum;
    newestCentre = link.centre;
    // Backdated by clock, the frame time not yet used up by ring steps.
    link.stamp = now - clock;
}

// The newest slot is rewritten every frame until the next step moves on.
void GTrailGlyph::StepRing()
{
    if (nextLink < 0.0f)
        nextLink = 0.0f;
    // At most one step per call; clock left over beyond nextLink is folded into nextLink by
    // AddLink afterwards.
    if (nextLink <= clock) {
        clock -= nextLink;
        newest = newest + 1 == capacity ? 0 : newest + 1;
        // linkCount stops at capacity - 1, leaving the slot about to be overwritten outside the
        // drawn range.
        if (linkCount < capacity - 1)
            ++linkCount;
        nextLink = TrailPeriod;
    }
}

void GTrailGlyph::AddLink()
{
    // A paused glyph drops its pending step, so neither the clock nor the ring advances while
    // paused.
    if (paused)
        linkDue = 0;
    if (!linkDue || DeathTimer > 0.0f)
        return;
    linkDue = 0;
    if (clock == -FLT_MAX)
        clock = 0.0f;
    clock += CGameTimer::tFrameTime;
    const float now = CGameTimer::tGameTime;
    // Without a parent or a ring the frame time stays in clock and carries into the next step.
    if (GPhysical::FromObject(GetParent()) == nullptr || links == nullptr)
        return;
    if (!started) {
        // The first link sets birthTime, the zero of anchored ages, and fills slot 0 without
        // stepping.
        started = 1, linkCount = 0, newest = 0;
        birthTime = now - clock;
        WriteSlot(0, now);
    } else if (!secondLink) {
        secondLink = 1, linkCount = 1, newest = 1;
        // After nextLink -= clock below, this leaves exactly TrailPeriod until the first real
        // step.
        nextLink = clock + TrailPeriod;
        WriteSlot(1, now);
    } else if (!(Anchored && (newest >= capacity - 1 || newest >= keyCount - 1))) {
        StepRing();
        WriteSlot(newest, now);
    }
    // A glyph on its own render moves that render to the newest centre, so the render follows the
    // trail's head.
    if (ownRender && GetOwner() == &render) {
        centre = newestCentre;
        render.Attach(&centre, nullptr, nullptr, nullptr);
    }
    // Worked: period 0.25, nextLink 0.1, frame 0.15. StepRing leaves clock 0.05 and nextLink 0.25,
    // and here nextLink becomes 0.20 with clock 0.
    nextLink -= clock;
    clock = 0.0f;
}

bool GTrailGlyph::FogTint(const CVector& at, float now, float colour[4]) const
{
    GFOWManager* fog = GFOWManager::pThe;
    if (fog == nullptr)
        return true;
    CVector place = at;
    const float f = fog->ReadFOW(place);
    CVector4 visible, outside, fogged, edge;
    fog->GetFOWColours(visible, outside, fogged, edge);
    // A negative reading picks the outside colour, one later than now the visible colour, anything
    // else the fogged colour.
    const CVector4& tint = f < 0.0f ? outside : (f > now ? visible : fogged);
    colour[0] *= tint.x, colour[1] *= tint.y, colour[2] *= tint.z;
    if (f > now)
        return true;
    // Outside counts as level 0 and fogged as level 1. FOWMode 0.5 hides the trail only outside; a
    // value above 1 also hides it in fog.
    const float level = f < 0.0f ? 0.0f : 1.0f;
    if (level < FOWMode)
        colour[3] = 0.0f;
    return true;
}

bool GTrailGlyph::DrawableLink(const Link& link, float now, CVector* drawn, float colour[4], float& v) const
{
    // Anchored links are aged by when they were taken after birth, so their look stays as laid;
    // free links keep ageing. Age 0.6 with period 0.25 picks key 2.
    const float age = Anchored ? link.stamp - birthTime : now - link.stamp;
    const float k = floorf(age / TrailPeriod);
    // Written negated so a NaN age is rejected along with ages outside the table.
    if (!(k >= 0.0f && k < float(keyCount)))
        return false;
    const Key& key = keys[static_cast<int>(k)];
    // A key of no life is over at once.
    // A key that does not fade shows its faded look at once.
    const float t = key.Fade > 0.0f ? Clamp01((now - link.stamp) * key.InvFade) : 1.0f;
    const float shrink = Lerp(key.WidthA, key.WidthB, t) * TrailScale;
    if (!(shrink > 0.0f))
        return false;
    for (int c = 0; c < 4; ++c)
        colour[c] = Lerp(key.ColourA[c], key.ColourB[c], t);
    v = Lerp(key.TexA, key.TexB, t);
    for (int j = 0; j < Segments(); ++j)
        drawn[j] = link.centre + (link.points[j] - link.centre) * shrink;
    // FogTint returns true on every path, so a link that passes the key checks is drawn, possibly
    // with alpha 0.
    return FogTint(link.centre, now, colour);
}

void GTrailGlyph::BeginDrawing() const
{
    // The whole ribbon takes the first key's draw state; Render reaches this only when n > 1,
    // which needs keyCount of at least 2.
    const rhu::ParticleDef* def = keys[0].pDef;
    // Popped at the end of Render, and only when drawing began.
    PushMatrix();
    BeginPrimitives((def->Flags >> 3) & 3, 1, 1);
    SetPrimitiveStage(0, 0, StageStateOf(def->Flags), nullptr);
    SetPrimitiveStageFloat(0, 1.0f);
    // The stored record and the engine's texture class are the same object seen from two sides.
    SetPrimitiveTexture(0, reinterpret_cast<CRendTexture*>(def->pTexture));
    SetPrimitivePriority(static_cast<int>(RendPriority));
}

bool GTrailGlyph::Render()
{
    AddLink();
    // Only links that have a key can be drawn, so at most keyCount of the newest links are walked.
    const int n = linkCount < keyCount ? linkCount : keyCount;
    if (linkCount < 2 || n <= 1 || !(TrailScale > 0.0f) || links == nullptr)
        return false;
    const float now = CGameTimer::tGameTime;
    const int lines = Segments();
    CVector previous[kMaxPoints], current[kMaxPoints];
    float previousColour[4], colour[4], previousV = 0.0f, v = 0.0f;
    bool began = false, previousDrawable = false;
    // Start at the oldest of the n newest: capacity 5, newest 1 and n 4 give -2 + 5 = 3, walking
    // slots 3, 4, 0, 1.
    int index = newest - n + 1;
    if (index < 0)
        index += capacity;
    for (int i = 0; i < n; ++i, index = index + 1 == capacity ? 0 : index + 1) {
        const bool drawable = DrawableLink(links[index], now, current, colour, v);
        // Drawing opens at the first drawable link, so a fully hidden trail issues no primitive
        // calls.
        if (drawable && !began) {
            BeginDrawing();
            began = true;
        }
        // A quad needs both links drawable; a failing link breaks the ribbon instead of being
        // bridged.
        if (drawable && previousDrawable) {
            // Segments points per link give Segments - 1 quads per link pair.
            for (int j = 1; j < lines; ++j) {
                const float uv[4][2] = {
                    {GlyphU[j - 1], previousV}, {GlyphU[j], previousV}, {GlyphU[j], v}, {GlyphU[j - 1], v}};
                StartPrimitive(0);
                SetPrimitiveNormal(CVector(0.0f, 0.0f, 0.0f));
                // The older link's vertices take its colour and V, the newer link's take the
                // current ones, so both blend along the ribbon.
                SetPrimitiveColor(CVector4(previousColour[0], previousColour[1], previousColour[2], previousColour[3]));
                SetPrimitiveTexCoord(0, uv[0]);
                AddPrimitiveVertex(previous[j - 1]);
                SetPrimitiveTexCoord(0, uv[1]);
                AddPrimitiveVertex(previous[j]);
                SetPrimitiveColor(CVector4(colour[0], colour[1], colour[2], colour[3]));
                SetPrimitiveTexCoord(0, uv[2]);
                AddPrimitiveVertex(current[j]);
                SetPrimitiveTexCoord(0, uv[3]);
                AddPrimitiveVertex(current[j - 1]);
                EndPrimitive();
            }
        }
        if (drawable) {
            memcpy(previous, current, sizeof previous);
            memcpy(previousColour, colour, sizeof previousColour);
            previousV = v;
        }
        previousDrawable = drawable;
    }
    if (began) {
        EndPrimitives();
        PopMatrix();
    }
    return false;
}

int GTrailGlyph::SpecifyEditable(EditableInfo*& cursor)
{
    // The result must match the calls below: 18 entries on top of the base's.
    const int count = GEffect::SpecifyEditable(cursor);
    AddEditable(cursor, "pTrail", "ParticleDef*", pTrail, 0x21);
    AddEditable(cursor, "pTrailOverride", "ParticleDef*", pTrailOverride, 0x21);
    AddEditable(cursor, "ParentAttach", "DWORD", ParentAttach);
    AddEditable(cursor, "AutoAttach", "int", AutoAttach);
    AddEditable(cursor, "pResource", "CRendResource*", pResource, 0x21);
    AddEditable(cursor, "RendPriority", "DWORD", RendPriority);
    AddEditable(cursor, "DeathTimer", "float", DeathTimer);
    AddEditable(cursor, "TrailSpan", "float", TrailSpan);
    AddEditable(cursor, "TrailPeriod", "float", TrailPeriod);
    AddEditable(cursor, "Anchored", "int", Anchored);
    AddEditable(cursor, "GlyphSegments", "int", GlyphSegments);
    AddEditable(cursor, "GlyphLines", "int", GlyphLines);
    AddEditable(cursor, "GlyphID", "DWORD", GlyphID);
    AddEditable(cursor, "GlyphU", "float", GlyphU);
    AddEditable(cursor, "BoltScale", "float", BoltScale);
    AddEditable(cursor, "TrailScale", "float", TrailScale);
    AddEditable(cursor, "FOWMode", "float", FOWMode);
    AddEditable(cursor, "BoltDensity", "int", BoltDensity);
    return count + 18;
}
