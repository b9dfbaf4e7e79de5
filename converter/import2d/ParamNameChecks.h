#pragma once
// Names in a parameter block that the game would not find: a class the engine and the host do
// not register, a member its class does not have, a label nothing defines. The level loads all
// the same, without the object or the value, so each one is a warning naming script and line.
// Values of the wrong kind for their member: the engine copies a field's bytes into the member as
// they are, so a number in a pointer member is followed as an address and a label's key in a
// float member is read as a float. What would crash the game or lose the object stops the
// conversion; a number of another kind, which the engine reads as some other number, warns.
#include "converter/import2d/CdbEditableParams.h"

#include <string>

class CzParser;

// The block statement at `node`, of `kind` (its command word), creates `className`.
void WarnIfNoSuchClass(CzParser& parser, int node, const std::string& kind, const std::string& className);

// A field of `block` read from `spec`, of `value`: its member must be one of the class's and its
// value of a kind the member holds; the label a pointer, handle or id field names is checked at
// the end of the run (PointedLabels).
void CheckFieldNames(CzParser& parser, int spec, const CdbEditableParams& block, const std::string& className,
                     const CdbEditableParams::UParamDefinition& field, const ZVariant& value);

// A value for a member its class does not have, a parameter block's or an event message's: warned
// at the statement being run and dropped, so a script that names a member the engine lacks still
// converts. `field` names the value as the warning shows it.
void WarnNoSuchMember(const std::string& field, const std::string& className);
