#include "converter/core/PointedLabels.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/ScriptPath.h"

#include "core/names/CCRC32.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace PointedLabels {

namespace {

struct Reference {
    std::string label;
    std::string field;
    std::string place;
};

// The current script's references; then those of finished scripts that left them unresolved.
std::vector<Reference> Current;
std::vector<Reference> Open;
// Name keys: a packed file's export table holds the keys alone.
std::unordered_set<unsigned long> Exported;
std::unordered_set<std::string> UnresolvedHere;
std::vector<std::string> LoadedFiles;

uint32_t Word(const std::string& bytes, size_t at)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A packed file is a "RIFF" of one "LIST" per platform: deeper nesting is no packed file, and
// following it would only let a damaged file run the reader out of stack.
const int MaxNesting = 2;

// Adds the keys of every export table ("PUBL": a count, then key and place pairs) in the chunks
// from `at` to `end`, descending into "RIFF" and "LIST" chunks. A damaged file adds what it holds
// up to the damage: the loader refuses it anyway.
void ReadExports(const std::string& bytes, size_t at, size_t end, int depth)
{
    while (at + 8 <= end) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = Word(bytes, at + 4);
        const size_t data = at + 8;
        if (size > end - data)
            return;
        if ((id == "RIFF" || id == "LIST") && size >= 4 && depth < MaxNesting)
            ReadExports(bytes, data + 4, data + size, depth + 1);
        else if (id == "PUBL" && size >= 4)
            for (size_t pair = 0, count = Word(bytes, data); pair < count && 4 + pair * 8 + 8 <= size; ++pair)
                Exported.insert(Word(bytes, data + 4 + pair * 8));
        at = data + size + (size & 1);
    }
}

// Only a plain file: a name of a folder or a device would read nothing or never end.
void ReadExports(const std::string& path)
{
    const std::string name = ScriptPath(path.c_str());
    struct stat status;
    if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    std::ifstream in(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReadExports(bytes, 0, bytes.size(), 0);
}

} // namespace

void Note(const std::string& label, const std::string& field, const std::string& place)
{
    Current.push_back({label, field, place});
}

void NoteExported(const char* label) { Exported.insert(CCRC32::GetCRC(label)); }

void NoteUnresolved(const char* label) { UnresolvedHere.insert(label); }

void NoteLoadedFile(const std::string& path) { LoadedFiles.push_back(path); }

void EndScript()
{
    for (Reference& reference : Current)
        if (UnresolvedHere.count(reference.label))
            Open.push_back(std::move(reference));
    Current.clear();
    UnresolvedHere.clear();
}

void WarnAboutUnknown(const std::function<bool(const std::string&)>& published)
{
    if (!Open.empty())
        for (const std::string& path : LoadedFiles)
            ReadExports(path);
    for (const Reference& reference : Open)
        if (!Exported.count(CCRC32::GetCRC(reference.label.c_str())) && !published(reference.label)) {
            StatementPlace place(reference.place);
            Warning("%s = %s: no script of this run and no file they load exports a label %s, and the engine "
                    "publishes no resource of that name; the pointer stays null",
                    reference.field.c_str(), reference.label.c_str(), reference.label.c_str());
        }
    Open.clear();
    LoadedFiles.clear();
}

} // namespace PointedLabels
