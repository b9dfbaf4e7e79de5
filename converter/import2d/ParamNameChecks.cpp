#include "converter/import2d/ParamNameChecks.h"

#include "converter/core/CType.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzParseFrame.h"
#include "converter/core/CzParser.h"
#include "converter/core/GameClassTable.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/ZVariant.h"

#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {
std::string TextOr(const char* text) { return text ? text : ""; }

// What a member holds, by its declared type, and what a field's value is, by the type the
// script declares it with.
enum class Kind {
    Unknown, // a type the checks know nothing of
    Whole,   // a 32-bit number: "int", "DWORD" and "CCRC32" members hold label keys too
    Float,
    Bool,    // one byte: the engine copies the low byte of a longer value
    Label,   // a label's key ("id", "zellabel", "CCRC32" of a name)
    Pointer, // bound by the loader to a record
    Handle,  // bound by the loader to the process's entry of a label
    Null,    // zero bytes, which every member may hold
};

constexpr unsigned long PointerKey = CCRC32::GetCRC("pointer");
constexpr unsigned long HandleKey = CCRC32::GetCRC("CZelHandle");
constexpr unsigned long FloatKey = CCRC32::GetCRC("float");
constexpr unsigned long SignedKey = CCRC32::GetCRC("signed long");
constexpr unsigned long UnsignedKey = CCRC32::GetCRC("unsigned long");
constexpr unsigned long IdKey = CCRC32::GetCRC("id");
constexpr unsigned long KeyKey = CCRC32::GetCRC("CCRC32");

Kind MemberKind(const std::string& type)
{
    if (type.find('*') != std::string::npos)
        return Kind::Pointer;
    if (type == "CZelHandle")
        return Kind::Handle;
    if (type == "float")
        return Kind::Float;
    if (type == "bool")
        return Kind::Bool;
    if (type == "int" || type == "DWORD" || type == "CCRC32")
        return Kind::Whole;
    return Kind::Unknown;
}

// A "CCRC32" value is a number where its text is one, else the key of its text.
bool IsNumberText(const char* text)
{
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2];
    char* end = nullptr;
    strtoll(hex ? text + 2 : text, &end, hex ? 16 : 10);
    return end != text && !*end;
}

// The value's four bytes, as the engine copies them into the member.
uint32_t ValueBits(const ZVariant& value)
{
    uint32_t bits = 0;
    memcpy(&bits, value.GetData(), sizeof bits);
    return bits;
}

Kind ValueKind(const CdbEditableParams::UParamDefinition& field, const ZVariant& value)
{
    if (field.LabelType)
        return Kind::Label;
    const unsigned long type = value.GetType();
    if (type == PointerKey)
        return !field.Text && NamesNoLabel(value.GetText()) ? Kind::Null : Kind::Pointer;
    if (type == HandleKey)
        return NamesNoLabel(value.GetText()) ? Kind::Null : Kind::Handle;
    if (type == FloatKey)
        return Kind::Float;
    if (type == SignedKey || type == UnsignedKey || (type == KeyKey && IsNumberText(value.GetText())))
        return ValueBits(value) == 0 ? Kind::Null : Kind::Whole;
    if (type == IdKey || type == KeyKey)
        return Kind::Label;
    return Kind::Unknown;
}

// The type the script declares the field with, as it writes it.
std::string DeclaredType(CzParser& parser, int spec, const CdbEditableParams::UParamDefinition& field)
{
    if (field.LabelType)
        return "zellabel";
    if (field.Embedded)
        return "embedded";
    if (field.Text)
        return "char *";
    if (const char* pointer = parser.GetChildText(spec, "PointerType", false))
        return pointer;
    return TextOr(parser.GetChildText(spec, "BasicType", false));
}

// The statement word of the block, for messages.
const char* BlockWord(const CdbEditableParams& block)
{
    const std::string type = block.FillDataType();
    if (type == "CPresetFillData")
        return "LayoutParams";
    if (type == "CEmbeddedFillData")
        return "EmbeddedParams";
    if (type == "CVeskTemplateFillData")
        return "VeskTemplateParams";
    return "DefaultParams";
}

// What the engine reads from the value's bytes as a member of the kind; empty where it reads the
// value as written.
std::string SeenAs(Kind member, Kind kind, const ZVariant& value, const std::string& memberType)
{
    const uint32_t bits = ValueBits(value);
    if (member == Kind::Float && kind == Kind::Whole) {
        float number;
        memcpy(&number, &bits, sizeof number);
        return FormatText("the engine reads the value's bytes as the float %g", number);
    }
    if (member == Kind::Whole && kind == Kind::Float)
        return memberType == "int"
                   ? FormatText("the engine reads the value's bytes as the whole number %d", static_cast<int>(bits))
                   : FormatText("the engine reads the value's bytes as the number 0x%08X", bits);
    if (member == Kind::Bool && (kind == Kind::Float || (kind == Kind::Whole && bits != 1)))
        return FormatText("the engine keeps the value's low byte, %u, which is %s", bits & 0xFF,
                          bits & 0xFF ? "not a bool's 1" : "false");
    return std::string();
}

// Whether the member can hold the value at all: a pointer or handle member only what the loader
// binds, any other member no address.
bool Holds(Kind member, Kind kind)
{
    switch (member) {
    case Kind::Pointer:
    case Kind::Handle:
        return kind == member;
    case Kind::Whole:
        return kind != Kind::Pointer && kind != Kind::Handle;
    case Kind::Float:
    case Kind::Bool:
        return kind == Kind::Whole || kind == Kind::Float;
    default:
        return true;
    }
}

const char* MemberTakes(Kind member)
{
    switch (member) {
    case Kind::Pointer:
        return "a pointer to a label or NULL";
    case Kind::Handle:
        return "a CZelHandle to a label or NULL";
    case Kind::Whole:
        return "a number or a label";
    default:
        return "a number";
    }
}

// The members whose id the engine plays as a sound: it looks the key up among the sound
// definitions alone, so a label of any other record plays nothing.
bool IsSoundId(const char* member)
{
    static const char* const SoundIds[] = {"SoundEffect",  "SoundType", "AmbientType", "ActivatedSound",
                                           "FocusedSound", "NoOpSound", "SoundID"};
    return std::any_of(std::begin(SoundIds), std::end(SoundIds),
                       [member](const char* name) { return strcmp(name, member) == 0; });
}

// A text stored where the member points at a record the engine calls: the engine would refuse
// the level, or call the text's bytes as the record's functions.
bool IsTextForCalledRecord(Kind member, const CdbEditableParams::UParamDefinition& field, const std::string& memberType)
{
    if (member != Kind::Pointer || !field.Text)
        return false;
    const CType* pointee = TypeDatabase.FindType(GameClassTable::PointeeOf(memberType).c_str(), false);
    return pointee && pointee->HasTablePointer;
}

void CheckFieldKind(CzParser& parser, int spec, const CdbEditableParams& block, const std::string& className,
                    const CdbEditableParams::UParamDefinition& field, const ZVariant& value,
                    const std::string& memberType)
{
    const Kind member = MemberKind(memberType);
    const Kind kind = ValueKind(field, value);
    const bool textForRecord = IsTextForCalledRecord(member, field, memberType);
    if (!textForRecord && (member == Kind::Unknown || kind == Kind::Unknown || kind == Kind::Null || kind == member))
        return;
    // The field's own line, which the fatal error names once.
    StatementPlace at(parser.CurrentFrame(), spec);
    const std::string declared = DeclaredType(parser, spec, field);
    const char* gap = !declared.empty() && declared.back() == '*' ? "" : " ";
    const std::string statement =
        declared + gap + field.Name + " = " + TextOr(field.Text ? "\"...\"" : value.GetText());
    if (textForRecord || !Holds(member, kind))
        vbail("error : %s %s: %s: member %s of %s is \"%s\" and takes %s, not \"%s\"\n", BlockWord(block),
              block.GetLabel(), statement.c_str(), field.Name, className.c_str(), memberType.c_str(),
              MemberTakes(member), declared.c_str());
    const std::string seen = SeenAs(member, kind, value, memberType);
    if (seen.empty())
        return;
    Warning("%s: member %s of %s is \"%s\"; %s", statement.c_str(), field.Name, className.c_str(), memberType.c_str(),
            seen.c_str());
}

} // namespace

void WarnIfNoSuchClass(CzParser& parser, int node, const std::string& kind, const std::string& className)
{
    const GameClassTable& classes = GameClassTable::BuiltIn();
    if (!classes.Known() || classes.HasClass(className))
        return;
    StatementPlace place(parser.CurrentFrame(), node);
    Warning("%s %s: the engine and the host register no object class of that name", kind.c_str(), className.c_str());
}

void WarnNoSuchMember(const std::string& field, const std::string& className)
{
    Warning("%s: class %s has no member of that name; the value is dropped", field.c_str(), className.c_str());
}

void CheckFieldNames(CzParser& parser, int spec, const CdbEditableParams& block, const std::string& className,
                     const CdbEditableParams::UParamDefinition& field, const ZVariant& value)
{
    const GameClassTable& classes = GameClassTable::BuiltIn();
    if (!classes.Known() || !parser.CurrentFrame())
        return;
    // An unknown class is warned about once, not once per field; an unnamed embedded child is
    // created and stored nowhere, as meant.
    const std::string* memberType = *field.Name ? classes.MemberType(className, field.Name) : nullptr;
    if (classes.HasClass(className) && *field.Name && !memberType) {
        StatementPlace place(parser.CurrentFrame(), spec);
        WarnNoSuchMember(field.Name, className);
    }
    if (memberType)
        CheckFieldKind(parser, spec, block, className, field, value, *memberType);
    if (field.Embedded || field.Text || field.LabelType || NamesNoLabel(value.GetText()))
        return;
    // The place is only made for the fields noted: making it costs more than the checks.
    if (value.GetType() == PointerKey) {
        const std::string place = parser.CurrentFrame()->Place(spec);
        // Written back as scripts write it: "CRendResource *pResource".
        const std::string type = TextOr(parser.GetChildText(spec, "PointerType", false));
        const char* gap = !type.empty() && type.back() == '*' ? "" : " ";
        PointedLabels::Note(value.GetText(), PointedLabels::Reach::Pointer, type + gap + field.Name, place,
                            memberType ? GameClassTable::PointeeOf(*memberType) : std::string());
    } else if (value.GetType() == HandleKey) {
        PointedLabels::Note(value.GetText(), PointedLabels::Reach::Handle, std::string("CZelHandle ") + field.Name,
                            parser.CurrentFrame()->Place(spec));
    } else if (value.GetType() == IdKey) {
        PointedLabels::Note(value.GetText(), PointedLabels::Reach::Id, std::string("id ") + field.Name,
                            parser.CurrentFrame()->Place(spec), IsSoundId(field.Name) ? "CSoundDefinition" : "");
    }
}
