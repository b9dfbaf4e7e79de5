// The parts of the engine library that the sources of the native mover build
// (scripts/mover_native64.sh) name but that the movers' frame never calls: sound, the recorder,
// the renderer, the section grid, packed data, saved games and the layout text the editor writes. Each ends the process if it is
// ever called, so that a figure never comes from a path the 32-bit benchmark does not take.
#include <stdio.h>
#include <stdlib.h>

#include "engine/devices/GSoundSystem.h"
#include "engine/devices/GStartPosition.h"
#include "engine/frontend/GRecorder.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/EditableText.h"
#include "engine/object/GPhysical.h"
#include "engine/object/LayoutSavedScripts.h"
#include "engine/render/CRender.h"
#include "engine/render/CRendMap.h"
#include "engine/render/CRenderer.h"
#include "engine/world/GSectionMgr.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

namespace {

// Marked [[noreturn]] so that each stub below, whatever its return type, can end in this call with
// no return statement of its own.
[[noreturn]] void NotBuilt(const char* what)
{
    // Written to stderr, which is not fully buffered, so the message is out before abort ends the
    // process; abort runs no atexit handlers, and whether it flushes stdout is up to the
    // implementation, so figures still buffered there may be lost.
    fprintf(stderr, "mover_native64: %s is not part of this build\n", what);
    abort();
}

} // namespace

// Definitions of the static members and the global that the included headers declare; having
// static storage, each starts zeroed, so the pointers stay null unless something sets them.
CLoadSaveBuffer* CLoadSaveBuffer::pThe;
GSectionMgr* GSectionMgr::pThe;
GSoundSystem* GSoundSystem::pThe;
GStartPosition* GStartPosition::pCurrent;
WorldShearValues WorldShear;

// Each stub gives the linker a definition of a member the headers declare; its body only names the
// part that was reached and aborts, so a run that reaches one prints no figure.
void GObject::Load(CLoadSaveBuffer&) { NotBuilt("saved games"); }
void CLoadSaveBuffer::SetErrorStatus(int) { NotBuilt("saved games"); }
// This and the other value-returning stubs (pointers, bool, float, structs) have no return
// statement: the noreturn call ends the only path.
GPhysical* GPhysical::FromObject(GObject*) { NotBuilt("GPhysical"); }
void GSectionMgr::Delete() { NotBuilt("the section grid"); }
HGOBJECT GSectionMgr::Blocked(GPhysical*, const CVector&, DWORD, DWORD) { NotBuilt("the section grid"); }
SoundStatus GSoundSystem::Play(DWORD, const CVector*) { NotBuilt("sound"); }
void GSoundSystem::Pause(bool) { NotBuilt("sound"); }
void GRecorder::Record(CMessage*) { NotBuilt("the recorder"); }
CVeskExtraData* CVeskExtraData::Find(unsigned long) { NotBuilt("layout data"); }
void CVeskExtraData::ForgetCreated() { NotBuilt("layout data"); }
void LayoutSavedScripts::LevelGone() { NotBuilt("layout data"); }
bool GObject::WritesField(const EditableInfo*) { NotBuilt("the layout text"); }
GObject::FieldStatement GObject::LayoutFieldText(EditableInfo*) { NotBuilt("the layout text"); }
const EditableText::Form* EditableText::FormOf(const EditableInfo&) { NotBuilt("the layout text"); }
bool CZelFile::IsLoadedData(const void*, unsigned long) { NotBuilt("packed data"); }
bool CZelFile::IsTemporaryData(const void*) { NotBuilt("packed data"); }
bool CZelFile::IsBuiltRecord(const void*) { NotBuilt("packed data"); }
bool CZelFile::IsPublishedObject(const void*) { NotBuilt("packed data"); }
bool CZelFile::IsLastingRecord(const void*) { NotBuilt("packed data"); }
bool CZelFile::IsLoadedText(const void*) { NotBuilt("packed data"); }
const char* CZelFile::LoadingName() { NotBuilt("packed data"); }
const char* CZelFile::NameOf(const void*) { NotBuilt("packed data"); }
const char* CZelFile::LabelOf(const void*) { NotBuilt("packed data"); }
void* CZelFile::LabelAddress(unsigned long) { NotBuilt("packed data"); }
void* CZelFixupManager::GetAddress(unsigned long) { NotBuilt("packed data"); }
const HashEntry* CZelFixupManager::GetHashEntry(unsigned long) { NotBuilt("packed data"); }
const char* CZelFixupManager::GetLabel(void*) { NotBuilt("packed data"); }
// The constructor aborts, so no CRender object can be made in this build; its destructor and
// members abort in the same way.
CRender::CRender() { NotBuilt("the renderer"); }
CRender::~CRender() { NotBuilt("the renderer"); }
void CRender::SetFlags(unsigned long, unsigned long) { NotBuilt("the renderer"); }
void CRender::Link() { NotBuilt("the renderer"); }
void CRender::Unlink() { NotBuilt("the renderer"); }
void CRender::Attach(CRendResource*, int) { NotBuilt("the renderer"); }
// The CVector taken by value is never read; any height asked through the renderer stops the
// process here.
float CRenderer::GetHeightData(CVector, CVector&) { NotBuilt("the renderer"); }
// Terrain-map members defined out of line; a call to any of them during the movers' frame ends the
// run instead of producing a timing.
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
