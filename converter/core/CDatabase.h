#pragma once
// The one element database of a conversion: every element in creation order (the order
// they are written in), an index by label, and the settings several commands share.
#include "converter/core/CdbElement.h"
#include "converter/core/TextStore.h"
#include "converter/core/ZSearchArray.h"
#include "converter/import2d/CPixelFormat.h"
#include "converter/import3d/CAxisFormat.h"
#include "core/names/CCRC32.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CZRiffFile;
class CZelWriter;
class CzParser;

class CDatabase : public ZSearchPtrArray<CdbElement> {
public:
    CDatabase();
    ~CDatabase();

    static CDatabase* pThe;

    // The element of exactly this label: one of another label that shares its name key is none.
    CdbElement* FindElement(const char* label) const;
    // Whichever element holds the label's name key, under this label or another.
    CdbElement* FindKeyHolder(const char* label) const { return Find(CCRC32::GetCRC(label)); }
    // Frees the label's key for a label the script's author wrote: a made-up holder moves to
    // another name. Returns the author's own element that still holds the key, or null.
    CdbElement* ClaimKey(const char* label) { return ClaimKey(CCRC32::GetCRC(label)); }
    CdbElement* ClaimKey(unsigned long key);
    // Names that are no labels but are told apart by their key alone in packed data (trigger
    // names): enters the name under its kind and key, and returns the other name entered there
    // before, or null. Forgotten with the elements.
    const char* EnterKeyedName(const std::string& kind, const std::string& name);
    // For a message about a label no element has: " (X has the same name key 0x...)" when an
    // element of another label holds its key, else empty.
    std::string KeyHolderNote(const char* label) const;

    // The names the converter gives the parts of a scene or a model (a scene's object file, a
    // model's image clip) are labels too. An element of the part's kind under that name is the
    // part, whatever file made it: a script's statement made first sets what every part of the
    // name uses, and parts named alike share the element the first of them made (the designer is
    // told when their files differ). Under any other label the script writes, or made as another
    // kind, the name of a part is an error. A kind of part: the element class it is made as, the
    // file such an element was made of, and the statement that makes one.
    struct PartKind {
        bool (*IsOfKind)(const CdbElement& element);
        std::string (*FileOf)(const CdbElement& element);
        const char* Statement;
    };
    // The element a part of that kind made of `file` takes under its name `label`, or null when
    // none stands there and the part is to be made. Fatal at the statement being run where the
    // name labels an element of another kind; `part` says what the part is ("the image clip ...").
    CdbElement* TakePart(const char* label, const PartKind& kind, const char* file, const std::string& part);
    // Notes what an element made under such a name is the part of.
    void NotePart(const CdbElement* element, const std::string& what);
    // What the element is the part of ("the object file limb.lwo of scene figure.lws"), or null.
    const std::string* PartOf(const CdbElement* element) const;
    // The element for a message: its part, or its kind and the statement that made it.
    std::string Describe(const CdbElement& element) const;
    // Fatal at the statement being run: the label names the element and is the name of the part.
    [[noreturn]] void RefusePartClash(const char* label, const CdbElement& element, const std::string& part) const;

    // Texts the elements' records share, kept as long as the elements are.
    TextStore& Texts() { return SharedTexts; }

    // Writes every element in order; with destroy the database is emptied afterwards.
    void Dump(CZelWriter& writer, bool destroy);
    // The number of the dump writing elements now, each dump its own, or 0 when none is. The
    // types stand still during a dump: where a record type's members lie, found for one
    // element, holds for the others of the same dump.
    static unsigned long RunningDump();
    // What a kind of element keeps for the running dump (a record with a Dump member): found
    // afresh when another dump has started, and for each element outside a dump.
    template <class Record> static Record& OfRunningDump(Record& kept)
    {
        const unsigned long dump = RunningDump();
        if (!dump || kept.Dump != dump) {
            kept = Record();
            kept.Dump = dump;
        }
        return kept;
    }
    void DumpToFile(const char* fileName, bool destroy);
    void Diagnostic();

    bool AddDependency(const char* fileName);
    void WriteDependencyReport(const char* path);
    void SetDependencyReport(bool on) { DependencyReport = on; }
    bool IsDependencyReport() const { return DependencyReport; }

    // Writes a CSV table of the parameter blocks read so far: one row per block, one column
    // per field name.
    void ParamReport(const char* fileName);

    // Moves element to stand just before another, so that it is written first.
    void MoveElement(CdbElement* element, CdbElement* before);
    void RemoveAll();

    // Save returns true when a chunk or an element could not be written. LoadElements reads
    // the element chunks of the current list chunk; a damaged chunk is fatal, naming the file
    // and the chunk's offset. It returns false.
    bool Save(CZRiffFile& file, int formatVersion);
    bool LoadElements(CZRiffFile& file, int formatVersion);

    // Formats: one keyword applied to a specifier (fatal when unknown); the modifiers of a
    // statement onto the current specifier, from the defaults when reset; the PixelFormat
    // command's body (null, or the reason it stopped); colour correction of all four formats.
    void UpdateFormat(CFormatSpecifier& specifier, const char* keyword);
    void ParseModifiers(CzParser& parser, int statement, bool reset);
    const char* SetPixelFormat(CzParser& parser, int statement);
    void SetGamma(float gamma);
    void SetHSVAdd(float h, float s, float v);
    void SetHSVMultiply(float h, float s, float v);

    CAxisFormat AxisFormat;
    CPixelFormat PixelFormats[3]; // NOALPHA, ALPHA1, ALPHA
    CFormatSpecifier CurrentFormat;
    unsigned long TargetMachine = 0;

private:
    void LoadElement(CZRiffFile& file, int formatVersion);
    // Whether the sharing of the part's name by this file is yet to be said: true once per file
    // in any spelling.
    bool FirstSaidOf(const char* label, const char* file);

    std::vector<std::string> InputFiles;
    std::map<std::pair<std::string, unsigned long>, std::string> KeyedNames;
    std::map<std::string, std::pair<const CdbElement*, std::string>> Parts; // by label
    std::map<std::string, std::vector<std::string>> SharedFilesSaid;        // by label
    bool DependencyReport = false;
    TextStore SharedTexts;
};
