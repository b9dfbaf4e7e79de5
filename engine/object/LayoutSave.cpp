#include "engine/object/LayoutSave.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <set>

#include <windows.h>

#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/include/LayoutSource.h"
#include "engine/object/CFillData.h"
#include "engine/object/CVeskExtraData.h"
#include "engine/object/CVeskTemplateFillData.h"
#include "engine/object/GObject.h"
#include "engine/object/LayoutScript.h"
#include "engine/object/LayoutScriptFile.h"

bool SameLayoutFile(const char* a, const char* b)
{
    return a[0] != '\0' && b[0] != '\0' && _stricmp(a + 1, b + 1) == 0;
}

namespace {

const size_t kNone = std::string::npos;

// Whether the record's block makes an object of the level itself (a LayoutParams block), not a
// child (EmbeddedParams) nor a class's defaults (DefaultParams, which the save never writes).
bool MakesLevelObject(const CVeskExtraData* record)
{
    return dynamic_cast<const CEmbeddedFillData*>(record->pReference) == nullptr &&
           dynamic_cast<const CDefaultFillData*>(record->pReference) == nullptr;
}

// The record of the object's block in the script: the conversion's (its object's label, class and
// creation data), or one a save of this run gave a block it wrote; `gone` where a save of the run
// removed that block, which is then no block of the script.
CVeskExtraData* RecordOf(GObject* object, const LayoutBlockStates& blocks, bool gone = false)
{
    CVeskExtraData* record = object->GetLabel() != 0 ? CVeskExtraData::Find(object->GetLabel()) : nullptr;
    const LayoutBlockState* state = record != nullptr ? blocks.Of(record) : nullptr;
    return state != nullptr && state->Gone == gone ? record : nullptr;
}

// The print of a statement's text as it stands in the script.
DWORD PrintOf(const std::string& script, const LayoutStatement& statement)
{
    return LayoutSource::BlockPrint(script.data() + statement.Begin, statement.End - statement.Begin);
}

// The record of each block of the script, null for a block the conversion did not take (a branch
// of an #ifdef not converted, a block written since); and, for each record of the script whose
// block is no longer there as it was converted, why. A block is known by the line the converter
// read it at and the print of its text there, never by its label: labels repeat, or are left
// out, in the branches of an #ifdef. Of a script that cannot be found (`unplaced` says why), no
// block is there; nor of one whose blocks the run cannot place.
struct BlockMatch {
    std::vector<CVeskExtraData*> Records;
    std::map<CVeskExtraData*, std::string> Stale;
};

BlockMatch MatchBlocks(const std::string& script, const std::vector<LayoutStatement>& statements,
                       const LayoutBlockStates& blocks, const std::string* unplaced)
{
    if (unplaced == nullptr)
        unplaced = blocks.Unknown();
    BlockMatch match;
    match.Records.assign(statements.size(), nullptr);
    std::vector<size_t> begins;
    for (const LayoutStatement& statement : statements)
        begins.push_back(statement.Begin);
    const std::vector<int> lines = LinesAt(script, begins);
    std::multimap<int, size_t> byLine;
    for (size_t i = 0; i < statements.size(); ++i)
        if (statements[i].Type != LayoutStatement::FOREIGN_TYPE_FILE)
            byLine.emplace(lines[i], i);
    for (CVeskExtraData* record : blocks.Records()) {
        const LayoutBlockState& state = *blocks.Of(record);
        if (state.Gone || dynamic_cast<const CDefaultFillData*>(record->pReference) != nullptr)
            continue;
        const int line = state.Line;
        if (unplaced != nullptr) {
            match.Stale[record] = *unplaced;
            continue;
        }
        if (state.Print == 0) {
            match.Stale[record] = "the level was converted before the editor kept the texts of its blocks";
            continue;
        }
        if (line == 0) {
            match.Stale[record] = "its block begins past line 65535, the last the converter notes";
            continue;
        }
        const auto [first, last] = byLine.equal_range(line);
        bool found = false;
        for (auto at = first; at != last && !found; ++at)
            if (match.Records[at->second] == nullptr && PrintOf(script, statements[at->second]) == state.Print) {
                match.Records[at->second] = record;
                found = true;
            }
        if (!found)
            match.Stale[record] =
                "the script has changed since it was converted: " +
                (first == last ? "no block begins at line " + std::to_string(line) + " any more"
                               : "the block at line " + std::to_string(line) + " is no longer the one converted");
    }
    return match;
}

// Where the statements of one object's changed fields go: into its block of the script, in
// place, or into a new block's body.
class StatementSink {
public:
    StatementSink(const std::string& script, const LayoutStatement& block, std::vector<LayoutTextEdit>& edits)
        : Script(&script), Block(&block), Fields(FindBlockFields(script, block)), Edits(&edits)
    {
    }
    // For a new block.
    StatementSink() = default;

    // The field's statement of the block becomes `statement`; a block without one gets it.
    void Set(const char* member, const std::string& statement)
    {
        if (Block == nullptr) {
            Body += "\t" + statement + ";\n";
            return;
        }
        const DWORD key = CCRC32::GetCRC(member);
        for (const LayoutField& field : Fields)
            if (field.ArrayIndex == 0 && !field.Member.empty() && CCRC32::GetCRC(field.Member.c_str()) == key) {
                Edits->push_back({field.Begin, field.End, statement});
                return;
            }
        Add(statement);
    }

    // Of a block of the script.
    void SetPlayer(const std::string& statement)
    {
        for (const LayoutField& field : Fields)
            if (strcasecmp(field.Type.c_str(), "player") == 0) {
                Edits->push_back({field.Begin, field.End, statement});
                return;
            }
        Add(statement);
    }

    // The statement of an embedded child stored in no field, "embedded = <from>", names `to`;
    // false when the block holds none (its child comes from the block it derives from).
    bool RenameChild(const std::string& from, const std::string& to)
    {
        for (const LayoutField& field : Fields)
            if (field.Member.empty() && field.Value == from && strcasecmp(field.Type.c_str(), "embedded") == 0) {
                Edits->push_back({field.Begin, field.End, "embedded = " + to});
                return true;
            }
        return false;
    }

    const std::string& NewBody() const { return Body; }

private:
    // After the block's last statement, on a line of its own with that statement's indent.
    void Add(const std::string& statement)
    {
        const std::string& s = *Script;
        if (Fields.empty()) {
            Edits->push_back({Block->Body, Block->Body, "\n\t" + statement + ";"});
            return;
        }
        const LayoutField& last = Fields.back();
        const size_t lineStart = s.rfind('\n', last.Begin);
        const size_t from = lineStart == kNone ? 0 : lineStart + 1;
        const std::string indent = s.substr(from, s.find_first_not_of(" \t", from) - from);
        // The last statement's separator and line comment stay on its line; the new statement
        // is written as that one is, with a separator or without.
        size_t at = last.End;
        bool separated = false;
        for (; at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == ';'); ++at)
            separated |= s[at] == ';';
        if (s.compare(at, 2, "//") == 0)
            at = std::min(std::min(s.find('\n', at), s.find('\r', at)), Block->End - 1);
        Edits->push_back({at, at, "\n" + indent + statement + (separated ? ";" : "")});
    }

    const std::string* Script = nullptr;
    const LayoutStatement* Block = nullptr;
    std::vector<LayoutField> Fields;
    std::vector<LayoutTextEdit>* Edits = nullptr;
    std::string Body;
};

// The text of an object's label: the editor's, or the name of the template it was made from (its
// children carry the template's label); null where there is none.
const char* LabelText(GObject* object)
{
    if (object->GetLabel() == 0)
        return nullptr;
    if (CVeskExtraData* record = CVeskExtraData::Find(object->GetLabel()))
        return record->Label();
    CZArray<CVeskTemplateFillData*> templates;
    CVeskTemplateFillData::GetTemplates(templates);
    for (CVeskTemplateFillData* made : templates)
        if (made->LabelId == object->GetLabel() && made->pName != nullptr)
            return made->pName;
    return nullptr;
}

// "pResource of GDemoCursor Panel": a member of an object, as the console names it.
std::string MemberName(GObject* object, const EditableInfo* info)
{
    const char* label = LabelText(object);
    char scratch[16];
    return std::string(info->Name) + " of " + object->GetClassName() + " " +
           (label != nullptr ? label : GObject::LabelName(object->GetLabel(), scratch));
}

void CountLabels(GObject* object, std::map<DWORD, int>& counts)
{
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext) {
        if (child->GetLabel() != 0)
            ++counts[child->GetLabel()];
        CountLabels(child, counts);
    }
}

// The editable fields of an object's class, in the order of its table: the first and how many.
struct FieldTable {
    EditableInfo* First = nullptr;
    size_t Count = 0;
};

FieldTable FieldTableOf(GObject* object)
{
    FieldTable table;
    ClassTypeEntry* entry = object->GetClassEntry();
    if (entry == nullptr || entry->pEditable == nullptr)
        return table;
    table.First = entry->pEditable;
    while (table.First[table.Count].Crc != 0 || table.First[table.Count].Place != 0)
        ++table.Count;
    return table;
}

std::vector<EditableInfo*> FieldsOf(GObject* object)
{
    const FieldTable table = FieldTableOf(object);
    std::vector<EditableInfo*> fields;
    fields.reserve(table.Count);
    for (size_t i = 0; i < table.Count; ++i)
        fields.push_back(table.First + i);
    return fields;
}

DWORD FieldWord(GObject* object, const EditableInfo* info)
{
    DWORD value;
    memcpy(&value, reinterpret_cast<BYTE*>(object) + info->Place, 4);
    return value;
}

// The label of the object a pointer field points at; 0 for any other value.
DWORD PointedLabel(GObject* object, const EditableInfo* info)
{
    if (info->Type != EDITABLE_POINTER || info->Size != 4)
        return 0;
    GObject* pointed = GObject::ObjectAt(reinterpret_cast<void*>(FieldWord(object, info)));
    return pointed != nullptr ? pointed->GetLabel() : 0;
}

// The object at the address among `within` and its descendants, or null.
GObject* DescendantAt(GObject* within, DWORD address)
{
    if (reinterpret_cast<DWORD>(within) == address)
        return within;
    for (GObject* child = within->pChild; child != nullptr; child = child->pNext)
        if (GObject* found = DescendantAt(child, address))
            return found;
    return nullptr;
}

// An object as its block made it: its fields once made (after its own set-up), and its children.
struct GivenObject {
    DWORD ClassId = 0;
    DWORD Label = 0;
    int Player = -1;                  // -1: the class's defaults, which give none
    std::vector<DWORD> Words;         // of each field of the class's table that holds 4 bytes
    std::vector<DWORD> PointedLabels; // of the objects of its block that its pointer fields point at
    std::vector<GivenObject> Children;
};

// Taken as each object of a level is made, so it looks for pointed objects only among what the
// block made (its embedded children): a search of every object there would make a level's load
// grow with the square of its objects. A pointer to any other object is compared by its value.
// Each list is made at its size at once and nothing else is allocated on the way: a list grown
// as it fills leaves its smaller blocks behind as holes in the engine heap, which its search
// passes over, some 400 bytes for each object of a class of 30 fields a level places.
GivenObject Snapshot(GObject* object, GObject* block)
{
    GivenObject given;
    given.ClassId = object->GetClassId();
    given.Label = object->GetLabel();
    given.Player = object->GetHandle().Player();
    const FieldTable fields = FieldTableOf(object);
    given.Words.reserve(fields.Count);
    given.PointedLabels.reserve(fields.Count);
    for (const EditableInfo* info = fields.First; info != fields.First + fields.Count; ++info) {
        const DWORD word = info->Size == 4 ? FieldWord(object, info) : 0;
        GObject* pointed =
            info->Type == EDITABLE_POINTER && info->Size == 4 && word != 0 ? DescendantAt(block, word) : nullptr;
        given.Words.push_back(word);
        given.PointedLabels.push_back(pointed != nullptr ? pointed->GetLabel() : 0);
    }
    size_t children = 0;
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext)
        ++children;
    given.Children.reserve(children);
    for (GObject* child = object->pChild; child != nullptr; child = child->pNext)
        given.Children.push_back(Snapshot(child, block));
    return given;
}

GivenObject Snapshot(GObject* object) { return Snapshot(object, object); }

// The blocks' objects as made, by the creation record of each.
std::map<const void*, GivenObject>& KeptObjects()
{
    static std::map<const void*, GivenObject> kept;
    return kept;
}

// Objects the save knows no making of (the editor's bookkeeping without a creation record)
// changed what their class's defaults give.
GivenObject GivenOf(GObject* object, const void* record)
{
    const auto kept = KeptObjects().find(record);
    if (record != nullptr && kept != KeptObjects().end() && kept->second.ClassId == object->GetClassId())
        return kept->second;
    GivenObject given;
    if (GObject* prototype = GObject::MakePrototype(object->GetClassEntry(), nullptr)) {
        given = Snapshot(prototype);
        prototype->DestroyPrototype();
    }
    given.Player = -1;
    return given;
}

// What the object's block gave it is kept under its creation record; of a block a save wrote
// whole, under the block's own record; of any other, not at all.
const void* GivenKey(const CVeskExtraData& record)
{
    if (record.pReference != nullptr)
        return record.pReference;
    const CVeskSourceData* source = const_cast<CVeskExtraData&>(record).Source();
    return source != nullptr && source->bWrittenWhole != 0 ? &record : nullptr;
}

// The player the object's block gives it: as made, or as the last save of the run wrote it.
WORD GivenPlayer(const GivenObject& given, const CVeskExtraData& record)
{
    const CPresetFillData* preset = dynamic_cast<const CPresetFillData*>(record.pReference);
    return given.Player >= 0   ? static_cast<WORD>(given.Player)
           : preset != nullptr ? static_cast<WORD>(preset->Player)
                               : WORD(0);
}

// A child the block made is the same while it carries the label it had: a save may have given it
// a block of its own since. Any other value is the same while it is the same word.
bool SameField(GObject* live, const GivenObject& given, size_t index, const EditableInfo* info)
{
    if (index >= given.Words.size())
        return false;
    if (given.PointedLabels[index] != 0)
        return PointedLabel(live, info) == given.PointedLabels[index];
    return FieldWord(live, info) == given.Words[index];
}

// The children of a live object and of what its block gave, paired: by label, then the rest by
// class in their order.
std::vector<std::pair<GObject*, const GivenObject*>> PairChildren(GObject* live, const GivenObject& given)
{
    std::vector<std::pair<GObject*, const GivenObject*>> pairs;
    std::set<const GivenObject*> paired;
    std::vector<GObject*> unpaired;
    const auto pair = [&](GObject* child, bool byLabel) {
        for (const GivenObject& other : given.Children)
            if (paired.count(&other) == 0 && other.ClassId == child->GetClassId() &&
                (!byLabel || other.Label == child->GetLabel())) {
                paired.insert(&other);
                pairs.emplace_back(child, &other);
                return true;
            }
        return false;
    };
    for (GObject* child = live->pChild; child != nullptr; child = child->pNext)
        if (!pair(child, true))
            unpaired.push_back(child);
    for (GObject* child : unpaired)
        pair(child, false);
    return pairs;
}

bool Changed(GObject* live, const GivenObject& given)
{
    const std::vector<EditableInfo*> fields = FieldsOf(live);
    for (size_t i = 0; i < fields.size(); ++i)
        if (GObject::WritesField(fields[i]) && !SameField(live, given, i, fields[i]))
            return true;
    for (const auto& [child, givenChild] : PairChildren(live, given))
        if (Changed(child, *givenChild))
            return true;
    return false;
}

// The object's block as a new script holds it, its children's before it; `embedded` for a
// child's. The members it leaves out join `refused`.
std::string DumpText(GObject* object, std::vector<LayoutScriptSave::Unwritten>& refused, bool embedded = false)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    if (file == nullptr)
        vbail("Error writing layout text\n%s", strerror(errno));
    std::vector<GObject::LeftOutMember> leftOut;
    if (embedded)
        object->TextDumpEmbedded(file, leftOut);
    else
        object->TextDump(file, leftOut);
    fclose(file);
    for (const GObject::LeftOutMember& member : leftOut)
        refused.push_back({member.Member, member.Why, false, true});
    std::string dumped(text, size);
    free(text);
    return dumped;
}

// One save into one script; `unplaced` says why the script cannot be found, where it cannot.
class ScriptSave {
public:
    ScriptSave(const std::string& script, const char* collected, const std::string* unplaced = nullptr)
        : Script(script), Statements(FindLayoutStatements(script)),
          Blocks(collected, unplaced == nullptr ? &script : nullptr),
          Match(MatchBlocks(script, Statements, Blocks, unplaced))
    {
        CountLabels(GObject::GetRoot(), LabelCounts);
    }

    const LayoutBlockStates& Known() const { return Blocks; }

    // False for an object whose block a save of this run removed, and which is as its block made
    // it: the level loaded again after that save shows it as converted, and the removal stands.
    // Edited since, it is written anew, as an object without a block is.
    bool Unremoved(GObject* object) const
    {
        const CVeskExtraData* removed = RecordOf(object, Blocks, true);
        return removed == nullptr || EditedSinceMade(object, *removed);
    }

    // Whether an earlier save of the run wrote the record's block whole, for its object.
    bool WrittenWhole(const CVeskExtraData* record) const { return Blocks.Of(record)->WrittenWhole; }

    // The block the object was converted from, or null.
    const LayoutStatement* BlockOf(CVeskExtraData* record, LayoutStatement::Kind kind) const
    {
        for (size_t i = 0; i < Statements.size(); ++i)
            if (Match.Records[i] == record && record != nullptr && Statements[i].Type == kind)
                return &Statements[i];
        return nullptr;
    }

    // Why the record's block cannot take edits, or null when it can (or is no block of this
    // script).
    const std::string* WhyStale(CVeskExtraData* record) const
    {
        const auto stale = record != nullptr ? Match.Stale.find(record) : Match.Stale.end();
        return stale != Match.Stale.end() ? &stale->second : nullptr;
    }

    // An object whose block is no longer in the script as it was converted keeps the block as it
    // is; an edit of it is said, not written.
    void KeepStaleBlock(GObject* object, CVeskExtraData& record, const std::string& why)
    {
        if (EditedSinceMade(object, record))
            Refused.push_back({std::string("the edit of ") + record.Label(), why, true});
    }

    // An object without a block of the script, which a script that cannot be found cannot take.
    void RefuseNew(GObject* object, const std::string& why)
    {
        Refused.push_back({std::string("the new ") + object->GetClassName() + " object", why, true});
    }

    // The object's changes into its block: a block it shares with other objects (a template, or
    // an embedded block two blocks name) is never rewritten from one of them. Where every change
    // is written, the block gives the object as it is now, and the next save compares with that.
    void EditBlock(GObject* object, const LayoutStatement& block, CVeskExtraData& record)
    {
        const size_t refused = Refused.size();
        const GivenObject given = GivenOf(object, GivenKey(record));
        StatementSink sink(Script, block, Edits);
        std::string ownBlocks;
        WriteChanges(object, given, sink, ownBlocks);
        if (record.pReference != nullptr && object->GetHandle().Player() != GivenPlayer(given, record))
            sink.SetPlayer("player = " + std::to_string(object->GetHandle().Player()));
        if (!ownBlocks.empty())
            Edits.push_back({block.LeadBegin, block.LeadBegin, ownBlocks});
        if (Refused.size() == refused)
            Saved.push_back({&record, object});
    }

    // The block of an object that has none in the script, for Append.
    std::string NewBlockText(GObject* object) { return DumpText(object, Refused); }

    // An object whose block an earlier save of this run wrote whole (one the editor made): the save
    // writes that block anew, whole.
    void ReplaceBlock(GObject* object, const LayoutStatement& block)
    {
        const std::string dumped = DumpText(object, Refused);
        const size_t first = dumped.find_first_not_of(" \t\r\n");
        const size_t last = dumped.find_last_not_of(" \t\r\n");
        Edits.push_back({block.LeadBegin, block.End, first == kNone ? "" : dumped.substr(first, last + 1 - first)});
        NewBlocks.push_back({Edits.size() - 1, object});
        Rewritten.insert(static_cast<size_t>(&block - Statements.data()));
    }

    // The blocks of the script converted into objects that are gone (deleted in the editor, or
    // renamed); of a block no longer in the script as it was converted, the removal is said.
    void DropBlocksOfGoneObjects()
    {
        std::set<CVeskExtraData*> living;
        for (GObject* top = GObject::GetRoot()->pChild; top != nullptr; top = top->pNext)
            if (CVeskExtraData* record = RecordOf(top, Blocks))
                living.insert(record);
        for (size_t i = 0; i < Statements.size(); ++i) {
            const LayoutStatement& block = Statements[i];
            if (block.Type == LayoutStatement::FOREIGN_TYPE_FILE ||
                (block.Type == LayoutStatement::LAYOUT_BLOCK && Match.Records[i] != nullptr &&
                 IsWritten(CCRC32::GetCRC(block.ClassName.c_str())) && living.count(Match.Records[i]) == 0))
                Drop(i);
        }
        // In the order the records were loaded, so that the console says them in the order of
        // the scripts.
        for (CVeskExtraData* record : Blocks.Records())
            if (const std::string* why = WhyStale(record))
                if (MakesLevelObject(record) && living.count(record) == 0 &&
                    (record->pReference == nullptr || IsWritten(record->pReference->ClassId)))
                    Refused.push_back({std::string("the removal of ") + record->Label(), *why, true});
    }

    // New blocks after the script's last line, each after a blank line: the object and its text.
    void Append(const std::vector<std::pair<GObject*, std::string>>& blocks)
    {
        if (blocks.empty())
            return;
        size_t end = Script.size();
        while (end > 0 && isspace(static_cast<unsigned char>(Script[end - 1])))
            --end;
        std::string text = end > 0 ? "\n" : "";
        for (const auto& [object, block] : blocks) {
            const size_t first = block.find_first_not_of(" \t\r\n");
            if (first != kNone)
                text += "\n\n" + block.substr(first, block.find_last_not_of(" \t\r\n") + 1 - first);
            NewBlocks.push_back({Edits.size(), object});
        }
        Edits.push_back({end, Script.size(), text + "\n"});
    }

    LayoutScriptSave Finish() const
    {
        // What the save adds ends its lines as the script does, so that a script of CR LF lines
        // does not end up with lines of both kinds.
        const std::vector<LayoutTextEdit> edits = WithLineEndsOf(Script, Edits);
        LayoutScriptSave saved;
        saved.Text = ApplyLayoutEdits(Script, edits);
        saved.Refused = Refused;
        const std::vector<LayoutStatement> after = FindLayoutStatements(saved.Text);
        std::vector<size_t> begins;
        for (const LayoutStatement& statement : after)
            begins.push_back(statement.Begin);
        const std::vector<int> lines = LinesAt(saved.Text, begins);
        const auto place = [&](CVeskExtraData* record, size_t k, bool written) {
            LayoutBlockState state;
            state.Line = lines[k] <= 0xFFFF ? static_cast<WORD>(lines[k]) : WORD(0);
            state.Print = PrintOf(saved.Text, after[k]);
            state.WrittenWhole = written;
            saved.Places.push_back({record, state});
        };
        for (size_t i = 0; i < Statements.size(); ++i) {
            CVeskExtraData* record = Match.Records[i];
            if (record == nullptr || Dropped.count(i) != 0 || Rewritten.count(i) != 0)
                continue;
            const size_t begin = PlaceAfterEdits(edits, Statements[i].Begin);
            const auto at = std::lower_bound(begins.begin(), begins.end(), begin);
            if (at != begins.end() && *at == begin)
                place(record, static_cast<size_t>(at - begins.begin()), Blocks.Of(record)->WrittenWhole);
        }
        for (size_t i : Dropped)
            if (Match.Records[i] != nullptr)
                saved.Removed.push_back(Match.Records[i]);
        // A block the save wrote whole is found among the text of its edit by the label it wrote.
        // Its record is the editor's, which has the room to note it, or the conversion's.
        for (const NewBlock& written : NewBlocks) {
            CVeskExtraData* record =
                written.Object->GetLabel() != 0 ? CVeskExtraData::Find(written.Object->GetLabel()) : nullptr;
            if (record == nullptr || record->Label() == nullptr)
                continue;
            const size_t from = PlaceOfEdit(edits, written.Edit);
            const size_t to = from + edits[written.Edit].Text.size();
            for (size_t k = 0; k < after.size(); ++k)
                if (after[k].Type == LayoutStatement::LAYOUT_BLOCK && after[k].Begin >= from && after[k].Begin < to &&
                    after[k].Label == record->Label()) {
                    place(record, k, true);
                    saved.Saved.push_back({record, written.Object});
                    break;
                }
        }
        for (const LayoutScriptSave::SavedObject& object : Saved)
            saved.Saved.push_back(object);
        saved.Blocks = Blocks;
        return saved;
    }

private:
    static bool IsWritten(DWORD classId)
    {
        ClassTypeEntry* entry = GObject::FindClassEntry(classId);
        return entry != nullptr && (entry->Flags & CLASS_NO_LAYOUT) == 0;
    }

    void WriteChanges(GObject* live, const GivenObject& given, StatementSink& sink, std::string& ownBlocks)
    {
        std::set<GObject*> paired;
        for (const auto& [child, givenChild] : PairChildren(live, given)) {
            paired.insert(child);
            if (Changed(child, *givenChild))
                WriteChildChanges(child, *givenChild, sink, ownBlocks);
        }
        // A child its block did not make comes with a block of its own, before its parent's.
        for (GObject* child = live->pChild; child != nullptr; child = child->pNext)
            if (paired.count(child) == 0)
                ownBlocks += DumpText(child, Refused, true);
        const std::vector<EditableInfo*> fields = FieldsOf(live);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!GObject::WritesField(fields[i]) || SameField(live, given, i, fields[i]))
                continue;
            const GObject::FieldStatement statement = live->LayoutFieldText(fields[i]);
            if (!statement.Text.empty())
                sink.Set(fields[i]->Name, statement.Text);
            else if (!statement.WhyNot.empty())
                Refused.push_back({MemberName(live, fields[i]), statement.WhyNot, false, true});
        }
    }

    // An edited child: its own embedded block takes the change; a child of a block others share
    // gets a block of its own, derived from the shared one, which its parent then names. A child
    // whose block is no longer in the script as it was converted keeps it, and the edit is said.
    void WriteChildChanges(GObject* child, const GivenObject& given, StatementSink& parent, std::string& ownBlocks)
    {
        const char* label = LabelText(child);
        if (const std::string* why = label != nullptr ? WhyStale(CVeskExtraData::Find(child->GetLabel())) : nullptr) {
            Refused.push_back(
                {std::string("the edit of ") + label + " in " + child->pParent->GetTextLabel(), *why, true});
            return;
        }
        const LayoutStatement* block =
            label != nullptr && LabelCounts[child->GetLabel()] == 1 ? OwnBlock(child, label) : nullptr;
        if (block != nullptr) {
            StatementSink sink(Script, *block, Edits);
            std::string grandchildBlocks;
            WriteChanges(child, given, sink, grandchildBlocks);
            if (!grandchildBlocks.empty())
                Edits.push_back({block->LeadBegin, block->LeadBegin, grandchildBlocks});
            return;
        }
        if (label == nullptr) {
            Refused.push_back(
                {std::string("the change of a ") + child->GetClassName() + " in " + child->pParent->GetTextLabel(),
                 "the child has no label a block can derive from", false});
            return;
        }
        const std::string base = label;
        const DWORD baseKey = child->GetLabel();
        child->SetLabel(0);
        const std::string own = child->GetTextLabel();
        if (!IsStoredInField(child) && !parent.RenameChild(base, own)) {
            child->SetLabel(baseKey);
            Refused.push_back({"the change of " + base + " in " + child->pParent->GetTextLabel(),
                               "its block names it only through the block it derives from", false});
            return;
        }
        StatementSink sink;
        std::string grandchildBlocks;
        WriteChanges(child, given, sink, grandchildBlocks);
        ownBlocks += grandchildBlocks + "EmbeddedParams " + own + " " + child->GetClassName() + " : " + base + "\n{\n" +
                     sink.NewBody() + "}\n\n";
    }

    // The embedded block the child was converted from, or the one an earlier save of this run
    // gave it.
    const LayoutStatement* OwnBlock(GObject* child, const char* label) const
    {
        CVeskExtraData* record = CVeskExtraData::Find(child->GetLabel());
        if (record == nullptr)
            return nullptr;
        if (record->FileName() != nullptr)
            return BlockOf(record, LayoutStatement::EMBEDDED_BLOCK);
        for (size_t i = 0; i < Statements.size(); ++i)
            if (Match.Records[i] == nullptr && Statements[i].Type == LayoutStatement::EMBEDDED_BLOCK &&
                Statements[i].Label == label)
                return &Statements[i];
        return nullptr;
    }

    static bool IsStoredInField(GObject* child)
    {
        GObject* parent = child->pParent;
        ClassTypeEntry* entry = parent->GetClassEntry();
        if (entry == nullptr || entry->pEditable == nullptr)
            return false;
        for (EditableInfo* info = entry->pEditable; info->Crc != 0 || info->Place != 0; ++info)
            if (info->Type == EDITABLE_POINTER && info->Size == 4 &&
                memcmp(reinterpret_cast<BYTE*>(parent) + info->Place, &child, 4) == 0)
                return true;
        return false;
    }

    // A block with its heading and the blank lines before them.
    void Drop(size_t index)
    {
        const LayoutStatement& block = Statements[index];
        size_t from = block.LeadBegin;
        while (from > 0 && isspace(static_cast<unsigned char>(Script[from - 1])))
            --from;
        Edits.push_back({from, block.End, ""});
        Dropped.insert(index);
    }

    const std::string& Script;
    const std::vector<LayoutStatement> Statements;
    const LayoutBlockStates Blocks;
    const BlockMatch Match;
    std::map<DWORD, int> LabelCounts;
    std::vector<LayoutTextEdit> Edits;
    std::set<size_t> Dropped;
    std::vector<LayoutScriptSave::Unwritten> Refused;
    // The blocks the save writes whole: the edit that holds each, and its object.
    struct NewBlock {
        size_t Edit;
        GObject* Object;
    };
    std::vector<NewBlock> NewBlocks;
    // The statements of blocks written anew, which their new text places.
    std::set<size_t> Rewritten;
    std::vector<LayoutScriptSave::SavedObject> Saved;
};

} // namespace

void LayoutScriptSave::Written()
{
    if (!Blocks)
        return;
    std::vector<std::pair<CVeskExtraData*, LayoutBlockState>> learnt;
    for (const Place& place : Places)
        learnt.emplace_back(place.Record, place.State);
    LayoutBlockState gone;
    gone.Gone = true;
    for (CVeskExtraData* record : Removed)
        learnt.emplace_back(record, gone);
    Blocks->Learn(learnt, Text);
    for (const SavedObject& saved : Saved)
        if (const void* key = GivenKey(*saved.Record))
            KeepLayoutObjectAsMade(key, saved.Object);
}

LayoutScriptSave SaveIntoLayoutScript(const std::string& old, const char* collected,
                                      const std::vector<GObject*>& objects)
{
    ScriptSave save(old, collected);
    std::vector<std::pair<GObject*, std::string>> added;
    for (GObject* object : objects) {
        if (!save.Unremoved(object))
            continue;
        CVeskExtraData* record = RecordOf(object, save.Known());
        const LayoutStatement* block = save.BlockOf(record, LayoutStatement::LAYOUT_BLOCK);
        if (block != nullptr && !save.WrittenWhole(record))
            save.EditBlock(object, *block, *record);
        else if (block != nullptr)
            save.ReplaceBlock(object, *block);
        else if (const std::string* why = save.WhyStale(record))
            save.KeepStaleBlock(object, *record, *why);
        else
            added.emplace_back(object, save.NewBlockText(object));
    }
    save.DropBlocksOfGoneObjects();
    save.Append(added);
    return save.Finish();
}

LayoutScriptSave RefuseLayoutScript(const char* collected, const std::vector<GObject*>& objects, const std::string& why)
{
    const std::string none;
    ScriptSave save(none, collected, &why);
    for (GObject* object : objects) {
        if (!save.Unremoved(object))
            continue;
        CVeskExtraData* record = RecordOf(object, save.Known());
        if (const std::string* stale = save.WhyStale(record))
            save.KeepStaleBlock(object, *record, *stale);
        else
            save.RefuseNew(object, why);
    }
    save.DropBlocksOfGoneObjects();
    return save.Finish();
}

bool EditedSinceMade(GObject* object, const CVeskExtraData& record)
{
    const GivenObject given = GivenOf(object, GivenKey(record));
    return Changed(object, given) || (dynamic_cast<const CPresetFillData*>(record.pReference) != nullptr &&
                                      object->GetHandle().Player() != GivenPlayer(given, record));
}

void KeepLayoutObjectAsMade(const void* record, GObject* object) { KeptObjects()[record] = Snapshot(object); }

void ForgetLayoutObject(const void* record) { KeptObjects().erase(record); }
