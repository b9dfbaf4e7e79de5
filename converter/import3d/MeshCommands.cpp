// The script commands of meshes: Mesh, PS2Icon, Meshformat and Material.
#include "converter/core/CDatabase.h"
#include "converter/core/CRhuParser.h"
#include "converter/core/CTypeDatabase.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import3d/CdbMaterial.h"
#include "converter/import3d/ClwMesh.h"
#include "converter/import3d/MeshTextures.h"
#include "qvrn/ParserInterface.h"

#include <string>

const char* CRhuParser::Mesh(int node)
{
    const std::string label = GetChildText(node, "Label", true);
    const std::string fileName = GetChildText(node, "FileName", true);
    // When CheckTargetFile returns true, the statement ends here and no mesh is made; nullptr is
    // the success result.
    if (CheckTargetFile(fileName.c_str()))
        return nullptr;
    VerbosePrintf(1, "%s %s", label.c_str(), fileName.c_str());
    VerbosePrintf(2, "\n");
    ClwMesh* mesh = new ClwMesh(label.c_str(), m_pDatabase);
    mesh->Load(fileName.c_str(), 1, nullptr, 0);
    return nullptr;
}

const char* CRhuParser::PS2Icon(int node)
{
    const std::string label = GetChildText(node, "Label", true);
    const std::string fileName = GetChildText(node, "FileName", true);
    // Unlike Mesh, this ignores the result and always loads the icon mesh.
    CheckTargetFile(fileName.c_str());
    VerbosePrintf(1, "%s %s", label.c_str(), fileName.c_str());
    VerbosePrintf(2, "\n");
    ClwMesh* mesh = new ClwMesh(label.c_str(), m_pDatabase);
    // Set before Load is called, so the flag is in place while loading.
    mesh->IconFlag = 1;
    mesh->Load(fileName.c_str(), 1, nullptr, 0);
    return nullptr;
}

const char* CRhuParser::Meshformat(int node)
{
    // A switch changes only when its child is present: an Off child turns it off, and any other
    // form turns it on.
    if (int compress = FindChild(node, "CompressVerts", false))
        CdbMesh::CompressVertsSwitch = !FindChild(compress, "Off", false);
    if (int colour = FindChild(node, "ColorVerts", false)) {
        CdbMesh::ColourVertsSwitch = !FindChild(colour, "Off", false);
        // The warning is given only when colour vertices are turned on.
        if (CdbMesh::ColourVertsSwitch)
            Warning("meshes converted after this line get colour vertices, which the engine does not draw "
                    "(a level that shows one says so and leaves it out); Meshformat ColorVerts=Off turns them off");
    }
    return nullptr;
}

// Runs one block of a Material statement: textures become entries numbered from 0 within the
// block, nested Specular and Environment blocks start entries of their own with their flags.
const char* CRhuParser::MaterialBlock(int node, CdbMaterial*& current, unsigned long flags)
{
    // Local to each call, so a nested Specular or Environment block numbers its textures from 0
    // again.
    int entry = 0;
    ParserInterface* parser = Parser();
    for (int child = parser->GetChildNode(node, 0); child; child = parser->GetNextSibling(child)) {
        const std::string name = NodeName(child);
        if (name == "Label") {
            const std::string label = NodeText(child);
            VerbosePrintf(1, "%s", label.c_str());
            VerbosePrintf(2, "\n");
            // Later textures attach to this material. current is shared by reference with nested
            // blocks, so a Label inside one also changes the material the outer block adds to.
            current = new CdbMaterial(label.c_str(), m_pDatabase);
        } else if (name == "Texture") {
            // The Texture statement leaves its element in m_pCurrentTexture, which is read right
            // after.
            DispatchStatement(child);
            CdbElement* texture = m_pCurrentTexture;
            if (!texture)
                return "Expected last element to be setup, and it obviously wasn't.";
            if (!IsTexture(texture))
                return "Expected last element to be a texture, and it wasn't.\nIt was there, but it wasn't a texture.";
            // A texture before any Label is counted but attached to nothing; AddEntry is told
            // whether this is the block's first texture.
            if (current)
                current->AddEntry(texture, entry != 0, flags);
            ++entry;
        } else if (name == "SpecularMaterial" || name == "EnvironmentMaterial") {
            const unsigned long blockFlags = TypeDatabase.GetConstant(
                name == "SpecularMaterial" ? "MAT_DATA_SPECULAR" : "MAT_DATA_ENVIRONMENT", true);
            // A failure message from a nested block ends the whole statement.
            if (const char* failure = MaterialBlock(child, current, blockFlags))
                return failure;
        }
    }
    return nullptr;
}

const char* CRhuParser::Material(int node)
{
    CdbMaterial* current = nullptr;
    // Top-level textures carry no extra flags.
    return MaterialBlock(node, current, 0);
}
