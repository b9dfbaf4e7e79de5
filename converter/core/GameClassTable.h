#pragma once
// The game-object classes a level can create, with the members a parameter block can set, and
// the resources the engine publishes by name, as the engine and the host register them. The
// program carries the table (written at build time from the registered classes themselves); a
// block naming a class or member that is not in it creates or sets nothing when the level loads.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class GameClassTable {
public:
    // The table built into the program; one that knows no classes where none is built in.
    static const GameClassTable& BuiltIn();

    // Reads the table's text form: "CLASS<tab>PARENT" lines, each followed by its members as
    // "<tab>NAME<tab>TYPE<tab>DEFAULT" lines, "resource<tab>NAME" lines, "name<tab>NAME" lines,
    // "heap<tab>CLASS<tab>BYTES" lines and "record<tab>NAME" lines.
    explicit GameClassTable(const std::string& text);

    // False when the table knows no classes at all: then nothing can be said about names.
    bool Known() const { return !m_Classes.empty(); }
    bool HasClass(const std::string& name) const { return m_Classes.count(name) != 0; }
    // False for a class the table does not hold, too.
    bool HasMember(const std::string& className, const std::string& member) const
    {
        return MemberType(className, member) != nullptr;
    }
    // The member's type as the class declares it ("float", "CRendResource *"); null for a member
    // the class does not have, or a class the table does not hold.
    const std::string* MemberType(const std::string& className, const std::string& member) const;
    // The class a class derives from, whose defaults its objects get too; null for a class
    // deriving from no registered class, or one the table does not hold.
    const std::string* Parent(const std::string& className) const;
    // The type a member of the declared type leads to: "CRendResource *" -> "CRendResource";
    // empty for a type that is no pointer.
    static std::string PointeeOf(const std::string& memberType);
    // Whether a member leading to the type holds a game object (one the engine makes: an embedded
    // value's child), as a member of a registered class's type, or of GObject, does.
    bool IsObjectClass(const std::string& type) const { return type == "GObject" || HasClass(type); }
    // Whether objects of the class are of class `ancestor` (a registered class it is or derives
    // from, or GObject).
    bool DerivesFrom(const std::string& className, const std::string& ancestor) const;
    bool PublishesResource(const std::string& name) const { return m_Resources.count(name) != 0; }
    // A name the engine acts on by its key alone (a menu command), which no data defines.
    bool KnowsName(const std::string& name) const { return m_Names.count(name) != 0; }
    // A record type of plain data the engine builds in place (a particle definition): its
    // records are listed in the type table.
    bool BuildsPlainRecord(const std::string& name) const { return m_PlainRecords.count(name) != 0; }
    // The engine heap an object of each class takes as a layout block makes it, with the layout
    // save's record of its values, by the class's name.
    const std::unordered_map<std::string, uint64_t>& ObjectBytes() const { return m_ObjectBytes; }

private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_Classes;
    std::unordered_map<std::string, std::string> m_Parents;
    std::unordered_set<std::string> m_Resources;
    std::unordered_set<std::string> m_Names;
    std::unordered_set<std::string> m_PlainRecords;
    std::unordered_map<std::string, uint64_t> m_ObjectBytes;
};
