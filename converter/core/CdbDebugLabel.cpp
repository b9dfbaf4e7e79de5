#include "converter/core/CdbDebugLabel.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ZVariant.h"

CdbDebugLabel::CdbDebugLabel(const char* label, CDatabase* database) : CdbElement(label, database) {}

void CdbDebugLabel::SetText(const char* symbolName)
{
    m_Text = GetDatabase()->Texts().Copy(symbolName);
    // One of these for every public symbol: put together directly, not through the formatter.
    SetName((std::string("__") + symbolName + "_diagnostic_label__").c_str());
}

void CdbDebugLabel::Dump(CZelWriter& writer)
{
    CType* type = TypeDatabase.FindType("CVeskLabelFixup", false);
    if (!type)
        return;
    VerbosePrintf(2, "\nCdbDebugLabel::Dump() : %s\n", m_Text);
    writer.SelectSegment(ZelFormat::kSegExtra); // read only by the editor
    type->Begin(writer, UnusedMadeUpName(GetName(), nullptr, &writer).c_str(), false, 0);
    ZVariant key;
    key.Set("id", m_Text);
    type->Dump(writer, "Key", key, false, nullptr);
    ZVariant text;
    text.SetString(m_Text);
    type->Dump(writer, "pLabel", text, false, nullptr);
    writer.SelectSegment(ZelFormat::kSegData);
}
