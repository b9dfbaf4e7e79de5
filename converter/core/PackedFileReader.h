#pragma once
// What the converter reads of one packed data file: the exports, the load records' names, the
// naming words, and what a copy of it takes of the engine's heap once loaded. Only as far as those
// answers need (the chunk headers, the tables, the bytes of the load records and naming words, a
// compressed segment expanded up to the last of them, and whole segments only in a file whose
// records make textures, sounds, meshes or objects), so that a file of any size is read in
// moments and in little memory. Every size is checked: a damaged file gives what it holds up to
// the damage, and the cause the engine would refuse it for (Contents::refusal).
#include "converter/core/LoadedFiles.h"

#include <string>
#include <vector>

LoadedFiles::Contents ReadPackedBytes(const std::string& bytes, const std::vector<LoadedFiles::NamingField>& fields,
                                      const LoadedFiles::ObjectBytes& objectBytes);
// A plain file on disk; what keeps it from being read goes to Contents::error.
LoadedFiles::Contents ReadPackedFile(const std::string& path, const std::vector<LoadedFiles::NamingField>& fields,
                                     const LoadedFiles::ObjectBytes& objectBytes);
// True when the file starts as a packed data file does.
bool StartsAsPacked(const std::string& path);
