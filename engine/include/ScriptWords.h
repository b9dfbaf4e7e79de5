#pragma once
// The words of the script language a label may not be, and the label rule built on them. The
// editor judges a typed label by it before a save writes the label into a script, so that the
// converter takes what the save wrote; a test holds the list to the grammar the converter reads.
#include <cctype>
#include <cstddef>

namespace ScriptWords {

// The grammar's reserved words, matched in any letter case. Those starting with '#' can never be
// a label's whole text, but are listed as the grammar lists them.
// clang-format off
inline constexpr const char* kReserved[] = {
    "ifdef", "endif", "else", "elif", "TypeInfo", "Trigger", "TranslationFile", "Texture", "SuperSkeleton",
    "String", "Sprite", "Specular", "Sound", "Skeleton", "RecToScript", "PixelFormat", "Particle",
    "ParamReport", "PS2Icon", "Nocompression", "Tamblemap", "Mips", "MipFilter", "MipDrop", "MipColor",
    "Message", "MeshFormat", "Mesh", "Material", "Map", "Logo", "LodMap", "LoadZel", "LayoutParams",
    "ImplicitTextures", "VeskTemplateParams", "Hack", "Gamma", "ForceMipDrop", "Font", "EventScript", "Event",
    "Environment", "Emitter", "EmbeddedParams", "Diagnostic", "DefaultParams", "DataMap", "Binary", "Axis",
    "Array", "Animation", "AnimTable", "AnimMultiplier", "#include", "#ifdef", "#endif", "#else", "#elif"};
// clang-format on

// The reserved word the text is (in any letter case), else null.
inline const char* ReservedWord(const char* text)
{
    for (const char* word : kReserved) {
        size_t i = 0;
        while (word[i] != '\0' &&
               tolower(static_cast<unsigned char>(text[i])) == tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (word[i] == '\0' && text[i] == '\0')
            return word;
    }
    return nullptr;
}

// Whether every character is one a label is made of: ASCII letters, digits and '_'.
inline bool IsLabelCharacters(const char* text)
{
    if (*text == '\0')
        return false;
    for (const char* at = text; *at != '\0'; ++at)
        if (!((*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z') || (*at >= '0' && *at <= '9') || *at == '_'))
            return false;
    return true;
}

} // namespace ScriptWords
