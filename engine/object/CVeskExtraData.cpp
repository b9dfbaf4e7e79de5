/*
 * Bookkeeping records of labelled objects. Each record links itself into one static chain when
 * constructed and leaves it when destroyed, and Find and GetFiles walk that chain. Records that
 * Create builds are the larger CVeskSourceData, placed in zeroed heap memory. They are also listed
 * in a vector that is never freed, which MadeInEditor searches. ForgetCreated destroys every
 * record on that list and frees its memory and label. Dumped flags are read and set one record at
 * a time, or cleared down the whole chain from its first record.
 */
#include "engine/object/CVeskExtraData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/containers/ZArray.h"
#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "engine/object/CFillData.h"
#include "engine/object/LayoutSave.h"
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

namespace {

// Never destroyed: records of static storage may unlink after it would have been.
std::vector<CVeskExtraData*>& Created()
{
    static std::vector<CVeskExtraData*>* created = new std::vector<CVeskExtraData*>;
    return *created;
}

} // namespace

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

// The copy does not append itself to the chain; pNext is copied, so it points to the same next
// record as the original.
CVeskExtraData::CVeskExtraData(const CVeskExtraData& other) : CZelStaticResource() { *this = other; }

CVeskExtraData& CVeskExtraData::operator=(const CVeskExtraData& other)
{
    pNext = other.pNext;
    pFileName = other.pFileName;
    pReference = other.pReference;
    pLabel = other.pLabel;
    bDumped = other.bDumped;
    bBlockGone = other.bBlockGone;
    SourceLine = other.SourceLine;
    LabelCRC = other.LabelCRC;
    return *this;
}

CVeskExtraData::~CVeskExtraData()
{
    Unlink();
    std::vector<CVeskExtraData*>& created = Created();
    created.erase(std::remove(created.begin(), created.end(), this), created.end());
}

void CVeskExtraData::Unlink() { Chain.Remove(this); }

CVeskExtraData* CVeskExtraData::Create(const char* label)
{
    // The memory is zeroed before placement so that fields no constructor sets start out null or
    // 0: pFileName, pReference, bBlockGone, SourceLine, TextPrint and the flags.
    void* memory = zmalloc(sizeof(CVeskSourceData));
    std::memset(memory, 0, sizeof(CVeskSourceData));
    CVeskExtraData* record = new (memory) CVeskSourceData;
    size_t length = std::strlen(label);
    // The label is copied with its terminator into heap memory the record does not free;
    // ForgetCreated frees it.
    record->pLabel = static_cast<char*>(zmalloc(length + 1));
    std::memcpy(record->pLabel, label, length + 1);
    // This key is what Find(unsigned long) matches.
    record->LabelCRC = CCRC32::GetCRC(label);
    Created().push_back(record);
    return record;
}

void CVeskExtraData::ForgetCreated()
{
    // The loop walks a copy, because each destructor erases its record from Created() while the
    // loop is running.
    const std::vector<CVeskExtraData*> created = Created();
    for (CVeskExtraData* record : created) {
        ForgetLayoutObject(record);
        // The label pointer is read before the destructor runs, then freed apart from the record's
        // own block.
        char* label = record->pLabel;
        record->~CVeskExtraData();
        zfree(label);
        zfree(record);
    }
}

bool CVeskExtraData::MadeInEditor() const
{
    const std::vector<CVeskExtraData*>& created = Created();
    return std::find(created.begin(), created.end(), this) != created.end();
}

CVeskExtraData* CVeskExtraData::Find(EditableFillData* data)
{
    // Returns the first record whose reference holds this data; records with no reference are
    // skipped.
    for (CVeskExtraData* r = Chain.First(); r; r = r->pNext)
        if (r->pReference && r->pReference->pData == data)
            return r;
    return nullptr;
}

CVeskExtraData* CVeskExtraData::Find(unsigned long labelKey)
{
    // With duplicate keys, the record earliest in the chain wins.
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
        // Each name is checked against every earlier record. A chain of a.lay, b.lay, a.lay adds
        // a.lay and b.lay.
        bool seen = false;
        for (CVeskExtraData* earlier = Chain.First(); earlier != r && !seen; earlier = earlier->pNext)
            seen = earlier->pFileName && std::strcmp(earlier->pFileName, r->pFileName) == 0;
        if (!seen)
            out.Add(r->pFileName);
    }
}

bool CVeskExtraData::Dumped(int value)
{
    // Dumped(kAskDumped) only reads the flag; Dumped(0) clears it; Dumped(7) sets it.
    if (value != kAskDumped)
        bDumped = value != 0;
    return bDumped;
}

void CVeskExtraData::ClearDumped()
{
    // Starting from the first record clears the flag of every record in the chain.
    if (Chain.First())
        Chain.First()->ClearDumpedFlag();
}

void CVeskExtraData::ClearDumpedFlag()
{
    for (CVeskExtraData* r = this; r; r = r->pNext)
        r->bDumped = false;
}
