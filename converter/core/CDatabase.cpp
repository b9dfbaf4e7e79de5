#include "converter/core/CDatabase.h"

#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzWriteBehind.h"
#include "converter/core/ScriptPath.h"

#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"
#include <windows.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <utility>

CDatabase* CDatabase::pThe = nullptr;

namespace {
const char* const TempLabel = "__TempLabelForLoading__";
const unsigned long ElementChunk = MAKEFOURCC('d', 'b', 'e', 'l');
const int MaxClassName = 32;

unsigned long DumpsStarted = 0;
int DumpsOpen = 0;

// Numbers the outermost dump; a dump within it (none is made now) counts as part of it.
class DumpScope {
public:
    DumpScope()
    {
        if (DumpsOpen++ == 0)
            ++DumpsStarted;
    }
    ~DumpScope() { --DumpsOpen; }
    DumpScope(const DumpScope&) = delete;
    DumpScope& operator=(const DumpScope&) = delete;
};
} // namespace

unsigned long CDatabase::RunningDump() { return DumpsOpen ? DumpsStarted : 0; }

CDatabase::CDatabase() : ZSearchPtrArray<CdbElement>(512), AxisFormat("East,South,Up", 1, "XYZ")
{
    PixelFormats[1].AlphaKind = 1;
    PixelFormats[2].AlphaKind = 2;
    pThe = this;
}

CDatabase::~CDatabase()
{
    RemoveAll();
    if (pThe == this)
        pThe = nullptr;
}

CdbElement* CDatabase::FindElement(const char* label) const
{
    CdbElement* element = FindKeyHolder(label);
    return element && strcmp(element->GetLabel(), label) == 0 ? element : nullptr;
}

CdbElement* CDatabase::ClaimKey(unsigned long key)
{
    CdbElement* holder = Find(key);
    if (!holder || !holder->IsMadeUp())
        return holder;
    holder->MakeWay();
    return nullptr;
}

const char* CDatabase::EnterKeyedName(const std::string& kind, const std::string& name)
{
    const std::string& entered =
        KeyedNames.emplace(std::make_pair(kind, CCRC32::GetCRC(name.c_str())), name).first->second;
    return entered == name ? nullptr : entered.c_str();
}

std::string CDatabase::KeyHolderNote(const char* label) const
{
    const CdbElement* holder = FindKeyHolder(label);
    if (!holder || strcmp(holder->GetLabel(), label) == 0)
        return "";
    char note[64];
    snprintf(note, sizeof note, " has the same name key 0x%08lX)", holder->GetKey());
    return std::string(" (") + holder->GetLabel() + note;
}

void CDatabase::Dump(CZelWriter& writer, bool destroy)
{
    VerbosePrintf(2, "CDatabase::Dump()\n");
    const DumpScope scope;
    for (int i = 0; i < GetSize(); ++i) {
        if (i % 32 == 0)
            VerbosePrintf(1, "\r%20.20s", Items[i]->GetLabel());
        StatementPlace place(Items[i]->GetPlace());
        Items[i]->Dump(writer);
    }
    if (destroy)
        RemoveAll();
}

void CDatabase::DumpToFile(const char* fileName, bool destroy)
{
    CZelWriter writer;
    writer.Open(fileName);
    Dump(writer, destroy);
    writer.Finish();
}

void CDatabase::Diagnostic()
{
    printf("\nCDatabase::Diagnostic()\n");
    for (CdbElement* element : Items)
        element->Diagnostic();
}

bool CDatabase::AddDependency(const char* fileName)
{
    if (!DependencyReport)
        return false;
    if (!fileName)
        return true;
    for (const std::string& known : InputFiles)
        if (known == fileName)
            return true;
    InputFiles.push_back(fileName);
    return true;
}

void CDatabase::WriteDependencyReport(const char* path)
{
    if (!DependencyReport)
        return;
    VerbosePrintf(1, "\nRHU: Generating DAMM report\n");
    // After the files put in place behind: files appear in the order of a run in turn.
    CzWriteBehind::SettleRunning();
    FILE* report = fopen(path, "w");
    if (!report)
        vbail("Could not open file!\n%s: %s", path, strerror(errno));
    bool failed = false;
    for (const std::string& name : InputFiles)
        failed |= fprintf(report, "%s\n", name.c_str()) < 0;
    if (fclose(report) != 0 || failed)
        vbail("Could not write file!\n%s: %s", path, strerror(errno));
}

void CDatabase::MoveElement(CdbElement* element, CdbElement* before)
{
    int from = IndexOf(element);
    const int to = IndexOf(before);
    if (from <= to)
        return;
    while (from > 0 && from != to) {
        std::swap(Items[from], Items[from - 1]);
        --from;
    }
    if (from != to)
        vbail("Assumed we could move db element, but couldn't.\nInternal tool error: See mq");
}

void CDatabase::NotePart(const CdbElement* element, const std::string& what)
{
    Parts[element->GetLabel()] = {element, what};
}

const std::string* CDatabase::PartOf(const CdbElement* element) const
{
    const auto found = Parts.find(element->GetLabel());
    return found != Parts.end() && found->second.first == element ? &found->second.second : nullptr;
}

std::string CDatabase::Describe(const CdbElement& element) const
{
    if (const std::string* part = PartOf(&element))
        return *part;
    // The element's own class: most kinds register no name.
    int status = 0;
    char* kind = abi::__cxa_demangle(typeid(element).name(), nullptr, nullptr, &status);
    const std::string place = element.GetPlace().Text();
    std::string text =
        std::string("the ") + (kind && status == 0 ? kind : "element") + (place.empty() ? "" : " made at " + place);
    std::free(kind);
    return text;
}

CdbElement* CDatabase::TakePart(const char* label, const PartKind& kind, const char* file, const std::string& part)
{
    CdbElement* found = FindElement(label);
    if (!found)
        return nullptr;
    const std::string* otherPart = PartOf(found);
    if (kind.IsOfKind(*found)) {
        // Another part of a different file draws what the first one made: said at this part's
        // line, once for each file. A statement's element is the designer's choice for every part
        // of the name.
        const std::string made = kind.FileOf(*found);
        if (otherPart && !NameTheSameFile(made.c_str(), file) && FirstSaidOf(label, file))
            Warning("%s is the name the converter gives %s and %s, two different files: both use the one made of %s; "
                    "a %s statement labelled %s before them sets what both use",
                    label, otherPart->c_str(), part.c_str(), made.c_str(), kind.Statement, label);
        return found;
    }
    // Two parts of different kinds that the converter names alike (an object file and an image
    // clip of one title and extension) cannot be one element: no label of the script is at fault.
    if (otherPart) {
        const std::string place = StatementPlace::Current();
        vbail("%s%serror : %s is the name the converter gives %s and %s, which cannot be one element; rename one of "
              "the files\n",
              place.c_str(), place.empty() ? "" : " : ", label, otherPart->c_str(), part.c_str());
    }
    RefusePartClash(label, *found, part);
}

bool CDatabase::FirstSaidOf(const char* label, const char* file)
{
    std::vector<std::string>& said = SharedFilesSaid[label];
    for (const std::string& other : said)
        if (NameTheSameFile(other.c_str(), file))
            return false;
    said.push_back(file);
    return true;
}

// The place leads the message, as the element's may be the same statement's.
void CDatabase::RefusePartClash(const char* label, const CdbElement& element, const std::string& part) const
{
    const std::string place = StatementPlace::Current();
    vbail("%s%serror : %s names %s and is the name the converter gives %s: one name cannot label both; rename the "
          "label\n",
          place.c_str(), place.empty() ? "" : " : ", label, Describe(element).c_str(), part.c_str());
}

void CDatabase::RemoveAll()
{
    InputFiles.clear();
    KeyedNames.clear();
    Parts.clear();
    SharedFilesSaid.clear();
    std::vector<CdbElement*> items;
    items.swap(Items);
    for (CdbElement* element : items)
        delete element;
    SharedTexts.Clear();
}

bool CDatabase::Save(CZRiffFile& file, int formatVersion)
{
    VerbosePrintf(2, "CDatabase::Save()\n");
    bool failed = false;
    for (CdbElement* element : Items) {
        const unsigned long typeId = element->GetTypeId();
        if (!typeId)
            continue;
        failed = !file.Descend(ElementChunk, 0, false) || failed;
        failed = file.Write(&typeId, 4) || failed;
        const char* className = CdbElement::GetClassName(element);
        failed = file.WriteString(className ? className : "") || failed;
        if (formatVersion >= 4) {
            const unsigned long version = element->GetVersion();
            failed = file.Write(&version, 4) || failed;
        }
        failed = element->Save(file, formatVersion) || failed;
        file.Ascend();
    }
    return failed;
}

bool CDatabase::LoadElements(CZRiffFile& file, int formatVersion)
{
    // Every chunk of the list is entered: a chunk the reader refuses (one stating more bytes than
    // the list holds) is damage, not the end of the list, or the elements after it would be lost
    // without a word.
    while (file.BytesLeft() > 0) {
        const ZRIFFCKINFO* chunk = file.Descend(0, 0, true);
        if (!chunk)
            vbail("%s: damaged element list: %s\n", file.GetName(), file.WhyNoChunk().c_str());
        if (chunk->id == ElementChunk)
            LoadElement(file, formatVersion);
        file.Ascend();
    }
    return false;
}

void CDatabase::LoadElement(CZRiffFile& file, int formatVersion)
{
    unsigned long typeId = 0;
    char className[MaxClassName + 1] = {};
    const unsigned long at = file.GetCurrentChunk()->dataStart - 8;
    if (file.Read(&typeId, 4, file.IsBigEndian()) || file.ReadString(MaxClassName, className))
        vbail("%s: damaged element chunk at offset %lu: its header cannot be read\n", file.GetName(), at);
    CdbElement* element = CdbElement::CreateElement(typeId, TempLabel, this);
    // Files of formats before 4 store no element version: 0 stands for "unknown".
    unsigned long version = 0;
    if (formatVersion >= 4 && file.Read(&version, 4, file.IsBigEndian()))
        vbail("%s: damaged element chunk at offset %lu: its version cannot be read\n", file.GetName(), at);
    if (element->Load(file, static_cast<int>(version)))
        vbail("%s: damaged element chunk at offset %lu: cannot read the %s element of type %08lX\n", file.GetName(), at,
              className, typeId);
    // A chunk stating more bytes than its element holds would hide the elements after it.
    if (const unsigned long left = file.BytesLeft())
        vbail("%s: damaged element chunk at offset %lu: the %s element %s ends %lu bytes before its chunk\n",
              file.GetName(), at, className, element->GetLabel(), left);
}
