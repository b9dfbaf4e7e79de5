#pragma once
// Base of every game object. All objects hang in one tree under a static root; once per frame
// ProcessObjects walks it depth first (children before their parent, siblings in list order)
// and runs each awake object's Process. Objects are created only through the class registry:
// the creation operator zero-fills the memory, links the object, gives it a handle and applies
// its creation data before any constructor runs.
#include <stddef.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/containers/ZPtrArray.h"
#include "engine/object/ClassTypeEntry.h"
#include "engine/object/EditableFillData.h"
#include "engine/object/EditableInfo.h"
#include "engine/object/HGOBJECT.h"
#include "engine/object/LoadedPointerRule.h"

class CEmbeddedFillData;
class CMessage;

// Object status values.
enum GObjectStatus : BYTE {
    STATUS_DEFAULT_OBJECT = 0,
    STATUS_LIVE = 1,
    STATUS_WOKEN = 17,
    STATUS_SCREEN_WOKEN = 34,
    STATUS_DESTROYED = 222,
};

// Where an object stands in its creation. An object that asks for its own destruction while it
// is still being created (in its constructor or PostConstruction) cannot be freed there: the
// creator goes on to use it (PostConstruction, its label). It is marked instead, skips
// PostConstruction and Process, and is destroyed when the next traversal starts or ends.
enum LifeMark : BYTE {
    LIFE_CREATING = 0x01,
    LIFE_DESTROY_PENDING = 0x02,
    // Made under a creation guard, for a request from outside the game (GObject::CreationGuard).
    LIFE_MADE_FOR_OUTSIDE = 0x04,
};

// A sleep timer at or below this sleeps until woken.
const float SLEEP_FOREVER = -1.0e10f;

class GObject {
public:
    enum ProcessFlags { PROCESS_NOTHING = 0, PROCESS_DESTROY_SELF = 1, PROCESS_DESTROY_ANCESTOR = 2 };

    static DWORD ClassId;
    static bool IsOfClassId(DWORD id) { return id == ClassId; }

    GObject();
    // Copies carry every member; a copy gets its own class's table, an assignment keeps it.
    GObject(const GObject& other) = default;
    GObject& operator=(const GObject& other) = default;

    // The eighteen operations of every game object, in table order.
    virtual ~GObject();
    virtual void PostConstruction();
    virtual void Destroy();
    virtual GObject* IsChild(GObject* object);
    virtual bool Asleep();
    virtual void Sleep(float seconds);
    virtual void Wakeup();
    virtual bool IsDerivedFromClassId(DWORD id);
    virtual GObject* GetAI();
    virtual void ChangePlayer(WORD player);
    virtual bool Process();
    virtual void InitState();
    virtual void LoadEx(CLoadSaveBuffer& stream);
    virtual void SaveEx(CLoadSaveBuffer& stream);
    virtual bool OnFilterMessage(CMessage* message);
    virtual bool OnReceiveMessage(CMessage* message);
    virtual int SpecifyEditable(EditableInfo*& cursor);
    virtual DWORD GetParentClassId();

    // Tree.
    static void ProcessObjects();
    // Destroys the objects that asked for it while being created; ProcessObjects calls it.
    static void DestroyPendingObjects();
    bool IsDestroyPending() const { return (LifeMarks & LIFE_DESTROY_PENDING) != 0; }
    static void DestroyObjects();
    void DestroyChildren();
    void SetParent(GObject* parent);
    void Unlink();
    void ChangePriority(DWORD priority);
    GObject* GetParent() { return pParent; }
    GObject* Next() { return pNext; }
    DWORD GetLabel() { return Label; }
    // An object made for outside the game takes no label: a label names the game's object, and a
    // lookup by it (an event's message, an embedded pointer, a save's pointer) must not reach
    // another. The outside reaches its objects by their handles.
    void SetLabel(DWORD label) { Label = IsMadeForOutside() ? 0 : label; }
    bool IsMadeForOutside() const { return (LifeMarks & LIFE_MADE_FOR_OUTSIDE) != 0; }
    WORD GetIndex() { return ProcessIndex; }
    HGOBJECT GetHandle() const { return hObject; }
    void ScreenWake();
    bool RunOnceCondition(bool value) { return value; }
    static GObject* GetRoot() { return &Root; }
    // Empties the handle table and lifts any destruction inhibit.
    static void Init();

    // Searches share one cursor; every Destroy ends a search in progress.
    static void Search(GObject* start, bool recursive, DWORD player, DWORD classId);
    static GObject* SearchNext();
    static GObject* Find(DWORD label);

    // Handles.
    static GObject* GetGobject(HGOBJECT handle);
    static HGOBJECT GetNextHandle(int player);
    void ClearHandle();
    static void ResetHandles();
    // Told when an object loses its slot, so that a part of the engine above this layer that
    // keeps what it allowed objects (which objects peers may address) can drop it: with the
    // object that gives its slot up (its destruction, ClearHandle) or is displaced from it (a
    // newcomer created with its handle), and with null when the whole table is emptied (the end
    // of a level), as no object then holds a slot: a survivor keeps its handle, which the next
    // level gives out again. One watcher; it must not create or destroy objects.
    typedef void (*HandleWatcher)(GObject* released);
    static HandleWatcher HandlesReleased;

    // Class registry. A game registers its classes (GLevelLoadErrorMenu among them) with the first
    // form, as a class that states nothing for peers; the engine's registration macros give what
    // a peer's create message may make of the class, and that the class is the engine's.
    static DWORD AddClassId(const char* name, GObjectCreateFunction create, DWORD flags, DWORD* rttiCode);
    static DWORD AddClassId(const char* name, GObjectCreateFunction create, DWORD flags, DWORD* rttiCode,
                            PeerCreation peers, bool fromEngine);
    static ClassTypeEntry* FindClassEntry(DWORD classId);
    // The registered classes in registration order, null past the last: lets a tool list
    // every class the program can create.
    static ClassTypeEntry* GetClassEntryAt(int index);
    static GObject* Create(DWORD classId, HGOBJECT handle, EditableFillData* data);
    GObject* Create(DWORD classId, EditableFillData* data);
    // A child of the class and with the data a stored creation record names, and its label.
    GObject* Create(CEmbeddedFillData* record);
    // Set while a part of the engine above this layer carries out a request from outside the
    // game (a peer's create message), to guard what it makes, also where an object's
    // construction would make more. Each object is asked for before it is made: a refused
    // creation makes nothing and returns null, as one without a free handle does; the guard sees
    // the handle the creation asks for (null when the engine is to choose one). Each object made
    // is told to it once linked, before its constructor runs, and is marked as made for outside
    // the game (IsMadeForOutside).
    class CreationGuard {
    public:
        virtual bool Allows(ClassTypeEntry* entry, HGOBJECT wanted) = 0;
        virtual void Made(GObject* object) = 0;
        // Ends a guard OutsideGuardFor gave once the creation it was given for is over: `made`
        // is the object asked for (null when it was not made). Returns what is left of it, null
        // when the guard undid it.
        virtual GObject* Close(GObject* made) { return made; }

    protected:
        ~CreationGuard() = default;
    };
    static CreationGuard* pCreationGuard;
    // Whatever an object made for outside the game makes while it lives is made for the same
    // outside, whichever of its operations makes it and whenever: a class that makes objects
    // after its own construction (from its records, a frame or a second later) is held to what
    // its creation was. Where no guard is set, a creation whose creator was made for outside
    // goes under the guard OutsideGuardFor gives for that creator (none: the game's). The
    // creator is the innermost object made for outside at work (processed by the traversal, or
    // torn down), else the object the new one is made under. The guard holds from the object
    // asked for until its creation is finished, for what its construction makes too, and is
    // then closed. Null when nothing above this layer makes objects for outside.
    typedef CreationGuard* (*GuardFinder)(GObject* creator);
    static GuardFinder OutsideGuardFor;
    // Told when an object made for outside the game ends, whenever that is. One watcher; it must
    // not create or destroy objects.
    typedef void (*EndWatcher)(GObject* ended);
    static EndWatcher OutsideObjectEnded;
    static void InitEditableInfo();
    static EditableFillData* GetDefaultData(DWORD classId);
    static void RegisterDefaultData(DWORD classId, EditableFillData* data);
    // Counts the changes of class defaults and of the classes' parents: what was worked out from
    // them holds until the count moves on.
    static DWORD DefaultDataChanges;
    static void RegisterStateTable(CState* table, DWORD classId);
    static CState* GetStateTable(DWORD classId);
    static void GetVeskObjectNames(CZArray<const char*>& first, CZArray<const char*>& second);
    DWORD GetClassId();
    ClassTypeEntry* GetPointerOfParentPTypeEntry();
    ClassTypeEntry* GetClassEntry() { return pClassEntry; }
    const char* GetClassName();
    static const char* GetClassName(DWORD classId);

    // Editable fields.
    void SetEditableInfo(EditableFillData* data, ClassTypeEntry* entry, WORD mask, bool defaultObjects);
    void ResetEditableInfo(WORD mask);
    void SetOneEditable(EditableFillData* record, WORD mask);
    void GetEditableInfoList(ZPtrArray<EditableInfo, 64>& list);
    char* GetEditDataValue(char* buffer, EditableInfo* info);
    // Applies the text where it is a value of the field's type that the layout save can write;
    // otherwise changes nothing and returns why (empty when applied).
    std::string SetEditDataValue(const char* text, EditableInfo* info);
    static bool GetDataItem(void* out, int length, const char* name, EditableFillData* data);
    static bool GetDataItem(void* out, int length, const char* name, DWORD classId);
    static bool GetDataItem(float& out, const char* name, EditableFillData* data);
    static bool GetDataItem(int& out, const char* name, EditableFillData* data);
    static bool GetDataItem(float& out, const char* name, DWORD classId);
    static bool GetDataItem(int& out, const char* name, DWORD classId);

    // Messages.
    bool ReceiveMessage(CMessage* message);

    // Saved games and the editor's clipboard; the statics return true on failure.
    static bool SaveAll(CLoadSaveBuffer& stream);
    void Save(CLoadSaveBuffer& stream, bool copy);
    static bool TerminateSaveFile(CLoadSaveBuffer& stream);
    static bool LoadAll(CLoadSaveBuffer& stream, bool copy);
    void Load(CLoadSaveBuffer& stream);
    void HandleSaveCheck(bool validate);
    // The stored form of a pointer: a symbol key (kind FILLDATA_ZEL_POINTER) or an object's
    // label (kind FILLDATA_EMBEDDED_POINTER); 0 for null and for anything else.
    static DWORD SavePointer(void* pointer, BYTE& kind);
    // The game object living at the address, or null.
    static GObject* ObjectAt(const void* address);

    // A label's text for messages: the editor's label, a symbol's, else the key in hex (into
    // scratch, of at least 16 bytes); "none" for 0.
    static const char* LabelName(DWORD label, char* scratch);
    // The label the next object created takes at once, from the record it is created from, so
    // that its constructor can name it; the creator still sets it afterwards.
    static DWORD NextLabel;

    // Layout text: objects written back as the .rhu parameter blocks they came from. A member
    // the text cannot name the value of is left out of its block and goes into `leftOut`.
    struct LeftOutMember {
        std::string Member; // "pResource of GDemoCursor Square_…"
        std::string Why;
    };
    const char* GetTextLabel();
    void TextDump(FILE* file, std::vector<LeftOutMember>& leftOut);
    // As an embedded object: its block is an EmbeddedParams block, without a heading.
    void TextDumpEmbedded(FILE* file, std::vector<LeftOutMember>& leftOut);
    // The fields the layout text writes, ended by an entry whose name key is 0 (the class's
    // table, with the fields it never writes among them: see WritesField).
    static bool WritesField(const EditableInfo* info);
    // One field as the layout text writes it ("int Count = 4", no separator). No text where there
    // is nothing to write (a null handle, which the class's default stands for), or where the
    // text cannot name the value: WhyNot says why, for the console.
    struct FieldStatement {
        std::string Text;
        std::string WhyNot;
    };
    FieldStatement LayoutFieldText(EditableInfo* info);
    // Whether the field holds what it holds in `other`, an object of the same class; objects
    // pointed at are the same when their labels are.
    bool SameField(GObject* other, EditableInfo* info);
    // What a creation record gives (null: what the class's defaults give): an object made from
    // it as the class prototypes are, with no part in the world; DestroyPrototype ends it.
    static GObject* MakePrototype(ClassTypeEntry* entry, EditableFillData* data);
    void DestroyPrototype();
    // In generated mode the files go beside the level: `level` is its name as loaded
    // (the shell's current level), so the object layer needs nothing of the shell. True when
    // every layout script was written; what stopped a save is said on the console.
    static bool VeskTextSave(bool generated, const char* level);

    // Creation operator: the first half of every class's Create (see IMPLEMENT_GOBJECT).
    // Returns null, and no constructor runs, when a handle is needed and none is free.
    static void* operator new(size_t size, GObject* parent, HGOBJECT handle, ClassTypeEntry* entry,
                              EditableFillData* data, CLoadSaveBuffer* stream) noexcept;
    static void operator delete(void* memory, GObject*, HGOBJECT, ClassTypeEntry*, EditableFillData*,
                                CLoadSaveBuffer*) noexcept;
    static void operator delete(void* memory) noexcept;
    // The second half: PostConstruction, except for class prototypes.
    static GObject* FinishCreation(GObject* object);

    static GObject* pCurrentProcess;
    static ProcessFlags ProcessResult;
    static GObject* pProcessNext;
    static GObject* pProcessParent;
    static WORD Indexer;
    static DWORD DestroyInhibit;
    static GObject* pStartObject;
    static GObject* pStopObject;
    static int SearchFlags;
    static WORD SearchPlayer;
    static DWORD SearchClassID;

    static GObject* TheHandleArray[65536];
    static int HandleInsertCache[11];
    static const WORD HandleRanges[11];

    // Set while the registry builds its class prototypes: no handles, no PostConstruction,
    // and constructors skip their run-time set-up.
    static DWORD EditableEvaluation;
    static bool bCreatingDefaultObjects;

    BYTE PrevStatus;
    BYTE Status; // GObjectStatus
    BYTE ScreenWoken;
    BYTE LifeMarks;   // LifeMark bits; fills the padding before pChild
    GObject* pChild;  // first child
    GObject* pParent; // the root for top-level objects
    GObject* pNext;
    GObject* pPrev;
    HGOBJECT hObject;
    DWORD Label;    // name key of the label, 0 = none
    DWORD Priority; // sibling order, highest first
    ClassTypeEntry* pClassEntry;
    DWORD StartAsleep; // non-zero at construction: asleep until woken
    float SleepTime;   // 0 awake; at or below SLEEP_FOREVER asleep until woken
    WORD ProcessIndex;
    DWORD LayoutDumped;

protected:
    // Appends one descriptor for a member of this object; used by SpecifyEditable.
    template <class T>
    void AddEditable(EditableInfo*& cursor, const char* name, const char* typeName, T& member,
                     BYTE flags = EDITABLE_FROM_FILLDATA)
    {
        AddEditableEntry(cursor, name, typeName, sizeof(T), &member, flags, LoadedPointer::RuleOf<T>(),
                         LoadedPointer::ObjectRuleOf<T>(), LoadedPointer::PointeeTypeOf<T>());
    }
    // The same for a void pointer whose class narrows what it may hold (a void pointer registered
    // with the call above holds lasting bytes of any kind).
    void AddEditable(EditableInfo*& cursor, const char* name, const char* typeName, void*& member,
                     LoadedPointer::Rule holds, BYTE flags = EDITABLE_FROM_FILLDATA)
    {
        AddEditableEntry(cursor, name, typeName, sizeof member, &member, flags, holds, nullptr, &typeid(void));
    }

private:
    struct RootTag {};
    explicit GObject(RootTag);
    static GObject Root;

    // Kept inside the library, so that the traversal's recursion is a direct call rather than
    // one through the procedure linkage table.
    __attribute__((visibility("hidden"))) static GObject* ProcessObject(GObject* object);
    __attribute__((visibility("hidden"))) static inline GObject* ProcessAfterChildren(GObject* object);
    static GObject* FinishDeferredDestroy(GObject* object);
    // The guard a creation under the parent goes under: the one set, else, for a creator made
    // for outside, the one OutsideGuardFor gives, set until CloseOpenedGuard.
    static CreationGuard* GuardOfCreation(GObject* parent);
    static GObject* CloseOpenedGuard(GObject* made);
    // The innermost object made for outside the game whose code runs: see OutsideGuardFor.
    static GObject* pOutsideAtWork;
    bool RequestDeferredDestroy();
    bool IsAncestorOf(GObject* object);
    void DestroyNow();
    HGOBJECT AddHandle(WORD player, HGOBJECT wanted);
    void ReleaseHandleSlot();

    void AddEditableEntry(EditableInfo*& cursor, const char* name, const char* typeName, DWORD size, void* member,
                          BYTE flags, LoadedPointer::Rule holds, LoadedPointer::ObjectRule holdsObject,
                          const std::type_info* pointee);
    EditableInfo* FindEditable(DWORD crc, WORD mask, bool anyWhenMaskZero);
    void ApplyFillRecord(EditableFillData* record, EditableInfo* info, bool oneEditable);
    void ApplyEmbeddedRecord(EditableFillData* record, EditableInfo* info);
    bool WriteField(EditableInfo* info, DWORD offset, const void* bytes, DWORD length);

    void SaveFields(CLoadSaveBuffer& stream);
    void SavePointerField(CLoadSaveBuffer& stream, EditableInfo* info);
    void LoadChildren(CLoadSaveBuffer& stream);
    void LoadFields(CLoadSaveBuffer& stream);
    void LoadFieldRecord(CLoadSaveBuffer& stream, EditableInfo* info);
    void NotePendingPointers(EditableFillData* record, EditableInfo* info);
    void MarkSaveHandles(bool validate);

    void TextDumpAt(FILE* file, int depth, std::vector<LeftOutMember>& leftOut);
    void TextDumpFields(FILE* file, const char* label, std::vector<LeftOutMember>& leftOut);
};

// Declares the registration members every game-object class carries. Use in the class body:
//   class GFoo : public GObject { DECLARE_GOBJECT(GFoo, GObject) ... };
#define DECLARE_GOBJECT(Class, Base)                                                                                   \
public:                                                                                                                \
    static DWORD ClassId;                                                                                              \
    static DWORD RttiCode;                                                                                             \
    static Class* Create();                                                                                            \
    using GObject::Create;                                                                                             \
    static bool IsOfClassId(DWORD id) { return id == ClassId || Base::IsOfClassId(id); }                               \
    bool IsDerivedFromClassId(DWORD id) override { return IsOfClassId(id); }                                           \
    DWORD GetParentClassId() override { return Base::ClassId; }                                                        \
                                                                                                                       \
private:                                                                                                               \
    static GObject* Create(GObject* parent, HGOBJECT handle, ClassTypeEntry* entry, EditableFillData* data,            \
                           CLoadSaveBuffer* stream);                                                                   \
                                                                                                                       \
public:

// Defines them and registers the class under its name while the library loads, with what a
// peer's create message may make of it (PeerCreation). The object is built with
// default-initialisation (no parentheses), so members the creation data filled keep their values.
#define IMPLEMENT_GOBJECT_FOR_PEERS(Class, flags, peers)                                                               \
    DWORD Class::RttiCode;                                                                                             \
    DWORD Class::ClassId = GObject::AddClassId(#Class, static_cast<GObjectCreateFunction>(&Class::Create), flags,      \
                                               &Class::RttiCode, peers, MG_CLASS_FROM_ENGINE);                         \
    GObject* Class::Create(GObject* parent, HGOBJECT handle, ClassTypeEntry* entry, EditableFillData* data,            \
                           CLoadSaveBuffer* stream)                                                                    \
    {                                                                                                                  \
        return GObject::FinishCreation(new (parent, handle, entry, data, stream) Class);                               \
    }                                                                                                                  \
    Class* Class::Create() { return static_cast<Class*>(GObject::Create(ClassId, HGOBJECT(0), nullptr)); }

// A class that states nothing for peers: a game's class that only the game makes.
#define IMPLEMENT_GOBJECT(Class, flags) IMPLEMENT_GOBJECT_FOR_PEERS(Class, flags, PEER_UNSTATED)

// The engine library is built with MG_ENGINE_CLASSES: its classes are told from a game's, so
// that a test over the class table finds an engine class that states nothing for peers.
#ifdef MG_ENGINE_CLASSES
#define MG_CLASS_FROM_ENGINE true
#else
#define MG_CLASS_FROM_ENGINE false
#endif
