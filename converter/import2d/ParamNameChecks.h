#pragma once
// Names in a parameter block that the game would not find: a class the engine and the host do
// not register, a member its class does not have, a label nothing defines. The level loads all
// the same, without the object or the value, so each one is a warning naming script and line.
#include "converter/import2d/CdbEditableParams.h"

#include <string>

class CzParser;

// The block statement at `node`, of `kind` (its command word), creates `className`.
void WarnIfNoSuchClass(CzParser& parser, int node, const std::string& kind, const std::string& className);

// A field read from `spec`, of `value`: its member must be one of the class's; the label a
// pointer field names is checked at the end of the run (PointedLabels).
void CheckFieldNames(CzParser& parser, int spec, const std::string& className,
                     const CdbEditableParams::UParamDefinition& field, const ZVariant& value);
