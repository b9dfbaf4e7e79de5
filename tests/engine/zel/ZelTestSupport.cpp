/*
 * Holds the shared helpers of the packed-data tests: the engine's memory-size resource, the probe
 * record's registration and word layout, and helpers that load files in forked children. Each
 * probe constructor and destructor appends to function-local static logs that tests read
 * afterwards. The constructor also records what the loader reports about the memory around it.
 * Loading happens in a child process, so a loader's fatal refusal ends only that child. The parent
 * reads the child's wait status and, where asked, its captured output.
 */
#include "ZelTestSupport.h"

#include <mg_win32.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/file/CZFile.h"
#include "core/names/CCRC32.h"
#include "engine/zel/ZelRecordWords.h"

namespace {
// The first word asks for 96 MiB, which is 100663296 bytes.
const DWORD kMemorySize[2] = {96u * 1024u * 1024u, 0};
}

extern "C" const MG_RESOURCE MG_HOST_RESOURCES_SYMBOL[] = {
    {"MorvikMemorySize", "MorvikMemorySize", kMemorySize, sizeof kMemorySize},
    {nullptr, nullptr, nullptr, 0},
};

ZEL_REGISTER_RECORD(CZelProbe);

namespace {
// Only pText and pImport are declared words, so the loader may fix up nothing else in a probe.
const ZelWords::Layout kProbeWords{"CZelProbe",
                                   sizeof(CZelProbe),
                                   {ZEL_WORD(CZelProbe, pText, ZelWords::TextOf()),
                                    ZEL_WORD(CZelProbe, pImport, ZelWords::RecordOf<CZelProbe>("CZelProbe"))}};
} // namespace
ZEL_RECORD_WORDS(CZelProbe, kProbeWords);

std::vector<DWORD>& CZelProbe::Constructed()
{
    // These logs are never cleared here, so entries from earlier loads stay until a test clears
    // them.
    static std::vector<DWORD> values;
    return values;
}

std::vector<DWORD>& CZelProbe::Destroyed()
{
    static std::vector<DWORD> values;
    return values;
}

std::vector<CZelProbe::Sight>& CZelProbe::Sights()
{
    static std::vector<Sight> sights;
    return sights;
}

CZelProbe::CZelProbe()
{
    Constructed().push_back(Value);
    // this - 1 and this + 1 are the neighbouring probe-sized slots in memory, asked about while
    // this one is being built.
    Sights().push_back(Sight{this, CZelFile::IsBuiltRecord(this - 1), CZelFile::IsBuiltRecord(this),
                             CZelFile::IsBuiltRecord(this + 1),
                             CZelFile::IsTypedRecord(this, CCRC32::GetCRC("CZelProbe"))});
}
CZelProbe::~CZelProbe() { Destroyed().push_back(Value); }

IMPLEMENT_GOBJECT(GZelProbeObject, 0x80008000)

int GZelProbeObject::SpecifyEditable(EditableInfo*& cursor)
{
    int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "Count", "int", Count);
    AddEditable(cursor, "Speed", "float", Speed);
    AddEditable(cursor, "pProbe", "CZelProbe *", pProbe);
    AddEditable(cursor, "Handle", "CZelHandle", Handle);
    AddEditable(cursor, "pAny", "void *", pAny);
    // The count is the base's count plus the five fields added above; adding a field means
    // changing both.
    return count + 5;
}

CZelProbe* ExportedProbe(const char* name)
{
    return static_cast<CZelProbe*>(CZelFixupManager::GetAddress(CCRC32::GetCRC(name)));
}

int CountObjects(DWORD classId)
{
    int count = 0;
    GObject::Search(nullptr, true, 0xFFFFFFFF, classId);
    // The count is how many times SearchNext succeeds after Search starts.
    while (GObject::SearchNext())
        ++count;
    return count;
}

int LoadInChild(const std::vector<std::string>& relativeNames, const std::string& outputPath)
{
    pid_t child = fork();
    if (child == 0) {
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 2);
        dup2(out, 1);
        for (const std::string& name : relativeNames) {
            // Addresses are compared, not text, so only the first entry skips the destroy, even
            // when names repeat.
            if (&name != &relativeNames.front())
                GObject::DestroyObjects();
            CZelFile* file = new CZelFile;
            file->Load(name.c_str());
            delete file;
        }
        // _exit skips the static destructors and exit handlers that the child copied from the test
        // process.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

int LoadCapturingOutput(const std::string& name, std::string& output)
{
    const std::string log =
        (std::filesystem::temp_directory_path() / ("zel-load-" + std::to_string(getpid()) + ".log")).string();
    const int status = LoadInChild({name}, log);
    std::ifstream in(log);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    return status;
}

std::string ProfileRoot()
{
    char base[CZFile::kPathSize];
    CZFile::GetPath(base, CZFile::kInProfileFolder);
    std::string path(base);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Lexical, not canonical: another test process may be removing the profile folder at this
    // moment, and resolving a path through the file system races with that.
    std::string root = std::filesystem::absolute(path).lexically_normal().string();
    // Trailing slashes are dropped, but a lone "/" is kept; for example "/a/b/" becomes "/a/b".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}
