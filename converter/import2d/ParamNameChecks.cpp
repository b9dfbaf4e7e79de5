#include "converter/import2d/ParamNameChecks.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CzParseFrame.h"
#include "converter/core/CzParser.h"
#include "converter/core/GameClassTable.h"
#include "converter/core/PointedLabels.h"

#include "core/names/CCRC32.h"

#include <cstring>

namespace {
std::string TextOr(const char* text) { return text ? text : ""; }

// How a script says that a pointer or handle points nowhere: no label is looked for.
bool IsNull(const char* label) { return !*label || !strcmp(label, "NULL") || !strcmp(label, "0"); }
} // namespace

void WarnIfNoSuchClass(CzParser& parser, int node, const std::string& kind, const std::string& className)
{
    const GameClassTable& classes = GameClassTable::BuiltIn();
    if (!classes.Known() || classes.HasClass(className))
        return;
    StatementPlace place(parser.CurrentFrame(), node);
    Warning("%s %s: the engine and the host register no object class of that name", kind.c_str(), className.c_str());
}

void CheckFieldNames(CzParser& parser, int spec, const std::string& className,
                     const CdbEditableParams::UParamDefinition& field, const ZVariant& value)
{
    const GameClassTable& classes = GameClassTable::BuiltIn();
    if (!classes.Known() || !parser.CurrentFrame())
        return;
    // An unknown class is warned about once, not once per field; an unnamed embedded child is
    // created and stored nowhere, as meant.
    if (classes.HasClass(className) && *field.Name && !classes.HasMember(className, field.Name)) {
        StatementPlace place(parser.CurrentFrame(), spec);
        Warning("%s: class %s has no member of that name; the value is dropped", field.Name, className.c_str());
    }
    if (field.Embedded || field.Text || IsNull(value.GetText()))
        return;
    static const unsigned long pointerType = CCRC32::GetCRC("pointer");
    static const unsigned long handleType = CCRC32::GetCRC("CZelHandle");
    // The place is only made for the fields noted: making it costs more than the checks.
    if (value.GetType() == pointerType) {
        const std::string place = parser.CurrentFrame()->Place(spec);
        // Written back as scripts write it: "CRendResource *pResource".
        const std::string type = TextOr(parser.GetChildText(spec, "PointerType", false));
        const char* gap = !type.empty() && type.back() == '*' ? "" : " ";
        PointedLabels::Note(value.GetText(), PointedLabels::Reach::Pointer, type + gap + field.Name, place);
    } else if (value.GetType() == handleType) {
        PointedLabels::Note(value.GetText(), PointedLabels::Reach::Handle, std::string("CZelHandle ") + field.Name,
                            parser.CurrentFrame()->Place(spec));
    }
}
