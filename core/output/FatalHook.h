#pragma once
// Set by a program that holds console text or unfinished work another thread does: the console
// form of vbail calls it first (once), so that whatever came before the error is out, or a
// failure of that work, which came first, is reported instead.
extern void (*BeforeFatal)();
