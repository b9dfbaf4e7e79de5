// world_mover_bench's movers built 64-bit natively (scripts/mover_native64.sh): on machines that
// run 32-bit programs under user-mode emulation, the 32-bit benchmark times the emulator as much
// as the movers. The movers, their objects and the traversal are the engine's own sources; the
// rest of the engine library is not built, and what those sources name of it (sound, the
// recorder, the renderer, packed data) is defined below to end the process if it is ever called:
// the movers' frame calls none of it.
//   mover_native64 [RUNS]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "MoverRuns.h"
#include "engine/devices/GSoundSystem.h"
#include "engine/devices/GStartPosition.h"
#include "engine/frontend/GRecorder.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/GPhysical.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderer.h"
#include "engine/world/GSectionMgr.h"
#include "engine/world/GmvWorld.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

[[noreturn]] void NotBuilt(const char* what)
{
    fprintf(stderr, "mover_native64: %s is not part of this build\n", what);
    abort();
}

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

// What the compiled sources name of the library parts this build leaves out.
CLoadSaveBuffer* CLoadSaveBuffer::pThe;
GSectionMgr* GSectionMgr::pThe;
GSoundSystem* GSoundSystem::pThe;
GStartPosition* GStartPosition::pCurrent;
WorldShearValues WorldShear;

void GObject::Load(CLoadSaveBuffer&) { NotBuilt("saved games"); }
void CLoadSaveBuffer::SetErrorStatus(int) { NotBuilt("saved games"); }
GPhysical* GPhysical::FromObject(GObject*) { NotBuilt("GPhysical"); }
void GSectionMgr::Delete() { NotBuilt("the section grid"); }
HGOBJECT GSectionMgr::Blocked(GPhysical*, const CVector&, DWORD, DWORD) { NotBuilt("the section grid"); }
SoundStatus GSoundSystem::Play(DWORD, const CVector*) { NotBuilt("sound"); }
void GSoundSystem::Pause(bool) { NotBuilt("sound"); }
void GRecorder::Record(CMessage*) { NotBuilt("the recorder"); }
CVeskExtraData* CVeskExtraData::Find(unsigned long) { NotBuilt("layout data"); }
bool CZelFile::IsLoadedData(const void*, unsigned long) { NotBuilt("packed data"); }
void* CZelFixupManager::GetAddress(unsigned long) { NotBuilt("packed data"); }
const HashEntry* CZelFixupManager::GetHashEntry(unsigned long) { NotBuilt("packed data"); }
const char* CZelFixupManager::GetLabel(void*) { NotBuilt("packed data"); }
CRender::CRender() { NotBuilt("the renderer"); }
CRender::~CRender() { NotBuilt("the renderer"); }
void CRender::SetFlags(unsigned long, unsigned long) { NotBuilt("the renderer"); }
void CRender::Link() { NotBuilt("the renderer"); }
void CRender::Unlink() { NotBuilt("the renderer"); }
void CRender::Attach(CRendResource*, int) { NotBuilt("the renderer"); }
float CRenderer::GetHeightData(CVector, CVector&) { NotBuilt("the renderer"); }
float CRendMap::FindIntersection(const CVector&, const CVector&, int*) { NotBuilt("terrain maps"); }
int CRendMap::GetDecalIndex(unsigned long) { NotBuilt("terrain maps"); }
void CRendMap::WriteFOWData(int, int, const MapWritePos*, float) { NotBuilt("terrain maps"); }
void CRendMap::WriteDecalData(int, int, const MapWritePos*, const unsigned char*, unsigned long)
{
    NotBuilt("terrain maps");
}
void CRendMap::WriteTileData(int, int, short, const MapWritePos*, const MapWriteCell*, unsigned long)
{
    NotBuilt("terrain maps");
}
void CRendMap::WriteTileHeight(int, int, short) { NotBuilt("terrain maps"); }
void CRendMap::ReadTileData(int, int, const MapWritePos*, MapWriteCell*, unsigned long) { NotBuilt("terrain maps"); }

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
