/*
 * Holds the run's global table of types and constants and moves it to and from images. Capture
 * copies every type and constant into an Image whose references are list indexes. Pack and Unpack
 * turn an image into bytes tied to a source text by its size and CRC, and back, refusing any
 * mismatch or damage. Restore rebuilds the tables from an image. When a Reset has set aside the
 * types of that same image, TakeBack reinstates those objects instead of rebuilding them.
 * OnlyBuiltins, RestoredImage and SetAsideImage carry this state between Reset, SetAside, TakeBack
 * and Restore; NewType and NewConstant clear the first two.
 */
#include "converter/core/CTypeDatabase.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/NearestName.h"

#include "core/names/CCRC32.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {
struct BuiltinType {
    const char* Name;
    unsigned long Size;
};

// The same sizes hold for every target platform.
const BuiltinType Builtins[] = {
    {"pointer", 4},     {"offset", 2},        {"float", 4},         {"double", 8},       {"unsigned", 4},
    {"signed", 4},      {"unsigned char", 1}, {"unsigned long", 4}, {"unsigned int", 4}, {"unsigned short", 2},
    {"signed char", 1}, {"signed long", 4},   {"signed int", 4},    {"signed short", 2}, {"char", 1},
    {"long", 4},        {"int", 4},           {"short", 2},         {"bool", 1},         {"__int64", 8},
    {"CCRC32", 4},
};
// SetAside, TakeBack and Restore treat the first BuiltinCount entries of the type list as these
// builtins, in this order.
const int BuiltinCount = sizeof Builtins / sizeof Builtins[0];

// Serials start at 1, so 0 in RestoredImage or SetAsideImage means no image.
std::atomic<unsigned long> LastImageSerial{0};
} // namespace

CTypeDatabase TypeDatabase;

// A detached copy with list indexes in place of pointers, so it outlives the types it was taken
// from and can be packed.
struct CTypeDatabase::Image {
    struct Member {
        CMember Fields;
        int Type; // index in the list, or -1
    };
    struct Type {
        std::string Name;
        std::string BaseName;
        int Base; // index in the list, or -1
        std::string TargetName;
        bool TargetIsPointer;
        unsigned long Size;
        int TypeKind;
        bool HasTablePointer;
        bool Exported;
        ZVariant Scratch;
        std::vector<Member> Members;
    };
    struct Constant {
        std::string Name;
        ZVariant Value;
    };
    std::vector<Type> Types;
    std::vector<Constant> Constants;
    // Tells images apart for as long as the run lasts, even one made where another was freed.
    const unsigned long Serial = ++LastImageSerial;
};

CTypeDatabase::CTypeDatabase() : ZSearchxArray<CType>(256)
{
    AddBuiltins();
    // The builtins made here count as nothing added, as after Reset: the first load of a run may
    // restore the built-in types rather than read them.
    OnlyBuiltins = true;
}

// Each builtin's Scratch starts as a zero of its own type. CType::Dump converts values into it
// before writing.
void CTypeDatabase::AddBuiltins()
{
    for (const BuiltinType& builtin : Builtins) {
        // Named from the start: every script of a run makes them again.
        CType* type = NewType(builtin.Name);
        type->Size = builtin.Size;
        type->Scratch.Set(builtin.Name, "0");
    }
}

CType* CTypeDatabase::FindType(const char* name, bool required) const
{
    // Types are found by the CRC of their name; with required set, a miss goes to vbail instead of
    // returning null.
    CType* type = Find(CCRC32::GetCRC(name));
    if (!type && required)
        vbail("Could not locate type information for %s", name);
    return type;
}

CConstant* CTypeDatabase::FindConstant(const char* name) const { return Constants.Find(CCRC32::GetCRC(name)); }

// What the author can do about a constant that is not there: a slip of a name that is.
std::string CTypeDatabase::NoSuchConstant(const char* name) const
{
    std::vector<std::string> names;
    for (int i = 0; i < Constants.GetSize(); ++i)
        names.emplace_back(Constants[i]->GetName());
    // The message reads "there is no constant X; the nearest name is Y", or omits the second part
    // when NearestName returns nothing.
    const std::string nearest = NearestName(name, names);
    return std::string("there is no constant ") + name +
           (nearest.empty() ? std::string() : "; the nearest name is " + nearest) + "\n";
}

unsigned long CTypeDatabase::GetConstant(const char* name, bool required) const
{
    const CConstant* constant = FindConstant(name);
    if (constant) {
        const unsigned long value = constant->Value;
        VerbosePrintf(3, "GetConstant(): %s = %08lX\n", name, value);
        return value;
    }
    // When not required, a missing constant gives 0 and a warning, the same result as a constant
    // whose value is 0.
    if (required)
        vbail("\nError: Constant named %s expected, not found\n%s", name, NoSuchConstant(name).c_str());
    VerbosePrintf(2, "warning: constant named %s expected, not found\n", name);
    return 0;
}

std::vector<std::string> CTypeDatabase::ConstantNamesAfter(const char* prefix) const
{
    std::vector<std::string> names;
    const size_t length = strlen(prefix);
    for (int i = 0; i < Constants.GetSize(); ++i) {
        const char* name = Constants[i]->GetName();
        // Returns each matching name with the prefix removed: prefix "KEY_" and constant "KEY_UP"
        // give "UP". An empty prefix returns every name.
        if (strncmp(name, prefix, length) == 0)
            names.emplace_back(name + length);
    }
    return names;
}

CConstant* CTypeDatabase::FindConstantByValue(const char* prefix, const char* suffix, unsigned long value) const
{
    for (int i = 0; i < Constants.GetSize(); ++i) {
        CConstant* constant = Constants[i];
        const char* name = constant->GetName();
        if (prefix && strncmp(name, prefix, strlen(prefix)) != 0)
            continue;
        // A suffix matches only where its first occurrence in the name ends the name. The first
        // constant in list order that passes wins.
        if (suffix) {
            const char* at = strstr(name, suffix);
            if (!at || at[strlen(suffix)] != '\0')
                continue;
        }
        if (static_cast<unsigned long>(constant->Value) == value)
            return constant;
    }
    return nullptr;
}

CType* CTypeDatabase::NewType(const char* name)
{
    // Any addition means the tables no longer hold only builtins or exactly a restored image, so
    // SetAside will keep nothing.
    OnlyBuiltins = false;
    RestoredImage = 0;
    CType* type = name ? new CType(name) : new CType;
    Add(type);
    return type;
}

CConstant* CTypeDatabase::NewConstant(const char* name)
{
    OnlyBuiltins = false;
    RestoredImage = 0;
    CConstant* constant = name ? new CConstant(name) : new CConstant;
    Constants.Add(constant);
    return constant;
}

void CTypeDatabase::Reset()
{
    // SetAside must run while the lists still hold the restored types, taking them out of Items
    // before RemoveAll empties the lists.
    SetAside();
    Constants.RemoveAll();
    RemoveAll();
    AddBuiltins();
    OnlyBuiltins = true;
}

// Null maps to -1, the image's mark for no type.
int CTypeDatabase::IndexOfType(const CType* type) const { return type ? IndexOf(type) : -1; }

std::shared_ptr<const CTypeDatabase::Image> CTypeDatabase::Capture() const
{
    auto image = std::make_shared<Image>();
    for (const CType* type : Items) {
        Image::Type copy{type->GetName(),
                         type->BaseName,
                         IndexOfType(type->Base),
                         type->TargetName,
                         type->TargetIsPointer,
                         type->Size,
                         type->TypeKind,
                         type->HasTablePointer,
                         type->Exported,
                         type->Scratch,
                         {}};
        // Fields copies the member including its Type pointer. The index beside it is what Restore
        // uses to set that pointer again.
        for (const std::unique_ptr<CMember>& member : type->Members)
            copy.Members.push_back({*member, IndexOfType(member->Type)});
        image->Types.push_back(std::move(copy));
    }
    for (int i = 0; i < Constants.GetSize(); ++i)
        image->Constants.push_back({Constants[i]->GetName(), Constants[i]->Value});
    return image;
}

void CTypeDatabase::Restore(const Image& image)
{
    // Read before TakeBack, which clears OnlyBuiltins on success.
    const bool intoBuiltins = OnlyBuiltins;
    const bool takenBack = intoBuiltins && TakeBack(image);
    if (!takenBack) {
        // Anything set aside from a different image is released here.
        DropSetAside();
        // The builtins are there already; every other type is made afresh, as a load makes it,
        // but named from the start.
        for (size_t i = GetSize(); i < image.Types.size(); ++i)
            NewType(image.Types[i].Name.c_str());
    }
    for (size_t i = 0; i < image.Types.size(); ++i) {
        const Image::Type& from = image.Types[i];
        CType& type = *Items[i];
        // Base and member types are turned back from image indexes into entries of this list.
        type.Base = (*this)[from.Base];
        // A type taken back still holds its fields and members; only pointers are redone, since
        // Reset made the builtins anew.
        if (takenBack && i >= static_cast<size_t>(BuiltinCount)) {
            // Kept whole; only the builtins it points to were made again.
            for (size_t m = 0; m < from.Members.size(); ++m)
                type.Members[m]->Type = (*this)[from.Members[m].Type];
            type.ForgetRecord(from.Scratch);
            continue;
        }
        type.BaseName = from.BaseName;
        type.TargetName = from.TargetName;
        type.TargetIsPointer = from.TargetIsPointer;
        type.Size = from.Size;
        type.TypeKind = from.TypeKind;
        type.HasTablePointer = from.HasTablePointer;
        type.Exported = from.Exported;
        type.Scratch = from.Scratch;
        // Members are appended to whatever the type already holds.
        type.Members.reserve(type.Members.size() + from.Members.size());
        for (const Image::Member& member : from.Members) {
            type.Members.push_back(std::make_unique<CMember>(member.Fields));
            type.Members.back()->Type = (*this)[member.Type];
        }
    }
    // Taken-back constants are already in the list, so constants are made only on a full rebuild.
    if (!takenBack)
        for (const Image::Constant& constant : image.Constants)
            NewConstant(constant.Name.c_str())->Value = constant.Value;
    // Only a restore into a table of builtins marks the table as this image, letting a later Reset
    // set it aside.
    RestoredImage = intoBuiltins ? image.Serial : 0;
}

// Called before a Reset empties the lists: while the database still holds the image it restored
// and nothing else, its types past the builtins and its constants are kept, out of the lists
// and the indexes, for the next Restore of that image.
void CTypeDatabase::SetAside()
{
    DropSetAside();
    // Nothing is kept unless the tables are still exactly a restored image.
    if (RestoredImage == 0)
        return;
    for (size_t i = BuiltinCount; i < Items.size(); ++i) {
        // Each type past the builtins is detached with LeaveOwner and owned by SetAsideTypes.
        Items[i]->LeaveOwner();
        SetAsideTypes.emplace_back(Items[i]);
    }
    Items.resize(BuiltinCount);
    // Release hands over every constant, leaving the constant list empty.
    for (CConstant* constant : Constants.Release()) {
        constant->LeaveOwner();
        SetAsideConstants.emplace_back(constant);
    }
    SetAsideImage = RestoredImage;
    RestoredImage = 0;
}

// Puts what SetAside kept back into the lists, in their order, as the types and constants the
// image would make; false, and nothing done, when they were kept from another image.
bool CTypeDatabase::TakeBack(const Image& image)
{
    // Taken back only for the same image serial, a table holding just the builtins and no
    // constants, and kept counts matching the image's.
    if (SetAsideImage != image.Serial || GetSize() != BuiltinCount || Constants.GetSize() != 0 ||
        SetAsideTypes.size() + BuiltinCount != image.Types.size() || SetAsideConstants.size() != image.Constants.size())
        return false;
    // Added in their kept order, so their positions again match the image's indexes.
    for (std::unique_ptr<CType>& type : SetAsideTypes)
        Add(type.release());
    // Each type made afresh would have taken its turn of the generated names.
    CType::SkipGeneratedNames(static_cast<int>(SetAsideTypes.size()));
    for (std::unique_ptr<CConstant>& constant : SetAsideConstants)
        Constants.Add(constant.release());
    DropSetAside();
    OnlyBuiltins = false;
    return true;
}

void CTypeDatabase::DropSetAside()
{
    // Clearing the owning lists deletes the kept objects; SetAsideImage 0 marks that none are
    // kept.
    SetAsideTypes.clear();
    SetAsideConstants.clear();
    SetAsideImage = 0;
}

namespace {

// The leading text of every packed image; Unpack requires an exact match.
const char ImageMagic[] = "RHU-TYPE-IMAGE-1";

// Little-endian 32-bit words and length-counted strings.
class ImageWriter {
public:
    void Word(unsigned long value)
    {
        // Low byte first, and only the low 32 bits: 0x01020304 becomes bytes 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            Bytes += static_cast<char>(value >> shift & 0xFF);
    }
    void Text(const std::string& text)
    {
        // A length word, then the bytes with no terminator: "ab" packs as 02 00 00 00 'a' 'b'.
        Word(text.size());
        Bytes += text;
    }
    std::string Bytes;
};

// Every read is checked: a short or damaged image reads as failed, never past its end.
class ImageReader {
public:
    explicit ImageReader(const std::string& bytes) : m_Bytes(bytes) {}
    unsigned long Word()
    {
        // A short read returns 0 and marks the reader failed; every later read then fails too.
        if (m_At + 4 > m_Bytes.size()) {
            m_Failed = true;
            return 0;
        }
        unsigned long value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<unsigned long>(static_cast<unsigned char>(m_Bytes[m_At++])) << (8 * i);
        return value;
    }
    std::string Text()
    {
        const unsigned long size = Word();
        // The size is compared with the bytes left rather than added to the position, so a huge
        // length cannot wrap around.
        if (m_Failed || size > m_Bytes.size() - m_At) {
            m_Failed = true;
            return std::string();
        }
        m_At += size;
        return m_Bytes.substr(m_At - size, size);
    }
    // A list count no larger than the bytes left could hold.
    size_t Count()
    {
        const unsigned long count = Word();
        // A count of 1000 with 20 bytes left fails before any list is resized to it.
        if (count > m_Bytes.size() - m_At)
            m_Failed = true;
        return m_Failed ? 0 : count;
    }
    // True only when nothing failed and every byte was consumed; trailing bytes count as damage.
    bool Done() const { return !m_Failed && m_At == m_Bytes.size(); }
    bool Failed() const { return m_Failed; }

private:
    const std::string& m_Bytes;
    size_t m_At = 0;
    bool m_Failed = false;
};

unsigned long SourceStamp(const std::string& source)
{
    // Together with the source size in the header, this ties an image to the exact source text it
    // was made from.
    return CCRC32::GetCRC(source.data(), static_cast<int>(source.size()));
}

} // namespace

std::string CTypeDatabase::PackValue(const ZVariant& value)
{
    ImageWriter out;
    // Tag, Size and Text come first; the raw bytes of Value are appended last in host byte order.
    out.Word(value.Tag);
    out.Word(value.Size);
    out.Text(value.Text);
    out.Bytes.append(reinterpret_cast<const char*>(value.Value), sizeof value.Value);
    return out.Bytes;
}

bool CTypeDatabase::UnpackValue(const std::string& bytes, ZVariant& value)
{
    // The fixed-size Value bytes are taken from the end. What remains must parse exactly as the
    // two words and the text.
    if (bytes.size() < sizeof value.Value)
        return false;
    const std::string head = bytes.substr(0, bytes.size() - sizeof value.Value);
    ImageReader in(head);
    value.Tag = in.Word();
    value.Size = in.Word();
    value.Text = in.Text();
    memcpy(value.Value, bytes.data() + head.size(), sizeof value.Value);
    return in.Done();
}

// Layout: magic, source size, source stamp, type count, then each type with its members, then the
// constants. Nested values are packed as text.
std::string CTypeDatabase::Pack(const Image& image, const std::string& source)
{
    ImageWriter out;
    out.Text(ImageMagic);
    out.Word(source.size());
    out.Word(SourceStamp(source));
    out.Word(image.Types.size());
    for (const Image::Type& type : image.Types) {
        out.Text(type.Name);
        out.Text(type.BaseName);
        // An index of -1 goes out as the word 0xFFFFFFFF; booleans go out as 0 or 1.
        out.Word(static_cast<unsigned long>(type.Base));
        out.Text(type.TargetName);
        out.Word(type.TargetIsPointer);
        out.Word(type.Size);
        out.Word(static_cast<unsigned long>(type.TypeKind));
        out.Word(type.HasTablePointer);
        out.Word(type.Exported);
        out.Text(PackValue(type.Scratch));
        out.Word(type.Members.size());
        for (const Image::Member& member : type.Members) {
            const CMember& fields = member.Fields;
            out.Text(fields.Name);
            out.Text(fields.TypeName);
            out.Word(static_cast<unsigned long>(member.Type));
            out.Word(fields.IsPointer);
            out.Word(fields.Count);
            out.Word(fields.BitWidth);
            out.Word(fields.Offset);
            out.Word(fields.Size);
        }
    }
    out.Word(image.Constants.size());
    for (const Image::Constant& constant : image.Constants) {
        out.Text(constant.Name);
        out.Text(PackValue(constant.Value));
    }
    return out.Bytes;
}

std::shared_ptr<const CTypeDatabase::Image> CTypeDatabase::Unpack(const std::string& bytes, const std::string& source)
{
    ImageReader in(bytes);
    // Checks run left to right and stop at the first mismatch. A failed text read returns empty
    // and cannot equal the magic.
    if (in.Text() != ImageMagic || in.Word() != source.size() || in.Word() != SourceStamp(source))
        return nullptr;
    auto image = std::make_shared<Image>();
    image->Types.resize(in.Count());
    // Type indexes point into the list, -1 for none.
    auto index = [&](unsigned long word) {
        // Reads the word as signed 32 bits, so 0xFFFFFFFF is -1. With 5 types, 7 gives -2 and the
        // image is rejected.
        const long value = static_cast<long>(static_cast<int32_t>(word));
        if (value < -1 || value >= static_cast<long>(image->Types.size()))
            return -2;
        return static_cast<int>(value);
    };
    for (Image::Type& type : image->Types) {
        type.Name = in.Text();
        type.BaseName = in.Text();
        type.Base = index(in.Word());
        type.TargetName = in.Text();
        type.TargetIsPointer = in.Word() != 0;
        type.Size = in.Word();
        type.TypeKind = static_cast<int>(in.Word());
        type.HasTablePointer = in.Word() != 0;
        type.Exported = in.Word() != 0;
        // The base index is checked only after the whole type record has been read.
        if (!UnpackValue(in.Text(), type.Scratch) || type.Base == -2)
            return nullptr;
        type.Members.resize(in.Count());
        for (Image::Member& member : type.Members) {
            CMember& fields = member.Fields;
            fields.Name = in.Text();
            fields.TypeName = in.Text();
            member.Type = index(in.Word());
            fields.IsPointer = in.Word() != 0;
            fields.Count = in.Word();
            fields.BitWidth = in.Word();
            fields.Offset = in.Word();
            fields.Size = in.Word();
            if (member.Type == -2)
                return nullptr;
        }
    }
    image->Constants.resize(in.Count());
    for (Image::Constant& constant : image->Constants) {
        constant.Name = in.Text();
        if (!UnpackValue(in.Text(), constant.Value))
            return nullptr;
    }
    // Every list element can parse and the image still be refused if bytes are left over.
    return in.Done() ? image : nullptr;
}

void CTypeDatabase::Diagnostic() const
{
    printf("\n\nCTypeDatabase::Diagnostic()\n\n");
    // Every type is printed, builtins included, in the diagnostic form of Save.
    for (int i = 0; i < GetSize(); ++i)
        (*this)[i]->Save(stdout, true);
}
