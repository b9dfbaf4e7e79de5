/*
 * Scatters textured decals over the field's terrain and drapes each one over the terrain map cells
 * it covers. Population reuses the base allocation with a 40-byte Decal record per unit, so
 * decals[i] is the record that units[i].pExtra points to, and one free releases both. Each Process
 * first lets the base populate or depopulate by visibility. It then starts gusts on the mobile
 * second half, and moves, fades and respawns those decals. Render walks every unit and, for each
 * world location, builds triangles from two rows of map heights at a time.
 */
#include "engine/effects/GDecalField.h"

#include <math.h>

#include "core/heap/ZHeap.h"
#include "core/math/MathTables.h"
#include "core/names/CRandom.h"
#include "engine/effects/FieldGusts.h"
#include "engine/effects/GWind.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/CRendMap.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GDecalField, 0x06008000, PEER_MAY_MAKE)

namespace {

// The height and cell flags of a row of map cells.
const DWORD kReadHeightAndFlags = 0x18;
// Cell flag bit that chooses which diagonal splits a map cell into triangles.
const BYTE kFlipSplit = 8;

float Lerp(float low, float high, float f) { return low + f * (high - low); }

} // namespace

GDecalField::GDecalField()
{
    if (EditableEvaluation != 0)
        return;
    decals = nullptr;
    // The rectangle is cached once here. Later changes to Width, Height or Position do not move
    // the bounds that MoveMobile tests against.
    FieldBounds(bounds);
}

GDecalField::~GDecalField()
{
    if (EditableEvaluation != 0)
        return;
    FreeDecals();
}

// The decals share the units' block.
void GDecalField::FreeDecals()
{
    // Cleared before the block is freed so decals never points into freed memory; Process and
    // Render treat a null decals as an unpopulated field.
    decals = nullptr;
    GDebrisField::Depopulate();
}

void GDecalField::Populate()
{
    FreeDecals();
    // AllocateUnits lays unit i's record at records + i * sizeof(Decal) and returns the first
    // record, so decals[i] and units[i].pExtra are the same Decal.
    decals = static_cast<Decal*>(AllocateUnits(sizeof(Decal)));
    // The virtual call reaches GDecalField::SpawnDebris, which dereferences pExtra, so it must
    // follow the allocation.
    for (int i = 0; i < UnitCount(); ++i)
        SpawnDebris(&units[i]);
}

// The base Process calls this when the field leaves view, so the decal pointer is cleared along
// with the units.
void GDecalField::Depopulate() { FreeDecals(); }

void GDecalField::SpawnDebris(DebrisUnit* unit)
{
    // The base places the unit on the terrain inside the rectangle or ellipse before the decal's
    // own values are drawn.
    GDebrisField::SpawnDebris(unit);
    Decal& decal = *static_cast<Decal*>(unit->pExtra);
    // A decal lies flat: only its turn about Z is used, the other angles are kept clear.
    unit->orientation[0] = unit->orientation[1] = 0.0f;
    unit->orientation[2] = GlobalRandom.Rand(100.0f);
    // Width is set from fraction a. For example, with MinWidth 1 and MaxWidth 3, a = 0.5 gives
    // width 2.
    float a = GlobalRandom.Rand(100.0f) * 0.01f;
    decal.width = Lerp(MinWidth, MaxWidth, a);
    float s = a;
    // With UniformScale the height reuses a, so the shape keeps its proportions. Otherwise a fresh
    // a sets the height, and s averages both draws: 0.5 and 0.9 give s = 0.7.
    if (!UniformScale) {
        a = GlobalRandom.Rand(100.0f) * 0.01f;
        s = (a + s) * 0.5f;
    }
    decal.height = Lerp(MinHeight, MaxHeight, a);
    // Weight follows the same size fraction, so larger decals get a higher weight and lower
    // mobility, and gusts move them less.
    decal.mobility = 1.0f - (MinWeight + (MaxWeight - MinWeight) * s);
    // One fraction drives all four channels, so colours lie on the line from MinColor to MaxColor
    // rather than mixing channels independently.
    const float m = GlobalRandom.Rand(100.0f) * 0.01f;
    decal.red = Lerp(MinColor[0], MaxColor[0], m);
    decal.green = Lerp(MinColor[1], MaxColor[1], m);
    decal.blue = Lerp(MinColor[2], MaxColor[2], m);
    decal.alpha = Lerp(MinColor[3], MaxColor[3], m);
    // A fade of 1 means fully shown, and a gustTime of 0 means at rest until StartGusts picks the
    // decal.
    decal.fade = 1.0f;
    decal.gustTime = 0.0f;
    decal.spin = 0.0f;
}

bool GDecalField::Process()
{
    // Must run first: it may populate or free the decals, and the null test below relies on the
    // result.
    GDebrisField::Process();
    // Without a level wind nothing moves, though the decals are still drawn.
    if (decals == nullptr || GWind::pThe == nullptr)
        return false;
    float wx, wy;
    FieldWind(wx, wy);
    const float t = CGameTimer::FrameTime();
    // The first half rests; with fewer than two decals there is nothing to pick from.
    const int resting = UnitCount() / 2;
    if (resting == 0)
        return false;
    // Gusts started here are applied by MoveMobile in the same frame.
    StartGusts(resting, t, wx, wy);
    MoveMobile(resting, t, wx, wy);
    return false;
}

void GDecalField::StartGusts(int resting, float t, float wx, float wy)
{
    const int due = GustsDue(UnitCount(), GustStrength(wx, wy), t, gustCarry);
    // At most resting gusts are started per frame, however many GustsDue reports.
    for (int i = 0; i < resting && i < due; ++i) {
        Decal& decal = decals[PickMember(resting, resting)];
        const float T = GlobalRandom.Rand(2.0f);
        // A decal already in a gust keeps its spin; its remaining time is only raised to the new
        // draw if that draw is longer.
        if (decal.gustTime > 0.0f) {
            if (decal.gustTime < T)
                decal.gustTime = T;
            continue;
        }
        // T is drawn from Rand(2.0f), so a fresh gust lasts up to about two seconds of game time.
        decal.gustTime = T;
        // |spin| within [0.75, 1): a caught decal always turns visibly.
        decal.spin = GlobalRandom.Rand(0.5f) - 0.25f;
        // For example, a draw of 0.1 gives -0.15 and then -0.9.
        decal.spin += decal.spin < 0.0f ? -0.75f : 0.75f;
    }
}

void GDecalField::MoveMobile(int resting, float t, float wx, float wy)
{
    // Only the second half moves. With a Population of 5, resting is 2, and indices 2, 3 and 4 are
    // mobile.
    for (int i = resting; i < UnitCount(); ++i) {
        DebrisUnit& unit = units[i];
        Decal& decal = decals[i];
        const float g = decal.gustTime;
        if (g > 0.0f) {
            // Spin scales with g squared, so turning dies away faster than drift. g = 2 turns four
            // times as fast as g = 1, and g = 0.5 a quarter as fast.
            unit.orientation[2] += t * g * g * decal.spin * decal.mobility;
            // Drift runs at full wind speed until under one second of gust remains, then tapers.
            // With t 0.033, wx 3 and mobility 0.5, a step is about 0.05.
            unit.position.x += t * wx * fminf(g, 1.0f) * decal.mobility;
            unit.position.y += t * wy * fminf(g, 1.0f) * decal.mobility;
            // The clamp at 0 returns the decal to rest.
            decal.gustTime = fmaxf(g - t, 0.0f);
        }
        // Once fading starts it continues even if the decal drifts back inside the bounds.
        if (decal.fade < 1.0f || OutsideBounds(bounds, unit.position)) {
            // FadeRate is per second of game time: a rate of 0.5 takes a decal from 1 to 0 in two
            // seconds.
            decal.fade -= t * FadeRate;
            if (decal.fade <= 0.0f) {
                // The respawned decal takes a resting decal's x, y and angle but keeps its own
                // size, weight and colour. z is left alone because draping reads heights from the
                // map.
                const DebrisUnit& rest = units[PickMember(0, resting)];
                decal.fade = 1.0f;
                unit.position.x = rest.position.x;
                unit.position.y = rest.position.y;
                unit.orientation[2] = rest.orientation[2];
            }
        }
    }
}

bool GDecalField::Render()
{
    if (decals == nullptr)
        return false;
    PushMatrix();
    BeginPrimitives(1, 1, 1);
    // Additive chooses between the two blend stages.
    SetPrimitiveStage(0, 0, Additive ? 0x1812 : 0x812, nullptr);
    SetPrimitiveStageFloat(0, 1.0f);
    SetPrimitiveTexture(0, pTexture);
    SetPrimitivePriority(static_cast<int>(RendPriority));
    // Lift grows by 0.0001 per decal, so with 200 decals the last sits 0.0199 above the terrain
    // plus ZOffset.
    float lift = 0.0f;
    for (int i = 0; i < UnitCount(); ++i) {
        DrapeDecal(units[i], lift);
        // Later decals lie slightly above earlier ones, so overlaps do not fight for depth.
        lift += 0.0001f;
    }
    EndPrimitives();
    PopMatrix();
    return false;
}

void GDecalField::DrapeDecal(const DebrisUnit& unit, float lift)
{
    const Decal& decal = *static_cast<const Decal*>(unit.pExtra);
    const float angle = unit.orientation[2];
    const float c = fmcos(angle), s = fmsin(angle);
    const float hw = decal.width * 0.5f, hh = decal.height * 0.5f;
    // This is the axis-aligned box around the turned rectangle. With c 0 and s 1, a 2 by 1 decal's
    // corners give x in [-0.5, 0.5] and y in [-1, 1].
    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const float cx : {-hw, hw}) {
        for (const float cy : {-hh, hh}) {
            const float x = cx * c - cy * s, y = cx * s + cy * c;
            box[0] = fminf(box[0], x);
            box[1] = fminf(box[1], y);
            box[2] = fmaxf(box[2], x);
            box[3] = fmaxf(box[3], y);
        }
    }
    box[0] += unit.position.x;
    box[2] += unit.position.x;
    box[1] += unit.position.y;
    box[3] += unit.position.y;
    if (GmvWorld::pThe == nullptr)
        return;
    // Each location whose map overlaps the box draws its own piece of the decal.
    for (int l = GmvWorld::pThe->GetLocationCount() - 1; l >= 0; --l)
        DrapeOnLocation(GmvWorld::LocationArray[l], unit, box, lift);
}

void GDecalField::DrapeOnLocation(LocationEntry* entry, const DebrisUnit& unit, const float box[4], float lift)
{
    MapInfo info;
    // A tile width of 0 would divide by zero below, so such locations are skipped.
    if (!GmvWorld::GetLocationInfo(entry, info) || info.TileWidth == 0)
        return;
    const float cell = static_cast<float>(info.TileWidth);
    const int width = info.MapWidth, height = info.MapHeight;
    // Box edges become map vertex indices, and the far ends get one more. With origin 0, cell 4
    // and box x from 5 to 13, x0 = round(1.25) = 1 and x1 = round(3.25) + 1 = 4, so the vertices
    // span 4 to 16.
    int x0 = static_cast<int>(roundf((box[0] - info.pOrigin->x) / cell));
    int x1 = static_cast<int>(roundf((box[2] - info.pOrigin->x) / cell)) + 1;
    int y0 = static_cast<int>(roundf((box[1] - info.pOrigin->y) / cell));
    int y1 = static_cast<int>(roundf((box[3] - info.pOrigin->y) / cell)) + 1;
    if (x0 >= width || x1 <= 0 || y0 >= height || y1 <= 0)
        return;
    // Indices are clamped to map vertices 0 to width-1 and 0 to height-1.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > width - 1 ? width - 1 : x1;
    y1 = y1 > height - 1 ? height - 1 : y1;
    int columns = x1 - x0 + 1;
    // The fixed row arrays hold kMaxColumns vertices, so a wider decal is cut off on its far side.
    columns = columns > kMaxColumns ? kMaxColumns : columns;
    // At least two columns and two rows are needed to form one cell.
    if (columns < 2 || y1 <= y0)
        return;

    const Decal& decal = *static_cast<const Decal*>(unit.pExtra);
    SetPrimitiveNormal(CVector(0.0f, 0.0f, 0.0f));
    // Alpha is scaled by fade, so a leaving decal thins out before it respawns.
    SetPrimitiveColor(CVector4(decal.red, decal.green, decal.blue, decal.alpha * decal.fade));
    // Vertices are turned back by the decal's angle to place them in its texture frame.
    const float back = -unit.orientation[2];
    const float c = fmcos(back), s = fmsin(back);
    struct Vertex {
        CVector at;
        float uv[2];
    };
    Vertex rows[2][kMaxColumns];
    MapWriteCell cells[2][kMaxColumns];
    const MapWritePos run[2] = {{0, 0, columns}, {0, 0, 0}};
    for (int row = y0; row <= y1; ++row) {
        // Two rows are kept, swapped by row parity: now is the row being read, and now ^ 1 is the
        // one below it.
        const int now = (row - y0) & 1;
        for (int k = 0; k < columns; ++k)
            cells[now][k] = MapWriteCell{0, 0, 0, 0, 0};
        GmvWorld::ReadTileData(entry, x0, row, const_cast<MapWritePos*>(run), cells[now], kReadHeightAndFlags);
        for (int k = 0; k < columns; ++k) {
            Vertex& v = rows[now][k];
            v.at = CVector(info.pOrigin->x + static_cast<float>(x0 + k) * cell,
                           info.pOrigin->y + static_cast<float>(row) * cell,
                           static_cast<float>(cells[now][k].Height) * 0.0625f + ZOffset + lift);
            const float dx = v.at.x - unit.position.x, dy = v.at.y - unit.position.y;
            // The decal's centre maps to 0.5, 0.5. A vertex half a width along the decal's own x
            // axis gets u = 1, and vertices beyond the decal fall outside [0, 1].
            v.uv[0] = (dx * c - dy * s) / decal.width + 0.5f;
            v.uv[1] = (dy * c + dx * s) / decal.height + 0.5f;
        }
        // The first row has no row below it to form cells with.
        if (row == y0)
            continue;
        const Vertex* low = rows[now ^ 1];
        const Vertex* high = rows[now];
        for (int k = 0; k + 1 < columns; ++k) {
            const Vertex &v00 = low[k], &v10 = low[k + 1], &v01 = high[k], &v11 = high[k + 1];
            // The flag on the cell's lower-left vertex picks the diagonal, so the decal matches
            // the terrain's own triangles. When set, the triangles share v00–v11; otherwise they
            // share v10–v01.
            const bool split = (cells[now ^ 1][k].Flags & kFlipSplit) != 0;
            const Vertex* triangles[2][3] = {{&v00, &v10, split ? &v11 : &v01}, {split ? &v00 : &v10, &v11, &v01}};
            for (const auto& triangle : triangles) {
                StartPrimitive(0);
                for (const Vertex* v : triangle) {
                    SetPrimitiveTexCoord(0, v->uv);
                    AddPrimitiveVertex(v->at);
                }
                EndPrimitive();
            }
        }
    }
}

int GDecalField::SpecifyEditable(EditableInfo*& cursor)
{
    // The added count must match the entries below, which number 20; gustCarry is not exposed.
    const int count = GDebrisField::SpecifyEditable(cursor);
    AddEditable(cursor, "MinWidth", "float", MinWidth);
    AddEditable(cursor, "MinHeight", "float", MinHeight);
    AddEditable(cursor, "MinWeight", "float", MinWeight);
    AddEditable(cursor, "MaxWidth", "float", MaxWidth);
    AddEditable(cursor, "MaxHeight", "float", MaxHeight);
    AddEditable(cursor, "MaxWeight", "float", MaxWeight);
    AddEditable(cursor, "FadeRate", "float", FadeRate);
    AddEditable(cursor, "UniformScale", "int", UniformScale);
    AddEditable(cursor, "ZOffset", "float", ZOffset);
    AddEditable(cursor, "DepthBias", "float", DepthBias);
    AddEditable(cursor, "pTexture", "CRendTexture *", pTexture, 0x21);
    AddEditable(cursor, "Additive", "int", Additive);
    AddEditable(cursor, "MinColor.Red", "float", MinColor[0]);
    AddEditable(cursor, "MinColor.Green", "float", MinColor[1]);
    AddEditable(cursor, "MinColor.Blue", "float", MinColor[2]);
    AddEditable(cursor, "MinColor.Alpha", "float", MinColor[3]);
    AddEditable(cursor, "MaxColor.Red", "float", MaxColor[0]);
    AddEditable(cursor, "MaxColor.Green", "float", MaxColor[1]);
    AddEditable(cursor, "MaxColor.Blue", "float", MaxColor[2]);
    AddEditable(cursor, "MaxColor.Alpha", "float", MaxColor[3]);
    return count + 20;
}
