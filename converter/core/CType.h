#pragma once
// A record layout of the type database (class, struct, union, typedef or builtin scalar),
// with its members, and the state of the one record of it being written.
#include "converter/core/CNamedArrayElement.h"
#include "converter/core/ZVariant.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CType;
class CZelWriter;

class CMember {
public:
    std::string Name;
    std::string TypeName;  // as declared
    CType* Type = nullptr; // resolved; the builtin "pointer" for pointers
    bool IsPointer = false;
    unsigned long Count = 1;    // 0 for a trailing open array
    unsigned long BitWidth = 0; // kept and written back, never part of the layout
    unsigned long Offset = 0;   // from the start of the declaring type
    unsigned long Size = 0;

    void Save(FILE* stream) const;
};

// One leaf of a record image: the path by which CType::Dump reaches it, and its value.
class CExtractInfo {
public:
    std::string TypeName;
    std::string Path;
    ZVariant Value;
    unsigned long Offset = 0;
    bool Hidden = false;
    bool InRootClass = false;
};

// Where a member lies in a record, found once for a type whose records are written many times
// over; a null Target: the type has no such member.
struct CMemberPlace {
    CType* Target = nullptr;
    CMember* Member = nullptr;
    unsigned long Offset = 0;
    const char* Path = nullptr;
};

// A member's place in a record type, found when first asked for: the records of a type written
// many times over search it once. The path is kept, not copied.
class CMemberOnDemand {
public:
    explicit CMemberOnDemand(const char* path) : Path(path) {}
    const CMemberPlace& In(CType& type);

private:
    const char* Path;
    bool Found = false;
    CMemberPlace Place;
};

class CType : public CNamedArrayElement {
public:
    enum Kind { Builtin = 0, Class = 1, Struct = 2, Union = 3, Typedef = 4 };

    CType();
    // A type whose name is known from the start; it still takes its turn of the generated
    // names, so that every type made later is named as it would be otherwise.
    explicit CType(const char* name);

    // Appends a member (a trailing "*" on the type name makes it a pointer) and lays the
    // type out again as a struct.
    CMember* AddMember(const char* memberName, const char* typeName);
    // Resolves the member's type and size against the type database.
    void ResolveMember(CMember& member) const;
    void ComputeLayout(bool exportType);

    // True when this type is `base` or derives from it.
    bool IsOrDerivesFrom(const CType& base) const;

    CMember* FindMember(const char* name, unsigned long& offset) const;
    CType* FindMemberPath(const char* path, unsigned long& offset, CMember** member = nullptr);
    CType* FindNestedType(const char* path, const char* typeName);

    // The path is kept, not copied: it must outlive the place.
    CMemberPlace Locate(const char* path);

    void Begin(CZelWriter& writer, const char* symbolName, bool isPublic, unsigned long alignment);
    unsigned long Dump(CZelWriter& writer, const char* path, const ZVariant& value, bool lookupConstant,
                       const char* symbolName);
    // As Dump by the place's path, for a place this type located (of no member: nothing is
    // written, as for a path naming none).
    unsigned long Dump(CZelWriter& writer, const CMemberPlace& place, const ZVariant& value, bool lookupConstant,
                       const char* symbolName);
    // Writes a builtin member's bytes as they are: what Dump writes for a value whose type is the
    // member's own, without the value.
    unsigned long DumpBytes(CZelWriter& writer, const CMemberPlace& place, const void* bytes, unsigned long size);
    CType* AdjustOffset(CZelWriter& writer, const char* memberName);

    void BuildMemberList(const void* image);
    CExtractInfo* NextMember();

    // The declaration; the diagnostic form also writes builtins, typedefs and unexported types.
    void Save(FILE* stream, bool diagnostic = false) const;

    // Forgets the record being written and the member list, and takes scratch as the scratch
    // value: the state of a type just made, for a type kept from one script to the next.
    void ForgetRecord(const ZVariant& scratch);
    // Lets count generated names go by, as making count types would: types kept from one script
    // to the next stand for those the next script would have made again.
    static void SkipGeneratedNames(int count);

    std::string BaseName;
    CType* Base = nullptr;
    std::string TargetName;
    bool TargetIsPointer = false;
    unsigned long Size = 0;
    int TypeKind = Builtin;
    bool HasTablePointer = false;
    bool Exported = false;
    std::vector<std::unique_ptr<CMember>> Members;
    unsigned long RecordStart = 0;
    ZVariant Scratch;
    unsigned long DumpSize = 0;

private:
    CMember* FindMemberNamed(std::string_view name, unsigned long& offset) const;
    // Whether the engine builds the type's records in place, so that they enter the type table:
    // asked of the class table once a type, as a level writes many records of a few types.
    bool BuiltInPlace();
    int BuiltAnswer = -1;

    void Export();
    // The list being built belongs to owner, the type whose record is listed.
    void ListType(CType& owner, const unsigned char* image, const std::string& prefix, const std::string& memberName,
                  const CType* root);
    void ListMember(CType& owner, const unsigned char* image, const CMember& member, const std::string& prefix,
                    const CType* root);
    void ListUnion(CType& owner, const unsigned char* image, const std::string& prefix, const CType* root);
    void ListLeaf(const unsigned char* image, const CMember& member, const std::string& prefix);

    std::vector<std::unique_ptr<CExtractInfo>> MemberList;
    size_t Cursor = 0;
};

// Nested types read without a name keep a generated one, which also stands in type files;
// members of such types are reached as if they were the holder's own.
extern const char* const GeneratedTypePrefix;
bool IsGeneratedTypeName(const std::string& name);
