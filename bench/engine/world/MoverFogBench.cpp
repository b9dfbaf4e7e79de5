// Movers and the fog of war, each against a plain loop doing the same work in the same run.
// Movers: 1,000 and 10,000 positioned objects, each with a child mover stepping it toward a
// target, through one 0.1 s frame (three slices each); the peer steps plain position arrays the
// same three times. Fog: 100 and 1,000 viewers of sight 6 plotted into a 256 x 256 grid; the
// peer fills the same discs testing every square of each disc's box with a square root. Both
// print microseconds per frame (median of the runs), the ratio peer / ours, and the growth of
// each side from the small count to the large one, which is 10 when the cost is linear. Both
// sides' answers are compared: every mover's place, and the number of squares in sight.
//   world_mover_bench [RUNS]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include "BenchStats.h"
#include "MoverRuns.h"
#include "engine/object/CGameTimer.h"
#include "engine/world/GFOWManager.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"
#include "tests/engine/world/TerrainTestSupport.h"

namespace {

using mover_runs::Pair;

const int kSide = 256;
const float kFrame = 0.1f;

Pair Fog(GFOWManager* fow, int viewers, int runs)
{
    std::mt19937 random(120);
    std::uniform_real_distribution<float> place(0.0f, float(kSide));
    std::vector<CVector> eyes;
    for (int i = 0; i < viewers; ++i)
        eyes.push_back(CVector(place(random), place(random), 0.0f));
    std::vector<float> grid(kSide * kSide, -1.0f);
    BenchTimes ours, peer;
    for (int run = 0; run < runs; ++run) {
        CGameTimer::tGameTime += kFrame;
        ours.Add(TimeOnce([&] {
            for (CVector& eye : eyes)
                fow->PlotFOW(6.0f, eye);
        }));
        const float until = CGameTimer::tGameTime + 3.5f;
        peer.Add(TimeOnce([&] {
            for (const CVector& eye : eyes) {
                const float R = 7.5f;
                const int x0 = std::max(0, int(eye.x - R)), x1 = std::min(kSide - 1, int(eye.x + R));
                const int y0 = std::max(0, int(eye.y - R)), y1 = std::min(kSide - 1, int(eye.y + R));
                // A square is reached when the disc meets the row's lower edge within the
                // square's span, as the manager measures it.
                for (int y = y0; y <= y1; ++y) {
                    const float dy = fabsf(y - eye.y);
                    for (int x = x0; x <= x1; ++x) {
                        const float dx = x + 1 < eye.x ? eye.x - (x + 1) : x > eye.x ? x - eye.x : 0.0f;
                        const float d = sqrtf(dx * dx + dy * dy);
                        float& v = grid[y * kSide + x];
                        if (d <= 6.0f)
                            v = until;
                        else if (d <= R && v < 0.0f)
                            v = 0.0001f;
                    }
                }
            }
        }));
    }
    // The squares in sight on both sides: ours reads its circle from a table where the peer takes
    // a square root, so the discs' edges may differ by a square here and there.
    long ourSeen = 0, peerSeen = 0;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            ourSeen += fow->GetCells()[row * fow->GetStride() + column] > CGameTimer::tGameTime;
    for (float v : grid)
        peerSeen += v > CGameTimer::tGameTime;
    printf("fog     %6d viewers  squares in sight: ours %ld  peer %ld\n", viewers, ourSeen, peerSeen);
    if (std::abs(ourSeen - peerSeen) > peerSeen / 50) {
        fprintf(stderr, "the two sides' fog differs by more than 2%%\n");
        exit(1);
    }
    return {ours.Median(), peer.Median()};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 7;
    GObject::InitEditableInfo();
    GObject::Create(GSectionMgr::ClassId, HGOBJECT(0), nullptr);
    GmvWorld::Create();
    TestMap map(kSide + 1, kSide + 1, 1, CVector(0.0f, 0.0f, 0.0f));
    map.Build();
    GSectionMgr::pThe->New(nullptr);

    const Pair m1 = mover_runs::Movers(1000, runs), m2 = mover_runs::Movers(10000, runs);
    mover_runs::Report("movers", "movers", 1000, 10000, m1, m2);

    GFOWManager* fow = GFOWManager::Create();
    const Pair f1 = Fog(fow, 100, runs), f2 = Fog(fow, 1000, runs);
    mover_runs::Report("fog", "viewers", 100, 1000, f1, f2);
    return 0;
}
