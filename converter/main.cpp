// wexlorn: converts every .rhu script of a folder (or of the current folder) into a packed
// data file of the same title beside it.
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/CzFileFind.h"
#include "converter/core/CzParseAhead.h"
#include "converter/core/CzWriteBehind.h"
#include "converter/core/ChParser.h"
#include "converter/core/PathOperations.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/GameClassTable.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/PendingOutputs.h"
#include "converter/core/ScriptPath.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

const char Usage[] = "usage: wexlorn [FOLDER]\n"
                     "Converts every .rhu script of FOLDER (default: the current folder) into a .zel file beside it.\n";

// Every interpreter of the run works on this one database; its settings carry from file to file.
CDatabase g_Database;

// A mesh's working arrays are large and short-lived. Mapped one by one, each came back to the
// system when freed and the next was faulted in afresh page by page, which costs more than
// filling it; from the one heap, freed arrays are reused by the next. Blocks of 8 MB and more
// (the parse tree of a script of a few MB) are still mapped: grown, a mapping moves without a
// copy, where the heap copied the tree to a block twice its size and kept the old one resident
// as a hole (8 MB of the peak of a script of 4 MB). The heap falls back to mappings when it cannot
// grow.
void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

bool AsksForHelp(const char* argument)
{
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0 || strcmp(argument, "/?") == 0;
}

bool AsksForVersion(const char* argument) { return strcmp(argument, "--version") == 0 || strcmp(argument, "-v") == 0; }

int RefuseArguments(const std::string& reason)
{
    fprintf(stderr, "wexlorn: %s\n%s", reason.c_str(), Usage);
    return 2;
}

// Empty when the argument names a folder; else why it cannot be the folder to convert.
std::string NotAFolder(const char* argument)
{
    struct stat status;
    const std::string name = argument;
    if (stat(ScriptPath(argument).c_str(), &status) != 0)
        return argument[0] == '-' ? "unknown option " + name : "no folder named " + name;
    if (S_ISDIR(status.st_mode))
        return std::string();
    if (S_ISREG(status.st_mode))
        return name + " is a file, not a folder: give the folder that holds the scripts, and every .rhu script in it "
                      "is converted";
    return name + " is not a folder";
}

// The folder the game loads the converted files from: the engine walks up from its program's
// folder to the first folder holding a "zel", so a game's data folder is named so, and scripts
// converted in a folder below it (levels of their own) are loaded from there all the same. A
// folder inside no "zel" folder is taken for the data folder itself.
std::string DataFolderOf(const char* folder)
{
    const std::string path = ScriptPath(folder);
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    const std::string absolute = resolved;
    free(resolved);
    for (std::string at = absolute; at.size() > 1; at = at.substr(0, std::max<size_t>(at.rfind('/'), 1)))
        if (strcasecmp(at.c_str() + at.rfind('/') + 1, "zel") == 0)
            return at;
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    printf("\nwexlorn - File Converter\n");
    printf("Scripts in, packed data out.\n");
    VerboseLevel = 0;
    ReportOutOfMemoryAsFatal();
    KeepFreedMemory();
    // Past the file-size limit a write is to fail with its reason, as on a full disk, so that the
    // run says which file and why and removes the unfinished one, where the signal ended it
    // without a word.
    signal(SIGXFSZ, SIG_IGN);

    if (argc == 2 && AsksForHelp(argv[1])) {
        printf("\n%s\n", Usage);
        CRhuParser().ListCommands();
        return 0;
    }
    if (argc == 2 && AsksForVersion(argv[1])) {
        // The banner above is all the program says of itself: it keeps no version number.
        printf("\nwexlorn keeps no version number.\n\n%s", Usage);
        return 0;
    }
    if (argc > 2)
        return RefuseArguments("more than one folder given");
    if (argc == 2) {
        const std::string reason = NotAFolder(argv[1]);
        if (!reason.empty())
            return RefuseArguments(reason);
    }

    const std::vector<std::string> platforms = {"PCX"};
    // Quoted, so that a folder with blanks in its name stays one pattern.
    const std::string pattern = argc == 2 ? "\"" + std::string(argv[1]) + "\\*.rhu\"" : std::string("*.rhu");
    CzFileFind found(pattern.c_str(), false);
    if (found.GetCount() == 0)
        fprintf(stderr, "wexlorn: no .rhu scripts in %s\n", argc == 2 ? argv[1] : "the current folder");
    // Scripts are named by the paths the search gives: the folder as given, or the current
    // folder's full path when none is.
    std::vector<std::string> sources;
    for (int index = 0; const char* path = found.GetFile(index); ++index)
        sources.push_back(path);
    PendingOutputs::StartRun(argc == 2 ? argv[1] : ".");
    // The scripts are converted one after another; the next one is parsed meanwhile, and the
    // last one's file is put in place meanwhile.
    CzWriteBehind writeBehind(sources.size());
    CzParseAhead parseAhead(sources);
    for (const std::string& source : sources) {
        // Shown the way this system's shell writes paths, so that it can be pasted into one.
        printf("\nProcessing %s\n", ScriptPath(source.c_str()).c_str());
        SetScriptInProgress(ScriptPath(source.c_str()).c_str());
        const std::string output = std::string(StripExtension(source.c_str())) + ".zel";
        LoadTypeResource("RhuTypes");
        CRhuParser parser;
        parser.ParseAheadWith(&parseAhead);
        parser.Run(&g_Database, source.c_str(), output.c_str(), platforms, true);
        PointedLabels::EndScript();
    }
    writeBehind.Settle();
    // The records files on disk name themselves by are found through the built-in types.
    LoadTypeResource("RhuTypes");
    if (GameClassTable::BuiltIn().Known())
        PointedLabels::WarnAboutUnknown(
            DataFolderOf(argc == 2 ? argv[1] : "."), [](const std::string& label, PointedLabels::Reach reach) {
                const GameClassTable& table = GameClassTable::BuiltIn();
                // An id may name a class or a name the engine acts on.
                return table.PublishesResource(label) ||
                       (reach == PointedLabels::Reach::Id && (table.HasClass(label) || table.KnowsName(label)));
            });
    PendingOutputs::PutInPlace();
    if (WarningCount() > 0)
        fprintf(stderr, "wexlorn: %d warning%s\n", WarningCount(), WarningCount() == 1 ? "" : "s");
    return 0;
}
