#pragma once

#include <cstdio>
#include <string>

// Scripts name files the Windows way ("levels\a.rhu", any case); this is the path to open here.
std::string ScriptPath(const char* name);

// Whether two names a script may give lead to one file: the same file on disk, however each is
// spelled ("Images/wood.png", "images\wood.png", "./art/../images/wood.png"); for names of no file,
// the same path once separators, letter case, "." and "folder/.." are set aside.
bool NameTheSameFile(const char* a, const char* b);

// A folder, device or pipe where a script expects a file ends the conversion naming it: read as
// a file it would give a size of nothing or of gigabytes. A name that does not exist passes, so
// that opening it reports what is missing. A place (the statement's file and line) goes first.
void RequireRegularFile(const char* name, const std::string& place = std::string());

// Opens a file a script names, for reading, after RequireRegularFile. Null when the file cannot
// be opened; errno tells why.
FILE* OpenScriptFile(const char* name, const char* mode);

// Reads the whole of a file a script names into bytes, at most limit bytes of it, after
// RequireRegularFile; a read that fails ends the conversion naming the file. False when the file
// cannot be opened; errno tells why. A level names the same small files many times over: this
// reads one in a handful of system calls where a stream took about twice as many.
bool ReadScriptFile(const char* name, std::string& bytes, size_t limit);

// How a file a script names that cannot be opened is reported: the name as written, where it
// was looked for, and that names resolve against the current folder (not the script's), so
// that running the converter from another folder is recognisable as the cause.
std::string WhereLooked(const char* name);
