// GlobalAlloc for the native 64-bit build of bench_zel_load (scripts/zel_load_native64.sh), in
// place of the compat layer's: the engine heap's arena, where every loaded segment, symbol entry
// and record list lives, is mapped within the low 2 GB. Stored pointer fields are 4 bytes, so
// only there do the addresses that relocation, imports and handles write into them hold.
#include <windows.h>

#include <sys/mman.h>

HGLOBAL WINAPI GlobalAlloc(UINT, SIZE_T bytes)
{
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    return map == MAP_FAILED ? nullptr : map;
}
