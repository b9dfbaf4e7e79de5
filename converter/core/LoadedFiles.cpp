#include "converter/core/LoadedFiles.h"

#include "converter/core/PackedFileReader.h"
#include "converter/core/PendingOutputs.h"
#include "converter/core/ScriptPath.h"

#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

// The engine loads no more files than this for one load of a level, so a walk of the files a
// load leads to goes no further.
const size_t MaxFiles = ZelFormat::kMaxLoadedFiles;

// Every look at a file goes through here. A script's file that waits for the end of the run's
// checks is where the output's name will lead once they pass: at its temporary name, which the
// rename keeps the same file.
std::string OnDisk(const std::string& path) { return path.empty() ? path : PendingOutputs::OnDisk(path); }

bool IsPlainFile(const std::string& path)
{
    struct stat status;
    return stat(OnDisk(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A plain file as the disk knows it, its device and number: the same whatever path reaches it.
// Empty for anything else.
std::string FileIdentity(const std::string& path)
{
    struct stat status;
    if (path.empty() || stat(OnDisk(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(status.st_ino));
}

} // namespace

LoadedFiles::LoadedFiles(const std::string& dataFolder, std::vector<NamingField> namingFields, ObjectBytes objectBytes)
    : m_DataFolder(dataFolder), m_NamingFields(std::move(namingFields)), m_ObjectBytes(std::move(objectBytes))
{
}

LoadedFiles::~LoadedFiles() = default;

LoadedFiles::Contents LoadedFiles::Read(const std::string& bytes, const std::vector<NamingField>& namingFields,
                                        const ObjectBytes& objectBytes)
{
    return ReadPackedBytes(bytes, namingFields, objectBytes);
}

std::string LoadedFiles::RuntimeFile(const std::string& name) const
{
    std::vector<char> resolved(name.size() + 2);
    if (!CZFile::DataFolderName(resolved.data(), resolved.size(), name.c_str()))
        return std::string();
    const std::string inside = resolved.data();
    std::string upper = inside;
    std::replace(upper.begin(), upper.end(), '/', '\\');
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(toupper((unsigned char)c)); });
    const size_t last = upper.rfind('\\') + 1; // 0 without a folder
    char hashed[16];
    snprintf(hashed, sizeof hashed, "%08lX.zlx", CCRC32::GetCRC(upper.c_str() + last));
    const std::string hashedPath = ScriptPath((m_DataFolder + "\\" + upper.substr(0, last) + hashed).c_str());
    return IsPlainFile(hashedPath) ? hashedPath : ScriptPath((m_DataFolder + "\\" + inside).c_str());
}

bool LoadedFiles::Exists(const std::string& path) { return IsPlainFile(path); }

bool LoadedFiles::IsPacked(const std::string& path) { return StartsAsPacked(OnDisk(path)); }

// Only a plain file: a name of a folder or a device would read nothing or never end. A missing
// file gives nothing but the engine's refusal.
const LoadedFiles::Contents& LoadedFiles::ReadFile(const std::string& path)
{
    const auto known = m_Files.find(path);
    if (known != m_Files.end())
        return known->second;
    Contents& contents = m_Files[path];
    if (path.empty())
        contents.refusal = "packed data names files inside the data folder only";
    else if (!IsPlainFile(path))
        contents.refusal = "there is no such file in the data folder";
    else
        contents = ReadPackedFile(OnDisk(path), m_NamingFields, m_ObjectBytes);
    return contents;
}

// The files the scripts' files load, and those load in turn, as one graph of files known by what
// they are on disk. One walk from the top files, with a stack of its own rather than recursion,
// orders the files so that a file comes after every file it loads; a load that meets a file still
// on the walk's path closes a ring and is left out. Passes over that order find what each file's
// loads lead to: each file is visited once, however many ways lead to it.
struct LoadedFiles::Graph {
    struct Edge {
        long to;                 // -1: the name reaches no file
        const std::string* name; // held by the script or by the loading file's Contents
        bool back = false;       // closes a ring
    };
    struct Node {
        std::string path;
        std::string name; // as the first load that reaches it names it, or the top file's name
        std::vector<Edge> edges;
        long script = -1; // the script that writes the file
        size_t loadedBy = 0;
    };
    std::vector<Node> nodes;
    // The scripts' files, by what they are on disk.
    std::unordered_set<std::string> written;
    // Every file a file loads finishes before it.
    std::vector<size_t> finished;

    // A script's file that no file loads: a level or the master file, which the game loads first.
    bool IsTop(size_t n) const { return nodes[n].script >= 0 && nodes[n].loadedBy == 0; }
    // A top file that loads nothing: what it holds weighs on no load but its own, so it is not read.
    bool Alone(size_t n) const { return IsTop(n) && nodes[n].edges.empty(); }
    // A load followed: one that reaches a file and closes no ring.
    static bool Followed(const Edge& edge) { return edge.to >= 0 && !edge.back; }
    // A top file as the game names it, in the data folder.
    std::string TopName(size_t n) const { return nodes[n].path.substr(nodes[n].path.find_last_of("/\\") + 1); }

    std::vector<uint64_t> Totals(const std::vector<uint64_t>& own) const;
    // Where one load of the top, counting own[n] for each copy of a file n, passes the bound.
    DeepLoad WalkPast(size_t top, const std::vector<uint64_t>& own, const std::vector<uint64_t>& total, uint64_t bound,
                      uint64_t& files) const;
};

void LoadedFiles::TakeScripts(std::vector<Script> scripts)
{
    m_Scripts = std::move(scripts);
    m_Graph.reset();
}

const LoadedFiles::Graph& LoadedFiles::LoadGraph()
{
    if (m_Graph)
        return *m_Graph;
    m_Graph = std::make_unique<Graph>();
    Graph& graph = *m_Graph;
    std::vector<Graph::Node>& nodes = graph.nodes;
    std::unordered_map<std::string, size_t> byIdentity;
    auto nodeOf = [&](const std::string& path, const std::string& name) -> long {
        const std::string identity = FileIdentity(path);
        if (identity.empty())
            return -1;
        const auto known = byIdentity.emplace(identity, nodes.size());
        if (known.second)
            nodes.push_back(Graph::Node{path, name, {}});
        return long(known.first->second);
    };
    for (size_t i = 0; i < m_Scripts.size(); ++i) {
        const std::string path = ScriptPath(m_Scripts[i].output.c_str());
        const long node = nodeOf(path, path.substr(path.find_last_of("/\\") + 1));
        if (node >= 0 && nodes[size_t(node)].script < 0) {
            nodes[size_t(node)].script = long(i);
            graph.written.insert(FileIdentity(path));
        }
    }
    // Each file's loads, a script's as its statements name them; the list grows as files are
    // found. A name many loads of a file give is looked up once.
    for (size_t n = 0; n < nodes.size(); ++n) {
        std::vector<const std::string*> loads;
        if (nodes[n].script >= 0)
            for (const std::string& name : m_Scripts[size_t(nodes[n].script)].loads)
                loads.push_back(&name);
        else
            loads = ReadFile(nodes[n].path).loads;
        std::unordered_map<std::string, long> reached;
        for (const std::string* name : loads) {
            const auto known = reached.find(*name);
            const long to = known != reached.end() ? known->second : nodeOf(RuntimeFile(*name), *name);
            reached.emplace(*name, to);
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

// A walk of loads for a ring: the files on its path, and the names that reached them.
struct LoadedFiles::RingSearch {
    const std::unordered_set<std::string>& written; // the files the run's scripts write
    std::vector<std::string> path;                  // the files, by what they are on disk
    std::vector<std::string> chain;
    std::unordered_set<std::string> seen;
    size_t again = 0; // where on the path the file loaded again lies
};

std::vector<std::string> LoadedFiles::RingBelow(const std::string& name, const std::string& path)
{
    RingSearch search{LoadGraph().written, {FileIdentity(ScriptPath(path.c_str()))}, {}, {}};
    if (!FollowLoads(name, search))
        return {};
    // The file at `path` is named as the load that closes the ring names it.
    if (search.again == 0)
        search.chain.insert(search.chain.begin(), search.chain.back());
    else
        search.chain.erase(search.chain.begin(), search.chain.begin() + long(search.again - 1));
    return search.chain;
}

// Depth first, each file once: a ring is a load of a file still on the path. The engine refuses
// a chain deeper than its bound before it could close a ring below it.
bool LoadedFiles::FollowLoads(const std::string& name, RingSearch& search)
{
    const std::string path = RuntimeFile(name);
    const std::string identity = FileIdentity(path);
    if (identity.empty())
        return false;
    const auto onPath = std::find(search.path.begin(), search.path.end(), identity);
    if (onPath != search.path.end()) {
        const auto written = [&search](const std::string& file) { return search.written.count(file) != 0; };
        if (onPath != search.path.begin() && std::any_of(onPath, search.path.end(), written))
            return false;
        search.again = size_t(onPath - search.path.begin());
        search.chain.push_back(name);
        return true;
    }
    if (search.path.size() < ZelFormat::kMaxLoadDepth && search.seen.insert(identity).second) {
        search.chain.push_back(name);
        search.path.push_back(identity);
        for (const std::string* load : ReadFile(path).loads)
            if (FollowLoads(*load, search))
                return true;
        search.path.pop_back();
        search.chain.pop_back();
    }
    return false;
}

// One pass finds each file's longest chain of loads beneath it and one its deepest place below a
// top.
std::vector<LoadedFiles::DeepLoad> LoadedFiles::LoadsPastDepth(size_t bound)
{
    const Graph& graph = LoadGraph();
    const std::vector<Graph::Node>& nodes = graph.nodes;
    struct Reach {
        size_t depth = 0;  // the deepest place a top file's loads reach it at, 0 where they do not
        size_t height = 0; // files on the longest chain of loads it starts
        long deeper = -1;  // its edge on that chain
        long above = -1;   // the file it is loaded by at its deepest place, and through which edge
        size_t aboveEdge = 0;
    };
    std::vector<Reach> reach(nodes.size());
    for (const size_t n : graph.finished) {
        reach[n].height = 1;
        for (size_t e = 0; e < nodes[n].edges.size(); ++e) {
            const Graph::Edge& edge = nodes[n].edges[e];
            if (Graph::Followed(edge) && reach[size_t(edge.to)].height + 1 > reach[n].height) {
                reach[n].height = reach[size_t(edge.to)].height + 1;
                reach[n].deeper = long(e);
            }
        }
    }
    for (auto at = graph.finished.rbegin(); at != graph.finished.rend(); ++at) {
        if (graph.IsTop(*at))
            reach[*at].depth = 1;
        for (size_t e = 0; e < nodes[*at].edges.size(); ++e) {
            const Graph::Edge& edge = nodes[*at].edges[e];
            if (Graph::Followed(edge) && reach[*at].depth + 1 > reach[size_t(edge.to)].depth) {
                Reach& loaded = reach[size_t(edge.to)];
                loaded.depth = reach[*at].depth + 1;
                loaded.above = long(*at);
                loaded.aboveEdge = e;
            }
        }
    }

    std::vector<DeepLoad> deep;
    for (const size_t n : graph.finished) {
        const Graph::Node& node = nodes[n];
        if (node.script < 0 || reach[n].depth > bound)
            continue;
        for (size_t e = 0; e < node.edges.size(); ++e) {
            const Graph::Edge& edge = node.edges[e];
            if (!Graph::Followed(edge))
                continue;
            const size_t loaded = size_t(edge.to);
            if (reach[n].depth + reach[loaded].height <= bound || (reach[n].depth < bound && nodes[loaded].script >= 0))
                continue;
            // Up to the top file, then down the longest chain to the file past the bound.
            std::vector<std::string> chain;
            size_t up = n;
            for (; reach[up].above >= 0; up = size_t(reach[up].above))
                chain.push_back(*nodes[size_t(reach[up].above)].edges[reach[up].aboveEdge].name);
            chain.push_back(graph.TopName(up));
            std::reverse(chain.begin(), chain.end());
            chain.push_back(*edge.name);
            for (long down = edge.to; chain.size() <= bound && reach[size_t(down)].deeper >= 0;) {
                const Graph::Edge& next = nodes[size_t(down)].edges[size_t(reach[size_t(down)].deeper)];
                chain.push_back(*next.name);
                down = next.to;
            }
            deep.push_back(DeepLoad{size_t(node.script), e, std::move(chain)});
        }
    }
    return deep;
}

namespace {

// Counts of copies grow twice over with each layer of shared files, and their bytes faster: past
// the largest number they stay there.
uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t SaturatingProduct(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

} // namespace

// What one load of each file makes, summed over its copies, itself counted: each file's sum is
// found once, not by following every way to it.
std::vector<uint64_t> LoadedFiles::Graph::Totals(const std::vector<uint64_t>& own) const
{
    std::vector<uint64_t> total(nodes.size(), 0);
    for (const size_t n : finished) {
        total[n] = own[n];
        for (const Edge& edge : nodes[n].edges)
            if (Followed(edge))
                total[n] = SaturatingSum(total[n], total[size_t(edge.to)]);
    }
    return total;
}

// The walk goes the engine's way but takes a whole load at once where what it makes stays within
// the bound, and goes into the one where it passes it: at most one file a layer. `files` counts
// the files loaded up to there.
LoadedFiles::DeepLoad LoadedFiles::Graph::WalkPast(size_t top, const std::vector<uint64_t>& own,
                                                   const std::vector<uint64_t>& total, uint64_t bound,
                                                   uint64_t& files) const
{
    const std::vector<uint64_t> one(nodes.size(), 1);
    const std::vector<uint64_t> fileTotals = Totals(one);
    std::vector<std::string> chain = {TopName(top)};
    DeepLoad at = {size_t(nodes[top].script), 0, {}};
    uint64_t counted = own[top];
    files = 1;
    for (size_t n = top; counted <= bound;) {
        const Node& node = nodes[n];
        for (size_t e = 0; e < node.edges.size(); ++e) {
            const Edge& edge = node.edges[e];
            if (!Followed(edge))
                continue;
            const size_t to = size_t(edge.to);
            if (SaturatingSum(counted, total[to]) <= bound) {
                counted += total[to];
                files = SaturatingSum(files, fileTotals[to]);
                continue;
            }
            counted = SaturatingSum(counted, own[to]);
            ++files;
            chain.push_back(*edge.name);
            if (node.script >= 0)
                at = DeepLoad{size_t(node.script), e, {}};
            n = to;
            break;
        }
    }
    at.chain = std::move(chain);
    return at;
}

std::vector<LoadedFiles::DeepLoad> LoadedFiles::LoadsPastCopies(size_t bound)
{
    const Graph& graph = LoadGraph();
    const std::vector<uint64_t> one(graph.nodes.size(), 1);
    const std::vector<uint64_t> copies = graph.Totals(one);
    std::vector<DeepLoad> past;
    for (size_t top = 0; top < graph.nodes.size(); ++top) {
        uint64_t files = 0;
        if (graph.IsTop(top) && copies[top] > bound)
            past.push_back(graph.WalkPast(top, one, copies, bound, files));
    }
    return past;
}

// Each file loaded first whose copies outgrow the heap, walked as LoadsPastCopies walks, within
// the files the engine loads before it refuses one; then the copies of each file of that load,
// counted from the top down, for the file whose copies take the most.
std::vector<LoadedFiles::HeavyLoad> LoadedFiles::LoadsPastHeap(uint64_t heap)
{
    const Graph& graph = LoadGraph();
    std::vector<uint64_t> kept(graph.nodes.size(), 0);
    for (size_t n = 0; n < graph.nodes.size(); ++n)
        if (!graph.Alone(n))
            kept[n] = ReadFile(graph.nodes[n].path).keptBytes;
    const std::vector<uint64_t> bytes = graph.Totals(kept);
    std::vector<HeavyLoad> past;
    for (size_t top = 0; top < graph.nodes.size(); ++top) {
        if (!graph.IsTop(top) || bytes[top] <= heap)
            continue;
        uint64_t files = 0;
        DeepLoad where = graph.WalkPast(top, kept, bytes, heap, files);
        if (files > ZelFormat::kMaxLoadedFiles || where.chain.size() < 2)
            continue;
        std::vector<uint64_t> copies(graph.nodes.size(), 0);
        copies[top] = 1;
        for (auto n = graph.finished.rbegin(); n != graph.finished.rend(); ++n)
            for (const Graph::Edge& edge : graph.nodes[*n].edges)
                if (Graph::Followed(edge))
                    copies[size_t(edge.to)] = SaturatingSum(copies[size_t(edge.to)], copies[*n]);
        size_t heaviest = top;
        for (size_t n = 0; n < graph.nodes.size(); ++n)
            if (SaturatingProduct(copies[n], kept[n]) > SaturatingProduct(copies[heaviest], kept[heaviest]))
                heaviest = n;
        past.push_back(HeavyLoad{std::move(where), graph.nodes[heaviest].name, copies[heaviest], kept[heaviest]});
    }
    return past;
}

// One walk for each file loaded first, each load a copy, in the engine's order: a file binds its
// imports as it starts loading, then its exports stand for every file loaded after it.
std::vector<std::unordered_set<uint32_t>>
LoadedFiles::BoundBeforeExported(const std::vector<std::unordered_set<uint32_t>>& asked, const std::string& master)
{
    const Graph& graph = LoadGraph();
    std::unordered_set<uint32_t> wanted;
    for (const std::unordered_set<uint32_t>& keys : asked)
        wanted.insert(keys.begin(), keys.end());
    // What each file exports of the keys asked for, and what the master file and its loads do.
    std::vector<std::vector<uint32_t>> gives(graph.nodes.size());
    for (size_t n = 0; n < graph.nodes.size(); ++n) {
        if (graph.Alone(n))
            continue;
        for (const uint32_t key : ReadFile(graph.nodes[n].path).exports)
            if (wanted.count(key))
                gives[n].push_back(key);
    }
    std::unordered_set<uint32_t> afterMaster;
    for (const uint32_t key : Exports({master}))
        if (wanted.count(key))
            afterMaster.insert(key);
    const std::string masterFile = FileIdentity(RuntimeFile(master));

    std::vector<std::unordered_set<uint32_t>> early(m_Scripts.size());
    std::vector<char> reached(m_Scripts.size(), 0);
    for (size_t top = 0; top < graph.nodes.size(); ++top) {
        if (!graph.IsTop(top))
            continue;
        std::unordered_set<uint32_t> exported;
        if (FileIdentity(graph.nodes[top].path) != masterFile)
            exported = afterMaster;
        size_t files = 0;
        const auto load = [&](size_t n) {
            ++files;
            const long script = graph.nodes[n].script;
            if (script >= 0) {
                reached[size_t(script)] = 1;
                for (const uint32_t key : asked[size_t(script)])
                    if (!exported.count(key))
                        early[size_t(script)].insert(key);
            }
            exported.insert(gives[n].begin(), gives[n].end());
        };
        load(top);
        std::vector<std::pair<size_t, size_t>> path = {{top, 0}}; // a file and its next load
        while (!path.empty() && files < ZelFormat::kMaxLoadedFiles) {
            const size_t n = path.back().first;
            const size_t e = path.back().second++;
            if (e == graph.nodes[n].edges.size()) {
                path.pop_back();
                continue;
            }
            const Graph::Edge& edge = graph.nodes[n].edges[e];
            if (!Graph::Followed(edge) || path.size() >= ZelFormat::kMaxLoadDepth)
                continue;
            load(size_t(edge.to));
            path.push_back({size_t(edge.to), 0});
        }
    }
    for (size_t script = 0; script < m_Scripts.size(); ++script)
        if (!reached[script])
            for (const uint32_t key : asked[script])
                if (!afterMaster.count(key))
                    early[script].insert(key);
    return early;
}

std::vector<const LoadedFiles::Contents*> LoadedFiles::Closure(const std::vector<std::string>& names)
{
    std::vector<const Contents*> files;
    std::vector<const std::string*> waiting;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        waiting.push_back(&*name);
    std::unordered_set<std::string> seenNames, seen;
    while (!waiting.empty() && seen.size() < MaxFiles) {
        const std::string* name = waiting.back();
        waiting.pop_back();
        if (!seenNames.insert(*name).second)
            continue;
        const std::string path = RuntimeFile(*name);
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

std::unordered_map<uint32_t, uint32_t> LoadedFiles::BoundKinds(const std::vector<std::string>& names)
{
    std::unordered_map<uint32_t, uint32_t> kinds;
    for (const Contents* contents : Closure(names))
        for (const uint32_t key : contents->exports) {
            const auto kind = contents->kinds.find(key);
            if (kind != contents->kinds.end())
                kinds[key] = kind->second;
            else
                kinds.erase(key);
        }
    return kinds;
}

std::vector<std::string> LoadedFiles::ChainTo(const std::vector<std::string>& names,
                                              const std::function<bool(const Contents&)>& wanted)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> chain;
    // No deeper than the engine loads files inside each other, nor past the files it loads.
    const std::function<bool(const std::string&)> follow = [&](const std::string& name) {
        const std::string path = RuntimeFile(name);
        if (chain.size() >= ZelFormat::kMaxLoadDepth || seen.size() >= MaxFiles || !seen.insert(path).second)
            return false;
        chain.push_back(name);
        const Contents& contents = ReadFile(path);
        if (wanted(contents))
            return true;
        for (const std::string* load : contents.loads)
            if (follow(*load))
                return true;
        chain.pop_back();
        return false;
    };
    for (const std::string& name : names)
        if (follow(name))
            return chain;
    return {};
}

std::vector<std::string> LoadedFiles::ChainGiving(const std::vector<std::string>& names, uint32_t key, bool exported)
{
    return ChainTo(names, [key, exported](const Contents& contents) {
        return contents.exports.count(key) || (!exported && contents.kinds.count(key));
    });
}

std::vector<std::string> LoadedFiles::ChainToRefused(const std::string& name)
{
    return ChainTo({name},
                   [](const Contents& contents) { return !contents.error.empty() || !contents.refusal.empty(); });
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
