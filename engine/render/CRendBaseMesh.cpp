/*
 * Gives mesh records their shared behaviour: bounds, collision data, and attach points found by
 * index or by name key. Attach points are placed in the world through the matrix of the render's
 * workspace. Both lookups write into one shared vector and return a reference to it.
 */
#include "engine/render/CRendBaseMesh.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/include/RhuTypes.h"
#include "engine/render/CMeshWorkspace.h"
#include "engine/render/CRender.h"
#include "engine/render/CRendWorkspace.h"
#include "engine/render/Camera.h"
#include "engine/world/CCollisionData.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

static_assert(sizeof(CRendBaseMesh) == sizeof(rhu::CRendBaseMesh), "CRendBaseMesh differs from the record header");
static_assert(sizeof(CAttachPoint) == sizeof(rhu::CAttachPoint), "CAttachPoint differs from the record header");

CRendBaseMesh::CRendBaseMesh()
{
    // Only records lying inside loaded file data are checked. A record with, say, 70000 points
    // keeps none of them.
    if (!CZelFile::IsLoadedData(this, sizeof *this) || NumAttachPoints <= 0x10000)
        return;
    std::printf("Mesh %s: it has %lu attach points, more than 65536; none are kept\n", MeshLabel(this),
                NumAttachPoints);
    NumAttachPoints = 0;
    pAttachPoints = nullptr;
}

// Collision blocks are plain bytes in packed data, reached through a fixed-up pointer or an
// import.
std::vector<ZelWords::Word> CRendBaseMesh::MeshWords()
{
    // The attach point array is counted by NumAttachPoints, at 16 bytes each. Collision data is a
    // single block.
    return {ZEL_WORD(CRendBaseMesh, pAttachPoints,
                     ZelWords::DataOf(sizeof(CAttachPoint)).Counted(ZEL_MEMBER(CRendBaseMesh, NumAttachPoints))),
            ZEL_WORD(CRendBaseMesh, pCollisionData, ZelWords::DataOf(sizeof(CCollisionData)))};
}

const char* MeshLabel(const void* record)
{
    void* value = const_cast<void*>(record);
    if (const char* label = CZelFixupManager::GetLabel(value))
        return label;
    // Files carry no labels of their own: the exported name's key identifies the mesh.
    static char text[24];
    const unsigned long key = static_cast<unsigned long>(CZelFixupManager::GetKey(value));
    // A key of zero prints as "(unnamed)".
    if (key == 0)
        return "(unnamed)";
    std::snprintf(text, sizeof text, "0x%08lX", key);
    return text;
}

CRendWorkspace* CRendBaseMesh::OnAttach(CRender* render) { return new (std::nothrow) CMeshWorkspace(render, this); }

void CRendBaseMesh::GetScreenBoundingBox(CMatrix& matrix, RECT& box)
{
    CMeshWorkspace::ScreenBox(matrix, MinSize, MaxSize, box);
}

int CRendBaseMesh::GetSize(CVector& min, CVector& max)
{
    min = MinSize;
    max = MaxSize;
    return 1;
}

unsigned long CRendBaseMesh::GetAttachPointCRC(int index)
{
    return index >= 0 && static_cast<unsigned long>(index) < NumAttachPoints ? pAttachPoints[index].Crc32 : 0;
}

namespace {

// Every lookup returns a reference to this one vector; it stays valid only until the next lookup.
CVector AttachResult;

// The render's world matrix, with the point (or, for no point, the translation) placed by it.
const CVector& Place(CRender* render, const CVector* point, CMatrix* matrixOut)
{
    CMatrix identity;
    identity.SetIdentity();
    CMatrix* world = &identity;
    // Falls back to identity when there is no render, no workspace, or the workspace leaves the
    // matrix null.
    if (CRendWorkspace* workspace = render ? render->GetWorkspace() : nullptr)
        workspace->GetMatrix(&world);
    if (!world)
        world = &identity;
    const CMatrix m = *world;
    if (!point) {
        // A null point means the render's own origin, which is the matrix's fourth row.
        AttachResult = CVector(m.m12, m.m13, m.m14);
    } else {
        const CVector& p = *point;
        AttachResult =
            CVector(p.x * m.m0 + p.y * m.m4 + p.z * m.m8 + m.m12, p.x * m.m1 + p.y * m.m5 + p.z * m.m9 + m.m13,
                    p.x * m.m2 + p.y * m.m6 + p.z * m.m10 + m.m14);
    }
    if (matrixOut) {
        *matrixOut = m;
        // The matrix handed back is the world matrix with the placed point as its translation.
        if (point) {
            matrixOut->m12 = AttachResult.x;
            matrixOut->m13 = AttachResult.y;
            matrixOut->m14 = AttachResult.z;
        }
    }
    return AttachResult;
}

const CVector& NotFound(int& found)
{
    found = 0;
    AttachResult = CVector(0.0f, 0.0f, 0.0f);
    return AttachResult;
}

} // namespace

const CVector& CRendBaseMesh::GetAttachPoint(CRender* render, int index, int& found, CMatrix* matrix)
{
    // A negative index asks for the render's origin; an index at or past the count is reported as
    // not found.
    if (index >= 0 && static_cast<unsigned long>(index) >= NumAttachPoints)
        return NotFound(found);
    found = 1;
    return Place(render, index < 0 ? nullptr : &pAttachPoints[index], matrix);
}

const CVector& CRendBaseMesh::GetAttachPoint(CRender* render, CCRC32 point, int& found, CMatrix* matrix)
{
    // A linear search; the first point with a matching key wins.
    for (unsigned long i = 0; i < NumAttachPoints; ++i)
        if (pAttachPoints[i].Crc32 == static_cast<unsigned long>(point)) {
            found = 1;
            return Place(render, &pAttachPoints[i], matrix);
        }
    return NotFound(found);
}

int CRendBaseMesh::ReturnAttachPoints(CAttachPoint* points)
{
    if (NumAttachPoints == 0 || !pAttachPoints)
        return 0;
    // The caller must have room for NumAttachPoints × 16 bytes.
    std::memcpy(points, pAttachPoints, NumAttachPoints * sizeof(CAttachPoint));
    return 1;
}
