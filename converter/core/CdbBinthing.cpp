/*
 * Reads a whole file and writes it as one CZelBinary record. The record is started under the
 * element's name with 16-byte alignment, its Length member takes the file's byte count and the raw
 * bytes follow. A file that cannot be read stops the conversion and names where it was looked for.
 */
#include "converter/core/CdbBinthing.h"

#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ScriptPath.h"
#include "converter/core/ZVariant.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

const unsigned long BinaryAlignment = 16;

// Reads a whole file; any failure ends the conversion naming the file.
std::string BinaryBuffer(const std::string& path)
{
    std::string bytes;
    if (!ReadScriptFile(path.c_str(), bytes, static_cast<size_t>(-1)))
        vbail("Could not open %s: %s\n", WhereLooked(path.c_str()).c_str(), strerror(errno));
    return bytes;
}

} // namespace

CdbBinthing::CdbBinthing(const char* label, CDatabase* database) : CdbElement(label, database) {}

void CdbBinthing::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "\nCdbBinary::Dump() : %s\n", GetName());
    CType* type = TypeDatabase.FindType("CZelBinary", true);
    const std::string bytes = BinaryBuffer(m_Path);
    type->Begin(writer, GetName(), true, BinaryAlignment);
    ZVariant length;
    // The count goes in as decimal text, typed as a signed long, for the type to write into its
    // Length member.
    length.Set("signed long", std::to_string(bytes.size()).c_str());
    type->Dump(writer, "Length", length, false, nullptr);
    // The whole file is written as one element whose size is the file's length.
    writer.WriteData(bytes.data(), static_cast<unsigned long>(bytes.size()), 1, "Raw binary data");
}
