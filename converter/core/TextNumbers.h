#pragma once

// strtol and strtoul as the 32-bit target has them: a number past the 32-bit range saturates
// there, so it does here whatever the width of long on the building host.
long TargetStrtol(const char* text, char** end, int base);
unsigned long TargetStrtoul(const char* text, char** end, int base);

// Numbers as scripts write them: "0x" or "0X" introduces hexadecimal, anything else is decimal
// (a leading 0 does not mean octal). A null text reads as 0.
long ParseNumber(const char* text);
unsigned long ParseUnsigned(const char* text);

// True for a text that reads as a non-zero number, or that spells zero with digits and x's
// ("0", "000", "0x00"); false for null, empty and other texts.
bool IsNumber(const char* text);
