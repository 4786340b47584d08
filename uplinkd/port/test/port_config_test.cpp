// The port list from /etc/config/uplinkd.
#include "uplinkd/port/port_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/zkuci.h"
#include "tests/support/scratch_dir.h"

namespace {

std::vector<std::string> names(const port_list &l) { return std::vector<std::string>(l.name, l.name + l.count); }

const std::vector<std::string> kDefaults = {"eth0", "eth1", "eth2", "eth3", "wan1_4096"};

class PortConfig : public ::testing::Test {
protected:
    rt::ScratchDir dir{"port-config"};
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        zkuci_set_config_dir(dir.c_str());
    }
    void TearDown() override { zkuci_set_config_dir(nullptr); }
};

TEST_F(PortConfig, FileNamesThePorts)
{
    const struct {
        const char *file;  // nullptr: no file at all
        port_config_status status;
        std::vector<std::string> ports;
        const char *note;  // a part of the note; "" for none
    } cases[] = {
        {nullptr, port_config_status::defaults, kDefaults, ""},
        {"config uplinkd 'main'\n\tlist port 'lan1'\n\tlist port 'wan'\n",
         port_config_status::file,
         {"lan1", "wan"},
         ""},
        {"config uplinkd\n\toption port 'lan1 lan2\twan'\n", port_config_status::file, {"lan1", "lan2", "wan"}, ""},
        {"config uplinkd 'main'\n\tlist port 'lan1'\n\tlist port 'lan1'\n", port_config_status::file, {"lan1"}, ""},
        {"config uplinkd 'main'\n\tlist port 'a/b'\n\tlist port 'sixteen_chars_xx'\n\tlist port 'x:1'\n"
         "\tlist port '..'\n\tlist port 'eth9'\n",
         port_config_status::file,
         {"eth9"},
         "port name 'a/b' is not an interface name, passed over"},
        {"config uplinkd 'main'\n\tlist port 'a/b'\n", port_config_status::defaults, kDefaults,
         "port name 'a/b' is not an interface name"},
        {"config uplinkd 'main'\n\toption other 'x'\n", port_config_status::defaults, kDefaults, "names no port"},
        {"config something 'main'\n\tlist port 'lan1'\n", port_config_status::defaults, kDefaults, "names no port"},
        {"config uplinkd 'main'\n\toption port 'p1 p2 p3 p4 p5 p6 p7 p8 p9'\n",
         port_config_status::file,
         {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"},
         "only the first 8 ports are watched"},
        {"config uplinkd 'main'\n\tlist port 'lan1\n", port_config_status::broken, kDefaults, "Parse error"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.file("uplinkd");
        std::remove(path.c_str());
        if (c.file) {
            ASSERT_TRUE(dir.write("uplinkd", c.file));
        }
        port_list got{};
        char note[192];
        EXPECT_EQ(port_config_read(got, note), c.status) << (c.file ? c.file : "(none)");
        EXPECT_EQ(names(got), c.ports) << (c.file ? c.file : "(none)");
        if (c.note[0] == '\0') {
            EXPECT_STREQ(note, "") << (c.file ? c.file : "(none)");
        } else {
            EXPECT_NE(std::string(note).find(c.note), std::string::npos) << note;
        }
    }
}

TEST_F(PortConfig, ControlBytesInANameNeverReachTheNote)
{
    ASSERT_TRUE(dir.write("uplinkd", "config uplinkd 'main'\n\tlist port 'bad\x01\x1b[2Jname'\n"));
    port_list got{};
    char note[192];
    port_config_read(got, note);
    for (const char *p = note; *p; ++p) EXPECT_FALSE(static_cast<unsigned char>(*p) < 0x20) << note;
    EXPECT_NE(std::string(note).find("bad??[2Jname"), std::string::npos) << note;
}

// What the package installs reads as the ports the agent has without it.
TEST_F(PortConfig, ShippedFileHoldsTheDefaults)
{
    const std::string shipped = rt::read_file(UPLINKD_SOURCE_DIR "/packaging/uplinkd.config");
    ASSERT_FALSE(shipped.empty());
    ASSERT_TRUE(dir.write("uplinkd", shipped));
    port_list got{};
    char note[192];
    EXPECT_EQ(port_config_read(got, note), port_config_status::file);
    EXPECT_STREQ(note, "");
    EXPECT_EQ(names(got), kDefaults);
    EXPECT_EQ(names(got), names(PORT_CONFIG_DEFAULTS));
}

}  // namespace
