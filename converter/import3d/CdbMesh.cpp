/*
 * Post-load pass and dump of one mesh's layers. PostLoad sorts the layers, keeps and renumbers
 * only the LOD_n layers the LodMap gives a distance, folds FRAME_n layers into LOD_0 as vertex
 * frames, post-loads and removes the first collision layer found, then post-loads the rest and
 * takes the bounds. Dump picks the writer of the database's target machine and, except for the PS2
 * icon, follows it with the materials marked used. Every removal goes through RemoveGeometry,
 * which also deletes.
 */
#include "converter/import3d/CdbMesh.h"
#include "converter/import3d/PS2Icon.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CLodList.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import3d/CMaterial.h"
#include "converter/import3d/Geometry.h"
#include "core/names/CCRC32.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool CdbMesh::CompressVertsSwitch = false;
bool CdbMesh::ColourVertsSwitch = false;

namespace {

const char* const LodPrefix = "LOD_";

// Case-sensitive match on the first four characters; a name shorter than four never matches.
bool IsLodName(const std::string& name) { return name.compare(0, 4, LodPrefix) == 0; }

// Layers named LOD_n order by n; any other pair byte-wise.
bool OutOfOrder(const std::string& a, const std::string& b)
{
    // The numbers after the prefix compare as integers, so LOD_2 sorts before LOD_10; text that is
    // no number reads as 0. A LOD name against any other falls to strcmp, so "FRAME_1" sorts
    // before "LOD_0".
    if (IsLodName(a) && IsLodName(b))
        return atoi(a.c_str() + 4) > atoi(b.c_str() + 4);
    return strcmp(a.c_str(), b.c_str()) > 0;
}

// Type numbers not listed give null, and TakeCollision skips them.
const char* CollisionLayerName(int type)
{
    switch (type) {
    case 1:
        return "NOCOLLISION";
    case 2:
        return "COLLISION_NOPLOT";
    case 3:
        return "COLLISION_NOPATH";
    case 7:
        return "COLLISION";
    case 15:
        return "COLLISION_GPATH";
    case 17:
        return "COLLISION_SPECIAL";
    default:
        return nullptr;
    }
}

} // namespace

// The Meshformat switches are read here, so changing them affects only meshes made afterwards;
// without a database the format keeps its default.
CdbMesh::CdbMesh(const char* label, CDatabase* database)
    : CdbElement(label, database), CompressedVerts(CompressVertsSwitch), ColourVerts(ColourVertsSwitch)
{
    if (database)
        Format = database->CurrentFormat;
}

CdbMesh::~CdbMesh()
{
    for (CGeometry* geometry : Geometries)
        delete geometry;
    for (CMaterial* material : Materials)
        delete material;
}

CGeometry* CdbMesh::FindGeometry(const std::string& name) const
{
    for (CGeometry* geometry : Geometries)
        if (geometry->Name == name)
            return geometry;
    return nullptr;
}

CMaterial* CdbMesh::FindMaterial(const char* name) const
{
    for (CMaterial* material : Materials)
        if (material->Name == name)
            return material;
    return nullptr;
}

unsigned long CdbMesh::LabelKey() const { return CCRC32::GetCRC(GetLabel()); }

// Erases the first matching pointer and deletes the geometry in every case; the caller must not
// use it afterwards.
void CdbMesh::RemoveGeometry(CGeometry* geometry)
{
    for (size_t i = 0; i < Geometries.size(); ++i) {
        if (Geometries[i] == geometry) {
            Geometries.erase(Geometries.begin() + static_cast<long>(i));
            break;
        }
    }
    delete geometry;
}

void CdbMesh::SortLayers()
{
    // Restarts from the front after every swap, so it ends only when a full pass finds no
    // neighbouring pair out of order.
    for (size_t i = 0; i + 1 < Geometries.size();) {
        if (OutOfOrder(Geometries[i]->Name, Geometries[i + 1]->Name)) {
            std::swap(Geometries[i], Geometries[i + 1]);
            i = 0;
        } else {
            ++i;
        }
    }
}

// LOD layers are numbered by their position in the sorted list, not by the number in their name:
// with LOD_0, LOD_1, LOD_2 and distances 10, 0, 30, LOD_1 is deleted and LOD_2 becomes LOD_1 at
// 30. Positions from MaxLods on get distance 0 and are dropped.
void CdbMesh::SelectLods()
{
    int lodIndex = 0, kept = 0;
    for (size_t i = 0; i < Geometries.size();) {
        CGeometry* geometry = Geometries[i];
        if (!IsLodName(geometry->Name)) {
            ++i;
            continue;
        }
        const int k = lodIndex++;
        const float distance = k < CLodList::MaxLods ? g_LodList.Distance(k) : 0.0f;
        if (distance > 0.0f) {
            geometry->LodDistance = distance;
            geometry->Name = "LOD_" + std::to_string(kept++);
            ++i;
        } else {
            // i stays put because erase moves the next layer into slot i.
            Geometries.erase(Geometries.begin() + static_cast<long>(i));
            delete geometry;
        }
    }
}

// Frames are taken as FRAME_1, FRAME_2, ... up to the first number missing, so FRAME_3 is left
// when FRAME_2 is absent. PostLoad calls this only after checking that LOD_0 exists.
void CdbMesh::FoldFrames()
{
    CGeometry* base = FindGeometry("LOD_0");
    for (int n = 1;; ++n) {
        CGeometry* frame = FindGeometry("FRAME_" + std::to_string(n));
        if (!frame)
            break;
        VerbosePrintf(3, "Adding vertex frame - %s\n", frame->Name.c_str());
        base->AddVertexFrame(*frame);
        RemoveGeometry(frame);
    }
}

void CdbMesh::TakeCollision()
{
    // Only the first type, counting from 0, with a layer is taken; any later collision layer
    // stays. It is renamed and post-loaded here, then deleted, so the loop in PostLoad never
    // reaches it.
    for (int type = 0; type < 32; ++type) {
        const char* name = CollisionLayerName(type);
        CGeometry* geometry = name ? FindGeometry(name) : nullptr;
        if (!geometry)
            continue;
        VerbosePrintf(3, "Found collision type %02X\n", type);
        geometry->Name = "COLLISION";
        geometry->PostLoad(GetLabel());
        geometry->CalculateCollision(static_cast<unsigned long>(type));
        RemoveGeometry(geometry);
        return;
    }
}

// What to change when no layer is level of detail 0: a model from another tool names its layers
// after its objects, and the stored message alone does not say which layer is meant.
std::string CdbMesh::LodLayerAdvice(bool hadLodLayers) const
{
    if (hadLodLayers)
        return "The LodMap gives level of detail 0 no distance, so the model's LOD layers are all dropped.\n";
    if (Geometries.empty())
        return "The model holds no layer with geometry.\n";
    std::string names;
    for (const CGeometry* geometry : Geometries)
        names += (names.empty() ? "" : ", ") + geometry->Name;
    return "The model's layers are named " + names +
           " (compared in upper case); a mesh is drawn from its layers named LOD_0, LOD_1, ... (LOD_0 the most "
           "detailed), and an unnamed first layer counts as LOD_0: rename the layer that holds the model to LOD_0, "
           "or clear its name, in the modeller.\n";
}

void CdbMesh::PostLoad()
{
    VerbosePrintf(3, "CdbMesh::PostLoad() - %s\n", GetLabel());
    SortLayers();
    // Taken before SelectLods, which may drop every LOD layer, so the advice can tell a LodMap
    // that gives level 0 no distance from a model with no LOD layers.
    const bool hadLodLayers =
        std::any_of(Geometries.begin(), Geometries.end(), [](const CGeometry* g) { return IsLodName(g->Name); });
    SelectLods();
    if (!FindGeometry("LOD_0"))
        vbail("Error: Expected to find layer data (LOD_0) for some geometry!\nMESH: %s\n%s", GetLabel(),
              LodLayerAdvice(hadLodLayers).c_str());
    FoldFrames();
    TakeCollision();
    for (CGeometry* geometry : Geometries)
        geometry->PostLoad(GetLabel());
    // Looked up only after every geometry's PostLoad has run.
    ComputeBounds(*FindGeometry(std::string(GetLabel()) + "_LOD_0"));
}

// MinSize and MaxSize start at plus and minus 1e36, so the first vertex sets both and later calls
// only widen them. The centroid is left as it is when there are no vertices. Radii are measured
// from the box midpoint, not the centroid; MaxRadiusXY ignores Z. With no vertices at all Center
// is (1e36 - 1e36) / 2 = 0.
void CdbMesh::ComputeBounds(const CGeometry& geometry)
{
    const std::vector<CVertex*>& verts = geometry.Verts.Verts;
    double sum[3] = {0.0, 0.0, 0.0};
    for (const CVertex* v : verts) {
        const float p[3] = {v->X, v->Y, v->Z};
        for (int a = 0; a < 3; ++a) {
            MinSize[a] = std::min(MinSize[a], p[a]);
            MaxSize[a] = std::max(MaxSize[a], p[a]);
            sum[a] += p[a];
        }
    }
    if (!verts.empty())
        for (int a = 0; a < 3; ++a)
            Centroid[a] = static_cast<float>(sum[a] / static_cast<double>(verts.size()));
    for (int a = 0; a < 3; ++a)
        Center[a] = (MaxSize[a] + MinSize[a]) * 0.5f;
    for (const CVertex* v : verts) {
        const float dx = v->X - Center[0], dy = v->Y - Center[1], dz = v->Z - Center[2];
        MaxRadius = std::max(MaxRadius, std::sqrt(dx * dx + dy * dy + dz * dz));
        MaxRadiusXY = std::max(MaxRadiusXY, std::sqrt(dx * dx + dy * dy));
    }
}

// Example: a box from -1 to 1 with offset (5, 0, 0) spans 4 to 6 in X.
void CdbMesh::AddPlacedBounds(float* min, float* max, const float* offset) const
{
    for (int a = 0; a < 3; ++a) {
        min[a] = std::min(min[a], MinSize[a] + offset[a]);
        max[a] = std::max(max[a], MaxSize[a] + offset[a]);
    }
}

void CdbMesh::DumpUsedMaterials(CZelWriter& writer)
{
    const unsigned long key = LabelKey();
    for (CMaterial* material : Materials)
        if (material->Used)
            material->Dump(writer, key);
}

// LogSize("MeshData") is closed by LogSize(nullptr) on every branch, the default included.
void CdbMesh::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "\tCdbMesh::Dump() : %s\n", GetLabel());
    writer.LogSize("MeshData");
    switch (GetDatabase()->TargetMachine) {
    case 0:
        WriteGenericMesh(*this, writer);
        DumpUsedMaterials(writer);
        break;
    case 1:
        // The memory-card icon takes no materials of its own.
        if (IconFlag) {
            WritePS2Icon(*this, writer);
            break;
        }
        WritePS2Mesh(*this, writer);
        DumpUsedMaterials(writer);
        break;
    case 2:
        WriteXboxMesh(*this, writer);
        DumpUsedMaterials(writer);
        break;
    case 3:
        WritePCXMesh(*this, writer);
        DumpUsedMaterials(writer);
        break;
    default:
        // Any other machine word names no target with mesh records.
        break;
    }
    writer.LogSize(nullptr);
}
