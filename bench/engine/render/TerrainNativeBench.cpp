// render_terrain_bench's height queries built 64-bit natively (scripts/terrain_native64.sh): on
// machines that run 32-bit programs under user-mode emulation, the 32-bit benchmark times the
// emulator as much as the query. The map's query is inline in its header and reads the grid
// record and the height grid a map keeps beside it, both made by inline code, so this build
// gives the record its height grid and asks it without the engine library around it.
#include <stdio.h>

#include "TerrainHeightQueries.h"

// The engine library's tilt, which this build does not link; the benchmark's world has none.
WorldShearValues WorldShear;

namespace {

// The grid record with the height grid a map would make for it.
struct GridQuery {
    BackgroundBatch grid;

    explicit GridQuery(const BackgroundBatch& record) : grid(record) { CRendMap::MakeHeights(grid); }
    ~GridQuery() { CRendMap::FreeHeights(grid); }
    GridQuery(const GridQuery&) = delete;
    GridQuery& operator=(const GridQuery&) = delete;
    [[gnu::always_inline]] float Height(const CVector& p) const { return CRendMap::Height(grid, p); }
    [[gnu::always_inline]] float HeightData(const CVector& p, CVector& normal) const
    {
        return CRendMap::HeightData(grid, p, normal);
    }
};

} // namespace

int main()
{
    const terrain_heights::HeightGrid grid;
    const GridQuery query(grid.batch);
    const bool same = terrain_heights::RunHeights(grid, query);
    printf("(64-bit native build: figures are not emulated)\n");
    return same ? 0 : 1;
}
