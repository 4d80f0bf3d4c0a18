#include <gtest/gtest.h>

#include "platform/free_space.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A directory that does not exist yet (unpacking creates it) counts on the disk it will be on.
TEST(FreeSpace, IsThatOfTheDiskThePathIsOrWillBeOn)
{
    TempDir dir;
    const auto seen = testing_support::runWithSmallDisk(dir.path(), 1 << 20, [&] {
        const auto empty = platform::freeSpace(dir.path() / "kavor" / "bases");
        writeFile(dir.path() / "half", std::string(512 * 1024, 'x'));
        const auto half = platform::freeSpace(dir.path());
        return std::to_string(empty.value_or(0)) + " " + std::to_string(half.value_or(0));
    });
    if (!seen)
        GTEST_SKIP() << "this system refuses a file system of our own";
    EXPECT_EQ(*seen, std::to_string(1 << 20) + " " + std::to_string(512 * 1024));
}

} // namespace
