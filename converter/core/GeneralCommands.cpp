// The data commands that are neither preprocessor commands nor asset importers: output options,
// the small elements, the translation source and the console commands.
#include "converter/core/CRhuParser.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CLodList.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CdbBinthing.h"
#include "converter/core/CdbLoadZel.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/CdbString.h"
#include "converter/core/CdbTrigger.h"
#include "converter/core/TranslationDatabase.h"
#include "converter/import2d/CdbBackground.h"
#include "converter/import2d/CdbSpriteTexture.h"
#include "converter/import3d/ClwScene.h"
#include "converter/import3d/Geometry.h"
#include "converter/core/ConsoleOutput.h"
#include "qvrn/ParserInterface.h"

#include <cctype>
#include <cstdio>
#include <string>

// Starts at 0; Hack sets it to 1.
unsigned char g_MapHack = 0;

const char* CRhuParser::Axis(int node)
{
    const std::string text = GetChildText(node, "Text", true);
    // Culling starts from the database's current CullFront setting. CullBack is checked last, so
    // when both children are given the value is 0.
    int culling = m_pDatabase->AxisFormat.CullFront;
    if (FindChild(node, "CullFront", false))
        culling = 1;
    if (FindChild(node, "CullBack", false))
        culling = 0;
    VerbosePrintf(1, "%s", text.c_str());
    VerbosePrintf(2, "\n");
    m_pDatabase->AxisFormat.Parse(text.c_str(), culling);
    return nullptr;
}

const char* CRhuParser::Binary(int node)
{
    const std::string label = GetChildText(node, "Label", true);
    const std::string fileName = GetChildText(node, "FileName", true);
    // When CheckTargetFile reports true for the file, no element is made.
    if (CheckTargetFile(fileName.c_str()))
        return nullptr;
    VerbosePrintf(1, "%s %s", label.c_str(), fileName.c_str());
    VerbosePrintf(2, "\n");
    CdbBinthing* element = new CdbBinthing(label.c_str(), m_pDatabase);
    element->SetFileName(fileName.c_str());
    return nullptr;
}

const char* CRhuParser::Diagnostic(int node)
{
    // At verbosity 1 or below every diagnostic word is ignored.
    if (VerboseLevel <= 1)
        return nullptr;
    ParserInterface* parser = Parser();
    // Words are compared as written, with no change of case, and unknown words are skipped without
    // a message.
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child)) {
        const std::string word = NodeText(child);
        if (word == "types")
            TypeDatabase.Diagnostic();
        else if (word == "data")
            m_pDatabase->Diagnostic();
        else if (word == "sprites")
            CdbSpriteTexture::Diagnostics = true;
        else if (word == "anim")
            g_AnimDiagnostics = true;
        else if (word == "normals")
            g_NormalDiagnostics = true;
        else if (word == "nosmoothing")
            g_NormalSmoothing = false;
        else if (word == "maps")
            g_MapDiagnostics = true;
    }
    return nullptr;
}

const char* CRhuParser::Hack(int node)
{
    ParserInterface* parser = Parser();
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child)) {
        std::string word = NodeText(child);
        // Lowercasing lets "MAPS" or "Maps" match.
        for (char& c : word)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // Any word other than maps is reported through Error.
        if (word != "maps")
            Error(node, "Cannot determine Hack option %s", word.c_str());
        VerbosePrintf(1, "\nMAP HACK ENABLED!!!!!\n");
        g_MapHack = 1;
    }
    VerbosePrintf(2, "\n");
    return nullptr;
}

const char* CRhuParser::Include(int node)
{
    const std::string fileName = GetChildText(node, "FileName", true);
    // The file is checked, then recorded as a dependency, and only then parsed.
    CheckIncludable(node, fileName.c_str());
    m_pDatabase->AddDependency(fileName.c_str());
    Parse(fileName.c_str());
    return nullptr;
}

const char* CRhuParser::LoadZel(int node)
{
    const std::string fileName = GetChildText(node, "FileName", true);
    VerbosePrintf(1, "%s", fileName.c_str());
    VerbosePrintf(2, "\n");
    new CdbLoadZel(fileName.c_str(), m_pDatabase);
    // The file name and the command's place are passed on to PointedLabels.
    PointedLabels::NoteLoadedFile(fileName, PlaceOf(node));
    return nullptr;
}

const char* CRhuParser::LodMap(int node)
{
    g_LodList.Parse(*this, node);
    return nullptr;
}

const char* CRhuParser::Message(int node)
{
    // The script author's own note: shown whatever the verbosity, as the command's help promises.
    std::string text = GetChildText(node, "QuotedString", true);
    // Quotes are stripped only when both ends have one: "\"hi\"" prints hi, while a lone quote
    // character is printed as it is.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    printf("%s\n", text.c_str());
    return nullptr;
}

const char* CRhuParser::NoCompression(int)
{
    // Nothing shown here sets m_Compress back to true.
    m_Compress = false;
    return nullptr;
}

const char* CRhuParser::String(int node)
{
    const std::string label = GetChildText(node, "Label", true);
    VerbosePrintf(2, "%s\n", label.c_str());
    CdbString* element = new CdbString(label.c_str(), m_pDatabase);
    // Passing false makes the quoted text optional, and an absent child gives null; a FileName
    // child is then required instead.
    const char* quoted = GetChildText(node, "QuotedString", false);
    if (quoted) {
        const std::string text = quoted;
        element->SetText(text.c_str(), true, 0, false, true);
    } else {
        const std::string fileName = GetChildText(node, "FileName", true);
        // Both paths pass the same flags, so text given inline and text loaded from a file are
        // treated alike.
        element->LoadFile(fileName.c_str(), true, 0, false, true);
    }
    return nullptr;
}

const char* CRhuParser::TranslationFile(int node)
{
    const std::string fileName = GetChildText(node, "FileName", true);
    // This is the same test as in Binary: the translations load only when CheckTargetFile reports
    // false.
    if (!CheckTargetFile(fileName.c_str()))
        CTranslationDatabase::Current()->Load(fileName.c_str(), DefinedLabels());
    return nullptr;
}

const char* CRhuParser::Trigger(int node)
{
    // When AddDependency with no file returns true, no trigger element is made.
    if (m_pDatabase->AddDependency(nullptr))
        return nullptr;
    const std::string label = GetChildText(node, "Label", true);
    CdbTrigger* element = new CdbTrigger(label.c_str(), m_pDatabase);
    element->Load(*this, node);
    return nullptr;
}
