/*
 * Checks a stored skeleton when it is built from loaded data, then answers the resource queries
 * from its stored bounds and its first node. The record words tell the loader how to fix up the
 * animation pointer and the inline node array, and in each node its resource, attach points and
 * child links. Construction runs Fault over the fixed-up nodes. A refused skeleton keeps zero
 * nodes, so attaching builds nothing and the resource and collision queries answer null.
 */
#include "engine/render/CRendStaticSkeleton.h"

#include <windows.h>

#include <cstdio>

#include "engine/include/RhuTypes.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRendDynamicSkeleton.h"
#include "engine/render/CRender.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

ZEL_REGISTER_RECORD(CRendStaticSkeleton);

static_assert(sizeof(CRendStaticSkeleton) == sizeof(rhu::CRendStaticSkeleton), "CRendStaticSkeleton differs");
static_assert(sizeof(StaticNode) == sizeof(rhu::StaticNode) && sizeof(CAttachPoint) == sizeof(rhu::CAttachPoint),
              "skeleton nodes differ from the record header");

namespace {

// A node's child links lead to nodes of the same skeleton, which it asks itself (Fault). Its
// resource is asked for what the skeleton is asked (drawn, attached, its collision data).
const ZelWords::Target kChildNode = ZelWords::DataOf(sizeof(StaticNode));
// A node's attach points and its child link table share one count, so child link c belongs to
// attach point c.
const ZelWords::Layout kNodeWords{
    "StaticNode",
    sizeof(StaticNode),
    {ZEL_WORD(StaticNode, pResource, ZelWords::RecordOf<CRendResource>("CRendResource").PassingCallsOn()),
     ZEL_WORD(StaticNode, pAttachPoints,
              ZelWords::DataOf(sizeof(CAttachPoint)).Counted(ZEL_MEMBER(StaticNode, NoAttachPoints))),
     ZEL_WORD(StaticNode, pChildren,
              ZelWords::PointersTo(kChildNode).Counted(ZEL_MEMBER(StaticNode, NoAttachPoints)))}};
const ZelWords::Layout kSkeletonWords{
    "CRendStaticSkeleton",
    sizeof(CRendStaticSkeleton),
    {ZEL_WORD(CRendStaticSkeleton, pAnimation, ZelWords::RecordOf<CAnimation>("CAnimation")),
     ZEL_INLINE(
         CRendStaticSkeleton, Nodes,
         ZelWords::DataOf(sizeof(StaticNode)).Counted(ZEL_MEMBER(CRendStaticSkeleton, NoNodes)).Of(kNodeWords))}};

// Why the stored skeleton cannot be shown, or null when it can.
const char* Fault(const CRendStaticSkeleton& s)
{
    if (s.NoNodes == 0)
        return "it has no nodes";
    if (s.NoNodes > 0x10000)
        return "it has more than 65536 nodes";
    unsigned long points = 0;
    // Being static, the table outlives each call. Only the first NoNodes entries are cleared, and
    // only those are read, since every index used comes from NodeIndex.
    static unsigned char parents[0x10000];
    for (unsigned long n = 0; n < s.NoNodes; ++n)
        parents[n] = 0;
    for (unsigned long n = 0; n < s.NoNodes; ++n) {
        const StaticNode& node = s.Nodes[n];
        // A node without attach points has no child links to check, even if its pointers are set.
        if (node.NoAttachPoints == 0)
            continue;
        if (node.NoAttachPoints > 0x10000)
            return "a node has more than 65536 attach points";
        if (!node.pAttachPoints || !node.pChildren)
            return "a node's attach points or child links are missing";
        points += node.NoAttachPoints;
        for (unsigned long c = 0; c < node.NoAttachPoints; ++c) {
            if (!node.pChildren[c])
                continue;
            const int child = s.NodeIndex(node.pChildren[c]);
            // Index 0 is the root. A link to it, like one to an address outside Nodes, is refused,
            // so the root never hangs below another node.
            if (child <= 0)
                return "a child link points outside its nodes";
            // The table counts parents per node: a second link to the same node finds a nonzero
            // count and fails.
            if (parents[child]++)
                return "a node hangs in two places";
        }
    }
    // points sums attach points over all nodes. For example, 300 nodes with 300 points each gives
    // 90000, which is over the limit although each node alone is within it.
    if (points > 0x10000)
        return "too many attach points";
    return nullptr;
}

} // namespace

ZEL_RECORD_WORDS(CRendStaticSkeleton, kSkeletonWords);

CRendStaticSkeleton::CRendStaticSkeleton()
{
    // Only an instance lying in loaded file data is checked; any other is left as built.
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return;
    if (const char* fault = Fault(*this))
        Refuse(fault);
}

// Refused for good: the render instance still asks a skeleton it could not show for its
// collision data and resource, which would follow the same pointers.
void CRendStaticSkeleton::Refuse(const char* fault)
{
    const char* label = CZelFixupManager::GetLabel(this);
    const char* file = CZelFile::NameOf(this);
    char text[320];
    std::snprintf(text, sizeof text, "Skeleton \"%s\" in %s: %s; it shows nothing\n", label ? label : "(unnamed)",
                  file ? file : "(no file)", fault);
    OutputDebugStringA(text);
    // With no nodes, OnAttach, GetResource and GetCollisionData all answer null, so nothing reads
    // the refused node pointers.
    NoNodes = 0;
    NoAttachPoints = 0;
}

int CRendStaticSkeleton::NodeIndex(const StaticNode* node) const
{
    const char* at = reinterpret_cast<const char*>(node);
    const char* first = reinterpret_cast<const char*>(Nodes);
    // A pointer below Nodes or off a node boundary is no node. For example, Nodes plus 32 bytes
    // gives index 2, and Nodes plus 20 bytes gives -1.
    if (at < first || (unsigned long)(at - first) % sizeof(StaticNode) != 0)
        return -1;
    const unsigned long index = (unsigned long)(at - first) / sizeof(StaticNode);
    return index < NoNodes ? int(index) : -1;
}

CRendWorkspace* CRendStaticSkeleton::OnAttach(CRender* render)
{
    if (NoNodes == 0)
        return nullptr;
    // CRender::Attach keeps what this returns as the render's workspace.
    return CRendDynamicSkeleton::Build(this, render);
}

const CVector* CRendStaticSkeleton::GetCentroid(int) { return &Centroid; }
const CVector* CRendStaticSkeleton::GetCenter(int) { return &Center; }

int CRendStaticSkeleton::GetSize(CVector& min, CVector& max)
{
    min = MinSize;
    max = MaxSize;
    return 1;
}

float CRendStaticSkeleton::GetMaxRadius() { return MaxRadius; }
float CRendStaticSkeleton::GetMaxRadiusXY() { return MaxRadiusXY; }

CCollisionData* CRendStaticSkeleton::GetCollisionData()
{
    // Collision data and the resource come from the root node only.
    return NoNodes && Nodes[0].pResource ? Nodes[0].pResource->GetCollisionData() : nullptr;
}

CRendResource* CRendStaticSkeleton::GetResource(CRender*) { return NoNodes ? Nodes[0].pResource : nullptr; }

int CRendStaticSkeleton::GetAttachPointCount() { return int(NoAttachPoints); }
