#pragma once
// The engine heap: every engine allocation, global new and delete included, comes from one
// fixed arena whose size the host program states in its "MorvikMemorySize" resource.
// Link core_heap_engine (the arena) or core_heap_console (the C heap, for the converter).
#include <cstddef>

// The heap the host program gives the engine; the converter weighs a level's loads against it. A
// game program states its own.
constexpr unsigned long kHostHeapSize = 256ul * 1024 * 1024;

extern "C" {
void* zmalloc(unsigned long bytes);
void* zmalloc_align(unsigned long bytes, unsigned long alignment);
void zfree(void* block);
}

// What the calling thread is making, said after "Out of Game Memory!!" should the heap run out
// meanwhile, so that the message names what asked for too much. A scope sets it; the outermost
// one of a thread stands (the record a level creates, not the objects inside it). A load of
// packed data is said apart, after it: the objects a level's record makes are made while its
// file loads, and both say what outgrew the heap. Describe writes the text only when needed,
// and must not allocate.
class ZHeapActivity {
public:
    enum Kind { Making, Loading, KindCount };
    typedef void (*Describe)(const void* subject, char* text, unsigned long size);
    ZHeapActivity(Describe describe, const void* subject, Kind kind = Making);
    ~ZHeapActivity();
    ZHeapActivity(const ZHeapActivity&) = delete;
    ZHeapActivity& operator=(const ZHeapActivity&) = delete;

private:
    Kind m_Kind;
    bool m_Outermost;
};

// Ends the process with "Out of Game Memory!!", what the thread was making and what it was loading
// (ZHeapActivity).
[[noreturn]] void OutOfGameMemory();

// Merges every run of adjacent free blocks and restarts the search at the arena's start.
void ResetHeapAllocation();
unsigned long GetHeapStart();
unsigned long GetHeapSize();
// The largest single free block minus 12; nothing is merged first.
unsigned long GetHeapAvailable();
// The bytes of the blocks in use, headers included; 0 on the C heap.
unsigned long GetHeapUsed();

// Declared for the game code's use; the engine itself keeps none.
struct TypedHeapPos {
    TypedHeapPos() { Reset(); }
    void Reset()
    {
        Offset = 0;
        First = -2;
        Last = -2;
    }
    long Offset;
    long First;
    long Last;
};
