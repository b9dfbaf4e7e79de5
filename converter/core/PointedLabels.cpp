#include "converter/core/PointedLabels.h"

#include "converter/core/CType.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CdbLoadZel.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/GameClassTable.h"
#include "converter/core/LoadedFiles.h"
#include "converter/core/TextBlocks.h"

#include "core/heap/ZHeap.h"
#include "core/names/CCRC32.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PointedLabels {

namespace {

struct Reference {
    std::string label;
    Reach reach;
    std::string field;
    std::string place;
    std::string pointee;
    // A handle to a label its own file keeps to itself: said apart, as the cause is in the script.
    bool keptHere = false;
    // A create message's parameter block (NoteCreation).
    bool creates = false;
    // An embedded field's block (NoteEmbedded).
    bool embeds = false;
    // A handle to a label a pointer of its own file imports: the import makes the label's entry,
    // which the handle is bound to and reads once a file the script loads exports the label.
    bool imported = false;
};

// A file the script loads (LoadZel), as the script names it and as packed data names it, and the
// statement's place.
struct Load {
    std::string name;
    std::string packed;
    std::string place;
};

// A finished script's references that its own file leaves to the loader, the files it loads and
// the file it is written to.
struct OpenScript {
    std::string output;
    std::vector<Load> loads;
    std::vector<Reference> references;
};

// Labels of one script, kept in shared text blocks with their keys: a level defines a hundred
// thousand or more, which a set would hold a block or two each for, and only its few references
// are looked up, once the script is written. The entries grow in steps of their own, never copied
// whole to a larger array: they are noted as the script's file is finished, when its records
// and tables are all held still.
class LabelSet {
public:
    void Insert(const char* label, uint32_t key)
    {
        const size_t length = strlen(label);
        Entries.push_back({Texts.Copy(label, length), key, static_cast<uint32_t>(length)});
        Sorted = false;
    }

    bool Contains(const std::string& label)
    {
        if (!Sorted) {
            std::sort(Entries.begin(), Entries.end(), [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
            Sorted = true;
        }
        const uint32_t key = static_cast<uint32_t>(CCRC32::GetCRC(label.c_str()));
        auto at = std::lower_bound(Entries.begin(), Entries.end(), key,
                                   [](const Entry& entry, uint32_t k) { return entry.Key < k; });
        for (; at != Entries.end() && at->Key == key; ++at)
            if (at->Length == label.size() && label.compare(0, at->Length, at->Text, at->Length) == 0)
                return true;
        return false;
    }

    void Clear()
    {
        Entries.clear();
        Texts.Clear();
        Sorted = true;
    }

private:
    struct Entry {
        const char* Text;
        uint32_t Key;
        uint32_t Length;
    };
    std::deque<Entry> Entries;
    TextBlocks Texts{0x4000};
    bool Sorted = true;
};

// The current script's references, the files it loads and its labels.
std::vector<Reference> Current;
std::vector<Load> CurrentLoads;
std::string CurrentOutput;
LabelSet ExportedHere;
LabelSet KeptHere;
LabelSet UnresolvedHere;
std::vector<OpenScript> Open;
// The keys of the labels and keyed names every script of the run defines: an id finds its label in
// any of them, as the engine finds an object, a sound or a trigger of whatever file is loaded.
std::vector<uint32_t> DefinedInRun;
// The current script's pointer and id fields whose member's type is known, by the key of their label.
std::unordered_multimap<uint32_t, size_t> Pointees;

// The records the engine finds by a key they hold rather than by an exported label, which an id
// names as well: sounds by their id, the objects a file creates and input triggers by their labels.
// An editor template is held under its label too, never exported and found by no id: its label
// is known as one of another file that no field can take.
const struct {
    const char* type;
    const char* member;
    bool findsById;
} NamingMembers[] = {{"CSoundDefinition", "Id", true},
                     {"CPresetFillData", "LabelId", true},
                     {"CInputTrigger", "InputLabel", true},
                     {"CVeskTemplateFillData", "LabelId", false}};

std::vector<LoadedFiles::NamingField> NamingFields()
{
    std::vector<LoadedFiles::NamingField> fields;
    for (const auto& naming : NamingMembers) {
        CType* type = TypeDatabase.FindType(naming.type, false);
        unsigned long offset = 0;
        if (type && type->FindMemberPath(naming.member, offset))
            fields.push_back(
                {static_cast<uint32_t>(CCRC32::GetCRC(naming.type)), static_cast<uint32_t>(offset), naming.findsById});
    }
    return fields;
}

// The heap an object of each class the engine and the host register takes, by the class's key.
LoadedFiles::ObjectBytes ObjectBytes()
{
    LoadedFiles::ObjectBytes bytes;
    for (const auto& [className, made] : GameClassTable::BuiltIn().ObjectBytes())
        bytes.emplace(static_cast<uint32_t>(CCRC32::GetCRC(className.c_str())), made);
    return bytes;
}

// What the master file, the files a script loads and the files those load give the game.
struct Found {
    const std::unordered_set<uint32_t>& exported;
    // The record type of what is exported, or held in a naming field, by the key.
    const std::unordered_map<uint32_t, uint32_t>& kinds;
};

const char* FieldWord(const Reference& reference) { return reference.reach == Reach::Handle ? "handle" : "pointer"; }

// What playback does with a create message whose pointer is null.
const char* const NothingToCreate =
    "the pointer stays null, and playback stops the game at this event (\"Playback doesn't know what to create!\")";

// What the engine does with the field left null.
std::string NullMeans(const Reference& reference)
{
    if (reference.creates)
        return NothingToCreate;
    return std::string("the ") + FieldWord(reference) + " stays null";
}

// The record type of a class key, null where the type file has none of that name.
const CType* TypeOfClass(uint32_t classKey)
{
    for (int i = 0; i < TypeDatabase.GetSize(); ++i)
        if (static_cast<uint32_t>(CCRC32::GetCRC(TypeDatabase[i]->GetName())) == classKey)
            return TypeDatabase[i];
    return nullptr;
}

// "a sound", "a LayoutParams block", else "a record of type CTexture" ("a record" where the type
// file does not know the class).
std::string RecordWord(uint32_t classKey)
{
    const CType* type = TypeOfClass(classKey);
    if (!type)
        return "a record";
    const std::string name = type->GetName();
    if (name == "CSoundDefinition")
        return "a sound";
    if (name == "CPresetFillData")
        return "a LayoutParams block";
    if (name == "CInputTrigger")
        return "an input trigger";
    return "a record of type " + name;
}

void Warn(const Reference& reference)
{
    StatementPlace place(reference.place);
    const char* field = reference.field.c_str();
    const char* label = reference.label.c_str();
    if (reference.reach == Reach::Id)
        Warning("%s = %s: no script of this run defines a label %s, neither the master file nor a file this "
                "script loads exports or holds one, and the engine knows no resource or name of it; the id names "
                "nothing",
                field, label, label);
    else if (reference.keptHere)
        Warning("%s = %s: this script defines %s without exporting it, and a handle finds exported labels "
                "only; the handle stays null",
                field, label, label);
    else
        Warning("%s = %s: neither the master file nor a file this script loads exports a label %s, and the "
                "engine publishes no resource of that name; %s",
                field, label, label, NullMeans(reference).c_str());
}

// The file at the end of a chain of loads from a file this script loads that exports a label:
// "parts.zel, a file this script loads", or the file that one loads in turn, with the chain.
std::string NameGiver(const std::vector<std::string>& chain)
{
    if (chain.empty())
        return "a file this script loads";
    if (chain.size() == 1)
        return chain[0] + ", a file this script loads";
    return chain.back() + ", loaded in turn by a file this script loads (" + ZelFormat::NameLoadChain(chain) + ")";
}

// The file at the end of a chain of loads that holds a label, with the chain when a file loads it.
std::string NameHolder(const std::vector<std::string>& chain)
{
    if (chain.size() < 2)
        return chain.empty() ? std::string("a loaded file") : chain[0];
    return chain.back() + " (" + ZelFormat::NameLoadChain(chain) + ")";
}

// A pointer or handle whose label the engine does not find when it binds the field: a label only
// a file the script loads exports is found too late (but for a handle whose file imports the
// label, which reads it once that file has loaded), and one a loaded file holds without exporting
// it (a LayoutParams block, a sound) not at all.
// A chain of loads from one of `loads` (as packed data names them) that starts with the name as
// the script wrote it (`written`, in the same order).
std::vector<std::string> AsWritten(std::vector<std::string> chain, const std::vector<std::string>& loads,
                                   const std::vector<std::string>& written)
{
    const auto first = chain.empty() ? loads.end() : std::find(loads.begin(), loads.end(), chain[0]);
    if (first != loads.end())
        chain[0] = written[size_t(first - loads.begin())];
    return chain;
}

void WarnUnbound(const Reference& reference, LoadedFiles& files, const std::vector<std::string>& loads,
                 const std::vector<std::string>& written, const Found& found)
{
    const uint32_t key = static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str()));
    const char* field = reference.field.c_str();
    const char* label = reference.label.c_str();
    if (!reference.keptHere && found.exported.count(key)) {
        if (reference.imported)
            return;
        const std::vector<std::string> own(loads.begin() + 1, loads.end());
        const std::vector<std::string> chain = AsWritten(files.ChainGiving(own, key, true), loads, written);
        StatementPlace place(reference.place);
        Warning("%s = %s: only %s, exports %s, but the engine binds this file's %ss before it loads the files it "
                "names (labels of the master file and of the files it loads are found); %s",
                field, label, NameGiver(chain).c_str(), label, FieldWord(reference), NullMeans(reference).c_str());
        return;
    }
    const auto kind = found.kinds.find(key);
    if (!reference.keptHere && kind != found.kinds.end()) {
        const std::vector<std::string> chain = AsWritten(files.ChainGiving(loads, key, false), loads, written);
        StatementPlace place(reference.place);
        Warning("%s = %s: %s holds %s as %s without exporting it, and a %s finds exported labels only; %s", field,
                label, NameHolder(chain).c_str(), label, RecordWord(kind->second).c_str(), FieldWord(reference),
                NullMeans(reference).c_str());
        return;
    }
    Warn(reference);
}

// A create message's label that the master file exports: playback makes its object only from a
// parameter block's record.
void CheckCreation(const Reference& reference, const Found& found)
{
    const auto kind = found.kinds.find(static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str())));
    const CType* creationRecord = TypeDatabase.FindType("CFillData", false);
    const CType* type = kind != found.kinds.end() ? TypeOfClass(kind->second) : nullptr;
    if (!type || !creationRecord || type->IsOrDerivesFrom(*creationRecord))
        return;
    StatementPlace place(reference.place);
    Warning("%s = %s: %s, which the master file exports, is %s, no parameter block (EmbeddedParams, LayoutParams, "
            "DefaultParams or VeskTemplateParams); playback creates nothing from it",
            reference.field.c_str(), reference.label.c_str(), reference.label.c_str(),
            RecordWord(kind->second).c_str());
}

// The engine makes an embedded field's child from an EmbeddedParams block's record, which it
// finds among the exports of the files loaded before: another record stops the run at the field,
// as a label of the script's own does, and so does a label that only a file loaded after exports
// or that a file holds without exporting it (another file's VeskTemplateParams block). A label no
// file exports or holds may be a block of a master file not converted yet: it warns, and the
// engine names it if the level loads before a file exports it. `kinds` are the records of the
// labels found.
void JudgeEmbedded(const Reference& reference, bool found, const std::unordered_map<uint32_t, uint32_t>& kinds,
                   const Found& files)
{
    const CType* block = TypeDatabase.FindType("CEmbeddedFillData", false);
    const uint32_t key = static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str()));
    const auto kind = kinds.find(key);
    const CType* type = kind != kinds.end() ? TypeOfClass(kind->second) : nullptr;
    if (found && (!type || !block || type->IsOrDerivesFrom(*block)))
        return;
    const char* field = reference.field.c_str();
    const char* label = reference.label.c_str();
    const std::string missing =
        "neither this script, the master file nor a file loaded before this one exports a label " + reference.label;
    if (!found && !files.exported.count(key) && !files.kinds.count(key)) {
        StatementPlace place(reference.place);
        Warning("embedded %s = %s: %s; the engine stops the game when this level loads unless a file loaded "
                "before it (the master file, once converted) exports an EmbeddedParams block %s by then",
                field, label, missing.c_str(), label);
        return;
    }
    const std::string why = found ? "it is " + RecordWord(kind->second) + " of a file loaded before this one" : missing;
    vbail("%s : error : embedded %s names %s, which is no EmbeddedParams or VeskTemplateParams block: %s\n",
          reference.place.c_str(), field, label, why.c_str());
}

// Classes of which the engine makes every instance at run time: no record of a file is one, and a
// member of the kind can only be set by the game.
bool IsMadeAtRunTime(const std::string& type)
{
    return type == "CMover" || (GameClassTable::BuiltIn().Known() && GameClassTable::BuiltIn().HasClass(type));
}

// True when the record type is the type or one derived from it, as far as the type file says;
// other types it does not know are taken as they are. `kind` says whether the wanted type is a
// kind of record (a class or struct of the type file) or of game object, which the engine checks
// a file's pointer against.
bool IsOfType(const char* recordType, const std::string& wanted, bool& kind)
{
    const CType* target = TypeDatabase.FindType(wanted.c_str(), false);
    const CType* record = TypeDatabase.FindType(recordType, false);
    if (!target) {
        kind = IsMadeAtRunTime(wanted);
        return !kind;
    }
    kind = target->TypeKind == CType::Class || target->TypeKind == CType::Struct;
    return !record || record->IsOrDerivesFrom(*target);
}

// A record of one kind where the member's class declares a kind of record or of game object:
// the engine refuses the level, or reads or calls the record as the other kind. A pointer to a
// type of no kind (a number, a text) reads the record's bytes as that.
void CheckRecordType(const Reference& reference, const char* recordType)
{
    bool kind = false;
    if (IsOfType(recordType, reference.pointee, kind))
        return;
    StatementPlace place(reference.place);
    if (reference.reach == Reach::Id) {
        Warning("%s = %s: %s is a record of type %s, not a sound (%s); the engine plays nothing by this id",
                reference.field.c_str(), reference.label.c_str(), reference.label.c_str(), recordType,
                reference.pointee.c_str());
        return;
    }
    if (kind)
        vbail("%s : error : %s = %s: %s is a record of type %s, not %s, and the engine would refuse the level or "
              "use it as one\n",
              reference.place.c_str(), reference.field.c_str(), reference.label.c_str(), reference.label.c_str(),
              recordType, reference.pointee.c_str());
    Warning("%s = %s: %s is a record of type %s, not %s; the engine reads it as one", reference.field.c_str(),
            reference.label.c_str(), reference.label.c_str(), recordType, reference.pointee.c_str());
}

// A pointer to a label that the master file or a file it loads exports, of a member whose class
// declares its kind: the record the engine binds it to is judged as one of the script's own file.
void CheckBoundKind(const Reference& reference, const std::unordered_map<uint32_t, uint32_t>& kinds)
{
    if (reference.reach != Reach::Pointer || reference.pointee.empty())
        return;
    const auto kind = kinds.find(static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str())));
    if (const CType* type = kind != kinds.end() ? TypeOfClass(kind->second) : nullptr)
        CheckRecordType(reference, type->GetName());
}

// A name of a script in place of the file it converts to: the script is no packed data file,
// whether the data folder holds it or not.
bool NamesAScript(const std::string& name)
{
    const std::string extension = ".rhu";
    return name.size() > extension.size() &&
           std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                      [](char a, char b) { return a == tolower(static_cast<unsigned char>(b)); });
}

// The data folder named as the game finds it, wherever the converter ran.
std::string GameFolder(const std::string& dataFolder)
{
    char* resolved = realpath(dataFolder.c_str(), nullptr);
    const std::string folder = resolved ? resolved : dataFolder;
    free(resolved);
    return folder;
}

// A file on the chain of loads from a load that cannot be read, or that the engine refuses: a
// damaged file, one of another kind, one the data folder does not hold.
void WarnIfRefused(LoadedFiles& files, const Load& load, const std::vector<std::string>& chain)
{
    const char* name = load.name.c_str();
    const std::string path = files.RuntimeFile(chain.back());
    const std::string text = ZelFormat::NameLoadChain(chain);
    if (!files.ReadError(path).empty())
        Warning("LoadZel %s: %s, which this load loads in turn (%s), cannot be read (%s): whether it is a packed data "
                "file and what it loads go unchecked",
                name, chain.back().c_str(), text.c_str(), files.ReadError(path).c_str());
    else if (chain.size() == 1)
        Warning("LoadZel %s: the engine refuses %s (%s); the game stops when this level loads", name, name,
                files.Refusal(path).c_str());
    else
        Warning("LoadZel %s: %s, which this load loads in turn (%s), is refused by the engine (%s); the game stops "
                "when this level loads",
                name, chain.back().c_str(), text.c_str(), files.Refusal(path).c_str());
}

// The engine stops when a level loads a file the data folder does not hold, or one that is no
// packed data file. Every file of the run is written by now, so the folder shows those too.
void WarnIfNotLoadable(LoadedFiles& files, const std::string& dataFolder, const Load& load)
{
    const char* name = load.name.c_str();
    const std::string file = files.RuntimeFile(load.packed);
    StatementPlace place(load.place);
    if (NamesAScript(load.name))
        Warning("LoadZel %s: %s is a script, and the engine loads packed data files only: the file the script %s "
                "converts to is %s; the game stops when this level loads",
                name, name, name, (load.name.substr(0, load.name.size() - 4) + ".zel").c_str());
    else if (file.empty())
        Warning("LoadZel %s: the name leads out of the data folder %s, and the engine loads no file from outside it; "
                "the game stops when this level loads",
                name, GameFolder(dataFolder).c_str());
    else if (!files.Exists(file))
        Warning("LoadZel %s: the data folder %s holds no file %s, and no script of this run writes one; the game "
                "stops when this level loads",
                name, GameFolder(dataFolder).c_str(), name);
    else if (!files.ReadError(file).empty())
        Warning("LoadZel %s: the data folder %s holds a file %s, but it cannot be read (%s): whether it is a packed "
                "data file and what it loads go unchecked",
                name, GameFolder(dataFolder).c_str(), name, files.ReadError(file).c_str());
    else if (!LoadedFiles::IsPacked(file))
        Warning("LoadZel %s: the data folder %s holds a file %s, but it is no packed data file; the game stops when "
                "this level loads",
                name, GameFolder(dataFolder).c_str(), name);
    else if (const std::vector<std::string> chain = files.ChainToRefused(load.packed); !chain.empty())
        WarnIfRefused(files, load, chain);
}

// A file that loads itself again, directly or through the files it loads, is loaded without end:
// the engine refuses it and the game stops. Every file of the run is written by now, so the
// chain is followed through the files on disk, the script's own file and the files it loads in
// turn alike.
void WarnIfRing(LoadedFiles& files, const std::string& output, const Load& load)
{
    const std::vector<std::string> ring = files.RingBelow(load.packed, output);
    if (ring.empty())
        return;
    StatementPlace place(load.place);
    Warning("LoadZel %s: the files load each other in a ring (%s); the engine refuses a file that is still "
            "loading, and the game stops when it loads them",
            load.name.c_str(), ZelFormat::NameLoadChain(ring).c_str());
}

// The engine loads files inside each other (a file's loads while it loads) only so deep, and
// refuses the file past that depth: the game stops. Said at the load where the chain passes it.
void WarnIfTooDeep(const Load& load, const std::vector<std::string>& chain)
{
    const std::string text = ZelFormat::NameLoadChain(chain);
    StatementPlace place(load.place);
    Warning("LoadZel %s: through this load files would load each other more than %lu deep, the most the engine "
            "loads (%s); it refuses %s and the game stops when it loads them",
            load.name.c_str(), ZelFormat::kMaxLoadDepth, text.c_str(), chain.back().c_str());
}

// The chains of loads past a bound by the script and the load where they are said: once a load,
// the first found.
using LoadChains = std::map<std::pair<size_t, size_t>, std::vector<std::string>>;

LoadChains ByLoad(std::vector<LoadedFiles::DeepLoad> loads)
{
    LoadChains chains;
    for (LoadedFiles::DeepLoad& load : loads)
        chains.emplace(std::make_pair(load.script, load.load), std::move(load.chain));
    return chains;
}

// The engine loads a copy of a file for every load of it, and refuses the file past the number it
// loads for one file loaded first: the game stops. Said at the load where the count passes it.
void WarnIfTooMany(const Load& load, const std::vector<std::string>& chain)
{
    const std::string text = ZelFormat::NameLoadChain(chain);
    StatementPlace place(load.place);
    Warning("LoadZel %s: through this load %s would load more than %lu files in all, a copy of a file for each "
            "load of it, the most the engine loads (%s); it refuses %s and the game stops when it loads %s",
            load.name.c_str(), chain.front().c_str(), ZelFormat::kMaxLoadedFiles, text.c_str(), chain.back().c_str(),
            chain.front().c_str());
}

// "300 KB", "1.5 MB": a size as a level author weighs it against the heap.
std::string Megabytes(uint64_t bytes)
{
    char text[32];
    if (bytes < (uint64_t(1) << 20))
        snprintf(text, sizeof text, "%llu KB", (unsigned long long)(bytes + 1023) >> 10);
    else
        snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    return text;
}

// The engine keeps a copy of a file for every load of it, and ends the game with its fatal error
// when the heap cannot hold the next: said at the load where the copies pass the host's heap,
// with the file whose copies take the most.
void WarnIfHeapOutgrown(const Load& load, const LoadedFiles::HeavyLoad& heavy)
{
    const std::vector<std::string>& chain = heavy.where.chain;
    char most[512];
    if (heavy.copies > 1)
        snprintf(most, sizeof most,
                 "the %llu copies of %s take the most, %s each, where a shared file that the master file or the level "
                 "loads once costs one copy",
                 (unsigned long long)heavy.copies, heavy.heaviest.c_str(), Megabytes(heavy.bytes).c_str());
    else
        snprintf(most, sizeof most, "%s alone takes %s", heavy.heaviest.c_str(), Megabytes(heavy.bytes).c_str());
    StatementPlace place(load.place);
    Warning("LoadZel %s: through this load the files %s loads would outgrow the %lu MB engine heap the host gives "
            "the game, each load of a file keeping a copy of its own as large as the engine keeps the file once "
            "loaded (%s); %s; the game stops with \"Out of Game Memory!!\" when it loads %s",
            load.name.c_str(), chain.front().c_str(), kHostHeapSize >> 20, ZelFormat::NameLoadChain(chain).c_str(),
            most, chain.front().c_str());
}

} // namespace

void Note(const std::string& label, Reach reach, const std::string& field, const std::string& place,
          const std::string& pointee)
{
    if (!pointee.empty())
        Pointees.emplace(static_cast<uint32_t>(CCRC32::GetCRC(label.c_str())), Current.size());
    Current.push_back({label, reach, field, place, pointee});
}

void NoteCreation(const std::string& label, const std::string& field, const std::string& place)
{
    Current.push_back({label, Reach::Pointer, field, place, std::string()});
    Current.back().creates = true;
}

void NoteEmbedded(const std::string& label, const std::string& field, const std::string& place)
{
    Current.push_back({label, Reach::Pointer, field, place, std::string()});
    Current.back().embeds = true;
}

void WarnNothingToCreate(const std::string& field, const char* value, const std::string& place)
{
    StatementPlace at(place);
    Warning("%s: playback makes a create message's object from the parameter block it names, and %s names none; %s",
            field.c_str(), value, NothingToCreate);
}

void NoteDefined(const char* label, uint32_t key, bool exported, const char* recordType)
{
    (exported ? ExportedHere : KeptHere).Insert(label, key);
    DefinedInRun.push_back(key);
    if (!recordType)
        return;
    const auto pointers = Pointees.equal_range(key);
    for (auto at = pointers.first; at != pointers.second; ++at)
        if (Current[at->second].label == label)
            CheckRecordType(Current[at->second], recordType);
}

void NoteKeyedName(uint32_t key) { DefinedInRun.push_back(key); }

bool WantsRecordType(uint32_t key) { return Pointees.count(key) != 0; }

void NoteUnresolved(const char* label, uint32_t key) { UnresolvedHere.Insert(label, key); }

void NoteLoadedFile(const std::string& path, const std::string& place)
{
    CurrentLoads.push_back({path, CdbLoadZel::PackName(path), place});
}

void NoteOutputFile(const std::string& path) { CurrentOutput = path; }

namespace {

// A reference its own file binds: it needs no look at other files.
bool BoundInItsFile(const Reference& reference)
{
    switch (reference.reach) {
    case Reach::Pointer:
        return !UnresolvedHere.Contains(reference.label);
    case Reach::Handle:
        return ExportedHere.Contains(reference.label);
    case Reach::Id:
        break;
    }
    return ExportedHere.Contains(reference.label) || KeptHere.Contains(reference.label);
}

// A pointer whose member declares its kind is judged by the record another file binds it to, and
// a record of another kind stops the run.
bool MayStopTheRun(const Reference& reference)
{
    return reference.embeds || (reference.reach == Reach::Pointer && !reference.pointee.empty());
}

} // namespace

bool LeavesChecksToTheEnd(const std::string& output)
{
    return !output.empty() && output == CurrentOutput &&
           std::any_of(Current.begin(), Current.end(), [](const Reference& reference) {
               return !BoundInItsFile(reference) && MayStopTheRun(reference);
           });
}

void EndScript()
{
    OpenScript script;
    for (Reference& reference : Current) {
        if (BoundInItsFile(reference))
            continue;
        reference.keptHere = reference.reach == Reach::Handle && KeptHere.Contains(reference.label);
        reference.imported = reference.reach == Reach::Handle && UnresolvedHere.Contains(reference.label);
        script.references.push_back(std::move(reference));
    }
    if (!script.references.empty() || !CurrentLoads.empty()) {
        script.loads = std::move(CurrentLoads);
        script.output = CurrentOutput;
        Open.push_back(std::move(script));
    }
    Current.clear();
    Pointees.clear();
    CurrentLoads.clear();
    CurrentOutput.clear();
    ExportedHere.Clear();
    KeptHere.Clear();
    UnresolvedHere.Clear();
}

namespace {

// The keys of the labels each open script's pointers and handles name.
std::vector<std::unordered_set<uint32_t>> Asked()
{
    std::vector<std::unordered_set<uint32_t>> asked;
    for (const OpenScript& script : Open) {
        asked.emplace_back();
        for (const Reference& reference : script.references)
            if (reference.reach != Reach::Id)
                asked.back().insert(static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str())));
    }
    return asked;
}

} // namespace

void WarnAboutUnknown(const std::string& dataFolder, const std::function<bool(const std::string&, Reach)>& published)
{
    std::sort(DefinedInRun.begin(), DefinedInRun.end());
    auto definedInRun = [](uint32_t key) { return std::binary_search(DefinedInRun.begin(), DefinedInRun.end(), key); };
    LoadedFiles files(dataFolder, NamingFields(), ObjectBytes());
    std::vector<LoadedFiles::Script> written;
    for (const OpenScript& script : Open) {
        written.push_back({script.output, {}});
        for (const Load& load : script.loads)
            written.back().loads.push_back(load.packed);
    }
    files.TakeScripts(std::move(written));
    const LoadChains tooDeep = ByLoad(files.LoadsPastDepth(ZelFormat::kMaxLoadDepth));
    const LoadChains tooMany = ByLoad(files.LoadsPastCopies(ZelFormat::kMaxLoadedFiles));
    std::map<std::pair<size_t, size_t>, LoadedFiles::HeavyLoad> tooHeavy;
    for (LoadedFiles::HeavyLoad& heavy : files.LoadsPastHeap(kHostHeapSize))
        tooHeavy.emplace(std::make_pair(heavy.where.script, heavy.where.load), std::move(heavy));
    // The engine loads the master file before any level, and the files it loads with it.
    const std::vector<std::string> master = {"master.zel"};
    const std::unordered_set<uint32_t> atLoad = files.Exports(master);
    const std::unordered_map<uint32_t, uint32_t> boundAtLoad = files.BoundKinds(master);
    const std::vector<std::unordered_set<uint32_t>> early = files.BoundBeforeExported(Asked(), master[0]);
    for (const OpenScript& script : Open) {
        std::vector<std::string> loads = master;
        std::vector<std::string> asWritten = master;
        for (const Load& load : script.loads) {
            loads.push_back(load.packed);
            asWritten.push_back(load.name);
            WarnIfNotLoadable(files, dataFolder, load);
            if (!script.output.empty())
                WarnIfRing(files, script.output, load);
            const std::pair<size_t, size_t> at = {size_t(&script - Open.data()), size_t(&load - script.loads.data())};
            const auto deep = tooDeep.find(at);
            if (deep != tooDeep.end())
                WarnIfTooDeep(load, deep->second);
            const auto many = tooMany.find(at);
            if (many != tooMany.end())
                WarnIfTooMany(load, many->second);
            const auto heavy = tooHeavy.find(at);
            if (heavy != tooHeavy.end())
                WarnIfHeapOutgrown(load, heavy->second);
        }
        if (script.references.empty())
            continue;
        const std::unordered_set<uint32_t> exported = files.Exports(loads);
        const std::unordered_set<uint32_t> named = files.Names(loads);
        const std::unordered_map<uint32_t, uint32_t> kinds = files.Kinds(loads);
        const Found found = {exported, kinds};
        for (const Reference& reference : script.references) {
            const uint32_t key = static_cast<uint32_t>(CCRC32::GetCRC(reference.label.c_str()));
            if (reference.embeds) {
                const bool atBind = atLoad.count(key) || !early[size_t(&script - Open.data())].count(key);
                JudgeEmbedded(reference, atBind, atLoad.count(key) ? boundAtLoad : kinds, found);
            } else if (reference.reach == Reach::Id) {
                if (!named.count(key) && !definedInRun(key) && !published(reference.label, reference.reach))
                    Warn(reference);
            } else if (atLoad.count(key)) {
                if (reference.creates)
                    CheckCreation(reference, found);
                else
                    CheckBoundKind(reference, boundAtLoad);
            } else if (early[size_t(&script - Open.data())].count(key) &&
                       !published(reference.label, reference.reach)) {
                WarnUnbound(reference, files, loads, asWritten, found);
            }
        }
    }
    Open.clear();
    DefinedInRun.clear();
}

} // namespace PointedLabels
