/*
 * Keeps viewport 0's positioned renders in an octree of axis-aligned boxes and keeps every other
 * render in per-viewport unsorted lists. Each render is threaded into exactly one node's doubly
 * linked list through pTreeNode, pTreePrev and pTreeNext. A render is filed by its world box,
 * which ComputeBox derives before Insert descends the tree. Rebuild fits the root around all boxes
 * and then lets SplitNode choose split planes from the renders it holds. For drawing, BuildFrustum
 * turns a screen rectangle into six normalised planes, and CullAndDraw tests nodes, not renders,
 * against them.
 */
#include "engine/render/COctTree.h"

#include "engine/render/CRendResource.h"
#include "engine/render/CRender.h"
#include "engine/render/Camera.h"

#include <cmath>

COctTreeNode COctTree::Root;
COctTreeNode COctTree::Unsorted[COctTree::kRenderViewports];

namespace {

// Treats x, y and z as an array so that one loop serves all three axes; this relies on the three
// floats being stored contiguously.
float& Axis(CVector& v, int axis) { return (&v.x)[axis]; }
float Axis(const CVector& v, int axis) { return (&v.x)[axis]; }

// True only when the box lies within the node's extent on all three axes; touching a face still
// counts as inside.
bool Inside(const COctTreeNode& node, const CVector& min, const CVector& max)
{
    for (int a = 0; a < 3; ++a)
        if (Axis(max, a) > Axis(node.Centre, a) + Axis(node.HalfSize, a) ||
            Axis(min, a) < Axis(node.Centre, a) - Axis(node.HalfSize, a))
            return false;
    return true;
}

// -1 below the split, +1 above, 0 straddling it.
int Side(const CVector& min, const CVector& max, float split, int axis)
{
    if (Axis(max, axis) <= split)
        return -1;
    if (Axis(min, axis) >= split)
        return 1;
    return 0;
}

// The child a box falls in, or -1 when it straddles the split on any axis.
int ChildOf(const COctTreeNode& node, const CVector& min, const CVector& max)
{
    // Bit a of the result is set when the box lies above the split on axis a. For example, a box
    // above on x and z and below on y gives child 1 | 4 = 5.
    int child = 0;
    for (int a = 0; a < 3; ++a) {
        int side = Side(min, max, Axis(node.Split, a), a);
        if (side == 0)
            return -1;
        if (side > 0)
            child |= 1 << a;
    }
    return child;
}

// A point exactly on a plane counts as inside it.
bool PointInside(const ViewFrustum& f, int plane, const CVector& p)
{
    const float* n = f.Planes[plane];
    return n[0] * p.x + n[1] * p.y + n[2] * p.z + n[3] >= 0.0f;
}

// The corner of a box furthest along each plane's normal (sign +1) or against it (-1).
CVector Corner(const ViewFrustum& f, int plane, const CVector& centre, const CVector& half, float sign)
{
    const float* s = f.Signs[plane];
    return CVector(centre.x + sign * s[0] * half.x, centre.y + sign * s[1] * half.y, centre.z + sign * s[2] * half.z);
}

// With sign +1 this tests each plane's most-inside corner, so false means the node is wholly
// outside one plane. With sign -1 it tests the least-inside corner, so true means the node is
// wholly inside the frustum.
bool NodeSeen(const ViewFrustum& f, const COctTreeNode& node, float sign)
{
    for (int p = 0; p < 6; ++p)
        if (!PointInside(f, p, Corner(f, p, node.Centre, node.HalfSize, sign)))
            return false;
    return true;
}

// Tallies the renders on one side of a candidate plane and the sum of their box volumes.
struct Tally {
    int Count;
    float Volume;
};

} // namespace

void COctTree::PushFront(COctTreeNode* node, CRender* render)
{
    // The render becomes the new head of the node's list; it must not already be in a list, which
    // is why Plot and Rebuild call Remove first.
    render->pTreeNode = node;
    render->pTreePrev = nullptr;
    render->pTreeNext = node->pFirstRender;
    if (node->pFirstRender)
        node->pFirstRender->pTreePrev = render;
    node->pFirstRender = render;
}

void COctTree::Remove(CRender* render)
{
    COctTreeNode* node = render->pTreeNode;
    if (!node)
        return;
    // A render with no predecessor is the head, so the node's head pointer moves on to the next
    // render.
    if (render->pTreePrev)
        render->pTreePrev->pTreeNext = render->pTreeNext;
    else
        node->pFirstRender = render->pTreeNext;
    if (render->pTreeNext)
        render->pTreeNext->pTreePrev = render->pTreePrev;
    render->pTreePrev = render->pTreeNext = nullptr;
    render->pTreeNode = nullptr;
}

void COctTree::ComputeBox(CRender* r)
{
    // Renders that are not placed in the tree keep a volume of zero and their current viewport.
    r->PlotViewport = r->Viewport;
    r->PlotVolume = 0.0f;
    if (r->Viewport != 0 || (r->Flags & CRender::FLAG_NEVER_CULLED) || !r->pPos)
        return;
    r->pPlotResource = r->pResource;
    r->PlotPos = *r->pPos;
    CMatrix placement;
    // Without a rotation the placement is pure translation, written into the fourth row as the
    // row-vector transforms below expect.
    if (r->pRot) {
        placement.SetEuler_XYZS(*r->pPos, *r->pRot);
    } else {
        placement.SetIdentity();
        placement.m12 = r->pPos->x;
        placement.m13 = r->pPos->y;
        placement.m14 = r->pPos->z;
    }
    CVector min, max;
    if (r->pResource && r->pResource->GetSize(min, max)) {
        // Starts at the largest float in each direction, so the first corner sets both bounds.
        r->PlotMin = CVector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
        r->PlotMax = CVector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
        for (int k = 0; k < 8; ++k) {
            // Bits 0, 1 and 2 of k choose the max or min on x, y and z, covering all eight corners
            // of the resource's box.
            CVector c((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z);
            const float* m = placement.m;
            // Multiplies the corner as a row vector with w = 1. The result is the world-aligned
            // box that encloses the rotated box.
            CVector t(c.x * m[0] + c.y * m[4] + c.z * m[8] + m[12], c.x * m[1] + c.y * m[5] + c.z * m[9] + m[13],
                      c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14]);
            for (int a = 0; a < 3; ++a) {
                Axis(r->PlotMin, a) = Axis(t, a) < Axis(r->PlotMin, a) ? Axis(t, a) : Axis(r->PlotMin, a);
                Axis(r->PlotMax, a) = Axis(t, a) > Axis(r->PlotMax, a) ? Axis(t, a) : Axis(r->PlotMax, a);
            }
        }
    } else {
        // Without resource bounds, falls back to a cube of CullRadius around the position. A
        // radius of 0 gives zero volume.
        const float radius = r->CullRadius;
        r->PlotMin = CVector(r->pPos->x - radius, r->pPos->y - radius, r->pPos->z - radius);
        r->PlotMax = CVector(r->pPos->x + radius, r->pPos->y + radius, r->pPos->z + radius);
    }
    r->PlotVolume = (r->PlotMax.x - r->PlotMin.x) * (r->PlotMax.y - r->PlotMin.y) * (r->PlotMax.z - r->PlotMin.z);
}

void COctTree::Insert(CRender* r)
{
    if (r->Viewport == 0 && !(r->Flags & CRender::FLAG_NEVER_CULLED) && r->pPos &&
        Inside(Root, r->PlotMin, r->PlotMax)) {
        COctTreeNode* node = &Root;
        // Descends only while the box fits entirely in one child. A box that straddles any split
        // stays at the deepest node that holds it whole.
        while (node->pChildren) {
            int child = ChildOf(*node, r->PlotMin, r->PlotMax);
            if (child < 0)
                break;
            node = &node->pChildren[child];
        }
        PushFront(node, r);
        return;
    }
    // The mask relies on kRenderViewports being a power of two, so viewport 33 lands in list 1.
    // Positioned viewport-0 renders that fall outside the root also land in list 0.
    PushFront(&Unsorted[r->Viewport & (kRenderViewports - 1)], r);
}

void COctTree::Plot(CRender* render)
{
    Remove(render);
    ComputeBox(render);
    Insert(render);
}

void COctTree::UnlinkAll(COctTreeNode* node)
{
    // Ends because each Remove replaces the head with the next render.
    while (node->pFirstRender)
        Remove(node->pFirstRender);
}

void COctTree::FreeChildren(COctTreeNode* node)
{
    if (!node->pChildren)
        return;
    for (int k = 0; k < 8; ++k) {
        // Children are emptied depth first before the array is deleted, so no render keeps a
        // pTreeNode into freed nodes.
        FreeChildren(&node->pChildren[k]);
        UnlinkAll(&node->pChildren[k]);
    }
    delete[] node->pChildren;
    node->pChildren = nullptr;
}

void COctTree::Uniform(COctTreeNode* node, int depth)
{
    node->Split = node->Centre;
    if (depth <= 0)
        return;
    node->pChildren = new COctTreeNode[8]();
    for (int k = 0; k < 8; ++k) {
        COctTreeNode& child = node->pChildren[k];
        child.HalfSize = CVector(node->HalfSize.x / 2, node->HalfSize.y / 2, node->HalfSize.z / 2);
        for (int a = 0; a < 3; ++a)
            Axis(child.Centre, a) = Axis(node->Centre, a) + ((k >> a) & 1 ? 1 : -1) * Axis(child.HalfSize, a);
        Uniform(&child, depth - 1);
    }
}

void COctTree::BuildUniform(const CVector& a, const CVector& b, int depth)
{
    // The root's own renders are unlinked as well, because they are not re-inserted here.
    UnlinkAll(&Root);
    FreeChildren(&Root);
    Root.Centre = CVector((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    Root.HalfSize = CVector((b.x - a.x) / 2, (b.y - a.y) / 2, (b.z - a.z) / 2);
    Uniform(&Root, depth);
}

void COctTree::Rebuild()
{
    UnlinkAll(&Root);
    FreeChildren(&Root);
    CVector lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f), hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    // Renders of other viewports are left in their lists as they stand.
    for (CRender* r = CRender::FirstRender.pListNext; r; r = r->pListNext) {
        if (r->Viewport != 0)
            continue;
        Remove(r);
        // A never-culled render has no box even when it has a position, so it cannot enter
        // the tree either way.
        if ((r->Flags & CRender::FLAG_NEVER_CULLED) || !r->pPos) {
            PushFront(&Unsorted[0], r);
            continue;
        }
        // Every positioned render starts in the root, so SplitNode can later hand renders down to
        // children.
        PushFront(&Root, r);
        ComputeBox(r);
        // Zero-volume boxes do not widen the bounds, but they are still tested against the root
        // below.
        if (r->PlotVolume > 0.0f)
            for (int a = 0; a < 3; ++a) {
                Axis(lo, a) = Axis(r->PlotMin, a) < Axis(lo, a) ? Axis(r->PlotMin, a) : Axis(lo, a);
                Axis(hi, a) = Axis(r->PlotMax, a) > Axis(hi, a) ? Axis(r->PlotMax, a) : Axis(hi, a);
            }
    }
    // When no render has a positive volume, lo stays above hi. The half sizes then come out
    // negative, so Inside rejects every render below and all of them go to Unsorted[0].
    Root.Centre = CVector((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    Root.HalfSize = CVector((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
    // Centre and half size are rounded: widen the half size until the bounds fit again, or
    // the renders that made the bounds would drop out of the tree and be drawn every frame.
    for (int a = 0; a < 3 && Axis(lo, a) <= Axis(hi, a); ++a)
        while (Axis(Root.Centre, a) + Axis(Root.HalfSize, a) < Axis(hi, a) ||
               Axis(Root.Centre, a) - Axis(Root.HalfSize, a) > Axis(lo, a))
            Axis(Root.HalfSize, a) = std::nextafter(Axis(Root.HalfSize, a), 3.4028235e38f);
    Root.Split = Root.Centre;
    // The next pointer is read first, because Remove clears pTreeNext.
    for (CRender* r = Root.pFirstRender; r;) {
        CRender* next = r->pTreeNext;
        if (!Inside(Root, r->PlotMin, r->PlotMax)) {
            Remove(r);
            PushFront(&Unsorted[0], r);
        }
        r = next;
    }
    // Forced 3 makes the root and the next two levels divide even when empty. Remaining 6 limits
    // the tree to six levels below the root.
    SplitNode(&Root, 3, 6);
}

// The cheapest plane on one axis: balanced counts and volumes on both sides, little
// straddling, and a small preference for planes near the centre.
float COctTree::ChooseSplit(COctTreeNode* node, int axis)
{
    const float centre = Axis(node->Centre, axis);
    // Candidates are tried at offsets 0, step, 2·step and so on, below 80% of the half size, on
    // both sides of the centre. With a half size of 10 the planes are centre ±0, ±2, ±4 and ±6.
    // With a half size of 0 the loop never runs and the centre is returned.
    const float range = 0.8f * Axis(node->HalfSize, axis);
    float step = 0.2f * Axis(node->HalfSize, axis);
    if (step < 0.25f)
        step = 0.25f;
    float best = 0.0f, bestCost = 0.0f;
    bool haveBest = false;
    for (float o = 0.0f; o < range; o += step) {
        for (float sign : {-1.0f, 1.0f}) {
            const float plane = centre + sign * o;
            Tally below{0, 0.0f}, above{0, 0.0f}, across{0, 0.0f};
            for (CRender* r = node->pFirstRender; r; r = r->pTreeNext) {
                int side = Side(r->PlotMin, r->PlotMax, plane, axis);
                Tally& t = side < 0 ? below : side > 0 ? above : across;
                ++t.Count;
                t.Volume += r->PlotVolume;
            }
            const float n = float(below.Count + above.Count + across.Count);
            const float v = below.Volume + above.Volume + across.Volume;
            // For example, with 6 renders below, 3 above and 1 across, the count term is (3 + 1) /
            // 10 = 0.4. The volume term is built the same way from volumes. The offset bias adds
            // at most 0.25.
            float cost = 0.25f * o / range;
            if (n > 0.0f)
                cost += (float(below.Count > above.Count ? below.Count - above.Count : above.Count - below.Count) +
                         float(across.Count)) /
                        n;
            if (v > 0.0f)
                cost += ((below.Volume > above.Volume ? below.Volume - above.Volume : above.Volume - below.Volume) +
                         across.Volume) /
                        v;
            // Only a strictly lower cost replaces the best, so ties keep the plane nearer the
            // centre. At offset 0, where both signs give the same plane, the first one is kept.
            if (!haveBest || cost < bestCost) {
                best = sign * o;
                bestCost = cost;
                haveBest = true;
            }
        }
    }
    return centre + best;
}

// Renders straddling a split stay in the node and are drawn whenever it is partly seen. Across an
// axis far shorter than the node's longest (the height of a flat world) nearly every plane cuts
// through a share of the renders, and dividing there would keep that share high in the tree at
// every level; such an axis is divided only where its plane parts the renders cleanly (layers
// one above the other), leaving at most one in eight straddling it. Otherwise its split lies on
// the node's far edge and the axis stays whole.
bool COctTree::PartsCleanly(const COctTreeNode* node, int axis)
{
    int count = 0, straddling = 0;
    for (const CRender* r = node->pFirstRender; r; r = r->pTreeNext) {
        ++count;
        straddling += Side(r->PlotMin, r->PlotMax, Axis(node->Split, axis), axis) == 0;
    }
    // For example, 2 straddling renders out of 16 pass (16 ≤ 16), while 3 out of 16 fail.
    return straddling * 8 <= count;
}

void COctTree::MakeChildren(COctTreeNode* node)
{
    // The value-initialised array gives each child null children and an empty render list.
    node->pChildren = new COctTreeNode[8]();
    for (int k = 0; k < 8; ++k) {
        COctTreeNode& child = node->pChildren[k];
        for (int a = 0; a < 3; ++a) {
            float lo = Axis(node->Centre, a) - Axis(node->HalfSize, a);
            float hi = Axis(node->Centre, a) + Axis(node->HalfSize, a);
            // Bit a of k puts the child on the high side of the split on axis a. The split need
            // not be the centre, so the children can differ in size.
            if ((k >> a) & 1)
                lo = Axis(node->Split, a);
            else
                hi = Axis(node->Split, a);
            Axis(child.Centre, a) = (lo + hi) / 2;
            Axis(child.HalfSize, a) = (hi - lo) / 2;
        }
        child.Split = child.Centre;
    }
}

void COctTree::SplitNode(COctTreeNode* node, int forced, int remaining)
{
    if (remaining <= 0)
        return;
    --forced;
    // Empty nodes and nodes under 1 unit on every axis split at their centre. Such a node divides
    // only while forced is still at least 0.
    if (!node->pFirstRender || (node->HalfSize.x < 1.0f && node->HalfSize.y < 1.0f && node->HalfSize.z < 1.0f)) {
        node->Split = node->Centre;
        if (forced < 0)
            return;
    } else {
        const float longest = std::fmax(node->HalfSize.x, std::fmax(node->HalfSize.y, node->HalfSize.z));
        for (int a = 0; a < 3; ++a) {
            Axis(node->Split, a) = ChooseSplit(node, a);
            // Moving the split to the far edge gives every contained render side −1 on that axis,
            // so they all go to the low children. The high children on that axis get zero size.
            if (Axis(node->HalfSize, a) * 4.0f < longest && !PartsCleanly(node, a))
                Axis(node->Split, a) = Axis(node->Centre, a) + Axis(node->HalfSize, a);
        }
    }
    MakeChildren(node);
    // The next pointer is kept before the render moves. Renders that straddle any split stay in
    // this node.
    for (CRender* r = node->pFirstRender; r;) {
        CRender* next = r->pTreeNext;
        int child = ChildOf(*node, r->PlotMin, r->PlotMax);
        if (child >= 0) {
            Remove(r);
            PushFront(&node->pChildren[child], r);
        }
        r = next;
    }
    for (int k = 0; k < 8; ++k)
        SplitNode(&node->pChildren[k], forced, remaining - 1);
}

void COctTree::EmptyAll()
{
    for (int v = 0; v < kRenderViewports; ++v)
        UnlinkAll(&Unsorted[v]);
    // The unsorted lists are emptied before the root; FreeChildren then unlinks every subdivided
    // node.
    UnlinkAll(&Root);
    FreeChildren(&Root);
}

CRender* COctTree::GetUnsorted(int viewport)
{
    // Out-of-range viewports give an empty list rather than an index out of bounds.
    return viewport >= 0 && viewport < kRenderViewports ? Unsorted[viewport].pFirstRender : nullptr;
}

void COctTree::BuildFrustum(int camera, float x0, float y0, float x1, float y1, ViewFrustum& f)
{
    // An unknown camera falls back to viewport 0's transform.
    const ViewportTransform* v = GetViewportTransform(camera);
    if (!v)
        v = GetViewportTransform(0);
    // The device's clip space: y up and depth 0..w.
    CMatrix projection = v->Projection;
    for (int row = 0; row < 4; ++row) {
        float* e = projection.m + 4 * row;
        // Negates the y column of each row, which flips clip y.
        e[1] = -e[1];
        e[2] = row < 2 ? e[2] / 2 : (e[2] + e[3]) / 2;
    }
    // Camera first, then projection, as row vectors are multiplied.
    f.Matrix.Multiply(v->Camera, projection);
    // The rectangle in clip units: x from left to right, y (up) from bottom to top.
    const float left = x0 / 320.0f - 1.0f, right = x1 / 320.0f - 1.0f;
    const float top = 1.0f - y0 / 240.0f, bottom = 1.0f - y1 / 240.0f;
    const float* m = f.Matrix.m;
    for (int p = 0; p < 6; ++p) {
        float* plane = f.Planes[p];
        for (int row = 0; row < 4; ++row) {
            // Under p × M, clip x is the sum of p[row] times m[4·row], so each plane's coefficient
            // for a component is read down a column.
            const float c0 = m[4 * row], c1 = m[4 * row + 1], c2 = m[4 * row + 2], c3 = m[4 * row + 3];
            // The planes, in order, keep x ≤ right·w, x ≥ left·w, y ≥ bottom·w, y ≤ top·w, z ≤ w
            // and z ≥ −w.
            const float values[6] = {right * c3 - c0, c0 - left * c3, c1 - bottom * c3,
                                     top * c3 - c1,   c3 - c2,        c3 + c2};
            plane[row] = values[p];
        }
        // With unit normals, n·p + d is a distance. A zero-length plane is left unscaled.
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 0.0f)
            for (float& e : f.Planes[p])
                e /= length;
        // A sign per component lets Corner pick the corner along or against the normal without
        // trying all eight.
        for (int a = 0; a < 3; ++a)
            f.Signs[p][a] = plane[a] >= 0.0f ? 1.0f : -1.0f;
    }
}

bool COctTree::BoxVisible(const ViewFrustum& f, const CVector& min, const CVector& max)
{
    const CVector centre((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
    const CVector half((max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2);
    // This test is conservative: a box is rejected only when it is wholly outside a single plane,
    // so some boxes that miss the frustum near its corners still pass.
    for (int p = 0; p < 6; ++p)
        if (!PointInside(f, p, Corner(f, p, centre, half, 1.0f)))
            return false;
    return true;
}

void COctTree::DrawAll(const COctTreeNode* node)
{
    // Draws this node's renders and all its descendants' renders without any test.
    for (CRender* r = node->pFirstRender; r; r = r->pTreeNext)
        r->Display();
    if (node->pChildren)
        for (int k = 0; k < 8; ++k)
            DrawAll(&node->pChildren[k]);
}

// A node the frustum reaches draws every render it holds, untested: the frame pays one plane test
// per node, never per render, and a render whose plotted box is smaller than what it draws (an
// effect reaching away from its anchor) is not lost while its node is in view.
void COctTree::DrawNode(const COctTreeNode* node, const ViewFrustum& f)
{
    // An empty leaf is skipped without any plane tests.
    if (!node->pFirstRender && !node->pChildren)
        return;
    if (!NodeSeen(f, *node, 1.0f))
        return;
    for (CRender* r = node->pFirstRender; r; r = r->pTreeNext)
        r->Display();
    if (!node->pChildren)
        return;
    // When the node is wholly inside, its whole subtree is drawn with no further tests.
    const bool whole = NodeSeen(f, *node, -1.0f);
    for (int k = 0; k < 8; ++k) {
        if (whole)
            DrawAll(&node->pChildren[k]);
        else
            DrawNode(&node->pChildren[k], f);
    }
}

void COctTree::CullAndDraw(int viewport, const ViewFrustum& f)
{
    if (viewport < 0 || viewport >= kRenderViewports)
        return;
    // Unsorted renders are always drawn. Only viewport 0 also has the tree.
    for (CRender* r = Unsorted[viewport].pFirstRender; r; r = r->pTreeNext)
        r->Display();
    if (viewport == 0)
        DrawNode(&Root, f);
}
