// Files at fixed paths: the write helpers replace, append, create and remove
// as the shell did, and none of them follows a planted link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostcall/core/files.h"
#include "hostcall/test/hc_test.h"

namespace {

TEST(Files, WritersActLikeTheShell)
{
    hc_test::Root root;
    const char *f = "/tmp/wps_status";
    ASSERT_TRUE(hc::write_tmp_file(f, "success\n"));
    ASSERT_TRUE(hc::write_tmp_file(f, "timeout\n", 0700));
    EXPECT_EQ(root.read(f), "timeout\n") << "a rewrite replaces the content";
    ASSERT_TRUE(hc::append_tmp_file(f, "more\n"));
    EXPECT_EQ(root.read(f), "timeout\nmore\n");
    ASSERT_TRUE(hc::touch_tmp_file(f));
    EXPECT_EQ(root.read(f), "timeout\nmore\n") << "touch keeps the content";

    struct stat st;
    ASSERT_TRUE(hc::write_tmp_file("/tmp/cache", std::string_view("\0\1", 2), 0700));
    ASSERT_EQ(stat(root.file("/tmp/cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_size, 2);

    ASSERT_TRUE(hc::touch_tmp_file("/tmp/upgrade_flag"));
    EXPECT_TRUE(hc::path_exists("/tmp/upgrade_flag"));
    EXPECT_TRUE(hc::remove_file("/tmp/upgrade_flag"));
    EXPECT_FALSE(hc::path_exists("/tmp/upgrade_flag"));
    EXPECT_TRUE(hc::remove_file("/tmp/upgrade_flag")) << "rm -f of a missing file";
}

TEST(Files, NoWriteFollowsAPlantedLink)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/etc/passwd", "root:x:0:0\n"));
    const char *f = "/tmp/mqtt_properties";
    ASSERT_EQ(symlink(root.file("/etc/passwd").c_str(), root.file(f).c_str()), 0);
    EXPECT_FALSE(hc::write_tmp_file(f, "owned\n"));
    EXPECT_FALSE(hc::append_tmp_file(f, "owned\n"));
    EXPECT_FALSE(hc::touch_tmp_file(f));
    EXPECT_FALSE(hc::open_tmp_file(f, O_RDONLY));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(root.read("/etc/passwd"), "root:x:0:0\n");

    ASSERT_EQ(mkdir(root.file("/tmp/dir").c_str(), 0755), 0);
    EXPECT_FALSE(hc::write_tmp_file("/tmp/dir", "x"));
}

TEST(Files, FirstLine)
{
    hc_test::Root root;
    const struct {
        const char *content;
        std::size_t size;
        bool ok;
        const char *line;
    } cases[] = {
        {"connected\n", 32, true, "connected"}, {"connected\r\nmore\n", 32, true, "connected"},
        {"no newline", 32, true, "no newline"}, {"0123456789\n", 5, true, "0123"},
        {"\nsecond\n", 32, true, ""},           {"", 32, false, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(root.write("/tmp/mesh_status", c.content));
        char out[64] = "junk";
        EXPECT_EQ(hc::read_first_line("/tmp/mesh_status", out, c.size), c.ok) << c.content;
        EXPECT_STREQ(out, c.line) << c.content;
    }
    char out[8] = "junk";
    EXPECT_FALSE(hc::read_first_line("/tmp/missing", out, sizeof out));
    EXPECT_STREQ(out, "");
}

}  // namespace
