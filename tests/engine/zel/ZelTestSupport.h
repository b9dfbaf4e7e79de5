#pragma once
// What the packed-data and shell tests share: a record type and a game-object class that the
// fixture files use, and helpers over the fixture data folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/CZelStaticResource.h"
#include "engine/object/GObject.h"

#pragma pack(push, 1)
// A record of the tests: it notes every construction and destruction.
class CZelProbe : public CZelStaticResource {
public:
    CZelProbe();
    ~CZelProbe() override;

    DWORD Value;
    const char* pText;
    CZelHandle Handle;
    void* pImport;

    static std::vector<DWORD>& Constructed();
    static std::vector<DWORD>& Destroyed();

    // What the loader told a probe's constructor about the records in memory right before it,
    // itself and right after it: whether each counts as built.
    struct Sight {
        const CZelProbe* at;
        bool before, self, after;
        bool typed; // listed as a typed record of its class while being built
    };
    static std::vector<Sight>& Sights();
};
#pragma pack(pop)

// A game-object class whose objects the fixture levels create from fill data.
class GZelProbeObject : public GObject {
    DECLARE_GOBJECT(GZelProbeObject, GObject)

    int SpecifyEditable(EditableInfo*& cursor) override;

    int Count;
    float Speed;
    CZelProbe* pProbe; // the loader must have fixed both up: relocated or imported, and bound
    CZelHandle Handle;
    void* pAny; // states no rule: lasting bytes of any kind
};

// Tests that load fixture files, with the chunk categories the fixtures are written for.
class ZelLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CZelFile::LoadChunkCategories(0x11);
        GObject::InitEditableInfo();
    }
    // Objects outlive the files that created them; each test starts with an empty tree.
    void TearDown() override { GObject::DestroyObjects(); }
};

// The probe record exported under the name, or null.
CZelProbe* ExportedProbe(const char* name);
int CountObjects(DWORD classId);

// Loads and unloads the files one after the other in a child process whose output goes to the
// file at outputPath (discarded by default); returns its wait status. A refusal ends the child
// with the loader's fatal error, not the test.
int LoadInChild(const std::vector<std::string>& relativeNames, const std::string& outputPath = "/dev/null");
// Loads one file in a child process; returns its wait status and what it printed.
int LoadCapturingOutput(const std::string& name, std::string& output);

// The folder of the profile manager's card, which lies beside the data folder.
std::string ProfileRoot();
