#include "converter/core/LoadedFiles.h"

#include "converter/core/ScriptPath.h"

#include "core/compress/CKzqCompressor.h"
#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

uint32_t Word(const std::string& bytes, size_t at)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A packed file is a "RIFF" of one "LIST" per platform: deeper nesting is no packed file, and
// following it would only let a damaged file run the reader out of stack.
const int MaxNesting = 2;
// A chain of loads longer than this is a loop or a damaged file.
const size_t MaxFiles = 256;
// Room read past a load record for its file name: longer names the engine refuses.
const size_t NameRoom = 512;

const uint32_t LoadRecordKey = CCRC32::GetCRC("CZelLoad");
// A load record: the table pointer and the loaded file's place, then the name inline.
const size_t LoadRecordSize = 8;

// One platform block as read so far: its load records, the places of its naming words and the
// segments that hold them.
struct Block {
    std::vector<uint32_t> loadPlaces;
    std::vector<uint32_t> namePlaces;
    std::vector<uint32_t> nameClasses; // the class key of each naming word's record
    // Every typed record's place and class key, and every export's key and place: joined once
    // the block is read, as the type table may come before or after the export table.
    std::vector<std::pair<uint32_t, uint32_t>> typed;
    std::vector<std::pair<uint32_t, uint32_t>> exported;
    std::string segments[ZelFormat::kSegCount];
};

int SegmentOf(uint32_t id, bool& compressed)
{
    for (int segment = 0; segment < ZelFormat::kSegCount; ++segment) {
        const ZelFormat::SegmentChunks& chunks = ZelFormat::kSegmentChunks[segment];
        if (id == chunks.plain || (chunks.compressed && id == chunks.compressed)) {
            compressed = id == chunks.compressed;
            return segment;
        }
    }
    return -1;
}

// How far into a segment the block's load records and their names, and its naming words, reach:
// no further is read.
size_t NeededBytes(const Block& block, int segment)
{
    size_t needed = 0;
    for (const uint32_t place : block.loadPlaces)
        if (ZelFormat::PlaceSegment(place) == unsigned(segment))
            needed = std::max<size_t>(needed, ZelFormat::PlaceOffset(place) + LoadRecordSize + NameRoom);
    for (const uint32_t place : block.namePlaces)
        if (ZelFormat::PlaceSegment(place) == unsigned(segment))
            needed = std::max<size_t>(needed, ZelFormat::PlaceOffset(place) + 4);
    return needed;
}

struct Source {
    const std::string* bytes;
    size_t at;
    size_t end;
};

int Supply(void* user, void* buffer, int count)
{
    Source* source = static_cast<Source*>(user);
    const size_t take = std::min<size_t>(size_t(count), source->end - source->at);
    memcpy(buffer, source->bytes->data() + source->at, take);
    source->at += take;
    return int(take);
}

// A compressed segment's first `needed` bytes, fewer where the stream ends or is damaged.
std::string Expand(const std::string& bytes, size_t at, size_t end, size_t needed)
{
    if (end - at < 4)
        return std::string();
    needed = std::min<size_t>(needed, Word(bytes, at));
    Source source = {&bytes, at + 4, end};
    CKzqCompressor decompressor;
    std::string out;
    if (decompressor.Decompress(Supply, &source))
        return out;
    char piece[0x10000];
    while (out.size() < needed) {
        // The stream hands out whole words.
        const int got = decompressor.Read(piece, int(std::min<size_t>(sizeof piece, (needed - out.size() + 1) & ~1u)));
        if (got <= 0)
            break;
        out.append(piece, size_t(got));
    }
    decompressor.Decompress(nullptr, nullptr);
    return out;
}

void AddLoads(const Block& block, LoadedFiles::Contents& contents)
{
    for (const uint32_t place : block.loadPlaces) {
        if (ZelFormat::PlaceSegment(place) >= ZelFormat::kSegCount)
            continue;
        const std::string& segment = block.segments[ZelFormat::PlaceSegment(place)];
        const size_t name = size_t(ZelFormat::PlaceOffset(place)) + LoadRecordSize;
        const size_t end = name < segment.size() ? segment.find('\0', name) : std::string::npos;
        if (end != std::string::npos && end > name)
            contents.loads.push_back(segment.substr(name, end - name));
    }
    std::vector<std::pair<uint32_t, uint32_t>> typed = block.typed;
    std::sort(typed.begin(), typed.end());
    for (const auto& [key, place] : block.exported) {
        const auto record = std::lower_bound(typed.begin(), typed.end(), std::make_pair(place, uint32_t(0)));
        if (record != typed.end() && record->first == place)
            contents.kinds.emplace(key, record->second);
    }
    for (size_t i = 0; i < block.namePlaces.size(); ++i) {
        const uint32_t place = block.namePlaces[i];
        if (ZelFormat::PlaceSegment(place) >= ZelFormat::kSegCount)
            continue;
        const std::string& segment = block.segments[ZelFormat::PlaceSegment(place)];
        if (ZelFormat::PlaceOffset(place) + 4 > segment.size())
            continue;
        const uint32_t name = Word(segment, ZelFormat::PlaceOffset(place));
        contents.names.insert(name);
        contents.kinds.emplace(name, block.nameClasses[i]);
    }
}

// The place of the naming word of a record of the class at `place`, or 0 for a class without one
// (a naming word follows the record's table pointer, so its place is never 0).
uint32_t NamePlace(const std::vector<LoadedFiles::NamingField>& fields, uint32_t classKey, uint32_t place)
{
    for (const LoadedFiles::NamingField& field : fields)
        if (field.classKey == classKey && ZelFormat::PlaceOffset(place) + field.offset <= ZelFormat::kPlaceOffsetMask)
            return place + field.offset;
    return 0;
}

// Reads the chunks from `at` to `end`, descending into "RIFF" and "LIST" chunks; each level's
// tables and segments make one block, as the loader takes them.
void ReadChunks(const std::string& bytes, size_t at, size_t end, int depth,
                const std::vector<LoadedFiles::NamingField>& fields, LoadedFiles::Contents& contents)
{
    Block block;
    while (at + 8 <= end) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = Word(bytes, at + 4);
        const size_t data = at + 8;
        if (size > end - data)
            break;
        bool compressed = false;
        const int segment = SegmentOf(Word(bytes, at), compressed);
        if ((id == "RIFF" || id == "LIST") && size >= 4 && depth < MaxNesting)
            ReadChunks(bytes, data + 4, data + size, depth + 1, fields, contents);
        else if ((id == "PUBL" || id == "TYPE") && size >= 4)
            for (size_t pair = 0, count = Word(bytes, data); pair < count && 4 + pair * 8 + 8 <= size; ++pair) {
                const size_t entry = data + 4 + pair * 8;
                if (id == "PUBL") {
                    contents.exports.insert(Word(bytes, entry));
                    block.exported.emplace_back(Word(bytes, entry), Word(bytes, entry + 4));
                    continue;
                }
                block.typed.emplace_back(Word(bytes, entry + 4), Word(bytes, entry));
                if (Word(bytes, entry) == LoadRecordKey)
                    block.loadPlaces.push_back(Word(bytes, entry + 4));
                else if (const uint32_t name = NamePlace(fields, Word(bytes, entry), Word(bytes, entry + 4))) {
                    block.namePlaces.push_back(name);
                    block.nameClasses.push_back(Word(bytes, entry));
                }
            }
        // The writer puts the type table first: a segment is read only as far as its load
        // records need.
        else if (segment >= 0 && NeededBytes(block, segment))
            block.segments[segment] = compressed ? Expand(bytes, data, data + size, NeededBytes(block, segment))
                                                 : bytes.substr(data, std::min(size, NeededBytes(block, segment)));
        at = data + size + (size & 1);
    }
    AddLoads(block, contents);
}

bool IsPlainFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A plain file as the disk knows it, its device and number: the same whatever path reaches it.
// Empty for anything else.
std::string FileIdentity(const std::string& path)
{
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(status.st_ino));
}

} // namespace

LoadedFiles::LoadedFiles(const std::string& dataFolder, std::vector<NamingField> namingFields)
    : m_DataFolder(dataFolder), m_NamingFields(std::move(namingFields))
{
}

LoadedFiles::Contents LoadedFiles::Read(const std::string& bytes, const std::vector<NamingField>& namingFields)
{
    Contents contents;
    ReadChunks(bytes, 0, bytes.size(), 0, namingFields, contents);
    return contents;
}

std::string LoadedFiles::RuntimeFile(const std::string& name) const
{
    if (!CZFile::StaysInDataFolder(name.c_str()))
        return std::string();
    std::string upper = name;
    std::replace(upper.begin(), upper.end(), '/', '\\');
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(toupper((unsigned char)c)); });
    const size_t last = upper.rfind('\\') + 1; // 0 without a folder
    char hashed[16];
    snprintf(hashed, sizeof hashed, "%08lX.zlx", CCRC32::GetCRC(upper.c_str() + last));
    const std::string hashedPath = ScriptPath((m_DataFolder + "\\" + upper.substr(0, last) + hashed).c_str());
    return IsPlainFile(hashedPath) ? hashedPath : ScriptPath((m_DataFolder + "\\" + name).c_str());
}

bool LoadedFiles::Exists(const std::string& path) { return IsPlainFile(path); }

bool LoadedFiles::IsPacked(const std::string& path)
{
    char head[12] = {};
    std::ifstream(path, std::ios::binary).read(head, sizeof head);
    return memcmp(head, "RIFF", 4) == 0 && Word(std::string(head, sizeof head), 8) == ZelFormat::kFileForm;
}

// Only a plain file: a name of a folder or a device would read nothing or never end. A missing
// file gives nothing: the engine stops on it with a message of its own.
const LoadedFiles::Contents& LoadedFiles::ReadFile(const std::string& path)
{
    const auto known = m_Files.find(path);
    if (known != m_Files.end())
        return known->second;
    Contents& contents = m_Files[path];
    if (!path.empty() && IsPlainFile(path)) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        contents = Read(bytes, m_NamingFields);
    }
    return contents;
}

std::vector<std::string> LoadedFiles::LoadsBackTo(const std::string& name, const std::string& path)
{
    std::vector<std::string> chain;
    std::unordered_set<std::string> seen;
    const std::string target = FileIdentity(ScriptPath(path.c_str()));
    if (!target.empty())
        FollowLoads(name, target, seen, chain);
    return chain;
}

// Depth first, each file once: a ring that does not pass the target is not followed round.
bool LoadedFiles::FollowLoads(const std::string& name, const std::string& target, std::unordered_set<std::string>& seen,
                              std::vector<std::string>& chain)
{
    const std::string path = RuntimeFile(name);
    const std::string identity = FileIdentity(path);
    if (identity.empty())
        return false;
    chain.push_back(name);
    if (identity == target)
        return true;
    if (seen.size() < MaxFiles && seen.insert(identity).second) {
        const std::vector<std::string> loads = ReadFile(path).loads;
        for (const std::string& load : loads)
            if (FollowLoads(load, target, seen, chain))
                return true;
    }
    chain.pop_back();
    return false;
}

// The files the scripts' files load, and those load in turn, as one graph of files known by what
// they are on disk. One walk from the top files, with a stack of its own rather than recursion,
// orders the files so that a file comes after every file it loads; a load that meets a file still
// on the walk's path closes a ring and is left out. Passes over that order find what each file's
// loads lead to: each file is visited once, however many ways lead to it.
struct LoadedFiles::Graph {
    struct Edge {
        long to; // -1: the name reaches no file
        std::string name;
        bool back = false; // closes a ring
    };
    struct Node {
        std::string path;
        std::vector<Edge> edges;
        long script = -1; // the script that writes the file
        size_t loadedBy = 0;
        size_t depth = 0;  // the deepest place a top file's loads reach it at, 0 where they do not
        size_t height = 0; // files on the longest chain of loads it starts
        long deeper = -1;  // its edge on that chain
        long above = -1;   // the file it is loaded by at its deepest place, and through which edge
        size_t aboveEdge = 0;
    };
    std::vector<Node> nodes;
    // Every file a file loads finishes before it.
    std::vector<size_t> finished;

    // A script's file that no file loads: a level or the master file, which the game loads first.
    bool IsTop(size_t n) const { return nodes[n].script >= 0 && nodes[n].loadedBy == 0; }
    // A load followed: one that reaches a file and closes no ring.
    static bool Followed(const Edge& edge) { return edge.to >= 0 && !edge.back; }
    // A top file as the game names it, in the data folder.
    std::string TopName(size_t n) const { return nodes[n].path.substr(nodes[n].path.find_last_of("/\\") + 1); }
};

LoadedFiles::Graph LoadedFiles::LoadGraph(const std::vector<Script>& scripts)
{
    Graph graph;
    std::vector<Graph::Node>& nodes = graph.nodes;
    std::unordered_map<std::string, size_t> byIdentity;
    auto nodeOf = [&](const std::string& path) -> long {
        const std::string identity = FileIdentity(path);
        if (identity.empty())
            return -1;
        const auto known = byIdentity.emplace(identity, nodes.size());
        if (known.second)
            nodes.push_back(Graph::Node{path, {}});
        return long(known.first->second);
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        const long node = nodeOf(ScriptPath(scripts[i].output.c_str()));
        if (node >= 0 && nodes[size_t(node)].script < 0)
            nodes[size_t(node)].script = long(i);
    }
    // Each file's loads, a script's as its statements name them; the list grows as files are found.
    for (size_t n = 0; n < nodes.size(); ++n) {
        const std::vector<std::string> loads =
            nodes[n].script >= 0 ? scripts[size_t(nodes[n].script)].loads : ReadFile(nodes[n].path).loads;
        for (const std::string& name : loads) {
            const long to = nodeOf(RuntimeFile(name));
            nodes[n].edges.push_back(Graph::Edge{to, name});
            if (to >= 0)
                ++nodes[size_t(to)].loadedBy;
        }
    }

    // Depth first from the top files.
    std::vector<char> state(nodes.size(), 0); // 0 not reached, 1 on the walk's path, 2 finished
    std::vector<std::pair<size_t, size_t>> path;
    for (size_t top = 0; top < nodes.size(); ++top) {
        if (!graph.IsTop(top))
            continue;
        state[top] = 1;
        path.push_back({top, 0});
        while (!path.empty()) {
            const size_t n = path.back().first;
            const size_t e = path.back().second++;
            if (e == nodes[n].edges.size()) {
                state[n] = 2;
                graph.finished.push_back(n);
                path.pop_back();
                continue;
            }
            Graph::Edge& edge = nodes[n].edges[e];
            if (edge.to < 0)
                continue;
            if (state[size_t(edge.to)] == 1)
                edge.back = true;
            else if (state[size_t(edge.to)] == 0) {
                state[size_t(edge.to)] = 1;
                path.push_back({size_t(edge.to), 0});
            }
        }
    }
    return graph;
}

// One pass finds each file's longest chain of loads beneath it and one its deepest place below a
// top.
std::vector<LoadedFiles::DeepLoad> LoadedFiles::LoadsPastDepth(const std::vector<Script>& scripts, size_t bound)
{
    Graph graph = LoadGraph(scripts);
    std::vector<Graph::Node>& nodes = graph.nodes;
    for (const size_t n : graph.finished) {
        Graph::Node& node = nodes[n];
        node.height = 1;
        for (size_t e = 0; e < node.edges.size(); ++e) {
            const Graph::Edge& edge = node.edges[e];
            if (Graph::Followed(edge) && nodes[size_t(edge.to)].height + 1 > node.height) {
                node.height = nodes[size_t(edge.to)].height + 1;
                node.deeper = long(e);
            }
        }
    }
    for (auto at = graph.finished.rbegin(); at != graph.finished.rend(); ++at) {
        if (graph.IsTop(*at))
            nodes[*at].depth = 1;
        for (size_t e = 0; e < nodes[*at].edges.size(); ++e) {
            const Graph::Edge& edge = nodes[*at].edges[e];
            if (Graph::Followed(edge) && nodes[*at].depth + 1 > nodes[size_t(edge.to)].depth) {
                Graph::Node& loaded = nodes[size_t(edge.to)];
                loaded.depth = nodes[*at].depth + 1;
                loaded.above = long(*at);
                loaded.aboveEdge = e;
            }
        }
    }

    std::vector<DeepLoad> deep;
    for (const size_t n : graph.finished) {
        const Graph::Node& node = nodes[n];
        if (node.script < 0 || node.depth > bound)
            continue;
        for (size_t e = 0; e < node.edges.size(); ++e) {
            const Graph::Edge& edge = node.edges[e];
            if (!Graph::Followed(edge))
                continue;
            const Graph::Node& loaded = nodes[size_t(edge.to)];
            if (node.depth + loaded.height <= bound || (node.depth < bound && loaded.script >= 0))
                continue;
            // Up to the top file, then down the longest chain to the file past the bound.
            std::vector<std::string> chain;
            size_t up = n;
            for (; nodes[up].above >= 0; up = size_t(nodes[up].above))
                chain.push_back(nodes[size_t(nodes[up].above)].edges[nodes[up].aboveEdge].name);
            chain.push_back(graph.TopName(up));
            std::reverse(chain.begin(), chain.end());
            chain.push_back(edge.name);
            for (long down = edge.to; chain.size() <= bound && nodes[size_t(down)].deeper >= 0;) {
                const Graph::Edge& next = nodes[size_t(down)].edges[size_t(nodes[size_t(down)].deeper)];
                chain.push_back(next.name);
                down = next.to;
            }
            deep.push_back(DeepLoad{size_t(node.script), e, std::move(chain)});
        }
    }
    return deep;
}

namespace {

// Counts of copies grow twice over with each layer of shared files: past the largest number they
// stay there.
size_t SaturatingSum(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

} // namespace

// One pass finds the copies each file's load leads to, itself counted. From each top whose count
// passes the bound, the walk goes the engine's way but takes a whole load at once where its
// copies stay within the bound, and goes into the one where they pass it: at most one file a
// layer.
std::vector<LoadedFiles::DeepLoad> LoadedFiles::LoadsPastCopies(const std::vector<Script>& scripts, size_t bound)
{
    const Graph graph = LoadGraph(scripts);
    std::vector<size_t> copies(graph.nodes.size(), 0);
    for (const size_t n : graph.finished) {
        copies[n] = 1;
        for (const Graph::Edge& edge : graph.nodes[n].edges)
            if (Graph::Followed(edge))
                copies[n] = SaturatingSum(copies[n], copies[size_t(edge.to)]);
    }

    std::vector<DeepLoad> past;
    for (size_t top = 0; top < graph.nodes.size(); ++top) {
        if (!graph.IsTop(top) || copies[top] <= bound)
            continue;
        std::vector<std::string> chain = {graph.TopName(top)};
        DeepLoad at = {size_t(graph.nodes[top].script), 0, {}};
        size_t counted = 1;
        for (size_t n = top; counted <= bound;) {
            const Graph::Node& node = graph.nodes[n];
            for (size_t e = 0; e < node.edges.size(); ++e) {
                const Graph::Edge& edge = node.edges[e];
                if (!Graph::Followed(edge))
                    continue;
                if (SaturatingSum(counted, copies[size_t(edge.to)]) <= bound) {
                    counted += copies[size_t(edge.to)];
                    continue;
                }
                ++counted;
                chain.push_back(edge.name);
                if (node.script >= 0)
                    at = DeepLoad{size_t(node.script), e, {}};
                n = size_t(edge.to);
                break;
            }
        }
        at.chain = std::move(chain);
        past.push_back(std::move(at));
    }
    return past;
}

std::vector<const LoadedFiles::Contents*> LoadedFiles::Closure(const std::vector<std::string>& names)
{
    std::vector<const Contents*> files;
    std::vector<std::string> waiting(names.rbegin(), names.rend());
    std::unordered_set<std::string> seen;
    while (!waiting.empty() && seen.size() < MaxFiles) {
        const std::string path = RuntimeFile(waiting.back());
        waiting.pop_back();
        if (!seen.insert(path).second)
            continue;
        const Contents& contents = ReadFile(path);
        files.push_back(&contents);
        waiting.insert(waiting.end(), contents.loads.rbegin(), contents.loads.rend());
    }
    return files;
}

std::unordered_set<uint32_t> LoadedFiles::Exports(const std::vector<std::string>& names)
{
    std::unordered_set<uint32_t> keys;
    for (const Contents* contents : Closure(names))
        keys.insert(contents->exports.begin(), contents->exports.end());
    return keys;
}

std::unordered_map<uint32_t, uint32_t> LoadedFiles::Kinds(const std::vector<std::string>& names)
{
    std::unordered_map<uint32_t, uint32_t> kinds;
    for (const Contents* contents : Closure(names))
        kinds.insert(contents->kinds.begin(), contents->kinds.end());
    return kinds;
}

std::string LoadedFiles::FirstGiving(const std::vector<std::string>& names, uint32_t key, bool exported)
{
    for (const std::string& name : names)
        if ((exported ? Exports({name}) : Names({name})).count(key))
            return name;
    return std::string();
}

std::unordered_set<uint32_t> LoadedFiles::Names(const std::vector<std::string>& names)
{
    std::unordered_set<uint32_t> keys;
    for (const Contents* contents : Closure(names)) {
        keys.insert(contents->exports.begin(), contents->exports.end());
        keys.insert(contents->names.begin(), contents->names.end());
    }
    return keys;
}
