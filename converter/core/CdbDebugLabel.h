#pragma once

#include "converter/core/CdbElement.h"

#include <string>

// The text of an exported symbol, written into the extra data segment so that the editor can
// show symbol names. Written only when the type file knows the record.
class CdbDebugLabel : public CdbElement {
public:
    CdbDebugLabel(const char* label, CDatabase* database);

    // Sets the text and renames the element after the symbol it describes (LabelOf the symbol).
    void SetText(const char* symbolName);
    // The label named after a symbol, put together in name.
    static void LabelOf(const char* symbolName, std::string& name);

    void Dump(CZelWriter& writer) override;

private:
    // In the database's shared texts: a large script exports tens of thousands of symbols.
    const char* m_Text = "";
};
