/*
 * Helpers shared by the scene-effect tests: comparing text with a stored golden, dumping a class's
 * registration and editable list, printing floats at a fixed precision, and the traced-scene
 * fixture. SetUpScene calls ObjectTest::SetUp itself, so a derived SetUp calls it in place of the
 * base. It then seeds the random sequence, loads viewport 0's camera and projection, and routes
 * every primitive call into Recorded. TearDown removes the trace before the object model goes,
 * then zeroes the frame time and resets the transform state.
 */
#include "SceneEffectsSupport.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "core/math/CMatrix.h"
#include "core/names/CRandom.h"
#include "engine/object/CGameTimer.h"
#include "engine/render/Camera.h"
#include "engine/render/PrimBatch.h"

void ExpectSceneGolden(const std::string& name, const std::string& text)
{
    const std::string path = std::string(MG_TESTS_DIR) + "/engine/effects/golden/" + name;
    // The temporary stream is closed at the end of this statement and then read straight back, so
    // the comparison passes while the golden is rewritten. A missing file reads as empty, so the
    // comparison fails.
    if (getenv("MG_WRITE_GOLDEN"))
        std::ofstream(path) << text;
    std::ifstream in(path);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(text, stored.str()) << name;
}

std::string DescribeClass(DWORD classId)
{
    ClassTypeEntry* entry = GObject::FindClassEntry(classId);
    if (entry == nullptr)
        return "unregistered\n";
    char line[256];
    snprintf(line, sizeof line, "%s %08lX\n", entry->Name, static_cast<unsigned long>(entry->Flags));
    std::string text = line;
    // The list ends at the first entry whose Crc is 0. A null list gives only the class line.
    for (EditableInfo* info = entry->pEditable; info != nullptr && info->Crc != 0; ++info) {
        snprintf(line, sizeof line, "  %s %s %u %02X %08lX\n", info->Name, info->TypeName,
                 static_cast<unsigned>(info->Size), static_cast<unsigned>(info->Flags),
                 static_cast<unsigned long>(info->Crc));
        text += line;
    }
    return text;
}

std::string Fixed(float value, int digits)
{
    char text[64];
    snprintf(text, sizeof text, "%.*f", digits, static_cast<double>(value));
    // A negative zero prints as "-0.0000"; it means the same as zero here.
    if (text[0] == '-' && strtod(text, nullptr) == 0.0)
        return text + 1;
    return text;
}

std::string TracedSceneTest::Recorded;

void TracedSceneTest::Record(const char* line)
{
    Recorded += line;
    Recorded += "\n";
}

void TracedSceneTest::SetUpScene(unsigned long seed, const CVector& eye, float frameTime)
{
    ObjectTest::SetUp();
    ResetTransformState();
    GlobalRandom.counter = 0; // draws made by earlier tests must not shift this one
    GlobalRandom.Seed(seed);
    // The focus lies one unit along +Y from the eye, so viewport 0 looks along +Y.
    LoadEyeCamera(0, eye, CVector(eye.x, eye.y + 1.0f, eye.z));
    CMatrix projection;
    // A 90-degree view, aspect 1, near plane 1, far plane 1000.
    projection.Perspective(3.14159265f / 2.0f, 1.0f, 1.0f, 1000.0f);
    LoadProjection(0, projection);
    CGameTimer::tFrameTime = frameTime;
    Recorded.clear();
    // The trace is hooked last, after Recorded is emptied.
    SetPrimitiveTrace(Record);
}

void TracedSceneTest::TearDown()
{
    SetPrimitiveTrace(nullptr);
    ObjectTest::TearDown();
    CGameTimer::tFrameTime = 0.0f;
    ResetTransformState();
}
