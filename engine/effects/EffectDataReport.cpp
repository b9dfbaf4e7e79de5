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
    printf("%s 0x%08lX: %s\n", object->GetClassName(), static_cast<unsigned long>(object->GetLabel()), text);
    fflush(stdout);
}
