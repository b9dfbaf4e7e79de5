#include "converter/core/CNamedArrayElement.h"

#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"

#include <cstdarg>
#include <cstdio>

CNamedArrayElement::CNamedArrayElement(const char* name) : Name(name ? name : ""), Key(CCRC32::GetCRC(Name.c_str())) {}

CNamedArrayElement::~CNamedArrayElement() { LeaveIndex(); }

// The name and its key are kept in step, so entering the index needs neither again; only an
// element never named still holds the key 0 rather than the key of the empty name.
void CNamedArrayElement::SetOwnerIndex(ZSearchTable* index)
{
    LeaveIndex();
    OwnerIndex = index;
    if (Name.empty())
        Key = CCRC32::GetCRC("");
    EnterIndex();
}

void CNamedArrayElement::LeaveOwner()
{
    LeaveIndex();
    OwnerIndex = nullptr;
}

void CNamedArrayElement::LeaveIndex()
{
    if (OwnerIndex && Indexed)
        OwnerIndex->Remove(IndexedKey);
    IndexedKey = 0;
    Indexed = false;
}

void CNamedArrayElement::EnterIndex()
{
    if (!Name.empty() && !OwnerIndex->Add(Key, this)) {
        IndexedKey = Key;
        Indexed = true;
    }
}

void CNamedArrayElement::SetName(const char* name)
{
    Name.assign(name ? name : "");
    Key = CCRC32::GetCRC(Name.c_str());
    if (!OwnerIndex)
        return;
    LeaveIndex();
    EnterIndex();
}

void CNamedArrayElement::SetNameF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string name = FormatTextV(format, args);
    va_end(args);
    SetName(name.c_str());
}
