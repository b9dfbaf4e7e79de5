#include "engine/object/CVeskExtraData.h"

#include <cstring>

#include "core/containers/ZArray.h"
#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "engine/object/CFillData.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"
#include "engine/include/RhuTypes.h"

ZEL_REGISTER_RECORD(CVeskExtraData);
ZEL_REGISTER_RECORD(CVeskSourceData);

// The converter lays these records out from the shared record header.
static_assert(sizeof(CVeskExtraData) == sizeof(rhu::CVeskExtraData), "CVeskExtraData differs from the record header");
static_assert(sizeof(CVeskSourceData) == sizeof(rhu::CVeskSourceData),
              "CVeskSourceData differs from the record header");

ZChain<CVeskExtraData> CVeskExtraData::Chain(&CVeskExtraData::pNext);

// The editor reads the names and follows the creation record it describes; the engine links the
// records itself.
const ZelWords::Layout CVeskExtraData::Words{
    "CVeskExtraData",
    sizeof(CVeskExtraData),
    {ZEL_WORD(CVeskExtraData, pFileName, ZelWords::TextOf()),
     ZEL_WORD(CVeskExtraData, pReference, ZelWords::RecordOf<CFillData>("CFillData")),
     ZEL_WORD(CVeskExtraData, pLabel, ZelWords::TextOf())}};
ZEL_RECORD_WORDS(CVeskExtraData, CVeskExtraData::Words);
// A converted block's record adds the print of its text and plain flags to the same words.
static const ZelWords::Layout kSourceWords{"CVeskSourceData", sizeof(CVeskSourceData), CVeskExtraData::Words.Words};
ZEL_RECORD_WORDS(CVeskSourceData, kSourceWords);

CVeskExtraData::CVeskExtraData() { Chain.Append(this); }

CVeskExtraData::CVeskExtraData(const CVeskExtraData& other) : CZelStaticResource() { *this = other; }

CVeskExtraData& CVeskExtraData::operator=(const CVeskExtraData& other)
{
    pNext = other.pNext;
    pFileName = other.pFileName;
    pReference = other.pReference;
    pLabel = other.pLabel;
    bDumped = other.bDumped;
    Filler = other.Filler;
    SourceLine = other.SourceLine;
    LabelCRC = other.LabelCRC;
    return *this;
}

CVeskExtraData::~CVeskExtraData() { Unlink(); }

void CVeskExtraData::Unlink() { Chain.Remove(this); }

CVeskExtraData* CVeskExtraData::Create(const char* label)
{
    void* memory = zmalloc(sizeof(CVeskExtraData));
    std::memset(memory, 0, sizeof(CVeskExtraData));
    CVeskExtraData* record = new (memory) CVeskExtraData;
    size_t length = std::strlen(label);
    record->pLabel = static_cast<char*>(zmalloc(length + 1));
    std::memcpy(record->pLabel, label, length + 1);
    record->LabelCRC = CCRC32::GetCRC(label);
    return record;
}

CVeskExtraData* CVeskExtraData::Find(EditableFillData* data)
{
    for (CVeskExtraData* r = Chain.First(); r; r = r->pNext)
        if (r->pReference && r->pReference->pData == data)
            return r;
    return nullptr;
}

CVeskExtraData* CVeskExtraData::Find(unsigned long labelKey)
{
    for (CVeskExtraData* r = Chain.First(); r; r = r->pNext)
        if (r->LabelCRC == labelKey)
            return r;
    return nullptr;
}

void CVeskExtraData::GetFiles(CZArray<const char*>& out)
{
    for (CVeskExtraData* r = Chain.First(); r; r = r->pNext) {
        if (!r->pFileName)
            continue;
        bool seen = false;
        for (CVeskExtraData* earlier = Chain.First(); earlier != r && !seen; earlier = earlier->pNext)
            seen = earlier->pFileName && std::strcmp(earlier->pFileName, r->pFileName) == 0;
        if (!seen)
            out.Add(r->pFileName);
    }
}

bool CVeskExtraData::Dumped(int value)
{
    if (value != kAskDumped)
        bDumped = value != 0;
    return bDumped;
}

void CVeskExtraData::ClearDumped()
{
    if (Chain.First())
        Chain.First()->ClearDumpedFlag();
}

void CVeskExtraData::ClearDumpedFlag()
{
    for (CVeskExtraData* r = this; r; r = r->pNext)
        r->bDumped = false;
}
