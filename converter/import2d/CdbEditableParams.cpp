#include "converter/import2d/CdbEditableParams.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CdbString.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/CzParseFrame.h"
#include "converter/core/CzParser.h"
#include "converter/core/GameClassTable.h"
#include "converter/core/PathOperations.h"
#include "converter/import2d/ParamNameChecks.h"
#include "qvrn/ParserInterface.h"

#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"
#include "engine/include/LayoutSource.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

int CdbEditableParams::s_LayoutCounter = 1;

namespace {

const int MainSegment = ZelFormat::kSegData;
// The segment only the editor reads.
const int ExtraDataSegment = ZelFormat::kSegExtra;

constexpr unsigned long IdKey = CCRC32::GetCRC("id");

const char* const TempLabel = "_ParamsCmdTempLabel_1234_";
// A fill-data record stores the array index in one byte.
const int MaxArrayIndex = 255;

ZVariant Typed(const char* typeName, const std::string& text)
{
    ZVariant value;
    value.Set(typeName, text.c_str());
    return value;
}

const CdbEditableParams* OwnerInChain(const CdbEditableParams::UParamDefinition* field,
                                      const std::vector<const CdbEditableParams*>& chain)
{
    for (const CdbEditableParams* block : chain)
        for (const CdbEditableParams::UParamDefinition& own : block->Fields())
            if (&own == field)
                return block;
    return chain.back();
}

bool SameKeyOtherName(const CdbEditableParams::UParamDefinition& a, const CdbEditableParams::UParamDefinition& b)
{
    return a.NameKey == b.NameKey && *a.Name && *b.Name && strcmp(a.Name, b.Name) != 0;
}

ZVariant Number(const char* typeName, unsigned long number) { return Typed(typeName, std::to_string(number)); }

// What Number gives a narrower type than unsigned long: its decimal text read back as a signed
// 32-bit number (saturating, on any host), cut to the type's bytes.
template <class Narrow> Narrow ReadBackNarrow(unsigned long number)
{
    const unsigned long most = std::numeric_limits<int32_t>::max();
    return static_cast<Narrow>(number > most ? most : number);
}

constexpr unsigned long UnsignedLongKey = CCRC32::GetCRC("unsigned long");
constexpr unsigned long UnsignedShortKey = CCRC32::GetCRC("unsigned short");
constexpr unsigned long UnsignedCharKey = CCRC32::GetCRC("unsigned char");

std::string ChildText(CzParser& parser, int node, const char* symbol, bool required)
{
    const char* text = parser.GetChildText(node, symbol, required);
    return text ? text : "";
}

// The flag value of embedded fields, read from the type file once per run.
unsigned long EmbeddedFlagValue()
{
    static bool known = false;
    static unsigned long value = 0;
    if (!known) {
        value = TypeDatabase.GetConstant("FILLDATA_EMBEDDED_GOBJECT", true);
        known = true;
    }
    return value;
}

// What a basic type's value must be, when the text is not one: the engine would get 0 or a cut
// number. Whole numbers may be written in hex ("0x5A0C0AC8").
const char* ValueKindMistake(const std::string& type, const char* text)
{
    const char* start = text;
    char* end = nullptr;
    if (type == "float") {
        strtod(start, &end);
        return end == start || *end ? "a number" : nullptr;
    }
    if (type == "int" || type == "long" || type == "unsigned long" || type == "DWORD") {
        const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2];
        strtoll(hex ? start + 2 : start, &end, hex ? 16 : 10);
        return end == start || *end ? "a whole number" : nullptr;
    }
    return nullptr;
}

// The text of a part (valid until the tree is next asked for a text), or, where the part is
// absent, what asking for it gives: null, or the error of a missing symbol when required.
const char* PartText(CzParser& parser, int spec, int part, const char* symbol, bool required)
{
    if (part)
        return parser.NodeText(part);
    return required ? parser.GetChildText(spec, symbol, true) : nullptr;
}

// The stem of the label of the string naming a script, made from the script's name. Every block
// of a script asks for it, one after another: it is made again only when the name changes.
const std::string& FileLabelBase(const char* sourceFile)
{
    static std::string file;
    static std::string base;
    if (base.empty() || file != sourceFile) {
        base = FormatText("_%s_filename", MakeSymbolName(sourceFile));
        file = sourceFile;
    }
    return base;
}

} // namespace

CdbEditableParams::CdbEditableParams(const char* label, CDatabase* database) : CdbElement(label, database) {}

CdbEditableParams::~CdbEditableParams() = default;

void CdbEditableParams::Parse(CzParser& parser, int node)
{
    m_Player = -1;
    m_Template = 0;
    const std::string kind = parser.NodeName(node);
    m_CreateType = ChildText(parser, node, "CreateType", true);
    std::string label = ChildText(parser, node, "Label", false);
    m_DerivedFrom = GetDatabase()->Texts().Shared(ChildText(parser, node, "DerivedFrom", false).c_str());
    NoteForLayoutSave(parser, node);

    ReadKind(parser, node, kind);
    WarnIfNoSuchClass(parser, node, kind, m_CreateType);
    bool madeUp = false;
    if (label.empty() && kind == "DefaultParams") {
        // The engine finds a class's defaults by this name: it is the script's, not made up.
        label = FormatText("_%s_DefaultParams", m_CreateType.c_str());
    } else if (label.empty() && kind == "LayoutParams") {
        do
            label = FormatText("_%s_LayoutParams_%03d", m_CreateType.c_str(), s_LayoutCounter++);
        while (GetDatabase()->FindKeyHolder(label.c_str()));
        madeUp = true;
    } else if (label.empty()) {
        parser.Error(node, "%s need to have label explictly specified",
                     kind == "EmbeddedParams" ? "Embedded Params" : "VeskTemplateParams");
    }
    const CdbElement* existing = madeUp ? nullptr : GetDatabase()->ClaimKey(label.c_str());
    if (existing && existing != this) {
        if (label == existing->GetLabel())
            parser.Error(node, "Redefinition: Label %s already exists in database", label.c_str());
        parser.Error(node, "Labels %s and %s share the name key 0x%08lX: rename one of them", existing->GetLabel(),
                     label.c_str(), CCRC32::GetCRC(label.c_str()));
    }
    SetName(label.c_str());
    if (madeUp)
        MarkMadeUp();
    VerbosePrintf(2, "    ParamBlock: %s %s : %s, ClassType=%s\n", m_FillDataType, GetLabel(), m_DerivedFrom,
                  m_CreateType.c_str());

    // The children are sorted out before any is read: the parser knows the names of the
    // children of the node it was asked about last, and reading a field asks about the field.
    struct Entry {
        int node;
        bool isField;
    };
    std::vector<Entry> entries;
    entries.reserve(16);
    for (const CzParser::NamedChild& child : parser.Children(node)) {
        const std::string_view name(child.name, child.length);
        if (name == "ParamSpec")
            entries.push_back({child.node, true});
        else if (name == "Message")
            entries.push_back({child.node, false});
    }
    size_t specs = 0;
    for (const Entry& entry : entries)
        specs += entry.isField;
    m_Fields.reserve(m_Fields.size() + specs);
    const size_t first = m_Fields.size();
    // The statement of each field read here, for the line of a member set twice.
    std::vector<int> fieldNodes;
    fieldNodes.reserve(specs);
    for (const Entry& entry : entries) {
        if (!entry.isField) {
            printf("\n%s\n", parser.GetChildText(entry.node, "QuotedString", true));
            continue;
        }
        const size_t before = m_Fields.size();
        ReadParamSpec(parser, entry.node);
        if (m_Fields.size() > before) {
            fieldNodes.push_back(entry.node);
            WarnIfSetTwice(parser, first, fieldNodes);
        }
    }
}

// A member set twice in one block keeps its first value: the later one is passed over when the
// fields are collected, and stored levels rely on that. The repeat is warned about, naming both
// lines, as the later value would otherwise vanish without a word.
void CdbEditableParams::WarnIfSetTwice(CzParser& parser, size_t first, const std::vector<int>& fieldNodes)
{
    const UParamDefinition& field = m_Fields.back();
    if (!*field.Name)
        return;
    for (size_t i = first; i + 1 < m_Fields.size(); ++i) {
        const UParamDefinition& earlier = m_Fields[i];
        if (earlier.NameKey != field.NameKey || earlier.ArrayIndex != field.ArrayIndex ||
            strcmp(earlier.Name, field.Name) != 0)
            continue;
        ParserInterface* tree = parser.Parser();
        const int line = tree->GetLineNumber(tree->GetNodeStartPos(fieldNodes[i - first]));
        const std::string member =
            field.ArrayIndex ? FormatText("%s[%d]", field.Name, field.ArrayIndex) : std::string(field.Name);
        StatementPlace place(parser.CurrentFrame(), fieldNodes.back());
        Warning("%s is set twice in this block, at line %d and here: the value of line %d is kept, this one is "
                "dropped",
                member.c_str(), line, line);
        return;
    }
}

void CdbEditableParams::ReadKind(CzParser& parser, int node, const std::string& kind)
{
    if (kind == "DefaultParams")
        m_FillDataType = "CDefaultFillData";
    else if (kind == "LayoutParams")
        m_FillDataType = "CPresetFillData";
    else if (kind == "EmbeddedParams")
        m_FillDataType = "CEmbeddedFillData";
    else if (kind == "VeskTemplateParams") {
        m_FillDataType = "CVeskTemplateFillData";
        m_Template = 1;
    } else
        parser.Error(node, "Unknown type of parameter block");
}

// The parts of a field statement, each the first child of its symbol's name; 0 where absent.
struct CdbEditableParams::SpecParts {
    int Player = 0;
    int MemberLabel = 0;
    int BasicType = 0;
    int Value = 0;
    int ZelLabel = 0;
    int Pointer = 0;
    int Embedded = 0;
    int CharPointer = 0;
    int Quoted = 0;
    int FileName = 0;
    int ArrayIndex = 0;
};

// A field has four or five children and is asked for up to eleven symbols: its children are
// named once and sorted into their parts, not searched once for each symbol.
CdbEditableParams::SpecParts CdbEditableParams::ReadSpecParts(CzParser& parser, int spec)
{
    struct Part {
        const char* symbol;
        size_t length;
        int SpecParts::*slot;
    };
    static const Part parts[] = {
        {"PlayerType", 10, &SpecParts::Player},     {"MemberLabel", 11, &SpecParts::MemberLabel},
        {"BasicType", 9, &SpecParts::BasicType},    {"Value", 5, &SpecParts::Value},
        {"ZelLabelType", 12, &SpecParts::ZelLabel}, {"PointerType", 11, &SpecParts::Pointer},
        {"EmbeddedType", 12, &SpecParts::Embedded}, {"CharPointerType", 15, &SpecParts::CharPointer},
        {"QuotedString", 12, &SpecParts::Quoted},   {"FileName", 8, &SpecParts::FileName},
        {"ArrayIndex", 10, &SpecParts::ArrayIndex},
    };
    SpecParts found;
    for (const CzParser::NamedChild& child : parser.Children(spec))
        for (const Part& part : parts)
            if (!(found.*part.slot) && child.Is(part.symbol, part.length)) {
                found.*part.slot = child.node;
                break;
            }
    return found;
}

namespace {

// A player the engine makes the object for, or -1, which gives none.
int ReadPlayer(CzParser& parser, int spec, const char* text)
{
    char* end = nullptr;
    const long player = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || player < -1 || player > ZelFormat::kLastPlayer) {
        StatementPlace place(parser.CurrentFrame(), spec);
        vbail("%s : error : player = %s: a player is -1 (none) or 0 to %ld; the engine has handle ranges for players "
              "0 to %ld only, and makes no object for another\n",
              StatementPlace::Current().c_str(), text, ZelFormat::kLastPlayer, ZelFormat::kLastPlayer);
    }
    return static_cast<int>(player);
}

} // namespace

void CdbEditableParams::ReadParamSpec(CzParser& parser, int spec)
{
    const SpecParts parts = ReadSpecParts(parser, spec);
    if (parts.Player) {
        m_Player = ReadPlayer(parser, spec, PartText(parser, spec, parts.Value, "Value", true));
        VerbosePrintf(2, "        Player = %d\n", m_Player);
        return;
    }
    m_Fields.emplace_back();
    UParamDefinition& field = m_Fields.back();
    TextStore& texts = GetDatabase()->Texts();
    const char* memberLabel = PartText(parser, spec, parts.MemberLabel, "MemberLabel", false);
    field.Name = texts.Shared(memberLabel ? memberLabel : "");
    field.NameKey = CCRC32::GetCRC(field.Name);
    ZVariant value;
    const char* basicTypeText = PartText(parser, spec, parts.BasicType, "BasicType", false);
    std::string basicType = basicTypeText ? basicTypeText : "";
    if (!basicType.empty()) {
        const char* text = PartText(parser, spec, parts.Value, "Value", true);
        if (const char* expected = ValueKindMistake(basicType, text)) {
            StatementPlace place(parser.CurrentFrame(), spec);
            Warning("%s %s = %s: the value is not %s", basicType.c_str(), field.Name, text, expected);
        }
        if (basicType == "DWORD")
            basicType = "unsigned long";
        value.Set(basicType.c_str(), text);
    } else if (parts.ZelLabel) {
        if (const char* id = PartText(parser, spec, parts.Value, "Value", false))
            value.Set("id", id);
        field.LabelType = 1;
    } else if (parts.Pointer) {
        value.Set("pointer", PartText(parser, spec, parts.Value, "Value", true));
    } else if (parts.Embedded) {
        value.Set("pointer", PartText(parser, spec, parts.Value, "Value", true));
        field.Embedded = 1;
        field.Line = parser.Parser()->GetLineNumber(parser.Parser()->GetNodeStartPos(spec));
    } else if (parts.CharPointer) {
        ReadCharPointer(parser, spec, parts, field, value);
    } else {
        parser.Error(spec, "Cannot parse type of parameter");
    }
    field.Value = value.Pack();
    if (!field.Text && value.KeepsText())
        field.ValueText = texts.Copy(value.GetText());
    if (!field.Embedded && !*field.Name)
        vbail("Only embedded types can have blank labels in parameter definitions");
    // The engine finds a field by the key of its name alone.
    for (const UParamDefinition& other : m_Fields)
        if (&other != &field && SameKeyOtherName(other, field))
            parser.Error(spec, "Fields %s and %s of %s share the name key 0x%08lX: rename one of them", other.Name,
                         field.Name, GetLabel(), field.NameKey);

    // Read before the tree is asked anything else: the text is the parser's, valid until then.
    const char* index = PartText(parser, spec, parts.ArrayIndex, "ArrayIndex", false);
    const int arrayIndex = index && *index ? atoi(index) : 0;
    if (arrayIndex < 0 || arrayIndex > MaxArrayIndex)
        parser.Error(spec, "Array index %s of %s is outside 0 to %d", index, field.Name, MaxArrayIndex);
    field.ArrayIndex = static_cast<unsigned char>(arrayIndex);
    CheckFieldNames(parser, spec, *this, m_CreateType, field, value);
    // Formatting the value costs more than reading it: only when the report is shown.
    if (VerboseLevel >= 2)
        VerbosePrintf(2, "        Param: %s %s = %s (%s) [%d] Emb:%d Zel:%d\n", basicType.c_str(), field.Name,
                      value.GetText(), value.ToString(), field.ArrayIndex, field.Embedded, field.LabelType);
}

// A "char *" field points at a string made on the spot from the quoted text, or from a file.
// The string is public: its label then reaches the engine, whose layout text recognises the
// field by that label and writes the text back; a private string would be left out.
void CdbEditableParams::ReadCharPointer(CzParser& parser, int spec, const SpecParts& parts, UParamDefinition& field,
                                        ZVariant& value)
{
    const char* quotedText = PartText(parser, spec, parts.Quoted, "QuotedString", false);
    const std::string quoted = quotedText ? quotedText : "";
    CdbString* text = nullptr;
    if (!quoted.empty()) {
        text = NewAutoString(quoted, GetDatabase());
        text->SetText(quoted.c_str(), true, MainSegment, false, true);
    } else {
        const std::string fileName = PartText(parser, spec, parts.FileName, "FileName", true);
        text = NewAutoString(fileName, GetDatabase());
        text->LoadFile(fileName.c_str(), true, MainSegment, false, true);
    }
    value.Set("pointer", text->GetLabel());
    field.Text = text;
}

ZVariant CdbEditableParams::UParamDefinition::Variant() const
{
    ZVariant value;
    // The string's label may have changed since: a made-up label makes way for an author's.
    value.Unpack(Value, Text ? Text->GetLabel() : ValueText);
    return value;
}

void CdbEditableParams::CollectParams(std::vector<UParamDefinition*>& list)
{
    // Chains are short; one allocation holds most.
    std::vector<const CdbEditableParams*> chain;
    chain.reserve(8);
    CollectParams(list, chain);
}

void CdbEditableParams::CollectParams(std::vector<UParamDefinition*>& list,
                                      std::vector<const CdbEditableParams*>& chain)
{
    // A chain that comes back to a block would never end.
    for (const CdbEditableParams* block : chain)
        if (block == this)
            vbail("Error: Param block %s derives from itself\n", GetLabel());
    chain.push_back(this);

    for (UParamDefinition& own : m_Fields) {
        bool overridden = false;
        if (*own.Name)
            for (const UParamDefinition* held : list) {
                // Names differ in their keys far more often than not: the key is compared first.
                overridden |= held->ArrayIndex == own.ArrayIndex && held->NameKey == own.NameKey &&
                              strcmp(held->Name, own.Name) == 0;
                if (SameKeyOtherName(*held, own))
                    vbail("Error: Field %s of %s and field %s of %s share the name key 0x%08lX: rename one of them\n",
                          held->Name, OwnerInChain(held, chain)->GetLabel(), own.Name, GetLabel(), own.NameKey);
            }
        if (!overridden)
            list.push_back(&own);
    }
    if (!*m_DerivedFrom)
        return;
    CdbEditableParams* parent = FindParent();
    if (!parent)
        vbail("Error: Cannot find derived param block %s%s\n", m_DerivedFrom,
              GetDatabase()->KeyHolderNote(m_DerivedFrom).c_str());
    if (m_Player == -1)
        m_Player = parent->m_Player;
    parent->CollectParams(list, chain);
}

// By label, or by the class name of an unlabelled DefaultParams.
// The editor's layout save writes into the block only while the text at its line still prints
// the same (a script changed since its conversion is left alone), and only into layout scripts
// and the scripts they include. Every script is named as it resolves, whatever folder the
// converter was given: the game that saves into it runs from a folder of its own. A block of a
// built-in script names none.
void CdbEditableParams::NoteForLayoutSave(CzParser& parser, int node)
{
    const std::vector<std::string>& open = parser.OpenPaths();
    const CzParseFrame* frame = parser.CurrentFrame();
    const bool fromFile = frame && !frame->m_FileName.empty() && !open.empty();
    m_SourceFile = fromFile ? GetDatabase()->Texts().Shared(open.back().c_str()) : "";
    const char* text = parser.NodeText(node);
    m_TextPrint = LayoutSource::BlockPrint(text, strlen(text));
    m_InLayoutScript = std::any_of(open.begin(), open.end(), [](const std::string& path) {
        return LayoutSource::IsLayoutScriptName(path.c_str());
    });
}

CdbEditableParams* CdbEditableParams::FindParent() const
{
    CdbEditableParams* parent = FindBlock(m_DerivedFrom);
    return parent ? parent : FindBlock(FormatText("_%s_DefaultParams", m_DerivedFrom));
}

CdbEditableParams* CdbEditableParams::FindBlock(const std::string& label) const
{
    return dynamic_cast<CdbEditableParams*>(GetDatabase()->FindElement(label.c_str()));
}

// Every field of every block is written as one record: its members are found once per block.
// Where each header member has the builtin type of the value written to it (as in the engine's
// header), the value's bytes go in as they are; any other layout goes through the values.
struct CdbEditableParams::FieldRecord {
    explicit FieldRecord(CType& type)
        : Type(type), Crc(type.Locate("Crc")), Length(type.Locate("Length")), ArrayIndex(type.Locate("ArrayIndex")),
          Flags(type.Locate("Flags")), Data(type.Locate("Data"))
    {
        Plain = Holds(Crc, UnsignedLongKey) && Holds(Length, UnsignedShortKey) && Holds(ArrayIndex, UnsignedCharKey) &&
                Holds(Flags, UnsignedCharKey) && Data.Target;
        Packed = Plain && Length.Offset == Crc.Offset + 4 && ArrayIndex.Offset == Crc.Offset + 6 &&
                 Flags.Offset == Crc.Offset + 7;
    }

    // A value is copied into a member as it is when its type key is the member's own.
    static bool Holds(const CMemberPlace& place, unsigned long typeKey)
    {
        return place.Target && place.Member && place.Member->Size != 0 && place.Target->TypeKind == CType::Builtin &&
               place.Target->Scratch.GetType() == typeKey;
    }

    CType& Type;
    CMemberPlace Crc, Length, ArrayIndex, Flags, Data;
    bool Plain = false;
    // The four header members follow one another, as in the engine's header: one write of 8 bytes
    // stands for the four (where no listing names each member).
    bool Packed = false;
};

// The record types every block writes and where their members lie. Every block of a dump
// writes the same few records: they are looked up for the first block, each when it would be
// otherwise, and kept for the rest of the dump, while the types stand still.
struct CdbEditableParams::RecordLayouts {
    // A fill-data record's own members, of one of the four types.
    struct Header {
        explicit Header(const char* typeName)
            : TypeName(typeName), Type(TypeDatabase.FindType(typeName, true)), ClassId("ClassId"), LabelId("LabelId"),
              Data("pData"), Player("Player"), Name("pName")
        {
        }
        const char* TypeName;
        CType* Type;
        CMemberOnDemand ClassId, LabelId, Data, Player, Name;
    };

    unsigned long Dump = 0;
    bool ExtraLookedUp = false;
    // CVeskSourceData, else CVeskExtraData, where the type file has it
    CType* Extra = nullptr;
    bool SourceKept = false; // the record holds the block's print
    CMemberOnDemand FileName{"pFileName"}, Reference{"pReference"}, Label{"pLabel"}, LabelCrc{"LabelCRC"},
        SourceLine{"SourceLine"}, TextPrint{"TextPrint"}, InLayoutScript{"bInLayoutScript"};
    std::vector<std::unique_ptr<Header>> Headers;
    std::unique_ptr<FieldRecord> Field;

    CType* ExtraType()
    {
        if (!ExtraLookedUp) {
            Extra = TypeDatabase.FindType("CVeskSourceData", false);
            SourceKept = Extra != nullptr;
            if (!SourceKept)
                Extra = TypeDatabase.FindType("CVeskExtraData", false);
            ExtraLookedUp = true;
        }
        return Extra;
    }
    // Of the block's fill-data type: one of four names, each a text of its own.
    Header& HeaderOf(const char* typeName)
    {
        for (const std::unique_ptr<Header>& header : Headers)
            if (header->TypeName == typeName)
                return *header;
        Headers.push_back(std::make_unique<Header>(typeName));
        return *Headers.back();
    }
    const FieldRecord& Fields()
    {
        if (!Field)
            Field = std::make_unique<FieldRecord>(*TypeDatabase.FindType("EditableFillData", true));
        return *Field;
    }
};

// Those of the dump running now; outside a dump they are found afresh for each block.
CdbEditableParams::RecordLayouts& CdbEditableParams::Layouts()
{
    static RecordLayouts layouts;
    return CDatabase::OfRunningDump(layouts);
}

void CdbEditableParams::Dump(CZelWriter& writer)
{
    RecordLayouts& layouts = Layouts();
    if (!m_Template && layouts.ExtraType())
        DumpExtraData(writer, layouts);
    writer.SelectSegment(MainSegment);
    const unsigned long embeddedFlag = EmbeddedFlagValue();

    std::vector<UParamDefinition*> fields;
    fields.reserve(32);
    CollectParams(fields);
    for (const UParamDefinition* field : fields)
        RequireEmbeddedBlock(*field);
    RequireNoEmbeddingRing(fields);
    if (m_Player == -1)
        m_Player = 0;
    RecordLayouts::Header& header = layouts.HeaderOf(m_FillDataType);
    CType* record = header.Type;
    VerbosePrintf(2, "\nDumping ParamBlock: %s, ClassType=%s\n", GetLabel(), m_CreateType.c_str());

    const std::string label = GetLabel();
    // Both names are the converter's own: they give way to every label and symbol there is.
    const std::string dataLabel = UnusedMadeUpName(label + "_data", GetDatabase(), &writer);
    std::string nameLabel = label + "_name";
    if (m_Template) {
        writer.SelectSegment(ExtraDataSegment);
        nameLabel = UnusedMadeUpName(nameLabel, GetDatabase(), &writer);
        CdbString* name = new CdbString(nameLabel.c_str(), GetDatabase());
        name->MarkMadeUp();
        name->SetText(label.c_str(), false, ExtraDataSegment, true, false);
    }
    record->Begin(writer, label.c_str(), !strcmp(m_FillDataType, "CEmbeddedFillData"), 4);
    record->Dump(writer, header.ClassId.In(*record), Typed("id", m_CreateType), false, nullptr);
    record->Dump(writer, header.LabelId.In(*record), Typed("id", label), false, nullptr);
    record->Dump(writer, header.Data.In(*record), Typed("pointer", dataLabel), false, nullptr);
    record->Dump(writer, header.Player.In(*record), Typed("signed long", std::to_string(m_Player)), false, nullptr);
    record->Dump(writer, header.Name.In(*record), Typed("pointer", nameLabel), false, nullptr);
    record->AdjustOffset(writer, nullptr);

    writer.DefineSymbol(dataLabel.c_str(), nullptr, false, 4);
    const FieldRecord& fieldRecord = layouts.Fields();
    for (UParamDefinition* field : fields)
        DumpField(writer, fieldRecord, *field, embeddedFlag);
    const unsigned long end = 0;
    writer.WriteData(&end, 4, 1, "end of fill data");
    writer.SelectSegment(MainSegment);
}

// The editor's bookkeeping: which layout file the block came from and its label text.
void CdbEditableParams::DumpExtraData(CZelWriter& writer, RecordLayouts& layouts)
{
    writer.SelectSegment(ExtraDataSegment);
    const std::string label = GetLabel();
    const std::string fileLabel = SourceFileLabel(writer);
    const std::string labelText = UnusedMadeUpName("_" + label + "_label", GetDatabase(), &writer);
    CdbString* text = new CdbString(labelText.c_str(), GetDatabase());
    text->SetText(label.c_str(), false, ExtraDataSegment, true, false);

    CType* extra = layouts.ExtraType();
    extra->Begin(writer, UnusedMadeUpName(label + "_extradata", GetDatabase(), &writer).c_str(), false, 4);
    extra->Dump(writer, layouts.FileName.In(*extra), Typed("pointer", fileLabel), false, nullptr);
    extra->Dump(writer, layouts.Reference.In(*extra), Typed("pointer", label), false, nullptr);
    extra->Dump(writer, layouts.Label.In(*extra), Typed("pointer", labelText), false, nullptr);
    extra->Dump(writer, layouts.LabelCrc.In(*extra), Typed("id", label), false, nullptr);
    // The editor's save finds the block by its line: labels may repeat, or be left out, in the
    // branches of an #ifdef that were not converted.
    const int line = GetPlace().Line;
    const int kept = line > 0 && line <= 0xFFFF ? line : 0;
    extra->Dump(writer, layouts.SourceLine.In(*extra), Typed("unsigned short", std::to_string(kept)), false, nullptr);
    if (layouts.SourceKept) {
        extra->Dump(writer, layouts.TextPrint.In(*extra), Number("unsigned long", m_TextPrint), false, nullptr);
        extra->Dump(writer, layouts.InLayoutScript.In(*extra), Number("unsigned char", m_InLayoutScript), false,
                    nullptr);
    }
    extra->AdjustOffset(writer, nullptr);
}

// Blocks of one script share the string of its name; the label is made up, so it makes way for
// any other name of its key.
std::string CdbEditableParams::SourceFileLabel(const CZelWriter& writer)
{
    const std::string& base = FileLabelBase(m_SourceFile);
    std::string label = base;
    for (int suffix = 2;; ++suffix) {
        const CdbElement* held = GetDatabase()->FindKeyHolder(label.c_str());
        if (held && label == held->GetLabel())
            return label;
        if (!held && !writer.UsesKeyOf(label.c_str()))
            break;
        label = base + "_" + std::to_string(suffix);
    }
    CdbString* file = new CdbString(label.c_str(), GetDatabase());
    file->MarkMadeUp();
    file->SetText(m_SourceFile, false, ExtraDataSegment, true, false);
    return label;
}

// The engine creates an embedded child from the block the field names and refuses the level
// when there is none, or when the member holds no object of the child's class (a render
// resource member, a member of another class of object): a script naming another element of
// its own is refused here instead, and a label it gives nothing once the files loaded before it
// are known (PointedLabels).
void CdbEditableParams::RequireEmbeddedBlock(const UParamDefinition& field)
{
    if (!field.Embedded)
        return;
    const char* label = field.ValueText;
    // Named at the field's own line, in the script that wrote it, the way every message names it.
    SourcePlace place = OwnerOf(field)->GetPlace();
    place.Line = field.Line;
    // A label the script gives nothing is an import: the block of the master file or of a file
    // loaded before, judged once every file of the run is written.
    if (!GetDatabase()->FindKeyHolder(label)) {
        PointedLabels::NoteEmbedded(label, *field.Name ? field.Name : "field", place.Text());
        return;
    }
    const CdbEditableParams* block = FindBlock(label);
    const bool embeddable = block && (!strcmp(block->m_FillDataType, "CEmbeddedFillData") ||
                                      !strcmp(block->m_FillDataType, "CVeskTemplateFillData"));
    const std::string fault = embeddable ? EmbeddingFault(field, *block) : std::string();
    if (embeddable && fault.empty())
        return;
    StatementPlace at(place);
    if (!embeddable)
        vbail("error : embedded %s names %s, which is no EmbeddedParams or VeskTemplateParams block%s\n",
              *field.Name ? field.Name : "field", label, GetDatabase()->KeyHolderNote(label).c_str());
    vbail("error : embedded %s = %s: %s\n", field.Name, label, fault.c_str());
}

// Why the member the field names cannot hold the object the block makes, empty where it can (or
// where the class table does not know the member).
std::string CdbEditableParams::EmbeddingFault(const UParamDefinition& field, const CdbEditableParams& block) const
{
    const GameClassTable& classes = GameClassTable::BuiltIn();
    const std::string* memberType = *field.Name ? classes.MemberType(m_CreateType, field.Name) : nullptr;
    if (!memberType)
        return std::string();
    const std::string pointee = GameClassTable::PointeeOf(*memberType);
    const char* word =
        strcmp(block.m_FillDataType, "CEmbeddedFillData") ? "a VeskTemplateParams block" : "an EmbeddedParams block";
    const std::string made = FormatText("%s is %s of class %s", block.GetLabel(), word, block.m_CreateType.c_str());
    if (!classes.IsObjectClass(pointee))
        return FormatText("member %s of %s is \"%s\", which holds no object, and %s; the engine would refuse the "
                          "level",
                          field.Name, m_CreateType.c_str(), memberType->c_str(), made.c_str());
    if (classes.HasClass(block.m_CreateType) && !classes.DerivesFrom(block.m_CreateType, pointee))
        return FormatText("member %s of %s is \"%s\", and %s, which is no %s; the engine would refuse the level",
                          field.Name, m_CreateType.c_str(), memberType->c_str(), made.c_str(), pointee.c_str());
    return std::string();
}

// The blocks of the running dump known to lead to no ring of embedded blocks, and its
// DefaultParams blocks by the class they are for.
struct CdbEditableParams::RingFreeBlocks {
    unsigned long Dump = 0;
    std::unordered_set<const CdbEditableParams*> Blocks;
    bool DefaultsListed = false;
    std::unordered_map<std::string, std::vector<CdbEditableParams*>> Defaults;
};

// A block on the walk below: the field that named it (null for the first, and for defaults its
// class's objects get), the blocks it leads to and the next one to follow.
struct CdbEditableParams::RingStep {
    CdbEditableParams* Block;
    const UParamDefinition* Via;
    std::vector<UParamDefinition*> Fields;
    std::vector<CdbEditableParams*> Defaults;
    size_t Next;
};

// The DefaultParams blocks the engine applies to the block's object before the block's own
// fields: those of its class and of each class that class derives from. A DefaultParams block
// makes no object of its own.
std::vector<CdbEditableParams*> CdbEditableParams::DefaultsOfObject(RingFreeBlocks& kept) const
{
    std::vector<CdbEditableParams*> defaults;
    if (!strcmp(m_FillDataType, "CDefaultFillData"))
        return defaults;
    if (!kept.DefaultsListed) {
        const CDatabase& database = *GetDatabase();
        for (int i = 0; i < database.GetSize(); ++i)
            if (CdbEditableParams* block = dynamic_cast<CdbEditableParams*>(database[i]))
                if (!strcmp(block->m_FillDataType, "CDefaultFillData"))
                    kept.Defaults[block->m_CreateType].push_back(block);
        kept.DefaultsListed = true;
    }
    const GameClassTable& classes = GameClassTable::BuiltIn();
    const std::string* type = &m_CreateType;
    // The table is the engine's own; the bound only keeps a damaged one from looping.
    for (int depth = 0; type && depth < 64; ++depth, type = classes.Parent(*type)) {
        const auto found = kept.Defaults.find(*type);
        if (found != kept.Defaults.end())
            defaults.insert(defaults.end(), found->second.begin(), found->second.end());
    }
    return defaults;
}

// The object of an embedded block is made from the defaults of its class, then from the block's
// fields, embedded ones included: blocks that embed one another in a ring, directly or through
// the defaults of their classes, would make objects without end, and the engine refuses a file
// holding one. The ring is named at the field that closes it: where the defaults of a block's
// class close it, at the field naming that block. Each block is walked once a dump.
void CdbEditableParams::RequireNoEmbeddingRing(const std::vector<UParamDefinition*>& fields)
{
    // Most blocks embed nothing, and many were walked as a part of another's walk. A ring holds
    // an embedded field, so a block without one is walked where the ring's fields are.
    const auto embeds = [](const UParamDefinition* field) { return field->Embedded != 0; };
    static RingFreeBlocks kept;
    RingFreeBlocks& walks = CDatabase::OfRunningDump(kept);
    std::unordered_set<const CdbEditableParams*>& ringFree = walks.Blocks;
    if (std::none_of(fields.begin(), fields.end(), embeds) || ringFree.count(this))
        return;
    std::vector<RingStep> path;
    std::unordered_set<const CdbEditableParams*> onPath;
    path.push_back({this, nullptr, fields, DefaultsOfObject(walks), 0});
    onPath.insert(this);
    while (!path.empty()) {
        RingStep& step = path.back();
        if (step.Next == step.Fields.size() + step.Defaults.size()) {
            ringFree.insert(step.Block);
            onPath.erase(step.Block);
            path.pop_back();
            continue;
        }
        const size_t next = step.Next++;
        const UParamDefinition* field = next < step.Fields.size() ? step.Fields[next] : nullptr;
        CdbEditableParams* named = field ? (field->Embedded ? FindBlock(field->ValueText) : nullptr)
                                         : step.Defaults[next - step.Fields.size()];
        if (!named || ringFree.count(named))
            continue;
        // Defaults close a ring only from a block some field named (the first block is none of
        // its own class's defaults, and defaults lead on by their fields alone): the ring is
        // named at that field.
        if (onPath.count(named))
            field ? RefuseEmbeddingRing(path, named, *field, *step.Block)
                  : RefuseEmbeddingRing(path, named, *step.Via, *path[path.size() - 2].Block);
        path.push_back({named, field, {}, named->DefaultsOfObject(walks), 0});
        onPath.insert(named);
        named->CollectParams(path.back().Fields);
    }
}

// How the ring names a block: its label, and a DefaultParams block as the script writes it.
std::string CdbEditableParams::RingName() const
{
    if (strcmp(m_FillDataType, "CDefaultFillData"))
        return GetLabel();
    if (FormatText("_%s_DefaultParams", m_CreateType.c_str()) == GetLabel())
        return "DefaultParams " + m_CreateType;
    return "DefaultParams " + std::string(GetLabel()) + " " + m_CreateType;
}

// The ring runs from the named block, on the path, to the block at the path's end, and the
// field that closes it is holder's.
void CdbEditableParams::RefuseEmbeddingRing(const std::vector<RingStep>& path, const CdbEditableParams* named,
                                            const UParamDefinition& field, const CdbEditableParams& holder)
{
    size_t first = 0;
    while (path[first].Block != named)
        ++first;
    std::string ring;
    for (size_t i = first; i < path.size(); ++i)
        ring += path[i].Block->RingName() + " > ";
    ring += path[first].Block->RingName();
    SourcePlace place = holder.OwnerOf(field)->GetPlace();
    place.Line = field.Line;
    StatementPlace at(place);
    vbail("error : embedded %s names %s, closing a ring of blocks that embed one another (%s): their objects "
          "would be made without end\n",
          *field.Name ? field.Name : "field", field.ValueText, ring.c_str());
}

bool CdbEditableParams::Owns(const UParamDefinition& field) const
{
    const std::less<const UParamDefinition*> before;
    return !before(&field, m_Fields.data()) && before(&field, m_Fields.data() + m_Fields.size());
}

// The block of the chain this one derives from that holds the field (its script is the
// field's); the chain is known to end, its fields having been collected.
const CdbEditableParams* CdbEditableParams::OwnerOf(const UParamDefinition& field) const
{
    const CdbEditableParams* block = this;
    while (!block->Owns(field))
        block = block->FindParent();
    return block;
}

// A label field carries the explicit id of the block that gives it one, and every other block's
// own label, whatever order the blocks are written in: the shared field is never changed.
void CdbEditableParams::DumpField(CZelWriter& writer, const FieldRecord& layout, const UParamDefinition& field,
                                  unsigned long embeddedFlag)
{
    ZVariant value = field.Variant();
    if (field.LabelType && (!Owns(field) || value.GetType() != IdKey))
        value.Set("id", GetLabel());
    const unsigned long key = field.NameKey;
    const unsigned long flags = field.Embedded ? embeddedFlag : 0;
    // Formatting the value costs more than writing it: only when the report is shown.
    if (VerboseLevel >= 2) {
        VerbosePrintf(2, "\n         %s, crc=%08lX len=%lu, [%d], Flags=0x%lX, Value=%s\n", field.Name, key,
                      value.GetSize(), field.ArrayIndex, flags, value.ToString());
        if (field.LabelType)
            VerbosePrintf(2, "         Block Name:%s crc=%08lx\n", GetLabel(), CCRC32::GetCRC(GetLabel()));
    }

    CType& record = layout.Type;
    record.Begin(writer, nullptr, false, 4);
    if (layout.Plain) {
        const uint32_t crc = static_cast<uint32_t>(key);
        const unsigned short length = ReadBackNarrow<unsigned short>(value.GetSize());
        const unsigned char index = ReadBackNarrow<unsigned char>(static_cast<unsigned long>(field.ArrayIndex));
        const unsigned char flagByte = ReadBackNarrow<unsigned char>(flags);
        if (layout.Packed && VerboseLevel < 3) {
            unsigned char header[8];
            memcpy(header, &crc, 4);
            memcpy(header + 4, &length, 2);
            header[6] = index;
            header[7] = flagByte;
            record.DumpBytes(writer, layout.Crc, header, sizeof header);
        } else {
            record.DumpBytes(writer, layout.Crc, &crc, 4);
            record.DumpBytes(writer, layout.Length, &length, 2);
            record.DumpBytes(writer, layout.ArrayIndex, &index, 1);
            record.DumpBytes(writer, layout.Flags, &flagByte, 1);
        }
        record.Dump(writer, layout.Data, value, false, nullptr);
    } else {
        record.Dump(writer, "Crc", Number("unsigned long", key), false, nullptr);
        record.Dump(writer, "Length", Number("unsigned short", value.GetSize()), false, nullptr);
        record.Dump(writer, "ArrayIndex", Number("unsigned char", static_cast<unsigned long>(field.ArrayIndex)), false,
                    nullptr);
        record.Dump(writer, "Flags", Number("unsigned char", flags), false, nullptr);
        record.Dump(writer, "Data", value, false, nullptr);
    }
    record.AdjustOffset(writer, nullptr);
}
