/*
 * Writes event scripts and turns binary recordings back into script text. Parsing a CdbEventScript
 * makes it current, and each CdbEvent parsed afterwards joins it in timestamp order. The script's
 * Dump writes a CRecordedScript header, one pointer fixup per event and a null fixup closing the
 * list. CdbEvent::Dump writes a CRecorderData header (time, target key, two made-up handle names),
 * then the message class record filled from its parameters. CRecordingConverter::Convert reads a
 * whole recording, names each message by class, target and running count, and prints one Event
 * statement per message.
 */
#include "converter/import3d/CdbEventScript.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CdbString.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ScriptPath.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/TextNumbers.h"
#include "converter/core/CzWriteBehind.h"
#include "converter/core/PointedLabels.h"
#include "converter/import2d/CdbEditableParams.h"
#include "converter/import2d/ParamNameChecks.h"
#include "qvrn/ParserInterface.h"

#include "core/names/CCRC32.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

// Set by the script parsed most recently and cleared when that script is destroyed; events parsed
// while it is null join no script.
CdbEventScript* CdbEventScript::Current = nullptr;

namespace {

std::string Text(CRhuParser& parser, int node, const char* symbol)
{
    // An absent child gives an empty string rather than null.
    const char* text = parser.GetChildText(node, symbol, false);
    return text ? text : "";
}

// A value written as a number: decimal, or hexadecimal after "0x".
bool IsNumber(const std::string& text, unsigned long* value = nullptr)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // The whole text must be the number, so "12 " or "5x" is refused; the value is stored only
    // when a place for it is given.
    const unsigned long number = TargetStrtoul(text.c_str(), &end, 0);
    if (*end)
        return false;
    if (value)
        *value = number;
    return true;
}

// A pointer's value that names no label.
bool IsNull(const std::string& value) { return NamesNoLabel(value.c_str()); }

ZVariant Typed(const char* typeName, const std::string& text)
{
    ZVariant value;
    value.Set(typeName, text.c_str());
    return value;
}

// True when the pointer member is declared to point at a creation record: the record of a
// parameter block of any kind, all of which derive from CFillData.
bool PointsAtCreationRecord(const CMember& member)
{
    // False when the type file lacks CFillData or the member's pointee type.
    const CType* creationRecord = TypeDatabase.FindType("CFillData", false);
    const CType* pointee = TypeDatabase.FindType(member.TypeName.c_str(), false);
    return creationRecord && pointee && pointee->IsOrDerivesFrom(*creationRecord);
}

} // namespace

// Events of a later conversion never join a script that went with its database.
CdbEventScript::~CdbEventScript()
{
    if (Current == this)
        Current = nullptr;
}

void CdbEventScript::Parse(CRhuParser& parser, int node)
{
    TimeStampText = Text(parser, node, "TimeStamp");
    LoopCountText = Text(parser, node, "LoopCount");
    // Events parsed from here on join this script.
    Current = this;
}

void CdbEventScript::AddEvent(CdbEvent* event)
{
    Events.push_back(event);
    // One backward pass of swaps moves the new event into place in a list that is already ordered:
    // times 1 and 3 plus a new 2 become 1, 2, 3. The strict < keeps events of equal time in parse
    // order. size() is at least 1 after the push, so the start index never wraps.
    for (size_t i = Events.size() - 1; i >= 1; --i)
        if (Events[i]->TimeStamp < Events[i - 1]->TimeStamp)
            std::swap(Events[i], Events[i - 1]);
}

void CdbEventScript::Dump(CZelWriter& writer)
{
    CType* record = TypeDatabase.FindType("CRecordedScript", true);
    record->Begin(writer, GetLabel(), true, 0);
    // Empty texts are written as 0; any other text is converted as a float and as a signed long.
    record->Dump(writer, "BaseTime", Typed("float", TimeStampText.empty() ? "0" : TimeStampText), false, nullptr);
    record->Dump(writer, "LoopCount", Typed("signed long", LoopCountText.empty() ? "0" : LoopCountText), false,
                 nullptr);
    // The event fixups follow, one per event in timestamp order, with a null pointer marking the
    // end.
    record->AdjustOffset(writer, "Data");
    for (const CdbEvent* event : Events)
        writer.AddPointerFixup(event->GetLabel(), "event");
    writer.AddPointerFixup(nullptr, "end of events");
}

void CdbEvent::Parse(CRhuParser& parser, int node)
{
    // TimeStamp and MessageIdentifier are required children; atof gives 0 for text that is not a
    // number.
    TimeStamp = static_cast<float>(atof(parser.GetChildText(node, "TimeStamp", true)));
    MessageClass = parser.GetChildText(node, "MessageIdentifier", true);
    Target = Text(parser, node, "TargetZelLabel");
    Place = parser.PlaceOf(node);
    ParserInterface* runtime = parser.Parser();
    // Only EventParam children are read, in document order, which is also the order Dump writes
    // them in.
    for (int child = runtime->GetChildNode(node, 0); child; child = runtime->GetNextSibling(child)) {
        if (std::string(parser.NodeName(child)) != "EventParam")
            continue;
        EventParam param;
        const char* pointerType = parser.GetChildText(child, "PointerType", false);
        // PointerType wins over BasicType when both are present.
        param.DeclaredType = pointerType ? pointerType : Text(parser, child, "BasicType");
        param.MemberLabel = parser.GetChildText(child, "MemberLabel", true);
        param.Value = Text(parser, child, "Value");
        // A parameter without a Value must have a QuotedString. That text becomes an automatic
        // string record, and Dump writes the record's label as the value.
        if (param.Value.empty()) {
            const std::string quoted = parser.GetChildText(child, "QuotedString", true);
            CdbString* text = NewAutoString(quoted, GetDatabase());
            text->SetText(quoted.c_str(), false, ZelFormat::kSegData, false, true);
            param.Text = text;
        }
        Params.push_back(param);
    }
    // Joins the script parsed most recently, if there is one.
    if (CdbEventScript::Current)
        CdbEventScript::Current->AddEvent(this);
}

void CdbEvent::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "  CdbEvent::Dump() : %s \n", GetLabel());
    const std::string label = GetLabel();
    unsigned long target = 0;
    if (!Target.empty()) {
        // "0x" followed by at least one character reads as hexadecimal; anything else reads as
        // decimal.
        const bool hex = Target.size() > 2 && Target[0] == '0' && (Target[1] == 'x' || Target[1] == 'X');
        target = TargetStrtoul(Target.c_str(), nullptr, hex ? 16 : 10);
        // A target that reads as zero, whether a name or "0", becomes the CRC32 of its text.
        if (!target)
            target = CCRC32::GetCRC(Target.c_str());
    }
    // The message class must be a type in the type file; its <class>_CMessageId constant supplies
    // the id.
    CType* message = TypeDatabase.FindType(MessageClass.c_str(), false);
    if (!message)
        vbail("%s : error : event %s: the type file has no message class %s\n", Place.c_str(), GetLabel(),
              MessageClass.c_str());
    const unsigned long id = TypeDatabase.GetConstant((MessageClass + "_CMessageId").c_str(), true);

    CType* header = TypeDatabase.FindType("CRecorderData", true);
    header->Begin(writer, label.c_str(), false, 0);
    header->Dump(writer, "TimeStamp", ZVariant(TimeStamp), false, nullptr);
    header->Dump(writer, "TargetZelLabel", Typed("unsigned long", std::to_string(target)), false, nullptr);
    // The converter's own names: they give way to every label and symbol there is.
    const std::string handles[2] = {UnusedMadeUpName(label + "_handle1", GetDatabase(), &writer),
                                    UnusedMadeUpName(label + "_handle2", GetDatabase(), &writer)};
    // Both handle names are written whether or not any handle parameter uses them.
    header->Dump(writer, "Handle1", Typed("offset", handles[0]), false, nullptr);
    header->Dump(writer, "Handle2", Typed("offset", handles[1]), false, nullptr);
    header->AdjustOffset(writer, nullptr);

    message->Begin(writer, nullptr, false, 0);
    message->Dump(writer, "MessageId", Typed("unsigned long", std::to_string(id)), false, nullptr);
    int handleCount = 0;
    for (const EventParam& param : Params) {
        unsigned long offset = 0;
        CMember* member = nullptr;
        // FindMemberPath resolves a dotted member path to its type, offset and member; an unknown
        // path only warns, and the parameter is skipped.
        CType* type = message->FindMemberPath(param.MemberLabel.c_str(), offset, &member);
        if (!type) {
            StatementPlace at(Place);
            WarnNoSuchMember(std::string("event ") + GetLabel() + ": " + param.MemberLabel, MessageClass);
            continue;
        }
        std::string path = param.MemberLabel;
        std::string value = param.Text ? param.Text->GetLabel() : param.Value;
        std::string symbol;
        // An HGOBJECT value that is not a pointer goes into its Handle member.
        if (!(member && member->IsPointer) && std::string(type->GetName()) == "HGOBJECT") {
            path += ".Handle";
            // A numeric handle is written as it is and uses no handle name. A named handle is
            // written as its CRC32 in hex and takes the next handle name as its symbol, the first
            // named one getting handles[0]. A third named handle stops the conversion.
            if (!IsNumber(value)) {
                char key[16];
                snprintf(key, sizeof key, "0x%08lX", CCRC32::GetCRC(value.c_str()));
                value = key;
                if (++handleCount > 2)
                    vbail("Only have fixup info for 2 handles in message blocks!");
                symbol = handles[handleCount - 1];
            }
            // Member and type are looked up again for the .Handle path.
            type = message->FindMemberPath(path.c_str(), offset, &member);
        }
        ZVariant converted;
        // A pointer label that must be a parameter block is refused when it names another kind of
        // record here. A non-null label is noted for binding when the file loads, and a null one
        // writes an empty pointer.
        if (member && member->IsPointer) {
            RequireCreationRecord(param, *member);
            const bool null = IsNull(value);
            if (!null)
                NoteLabel(param, *member);
            converted.Set("pointer", null ? "" : value.c_str());
        } else {
            // Any other value is converted by its member's type.
            converted.Set(type->GetName(), value.c_str());
        }
        message->Dump(writer, path.c_str(), converted, true, symbol.empty() ? nullptr : symbol.c_str());
    }
    message->AdjustOffset(writer, nullptr);
    // Runs after all the parameters, so that creation pointers left out are caught as well.
    WarnIfCreatesNothing(*message);
}

// A create message's pointer to its parameter block given NULL, or left out and so written null,
// stops the game at the event as a label the loader leaves null does.
void CdbEvent::WarnIfCreatesNothing(const CType& message) const
{
    for (const auto& member : message.Members) {
        // Only pointers to creation records matter; each is matched to a parameter by its exact
        // member label.
        if (!member->IsPointer || !PointsAtCreationRecord(*member))
            continue;
        const auto given = std::find_if(Params.begin(), Params.end(),
                                        [&](const EventParam& param) { return param.MemberLabel == member->Name; });
        const std::string field = std::string("event ") + GetLabel() + ": ";
        // A missing pointer and one given a null value both warn; a pointer with a real label
        // passes.
        if (given == Params.end())
            PointedLabels::WarnNothingToCreate(field + MessageClass + " without " + member->Name, "a pointer left out",
                                               Place);
        else if (IsNull(given->Value))
            PointedLabels::WarnNothingToCreate(field + given->DeclaredType + " " + given->MemberLabel + " = " +
                                                   given->Value,
                                               given->Value.c_str(), Place);
    }
}

// Playback creates an object from the parameter block a create message names and nothing from
// any other record, with no more than a console line. A label this conversion gives another
// record is refused here; a label of another file is left to the loader.
void CdbEvent::RequireCreationRecord(const EventParam& param, const CMember& member) const
{
    // Only creation pointers are checked; a label this database does not know, or one naming a
    // CdbEditableParams, passes.
    if (!PointsAtCreationRecord(member))
        return;
    const CdbElement* named = GetDatabase()->FindElement(param.Text ? param.Text->GetLabel() : param.Value.c_str());
    if (!named || dynamic_cast<const CdbEditableParams*>(named))
        return;
    // A quoted text is shown as such, since its label was made by the converter.
    const char* shown = param.Text ? "a quoted text" : param.Value.c_str();
    vbail("%s : error : event %s: %s %s names %s, which is no parameter block (EmbeddedParams, LayoutParams, "
          "DefaultParams or VeskTemplateParams); playback creates nothing from it\n",
          Place.c_str(), GetLabel(), MessageClass.c_str(), param.MemberLabel.c_str(), shown);
}

// A label of another file is bound when the file loads, as a parameter block's pointer is, and
// warned about with those once every file of the run is written.
void CdbEvent::NoteLabel(const EventParam& param, const CMember& member) const
{
    // A quoted text's record is made by this conversion, so there is nothing to bind.
    if (param.Text)
        return;
    const std::string field = std::string("event ") + GetLabel() + ": " + param.DeclaredType + " " + param.MemberLabel;
    // Creation pointers are recorded apart from plain pointers.
    if (PointsAtCreationRecord(member))
        PointedLabels::NoteCreation(param.Value, field, Place);
    else
        PointedLabels::Note(param.Value, PointedLabels::Reach::Pointer, field, Place);
}

namespace {

// Every message header must start with this word; any other value stops the reading.
const unsigned long FrameMagic = 0x654F632F;
// The header layout: magic at 0, time at 4, target key at 8, a label of up to 64 bytes at 12,
// payload size at 76 and message id at 80.
const size_t FrameHeaderSize = 84;
// Payloads above this size are refused, and every Frame's payload is padded to it.
const size_t MaxPayload = 4012;

struct Frame {
    float Time = 0.0f;
    uint32_t TargetKey = 0;
    std::string TargetLabel;
    uint32_t MessageId = 0;
    std::vector<unsigned char> Payload; // always MaxPayload bytes, zero past the recorded size
};

uint32_t Word(const unsigned char* bytes)
{
    // Read through memcpy so offsets need no alignment; the bytes are taken in the host's order.
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

// The declared type a script's Event statement accepts for a value of this type.
std::string ScriptTypeName(const std::string& typeName)
{
    // Maps a member's value type to a type name that the script accepts; any type not listed is
    // written as long.
    if (typeName == "float" || typeName == "double")
        return "float";
    if (typeName == "pointer")
        return "void*";
    if (typeName == "unsigned long" || typeName == "int" || typeName == "long" || typeName == "CCRC32")
        return typeName;
    return "long";
}

std::string ValueText(const ZVariant& value)
{
    const std::string type = value.GetTypeName();
    char text[64];
    if (type == "float") {
        float f;
        memcpy(&f, value.GetData(), 4);
        // %.9g keeps enough digits for a float to read back as the same value.
        snprintf(text, sizeof text, "%.9g", f);
        return text;
    }
    return value.ToString();
}

std::vector<Frame> ReadRecording(const char* name, float& startTime)
{
    FILE* file = OpenScriptFile(name, "rb");
    if (!file)
        vbail("\nCannot open file!\n%s: %s\n", name, strerror(errno));
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
    // The file holds a 4-byte start time, then header-and-payload frames until the end of the
    // file.
    if (fread(&startTime, 4, 1, file) != 1)
        vbail("\nRecording conversion error!\n%s is too short to hold its start time\n", name);
    std::vector<Frame> frames;
    for (;;) {
        unsigned char header[FrameHeaderSize];
        const size_t got = fread(header, 1, FrameHeaderSize, file);
        // Reaching the end of the file exactly at a header boundary ends the list; a partial
        // header fails.
        if (got == 0)
            break;
        if (got != FrameHeaderSize)
            vbail("\nRecording conversion error!\n%s: message %d is cut off in its header\n", name,
                  static_cast<int>(frames.size()));
        VerbosePrintf(3, "\nMessage %d\n", static_cast<int>(frames.size()));
        if (Word(header) != FrameMagic)
            vbail("\nRecording conversion alignment error!\n(Magic# is messed up)\n%s: message %d\n", name,
                  static_cast<int>(frames.size()));
        const uint32_t size = Word(header + 76);
        if (size > MaxPayload)
            vbail("\nRecording conversion input buffer overflow!\n%s: message %d holds %lu bytes\n", name,
                  static_cast<int>(frames.size()), static_cast<unsigned long>(size));
        Frame frame;
        memcpy(&frame.Time, header + 4, 4);
        frame.TargetKey = Word(header + 8);
        // strnlen stops at 64, so a label that fills the field with no terminator stays bounded.
        frame.TargetLabel.assign(reinterpret_cast<const char*>(header + 12),
                                 strnlen(reinterpret_cast<const char*>(header + 12), 64));
        frame.MessageId = Word(header + 80);
        // Zero fill past the recorded size lets the type file decode a full record from every
        // payload.
        frame.Payload.assign(MaxPayload, 0);
        // A zero size reads no payload bytes.
        if (size && fread(frame.Payload.data(), 1, size, file) != size)
            vbail("\nRecording conversion error!\n%s: message %d is cut off in its %lu bytes of message\n", name,
                  static_cast<int>(frames.size()), static_cast<unsigned long>(size));
        frames.push_back(std::move(frame));
    }
    return frames;
}

} // namespace

// The whole recording is read and checked before the script is written, so that a damaged
// recording leaves no half-written script behind, and a NEXT pointer knows whether a next
// message of its kind exists.
void CRecordingConverter::Convert(const char* recordingName, const char* outputName)
{
    float startTime = 0.0f;
    std::vector<Frame> frames = ReadRecording(recordingName, startTime);

    struct Named {
        std::string ClassName, Target;
        CType* Type;
        int Counter;
    };
    std::vector<Named> names;
    std::map<std::string, int> counters;
    for (const Frame& frame : frames) {
        // The message id is matched to a constant whose name ends in _CMessageId; stripping that
        // suffix gives the class name, which must be a type.
        const CConstant* constant = TypeDatabase.FindConstantByValue(nullptr, "_CMessageId", frame.MessageId);
        if (!constant)
            vbail("Cannot find message class to match!\nmsgID = %08lx\n", static_cast<unsigned long>(frame.MessageId));
        std::string className = constant->GetName();
        className.resize(className.size() - strlen("_CMessageId"));
        CType* type = TypeDatabase.FindType(className.c_str(), false);
        if (!type)
            vbail("Cannot find message class to match!\nmsgID = %08lx\n", static_cast<unsigned long>(frame.MessageId));
        char key[16];
        snprintf(key, sizeof key, "0x%08lX", static_cast<unsigned long>(frame.TargetKey));
        // A target with no label is named by its key in hex, such as 0x0000002A.
        const std::string target = frame.TargetLabel.empty() ? key : frame.TargetLabel;
        // Counter numbers the messages per class and target in file order. Three messages of class
        // M to door get 0, 1 and 2, and counters then holds 3 for M_door.
        names.push_back({className, target, type, counters[className + "_" + target]++});
    }

    // After the files put in place behind: files appear in the order of a run in turn.
    CzWriteBehind::SettleRunning();
    // A null or empty output name writes to stdout, which is never closed.
    FILE* out = outputName && *outputName ? fopen(ScriptPath(outputName).c_str(), "w") : stdout;
    if (!out)
        vbail("\nCannot open file!\n%s: %s\n", outputName, strerror(errno));
    fprintf(out, "\n// Event script - started at %g\n", startTime);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const Named& name = names[i];
        const std::string base = name.ClassName + "_" + name.Target;
        char label[512];
        // A label is the base plus a three-digit count, such as M_door_001.
        snprintf(label, sizeof label, "%s_%03d", base.c_str(), name.Counter);
        VerbosePrintf(3, "  Time = %g\n", frame.Time);
        VerbosePrintf(3, "  TargetZelLabel = %08lX\n", static_cast<unsigned long>(frame.TargetKey));
        fprintf(out, "\nEvent %s\n\t%.9g\t// Timestamp\n\t%s\t// Msg Class\n\t%s\t// Target ZELLABEL code.\n{\n", label,
                frame.Time, name.ClassName.c_str(), name.Target.c_str());
        // The payload is decoded against the class's member list, and NextMember walks the members
        // one at a time.
        name.Type->BuildMemberList(frame.Payload.data());
        while (CExtractInfo* member = name.Type->NextMember()) {
            const std::string memberName = member->Path;
            // Members of the root class are left out, except Priority, which is written as int.
            if (member->InRootClass && memberName != "Priority")
                continue;
            std::string typeName = memberName == "Priority" ? "int" : ScriptTypeName(member->Value.GetTypeName());
            std::string value = ValueText(member->Value);
            if (member->Value.GetTypeName() == std::string("pointer")) {
                std::string upper = memberName;
                for (char& c : upper)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                // Names are matched without regard to case; a name holding both PREV and NEXT
                // counts as PREV.
                const bool prev = upper.find("PREV") != std::string::npos;
                const bool next = !prev && upper.find("NEXT") != std::string::npos;
                const int other = prev ? name.Counter - 1 : name.Counter + 1;
                // The first message has no previous one and the last no next one.
                if (prev || next) {
                    char linked[512];
                    snprintf(linked, sizeof linked, "%s_%03d", base.c_str(), other);
                    // The link names the neighbouring message of the same class and target. With
                    // three messages, M_door_000's PREV (-1) and M_door_002's NEXT (3, not below
                    // the total of 3) are NULL.
                    value = other < 0 || other >= counters[base] ? "NULL" : linked;
                } else {
                    // Pointers other than PREV or NEXT are written as NULL.
                    value = "NULL";
                }
                typeName = "void*";
            }
            fprintf(out, "    %s %s = %s\n", typeName.c_str(), memberName.c_str(), value.c_str());
        }
        fprintf(out, "}\n");
    }
    // A failing close of the output file is reported, since buffered writes may only fail then.
    if (out != stdout && fclose(out) != 0)
        vbail("\nCannot write file!\n%s: %s\n", outputName, strerror(errno));
}
