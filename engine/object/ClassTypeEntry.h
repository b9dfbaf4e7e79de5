#pragma once
// The class registry's record of one game-object class.
#include "engine/object/HGOBJECT.h"

class GObject;
class CLoadSaveBuffer;
class CState;
struct EditableInfo;
struct EditableFillData;
struct ClassTypeEntry;

// Class flags: the low 16 bits hold the initial sibling priority of the class's objects.
enum ClassFlags : DWORD {
    CLASS_PRIORITY_MASK = 0x0000FFFF,
    CLASS_HAS_HANDLE = 0x80000000,
    CLASS_DESTROY_SECOND_PASS = 0x40000000,
    CLASS_SURVIVES_LEVEL = 0x20000000,
    CLASS_AFTER_EQUALS = 0x10000000,
    CLASS_SAVED = 0x08000000,
    CLASS_NOT_SAVED = 0x04000000,
    CLASS_VESK_FIRST_LIST = 0x02000000,
    CLASS_VESK_SECOND_LIST = 0x01000000,
    CLASS_NO_LAYOUT = 0x00800000,
    CLASS_OWN_RTTI_BIT = 0x00400000,
    CLASS_DESIGN_PARAMS = 0x00040000,
};

// What a peer's create message may make of a class, which the class states where it is
// registered (IMPLEMENT_GOBJECT_FOR_PEERS). Every class of the engine states it; a game's class
// that states nothing is made by the game alone. A class that may not be made names why, and the
// classes derived from it inherit that: a derived camera still takes the engine's camera over.
enum PeerCreation : unsigned char {
    PEER_UNSTATED = 0,
    PEER_MAY_MAKE,
    // It keeps an engine-wide instance (its pThe, or the like), which another object of the
    // class would take over, clear or destroy.
    PEER_NOT_ENGINE_WIDE,
    // It sets up the engine for the whole game (keys, renderer flags, class tables, the clock).
    PEER_NOT_SETS_UP_ENGINE,
    // It acts beyond itself: on the renderer's fade, overlay, tree or map links, the world's
    // structures, files, the player's input and screen, or other objects of the level.
    PEER_NOT_ACTS_ON_GAME,
};

typedef GObject* (*GObjectCreateFunction)(GObject* parent, HGOBJECT handle, ClassTypeEntry* entry,
                                          EditableFillData* data, CLoadSaveBuffer* stream);

struct ClassTypeEntry {
    DWORD ClassId; // name key of Name
    const char* Name;
    DWORD* pRttiCode;        // the class's static RttiCode
    ClassTypeEntry* pParent; // null for direct descendants of GObject
    GObjectCreateFunction pCreate;
    DWORD Flags;                    // ClassFlags
    EditableFillData* pDefaultData; // registered by packed data
    EditableInfo* pEditable;        // ended by an entry whose name key is 0
    CState* pStateTable;
    PeerCreation Peers;
    // Registered by the engine library itself, which states Peers for every class.
    bool FromEngine;
};
