/*
 * Parses a tab-separated text table into maps of classes with their member types, parent links,
 * resource and name sets, plain record names and per-class heap byte counts, and answers lookups
 * on them. The constructor keeps a pointer to the member map of the latest class line, so member
 * lines attach to the class above them. BuiltIn builds one table from the embedded resource and
 * reuses it.
 */
#include "converter/core/GameClassTable.h"

#include "converter/core/ScriptResource.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Splits a line at its tabs.
std::vector<std::string> Fields(const std::string& line)
{
    // The last field is always pushed: "a\t" gives {"a", ""}, a line without tabs gives one field,
    // and "\tx\ty" gives {"", "x", "y"}.
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (std::string::size_type tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

} // namespace

const GameClassTable& GameClassTable::BuiltIn()
{
    // A function-local static is built once, so the resource is read only on the first call.
    static const GameClassTable table = [] {
        std::string text;
        LoadResourceBytes("GameClasses", ScriptResourceType, text);
        // Passing c_str() builds the constructor's string afresh, so the text ends at the first
        // NUL byte it holds.
        return GameClassTable(text.c_str());
    }();
    return table;
}

GameClassTable::GameClassTable(const std::string& text)
{
    std::istringstream lines(text);
    std::unordered_map<std::string, std::string>* members = nullptr;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = Fields(line);
        // A leading tab marks a member line: "\tspeed\tfloat\t1" stores "float" for speed, and the
        // default is not kept. A repeated member overwrites.
        if (fields.size() >= 2 && fields[0].empty()) {
            // Before any class line, or after a keyword line, members is null and the member line
            // is dropped.
            if (members)
                (*members)[fields[1]] = fields.size() >= 3 ? fields[2] : "";
        } else if (fields.size() == 2 && fields[0] == "resource") {
            m_Resources.insert(fields[1]);
            members = nullptr;
        } else if (fields.size() == 2 && fields[0] == "name") {
            m_Names.insert(fields[1]);
            members = nullptr;
        } else if (fields.size() == 2 && fields[0] == "record") {
            m_PlainRecords.insert(fields[1]);
            members = nullptr;
        } else if (fields.size() == 3 && fields[0] == "heap") {
            // Non-digit text reads as 0; a repeated class overwrites its count.
            m_ObjectBytes[fields[1]] = std::strtoull(fields[2].c_str(), nullptr, 10);
            members = nullptr;
        } else if (fields.size() == 2) {
            // operator[] creates an empty map, so a class with no member lines still counts for
            // HasClass and Known; repeating a class line adds to its map.
            members = &m_Classes[fields[0]];
            if (!fields[1].empty())
                m_Parents[fields[0]] = fields[1];
        }
    }
}

const std::string* GameClassTable::MemberType(const std::string& className, const std::string& member) const
{
    const auto found = m_Classes.find(className);
    if (found == m_Classes.end())
        return nullptr;
    const auto type = found->second.find(member);
    return type == found->second.end() ? nullptr : &type->second;
}

std::string GameClassTable::PointeeOf(const std::string& memberType)
{
    std::string pointee;
    // Every space and star is removed: "CRendResource *" gives "CRendResource".
    if (memberType.find('*') != std::string::npos)
        for (char c : memberType)
            if (c != ' ' && c != '*')
                pointee += c;
    return pointee;
}

bool GameClassTable::DerivesFrom(const std::string& className, const std::string& ancestor) const
{
    if (!HasClass(className))
        return false;
    // Every held class counts as a GObject.
    if (ancestor == "GObject")
        return true;
    // A ring of parents in a damaged table ends the walk once every class has been passed.
    const std::string* at = &className;
    // The class itself is compared first, so a class derives from itself. With 3 classes, at most
    // 4 names are checked.
    for (size_t steps = 0; at && steps <= m_Classes.size(); at = Parent(*at), ++steps)
        if (*at == ancestor)
            return true;
    return false;
}

const std::string* GameClassTable::Parent(const std::string& className) const
{
    // The stored parent need not be a held class; the walk stops at the first name with no parent
    // entry.
    const auto found = m_Parents.find(className);
    return found == m_Parents.end() ? nullptr : &found->second;
}
