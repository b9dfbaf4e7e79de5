// The documentation that can be checked is checked: the tutorial's files are taken from its page,
// converted and run to a screenshot, and the generated reference must match what the programs
// define now.
#include "../support/RunCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Documentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(MG_BINARY_DIR) / "tests" / "end_to_end" /
                 (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

// An uncompressed 32-bit TGA's pixel at (x, y) counted from the top, as blue, green, red.
struct Screenshot {
    int width = 0, height = 0;
    bool topDown = false;
    std::string bytes;
    const unsigned char* At(int x, int y) const
    {
        const int row = topDown ? y : height - 1 - y;
        return reinterpret_cast<const unsigned char*>(bytes.data()) + 18 + (size_t(row) * width + x) * 4;
    }
};

Screenshot ReadScreenshot(const fs::path& path)
{
    Screenshot shot;
    shot.bytes = ReadText(path);
    if (shot.bytes.size() < 18)
        return shot;
    const auto* header = reinterpret_cast<const unsigned char*>(shot.bytes.data());
    shot.width = header[12] | header[13] << 8;
    shot.height = header[14] | header[15] << 8;
    shot.topDown = (header[17] & 0x20) != 0;
    if (header[2] != 2 || header[16] != 32 || shot.bytes.size() < 18 + size_t(shot.width) * shot.height * 4)
        shot.width = shot.height = 0;
    return shot;
}

} // namespace

// The page's files and commands, run in page order: the converter says nothing is wrong, the
// trigger moves the cursor twice, the screenshot shows the crate and the moved cursor, and the
// recorded sound is not silent.
TEST_F(Documentation, TheFirstLevelTutorialRunsAsWritten)
{
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_TESTS_DIR "/end_to_end/doc_tutorial.py " MG_SOURCE_DIR "/docs/first-level.md '" +
                           folder.string() + "' " MG_SOURCE_DIR " " MG_BINARY_DIR " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: frame 10 right, cursor at 40,420"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("demo: frame 20 right, cursor at 60,420"), std::string::npos) << run.output;

    const Screenshot shot = ReadScreenshot(folder / "mygame" / "PCX_Cap_000000.tga");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The cursor's white square now spans 60..100 by 420..460; where it started is background.
    const unsigned char* cursor = shot.At(80, 440);
    EXPECT_GT(cursor[0] + cursor[1] + cursor[2], 700);
    const unsigned char* home = shot.At(30, 440);
    EXPECT_LT(home[0] + home[1] + home[2], 200);
    // The crate stands in the middle: wood is red above blue, the background blue above red.
    int wood = 0;
    for (int y = 160; y < 300; ++y)
        for (int x = 260; x < 380; ++x)
            wood += shot.At(x, y)[2] > shot.At(x, y)[0] + 40;
    EXPECT_GT(wood, 1000);

    const std::string sound = ReadText(folder / "mygame" / "level1.wav");
    ASSERT_GT(sound.size(), 44u);
    int loudest = 0;
    for (size_t at = 44; at + 1 < sound.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(uint8_t(sound[at]) | uint8_t(sound[at + 1]) << 8))));
    EXPECT_GT(loudest, 1000);
}

// The reference is generated; a command, class member or constant changed without
// regenerating it (python3 scripts/make_reference.py build/bin/wexlorn
// build/converter/rhutypes/RhuTypes.txt . docs/reference.md) fails here.
TEST_F(Documentation, TheReferenceMatchesWhatTheProgramsDefine)
{
    const fs::path generated = folder / "reference.md";
    const mgtest::CommandResult run =
        mgtest::RunCommand(std::string(MG_PYTHON) +
                           " " MG_SOURCE_DIR "/scripts/make_reference.py " MG_WEXLORN " " MG_BINARY_DIR
                           "/converter/rhutypes/RhuTypes.txt " MG_SOURCE_DIR " '" +
                           generated.string() + "' 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string committed = ReadText(fs::path(MG_SOURCE_DIR) / "docs" / "reference.md");
    const std::string fresh = ReadText(generated);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(committed == fresh) << "docs/reference.md is out of date: regenerate it with scripts/make_reference.py";
}
