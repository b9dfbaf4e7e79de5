#pragma once
// Fill-data records: packed records that turn a level's stored field values into class
// defaults, objects created at load time, and blocks kept for later creation.
#include <vector>

#include "engine/object/HGOBJECT.h"
#include "engine/zel/CZelStaticResource.h"

struct EditableFillData;
namespace ZelWords {
struct Word;
}

#pragma pack(push, 1)
class CFillData : public CZelStaticResource {
public:
    DWORD ClassId;           // class of the object to create
    DWORD LabelId;           // name key of the object's label
    EditableFillData* pData; // the field values

    // The words of every creation record: its field values, a run that ends in a zero name key.
    static std::vector<ZelWords::Word> ValueWords();
};

// The default field values of a class, for as long as its file is loaded: registered once the
// records of its block are built, in the order listed.
class CDefaultFillData : public CFillData {
public:
    ~CDefaultFillData() override;
    void BlockBuilt();
};

// An object created while its file loads, once the records of its block are built.
class CPresetFillData : public CFillData {
public:
    ~CPresetFillData() override;
    void BlockBuilt();

    int Player;
    HGOBJECT hgobject; // the handle of the object created
};

// A block kept for later creation, by messages and by objects that embed other objects.
class CEmbeddedFillData : public CFillData {
public:
    void BlockBuilt();

    int Player;
};
#pragma pack(pop)

// The records' sizes are the 32-bit product's: a 64-bit measurement build compiles code that
// names them, but loads no packed data.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(CFillData) == 16, "CFillData is a packed record");
static_assert(sizeof(CDefaultFillData) == 16, "CDefaultFillData is a packed record");
static_assert(sizeof(CPresetFillData) == 24, "CPresetFillData is a packed record");
static_assert(sizeof(CEmbeddedFillData) == 20, "CEmbeddedFillData is a packed record");
#endif
