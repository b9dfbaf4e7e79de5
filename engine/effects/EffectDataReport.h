#pragma once
// One line on stdout about a value of a level's data that an effect cannot use as it stands,
// naming the object by its class and label (its text where the level carries it, else the key in
// hex) so that the record can be found in the level.
class GObject;

void ReportEffectData(GObject* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
