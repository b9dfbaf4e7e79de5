/*
 * Lays out record types member by member and writes one record of a type at a time through a
 * CZelWriter. AddMember resolves each member against the global TypeDatabase and lays the type out
 * again. Lookups by name or dotted path then give a member's byte offset and resolved type,
 * searching the base chain and members whose names carry the generated prefix. Writing needs Begin
 * first: it sets RecordStart and DumpSize, which Dump, DumpBytes and AdjustOffset use to place the
 * writer. Each of those leaves the writer at the record's current end. Values reach the output
 * through the Scratch value of a builtin target type.
 */
#include "converter/core/CType.h"
#include "converter/core/GameClassTable.h"

#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"

#include "core/names/CCRC32.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

// IsGeneratedTypeName matches on this prefix, and FindMemberNamed searches inside members whose
// names start with it.
const char* const GeneratedTypePrefix = "_rhu_generated_struct_";

namespace {
// Values of this type that fit the target are written as they are, without conversion.
constexpr unsigned long OffsetKey = CCRC32::GetCRC("offset");

// Counts every CType ever constructed, so generated names never repeat within a run.
int GeneratedTypeCounter = 0;

// Hands each name of a dotted path to visit, in order, until visit returns false; false then.
// Records are dumped member by member through paths, so the names share one buffer instead of
// a list of strings each.
template <class Visit> bool ForEachPathName(const char* path, Visit visit)
{
    // Empty names are skipped: "a..b." visits "a" then "b", and an empty path visits nothing and
    // returns true.
    std::string name;
    for (const char* start = path;; ++start) {
        const char* end = start + strcspn(start, ".");
        if (end != start) {
            name.assign(start, end);
            if (!visit(name))
                return false;
        }
        if (*end == 0)
            return true;
        // Start lands on the dot, and the loop's ++start steps past it.
        start = end;
    }
}

// A value whose text names a constant rather than spelling a number takes the constant's value.
void ApplyConstant(ZVariant& scratch, const char* name)
{
    const CConstant* constant = TypeDatabase.FindConstant(name);
    if (!constant) {
        VerbosePrintf(2, "warning: constant named %s expected, not found\n", name);
        return;
    }
    // A constant is a 32-bit word of the target.
    const uint32_t value = static_cast<uint32_t>(static_cast<unsigned long>(constant->Value));
    VerbosePrintf(3, "GetConstant(): %s = %08" PRIX32 "\n", name, value);
    if (value) {
        char text[16];
        snprintf(text, sizeof(text), "0x%08" PRIX32, value);
        scratch.Set(nullptr, text);
    }
}
} // namespace

// The counter is zero-padded to eight digits, so the fourth type made is named with the prefix
// followed by "00000003_".
CType::CType() { SetNameF("%s%08d_", GeneratedTypePrefix, GeneratedTypeCounter++); }

// The counter still advances, so later generated names do not depend on how many types were named.
CType::CType(const char* name) : CNamedArrayElement(name) { ++GeneratedTypeCounter; }

void CType::SkipGeneratedNames(int count) { GeneratedTypeCounter += count; }

void CType::ForgetRecord(const ZVariant& scratch)
{
    // With DumpSize back at zero, Dump, DumpBytes and AdjustOffset-dependent writes refuse to run
    // until Begin is called again.
    RecordStart = 0;
    DumpSize = 0;
    Scratch = scratch;
    MemberList.clear();
    Cursor = 0;
}

bool IsGeneratedTypeName(const std::string& name)
{
    // A name shorter than the prefix compares unequal and is not generated.
    return name.compare(0, strlen(GeneratedTypePrefix), GeneratedTypePrefix) == 0;
}

bool CType::IsOrDerivesFrom(const CType& base) const
{
    // Walks the Base chain from this type, so a type counts as deriving from itself.
    for (const CType* type = this; type; type = type->Base)
        if (type == &base)
            return true;
    return false;
}

CMember* CType::AddMember(const char* memberName, const char* typeName)
{
    std::unique_ptr<CMember> member(new CMember);
    member->Name = memberName;
    member->TypeName = typeName;
    // Only the first '*' matters: "char **" and "char*" both leave TypeName "char" with IsPointer
    // set, trailing spaces trimmed.
    const size_t star = member->TypeName.find('*');
    if (star != std::string::npos) {
        member->IsPointer = true;
        member->TypeName.erase(star);
        while (!member->TypeName.empty() && member->TypeName.back() == ' ')
            member->TypeName.pop_back();
    }
    // Any type given a member becomes a Struct, and the layout is recomputed after each addition
    // without exporting.
    TypeKind = Struct;
    ResolveMember(*member);
    Members.push_back(std::move(member));
    ComputeLayout(false);
    return Members.back().get();
}

void CType::ResolveMember(CMember& member) const
{
    member.Type = nullptr;
    if (member.IsPointer) {
        // Every pointer resolves to the builtin "pointer" type, whatever it points to.
        member.Type = TypeDatabase.FindType("pointer");
    } else {
        CType* type = TypeDatabase.FindType(member.TypeName.c_str());
        if (!type) {
            VerbosePrintf(2, "Undefined type %s, using unsigned long instead\n", member.TypeName.c_str());
            type = TypeDatabase.FindType("unsigned long");
        }
        // Typedef chains are followed to their final type; a typedef of a pointer ends the walk
        // with the member marked pointer and no resolved type.
        while (type && type->TypeKind == Typedef) {
            if (type->TargetIsPointer) {
                member.IsPointer = true;
                type = nullptr;
                break;
            }
            CType* target = TypeDatabase.FindType(type->TargetName.c_str());
            if (!target)
                vbail("undefined type: %s\n", type->TargetName.c_str());
            type = target;
        }
        member.Type = type;
    }
    // Size is the type's size times Count: three "short" take 6 bytes, a pointer typedef counts 4,
    // and Count 0 gives a zero-size open array.
    member.Size = (member.Type ? member.Type->Size : 4) * member.Count;
}

// Members follow each other byte for byte: no alignment and no padding, so a record here
// is laid out exactly as the engine's packed records are.
void CType::ComputeLayout(bool exportType)
{
    // A base with a table pointer passes the flag on and its Size already covers the pointer.
    // Otherwise the pointer adds 4: a base of 8 bytes puts members at 12.
    unsigned long start = 0;
    if (Base) {
        start = Base->Size;
        if (Base->HasTablePointer)
            HasTablePointer = true;
        else if (HasTablePointer)
            start += 4;
    } else if (HasTablePointer) {
        start = 4;
    }
    unsigned long running = start;
    unsigned long largest = 0;
    // Struct members follow one another. Union members all start at the same offset and only the
    // largest counts: sizes 2 and 4 give size 6 as a struct, 4 as a union.
    for (const std::unique_ptr<CMember>& member : Members) {
        member->Offset = running;
        if (TypeKind == Union)
            largest = std::max(largest, member->Size);
        else
            running += member->Size;
    }
    Size = running + largest;
    if (exportType)
        Export();
}

void CType::Export()
{
    if (Exported)
        return;
    // Set before recursing, so types that reach each other through members or bases stop the
    // recursion.
    Exported = true;
    for (const std::unique_ptr<CMember>& member : Members)
        if (member->Type)
            member->Type->Export();
    if (Base)
        Base->Export();
}

CMember* CType::FindMember(const char* name, unsigned long& offset) const
{
    return FindMemberNamed(std::string_view(name), offset);
}

// Records are dumped member by member, each found by its name: the name's length is measured
// once for the whole search, and settles most comparisons on its own.
CMember* CType::FindMemberNamed(std::string_view name, unsigned long& offset) const
{
    // Search order is own members, then the base chain, then members named with the generated
    // prefix. The first match wins.
    CMember* found = nullptr;
    unsigned long at = 0;
    for (const std::unique_ptr<CMember>& member : Members) {
        if (member->Name == name) {
            found = member.get();
            at = member->Offset;
            break;
        }
    }
    if (!found && Base) {
        unsigned long inBase = 0;
        found = Base->FindMemberNamed(name, inBase);
        at = inBase;
    }
    if (!found) {
        for (const std::unique_ptr<CMember>& member : Members) {
            if (!IsGeneratedTypeName(member->Name) || !member->Type)
                continue;
            unsigned long inner = 0;
            found = member->Type->FindMemberNamed(name, inner);
            if (found) {
                // A nested member's offset is the holder member's offset plus its offset inside
                // the nested type.
                at = member->Offset + inner;
                break;
            }
        }
    }
    if (!found)
        return nullptr;
    // A member without a resolved type is reported through vbail rather than returned, so callers
    // can rely on found->Type.
    if (!found->Type)
        vbail("Cannot dump a member that doesn't know what it's type is!\n%s", found->Name.c_str());
    // The offset is added to, not set: FindMemberPath sums one step per path name this way.
    offset += at;
    return found;
}

CType* CType::FindMemberPath(const char* path, unsigned long& offset, CMember** member)
{
    // Offset restarts at zero. An empty path skips the plain-name branch, visits no names and
    // returns this type at offset 0 with member untouched.
    offset = 0;
    // Records are mostly dumped by plain member names: those need no walk over the path.
    if (*path && !strchr(path, '.')) {
        CMember* found = FindMember(path, offset);
        if (found && member)
            *member = found;
        return found ? found->Type : nullptr;
    }
    CType* type = this;
    const bool complete = ForEachPathName(path, [&](const std::string& name) {
        CMember* found = type->FindMember(name.c_str(), offset);
        if (!found)
            return false;
        if (member)
            *member = found;
        type = found->Type;
        return true;
    });
    // Any missing name yields null. member may then hold the last name that was found.
    return complete ? type : nullptr;
}

CType* CType::FindNestedType(const char* path, const char* typeName)
{
    const unsigned long key = CCRC32::GetCRC(typeName);
    CType* type = this;
    // Types are compared by their keys against the CRC of typeName. The starting type itself is
    // checked first.
    if (type->GetKey() == key)
        return type;
    unsigned long offset = 0;
    CType* nested = nullptr;
    ForEachPathName(path, [&](const std::string& name) {
        CMember* found = type->FindMember(name.c_str(), offset);
        if (!found)
            return false;
        type = found->Type;
        if (type->GetKey() == key)
            nested = type;
        // Returning false once a match is found stops the walk, so the first matching type along
        // the path is returned. Null is returned when none matches or a name is missing.
        return nested == nullptr;
    });
    return nested;
}

// Records with a table pointer, and those of plain data whose type the engine registers, whose
// words it checks as it loads them.
bool CType::BuiltInPlace()
{
    // BuiltAnswer is -1 until asked, then 0 or 1 for the rest of the type's life.
    if (BuiltAnswer < 0)
        BuiltAnswer = HasTablePointer || GameClassTable::BuiltIn().BuildsPlainRecord(GetName());
    return BuiltAnswer != 0;
}

void CType::Begin(CZelWriter& writer, const char* symbolName, bool isPublic, unsigned long alignment)
{
    const bool built = BuiltInPlace();
    // Whether the type is built in place decides which of DefineSymbol's two name arguments
    // carries the type name.
    writer.DefineSymbol(symbolName, built ? GetName() : nullptr, isPublic, alignment, built ? nullptr : GetName());
    RecordStart = writer.GetPosition();
    writer.Reserve(Size);
    // A type of size 0 leaves DumpSize at 0, so every later Dump of this record stops in vbail.
    DumpSize = Size;
}

CMemberPlace CType::Locate(const char* path)
{
    CMemberPlace place;
    place.Path = path;
    place.Target = FindMemberPath(path, place.Offset, &place.Member);
    return place;
}

const CMemberPlace& CMemberOnDemand::In(CType& type)
{
    // The first type asked settles the place; later calls return it whatever type they pass.
    if (!Found) {
        Place = type.Locate(Path);
        Found = true;
    }
    return Place;
}

unsigned long CType::Dump(CZelWriter& writer, const char* path, const ZVariant& value, bool lookupConstant,
                          const char* symbolName)
{
    if (DumpSize == 0)
        vbail("CType::Dump() Dumpsize==0 - likely that means that Begin() wasn't called\n");
    // Without a path the whole type is the target; with no Path in the place the writer is not
    // moved before writing.
    if (!path) {
        CMemberPlace whole;
        whole.Target = this;
        return Dump(writer, whole, value, lookupConstant, symbolName);
    }
    return Dump(writer, Locate(path), value, lookupConstant, symbolName);
}

unsigned long CType::Dump(CZelWriter& writer, const CMemberPlace& place, const ZVariant& value, bool lookupConstant,
                          const char* symbolName)
{
    if (DumpSize == 0)
        vbail("CType::Dump() Dumpsize==0 - likely that means that Begin() wasn't called\n");
    if (!place.Target) {
        VerbosePrintf(2, "WARNING: Requested %s for output,\nbut doesn't exist in %s\n", place.Path, GetName());
        return writer.GetPosition();
    }
    CType* target = place.Target;
    const CMember* member = place.Member;
    const char* path = place.Path;
    // Values of a trailing open array go behind whatever the record holds so far.
    const bool openArray = member && member->Size == 0;
    if (path)
        writer.SetPosition(RecordStart + (openArray ? DumpSize : place.Offset));
    // Only builtin targets can be written, so a path must end at a scalar member.
    if (target->TypeKind != Builtin)
        vbail("\nERROR: Type not dumpable\nWhen we get down to dumpin, we better translate into a builtin type\n%s",
              target->GetName());
    if (symbolName)
        writer.DefineSymbol(symbolName, nullptr, false, 0);
    if (openArray) {
        DumpSize += value.GetSize();
        value.Write(writer, nullptr);
    } else if (value.GetType() == OffsetKey && value.GetSize() == target->Scratch.GetSize()) {
        value.Write(writer, path);
    } else {
        target->Scratch.Assign(value);
        // When the converted value reads as "0" and lookupConstant is set, the value's text is
        // tried as a constant name.
        if (lookupConstant && !strcmp(target->Scratch.ToString(), "0"))
            ApplyConstant(target->Scratch, value.GetText());
        target->Scratch.Write(writer, path);
    }
    // The writer is left at the record's current end and that position is returned, so the next
    // write follows the record.
    writer.SetPosition(RecordStart + DumpSize);
    return RecordStart + DumpSize;
}

unsigned long CType::DumpBytes(CZelWriter& writer, const CMemberPlace& place, const void* bytes, unsigned long size)
{
    if (DumpSize == 0)
        vbail("CType::Dump() Dumpsize==0 - likely that means that Begin() wasn't called\n");
    // place.Target is not checked here, so a place of no member writes at its offset 0.
    writer.SetPosition(RecordStart + place.Offset);
    writer.WriteData(bytes, size, 1, place.Path);
    writer.SetPosition(RecordStart + DumpSize);
    return RecordStart + DumpSize;
}

CType* CType::AdjustOffset(CZelWriter& writer, const char* memberName)
{
    // A null name moves the writer to the end of the record written so far.
    if (!memberName) {
        writer.SetPosition(RecordStart + DumpSize);
        return nullptr;
    }
    // Only this type's own members are searched, not its base or generated members. A miss prints
    // a warning and leaves the writer where it was.
    for (const std::unique_ptr<CMember>& member : Members) {
        if (member->Name == memberName) {
            writer.SetPosition(RecordStart + member->Offset);
            return member->Type;
        }
    }
    printf("SERIOUS WARNING: Requested %s for output offset adjustment,\n but doesn't exist in %s\n", memberName,
           GetName());
    return nullptr;
}
