#pragma once
// A folder of one test's own under the build tree, named by the test and its process, so that
// cases running side by side never meet, and made anew, so that a case never meets a file an
// earlier run of it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace mgtest {

// The folder, below `place` (a path under the build folder).
inline std::filesystem::path TestFolder(const std::filesystem::path& place)
{
    const std::filesystem::path folder =
        std::filesystem::path(MG_BINARY_DIR) / place /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The same, as a game's folder: bin/ holding a copy of the host program `host`, zel/ for its data.
inline std::filesystem::path HostGameFolder(const std::filesystem::path& place, const std::filesystem::path& host)
{
    const std::filesystem::path root = TestFolder(place);
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "zel");
    std::filesystem::copy_file(host, root / "bin" / "marlgate_host");
    return root;
}

} // namespace mgtest
