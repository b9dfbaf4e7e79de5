#include "converter/core/CdbDebugLabel.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZVariant.h"

CdbDebugLabel::CdbDebugLabel(const char* label, CDatabase* database) : CdbElement(label, database) {}

namespace {
// The record type and where its two members lie, the same for every label of a dump, during
// which the types stand still: looked up for the first label, each when it would be otherwise.
struct LabelRecord {
    unsigned long Dump = 0;
    bool TypeLookedUp = false;
    CType* Type = nullptr;
    CMemberOnDemand Key{"Key"}, Text{"pLabel"};
};

LabelRecord& RecordOfDump()
{
    static LabelRecord record;
    return CDatabase::OfRunningDump(record);
}
} // namespace

void CdbDebugLabel::LabelOf(const char* symbolName, std::string& name)
{
    // One of these for every public symbol: put together directly, not through the formatter.
    name.assign("__").append(symbolName).append("_diagnostic_label__");
}

void CdbDebugLabel::SetText(const char* symbolName)
{
    m_Text = GetDatabase()->Texts().Copy(symbolName);
    static std::string name;
    LabelOf(symbolName, name);
    // Labelled so from the start unless that name's key was taken: renaming to the same name
    // would change nothing.
    if (name != GetName())
        SetName(name.c_str());
}

void CdbDebugLabel::Dump(CZelWriter& writer)
{
    LabelRecord& record = RecordOfDump();
    if (!record.TypeLookedUp) {
        record.Type = TypeDatabase.FindType("CVeskLabelFixup", false);
        record.TypeLookedUp = true;
    }
    CType* type = record.Type;
    if (!type)
        return;
    VerbosePrintf(2, "\nCdbDebugLabel::Dump() : %s\n", m_Text);
    writer.SelectSegment(ZelFormat::kSegExtra); // read only by the editor
    type->Begin(writer, UnusedMadeUpName(GetName(), nullptr, &writer).c_str(), false, 0);
    ZVariant key;
    key.Set("id", m_Text);
    type->Dump(writer, record.Key.In(*type), key, false, nullptr);
    ZVariant text;
    text.SetString(m_Text);
    type->Dump(writer, record.Text.In(*type), text, false, nullptr);
    writer.SelectSegment(ZelFormat::kSegData);
}
