/*
 * Formats the message into a 512-byte buffer, where vsnprintf cuts off longer text, and prints it
 * on stdout after the object's class and label, then flushes.
 */
#include "engine/effects/EffectDataReport.h"

#include <stdarg.h>
#include <stdio.h>

#include "engine/object/GObject.h"

void ReportEffectData(GObject* object, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char scratch[16];
    printf("%s %s: %s\n", object->GetClassName(), GObject::LabelName(object->GetLabel(), scratch), text);
    fflush(stdout);
}
