#pragma once
// Told every path MgMapPath is given, before it maps it, on the thread that asks (null: none).
// A program that writes files on a thread of its own uses it to finish a write before a name
// that may be that file is used.
extern "C" {
typedef void (*MG_PATH_OBSERVER)(const char* path);
void MgSetPathObserver(MG_PATH_OBSERVER observer);
}
