#pragma once
// The packed files a game has loaded when a level loads, as the engine finds them in its one
// data folder: the master file, which it loads first and keeps, the files a level loads, and
// the files those load in turn (their CZelLoad records). Read from disk with every size checked
// (PackedFileReader): a missing, special, unreadable or damaged file gives what it holds up to
// the damage and stops nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LoadedFiles {
public:
    // A word of a record type that holds the key the engine finds the record by (a sound
    // definition's id, an object's label): the record's class key and the word's offset in it.
    struct NamingField {
        uint32_t classKey;
        uint32_t offset;
        // False for a record the file only holds under the key, which the engine finds by nothing
        // (an editor template): the key has the record's kind, but is no name an id finds.
        bool findsById = true;
    };

    // The engine heap an object of a game class takes as a layout block makes it, with the layout
    // save's record of its values, by the class's name key.
    typedef std::unordered_map<uint32_t, uint64_t> ObjectBytes;

    explicit LoadedFiles(const std::string& dataFolder, std::vector<NamingField> namingFields = {},
                         ObjectBytes objectBytes = {});
    ~LoadedFiles();

    // The name keys that the files named (as packed data names them, relative to the data
    // folder) and every file they load export.
    std::unordered_set<uint32_t> Exports(const std::vector<std::string>& names);
    // The keys the same files' records are found by, through their naming fields, and their exports.
    std::unordered_set<uint32_t> Names(const std::vector<std::string>& names);
    // The class key of the record each of those keys stands for, where the files' type tables
    // list one: an exported label's record, or a record that holds the key in a naming field
    // (one that no id finds by included).
    std::unordered_map<uint32_t, uint32_t> Kinds(const std::vector<std::string>& names);
    // The class key of the record a pointer of a file loaded after the same files is bound to, by
    // the key of its label: each file publishes its exports as it loads, replacing what a file
    // loaded before published, so the last of them to export a key gives it (each file taken once,
    // where it first loads). Absent where that file's type table lists no record at the export.
    std::unordered_map<uint32_t, uint32_t> BoundKinds(const std::vector<std::string>& names);
    // The chain of loads from the first of the named files that gives the key, itself or through
    // the files it loads, to the file that gives it: exports it, or with `exported` false also
    // holds it in a naming field (one that no id finds by included). Each file's loads in order, each with all it loads; empty when
    // none gives the key.
    std::vector<std::string> ChainGiving(const std::vector<std::string>& names, uint32_t key, bool exported);
    // The chain of loads from the named file to the first file on the way that cannot be read
    // (Contents::error) or that the engine refuses (Contents::refusal), the same way; empty when
    // the engine loads every file.
    std::vector<std::string> ChainToRefused(const std::string& name);

    // What one file gives the game: the keys it exports, the keys its records name themselves
    // by and the names of the files it loads.
    struct Contents {
        std::unordered_set<uint32_t> exports;
        std::unordered_set<uint32_t> names;
        // The names of the files its load records load, in order, each distinct name held once in
        // loadNames however many records give it.
        std::vector<const std::string*> loads;
        std::set<std::string> loadNames;
        // The class keys of the records of exports and names, and of the records held under a
        // key no id finds by, as in Kinds.
        std::unordered_map<uint32_t, uint32_t> kinds;
        // What one copy of the file takes of the engine's heap once it has loaded, each piece in
        // the heap block the engine claims for it: the data segments and tables it keeps, the
        // loader's bookkeeping, and what its records make as they are built (ZelHeapCost.h).
        uint64_t keptBytes = 0;
        // Why the file could not be read as far as the answers need, as the system says it
        // ("Permission denied"); empty when it was.
        std::string error;
        // Why the engine refuses to load the file, the first cause it meets ("table TYPE counts 9
        // entries in 12 bytes"); empty when it loads it, or when the file cannot be read.
        std::string refusal;

        Contents() = default;
        // loads point into loadNames, which moves along with them.
        Contents(Contents&&) = default;
        Contents& operator=(Contents&&) = default;
        Contents(const Contents&) = delete;
        Contents& operator=(const Contents&) = delete;
    };
    static Contents Read(const std::string& bytes, const std::vector<NamingField>& namingFields = {},
                         const ObjectBytes& objectBytes = {});

    // A script's written file and the names its loads name, in order.
    struct Script {
        std::string output;
        std::vector<std::string> loads;
    };
    // The run's scripts, which the answers about loads below are for. The graph of the files they
    // load is built once, at the first of those answers, and stands for every later one: a run
    // asks about each of its loads, and thousands of loads must not each look the scripts over.
    void TakeScripts(std::vector<Script> scripts);
    // The ring of loads that a load of the file `name` by the file at `path`, a script's, closes:
    // through the file at `path`, or among the files it loads in turn that no other script of
    // the run writes (a ring through those is found at their own loads). The names from the file
    // loaded again, through each load, to the name that loads it again; empty when none does. A
    // file is known by what it is on disk, whatever name reaches it.
    std::vector<std::string> RingBelow(const std::string& name, const std::string& path);
    // A load of a script through which the engine would pass one of its bounds on the files it
    // loads, where it passes it: the script's and the load's index, and the names of the chain
    // from the file the game loads first to the one past the bound.
    struct DeepLoad {
        size_t script;
        size_t load;
        std::vector<std::string> chain;
    };
    // The loads through which files load each other more than `bound` deep, counted as the engine
    // counts: a script's file that no file loads is a level or the master file, loaded 1 deep. A
    // chain is listed where it passes the bound: at the load of the file past it, or at a load of
    // a file no script of the run writes, below which it passes the bound among such files. Loads
    // that close a ring are RingBelow's to report.
    std::vector<DeepLoad> LoadsPastDepth(size_t bound);
    // The loads through which one load of a file loaded first would load more than `bound` files,
    // counted as the engine counts: the file loaded first is one, and every load record loads a
    // copy of its file, counted when its load starts, its loads in order, depth first. Files that
    // share the files they load multiply the copies: each file's count is found once, not by
    // following every way to it. Listed once for each file loaded first whose count passes the
    // bound, at the load of the copy past it, or at the last load of a script on its chain.
    std::vector<DeepLoad> LoadsPastCopies(size_t bound);
    // A load through which the copies one load of a file loaded first makes would keep more than
    // `heap` bytes in the engine's heap, each as large as the engine keeps it once loaded
    // (keptBytes), where the walk of LoadsPastCopies passes it; not where the engine refuses a
    // file for their number before. With the file whose copies take the most: the name a load
    // gives it, its copies in that one load and the bytes of one.
    struct HeavyLoad {
        DeepLoad where;
        std::string heaviest;
        uint64_t copies;
        uint64_t bytes;
    };
    std::vector<HeavyLoad> LoadsPastHeap(uint64_t heap);
    // The keys among asked[i], the labels script i's pointers and handles name, that some load of
    // its file binds before any file loaded then exports them: the engine binds a file's imports
    // before it loads the files it names, and finds the labels of every file loaded before, those
    // of the files that load it and of copies an earlier load made included. Walked as the engine
    // loads each file loaded first, the master file (`master`) before every other, up to its
    // bounds on the depth and the number of files; a script's file that no walk reaches is taken
    // as loaded first, after the master file.
    std::vector<std::unordered_set<uint32_t>>
    BoundBeforeExported(const std::vector<std::unordered_set<uint32_t>>& asked, const std::string& master);

    // The path the engine loads for `name`: in the name's folder, the loose file named after the
    // name key of the upper-cased last component when there is one, else the name itself. Empty
    // for a name outside the data folder, which the engine refuses to load.
    std::string RuntimeFile(const std::string& name) const;
    // True when the path is a plain file, which the engine can load.
    static bool Exists(const std::string& path);
    // True when the file starts as a packed data file does: the engine loads no file of another kind.
    static bool IsPacked(const std::string& path);
    // Why the plain file at the path cannot be read as far as the answers need (Contents::error).
    const std::string& ReadError(const std::string& path) { return ReadFile(path).error; }
    // Why the engine refuses to load the file at the path (Contents::refusal).
    const std::string& Refusal(const std::string& path) { return ReadFile(path).refusal; }

private:
    struct Graph;
    // The scripts' files and the files they load, each once, ordered so that a file comes after
    // every file it loads; built once for the scripts, whichever answer asks first.
    const Graph& LoadGraph();
    const Contents& ReadFile(const std::string& path);
    struct RingSearch;
    bool FollowLoads(const std::string& name, RingSearch& search);
    std::vector<std::string> ChainTo(const std::vector<std::string>& names,
                                     const std::function<bool(const Contents&)>& wanted);
    // Every file the named files load, each once, the named files first.
    std::vector<const Contents*> Closure(const std::vector<std::string>& names);

    std::string m_DataFolder;
    std::vector<NamingField> m_NamingFields;
    ObjectBytes m_ObjectBytes;
    std::map<std::string, Contents> m_Files;
    std::vector<Script> m_Scripts;
    std::unique_ptr<Graph> m_Graph;
};
