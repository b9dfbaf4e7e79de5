/*
 * Gives the script parser its base commands, registered from BaseCommands at construction. These
 * are #ifdef-style conditionals over a list of defined labels, plus Gamma, PixelFormat and
 * TypeInfo, which hand their arguments to the database or the type loader. ExecuteCommand skips a
 * command inside an inactive block before handing it to CzParser. The conditionals share m_Active,
 * m_Pending and the stack m_Conditionals of enclosing states, which each Ifdef pushes and each
 * Endif pops. CloseOpenConditionals warns about blocks left open when a script ends and resets all
 * three.
 */
#include "converter/core/CBaseParser.h"

#include "converter/core/CDatabase.h"
#include "converter/core/ChParser.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/ParserErrors.h"

#include <algorithm>
#include <cstdlib>

// Each row gives a command's name, handler, argument syntax, help text and flags, and the row of
// nulls ends the table. Only the four conditionals carry CommandRunsWhenInactive, so they still
// run inside a skipped block and the nesting stays counted.
const CommandRow CBaseParser::BaseCommands[] = {
    {"Gamma", static_cast<CommandHandler>(&CBaseParser::Gamma), "=gammaaval",
     "sets the gamma settings for everything that follows. Use Colorconversion for more control.", 0},
    {"Ifdef", static_cast<CommandHandler>(&CBaseParser::Ifdef), "label", "Just like C++, #ifdef label",
     CommandRunsWhenInactive},
    {"Elif", static_cast<CommandHandler>(&CBaseParser::Elif), "label",
     "almost just like C++, #elif label. We just don't have a clue about defined().", CommandRunsWhenInactive},
    {"Else", static_cast<CommandHandler>(&CBaseParser::Else), "", "Just like C++, #else", CommandRunsWhenInactive},
    {"Endif", static_cast<CommandHandler>(&CBaseParser::Endif), "", "Just like C++, #endif", CommandRunsWhenInactive},
    {"PixelFormat", static_cast<CommandHandler>(&CBaseParser::PixelFormat),
     "[NOALPHA= | ALPHA1= | ALPHA=] bitmasker [more specifications]",
     "Changes pixel format. Bitmasker is a text description of what to do, I.E. xRRRRRGGGGGBBBBB. NOALPHA is "
     "the default if unspecified, and a blank pixelformat will cause any subseuqent use of that format to force "
     "an error.",
     0},
    {"TypeInfo", static_cast<CommandHandler>(&CBaseParser::TypeInfo), "sourcefile [typedatafile]",
     "Parses sourcefile - assumed to be a PREPROCESSED C++ header file.Generates formats written to "
     "typedatafile for subsequent output to ZEL files. Also used to LOAD any previously loaded "
     "typedatafile.Any structure that you want to be output to a zel file has to have RHU_EXPORT in the "
     "class/struct declaration. Put it where _decllpec() would go - ie: class RHU_EXPORT booger.It's only "
     "needed on the final class, we'll figgure out embedded/baseclass stuff ourselves. Syntax cannot "
     "contain:\n* typedef struct structname syntax - use normal C++ struct structname instead\n* Function "
     "pointer typedefs - although syntatically they're fine, any usage of the the function that was "
     "typedef'd will result in an error since we pretty much ignore em - in general, the only typedef we can "
     "figgure out is simple typename subsitution\n* templates - we'll ignore em. Therefore, any class we care "
     "about better not have a template spec.\n* Scope of nested classes is promoted to global, so the naming "
     "may be an issue\n* No expression evaluation is performed - I.E. You can size an array as [9] but not "
     "[3*3] since we're not going to eval the *We ignore them, and don't calc them.\n* Most places "
     "expressions are allowed, don't be addin no stinkin whitespace...\n* Whatever else I forgot :)",
     0},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

CBaseParser::CBaseParser()
{
    m_GrammarName = "RhuParserGrammar";
    RegisterCommands(BaseCommands);
}

// Without a database the result is false.
bool CBaseParser::CheckTargetFile(const char* fileName) { return m_pDatabase && m_pDatabase->AddDependency(fileName); }

void CBaseParser::UndefineLabel(const std::string& label)
{
    // Removes every copy, should the label have been added more than once.
    m_Labels.erase(std::remove(m_Labels.begin(), m_Labels.end(), label), m_Labels.end());
}

bool CBaseParser::IsLabelDefined(const char* label) const
{
    return std::find(m_Labels.begin(), m_Labels.end(), label) != m_Labels.end();
}

bool CBaseParser::LabelOfStatementDefined(int node) { return IsLabelDefined(GetChildText(node, "Label", true)); }

void CBaseParser::ExecuteCommand(int node, const CommandRow& row)
{
    // Unflagged commands in a skipped block return here, before any output.
    if (!m_Active && !(row.flag & CommandRunsWhenInactive))
        return;
    // At level 2 each command starts its own line. Otherwise a level-1 call blanks 76 columns
    // between carriage returns and writes the name over the same line.
    if (!VerbosePrintf(2, "\nCommand=%s ", row.name))
        VerbosePrintf(1, "\r%76s\r%s ", "", row.name);
    CzParser::ExecuteCommand(node, row);
}

const char* CBaseParser::Ifdef(int node)
{
    // Endif restores the saved flags; CloseOpenConditionals reports the saved place and label.
    m_Conditionals.push_back({m_Active, m_Pending, StatementPlace::CurrentPlace(), GetChildText(node, "Label", true)});
    // Inside a skipped block both flags become 0, so no branch of this block can ever run.
    m_Pending = m_Active;
    if (m_Active) {
        // m_Pending means a later Elif or Else may still be taken. With labels {A}, "Ifdef B"
        // gives active 0, pending 1; "Elif A" then gives active 1, pending 0; "Else" then gives
        // active 0.
        m_Active = LabelOfStatementDefined(node) ? 1 : 0;
        m_Pending = !m_Active;
    }
    return nullptr;
}

const char* CBaseParser::Elif(int node)
{
    if (m_Conditionals.empty())
        return "elif without matching if";
    // The taken branch ends here, and pending stays 0, so no later branch runs.
    if (m_Active)
        m_Active = 0;
    else if (m_Pending) {
        m_Active = LabelOfStatementDefined(node) ? 1 : 0;
        m_Pending = !m_Active;
    }
    return nullptr;
}

const char* CBaseParser::Else(int)
{
    if (m_Conditionals.empty())
        return "else without matching if";
    // Runs only when no branch was taken and the enclosing block is active.
    if (!m_Active && m_Pending) {
        m_Pending = 0;
        m_Active = 1;
    } else
        m_Active = 0;
    return nullptr;
}

const char* CBaseParser::Endif(int)
{
    if (m_Conditionals.empty())
        return "endif without matching if";
    m_Active = m_Conditionals.back().active;
    m_Pending = m_Conditionals.back().pending;
    m_Conditionals.pop_back();
    return nullptr;
}

void CBaseParser::CloseOpenConditionals()
{
    for (const Conditional& open : m_Conditionals) {
        StatementPlace place(open.opened);
        // One warning per open block, outermost first, issued while a StatementPlace made from the
        // block's opening place is alive.
        Warning("#ifdef %s is not closed: the script ends without its #endif", open.label.c_str());
    }
    m_Conditionals.clear();
    // Leaves the parser as it was before any Ifdef.
    m_Active = 1;
    m_Pending = 0;
}

const char* CBaseParser::Gamma(int node)
{
    // atof reads text that is not a number as 0.
    m_pDatabase->SetGamma(static_cast<float>(atof(GetChildText(node, "Number", true))));
    return nullptr;
}

const char* CBaseParser::PixelFormat(int node) { return m_pDatabase->SetPixelFormat(*this, node); }

const char* CBaseParser::TypeInfo(int node)
{
    const std::string header = GetChildText(node, "FileName", true);
    // When CheckTargetFile reports true, the header is neither printed nor loaded.
    if (CheckTargetFile(header.c_str()))
        return nullptr;
    const char* saveText = GetChildText(node, "FileName2", false);
    // The second file name is optional; when it is absent, LoadTypeInfo gets an empty name.
    const std::string typeFile = saveText ? saveText : "";
    VerbosePrintf(2, "%s %s\n", header.c_str(), typeFile.c_str());
    LoadTypeInfo(header.c_str(), typeFile.c_str());
    return nullptr;
}
