#pragma once

#include "converter/core/CdbElement.h"

#include <string>

// A request to load another packed data file at run time; the label is that file's path.
class CdbLoadZel : public CdbElement {
public:
    CdbLoadZel(const char* path, CDatabase* database);

    void Dump(CZelWriter& writer) override;

    // The name a load record gives the file, as a pack names it: "/" between folders, "./" and
    // "folder/.." taken out ("./parts.zel" and "sub/../parts.zel" are "parts.zel"). A name that
    // leaves the data folder stays as written, for the engine to refuse by it.
    static std::string PackName(const std::string& written);
};
