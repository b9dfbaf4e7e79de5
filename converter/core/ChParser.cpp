/*
 * Reads C++ header declarations into the global TypeDatabase. Read opens a parse frame and Walk
 * descends the tree, handing classes, typedefs and variable declarations to their readers.
 * ReadClass takes a class's children in order: it recurses into nested classes, reorders them
 * ahead of their container, and adds declared members that are resolved against the types read so
 * far. LoadTypeResource reuses the types of a resource through a static image cache, or through an
 * image packed at build time, before parsing again. TypeImageOf packs the types of a file together
 * with the file's text.
 */
#include "converter/core/ChParser.h"

#include "converter/core/ConsoleOutput.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/CzParseFrame.h"
#include "converter/core/ParserErrors.h"
#include "converter/core/ScriptResource.h"
#include "converter/core/TextNumbers.h"
#include "qvrn/ParserInterface.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// Type words are looked up as one name ("unsigned long"), however the header spaced them.
std::string TypeWords(const char* words)
{
    // Collapses each run of whitespace to one space and drops leading spaces, so "unsigned\n  long
    // " becomes "unsigned long"; a null pointer gives an empty name.
    std::string name;
    for (const char* c = words ? words : ""; *c; ++c) {
        if (!isspace(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != ' ')
            name += ' ';
    }
    if (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// Declares a nested type ahead of the type that holds it: exchanges the last two types.
void SwapLastTwoTypes()
{
    const int count = TypeDatabase.GetSize();
    if (count < 2)
        return;
    CType* container = TypeDatabase[count - 2];
    // Detaching the type second from the end and adding it back moves it last, so [A, B] ends as
    // [B, A].
    TypeDatabase.Detach(container);
    TypeDatabase.Add(container);
}

} // namespace

ChParser::ChParser() { m_GrammarName = "HParserGrammar"; }

void ChParser::Parse(const char* fileName)
{
    VerbosePrintf(3, "ChParser::Parse(%s)\n", fileName);
    Read(fileName, false);
}

void ChParser::ParseResource(const char* resourceName)
{
    VerbosePrintf(3, "ChParser::ParseResource(%s)\n", resourceName);
    Read(resourceName, true);
}

void ChParser::Read(const char* name, bool fromResource)
{
    const int program = OpenParse(name, fromResource, "program", 1);
    NodeName(program);
    Walk(program);
    CloseFrame();
}

void ChParser::Walk(int node)
{
    const std::string name = NodeName(node);
    // Class and typedef nodes are read whole and their children are not walked; a variable
    // declaration is read as a constant and is still walked into.
    if (name == "ClassDeclaration") {
        ReadClass(TypeDatabase.NewType(), node, nullptr);
        return;
    }
    if (name == "SimpleTypedef") {
        ReadTypedef(TypeDatabase.NewType(), node);
        return;
    }
    if (name == "VariableDeclaration")
        ReadConstant(node);
    ParserInterface* parser = Parser();
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child))
        Walk(child);
}

std::string ChParser::DeclaredTypeName(int declaration)
{
    const char* named = GetChildText(declaration, "TypeName.Ident", false);
    if (named && *named)
        return named;
    return TypeWords(GetChildText(declaration, "TypeName", false));
}

void ChParser::ReadClass(CType* type, int node, CType* enclosing)
{
    // Children are taken in order, so an enum is read only when RhuSpecifier came before it in the
    // class.
    bool exported = false;
    bool named = false;
    std::string declarator;
    ParserInterface* parser = Parser();
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child)) {
        const std::string name = NodeName(child);
        if (name == "ClassDeclaration") {
            CType* nested = TypeDatabase.NewType();
            ReadClass(nested, child, type);
            SwapLastTwoTypes();
        } else if (name == "VariableDeclaration")
            ReadClassMembers(type, child);
        else if (name == "FunctionDeclaration") {
            // Any virtual function makes the type carry a table pointer.
            if (FindChild(child, "VirtualSpecifier", false))
                type->HasTablePointer = true;
        } else if (name == "ClassKey") {
            const std::string key = NodeText(child);
            // Any key other than "class" or "struct" is taken as a union.
            type->TypeKind = key == "class" ? CType::Class : key == "struct" ? CType::Struct : CType::Union;
        } else if (name == "InheritanceSpec") {
            const std::string baseName = GetChildText(child, "Ident", true);
            type->BaseName = baseName;
            type->Base = TypeDatabase.FindType(baseName.c_str(), false);
            if (!type->Base)
                ReportError(CurrentFrame(), ErrUndefinedType, child, true, baseName.c_str());
        } else if (name == "ClassName") {
            const std::string className = NodeText(child);
            if (TypeDatabase.FindType(className.c_str(), false))
                ReportError(CurrentFrame(), ErrRedefinition, child, true, className.c_str());
            type->SetName(className.c_str());
            named = true;
        } else if (name == "Ident") {
            if (!enclosing)
                ReportError(CurrentFrame(), ErrIdentifierExpected, child, true);
            declarator = NodeText(child);
        } else if (name == "RhuSpecifier")
            exported = true;
        else if (name == "EnumDeclaration" && exported) {
            const std::string prefix = type->GetName();
            ReadEnum(child, prefix.c_str());
        }
    }
    // The layout is computed only after every member has been read, with the exported flag as
    // found.
    type->ComputeLayout(exported);
    if (!named)
        ++m_UnnamedTypes;
    // Top-level classes, and named nested classes with no declarator, do not become members. Other
    // nested classes become a member of the enclosing type; an unnamed one with no declarator is
    // named after the type's made-up name.
    if (!enclosing || (named && declarator.empty()))
        return;
    if (declarator.empty())
        declarator = type->GetName();
    enclosing->Members.push_back(std::make_unique<CMember>());
    CMember& member = *enclosing->Members.back();
    member.Name = declarator;
    member.TypeName = type->GetName();
    enclosing->ResolveMember(member);
}

void ChParser::ReadClassMembers(CType* type, int declaration)
{
    const std::string typeName = DeclaredTypeName(declaration);
    ParserInterface* parser = Parser();
    for (int child = parser->GetChildNode(declaration, 0); child; child = parser->GetNextSibling(child)) {
        const std::string name = NodeName(child);
        if (name == "FunctptrVariableDeclaration")
            ReadMember(type, child, "unsigned long");
        else if (name == "VariableSpecs") {
            // A variable with no type name is reported before the member is read.
            if (typeName.empty())
                ReportError(CurrentFrame(), ErrSymbolExpected, child, true, "TypeName");
            ReadMember(type, child, typeName);
        }
    }
}

void ChParser::ReadTypedef(CType* type, int node)
{
    const std::string name = GetChildText(node, "Ident", true);
    type->SetName(name.c_str());
    type->TargetName = TypeWords(GetChildText(node, "TypeName", true));
    type->TypeKind = CType::Typedef;
    // A pointer typedef gets size 4 without looking up its target type.
    if (FindChild(node, "TypeQualifier.PointerOp", false)) {
        type->TargetIsPointer = true;
        type->Size = 4;
        return;
    }
    CType* target = TypeDatabase.FindType(type->TargetName.c_str(), false);
    if (!target)
        ReportError(CurrentFrame(), ErrUndefinedType, node, true, type->TargetName.c_str());
    type->Base = target;
    // A plain typedef copies its target's size, so the target must already be in the database.
    type->Size = target->Size;
}

void ChParser::ReadMember(CType* type, int declarator, const std::string& typeName)
{
    type->Members.push_back(std::make_unique<CMember>());
    CMember& member = *type->Members.back();
    member.Name = GetChildText(declarator, "Ident", true);
    member.TypeName = typeName;
    if (FindChild(declarator, "TypeQualifier.PointerOp", false))
        member.IsPointer = true;
    if (const char* bits = GetChildText(declarator, "NumBits", false))
        member.BitWidth = TargetStrtoul(bits, nullptr, 10);
    if (const int arraySpecs = FindChild(declarator, "ArraySpecs", false)) {
        // A record of packed data must fit its 28-bit segment offsets; a larger array is
        // refused rather than wrapped around.
        const unsigned long long MaxCount = 0x0FFFFFFF;
        ParserInterface* parser = Parser();
        // The count is 1 when at least one dimension is present and 0 otherwise. Dimensions
        // multiply, so [4][8] gives 32. The limit is checked after each product.
        unsigned long long count = parser->GetChildNode(arraySpecs, 0) ? 1 : 0;
        for (int dimension = parser->GetChildNode(arraySpecs, 0); dimension;
             dimension = parser->GetNextSibling(dimension)) {
            count *= strtoull(NodeText(dimension), nullptr, 10);
            if (count > MaxCount)
                Error(declarator, "Array %s is too large\n", member.Name.c_str());
        }
        member.Count = static_cast<unsigned long>(count);
    }
    type->ResolveMember(member);
}

void LoadTypeInfo(const char* headerFile, const char* typeFile)
{
    ChParser reader;
    reader.Parse(headerFile);
    // The type file is saved only when a non-empty name is given.
    if (typeFile && *typeFile)
        TypeDatabase.Save(typeFile);
}

void LoadTypeResource(const char* resourceName)
{
    // Every script of a run starts from the same built-in types: they are read once and put
    // back from their image afterwards. A reader that reports at the verbose levels reads again,
    // so that every load says the same.
    static std::map<std::string, std::shared_ptr<const CTypeDatabase::Image>> images;
    // Reuse applies only when the database holds only built-in types and the verbose level is
    // below 2.
    const bool reusable = TypeDatabase.HoldsOnlyBuiltins() && VerboseLevel < 2;
    if (reusable) {
        auto known = images.find(resourceName);
        if (known != images.end()) {
            TypeDatabase.Restore(*known->second);
            return;
        }
    }
    if (reusable) {
        // The program may carry the types of its type file made at build time, which spares
        // every run the parse; an image made from another text than the one carried is unused.
        std::string text, packed;
        if (LoadResourceBytes((std::string(resourceName) + "Image").c_str(), ScriptResourceType, packed) &&
            LoadResourceBytes(resourceName, ScriptResourceType, text)) {
            // Unpack yields nothing when the image was made from a different text than the one
            // carried, and then the resource is parsed instead.
            if (std::shared_ptr<const CTypeDatabase::Image> image = CTypeDatabase::Unpack(packed, text)) {
                TypeDatabase.Restore(*image);
                images[resourceName] = image;
                return;
            }
        }
    }
    ChParser reader;
    reader.ParseResource(resourceName);
    // An image is cached only when every type has a name, because unnamed types are named
    // differently on each reading.
    if (reusable && reader.UnnamedTypes() == 0)
        images[resourceName] = TypeDatabase.Capture();
}

std::string TypeImageOf(const char* typeFile)
{
    ChParser reader;
    reader.Parse(typeFile);
    // Types without a name make the image unusable, so an empty string is returned.
    if (reader.UnnamedTypes() != 0)
        return std::string();
    std::string text;
    FILE* file = fopen(typeFile, "rb");
    if (!file)
        return std::string();
    char buffer[65536];
    // The file's text is read in 64 KiB chunks. It is packed beside the types so that Unpack can
    // match the two later.
    while (size_t got = fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, got);
    const bool failed = ferror(file) != 0;
    fclose(file);
    // A read error also gives an empty string rather than a partial image.
    return failed ? std::string() : CTypeDatabase::Pack(*TypeDatabase.Capture(), text);
}
