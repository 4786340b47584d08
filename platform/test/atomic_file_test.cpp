#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace {

TEST(AtomicFile, ReplacesTheFileWholeWithTheModeAskedFor)
{
    rt::ScratchDir dir("atomic_file");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("status");
    ASSERT_TRUE(platform::write_file_atomic(path.c_str(), "a=1\n"));
    EXPECT_EQ(dir.read("status"), "a=1\n");
    ASSERT_TRUE(platform::write_file_atomic(path.c_str(), "b=2\n", 0600));
    EXPECT_EQ(dir.read("status"), "b=2\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A directory that is not there: refused, nothing left behind.
    EXPECT_FALSE(platform::write_file_atomic(dir.file("no/such").c_str(), "x"));
    EXPECT_FALSE(platform::write_file_atomic("", "x"));
    EXPECT_FALSE(platform::write_file_atomic(nullptr, "x"));
    // A directory in the way of the rename: the old text stays, no temporary file.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("busy")));
    EXPECT_FALSE(platform::write_file_atomic(dir.file("busy").c_str(), "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("busy.new")));
}

}  // namespace
