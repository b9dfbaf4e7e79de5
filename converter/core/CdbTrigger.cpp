/*
 * Turns a trigger statement into a keyed input record. Load keeps the trigger's own name, checks
 * that its key is not taken, and then renames the element to a unique made-up label. It takes the
 * input value from a number or from the CRC of an identifier, and reads each KeyMap child through
 * LoadKey into m_Keys. Dump writes one CInputTrigger record holding the name, the key count and
 * the input value. That record is followed by one CInputDef record per collected key, in the order
 * the keys were read.
 */
#include "converter/core/CdbTrigger.h"

#include "converter/core/AutoStringLabel.h"
#include "converter/core/CDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/CzParser.h"
#include "converter/core/PointedLabels.h"
#include "converter/core/TextNumbers.h"
#include "converter/core/ZVariant.h"
#include "core/names/CCRC32.h"
#include "core/output/TextFormat.h"
#include "qvrn/ParserInterface.h"

#include <cctype>
#include <ctime>

namespace {

// Makes every trigger element's label unique while several statements share one trigger name.
unsigned long g_TriggerSerial = 0;

std::string Upper(const char* text)
{
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

ZVariant TypedValue(const char* type, unsigned long value)
{
    ZVariant variant;
    variant.Set(type, std::to_string(value).c_str());
    return variant;
}

} // namespace

CdbTrigger::CdbTrigger(const char* label, CDatabase* database) : CdbElement(label, database) {}

void CdbTrigger::Load(CzParser& parser, int node)
{
    // The name is kept before SetName replaces it below: the key check, the label and the dumped
    // InputLabel all use this original name.
    m_TriggerName = GetName();
    m_InputValue = 0;
    VerbosePrintf(3, "\nTrigger::Load %s (%08lX)\n", m_TriggerName.c_str(), GetKey());
    // The engine tells triggers apart by the key of their name alone.
    if (const char* other = GetDatabase()->EnterKeyedName("trigger", m_TriggerName))
        parser.Error(node, "Triggers %s and %s share the name key 0x%08lX: rename one of them", other,
                     m_TriggerName.c_str(), GetKey());
    // For trigger "Jump" and the first serial, the label reads "Jump__00000001__" followed by the
    // current time in hex; UnusedMadeUpName then settles it against names already taken.
    const std::string label =
        FormatText("%s__%08X__%08X", m_TriggerName.c_str(), static_cast<unsigned>(++g_TriggerSerial),
                   static_cast<unsigned>(time(nullptr)));
    SetName(UnusedMadeUpName(label, GetDatabase(), nullptr).c_str());
    MarkMadeUp();

    if (const char* number = parser.GetChildText(node, "Number", false))
        m_InputValue = static_cast<unsigned long>(ParseNumber(number));
    else if (const char* ident = parser.GetChildText(node, "Ident", false)) {
        // An identifier input is stored as the CRC of its text; a Number child takes precedence
        // when both are present.
        m_InputValue = CCRC32::GetCRC(ident);
        VerbosePrintf(3, "CRC input value %s = %08X\n", ident, static_cast<unsigned>(m_InputValue));
    }

    ParserInterface* runtime = parser.Parser();
    const int search = runtime->FindFirstNode("KeyMap", node);
    // A zero search means the trigger has no KeyMap children and keeps no keys; there is then no
    // search to free.
    if (!search)
        return;
    while (const int keyMap = runtime->FindNextNode(search))
        LoadKey(parser, keyMap);
    runtime->FreeFind(search);
}

void CdbTrigger::LoadKey(CzParser& parser, int keyMap)
{
    // The Key text is upper-cased and prefixed, so "space" is looked up as the constant
    // INPUT_SPACE.
    const std::string keyName = "INPUT_" + Upper(parser.GetChildText(keyMap, "Key", true));
    // NoModifier stands for "no condition"; Dump leaves SubCodes.Condition out for such keys.
    KeyDefinition definition = {TypeDatabase.GetConstant(keyName.c_str(), true), NoModifier};
    std::string modifierName;
    const char* modifier = parser.GetChildText(keyMap, "KeyMod", false);
    // An empty KeyMod counts as no condition, just like a missing one.
    if (modifier && *modifier) {
        const char* const ConditionPrefix = "INPUT_CONDITION_";
        modifierName = ConditionPrefix + Upper(modifier);
        // The author wrote the word alone: the refusal names that word and the words that work,
        // not the constant the converter made of it.
        if (!TypeDatabase.FindConstant(modifierName.c_str())) {
            std::string words;
            // Builds a comma-separated list of the words known after the prefix, for the error
            // message.
            for (const std::string& word : TypeDatabase.ConstantNamesAfter(ConditionPrefix))
                words += (words.empty() ? "" : ", ") + word;
            parser.Error(keyMap, "Trigger %s: %s is not a key condition; the conditions are %s (or none)\n",
                         m_TriggerName.c_str(), modifier, words.c_str());
        }
        definition.modifier = TypeDatabase.GetConstant(modifierName.c_str(), true);
    }
    VerbosePrintf(3, "Key = %s:%08X, Mod = %s:%08X\n", keyName.c_str(), static_cast<unsigned>(definition.key),
                  modifierName.c_str(), static_cast<unsigned>(definition.modifier));
    m_Keys.push_back(definition);
}

void CdbTrigger::Dump(CZelWriter& writer)
{
    VerbosePrintf(3, "\nTrigger::Dump %s (%08lX)\n", m_TriggerName.c_str(), CCRC32::GetCRC(m_TriggerName.c_str()));
    CType* trigger = TypeDatabase.FindType("CInputTrigger", true);
    trigger->Begin(writer, nullptr, false, 0);
    ZVariant label;
    label.Set("id", m_TriggerName.c_str());
    trigger->Dump(writer, "InputLabel", label, false, nullptr);
    PointedLabels::NoteKeyedName(static_cast<uint32_t>(CCRC32::GetCRC(m_TriggerName.c_str())));
    // Size is the key count, and exactly that many CInputDef records follow this one.
    trigger->Dump(writer, "Size", TypedValue("signed long", m_Keys.size()), false, nullptr);
    trigger->Dump(writer, "InputValue", TypedValue("unsigned long", m_InputValue), false, nullptr);

    CType* condition = TypeDatabase.FindType("CInputDef", true);
    for (const KeyDefinition& definition : m_Keys) {
        condition->Begin(writer, nullptr, false, 0);
        condition->Dump(writer, "Code", TypedValue("unsigned long", definition.key), false, nullptr);
        if (definition.modifier != NoModifier)
            condition->Dump(writer, "SubCodes.Condition", TypedValue("unsigned long", definition.modifier), false,
                            nullptr);
    }
}
