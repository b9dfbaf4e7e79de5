#include "engine/zel/CZelLoad.h"

#include <cstring>

#include "core/heap/ZHeap.h"
#include "core/output/ZOutput.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelFile.h"
#include "engine/include/RhuTypes.h"
#include "engine/include/ZelHeapCost.h"

ZEL_REGISTER_RECORD(CZelLoad);

// The converter lays these records out from the shared record header.
static_assert(sizeof(CZelLoad) == sizeof(rhu::CZelLoad), "CZelLoad differs from the record header");
// The converter weighs a loaded copy's file objects by this bound.
static_assert(sizeof(CZelFile) <= ZelHeapCost::kFileObject, "ZelHeapCost::kFileObject must hold a CZelFile");

// The engine's own word: the file loaded.
CZelLoad::CZelLoad() { pZel = nullptr; }

// The name is stored inline after the record; a name that does not end inside the loaded
// segment is damage and must not be read past the segment. The file stays loaded for as long as
// the record, and the objects it makes live on: a record in the temporary segment would unload
// it when that segment is freed, in the middle of the load of the file that holds the record.
// It loads once its block is built, in the order the block lists its records: after the objects
// and the class defaults listed before it.
void CZelLoad::BlockBuilt()
{
    unsigned long available = CZelFile::BytesAvailable(File);
    if (available == 0 || !std::memchr(File, 0, available))
        vbail("Cannot load a file named by a CZelLoad record: its name is not terminated");
    if (CZelFile::IsTemporaryData(this)) {
        char described[160];
        CZelFile::DescribeRecord(this, described, sizeof described);
        vbail("Cannot load %s: %s, which loads %s, lies in the temporary segment, which is freed once the file has "
              "loaded: %s would be unloaded while the objects it made live on",
              CZelFile::NameOf(this), described, File, File);
    }
    pZel = new CZelFile;
    pZel->Load(File);
}

CZelLoad::~CZelLoad()
{
    delete pZel;
    pZel = nullptr;
}
