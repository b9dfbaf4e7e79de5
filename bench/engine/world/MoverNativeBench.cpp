// world_mover_bench's movers built 64-bit natively (scripts/mover_native64.sh): on machines that
// run 32-bit programs under user-mode emulation, the 32-bit benchmark times the emulator as much
// as the movers. The program loads the engine's sources on the movers' path as a library, as the
// benchmark loads the engine library, and gives the world the benchmark's map as a location.
//   mover_native64 [RUNS]
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "MoverRuns.h"
#include "engine/world/GmvWorld.h"

namespace {

// The benchmark's map as the world enters it in its location table: 257 x 257 vertices a unit
// apart from the origin, seen in the first viewport. The location's render instance and cells
// are left out; the movers' clip reads the extent and the viewport mask alone.
class BenchWorld {
public:
    BenchWorld() : m_Map(sizeof(CRendMap)), m_Entry(sizeof(LocationEntry))
    {
        CRendMap* map = reinterpret_cast<CRendMap*>(m_Map.data());
        map->Map.ViewportData = 1;
        LocationEntry* entry = reinterpret_cast<LocationEntry*>(m_Entry.data());
        entry->pMap = map;
        entry->MaxX = entry->MaxY = 256.0f;
        GmvWorld::LocationArray[0] = entry;
    }
    ~BenchWorld() { GmvWorld::LocationArray[0] = nullptr; }
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

private:
    std::vector<unsigned char> m_Map, m_Entry;
};

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 7;
    GObject::InitEditableInfo();
    BenchWorld world;
    const mover_runs::Pair m1 = mover_runs::Movers(1000, runs), m2 = mover_runs::Movers(10000, runs);
    mover_runs::Report("movers", "movers", 1000, 10000, m1, m2);
    printf("(64-bit native build: figures are not emulated)\n");
    return 0;
}
