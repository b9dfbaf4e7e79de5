/*
 * Builds a mesh layer from LWO2 polygons: each corner read by ClwPoly::Read becomes its own vertex
 * through ConvertVertex, which copies the point's position and its per-point map entries into
 * per-corner maps keyed by the new vertex. ApplyVmap later writes a named corner map's UVs or
 * colours into the vertices of one surface. PostLoad frees the point data, moves the vertices by
 * the pivot and hands position groups to the base geometry; after it, point-to-vertex lookups no
 * longer work.
 */
#include "converter/import3d/ClwGeometry.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/import3d/BlockPool.h"
#include "converter/import3d/ClwFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

VmapEntry* ClwVmap::Find(int index)
{
    auto found = m_Index.find(index);
    // The pointer is into Entries and is invalidated by a later Add.
    return found == m_Index.end() ? nullptr : &Entries[found->second];
}

VmapEntry* ClwVmap::Add(int index)
{
    // A duplicate index is refused with null, and the entry already there is left unchanged.
    if (!m_Index.emplace(index, Entries.size()).second)
        return nullptr;
    const float unset = UnsetValue();
    // New entries start with U and V unset and every colour channel at 1.
    Entries.push_back({index, unset, unset, 1.0f, 1.0f, 1.0f, 1.0f});
    return &Entries.back();
}

VmapEntry& ClwVmap::FindOrAdd(int index)
{
    VmapEntry* entry = Find(index);
    // Add cannot fail here, since Find has just shown the index absent.
    return entry ? *entry : *Add(index);
}

ClwGeometry::ClwGeometry(CdbMesh* mesh, const char* name, ClwFile* file, const float* pivot)
    : CGeometry(mesh, name), File(file)
{
    for (int a = 0; a < 3; ++a)
        Pivot[a] = pivot[a];
    if (Name == "SHADOW")
        CFormatSpecifier::SetModifier(Format.Shadow, true);
}

int ClwGeometry::ConvertVertex(int point)
{
    // The new index is the count before the push, so indices run 0, 1, 2, ... in corner order.
    const int index = static_cast<int>(Verts.Verts.size());
    if (point < 0 || point >= static_cast<int>(Points.size()))
        File->Fail("\nCannot convert undefined vertex at index %d", index);
    CVertex* vertex = new CVertex();
    vertex->X = Points[point].Position[0];
    vertex->Y = Points[point].Position[1];
    vertex->Z = Points[point].Position[2];
    Verts.Verts.push_back(vertex);
    VertexPoints.push_back(point);
    // Point map i pairs with corner map i, and a map without a partner is ignored; the copied
    // entry is rekeyed to the new vertex.
    for (size_t i = 0; i < PointMaps.size() && i < CornerMaps.size(); ++i) {
        const VmapEntry* entry = PointMaps[i].Find(point);
        if (!entry)
            continue;
        VmapEntry* copy = CornerMaps[i].Add(index);
        if (!copy)
            File->Fail("\nAttempted to add vmap entry at VertNdx=%d\nbut it already existed\n", index);
        *copy = *entry;
        copy->Vertex = index;
    }
    return index;
}

bool ClwGeometry::ApplyVmap(const char* mapName, const char* surface, int mode, float intensity)
{
    ClwVmap* map = nullptr;
    for (ClwVmap& corner : CornerMaps)
        if (corner.Name == mapName) {
            map = &corner;
            break;
        }
    if (!map)
        return false;
    for (CPoly* poly : Polys) {
        if (poly->Surface != surface)
            continue;
        for (int v : poly->Verts) {
            const VmapEntry* entry = map->Find(v);
            if (!entry)
                continue;
            CVertex& vertex = *Verts.Verts[v];
            // A UV already set on the vertex, by a TXUV tag or an earlier map, is kept.
            if (mode == UVMode) {
                if (IsUnset(vertex.U))
                    vertex.U = entry->U, vertex.V = entry->V;
            } else {
                // Channels are pulled toward 1 by intensity: Red 0.2 at intensity 0.5 gives 1 -
                // 0.8 * 0.5 = 0.6; intensity 1 gives the map value, intensity 0 gives white.
                vertex.Red = 1.0f - (1.0f - entry->Red) * intensity;
                vertex.Green = 1.0f - (1.0f - entry->Green) * intensity;
                vertex.Blue = 1.0f - (1.0f - entry->Blue) * intensity;
                vertex.Alpha = 1.0f - (1.0f - entry->Alpha) * intensity;
            }
        }
    }
    return true;
}

void ClwGeometry::PostLoad(const char* baseName)
{
    // The point count is kept for PositionGroups before the points are freed.
    const int pointCount = static_cast<int>(Points.size());
    Points.clear();
    Points.shrink_to_fit();
    PointMaps.clear();
    CornerMaps.clear();
    // The pivot is taken from each vertex and from every frame linked after it.
    for (CVertex* vertex : Verts.Verts)
        for (CVertex* frame = vertex; frame; frame = frame->pNextFrame)
            frame->X -= Pivot[0], frame->Y -= Pivot[1], frame->Z -= Pivot[2];
    // Every corner of a point took the point's position, less the same pivot: the positions are
    // grouped by point, each point's looked up once.
    std::unique_ptr<PositionGroups> groups;
    // The grouping by point is used only when every vertex has its source point recorded;
    // otherwise the other constructor gets the vertices alone.
    if (VertexPoints.size() == Verts.Verts.size())
        groups.reset(new PositionGroups(Verts.Verts, VertexPoints, pointCount));
    else
        groups.reset(new PositionGroups(Verts.Verts));
    VertexPoints.clear();
    VertexPoints.shrink_to_fit();
    CGeometry::PostLoad(baseName, *groups);
}

// Polys come from a BlockPool and go back to it, so a ClwPoly must be freed through its own
// delete.
void* ClwPoly::operator new(size_t) { return BlockPool<ClwPoly>::Take(); }

void ClwPoly::operator delete(void* poly) { BlockPool<ClwPoly>::Give(poly); }

void ClwPoly::Read(ClwFile& file, unsigned long type, ClwGeometry& geometry)
{
    if (type != MakeId("FACE"))
        file.Fail("\nRHU only understands FACE polygons.");
    // Only the low 10 bits hold the corner count; the upper six are masked off.
    const int count = static_cast<int>(file.U2() & 0x3FF);
    const bool log = VerboseLevel >= 4;
    if (log)
        VerbosePrintf(4, "NumVerts = %d :: ", count);
    if (count < 3)
        file.Fail(
            "\n%s\nWhat am I supposed to do with a %d sided polygon?\nAnd why are you making such oddball things?",
            geometry.Name.c_str(), count);
    Verts.reserve(count);
    for (int c = 0; c < count; ++c) {
        const int point = file.VX();
        // Each corner becomes a new vertex, even when a point is shared by several polygons.
        const int vertex = geometry.ConvertVertex(point);
        Verts.push_back(vertex);
        if (log)
            VerbosePrintf(4, "%3d (%3d)  ", vertex, point);
    }
    if (log)
        VerbosePrintf(4, "\n");
}

// Searches only this polygon's corners and needs VertexPoints, which PostLoad clears.
int ClwPoly::LocalToGlobal(int point) const
{
    for (int vertex : Verts)
        if (Owner->VertexPoints[vertex] == point)
            return vertex;
    Owner->File->Fail("\nClwPoly::LocalToGlobal cannot find point %d.", point);
}

void ClwPoly::SetTag(unsigned long type, const char* text)
{
    if (type == MakeId("SURF")) {
        Surface = text;
        return;
    }
    if (type != MakeId("TXUV")) {
        VerbosePrintf(4, "      Tag type unrecognized\n");
        return;
    }
    VerbosePrintf(4, "            ");
    std::string copy = text;
    char* save = nullptr;
    // strtok_r writes into its string, hence the copy. Words are read as U, V pairs, one pair per
    // corner in order; missing words end the conversion, extra ones are ignored, and a word that
    // is no number reads as 0.
    char* word = strtok_r(&copy[0], " ", &save);
    for (size_t c = 0; c < Verts.size(); ++c) {
        if (!word)
            Owner->File->Fail("\nPTAG TXUV unparseable...");
        const float u = static_cast<float>(atof(word));
        word = strtok_r(nullptr, " ", &save);
        if (!word)
            Owner->File->Fail("\nPTAG TXUV unparseable...");
        const float v = static_cast<float>(atof(word));
        word = strtok_r(nullptr, " ", &save);
        CVertex& vertex = *Owner->Verts.Verts[Verts[c]];
        vertex.U = u, vertex.V = v;
        VerbosePrintf(4, "%g,%g ", u, v);
    }
    VerbosePrintf(4, "\n");
}
