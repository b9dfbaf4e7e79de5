#pragma once
// Shared pieces of the scene-effect tests: goldens under golden/ and a dump of a class's
// registration and editable list, the contract with the converter's creation data.
#include <string>

#include "ObjectTestSupport.h"
#include "core/math/CVector.h"

// Compares text with golden/<name>; with MG_WRITE_GOLDEN set the file is written instead.
void ExpectSceneGolden(const std::string& name, const std::string& text);

// "name flags" then one line per editable: name, type name, size, flag byte, name key.
std::string DescribeClass(DWORD classId);

// Fixed-precision text of a float, so goldens do not depend on the last bits printf keeps.
std::string Fixed(float value, int digits = 4);

// A live object model whose drawing calls are recorded: a seeded random sequence, viewport 0
// looking along +Y from an eye with a 90-degree view, and every immediate-mode call appended
// to Recorded, one line each.
class TracedSceneTest : public ObjectTest {
protected:
    void SetUpScene(unsigned long seed, const CVector& eye, float frameTime = 1.0f / 30.0f);
    void TearDown() override;

    static std::string Recorded;

private:
    static void Record(const char* line);
};
