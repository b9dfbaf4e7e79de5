/*
 * Post-processes built zel RIFF files in three ways: it merges the platform lists of the files
 * named by LOADZEL lines into one file, packs listed files behind a hashed index, and keeps only
 * chosen platform lists in each file that matches a pattern. All three walk the top-level chunks
 * of each source with CopyPlatformLists, which refuses any chunk that is not a platform LIST and
 * copies the selected ones whole. Every output is first written under the target path with ".temp"
 * appended, and PutInPlace then moves it over the target. Any failure ends the run through vbail.
 */
#include "converter/core/ZelPostProcess.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzFileFind.h"
#include "converter/core/ScriptPath.h"
#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "core/riff/CZRiffFile.h"
#include "engine/include/ZelFormat.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Root under which every listed name is opened; pack entries are named relative to it.
std::string g_ZelOutputPrefix = "L:\\Tyx\\Out\\zel\\";

namespace {

using namespace ZelFormat;

// Longest list line accepted, in characters, not counting the line end.
const size_t MaxListLine = 1023;
// The first member follows the form type (4), the index chunk's header (8) and its 64 bytes
// of bucket starts plus the closing pair (8); each pair adds 8.
const unsigned long FirstMemberOffset = 84;
// A member is a LIST header (8) and its list type (4) before the member's own content.
const unsigned long MemberHeaderSize = 12;

// Reads whatever errno holds now, so it only means something right after a failing C library call.
std::string SystemError(const std::string& path) { return path + ": " + strerror(errno); }

// A list type counts when it is one of the four platform block types and that platform is switched
// on in the selection.
bool IsSelected(unsigned long listType, const PlatformSelection& platforms)
{
    return (listType == kBlockWin && platforms.win) || (listType == kBlockXbox && platforms.xbox) ||
           (listType == kBlockPs2 && platforms.ps2) || (listType == kBlockPcx && platforms.pcx);
}

// A top-level chunk is a platform list when it is a LIST of any of the four platform block types,
// whether selected or not.
bool IsPlatformList(const ZRIFFCKINFO& chunk)
{
    const PlatformSelection all = {true, true, true, true};
    return chunk.id == kList && IsSelected(chunk.listType, all);
}

// Copies one chunk the source has just descended into. The rest of it (its size less the source's
// current position) is read into memory, a chunk of the same id and list type is opened on the
// destination, and the bytes are written there. Read and Write report failure by a nonzero result,
// and an empty chunk skips both. Both files ascend at the end, so the source stands behind the
// chunk for the caller's next Descend.
void CopyChunk(CZRiffFile& source, CZRiffFile& destination, const ZRIFFCKINFO& chunk)
{
    // Reading a LIST starts behind its list type, which Descend writes again.
    const unsigned long size = chunk.size - source.Tell();
    std::vector<unsigned char> bytes(size);
    if (size && source.Read(bytes.data(), size, false))
        vbail("Bad read");
    if (!destination.Descend(chunk.id, chunk.listType, true))
        vbail("Bad decend on destination file");
    if (size && destination.Write(bytes.data(), size))
        vbail("Bad write");
    destination.Ascend();
    source.Ascend();
}

// Opens a same-typed LIST on the destination, then sends each chunk found inside the source list
// through CopyChunk until Descend finds no more. The source list itself is not ascended here;
// CopyPlatformLists does that after the call.
void CopyBlock(CZRiffFile& source, CZRiffFile& destination, const ZRIFFCKINFO& block)
{
    if (!destination.Descend(block.id, block.listType, true))
        vbail("Bad decend on destination file");
    while (const ZRIFFCKINFO* chunk = source.Descend(0, 0, true)) {
        // The chunk information is copied so that CopyChunk works on fixed values while it moves
        // through the source.
        const ZRIFFCKINFO copy = *chunk;
        CopyChunk(source, destination, copy);
    }
    destination.Ascend();
}

// Opens an existing file of the zel form; failure ends the run, so callers never get null.
std::unique_ptr<CZRiffFile> OpenZel(const std::string& path)
{
    std::unique_ptr<CZRiffFile> file(new CZRiffFile);
    if (!file->Open(path.c_str(), kFileForm))
        vbail("Cannot open RIFF/IFF file!\n%s", SystemError(path).c_str());
    return file;
}

// Creates a new file of the given form type; failure ends the run.
std::unique_ptr<CZRiffFile> CreateRiff(const std::string& path, unsigned long form)
{
    std::unique_ptr<CZRiffFile> file(new CZRiffFile);
    if (!file->Create(path.c_str(), form))
        vbail("Cannot create output file!\n%s", path.c_str());
    return file;
}

// Every output is built under this name beside its target and moved into place only when it is
// complete.
std::string TemporaryName(const std::string& path) { return path + ".temp"; }

// Closes a finished output and puts it in place of the file of that name in one step, synced to
// the disk so that a power loss leaves the old file or the new one.
void PutInPlace(CZRiffFile& file, const std::string& path)
{
    // A failed close leaves a partial temporary file, which is deleted before the run ends.
    if (file.Close()) {
        const int error = file.WriteError();
        CZFile().Delete(TemporaryName(path).c_str(), CZFile::kAsNamed);
        vbail("Cannot write output file!\n%s: %s\n", TemporaryName(path).c_str(), WriteErrorText(error).c_str());
    }
    // Replacing an existing target is allowed, and the move is written through to the disk before
    // it returns.
    if (!MoveFileExA(TemporaryName(path).c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        vbail("Cannot replace %s\n%s", path.c_str(), SystemError(TemporaryName(path)).c_str());
}

// Lines of a list file. A line longer than the list format allows is refused rather than
// split, and a last line without a line end counts like the others.
std::vector<std::string> ReadListLines(const char* listFile)
{
    FILE* file = OpenScriptFile(listFile, "r");
    if (!file)
        vbail("Cannot open input file\n%s", SystemError(listFile).c_str());
    std::vector<std::string> lines;
    std::string line;
    // Read one character at a time so that the line's length can be checked as it grows; a line
    // end or the end of the file closes the current line.
    for (int c = fgetc(file);; c = fgetc(file)) {
        if (c == EOF || c == '\n') {
            // A carriage return before the line end is dropped, so files with CR LF line ends read
            // the same.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Text after the last line end becomes a line, but an empty tail does not: "a\nb" and
            // "a\nb\n" both give two lines.
            if (c != EOF || !line.empty())
                lines.push_back(line);
            if (c == EOF)
                break;
            line.clear();
            continue;
        }
        // Checked before appending, so 1023 characters are accepted and the 1024th fails; the
        // reported line number starts at 1 and counts blank lines too.
        if (line.size() >= MaxListLine) {
            fclose(file);
            vbail("Line %d of %s is longer than %d characters\n", static_cast<int>(lines.size() + 1), listFile,
                  static_cast<int>(MaxListLine));
        }
        line += static_cast<char>(c);
    }
    fclose(file);
    return lines;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

size_t SkipBlanks(const std::string& text, size_t at)
{
    while (at < text.size() && isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

std::string WordAt(const std::string& text, size_t at)
{
    size_t end = at;
    while (end < text.size() && !isspace(static_cast<unsigned char>(text[end])))
        ++end;
    return text.substr(at, end - at);
}

// One pack member: name is the upper-cased name relative to the output prefix, sortName orders the
// members, key is the CRC of name used as its hash, size is the source form's length less its form
// type, and offset is where its member starts in the pack.
struct PackEntry {
    std::string name;
    std::string sortName;
    std::string path;
    unsigned long key;
    unsigned long size;
    unsigned long offset;
};

// '$' sorts before digits and letters, so LOGO.ZEL comes first. Then come names without a folder,
// then names with one, as long as those begin with a digit or letter; "$$LOGO.ZEL" also sorts
// before every other "$" name.
std::string SortName(const std::string& name)
{
    if (name == "LOGO.ZEL")
        return "$$LOGO.ZEL";
    if (name.find('\\') != std::string::npos)
        return name;
    return "$" + name;
}

// Opens a listed file under the output prefix; a line that already holds a full path of the
// prefix's length is taken with its root cut off, which also makes the entry's name relative.
PackEntry OpenPackEntry(const std::string& listed)
{
    PackEntry entry;
    entry.name = listed;
    entry.path = g_ZelOutputPrefix + listed;
    std::unique_ptr<CZRiffFile> file(new CZRiffFile);
    ZRIFFCKINFO* top = file->Open(entry.path.c_str(), kFileForm);
    // If the name does not open under the prefix, the line's first prefix-length characters are
    // dropped, whatever they are, and the rest is tried under the prefix.
    if (!top && listed.size() > g_ZelOutputPrefix.size()) {
        entry.name = listed.substr(g_ZelOutputPrefix.size());
        entry.path = g_ZelOutputPrefix + entry.name;
        top = file->Open(entry.path.c_str(), kFileForm);
    }
    if (!top)
        vbail("Cannot open RIFF/IFF file!\n%s", SystemError(entry.path).c_str());
    // Upper-casing comes after the open, so the CRC key and the sort order ignore case while the
    // file is opened by the name as listed.
    entry.name = Upper(entry.name);
    entry.sortName = SortName(entry.name);
    entry.key = CCRC32::GetCRC(entry.name.c_str());
    // The form chunk size counts the form type, which the member's own LIST header replaces.
    entry.size = top->size - 4;
    entry.offset = 0;
    return entry;
}

// Writes the index chunk: the (key, offset) pairs grouped by bucket, a closing (0, 0) pair, then
// the index of each bucket's first pair. A bucket is the key masked with kPackBuckets - 1, and
// within a bucket the pairs keep the sorted entry order. A bucket with no entries gets 0xFFFFFFFF,
// and each word is stored as four bytes, low byte first, whatever the host order.
void WritePackIndex(CZRiffFile& pack, const std::vector<PackEntry>& entries)
{
    std::vector<unsigned long> words;
    unsigned long bucketStarts[kPackBuckets];
    for (unsigned long bucket = 0; bucket < kPackBuckets; ++bucket) {
        bucketStarts[bucket] = 0xFFFFFFFF;
        for (const PackEntry& entry : entries) {
            if ((entry.key & (kPackBuckets - 1)) != bucket)
                continue;
            // The index counts pairs, so half the word count is the number of the pair about to be
            // added.
            const unsigned long index = static_cast<unsigned long>(words.size() / 2);
            if (bucketStarts[bucket] == 0xFFFFFFFF)
                bucketStarts[bucket] = index;
            VerbosePrintf(2, "Entry for %-26s, index %d, crc %08X\n", entry.name.c_str(), static_cast<int>(index),
                          static_cast<unsigned>(entry.key));
            words.push_back(entry.key);
            words.push_back(entry.offset);
        }
    }
    words.push_back(0);
    words.push_back(0);
    words.insert(words.end(), bucketStarts, bucketStarts + kPackBuckets);
    std::vector<unsigned char> bytes;
    for (unsigned long word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(word >> shift));
    if (!pack.Descend(kPackIndex, 0, true) || pack.Write(bytes.data(), static_cast<unsigned long>(bytes.size())))
        vbail("Bad write");
    pack.Ascend();
}

} // namespace

// Every top-level chunk of the source must be a platform LIST or the run ends. Selected lists are
// copied whole; the others are stepped over by the Ascend alone. A source that gives nothing under
// the selection also ends the run, so each file combined, packed or stripped must hold at least
// one selected list.
void CopyPlatformLists(CZRiffFile& source, CZRiffFile& destination, const PlatformSelection& platforms)
{
    bool copied = false;
    while (const ZRIFFCKINFO* found = source.Descend(0, 0, true)) {
        const ZRIFFCKINFO block = *found;
        if (!IsPlatformList(block))
            vbail("\nStitch/Strip REQUIRES PLATFORM LIST CHUNKS!!!");
        if (IsSelected(block.listType, platforms)) {
            CopyBlock(source, destination, block);
            copied = true;
        }
        source.Ascend();
    }
    if (!copied)
        vbail("Just made an empty file! that's likely pretty bad, huh?");
}

void CombineZelFiles(const char* outputFile, const char* listFile, const PlatformSelection& platforms)
{
    if (!platforms.Any())
        vbail("You need to specify SOME platform for combiner output");
    VerbosePrintf(1, "\nCOMBINING\n");
    const std::vector<std::string> lines = ReadListLines(listFile);
    std::unique_ptr<CZRiffFile> output = CreateRiff(TemporaryName(outputFile), kFileForm);
    for (const std::string& raw : lines) {
        // Only lines whose first word starts with LOADZEL, in any case, name a file. The next word
        // is taken under the output prefix, and that file's selected platform lists are appended
        // in list order.
        const std::string line = Upper(raw);
        const size_t word = SkipBlanks(line, 0);
        if (line.compare(word, 7, "LOADZEL") != 0)
            continue;
        const std::string name = WordAt(line, SkipBlanks(line, word + 7));
        if (name.empty())
            continue;
        const std::string path = g_ZelOutputPrefix + name;
        VerbosePrintf(1, "  combining file %s\n", path.c_str());
        std::unique_ptr<CZRiffFile> source = OpenZel(path);
        CopyPlatformLists(*source, *output, platforms);
    }
    VerbosePrintf(1, "\nCombine complete\n");
    PutInPlace(*output, outputFile);
}

void BuildZelPack(const char* outputFile, const char* listFile)
{
    VerbosePrintf(1, "\nZLPK File Generation\n");
    std::vector<PackEntry> entries;
    for (const std::string& line : ReadListLines(listFile)) {
        // Lines that are empty or start with anything but a letter or digit are skipped; otherwise
        // the first word names the file.
        if (line.empty() || !isalnum(static_cast<unsigned char>(line[0])))
            continue;
        entries.push_back(OpenPackEntry(WordAt(line, 0)));
    }
    // Stable, so entries with equal sort names keep their list order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PackEntry& a, const PackEntry& b) { return a.sortName < b.sortName; });
    // Offsets are fixed before anything is written: with two entries the first member starts at 84
    // + 16 = 100, and if its size is 500 the next starts at 100 + 12 + 500 = 612.
    unsigned long offset = FirstMemberOffset + 8 * static_cast<unsigned long>(entries.size());
    for (PackEntry& entry : entries) {
        entry.offset = offset;
        offset += MemberHeaderSize + entry.size;
        VerbosePrintf(2, "File %-26s, offset %08X, crc %08X\n", entry.name.c_str(), static_cast<unsigned>(entry.offset),
                      static_cast<unsigned>(entry.key));
    }

    std::unique_ptr<CZRiffFile> pack = CreateRiff(TemporaryName(outputFile), kPackForm);
    WritePackIndex(*pack, entries);
    const PlatformSelection all = {true, true, true, true};
    for (const PackEntry& entry : entries) {
        // Checks that the written index and the copied members match the sizes assumed above; a
        // mismatch ends the run.
        if (pack->Tell() != entry.offset)
            vbail("Pack index out of step at %s: offset %08X, written at %08X\n", entry.path.c_str(),
                  static_cast<unsigned>(entry.offset), static_cast<unsigned>(pack->Tell()));
        // Each member is a LIST of the zel form type holding all of the file's platform lists.
        if (!pack->Descend(kList, kFileForm, true))
            vbail("Bad decend on destination file");
        VerbosePrintf(1, "  zlpk-ing file %s\n", entry.path.c_str());
        std::unique_ptr<CZRiffFile> source = OpenZel(entry.path);
        CopyPlatformLists(*source, *pack, all);
        pack->Ascend();
    }
    VerbosePrintf(1, "\nZLP BigFiling complete\n");
    PutInPlace(*pack, outputFile);
}

void StripPlatforms(const char* pattern, const PlatformSelection& platforms)
{
    if (!platforms.Any())
        vbail("You need to specify SOME platform for stripping");
    VerbosePrintf(1, "\nSTRIPPING\n");
    // Whether the pattern holds '*' is passed to the finder, which gives files by index until
    // GetFile returns null.
    CzFileFind found(pattern, strchr(pattern, '*') != nullptr);
    for (int index = 0; const char* path = found.GetFile(index); ++index) {
        const std::string file = path;
        VerbosePrintf(1, "\nprocessing file %s\n", file.c_str());
        std::unique_ptr<CZRiffFile> source = OpenZel(file);
        std::unique_ptr<CZRiffFile> stripped = CreateRiff(TemporaryName(file), kFileForm);
        CopyPlatformLists(*source, *stripped, platforms);
        // The source is closed before its own path is replaced by the stripped copy.
        source->Close();
        PutInPlace(*stripped, file);
    }
}
