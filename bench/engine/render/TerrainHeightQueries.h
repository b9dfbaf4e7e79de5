// The height half of render_terrain_bench, shared by the 32-bit benchmark and its 64-bit native
// build (scripts/terrain_native64.sh): a 256x256-cell grid, the peer's plain float grid of the
// same heights, the peer's lookup reading the cells instead (the bound the stored format sets
// for a query of the cells; the map's query reads the height grid it keeps beside them),
// the map's triangles written out plainly as the oracle, and the timed runs. A query object
// answers Height(p) and HeightData(p, normal): the map's own inline query.
#pragma once
#include <stdio.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "BenchStats.h"
#include "engine/render/CRendMap.h"
#include "tests/engine/render/TerrainOracle.h"

namespace terrain_heights {

const int kSide = 256;
const int kQueries = 1000000;

struct HeightGrid {
    std::vector<BasicCell> cells;
    std::vector<float> heights; // the peer's grid, world units
    BackgroundBatch batch;      // the grid record a map is built over

    HeightGrid() : cells(size_t(kSide) * kSide), heights(cells.size())
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const short h = short(80 * std::sin(c * 0.1) * std::cos(r * 0.07) + 40 * std::sin((c + r) * 0.03));
                BasicCell& cell = cells[size_t(r * kSide + c)];
                cell.Height = h;
                cell.BaseTile = 0x80800000u | unsigned((c / 8 + r / 8) % 4);
                // A map's own split, which its constructor would give the cells: the grid gives
                // it here, so that a build asking the grid without a map sees the same cells.
                if ((r ^ c) & 1)
                    cell.Flags |= rhu::BACKGROUND_FLIP_SPLIT;
                heights[size_t(r * kSide + c)] = h / 16.0f;
            }
        std::memset(static_cast<void*>(&batch), 0, sizeof batch);
        batch.Flags = rhu::BACKGROUND_BATCH_USE_SPLIT_FLAG;
        batch.MapWidth = batch.MapHeight = kSide;
        batch.CellSize = sizeof(BasicCell);
        batch.MapRowSize = kSide * sizeof(BasicCell);
        batch.TileWidth = 1;
        batch.ooTileWidth = 1.0f;
        batch.MaxZheight = 8.0f;
        batch.MinZheight = -8.0f;
        batch.pMapCells = cells.data();
    }

    // The peer: bilinear interpolation of the four corner heights.
    float Bilinear(float x, float y) const
    {
        int c = int(x), r = int(y);
        c = c < 0 ? 0 : c > kSide - 2 ? kSide - 2 : c;
        r = r < 0 ? 0 : r > kSide - 2 ? kSide - 2 : r;
        const float fx = x - c, fy = y - r;
        const float* row = &heights[size_t(r * kSide + c)];
        const float top = row[0] + fx * (row[1] - row[0]);
        const float bottom = row[kSide] + fx * (row[kSide + 1] - row[kSide]);
        return top + fy * (bottom - top);
    }

    // The bound the stored cells set: the same lookup reading the heights from the 16-byte cells
    // (a quarter of each cache line is a height) instead of a float grid. Its answers are the
    // peer's to the bit: a height in sixteenths scaled by 1/16 is exact either way.
    float BilinearOfCells(float x, float y) const
    {
        int c = int(x), r = int(y);
        c = c < 0 ? 0 : c > kSide - 2 ? kSide - 2 : c;
        r = r < 0 ? 0 : r > kSide - 2 ? kSide - 2 : r;
        const float fx = x - c, fy = y - r;
        const BasicCell* row = &cells[size_t(r * kSide + c)];
        auto at = [row](int i) { return row[i].Height * 0.0625f; };
        const float top = at(0) + fx * (at(1) - at(0));
        const float bottom = at(kSide) + fx * (at(kSide + 1) - at(kSide));
        return top + fy * (bottom - top);
    }
};

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every answer of ours against the plain surface, to the bit, and against the peer where the
// two surfaces meet: at the cell corners.
template <class Query> bool CheckAnswers(const HeightGrid& grid, const Query& query, const std::vector<CVector>& points)
{
    for (const CVector& p : points) {
        CVector normal, plainNormal;
        const float ours = query.HeightData(p, normal), plain = PlainTriangleHeight(grid.batch, p, plainNormal);
        if (!SameBits(ours, plain) || !SameBits(query.Height(p), plain) || !SameBits(normal.x, plainNormal.x) ||
            !SameBits(normal.y, plainNormal.y) || !SameBits(normal.z, plainNormal.z)) {
            printf("height at %.6f,%.6f: ours %.9g, the plain surface %.9g\n", p.x, p.y, ours, plain);
            return false;
        }
    }
    for (const CVector& p : points)
        if (!SameBits(grid.BilinearOfCells(p.x, p.y), grid.Bilinear(p.x, p.y))) {
            printf("height at %.6f,%.6f: the peer reading the cells %.9g, reading its grid %.9g\n", p.x, p.y,
                   grid.BilinearOfCells(p.x, p.y), grid.Bilinear(p.x, p.y));
            return false;
        }
    for (int r = 0; r < kSide - 1; r += 7)
        for (int c = 0; c < kSide - 1; c += 5) {
            const CVector corner(float(c), float(r), 0);
            if (query.Height(corner) != grid.Bilinear(corner.x, corner.y)) {
                printf("height at corner %d,%d: ours %.9g, the peer %.9g\n", c, r, query.Height(corner),
                       grid.Bilinear(corner.x, corner.y));
                return false;
            }
        }
    return true;
}

// One round's samples are the four sides' times taken one after another, the order turned by one
// each round so that no side always follows the same one (each leaves other lines in the caches).
const int kRounds = 15;
enum Side { kOurs, kNormals, kPeer, kBound, kSides };

// A ratio of two sides as the median of the rounds' ratios of their samples: the load of a shared
// machine drifts from round to round, and a round's samples are taken side by side, so it falls out
// of each ratio; the range and quartiles show how far one round's can be trusted.
struct RoundRatios {
    std::vector<double> values;

    void Print(const char* what) const
    {
        printf("%.2f %s (range %.2f-%.2f, quartiles %.2f-%.2f, n %zu)", Quantile(values, 0.5), what,
               Quantile(values, 0), Quantile(values, 1), Quantile(values, 0.25), Quantile(values, 0.75), values.size());
    }
};

// One sample of a side: every point's answer added up, timed as the thread's processor time. Every
// side is taken through this one loop, so that each gets the same code around its answers. The
// answers are added up in a local, which stays in a register: added up in the caller's sum, a
// side's loop could keep it in memory, and its answers would then wait on storing and reading
// back the previous answer's sum, a chain that bound the peer (while the compiler kept the sum in
// a register for ours) and so was not the same treatment.
template <class Answer>
[[gnu::always_inline]] inline double Sample(const std::vector<CVector>& points, double& sum, Answer answer)
{
    return ThreadTimeOnce([&] {
        double answers = 0;
        for (const CVector& p : points)
            answers += answer(p);
        sum += answers;
    });
}

// Checks every answer first, then times the sides in rounds; false when an answer differs.
template <class Query> bool RunHeights(const HeightGrid& grid, const Query& query)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(0.0f, float(kSide - 1));
    std::vector<CVector> points(kQueries);
    for (CVector& p : points)
        p = CVector(coordinate(random), coordinate(random), 0);
    // Edges and outside: the clamp onto the border quads.
    const float edges[] = {-3.0f,        -0.5f, -0.0f, 0.0f, float(kSide - 2), kSide - 1.5f, float(kSide - 1),
                           kSide + 4.0f, -3e9f, 3e9f,  NAN};
    for (float x : edges)
        for (float y : edges)
            points.push_back(CVector(x, y, 0));
    if (!CheckAnswers(grid, query, points))
        return false;
    points.resize(kQueries);
    // The peer answers heights alone: Height is the like-for-like query; HeightData adds the
    // cell's normal. The bound is the peer's lookup reading our cells: what the stored format
    // leaves for any query of them, which the map's own grid lets its query pass.
    BenchTimes times[kSides];
    double sums[kSides] = {};
    RoundRatios peerOurs, peerNormals, boundOurs, boundNormals, peerBound;
    for (int round = 0; round < kRounds; ++round) {
        double seconds[kSides];
        for (int turn = 0; turn < kSides; ++turn) {
            const int side = (round + turn) % kSides;
            double& sum = sums[side];
            switch (side) {
            case kOurs:
                seconds[side] = Sample(points, sum, [&](const CVector& p) { return query.Height(p); });
                break;
            case kNormals:
                seconds[side] = Sample(points, sum, [&](const CVector& p) {
                    CVector normal;
                    return query.HeightData(p, normal);
                });
                break;
            case kPeer:
                seconds[side] = Sample(points, sum, [&](const CVector& p) { return grid.Bilinear(p.x, p.y); });
                break;
            default:
                seconds[side] = Sample(points, sum, [&](const CVector& p) { return grid.BilinearOfCells(p.x, p.y); });
                break;
            }
            times[side].Add(seconds[side]);
        }
        peerOurs.values.push_back(seconds[kPeer] / seconds[kOurs]);
        peerNormals.values.push_back(seconds[kPeer] / seconds[kNormals]);
        boundOurs.values.push_back(seconds[kBound] / seconds[kOurs]);
        boundNormals.values.push_back(seconds[kBound] / seconds[kNormals]);
        peerBound.values.push_back(seconds[kPeer] / seconds[kBound]);
    }
    printf("height queries (%d on %dx%d cells, %d rounds of the sides side by side, their order turned each\n"
           "round, timed as the thread's processor time; every answer checked to the bit against the same\n"
           "triangles written plainly, and at the cell corners against the peer)\n",
           kQueries, kSide, kSide, kRounds);
    auto line = [](const char* what, const BenchTimes& t) {
        printf("  %-42s %8.1f ms  %6.2f M queries/s (median; %.1f-%.1f ms)\n", what, t.Median() * 1e3,
               kQueries / t.Median() / 1e6, t.Min() * 1e3, t.Max() * 1e3);
    };
    line("ours  GetHeight:", times[kOurs]);
    line("ours  GetHeightData (normal):", times[kNormals]);
    line("peer  plain bilinear:", times[kPeer]);
    line("bound the peer reading our 16-byte cells:", times[kBound]);
    printf("  ratio peer/ours, the median of the rounds' ratios:\n    ");
    peerOurs.Print("heights alone");
    printf("\n    ");
    peerNormals.Print("with normals");
    printf("\n  (sums %.0f / %.0f: bilinear and triangles differ inside a quad)\n",
           (sums[kOurs] + sums[kNormals]) / (2 * kRounds), sums[kPeer] / kRounds);
    printf("  ratio bound/ours (above 1: past any query of the cells):\n    ");
    boundOurs.Print("heights alone");
    printf("\n    ");
    boundNormals.Print("with normals");
    printf("\n    peer/bound ");
    peerBound.Print("");
    printf(", sum %.0f\n", sums[kBound] / kRounds);
    return true;
}

} // namespace terrain_heights
