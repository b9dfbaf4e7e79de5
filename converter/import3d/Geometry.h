#pragma once
// The converter's geometry records shared by the LightWave reader and the mesh writers:
// vertices (with their chain of vertex frames), vertex lists with welding, polygons and the
// geometry of one mesh layer with its post-load pass.
#include "converter/import2d/CPixelFormat.h"
#include "converter/import3d/BlockPool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class CDatabase;
class CdbMesh;
class CZelWriter;

// A component that nothing has set: the float whose bits are 0x007FFFE1.
inline float UnsetValue()
{
    const unsigned int bits = 0x007FFFE1;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
bool IsUnset(float value);

class CVertex final {
public:
    // Inline with the pool's operator new: a mesh makes a vertex for every polygon corner.
    CVertex()
    {
        const float unset = UnsetValue();
        X = Y = Z = U = V = Red = Green = Blue = Alpha = NX = NY = NZ = unset;
    }
    // Copies the twelve floats and the frame chain.
    CVertex(const CVertex& other);
    CVertex& operator=(const CVertex&) = delete;
    ~CVertex();

    // From a pool of vertex-sized blocks (the class has no subclass to need another size).
    static void* operator new(size_t) { return BlockPool<CVertex>::Take(); }
    static void operator delete(void* vertex) { BlockPool<CVertex>::Give(vertex); }

    // Deep copies of source and its chain go at the end of this vertex's chain.
    void AppendFrames(const CVertex& source);
    // 1 plus the length of the chain.
    int FrameCount() const;
    bool SamePosition(const CVertex& other) const { return X == other.X && Y == other.Y && Z == other.Z; }
    // Position, UV and colour exactly equal and normals within about 18 degrees.
    bool SameVertex(const CVertex& other) const;
    void Print() const;

    float X, Y, Z;
    float U, V;
    float Red, Green, Blue, Alpha;
    float NX, NY, NZ;
    CVertex* pNextFrame = nullptr; // owned
};

// Vertices grouped by exact position: equal floats (0 and -0 included) share a group, whose
// members are listed in index order; a position that equals nothing, not even itself, is a group
// of its own. Flat arrays: a table of growable lists took an allocation per position.
class PositionGroups {
public:
    explicit PositionGroups(const std::vector<CVertex*>& verts);
    // The same groups, where pointOf[v] names a point that vertex v and every other vertex of
    // that point take their position from: only one vertex of each point is looked up.
    PositionGroups(const std::vector<CVertex*>& verts, const std::vector<int>& pointOf, int pointCount);

    // The vertices at the position of v (v itself included), in index order.
    const int* Begin(int v) const { return m_Members.data() + m_Start[m_Group[v]]; }
    const int* End(int v) const { return m_Members.data() + m_Start[m_Group[v] + 1]; }

private:
    // Group numbers by first vertex; same(v) gives a vertex already grouped that shares v's
    // position without a look-up, or -1.
    template <class Same> void Build(const std::vector<CVertex*>& verts, Same same);

    std::vector<int> m_Group;
    std::vector<int> m_Start;
    std::vector<int> m_Members;
};

class CVertList {
public:
    CVertList() = default;
    CVertList(const CVertList&) = delete;
    CVertList& operator=(const CVertList&) = delete;
    ~CVertList();

    // Welds equal vertices; map[i] is the new index of old vertex i.
    void Reduce(std::vector<int>& map, bool positionsOnly);
    // The same with the groups of the list's positions already made.
    void Reduce(std::vector<int>& map, bool positionsOnly, const PositionGroups& groups);
    void Clear();

    std::vector<CVertex*> Verts; // owned
};

// A polygon's corners, as vertex indices. Triangles and quads, nearly every polygon there is,
// are held in place and longer polygons on the heap: an allocation for every polygon of a large
// mesh cost about as much as reading it.
class CornerList {
public:
    CornerList() = default;
    CornerList(const CornerList& other) { Assign(other.begin(), other.end()); }
    CornerList& operator=(const CornerList& other)
    {
        if (this != &other)
            Assign(other.begin(), other.end());
        return *this;
    }
    CornerList& operator=(const std::vector<int>& corners)
    {
        Assign(corners.data(), corners.data() + corners.size());
        return *this;
    }
    ~CornerList() { delete[] m_Heap; }

    void reserve(size_t count) { Grow(count); }
    void push_back(int corner)
    {
        if (m_Size == m_Capacity)
            Grow(2 * static_cast<size_t>(m_Capacity));
        Data()[m_Size++] = corner;
    }
    size_t size() const { return m_Size; }
    int& operator[](size_t i) { return Data()[i]; }
    int operator[](size_t i) const { return Data()[i]; }
    int* begin() { return Data(); }
    int* end() { return Data() + m_Size; }
    const int* begin() const { return Data(); }
    const int* end() const { return Data() + m_Size; }

private:
    static const unsigned InPlace = 4;

    int* Data() { return m_Heap ? m_Heap : m_InPlace; }
    const int* Data() const { return m_Heap ? m_Heap : m_InPlace; }
    void Grow(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return;
        int* heap = new int[capacity];
        std::copy(begin(), end(), heap);
        delete[] m_Heap;
        m_Heap = heap;
        m_Capacity = static_cast<unsigned>(capacity);
    }
    void Assign(const int* from, const int* to)
    {
        m_Size = 0;
        Grow(static_cast<size_t>(to - from));
        std::copy(from, to, Data());
        m_Size = static_cast<unsigned>(to - from);
    }

    int m_InPlace[InPlace];
    int* m_Heap = nullptr;
    unsigned m_Size = 0;
    unsigned m_Capacity = InPlace;
};

class CPoly {
public:
    virtual ~CPoly() = default;
    void Print() const; // needs the owning geometry's vertices
    void Remap(const std::vector<int>& map);

    float Normal[3] = {0.0f, 0.0f, 0.0f};
    CornerList Verts;
    std::string Surface;
    int Material = -1;
};

class CGeometry {
public:
    CGeometry(CdbMesh* mesh, const char* name);
    virtual ~CGeometry();
    CGeometry(const CGeometry&) = delete;
    CGeometry& operator=(const CGeometry&) = delete;

    // Renames to "base_name", computes normals, welds and sorts polygons by side count.
    virtual void PostLoad(const char* baseName);
    // Fatal when the counts differ; vertex i of frame joins the chain of vertex i.
    void AddVertexFrame(CGeometry& frame);
    // Builds the collision element from this (post-loaded) layer.
    void CalculateCollision(unsigned long type);

    // The same with the groups of the layer's positions already made.
    void PostLoad(const char* baseName, const PositionGroups& groups);
    void CalcNormals(const char* meshLabel);
    void CalcNormals(const char* meshLabel, const PositionGroups& groups);
    bool IsShadow() const { return CFormatSpecifier::Value(Format.Shadow); }
    void PrintPoly(int index) const;

    std::string Name;
    CdbMesh* Mesh;
    CDatabase* Database;
    CFormatSpecifier Format;
    CVertList Verts;
    std::vector<CPoly*> Polys; // owned
    float Pivot[3] = {0.0f, 0.0f, 0.0f};
    float LodDistance = 0.0f;
    unsigned long Magic = 0x7B4097CE;
};

// Switches of the Diagnostic command that the normals pass reads.
extern bool g_NormalDiagnostics;
extern bool g_NormalSmoothing;
