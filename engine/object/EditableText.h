#pragma once
// The texts a field takes on the editor's edit page, by the field's declared type: what a typed
// text means as the field's word, or why it means nothing the converter would read back the same.
// GObject::SetEditDataValue asks it for every field, and asks the layout save whether it can write
// what was read; a field of a type without a form is refused by both.
#include <string>

#include <windows.h>

struct EditableInfo;

namespace EditableText {

// One type's reading: a text into the field's four bytes, or the reason it is refused.
struct Form {
    const char* TypeName; // as declared; "*" stands for every pointer type
    std::string (*Read)(const EditableInfo& info, const char* text, DWORD& word);
};

// The forms, one for each type the edit page sets.
extern const Form kForms[];
extern const size_t kFormCount;

// The form of the field's type, or null where the page sets no member of that type.
const Form* FormOf(const EditableInfo& info);

} // namespace EditableText
