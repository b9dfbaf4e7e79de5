/*
 * Registers the sound-definition record with the packed-data loader and describes its trailing
 * array, so the loader fixes up SampleCount pointers to CSoundSample records. It also keeps every
 * constructed definition in a chained hash of 256 buckets keyed by the id's low byte. The
 * constructor runs as a record loads and pushes it onto its bucket; the destructor unlinks it;
 * Find walks one bucket comparing full ids.
 */
#include "engine/devices/CSoundDefinition.h"

#include "engine/include/RhuTypes.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"
#include "engine/devices/CSoundSample.h"

ZEL_REGISTER_RECORD(CSoundDefinition);

static_assert(sizeof(CSoundDefinition) == sizeof(rhu::CSoundDefinition),
              "CSoundDefinition differs from the record header");
static_assert(rhu::SOUND_MUSIC == SOUND_MUSIC && rhu::SOUND_STREAM == SOUND_STREAM, "sound flags");

namespace {
// Its samples, one of which each play picks; the engine links the definitions by their ids.
const ZelWords::Target kSample = ZelWords::RecordOf<CSoundSample>("CSoundSample");
const ZelWords::Layout kDefinitionWords{
    "CSoundDefinition",
    sizeof(CSoundDefinition),
    {ZEL_INLINE(CSoundDefinition, pSampleData,
                ZelWords::PointersTo(kSample).Counted(ZEL_MEMBER(CSoundDefinition, SampleCount)))}};
} // namespace
ZEL_RECORD_WORDS(CSoundDefinition, kDefinitionWords);

CSoundDefinition* CSoundDefinition::pHashTable[256];

CSoundDefinition::CSoundDefinition()
{
    UseCount = 0;
    // A stored index past the sample array is reset to 0, so PreviousRandom always indexes a real
    // sample when there is one: SampleCount 3 with PreviousRandom 5 becomes 0.
    if (PreviousRandom >= SampleCount)
        PreviousRandom = 0;
    // Id 0x1234 lands in bucket 0x34; pushing at the head means Find meets the most recently
    // loaded of two equal ids first.
    CSoundDefinition*& head = pHashTable[Id & 0xFF];
    pNext = head;
    head = this;
}

CSoundDefinition::~CSoundDefinition()
{
    // Walking the link pointers, not the nodes, lets a head entry and an inner entry be removed by
    // the same assignment.
    for (CSoundDefinition** link = &pHashTable[Id & 0xFF]; *link; link = &(*link)->pNext) {
        if (*link == this) {
            *link = pNext;
            break;
        }
    }
}

CSoundDefinition* CSoundDefinition::Find(DWORD id)
{
    for (CSoundDefinition* definition = pHashTable[id & 0xFF]; definition; definition = definition->pNext)
        if (definition->Id == id)
            return definition;
    return nullptr;
}
