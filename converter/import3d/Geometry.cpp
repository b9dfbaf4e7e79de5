/*
 * Reads and post-processes the geometry of mesh layers. Each vertex owns a chain of per-frame
 * copies. PositionGroups buckets vertex indices by exact position. CGeometry::PostLoad uses one
 * set of those groups twice: first to compute face normals and smooth them across shared
 * positions, then to weld equal vertices and remap polygon corners. Because the groups index the
 * unwelded list, normals must be computed before Reduce replaces the vertices. After welding, the
 * polygons are stably sorted by corner count.
 */
#include "converter/import3d/Geometry.h"

#include "converter/core/CDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import3d/BlockPool.h"
#include "converter/import3d/CMaterial.h"
#include "converter/import3d/CdbMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

// Read once per polygon and per vertex, so a change affects only layers whose normals are computed
// afterwards.
bool g_NormalDiagnostics = false;
bool g_NormalSmoothing = true;

bool IsUnset(float value)
{
    unsigned int bits;
    // Compares the raw bits with the pattern UnsetValue stores; memcpy reads them without breaking
    // aliasing rules.
    memcpy(&bits, &value, sizeof bits);
    return bits == 0x007FFFE1;
}

CVertex::CVertex(const CVertex& other)
    : X(other.X), Y(other.Y), Z(other.Z), U(other.U), V(other.V), Red(other.Red), Green(other.Green), Blue(other.Blue),
      Alpha(other.Alpha), NX(other.NX), NY(other.NY), NZ(other.NZ)
{
    // The copy's pNextFrame starts null from its member initializer, so AppendFrames builds a new
    // deep chain instead of sharing the source's frames; sharing would make both vertices delete
    // the same chain.
    if (other.pNextFrame)
        AppendFrames(*other.pNextFrame);
}

CVertex::~CVertex()
{
    // The chain is deleted iteratively: frame chains may be long.
    CVertex* frame = pNextFrame;
    while (frame) {
        CVertex* next = frame->pNextFrame;
        // Detaching before delete stops the frame's own destructor from walking the rest of the
        // chain, which this loop frees; otherwise every later frame would be deleted twice and the
        // recursion would go as deep as the chain.
        frame->pNextFrame = nullptr;
        delete frame;
        frame = next;
    }
}

void CVertex::AppendFrames(const CVertex& source)
{
    // Walks to the current end first, so repeated calls stack frames in call order: a vertex with
    // one frame plus a source with two chained frames gives a chain of four.
    CVertex* tail = this;
    while (tail->pNextFrame)
        tail = tail->pNextFrame;
    // Copies source itself and then every frame after it, field by field because copy assignment
    // is deleted; each copy's pNextFrame stays null until the next copy is linked.
    for (const CVertex* from = &source; from; from = from->pNextFrame) {
        CVertex* copy = new CVertex();
        copy->X = from->X, copy->Y = from->Y, copy->Z = from->Z, copy->U = from->U, copy->V = from->V;
        copy->Red = from->Red, copy->Green = from->Green, copy->Blue = from->Blue, copy->Alpha = from->Alpha;
        copy->NX = from->NX, copy->NY = from->NY, copy->NZ = from->NZ;
        tail->pNextFrame = copy;
        tail = copy;
    }
}

int CVertex::FrameCount() const
{
    int count = 1;
    for (const CVertex* frame = pNextFrame; frame; frame = frame->pNextFrame)
        ++count;
    return count;
}

bool CVertex::SameVertex(const CVertex& other) const
{
    // Only the normal test has a tolerance; every other field must compare equal under float ==,
    // so 0 and -0 count as the same.
    return SamePosition(other) && U == other.U && V == other.V && Red == other.Red && Green == other.Green &&
           Blue == other.Blue && Alpha == other.Alpha && NX * other.NX + NY * other.NY + NZ * other.NZ > 0.95f;
}

void CVertex::Print() const
{
    VerbosePrintf(3, "  Position: %g,%g,%g\n  Normal: %g,%g,%g\n  UV: %g,%g\n  RGBA: %g,%g,%g,%g\n", X, Y, Z, NX, NY,
                  NZ, U, V, Red, Green, Blue, Alpha);
}

CVertList::~CVertList() { Clear(); }

void CVertList::Clear()
{
    // Deleting a vertex also frees its frame chain and returns its block to the vertex pool.
    for (CVertex* v : Verts)
        delete v;
    Verts.clear();
}

namespace {

size_t PositionHash(float x, float y, float z)
{
    auto bits = [](float f) {
        unsigned int b;
        // -0 compares equal to 0 but has different bits; turning it into +0 gives both the same
        // hash, which grouping needs because slots match by float ==.
        f = f == 0.0f ? 0.0f : f;
        memcpy(&b, &f, sizeof b);
        return static_cast<size_t>(b);
    };
    // Whole-number coordinates leave the low bits alike: they are mixed into all bits, since the
    // table takes the low ones.
    unsigned int h = static_cast<unsigned int>(bits(x) * 73856093u ^ bits(y) * 19349663u ^ bits(z) * 83492791u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

// The table holds each position beside its group, so a probe reads one slot rather than the
// vertex behind it; it grows with the distinct positions, not with the vertices.
template <class Same> void PositionGroups::Build(const std::vector<CVertex*>& verts, Same same)
{
    // m_Group[i] becomes the group number of vertex i; groups are numbered in the order their
    // first vertex is seen.
    m_Group.resize(verts.size());
    struct Slot {
        float X, Y, Z;
        int Group;
    };
    // Open addressing with linear probing over a power-of-two table of mask+1 slots; a Group of -1
    // marks an empty slot.
    size_t mask = 1023;
    std::vector<Slot> table(mask + 1, Slot{0.0f, 0.0f, 0.0f, -1});
    std::vector<int> count;
    auto place = [&](float x, float y, float z) -> Slot& {
        size_t at = PositionHash(x, y, z) & mask;
        // Probing stops at an empty slot or at one holding exactly this position; the table never
        // fills because it grows past half load.
        while (table[at].Group >= 0 && !(table[at].X == x && table[at].Y == y && table[at].Z == z))
            at = (at + 1) & mask;
        return table[at];
    };
    for (size_t i = 0; i < verts.size(); ++i) {
        const CVertex& v = *verts[i];
        // A NaN coordinate never compares equal, even to itself, so such a vertex could never be
        // found again; it gets a one-member group and stays out of the table.
        if (!(v.X == v.X && v.Y == v.Y && v.Z == v.Z)) {
            m_Group[i] = static_cast<int>(count.size());
            count.push_back(1);
            continue;
        }
        // A hint names an earlier vertex whose group is already set, so this vertex skips hashing
        // altogether.
        const int known = same(i);
        if (known >= 0) {
            m_Group[i] = m_Group[known];
            ++count[m_Group[i]];
            continue;
        }
        Slot& slot = place(v.X, v.Y, v.Z);
        if (slot.Group >= 0) {
            m_Group[i] = slot.Group;
            ++count[slot.Group];
            continue;
        }
        m_Group[i] = static_cast<int>(count.size());
        slot = Slot{v.X, v.Y, v.Z, m_Group[i]};
        count.push_back(1);
        // Keeps the load at half or less. With mask 1023, the 512th group gives 1024 > 1023, and
        // the table doubles to 2048 slots with mask 2047.
        if (count.size() * 2 > mask) {
            std::vector<Slot> old(2 * (mask + 1), Slot{0.0f, 0.0f, 0.0f, -1});
            old.swap(table);
            // The mask changes before reinserting, and place reads table by reference, so the old
            // slots are rehashed into the new, swapped-in table.
            mask = 2 * mask + 1;
            for (const Slot& moved : old)
                if (moved.Group >= 0)
                    place(moved.X, moved.Y, moved.Z) = moved;
        }
    }
    // Counting sort: group g occupies m_Members from m_Start[g] to m_Start[g+1]. Group sizes 2, 1
    // and 3 give starts 0, 2, 3 and 6.
    m_Start.assign(count.size() + 1, 0);
    for (size_t g = 0; g < count.size(); ++g)
        m_Start[g + 1] = m_Start[g] + count[g];
    m_Members.resize(verts.size());
    std::vector<int> fill(m_Start.begin(), m_Start.end() - 1);
    // Vertices are placed in increasing index order, so each group's members stay sorted, which
    // Reduce relies on when it skips indices at or below its own.
    for (size_t i = 0; i < verts.size(); ++i)
        m_Members[fill[m_Group[i]]++] = static_cast<int>(i);
}

PositionGroups::PositionGroups(const std::vector<CVertex*>& verts)
{
    // No hints: every vertex with a comparable position is looked up in the table.
    Build(verts, [](size_t) { return -1; });
}

PositionGroups::PositionGroups(const std::vector<CVertex*>& verts, const std::vector<int>& pointOf, int pointCount)
{
    // The first vertex of each point with a position that equals itself; the others follow it.
    std::vector<int> first(static_cast<size_t>(pointCount), -1);
    Build(verts, [&](size_t v) {
        // Records the first vertex of each point that reaches this call; NaN positions return
        // before same() is asked, so they never become the recorded vertex.
        int& seen = first[static_cast<size_t>(pointOf[v])];
        if (seen < 0)
            seen = static_cast<int>(v);
        // The recorded vertex returns -1 and is hashed; the point's later vertices return it and
        // copy its group without a look-up.
        return seen == static_cast<int>(v) ? -1 : seen;
    });
}

// Builds fresh groups from the current list; callers that already hold groups for these vertices
// use the overload below.
void CVertList::Reduce(std::vector<int>& map, bool positionsOnly) { Reduce(map, positionsOnly, PositionGroups(Verts)); }

// Only vertices at exactly the same position can match, so each vertex is compared with the
// later vertices of its position's group: the same matches as comparing with every later one.
void CVertList::Reduce(std::vector<int>& map, bool positionsOnly, const PositionGroups& groups)
{
    VerbosePrintf(4, "\n");
    const size_t count = Verts.size();
    // -1 marks a vertex that has been neither kept nor welded; by the end, every entry is set.
    map.assign(count, -1);
    std::vector<CVertex*> kept;
    const bool log = VerboseLevel >= 4;
    for (size_t i = 0; i < count; ++i) {
        // Already welded into an earlier kept vertex, so it is neither kept nor compared.
        if (map[i] != -1)
            continue;
        if (log)
            VerbosePrintf(4, "\nReducing vert #%d ->", static_cast<int>(i));
        const int index = static_cast<int>(kept.size());
        // The first unwelded vertex of a match is the one kept, and its new index is the number
        // kept so far.
        kept.push_back(Verts[i]);
        map[i] = index;
        const CVertex& vertex = *Verts[i];
        for (const int *same = groups.Begin(static_cast<int>(i)), *end = groups.End(static_cast<int>(i)); same != end;
             ++same) {
            const int j = *same;
            // Members are in index order, and the earlier ones have already been handled as the
            // outer vertex.
            if (j <= static_cast<int>(i))
                continue;
            // Shadow layers weld by position alone; other layers also need equal UV and colour and
            // close normals.
            if (positionsOnly ? vertex.SamePosition(*Verts[j]) : vertex.SameVertex(*Verts[j])) {
                map[j] = index;
                if (log)
                    VerbosePrintf(4, " %d", j);
            }
        }
    }
    // Vertices welded away are deleted; the kept ones move over with their frame chains.
    std::vector<char> isKept(count, 0);
    // Finds the vertex actually stored under its new index. For example, old A, B, A' with A'
    // welded to A gives map 0, 1, 0 and kept A, B, so only A' is deleted.
    for (size_t i = 0; i < count; ++i)
        if (map[i] >= 0 && kept[map[i]] == Verts[i])
            isKept[i] = 1;
    for (size_t i = 0; i < count; ++i)
        if (!isKept[i])
            delete Verts[i];
    // The list now holds only the kept vertices, in their old order; map translates the polygon
    // corners.
    Verts.swap(kept);
    VerbosePrintf(3, "\nVert reduction: %d to %d\n", static_cast<int>(count), static_cast<int>(Verts.size()));
}

void CPoly::Remap(const std::vector<int>& map)
{
    // map must cover every old index; corners that pointed at welded vertices now share the kept
    // index.
    for (int& index : Verts)
        index = map[index];
}

CGeometry::CGeometry(CdbMesh* mesh, const char* name)
    : Name(name), Mesh(mesh), Database(mesh ? mesh->GetDatabase() : nullptr)
{
    // Without a mesh there is no database, and Format keeps its default.
    if (Database)
        Format = Database->CurrentFormat;
}

CGeometry::~CGeometry()
{
    for (CPoly* poly : Polys)
        delete poly;
}

void CGeometry::PrintPoly(int index) const
{
    const CPoly& poly = *Polys[index];
    VerbosePrintf(1, "Polygon, face normal is %g,%g,%g:\n", poly.Normal[0], poly.Normal[1], poly.Normal[2]);
    for (int v : poly.Verts)
        VerbosePrintf(1, "\tX = %g  Y = %g  Z = %g\n", Verts.Verts[v]->X, Verts.Verts[v]->Y, Verts.Verts[v]->Z);
}

void CGeometry::PostLoad(const char* baseName)
{
    // The groups are built once and shared by the normals pass and the weld.
    const PositionGroups groups(Verts.Verts);
    PostLoad(baseName, groups);
}

void CGeometry::PostLoad(const char* baseName, const PositionGroups& groups)
{
    VerbosePrintf(3, "CGeometry::PostLoad() - %s, basename: %s\n", Name.c_str(), baseName);
    // For example, a layer named Top with base name Car becomes Car_Top.
    Name = std::string(baseName) + "_" + Name;
    // Normals and welding look at the same positions, which neither moves.
    CalcNormals(baseName, groups);
    std::vector<int> map;
    // Must follow CalcNormals: the groups index this unwelded list, and SameVertex compares the
    // normals just computed.
    Verts.Reduce(map, IsShadow(), groups);
    // Polygons keep their old indices until they are remapped here.
    for (CPoly* poly : Polys)
        poly->Remap(map);
    // stable_sort keeps the file order among polygons with the same number of sides.
    auto fewerSides = [](const CPoly* a, const CPoly* b) { return a->Verts.size() < b->Verts.size(); };
    // Most layers are all triangles or already in order, which a sort would only copy about.
    if (!std::is_sorted(Polys.begin(), Polys.end(), fewerSides))
        std::stable_sort(Polys.begin(), Polys.end(), fewerSides);
}

void CGeometry::AddVertexFrame(CGeometry& frame)
{
    // Frames are matched by index, so both layers must list their vertices in the same order.
    if (frame.Verts.Verts.size() != Verts.Verts.size())
        vbail("\nError:\nAdding vertex frame %s and vertlist sizes were different!\n", frame.Name.c_str());
    // Vertex i gets a deep copy of frame vertex i together with any frames already chained to it.
    for (size_t i = 0; i < Verts.Verts.size(); ++i)
        Verts.Verts[i]->AppendFrames(*frame.Verts.Verts[i]);
}

namespace {

struct Vec3 {
    float X, Y, Z;
};
Vec3 Sub(const CVertex& a, const CVertex& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
float Length(const Vec3& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

void WarnNormal(const CGeometry& geometry, int index)
{
    const CPoly& poly = *geometry.Polys[index];
    VerbosePrintf(1, "\nWarning: How do you expect me to calc the normal on this?\n");
    VerbosePrintf(1, "\t%s\n\tPolygon #%d, %d sides\n", geometry.Name.c_str(), index,
                  static_cast<int>(poly.Verts.size()));
    for (int v : poly.Verts) {
        const CVertex& p = *geometry.Verts.Verts[v];
        VerbosePrintf(1, "\tX = %g  Y = %g  Z = %g\n", p.X, p.Y, p.Z);
    }
}

Vec3 FaceNormal(const CGeometry& geometry, int index)
{
    const CPoly& poly = *geometry.Polys[index];
    const std::vector<CVertex*>& v = geometry.Verts.Verts;
    const size_t sides = poly.Verts.size();
    Vec3 n = {0.0f, 0.0f, 0.0f};
    // Triangle: (v0-v1)x(v0-v2). For (0,0,0), (1,0,0), (0,1,0) this is (-1,0,0)x(0,-1,0) =
    // (0,0,1).
    if (sides == 3) {
        n = Cross(Sub(*v[poly.Verts[0]], *v[poly.Verts[1]]), Sub(*v[poly.Verts[0]], *v[poly.Verts[2]]));
    } else {
        // Longer polygons sum the unit normal at each corner, so a non-planar polygon gets an
        // averaged direction.
        for (size_t c = 0; c < sides; ++c) {
            const CVertex& cur = *v[poly.Verts[c]];
            const CVertex& next = *v[poly.Verts[(c + 1) % sides]];
            const CVertex& prev = *v[poly.Verts[(c + sides - 1) % sides]];
            const Vec3 part = Cross(Sub(cur, next), Sub(cur, prev));
            const float length = Length(part);
            // A corner whose edges are parallel or of zero length adds (1,1,1) and is reported,
            // rather than being skipped.
            Vec3 add = {1.0f, 1.0f, 1.0f};
            if (length != 0.0f)
                add = {part.X / length, part.Y / length, part.Z / length};
            else
                WarnNormal(geometry, static_cast<int>(index));
            if (g_NormalDiagnostics) {
                VerbosePrintf(2, "Vert Pos: %g,%g,%g <-- %g,%g,%g --> %g,%g,%g\n", prev.X, prev.Y, prev.Z, cur.X, cur.Y,
                              cur.Z, next.X, next.Y, next.Z);
                VerbosePrintf(2, "Partial Face Normal: %g,%g,%g\n", add.X, add.Y, add.Z);
            }
            n = {n.X + add.X, n.Y + add.Y, n.Z + add.Z};
        }
    }
    const float length = Length(n);
    // Polygons with fewer than three corners, or whose corners cancel out, end here; the fallback
    // (1,1,1) is not unit length.
    if (length == 0.0f) {
        WarnNormal(geometry, index);
        return {1.0f, 1.0f, 1.0f};
    }
    return {n.X / length, n.Y / length, n.Z / length};
}

} // namespace

void CGeometry::CalcNormals(const char* meshLabel) { CalcNormals(meshLabel, PositionGroups(Verts.Verts)); }

void CGeometry::CalcNormals(const char* meshLabel, const PositionGroups& groups)
{
    std::vector<CVertex*>& verts = Verts.Verts;
    // remembered[v] is the last polygon that uses vertex v; -1 means no polygon uses it.
    std::vector<int> remembered(verts.size(), -1);
    for (size_t p = 0; p < Polys.size(); ++p) {
        CPoly& poly = *Polys[p];
        if (g_NormalDiagnostics)
            VerbosePrintf(2, "\nPolygon #%d, %d sides:\n", static_cast<int>(p), static_cast<int>(poly.Verts.size()));
        const Vec3 n = FaceNormal(*this, static_cast<int>(p));
        if (g_NormalDiagnostics)
            VerbosePrintf(2, "Resultant Face Normal: %g,%g,%g\n", n.X, n.Y, n.Z);
        poly.Normal[0] = n.X, poly.Normal[1] = n.Y, poly.Normal[2] = n.Z;
        for (int v : poly.Verts) {
            // A vertex shared by several polygons keeps the flat normal of the last one.
            verts[v]->NX = n.X, verts[v]->NY = n.Y, verts[v]->NZ = n.Z;
            remembered[v] = static_cast<int>(p);
        }
    }
    if (!g_NormalSmoothing)
        return;
    // Threshold per surface name. A missing mesh or material gives 0, so faces up to 90 degrees
    // apart are smoothed.
    std::unordered_map<std::string, float> thresholds;
    const std::string* lastSurface = nullptr;
    float threshold = 0.0f;
    for (size_t p = 0; p < Polys.size(); ++p) {
        const CPoly& poly = *Polys[p];
        // Neighbouring polygons mostly share a surface: its name is hashed only when it changes.
        if (!lastSurface || poly.Surface != *lastSurface) {
            auto known = thresholds.find(poly.Surface);
            if (known == thresholds.end()) {
                const CMaterial* material = Mesh ? Mesh->FindMaterial(poly.Surface.c_str()) : nullptr;
                known = thresholds.emplace(poly.Surface, material ? material->SmoothingThreshold : 0.0f).first;
            }
            threshold = known->second;
            lastSurface = &poly.Surface;
        }
        // The sums are kept in locals, in the same order: written through the vertex, every
        // step was stored and loaded again, as the compiler cannot tell the floats apart.
        const float px = poly.Normal[0], py = poly.Normal[1], pz = poly.Normal[2];
        for (size_t c = 0; c < poly.Verts.size(); ++c) {
            const int v = poly.Verts[c];
            CVertex& vertex = *verts[v];
            // Starts from the vertex's current normal: its face normal, or an earlier sum if
            // another polygon already visited this vertex index.
            float nx = vertex.NX, ny = vertex.NY, nz = vertex.NZ;
            for (const int *same = groups.Begin(v), *end = groups.End(v); same != end; ++same) {
                const int w = *same;
                // Skips the vertex itself and any vertex no polygon uses.
                if (w == v || remembered[w] < 0)
                    continue;
                // Neighbours add their polygon's stored face normal, not their possibly smoothed
                // vertex normal, so the order of visits does not change what is added.
                const float* other = Polys[remembered[w]]->Normal;
                const float dot = other[0] * px + other[1] * py + other[2] * pz;
                // With threshold 0.5, a neighbour face at 60 degrees (dot 0.5) is added; one at 90
                // degrees (dot 0) is not.
                if (dot >= threshold)
                    nx += other[0], ny += other[1], nz += other[2];
            }
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Opposite normals can cancel to zero; the zero vector is stored as it is, and the
            // corner is reported.
            if (length == 0.0f) {
                vertex.NX = nx, vertex.NY = ny, vertex.NZ = nz;
                VerbosePrintf(1, "\nBad normal calc during smoothing pass.\n%s %s, Poly #%d Vert #%d\n", meshLabel,
                              Name.c_str(), static_cast<int>(p), static_cast<int>(c));
                continue;
            }
            vertex.NX = nx / length, vertex.NY = ny / length, vertex.NZ = nz / length;
        }
    }
}
