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
#include "converter/core/ScriptPath.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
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

bool IsFolder(const char* name)
{
    struct stat status;
    return stat(ScriptPath(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int RefuseArguments(const char* reason)
{
    fprintf(stderr, "wexlorn: %s\n%s", reason, Usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    printf("\nwexlorn - File Converter\n");
    printf("Scripts in, packed data out.\n");
    VerboseLevel = 0;
    ReportOutOfMemoryAsFatal();
    KeepFreedMemory();

    if (argc == 2 && AsksForHelp(argv[1])) {
        printf("\n%s\n", Usage);
        CRhuParser().ListCommands();
        return 0;
    }
    if (argc > 2)
        return RefuseArguments("more than one folder given");
    if (argc == 2 && !IsFolder(argv[1]))
        return RefuseArguments((std::string("no folder named ") + argv[1]).c_str());

    const std::vector<std::string> platforms = {"PCX"};
    // Quoted, so that a folder with blanks in its name stays one pattern.
    const std::string pattern = argc == 2 ? "\"" + std::string(argv[1]) + "\\*.rhu\"" : std::string("*.rhu");
    CzFileFind found(pattern.c_str(), false);
    if (found.GetCount() == 0)
        fprintf(stderr, "wexlorn: no .rhu scripts in %s\n", argc == 2 ? argv[1] : "the current folder");
    std::vector<std::string> sources;
    for (int index = 0; const char* path = found.GetFile(index); ++index)
        sources.push_back(path);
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
    if (GameClassTable::BuiltIn().Known())
        // The game runs from the folder the files are written into.
        PointedLabels::WarnAboutUnknown(
            argc == 2 ? argv[1] : ".", [](const std::string& label, PointedLabels::Reach reach) {
                const GameClassTable& table = GameClassTable::BuiltIn();
                // An id may name a class or a name the engine acts on.
                return table.PublishesResource(label) ||
                       (reach == PointedLabels::Reach::Id && (table.HasClass(label) || table.KnowsName(label)));
            });
    if (WarningCount() > 0)
        fprintf(stderr, "wexlorn: %d warning%s\n", WarningCount(), WarningCount() == 1 ? "" : "s");
    return 0;
}
