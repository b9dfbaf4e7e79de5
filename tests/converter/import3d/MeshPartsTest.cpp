// The pieces of the mesh import on their own: the triangle strip builder on small lists worked
// out by hand and against a decoding oracle, the axis conversion, welding, polygon order and
// normals.
#include "FatalTest.h"

#include "converter/import3d/CAxisFormat.h"
#include "converter/import3d/CTriStripper.h"
#include "converter/import3d/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace {

typedef std::vector<int> Ints;

CTriStripper Strip(int vertices, const Ints& triangles, int cache = 25, bool join = true)
{
    CTriStripper stripper(vertices, triangles);
    EXPECT_TRUE(stripper.Build(cache, join, 32768));
    return stripper;
}

// A triangle with its smallest corner first, winding kept.
Ints Oriented(int a, int b, int c)
{
    Ints t = {a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Decodes a joined strip into its triangles (in input vertex numbers), skipping the
// degenerate ones that join strips.
std::map<Ints, int> Decode(const CTriStripper& stripper)
{
    std::map<Ints, int> out;
    const Ints& s = stripper.Indices();
    const Ints& old = stripper.NewToOld();
    for (size_t k = 0; k + 2 < s.size(); ++k) {
        int a = old[s[k]], b = old[s[k + 1]], c = old[s[k + 2]];
        if (a == b || b == c || a == c)
            continue;
        if (k % 2)
            std::swap(a, b);
        ++out[Oriented(a, b, c)];
    }
    return out;
}

// One triangle, two sharing an edge, two apart (joined by repeated indices, or split by -1 when
// joins are off), a vertex no triangle uses (it gets no number) and an empty list.
TEST(TriStripper, SmallListsStripJoinAndNumberTheirVertices)
{
    CTriStripper one = Strip(3, {0, 1, 2});
    EXPECT_EQ(one.Indices(), (Ints{0, 1, 2}));
    EXPECT_EQ(Ints(one.NewToOld().begin(), one.NewToOld().begin() + 3), (Ints{0, 1, 2}));

    CTriStripper shared = Strip(4, {0, 1, 2, 2, 1, 3});
    EXPECT_EQ(shared.Indices().size(), 4u);

    CTriStripper apart = Strip(6, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(apart.Indices(), (Ints{0, 1, 2, 2, 2, 3, 3, 4, 5}));

    // Vertex 3 is used by no triangle: it gets no number.
    CTriStripper unused = Strip(5, {0, 1, 2, 4, 2, 1});
    const Ints& order = unused.NewToOld();
    EXPECT_EQ(std::count(order.begin(), order.end(), 3), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), -1), 2);

    CTriStripper none(3, {});
    EXPECT_FALSE(none.Build(25, true, 32768));
    EXPECT_TRUE(none.Indices().empty());

    CTriStripper unjoined = Strip(6, {0, 1, 2, 3, 4, 5}, 25, false);
    EXPECT_EQ(unjoined.Indices(), (Ints{0, 1, 2, -1, 3, 4, 5}));
}

// Grids with holes and random winding flips, strips decoded for every cache size the writers
// use: each source triangle comes out exactly once, with its winding.
TEST(TriStripper, DecodedStripsGiveBackEveryTriangleWithItsWinding)
{
    std::mt19937 random(122);
    for (int round = 0; round < 12; ++round) {
        const int side = 3 + round * 2;
        Ints triangles;
        std::map<Ints, int> expected;
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i) {
                if (random() % 7 == 0)
                    continue;
                const int a = j * (side + 1) + i, b = a + 1, c = a + side + 1, d = c + 1;
                Ints quad[2] = {{a, c, b}, {b, c, d}};
                for (Ints t : quad) {
                    if (random() % 11 == 0)
                        std::swap(t[1], t[2]);
                    triangles.insert(triangles.end(), t.begin(), t.end());
                    ++expected[Oriented(t[0], t[1], t[2])];
                }
            }
        }
        for (int cache : {25, 13, 0}) {
            SCOPED_TRACE("side " + std::to_string(side) + " cache " + std::to_string(cache));
            const CTriStripper stripper = Strip((side + 1) * (side + 1), triangles, cache);
            EXPECT_EQ(Decode(stripper), expected);
        }
    }
}

// The builder's choices made the plain way: every candidate of every free triangle grown again in
// each pass, a linear scan of the open edges, a first-in first-out cache copied for each score.
// Only the strips before joining are made here; joining follows them.
Ints PlainStrips(const Ints& input, int cacheSize, int maxLength)
{
    const int count = static_cast<int>(input.size() / 3);
    struct Edge {
        int Start, Neighbour = -1, NeighbourEdge = -1;
    };
    std::vector<std::array<Edge, 3>> edges(count);
    std::vector<std::array<int, 3>> open; // a, b, edge number
    for (int t = 0; t < count; ++t)
        for (int i = 0; i < 3; ++i) {
            const int a = input[3 * t + i], b = input[3 * t + (i + 1) % 3];
            edges[t][i].Start = a;
            auto found = std::find_if(open.begin(), open.end(),
                                      [&](const std::array<int, 3>& e) { return e[0] == b && e[1] == a; });
            if (found == open.end()) {
                open.push_back({a, b, 3 * t + i});
                continue;
            }
            const int other = (*found)[2] / 3, otherEdge = (*found)[2] % 3;
            edges[t][i].Neighbour = other, edges[t][i].NeighbourEdge = otherEdge;
            edges[other][otherEdge].Neighbour = t, edges[other][otherEdge].NeighbourEdge = i;
        }
    std::vector<char> done(count, 0), taken;
    Ints output, strip, triangles;
    std::deque<int> trial;
    auto feed = [&](std::deque<int>& cache, int v) {
        if (std::find(cache.begin(), cache.end(), v) != cache.end())
            return true;
        cache.push_front(v);
        if (static_cast<int>(cache.size()) > cacheSize)
            cache.pop_back();
        return false;
    };
    for (;;) {
        std::deque<int> cache;
        for (int v : output)
            if (v >= 0)
                feed(cache, v);
        Ints best, bestTriangles;
        float bestScore = 0.0f;
        for (int t = 0; t < count; ++t)
            for (int e = 0; e < 3 && !done[t]; ++e) {
                taken.assign(done.begin(), done.end());
                strip.assign({edges[t][e].Start, edges[t][(e + 1) % 3].Start, edges[t][(e + 2) % 3].Start});
                triangles.assign(1, t);
                taken[t] = 1;
                int current = t, cross = (e + 1) % 3;
                for (bool before = true; static_cast<int>(strip.size()) < maxLength; before = !before) {
                    const Edge& edge = edges[current][cross];
                    if (edge.Neighbour < 0 || taken[edge.Neighbour])
                        break;
                    current = edge.Neighbour;
                    taken[current] = 1;
                    triangles.push_back(current);
                    strip.push_back(edges[current][(edge.NeighbourEdge + 2) % 3].Start);
                    cross = (edge.NeighbourEdge + (before ? 2 : 1)) % 3;
                }
                trial.assign(cache.begin(), cache.end());
                int hits = 0;
                for (int v : strip)
                    hits += feed(trial, v);
                const float score = static_cast<float>(hits) / static_cast<float>(strip.size());
                if (score >= bestScore && strip.size() > best.size())
                    best = strip, bestTriangles = triangles, bestScore = score;
            }
        if (best.empty())
            return output;
        output.insert(output.end(), best.begin(), best.end());
        output.push_back(-1);
        for (int t : bestTriangles)
            done[t] = 1;
    }
}

// The builder passes over candidates that cannot win and keeps none of their strips; it must
// still choose what growing and scoring every candidate in every pass chooses. Patches with holes,
// closed bands, fans and edges shared by three triangles, with short strip limits among them.
TEST(TriStripper, ChoosesTheStripsThatGrowingEveryCandidateChooses)
{
    std::mt19937 random(52);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        Ints triangles;
        int vertices = 0;
        if (round % 3 == 0) {
            const int w = 2 + pick(12), h = 2 + pick(12);
            vertices = (w + 1) * (h + 1);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const int a = j * (w + 1) + i, b = a + 1, c = a + w + 1, d = c + 1;
                    if (pick(8) == 0)
                        continue;
                    if (pick(2))
                        triangles.insert(triangles.end(), {a, c, b, b, c, d});
                    else
                        triangles.insert(triangles.end(), {a, c, d, a, d, b});
                }
        } else if (round % 3 == 1) {
            const int w = 3 + pick(10), h = 1 + pick(6);
            vertices = w * (h + 1);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const int a = j * w + i, b = j * w + (i + 1) % w;
                    triangles.insert(triangles.end(), {a, a + w, b, b, a + w, b + w});
                }
        } else {
            vertices = 3 + pick(12);
            for (int n = 1 + pick(40); n > 0; --n)
                triangles.insert(triangles.end(), {pick(vertices), pick(vertices), pick(vertices)});
        }
        const int cache = round % 5 == 0 ? pick(30) : 25;
        const int limit = round % 4 == 0 ? 3 + pick(8) : 32768;
        CTriStripper stripper(vertices, triangles);
        if (triangles.empty())
            continue;
        ASSERT_TRUE(stripper.Build(cache, false, limit));
        // Unjoined, the builder gives its chosen strips renumbered in order of first use.
        Ints expected = PlainStrips(triangles, cache, limit), numbers(vertices, -1);
        expected.pop_back();
        int next = 0;
        for (int& v : expected)
            if (v >= 0)
                v = numbers[v] < 0 ? (numbers[v] = next++) : numbers[v];
        ASSERT_EQ(stripper.Indices(), expected) << "round " << round;
    }
}

TEST(AxisFormat, LightWavePointsConvertToTheDatabaseAxes)
{
    const CAxisFormat database("East,South,Up", 1, "XYZ");
    float v[3] = {1.0f, 2.0f, 3.0f};
    database.Convert(CAxisFormat::LightWave(), v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -3.0f);
    EXPECT_EQ(v[2], 2.0f);

    const CAxisFormat lower("east, up, north", 0, "zxy");
    const CAxisFormat& lw = CAxisFormat::LightWave();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lower.WordOfDirection[i], lw.WordOfDirection[i]);
        EXPECT_EQ(lower.Sign[i], lw.Sign[i]);
    }
    EXPECT_EQ(lw.OrderCode, 16);
    EXPECT_FATAL(CAxisFormat("East,South", 0, "XYZ"), "not enough tokens");

    // The same convention on both sides leaves angles as they are, within the core's sine
    // table that the XYZ rotation is built with.
    float angles[3] = {0.1f, 0.2f, 0.3f};
    database.ConvertAngles(database, angles);
    EXPECT_NEAR(angles[0], 0.1f, 3e-3);
    EXPECT_NEAR(angles[1], 0.2f, 3e-3);
    EXPECT_NEAR(angles[2], 0.3f, 3e-3);
}

CVertex* MakeVertex(float x, float y, float z, float nx, float ny, float nz)
{
    CVertex* v = new CVertex();
    v->X = x, v->Y = y, v->Z = z, v->NX = nx, v->NY = ny, v->NZ = nz;
    v->U = v->V = 0.0f;
    v->Red = v->Green = v->Blue = v->Alpha = 1.0f;
    return v;
}

TEST(VertList, WeldsOnNormalsWithinAboutEighteenDegreesOrOnPositionAlone)
{
    const float rad = 3.14159265f / 180.0f;
    for (const auto& c : {std::make_pair(10.0f, 1u), std::make_pair(20.0f, 2u)}) {
        CVertList list;
        list.Verts.push_back(MakeVertex(1, 2, 3, 0, 0, 1));
        list.Verts.push_back(MakeVertex(1, 2, 3, std::sin(c.first * rad), 0, std::cos(c.first * rad)));
        std::vector<int> map;
        list.Reduce(map, false);
        EXPECT_EQ(list.Verts.size(), c.second) << c.first << " degrees";
    }
    CVertList shadow;
    shadow.Verts.push_back(MakeVertex(1, 2, 3, 0, 0, 1));
    shadow.Verts.push_back(MakeVertex(1, 2, 3, 1, 0, 0));
    shadow.Verts.push_back(MakeVertex(4, 2, 3, 1, 0, 0));
    std::vector<int> map;
    shadow.Reduce(map, true);
    EXPECT_EQ(map, (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(IsUnset(CVertex().U));
    EXPECT_FALSE(IsUnset(0.0f));
}

// Polygons of up to four corners keep them in place, longer ones move them to the heap; copies
// and assignments keep every corner in order either way.
TEST(CornerList, KeepsEveryCornerInOrderInPlaceAndOnTheHeap)
{
    for (int count : {0, 3, 4, 5, 9, 1023}) {
        std::vector<int> expected;
        CornerList corners;
        if (count % 2)
            corners.reserve(static_cast<size_t>(count));
        for (int c = 0; c < count; ++c) {
            corners.push_back(c * 7);
            expected.push_back(c * 7);
        }
        const CornerList copy(corners);
        CornerList assigned;
        assigned = std::vector<int>{1, 2, 3, 4, 5, 6};
        assigned = copy;
        assigned = assigned;
        for (const CornerList* list : std::vector<const CornerList*>{&corners, &copy, &assigned}) {
            ASSERT_EQ(list->size(), expected.size()) << count;
            EXPECT_EQ(std::vector<int>(list->begin(), list->end()), expected) << count;
        }
        for (int& c : corners)
            c = -c;
        EXPECT_EQ(count ? copy[count - 1] : 0, count ? 7 * (count - 1) : 0) << "copies share no corners";
    }
}

// Grouped through the points the corners came from, the groups must be those of the positions
// alone: distinct points at one position (0 and -0 alike) share a group, and a point's corners
// that no longer equal themselves each stand alone.
TEST(PositionGroups, GroupsByPointAreTheGroupsOfThePositions)
{
    const float nan = std::nanf("");
    struct Corner {
        int Point;
        float X, Y, Z;
    };
    const Corner corners[] = {{0, 1, 2, 3},     {1, 0, 0, 0}, {0, 1, 2, 3},   {2, 1, 2, 3},   {1, 0, 0, 0},
                              {3, -0.0f, 0, 0}, {4, 5, 5, 5}, {5, nan, 0, 0}, {5, nan, 0, 0}, {2, 1, 2, 3}};
    std::vector<CVertex*> verts;
    std::vector<int> pointOf;
    for (const Corner& c : corners) {
        verts.push_back(MakeVertex(c.X, c.Y, c.Z, 0, 0, 1));
        pointOf.push_back(c.Point);
    }
    const PositionGroups byPosition(verts), byPoint(verts, pointOf, 6);
    const std::vector<std::vector<int>> expected = {{0, 2, 3, 9}, {1, 4, 5}, {0, 2, 3, 9}, {0, 2, 3, 9}, {1, 4, 5},
                                                    {1, 4, 5},    {6},       {7},          {8},          {0, 2, 3, 9}};
    for (int v = 0; v < static_cast<int>(verts.size()); ++v) {
        EXPECT_EQ(std::vector<int>(byPosition.Begin(v), byPosition.End(v)), expected[v]) << v;
        EXPECT_EQ(std::vector<int>(byPoint.Begin(v), byPoint.End(v)), expected[v]) << v;
    }
    for (CVertex* v : verts)
        delete v;
}

TEST(Geometry, PostLoadWeldsSortsBySidesAndFlagsDegenerateNormals)
{
    CGeometry geometry(nullptr, "LOD_0");
    const float square[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 1.5f}};
    for (int sides : {5, 4, 3}) {
        CPoly* poly = new CPoly();
        for (int c = 0; c < sides; ++c) {
            poly->Verts.push_back(static_cast<int>(geometry.Verts.Verts.size()));
            geometry.Verts.Verts.push_back(MakeVertex(square[c][0], square[c][1], 0, 0, 0, 0));
        }
        geometry.Polys.push_back(poly);
    }
    CPoly* degenerate = new CPoly();
    for (int c = 0; c < 3; ++c) {
        degenerate->Verts.push_back(static_cast<int>(geometry.Verts.Verts.size()));
        geometry.Verts.Verts.push_back(MakeVertex(7, 7, 7, 0, 0, 0));
    }
    geometry.Polys.push_back(degenerate);
    geometry.PostLoad("mesh");
    EXPECT_EQ(geometry.Name, "mesh_LOD_0");
    ASSERT_EQ(geometry.Polys.size(), 4u);
    EXPECT_EQ(geometry.Polys[0]->Verts.size(), 3u);
    EXPECT_EQ(geometry.Polys[1]->Verts.size(), 3u);
    EXPECT_EQ(geometry.Polys[2]->Verts.size(), 4u);
    EXPECT_EQ(geometry.Polys[3]->Verts.size(), 5u);
    // The flat polygons face +Z; the degenerate one gets (1, 1, 1).
    EXPECT_NEAR(geometry.Polys[0]->Normal[2], 1.0f, 1e-6);
    EXPECT_EQ(geometry.Polys[1]->Normal[0], 1.0f);
    EXPECT_EQ(geometry.Polys[1]->Normal[1], 1.0f);
    // Equal corners with equal normals weld: 5 corners of the flat polygons and 1 of the
    // degenerate triangle remain.
    EXPECT_EQ(geometry.Verts.Verts.size(), 6u);
}

} // namespace
