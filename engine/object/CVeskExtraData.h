#pragma once
// The editor's bookkeeping for one labelled object: which layout file it belongs to and the
// fill data it was created from.
#include <windows.h>

#include "engine/zel/CZelStaticResource.h"

class CFillData;
class CVeskSourceData;
namespace ZelWords {
struct Layout;
}
struct EditableFillData;
#include "core/containers/ZArray.h"
#include "core/containers/ZChain.h"

#pragma pack(push, 1)
class CVeskExtraData : public CZelStaticResource {
public:
    CVeskExtraData();
    CVeskExtraData(const CVeskExtraData& other);
    CVeskExtraData& operator=(const CVeskExtraData& other);
    ~CVeskExtraData() override;

    // A record for an object placed in the editor: lives on the heap and stays in the list. It
    // has the room of a converted block's record: once a layout save wrote the object's block,
    // it says where that block stands as a converted record does.
    static CVeskExtraData* Create(const char* label);
    // The records Create made go with the level's objects: a block a save wrote for one of them
    // is no block of the next level's, and the next level's records of the same labels are found
    // in their place.
    static void ForgetCreated();
    // Whether Create made the record (a converted block's is loaded with the level).
    bool MadeInEditor() const;
    static CVeskExtraData* Find(EditableFillData* data);
    static CVeskExtraData* Find(unsigned long labelKey);
    // The first record; the rest follow through pNext.
    static CVeskExtraData* First() { return Chain.First(); }
    // Appends each distinct layout file name once, first occurrence first.
    static void GetFiles(CZArray<const char*>& out);
    static void ClearDumped();

    // The block's print and where its script stands, for a record the converter wrote with them;
    // null for a record made in the editor or converted before they were kept.
    virtual CVeskSourceData* Source() { return nullptr; }

    const char* FileName() const { return pFileName; }
    const char* Label() const { return pLabel; }
    // The value kAskDumped only asks; any other value sets the flag to (value != 0).
    bool Dumped(int value);
    void ClearDumpedFlag();

    static const int kAskDumped = 12345;

    static const ZelWords::Layout Words;

    CVeskExtraData* pNext;
    char* pFileName;
    CFillData* pReference;
    char* pLabel;
    bool bDumped;
    // Of a record the editor made: set once a layout save removed the block it wrote (the
    // converter writes 0). A converted block's record stays as converted: where the run's saves
    // left its block is kept apart (LayoutBlockStates.h), and the level loaded again compares
    // them as converted with what the saves left (LayoutSavedScripts.h).
    BYTE bBlockGone;
    // The line of the script the block began at (0 past the last line this holds, and in files
    // converted before it was kept): where two blocks of a script give the same label or none,
    // it tells which of them was converted.
    WORD SourceLine;
    DWORD LabelCRC;

private:
    void Unlink();

    static ZChain<CVeskExtraData> Chain;
};

// A converted block's bookkeeping with what the layout save checks before it writes into the
// block: the text at the block's line must still print the same, or the script has changed
// since it was converted and the block is left alone.
class CVeskSourceData : public CVeskExtraData {
public:
    CVeskSourceData* Source() override { return this; }

    DWORD TextPrint; // 0: not kept
    // The block's script is a layout script or one such a script includes: the save writes it.
    BYTE bInLayoutScript;
    // Set once a layout save wrote the block whole, for an object the editor made (the converter
    // writes 0): the next save writes it anew, whole, in place of changing its statements.
    BYTE bWrittenWhole;
    BYTE Filler2[2];
};
#pragma pack(pop)
// The records' sizes are the 32-bit product's: a 64-bit measurement build compiles code that
// names them, but loads no packed data.
#ifndef MG_WIN32_TYPES_64
static_assert(sizeof(CVeskExtraData) == 28, "CVeskExtraData is a packed record");
static_assert(sizeof(CVeskSourceData) == 36, "CVeskSourceData is a packed record");
#endif
