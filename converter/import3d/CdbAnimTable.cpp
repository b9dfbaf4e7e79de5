#include "converter/import3d/CdbAnimTable.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CdbString.h"
#include "converter/core/ConsoleOutput.h"
#include "qvrn/ParserInterface.h"

#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"

#include <string>
#include <vector>

namespace {
int NestedCounter = 0;
// A forced index makes room for every entry below it: more than this is no table but a typo.
const long MaxForcedIndex = 65535;
// A made-up label is at most this long; a nested table's label is made of its parent's.
const size_t MaxNestedLabel = 511;

// "_AnimTable_<parent>_NNN". Tables nested some thirty deep make it longer than a label may be:
// then the parent's part is cut short and the count kept, which no other nested table of the run
// shares, so that the label is as good as unused at once (cut at the end, every deeper label
// would be the same and each would search past all those before it).
std::string NestedLabel(const char* parent, int count)
{
    const std::string label = FormatText("_AnimTable_%s_%03d", parent, count);
    if (label.size() <= MaxNestedLabel)
        return label;
    const std::string tail = FormatText("_%03d", count);
    return label.substr(0, MaxNestedLabel - tail.size()) + tail;
}
} // namespace

void CdbAnimTable::Parse(CRhuParser& parser, int node)
{
    Public = 1;
    const char* derived = parser.GetChildText(node, "DerivedFrom", false);
    if (derived && *derived) {
        const CdbAnimTable* base = dynamic_cast<CdbAnimTable*>(GetDatabase()->FindElement(derived));
        if (!base)
            vbail("\nERROR: Cannot find table to derive from!\n%s\n%s\n", derived, parser.PlaceOf(node).c_str());
        Entries = base->Entries;
        Kind = base->Kind;
    }
    ParseBlock(parser, parser.FindChild(node, "TableBlock", true));
}

// Tables nest as deep as a script writes them (tens of thousands of levels in a few hundred
// KB): the blocks open are kept on a list of their own, not on the stack.
int CdbAnimTable::ParseBlock(CRhuParser& parser, int block)
{
    struct OpenBlock {
        CdbAnimTable* table;
        int child; // the next child to read, 0 when none is left
        int forced;
    };
    ParserInterface* runtime = parser.Parser();
    std::vector<OpenBlock> open{{this, runtime->GetChildNode(block, 0), -1}};
    for (;;) {
        OpenBlock& top = open.back();
        if (!top.child) {
            const OpenBlock done = top;
            open.pop_back();
            if (open.empty())
                return done.forced;
            open.back().table->PlaceNested(done.table, done.forced);
            open.back().child = runtime->GetNextSibling(open.back().child);
        } else if (std::string(parser.NodeName(top.child)) == "TableBlock") {
            const int nestedBlock = top.child;
            CdbAnimTable* nested = top.table->NewNested(parser, nestedBlock);
            open.push_back({nested, runtime->GetChildNode(nestedBlock, 0), -1});
        } else {
            top.table->ParseEntry(parser, top.child, top.forced);
            top.child = runtime->GetNextSibling(top.child);
        }
    }
}

CdbAnimTable* CdbAnimTable::NewNested(CRhuParser& parser, int block)
{
    if (Kind != Empty && Kind != Arrays)
        parser.Error(block, "Cannot mix Arrays and Resources in anim tables");
    Kind = Arrays;
    const std::string label = NestedLabel(GetLabel(), NestedCounter++);
    VerbosePrintf(2, "New block:%s\n", label.c_str());
    CdbAnimTable* nested = new CdbAnimTable(UnusedMadeUpName(label, GetDatabase(), nullptr).c_str(), GetDatabase());
    nested->MarkMadeUp();
    return nested;
}

void CdbAnimTable::PlaceNested(CdbAnimTable* nested, int index)
{
    const CdbLabelRef entry{"", nested};
    if (index < 0) {
        Entries.push_back(entry);
        return;
    }
    if (static_cast<size_t>(index) >= Entries.size())
        Entries.resize(static_cast<size_t>(index) + 1);
    Entries[static_cast<size_t>(index)] = entry;
}

void CdbAnimTable::ParseEntry(CRhuParser& parser, int child, int& forced)
{
    const std::string symbol = parser.NodeName(child);
    if (symbol == "BlockId") {
        const std::string name = parser.NodeText(child);
        const long value = static_cast<long>(TypeDatabase.GetConstant(name.c_str(), true));
        if (value < 0 || value > MaxForcedIndex)
            parser.Error(child, "Block index %s = %ld is outside 0 to %ld", name.c_str(), value, MaxForcedIndex);
        forced = static_cast<int>(value);
        VerbosePrintf(2, "  Forced Index=%d\n", forced);
    } else if (symbol == "QuotedString" || symbol == "Ident") {
        if (Kind != Empty && Kind != Resources)
            parser.Error(child, "Cannot mix Arrays and Resources in anim tables");
        Kind = Resources;
        const std::string text = parser.NodeText(child);
        if (symbol == "Ident") {
            Entries.push_back({text, nullptr});
            VerbosePrintf(2, "resource entry:%s\n", text.c_str());
        } else {
            CdbString* string = NewAutoString(text, GetDatabase());
            string->SetText(text.c_str(), false, ZelFormat::kSegData, false, true);
            Entries.push_back({"", string});
        }
    } else {
        parser.Error(child, "Cannot determine what to do with this parse node.");
    }
}

void CdbAnimTable::Dump(CZelWriter& writer)
{
    VerbosePrintf(3, "  CdbAnimTable::Dump() : %s\n", GetLabel());
    CType* record = TypeDatabase.FindType("CAnimTable", true);
    record->Begin(writer, GetLabel(), Public != 0, 0);
    ZVariant count, resources;
    count.Set("signed long", std::to_string(Entries.size()).c_str());
    resources.Set("signed long", Kind == Resources ? "1" : "0");
    record->Dump(writer, "Count", count, false, nullptr);
    record->Dump(writer, "HasResources", resources, false, nullptr);
    record->AdjustOffset(writer, "Data");
    for (const CdbLabelRef& entry : Entries)
        writer.AddPointerFixup(entry.Empty() ? nullptr : entry.Label().c_str(), "table entry");
}
