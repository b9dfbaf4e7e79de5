// Layout text: the editor writes a level's objects back into the .rhu source files they came
// from, as parameter blocks the converter compiles again. Objects are sorted into layout files
// by category; each object is written once per save, its embedded children before it. A file
// is a designer's script too: an object's changes go into the block it came from (see
// LayoutSave.h), and the previous script is kept beside it.
#include <ctype.h>
#include <stdarg.h>
#include <errno.h>
#include <math.h>
#include <string.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include <mg_win32.h>
#include <stdio.h>
#include <windows.h>

#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/include/LayoutSource.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/object/GObject.h"
#include "engine/object/LayoutSave.h"
#include "engine/object/LayoutSavedScripts.h"
#include "engine/object/LayoutScriptFile.h"

namespace {

enum CategoryRule { RULE_LIGHTS, RULE_DESIGN_FLAG, RULE_EVERY_OBJECT };

struct LayoutCategory {
    const char* FileName;
    CategoryRule Rule;
};

const LayoutCategory kCategories[] = {
    {LayoutSource::kScriptNames[0], RULE_LIGHTS},
    {LayoutSource::kScriptNames[1], RULE_DESIGN_FLAG},
    {LayoutSource::kScriptNames[2], RULE_EVERY_OBJECT},
};
static_assert(sizeof kCategories / sizeof kCategories[0] == LayoutSource::kScriptNameCount,
              "every layout script name is a category");

const int kLabelBytes = 128;
char LabelText[kLabelBytes];
DWORD LabelCounter;
bool bLabelCounterStarted;

const char kAutoString[] = "_autostring";

// Six decimals, unless they would not read back as the same float (small values): then nine
// significant digits, which always do.
const char* FloatText(float number)
{
    static char text[64];
    snprintf(text, sizeof text, "%f", number);
    if (strtof(text, nullptr) != number)
        snprintf(text, sizeof text, "%.9g", number);
    return text;
}

bool MeetsRule(GObject* object, CategoryRule rule)
{
    switch (rule) {
    case RULE_LIGHTS:
        return object->IsDerivedFromClassId(CCRC32::GetCRC("GLight"));
    case RULE_DESIGN_FLAG:
        for (ClassTypeEntry* entry = object->GetClassEntry(); entry != nullptr; entry = entry->pParent)
            if ((entry->Flags & CLASS_DESIGN_PARAMS) != 0)
                return true;
        return false;
    default:
        return true;
    }
}

CVeskExtraData* ExtraDataOf(GObject* object)
{
    return object->GetLabel() != 0 ? CVeskExtraData::Find(object->GetLabel()) : nullptr;
}

FILE* OpenText(const char* path, const char* mode)
{
    char mapped[CZFile::kPathSize * 2];
    return MgMapPath(path, mapped, sizeof mapped) < 0 ? nullptr : fopen(mapped, mode);
}

void ClearDumpMarks(GObject* object)
{
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext) {
        child->LayoutDumped = 0;
        ClearDumpMarks(child);
    }
}

// Where the save writes a script; where that is beside the script, the script, which cannot be
// read, and why.
struct Output {
    std::string Path;
    std::string Unreadable;
    std::string Why;
};

// A script's output: the file of the name given in the current level's folder in generated mode
// (false when there is none), else the script itself, moved from P: to L:, or beside it with
// .NCO added where it cannot be read.
bool ChooseOutput(const char* name, const char* script, const char* level, bool generated, Output& out)
{
    if (generated) {
        char folder[CZFile::kPathSize];
        snprintf(folder, sizeof folder, "%s", level);
        char* cut = strrchr(folder, '\\');
        char* slash = strrchr(folder, '/');
        if (slash > cut)
            cut = slash;
        if (cut != nullptr)
            cut[1] = '\0';
        else
            folder[0] = '\0';
        char base[CZFile::kPathSize];
        CZFile::GetPath(base, CZFile::kInDataFolder);
        out.Path = std::string(base) + folder + name;
        CZFile probe;
        return probe.Open(out.Path.c_str(), CZFile::kExists | CZFile::kAsNamed) == 0;
    }
    out.Path = script;
    if (out.Path[0] == 'P')
        out.Path[0] = 'L';
    if (FILE* readable = OpenText(out.Path.c_str(), "r")) {
        fclose(readable);
    } else {
        out.Why = strerror(errno);
        out.Unreadable = out.Path;
        out.Path += ".NCO";
    }
    return true;
}

// A file named the way this system writes paths, not in the engine's own spelling.
const char* Shown(const char* path, char* mapped, size_t size)
{
    return MgMapPath(path, mapped, static_cast<int>(size)) >= 0 ? mapped : path;
}

// A file the save cannot read or write is said, with the system's reason, and the game goes on:
// the designer's edits live only in the running level until a save succeeds.
bool Unsaved(const char* what, const char* path, int error)
{
    char mapped[CZFile::kPathSize * 2];
    printf("%s\n%s\n%s\n", what, Shown(path, mapped, sizeof mapped), strerror(error));
    return false;
}

// Whether a save writes the object at all: the game clock, the input device, the editor's own
// pages and class defaults are never written.
bool IsLayoutObject(GObject* object)
{
    const ClassTypeEntry* entry = object->GetClassEntry();
    return (entry == nullptr || (entry->Flags & CLASS_NO_LAYOUT) == 0) && object->Status != STATUS_DEFAULT_OBJECT;
}

// The script's objects as the save writes them: an object goes to the file of its own extra
// data, else to a category's file when it meets the category's rule (a script a layout script
// includes has no category and takes no new objects).
std::vector<GObject*> ScriptObjects(const LayoutCategory* category, const char* collected)
{
    std::vector<GObject*> objects;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext) {
        CVeskExtraData* extra = ExtraDataOf(top);
        const bool belongs = extra != nullptr && extra->FileName() != nullptr
                                 ? SameLayoutFile(LayoutScriptFileOf(*extra).Name.c_str(), collected)
                                 : category != nullptr && MeetsRule(top, category->Rule);
        const bool written = IsLayoutObject(top) && top->LayoutDumped == 0 &&
                             (extra == nullptr || !extra->Dumped(CVeskExtraData::kAskDumped));
        if (belongs && written)
            objects.push_back(top);
    }
    return objects;
}

// The objects as a new script holds them, and the members left out of their blocks; false when
// they could not be written.
bool DumpObjects(const std::vector<GObject*>& objects, const char* collected, std::string& written,
                 std::vector<GObject::LeftOutMember>& leftOut)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    if (file == nullptr)
        return Unsaved("Error opening layout file", collected, errno);
    for (GObject* object : objects)
        object->TextDump(file, leftOut);
    const bool failed = ferror(file) != 0;
    const bool closed = fclose(file) == 0;
    const int error = errno;
    if (closed)
        written.assign(text, size);
    free(text);
    return closed && !failed ? true : Unsaved("Error writing layout file", collected, error);
}

// The script the save writes over, whole; existed is false when there is none yet.
bool ReadScript(const char* path, std::string& text, bool& existed)
{
    FILE* file = OpenText(path, "rb");
    existed = file != nullptr || errno != ENOENT;
    if (file == nullptr)
        return existed ? Unsaved("Error reading layout file", path, errno) : true;
    char buffer[4096];
    while (const size_t count = fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, count);
    const int error = ferror(file) != 0 ? errno : 0;
    fclose(file);
    return error == 0 ? true : Unsaved("Error reading layout file", path, error);
}

// Written beside the file and put in its place once complete: a kill or a full disk mid-write
// leaves the previous file as it was.
bool WriteBeside(const char* path, const std::string& text)
{
    char partial[CZFile::kPathSize * 2 + 8];
    snprintf(partial, sizeof partial, "%s.NEW", path);
    FILE* file = OpenText(partial, "w");
    if (file == nullptr)
        return Unsaved("Error opening layout file", path, errno);
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size() && ferror(file) == 0;
    if (fclose(file) != 0 || !written ||
        !MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = errno;
        char mapped[CZFile::kPathSize * 2];
        if (MgMapPath(partial, mapped, sizeof mapped) >= 0)
            remove(mapped);
        return Unsaved("Error writing layout file", path, error);
    }
    return true;
}

// How one script's save went: whether the script was written, how many edits of its objects it
// could not take, and how many members it left out of the blocks it wrote.
struct ScriptOutcome {
    bool Written;
    size_t Refused;
    size_t LeftOut;
};

ScriptOutcome Outcome(bool written, const LayoutScriptSave& saved)
{
    const size_t leftOut =
        std::count_if(saved.Refused.begin(), saved.Refused.end(),
                      [](const LayoutScriptSave::Unwritten& refused) { return refused.MemberLeftOut; });
    return {written, saved.Refused.size() - leftOut, leftOut};
}

// The edits a script does not take, each with why; `script` names the script.
void SayRefused(const LayoutScriptSave& saved, const char* script)
{
    for (const LayoutScriptSave::Unwritten& refused : saved.Refused)
        if (refused.ScriptChanged)
            printf("Layout save: %s is not written to %s: %s; convert the script again first\n", refused.What.c_str(),
                   script, refused.Why.c_str());
        else
            printf("Layout save: %s is not written: %s\n", refused.What.c_str(), refused.Why.c_str());
}

// The blocks of the written script that a conversion of it would note, as the save left them.
std::vector<LayoutSavedScripts::Block> SavedBlocks(const LayoutScriptSave& saved)
{
    std::vector<LayoutSavedScripts::Block> blocks;
    for (const LayoutScriptSave::Place& place : saved.Places)
        blocks.push_back({place.State.Line, place.State.Print});
    return blocks;
}

// The objects saved into the script the save writes over, which is kept beside it; a new script
// starts with the save's heading. Not written when it could not be, the script left as it was.
// An edit whose block is no longer in the script as it was converted is said, with why, and the
// rest is written: the console says "Layout saved" only of a script that took every edit. Where
// the output stands beside a script that cannot be read, the script itself is not written, and
// that is said: the save is not whole.
ScriptOutcome SaveScript(const Output& output, const char* collected, const std::vector<GObject*>& objects)
{
    std::string old;
    bool existed = false;
    if (!ReadScript(output.Path.c_str(), old, existed))
        return {false, 0, 0};
    LayoutScriptSave saved;
    if (existed) {
        saved = SaveIntoLayoutScript(old, collected, objects);
    } else {
        std::string written;
        std::vector<GObject::LeftOutMember> leftOut;
        if (!DumpObjects(objects, collected, written, leftOut))
            return {false, 0, 0};
        saved.Text = "\n\n// VESK GENERATED FILE, NO TYPES INFO\n\n" + written;
        for (const GObject::LeftOutMember& member : leftOut)
            saved.Refused.push_back({member.Member, member.Why, false, true});
    }
    // The copy is named after the file as it lies on disk, whatever case the level wrote.
    char mapped[CZFile::kPathSize * 2];
    const char* shown = Shown(output.Path.c_str(), mapped, sizeof mapped);
    SayRefused(saved, shown);
    char backup[sizeof mapped + 8];
    snprintf(backup, sizeof backup, "%s.BAK", shown);
    if ((existed && !WriteBeside(backup, old)) || !WriteBeside(output.Path.c_str(), saved.Text))
        return Outcome(false, saved);
    saved.Written();
    LayoutSavedScripts::Note(collected, shown, saved.Text, SavedBlocks(saved));
    if (!saved.Refused.empty() && existed)
        printf("Layout written to %s without the edits named above; the previous script is kept as %s", shown, backup);
    else if (!saved.Refused.empty())
        printf("Layout written to %s, a new script, without the edits named above", shown);
    else if (existed)
        printf("Layout saved to %s; the previous script is kept as %s", shown, backup);
    else
        printf("Layout saved to %s, a new script", shown);
    if (!output.Unreadable.empty()) {
        char script[sizeof mapped];
        printf("; the script %s cannot be read (%s) and is not written",
               Shown(output.Unreadable.c_str(), script, sizeof script), output.Why.c_str());
    }
    printf("\n");
    return Outcome(output.Unreadable.empty(), saved);
}

// The scripts the level's blocks came from, each once, in the order of their records: where each
// lies (or why that is not known), and whether a layout script includes it, as the conversion
// noted of its blocks.
struct LevelScript {
    LayoutScriptFile File;
    bool Included;
};

std::vector<LevelScript> LevelScripts()
{
    std::vector<LevelScript> scripts;
    for (CVeskExtraData* record = CVeskExtraData::First(); record != nullptr; record = record->pNext) {
        LayoutScriptFile file = LayoutScriptFileOf(*record);
        if (file.Name.empty())
            continue;
        const CVeskSourceData* source = record->Source();
        const bool included = source != nullptr && source->bInLayoutScript != 0;
        const auto known = std::find_if(scripts.begin(), scripts.end(), [&](const LevelScript& script) {
            return SameLayoutFile(script.File.Name.c_str(), file.Name.c_str());
        });
        if (known == scripts.end())
            scripts.push_back({std::move(file), included});
        else
            known->Included |= included;
    }
    return scripts;
}

// Whether the save writes the script: a layout script by its name, or a script a layout script
// includes.
bool IsSavedScript(const LevelScript& script)
{
    return LayoutSource::IsLayoutScriptName(script.File.Name.c_str()) || script.Included;
}

// Why the save writes nothing to a script it would write; empty where it writes it. Generated mode
// writes the level folder's scripts, whatever the records name; otherwise a script that cannot be
// found is not written. Nor is a script that a save of another load of the level wrote, which this
// level shows as converted, not as saved: which of its objects' blocks that save moved, removed or
// wrote is not known here.
std::string WhyNotWritten(const LevelScript& script, bool generated)
{
    if (LayoutSavedScripts::SavedFromAnotherLoad(script.File.Name.c_str()) != nullptr)
        return "a save of this run wrote it since this level was converted, and the level shows it as converted, not "
               "as saved";
    return generated ? std::string() : script.File.Unknown;
}

// A script the save does not write, for `why`: each edit, removal and new object it would take is
// said, and the script is counted among those not saved.
ScriptOutcome SayUnwrittenScript(const std::string& script, const std::string& why,
                                 const std::vector<GObject*>& objects)
{
    const LayoutScriptSave refused = RefuseLayoutScript(script.c_str(), objects, why);
    SayRefused(refused, script.c_str());
    printf("Layout save: nothing is written to %s: %s; convert the script again first\n", script.c_str(), why.c_str());
    return Outcome(false, refused);
}

// The edits of objects whose blocks lie in a script the save does not write: said, and counted
// among the edits not written, so that the save is not taken for whole and the editor stays open.
size_t SayEditsOfUnwrittenScripts(const std::vector<LevelScript>& scripts)
{
    size_t refused = 0;
    for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext) {
        const CVeskExtraData* extra = ExtraDataOf(top);
        if (extra == nullptr || extra->FileName() == nullptr || extra->pReference == nullptr || !IsLayoutObject(top))
            continue;
        const std::string name = LayoutScriptFileOf(*extra).Name;
        const auto script = std::find_if(scripts.begin(), scripts.end(), [&](const LevelScript& known) {
            return SameLayoutFile(known.File.Name.c_str(), name.c_str());
        });
        if (script == scripts.end() || IsSavedScript(*script) || !EditedSinceMade(top, *extra))
            continue;
        printf("Layout save: the edit of %s is not written: its script %s is not one the save writes (a layout "
               "script, or a script a layout script includes)\n",
               extra->Label(), name.c_str());
        ++refused;
    }
    return refused;
}

// The names that make a script a layout script, as the console says them: "A, B or C".
std::string CategoryNames()
{
    std::string names;
    const size_t count = sizeof kCategories / sizeof kCategories[0];
    for (size_t i = 0; i < count; ++i)
        names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kCategories[i].FileName;
    return names;
}

} // namespace

const char* GObject::GetTextLabel()
{
    if (CVeskExtraData* extra = ExtraDataOf(this))
        if (extra->Label() != nullptr)
            return extra->Label();
    if (!bLabelCounterStarted) {
        LabelCounter = static_cast<DWORD>(time(nullptr));
        bLabelCounterStarted = true;
    }
    snprintf(LabelText, sizeof LabelText, "%s_%08lX_%08lX", GetClassName(),
             static_cast<DWORD>(reinterpret_cast<uintptr_t>(this)), LabelCounter++);
    Label = CCRC32::GetCRC(LabelText);
    // Kept as the editor's label, so the object answers to it from here on: where another block
    // embeds it, and in the next save, which puts its block in place of this one.
    CVeskExtraData::Create(LabelText);
    return LabelText;
}

void GObject::TextDump(FILE* file, std::vector<LeftOutMember>& leftOut) { TextDumpAt(file, 0, leftOut); }

void GObject::TextDumpEmbedded(FILE* file, std::vector<LeftOutMember>& leftOut) { TextDumpAt(file, 1, leftOut); }

void GObject::TextDumpAt(FILE* file, int depth, std::vector<LeftOutMember>& leftOut)
{
    if (!IsLayoutObject(this) || LayoutDumped != 0)
        return;
    CVeskExtraData* extra = ExtraDataOf(this);
    if (extra != nullptr && extra->Dumped(CVeskExtraData::kAskDumped))
        return;
    LayoutDumped = 1;
    if (extra != nullptr)
        extra->Dumped(1);

    for (GObject* child = pChild; child != nullptr; child = child->pNext)
        child->TextDumpAt(file, depth + 1, leftOut);

    char label[kLabelBytes];
    snprintf(label, sizeof label, "%s", GetTextLabel());
    if (depth == 0)
        fprintf(file, "\n\n/* === %s === */\n\nLayoutParams ", label);
    else
        fprintf(file, "EmbeddedParams ");
    fprintf(file, "%s %s\n{\n", label, GetClassName());
    if (hObject.Player() != 0)
        fprintf(file, "\tPlayer = %u;\n", hObject.Player());
    TextDumpFields(file, label, leftOut);
    fprintf(file, "}\n\n");
}

bool GObject::WritesField(const EditableInfo* info) { return info->Size == 4 && info->Flags != 0; }

namespace {

DWORD FieldWord(GObject* object, EditableInfo* info)
{
    DWORD value;
    memcpy(&value, reinterpret_cast<BYTE*>(object) + info->Place, 4);
    return value;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    std::string text(static_cast<size_t>(vsnprintf(nullptr, 0, format, args)), '\0');
    vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return text;
}

using FieldStatement = GObject::FieldStatement;

FieldStatement Written(std::string text) { return {std::move(text), ""}; }
FieldStatement LeftOut(std::string why) { return {"", std::move(why)}; }

// " (in menu.zel)" of data a loaded file holds, else nothing.
std::string FileOf(const void* data)
{
    const char* file = CZelFile::NameOf(data);
    return file != nullptr ? std::string(" (in ") + file + ")" : std::string();
}

// A symbol is named by its label's text, which a file the converter writes keeps for every label
// it exports; a file written otherwise may keep the keys alone.
FieldStatement Unnamed(unsigned long key, const void* data)
{
    return LeftOut(Printed("it holds the symbol %08lX%s, whose file keeps no text of its label, so no script can name "
                           "it (a file the converter writes keeps the text of every label)",
                           key, FileOf(data).c_str()));
}

FieldStatement FloatField(GObject&, const EditableInfo& info, DWORD value)
{
    float number;
    memcpy(&number, &value, 4);
    if (isnan(number))
        return LeftOut("it holds no number (NaN), which the layout text has no word for");
    if (isinf(number))
        return LeftOut(number > 0 ? "it holds infinity, which the layout text has no word for"
                                  : "it holds minus infinity, which the layout text has no word for");
    return Written(Printed("float %s = %s", info.Name, FloatText(number)));
}

FieldStatement IntField(GObject&, const EditableInfo& info, DWORD value)
{
    return Written(Printed("int %s = %d", info.Name, static_cast<int>(value)));
}

FieldStatement DwordField(GObject&, const EditableInfo& info, DWORD value)
{
    return Written(Printed("DWORD %s = %lu", info.Name, value));
}

FieldStatement KeyField(GObject&, const EditableInfo& info, DWORD value)
{
    return Written(Printed("CCRC32 %s = 0x%08lX", info.Name, value));
}

FieldStatement HandleField(GObject&, const EditableInfo& info, DWORD value)
{
    const HashEntry* entry = reinterpret_cast<const HashEntry*>(value);
    if (entry == nullptr)
        return {};
    if (entry->label == nullptr || entry->label[0] == '\0')
        return Unnamed(entry->key, entry->value);
    return Written(Printed("CZelHandle %s = %s", info.Name, entry->label));
}

// A symbol's data by its label (a text of the file's by its characters), or an object the text
// writes as a block of its own: its own children, and objects written before it.
FieldStatement PointerField(GObject& holder, const EditableInfo& info, DWORD value)
{
    void* pointer = reinterpret_cast<void*>(value);
    // Asked only where the member differs from what the block would give it otherwise.
    if (pointer == nullptr)
        return Written(Printed("void *%s = NULL", info.Name));
    if (const DWORD key = static_cast<DWORD>(CZelFixupManager::GetKey(pointer))) {
        const HashEntry* entry = CZelFixupManager::GetHashEntry(key);
        const char* label = entry != nullptr ? entry->label : nullptr;
        if (label == nullptr || label[0] == '\0')
            return Unnamed(key, pointer);
        if (strncmp(label, kAutoString, sizeof kAutoString - 1) != 0)
            return Written(Printed("void *%s = %s", info.Name, label));
        if (static_cast<const char*>(pointer)[0] != '\0')
            return Written(Printed("char *%s = \"%s\"", info.Name, static_cast<const char*>(pointer)));
        return Written(Printed("//WARNING: %s: Invalid ZEL string pointer\n", info.Name));
    }
    GObject* object = GObject::ObjectAt(pointer);
    if (object == nullptr)
        return LeftOut(Printed("it holds %08lX%s, which no symbol names and at which no object lives", value,
                               FileOf(pointer).c_str()));
    if (object->pParent != &holder && object->LayoutDumped == 0) {
        char scratch[16];
        return LeftOut(Printed("it points at %s %s, which is neither its child nor an object this save wrote a "
                               "block for before its own",
                               object->GetClassName(), GObject::LabelName(object->GetLabel(), scratch)));
    }
    return Written(Printed("Embedded %s = %s", info.Name, object->GetTextLabel()));
}

// Every type the layout text has a word for. A field of any other type that the save compares is
// left out of its block, and said.
struct FieldWriter {
    BYTE Type;
    FieldStatement (*Write)(GObject& holder, const EditableInfo& info, DWORD value);
};
const FieldWriter kFieldWriters[] = {
    {EDITABLE_FLOAT, FloatField}, {EDITABLE_INT, IntField},          {EDITABLE_DWORD, DwordField},
    {EDITABLE_CRC32, KeyField},   {EDITABLE_ZELHANDLE, HandleField}, {EDITABLE_POINTER, PointerField},
};

} // namespace

bool GObject::SameField(GObject* other, EditableInfo* info)
{
    const DWORD mine = FieldWord(this, info);
    const DWORD theirs = FieldWord(other, info);
    if (mine == theirs || info->Type != EDITABLE_POINTER)
        return mine == theirs;
    // A prototype's embedded objects are its own: they stand for the same block as the live ones.
    GObject* object = ObjectAt(reinterpret_cast<void*>(mine));
    GObject* otherObject = ObjectAt(reinterpret_cast<void*>(theirs));
    return object != nullptr && otherObject != nullptr && object->GetLabel() == otherObject->GetLabel() &&
           object->GetLabel() != 0;
}

GObject* GObject::MakePrototype(ClassTypeEntry* entry, EditableFillData* data)
{
    const DWORD evaluating = EditableEvaluation;
    EditableEvaluation = 1;
    GObject* prototype = entry->pCreate(nullptr, HGOBJECT(0), entry, data, nullptr);
    EditableEvaluation = evaluating;
    return prototype;
}

void GObject::DestroyPrototype()
{
    const DWORD evaluating = EditableEvaluation;
    EditableEvaluation = 1;
    Destroy();
    EditableEvaluation = evaluating;
}

// The fields that differ from what the class's defaults give; those the text cannot name are
// left out, and said.
void GObject::TextDumpFields(FILE* file, const char* label, std::vector<LeftOutMember>& leftOut)
{
    if (pClassEntry == nullptr || pClassEntry->pEditable == nullptr)
        return;
    GObject* prototype = MakePrototype(pClassEntry, nullptr);
    for (EditableInfo* info = pClassEntry->pEditable; info->Crc != 0 || info->Place != 0; ++info) {
        if (!WritesField(info) || (prototype != nullptr && SameField(prototype, info)))
            continue;
        const FieldStatement statement = LayoutFieldText(info);
        if (!statement.Text.empty())
            fprintf(file, "\t%s;\n", statement.Text.c_str());
        else if (!statement.WhyNot.empty())
            leftOut.push_back({std::string(info->Name) + " of " + GetClassName() + " " + label, statement.WhyNot});
    }
    if (prototype != nullptr)
        prototype->DestroyPrototype();
}

GObject::FieldStatement GObject::LayoutFieldText(EditableInfo* info)
{
    for (const FieldWriter& writer : kFieldWriters)
        if (writer.Type == info->Type)
            return writer.Write(*this, *info, FieldWord(this, info));
    return LeftOut(Printed("the layout text writes no member of the type %s", info->TypeName));
}

bool GObject::VeskTextSave(bool generated, const char* level)
{
    CVeskExtraData::ClearDumped();
    ClearDumpMarks(&Root);
    const std::vector<LevelScript> files = LevelScripts();
    int scripts = 0, failed = 0;
    size_t refused = 0, leftOut = 0;
    std::vector<const LevelScript*> saved;
    const auto placed = [&](const LevelScript& script) { return WhyNotWritten(script, generated).empty(); };
    const auto save = [&](const LevelScript& script, const Output& output, const LayoutCategory* category) {
        ++scripts;
        saved.push_back(&script);
        const std::vector<GObject*> objects = ScriptObjects(category, script.File.Name.c_str());
        const std::string why = WhyNotWritten(script, generated);
        const ScriptOutcome outcome = why.empty() ? SaveScript(output, script.File.Name.c_str(), objects)
                                                  : SayUnwrittenScript(script.File.Name, why, objects);
        failed += outcome.Written ? 0 : 1;
        refused += outcome.Refused;
        leftOut += outcome.LeftOut;
    };

    // The categories' scripts first, in their order: each takes the new objects of its rule.
    for (const LayoutCategory& category : kCategories) {
        const auto first = std::find_if(files.begin(), files.end(), [&](const LevelScript& script) {
            return LayoutSource::NameHolds(script.File.Name.c_str(), category.FileName);
        });
        Output output;
        if (first != files.end() &&
            (!placed(*first) || ChooseOutput(category.FileName, first->File.Name.c_str(), level, generated, output)))
            save(*first, output, &category);
    }
    // Every other script the save writes takes the edits of its own blocks.
    for (const LevelScript& script : files) {
        if (std::find(saved.begin(), saved.end(), &script) != saved.end() || !IsSavedScript(script))
            continue;
        Output output;
        const char* name = script.File.Name.c_str();
        if (!placed(script) || ChooseOutput(ScriptBaseName(name), name, level, generated, output)) {
            save(script, output, nullptr);
        } else {
            ++scripts;
            ++failed;
            Unsaved("Error opening layout file", output.Path.c_str(), ENOENT);
        }
    }
    refused += SayEditsOfUnwrittenScripts(files);
    if (scripts == 0 && generated)
        printf("Nothing saved: the level's folder holds no layout script (%s)\n", CategoryNames().c_str());
    else if (scripts == 0)
        printf("Nothing saved: no script the level was converted from is a layout script (one whose name holds "
               "%s, such as edlayoutparams.rhu)\n",
               CategoryNames().c_str());
    if (failed != 0)
        printf("%d of the level's %d layout scripts not saved, each kept as it was; the level keeps its edits: mend "
               "what is said above and save again\n",
               failed, scripts);
    if (refused != 0)
        printf("%zu of the level's edits not written, each named above with its block kept as it was; the level "
               "keeps its edits\n",
               refused);
    if (leftOut != 0)
        printf("%zu of the level's members not written, each named above; the level keeps their values\n", leftOut);
    return scripts != 0 && failed == 0 && refused == 0 && leftOut == 0;
}
