// The agent's side of device control in the sandboxed router: firmware
// installation, downloads with hostile values, the service stop, WPS, the
// beacon element and the channel scan, each run inside the sandbox against
// the stand-ins and checked in their call log. Nothing here can install,
// reboot or restore the machine running it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostcall/include/hostcall.h"
#include "tests/sandbox/sandbox.h"

namespace {

using Argvs = std::vector<std::vector<std::string>>;

const char kTestArg[] = R"({"command":"/sbin/sysupgrade","params":["--test","/var/tmp/upgrade.bin"]})";
const char kInstallArg[] = R"({"command":"/sbin/sysupgrade","params":["/var/tmp/upgrade.bin"]})";

class ControlSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        RT_SANDBOX_REQUIRE();
        ASSERT_TRUE(sb.up());
    }
    // The stand-in calls from index `from` on, as argument vectors.
    Argvs calls_since(std::size_t from) const
    {
        Argvs out;
        const auto all = sb.calls();
        for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].argv);
        return out;
    }
    bool exists(const std::string &rel) const
    {
        FILE *f = std::fopen(sb.path(rel).c_str(), "r");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    // Runs fn inside and returns its result as a signed byte.
    int inside(const std::function<int()> &fn) { return static_cast<signed char>(sb.run_inside(fn)); }

    rt::Sandbox sb;
};

TEST_F(ControlSandbox, UpgradeSequence)
{
    const std::vector<std::string> header{"/usr/bin/handleKORBAPktHeader", "-y", "/var/tmp/upgrade.bin"};
    const std::vector<std::string> test{"ubus", "call", "file", "exec", kTestArg};
    const std::vector<std::string> install{"ubus", "call", "file", "exec", kInstallArg};
    const Argvs starts{
        {"/etc/init.d/swanctl", "start"}, {"/etc/init.d/easycwmpd", "start"}, {"/etc/init.d/TMgr", "start"}};
    const struct {
        const char *what;
        bool flag;
        const char *header_exit, *exec_exit;
        int rc;
        Argvs calls;
        bool image_after;
    } cases[] = {
        {"installed", false, "0", "0", 0, {header, test, install}, true},
        {"another installation runs", true, "0", "0", 0, {}, true},
        {"header tool fails", false, "1", "0", -1, {header}, true},
        {"test run fails", false, "0", "1", -1, {header, test, starts[0], starts[1], starts[2]}, false},
        {"install fails", false, "0", "0 4", -1, {header, test, install, starts[0], starts[1], starts[2]}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sb.write("vartmp/upgrade.bin", "image"));
        std::remove(sb.path("tmp/upgrade_flag").c_str());
        if (c.flag) {
            ASSERT_TRUE(sb.write("tmp/upgrade_flag", ""));
        }
        ASSERT_TRUE(sb.write("fix/exit/handleKORBAPktHeader", c.header_exit));
        ASSERT_TRUE(sb.write("fix/exit/ubus.file.exec", c.exec_exit));
        const std::size_t from = sb.calls().size();
        EXPECT_EQ(inside([] { return platform_upgrade_handle(); }), c.rc);
        EXPECT_EQ(calls_since(from), c.calls);
        EXPECT_EQ(exists("tmp/upgrade_flag"), c.flag) << "the flag goes with the installation";
        EXPECT_EQ(exists("vartmp/upgrade.bin"), c.image_after);
    }
}

// Values from the cloud or a mesh peer reach curl and wget as single
// arguments: no shell ever sees them.
TEST_F(ControlSandbox, DownloadsTakeHostileValuesAsOneArgument)
{
    ASSERT_TRUE(sb.write("fix/data/curl", "http image"));
    ASSERT_TRUE(sb.write("fix/data/wget", "ftp image"));
    const std::string url = "http://fw.example/a.bin\"; touch /tmp/pwned; echo \"$(touch /tmp/pwned2)`reboot`";
    std::size_t from = sb.calls().size();
    EXPECT_EQ(inside([&] {
                  int64_t elapsed = -1;
                  return platfrom_download_file_by_http(url.c_str(), &elapsed) == 0 && elapsed >= 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(calls_since(from), (Argvs{{"curl", "-k", "-o", "/var/tmp/upgrade.bin", "-m", "900", url}}));
    EXPECT_EQ(sb.read("vartmp/upgrade.bin"), "http image");

    const std::string user = "u$(touch /tmp/pwned3)", password = "p'\";reboot;'";
    from = sb.calls().size();
    EXPECT_EQ(inside([&] {
                  int64_t elapsed = -1;
                  return platfrom_download_file_by_ftp("192.168.1.1/../var/tmp/upgrade.bin", &elapsed, user.c_str(),
                                                       password.c_str());
              }),
              0);
    // The credentials as URL userinfo: what could end it or name another
    // host is percent-encoded; shell syntax is no URL syntax and stays.
    EXPECT_EQ(calls_since(from),
              (Argvs{{"wget", "-P", "/var/tmp/", "-c",
                      "ftp://u$(touch%20%2Ftmp%2Fpwned3):p'%22;reboot;'@192.168.1.1/../var/tmp/upgrade.bin"}}));
    EXPECT_EQ(sb.read("vartmp/upgrade.bin"), "ftp image");

    // Refused before anything runs; a failing download is a failure.
    from = sb.calls().size();
    EXPECT_EQ(inside([] {
                  int64_t e;
                  return platfrom_download_file_by_http("-K/etc/shadow", &e) +
                         platfrom_download_file_by_ftp("h/f.bin", &e, "--ask-password", "p") +
                         platfrom_download_file_by_ftp("h/f.bin", &e, "u", "p\nQUIT");
              }),
              -3);
    EXPECT_TRUE(calls_since(from).empty());
    ASSERT_TRUE(sb.write("fix/exit/curl", "22"));
    EXPECT_EQ(inside([] {
                  int64_t e;
                  return platfrom_download_file_by_http("http://fw.example/a.bin", &e);
              }),
              -1);
    EXPECT_FALSE(exists("vartmp/upgrade.bin")) << "the old image went first";

    for (const char *canary : {"tmp/pwned", "tmp/pwned2", "tmp/pwned3"}) EXPECT_FALSE(exists(canary)) << canary;
    for (const auto &argv : calls_since(0)) EXPECT_NE(argv[0], "reboot");
}

TEST_F(ControlSandbox, ServiceStopResetAndFtpPath)
{
    std::size_t from = sb.calls().size();
    EXPECT_EQ(inside([] { return platform_kill_process(); }), 0);
    EXPECT_EQ(
        calls_since(from),
        (Argvs{{"/etc/init.d/swanctl", "stop"}, {"/etc/init.d/easycwmpd", "stop"}, {"/etc/init.d/TMgr", "stop"}}));
    EXPECT_EQ(sb.read("proc/sys/vm/drop_caches"), "3\n");

    from = sb.calls().size();
    EXPECT_EQ(inside([] { return platform_device_reset(); }), 0);
    EXPECT_EQ(calls_since(from), (Argvs{{"/usr/bin/sysconf", "--factory"}, {"reboot"}}));

    ASSERT_EQ(sb.exec({"ip", "addr", "add", "192.168.1.1/24", "dev", "br-lan"}), 0);
    EXPECT_EQ(inside([] {
                  char path[64];
                  if (platfrom_get_ftp_download_path(path, sizeof path) != 0) return 1;
                  FILE *f = std::fopen("/tmp/ftp_path", "w");
                  if (!f) return 1;
                  std::fputs(path, f);
                  std::fclose(f);
                  return 0;
              }),
              0);
    EXPECT_EQ(sb.read("tmp/ftp_path"), "192.168.1.1/../var/tmp/upgrade.bin");
}

TEST_F(ControlSandbox, WpsStatusAndVendorElement)
{
    const struct {
        const char *report;
        int rc;
        const char *file;
    } cases[] = {
        {"PBC Status: Disabled\nLast WPS result: Success\n", 1, "success\n"},
        {"PBC Status: Timed-out\nLast WPS result: None\n", 2, "timeout\n"},
        {"PBC Status: Active\nLast WPS result: None\n", 0, "start\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.report);
        ASSERT_TRUE(sb.write("tmp/wps_status", "start\n"));
        ASSERT_TRUE(sb.write("fix/out/hostapd_cli.-i.default_radio1.wps_get_status", c.report));
        EXPECT_EQ(inside([] { return get_wps_status("a0:b1:c2:d3:e4:f5"); }), c.rc);
        EXPECT_EQ(sb.read("tmp/wps_status"), c.file);
        EXPECT_EQ(inside([] { return platform_read_wps_status(); }), c.rc);
    }
    // The router itself is in the topology.
    EXPECT_EQ(inside([] { return get_wps_status("00-11-22-33-44-55"); }), 1);

    ASSERT_TRUE(sb.write("fix/exit/iwpriv.default_radio0.set_ie", "1 0"));
    const std::size_t from = sb.calls().size();
    EXPECT_EQ(inside([] {
                  unsigned char data[50];
                  for (int i = 0; i < 50; ++i) data[i] = static_cast<unsigned char>(200 + i);
                  return platform_pair_wlan_set_vendor_tag(data);
              }),
              0);
    std::string values = "54 80 111 154 22";
    for (int i = 0; i < 50; ++i) values += " " + std::to_string(200 + i);
    EXPECT_EQ(calls_since(from), (Argvs{{"iwpriv", "default_radio0", "set_ie", "8 " + values},
                                        {"iwpriv", "default_radio0", "set_ie", "8 " + values},
                                        {"/sbin/save_wifi_ie.sh", "8", values, "default_radio0"}}));
}

// A plain scan on its own thread with the real pauses (about 10 s): the
// driver's sequence, the one retry, and the flag cleared at the end.
TEST_F(ControlSandbox, ChannelScanThread)
{
    ASSERT_TRUE(sb.write("fix/exit/iwpriv.default_radio0.acs.bscan 0", "1 0"));
    const std::size_t from = sb.calls().size();
    EXPECT_EQ(inside([] {
                  if (update_chan_quality_thread_create() != 0) return 1;
                  if (__atomic_load_n(&scaning_run_flag, __ATOMIC_SEQ_CST) != 1) return 2;
                  for (int i = 0; i < 300 && __atomic_load_n(&scaning_run_flag, __ATOMIC_SEQ_CST); ++i) usleep(100000);
                  return __atomic_load_n(&scaning_run_flag, __ATOMIC_SEQ_CST) ? 3 : 0;
              }),
              0);
    Argvs expected;
    for (const char *radio : {"default_radio0", "default_radio1"}) {
        expected.push_back({"iwpriv", radio, "acs", "sw 1"});
        expected.push_back({"iwpriv", radio, "acs", "bscan 0"});
        if (std::strcmp(radio, "default_radio0") == 0) {
            expected.push_back({"iwpriv", radio, "acs", "sw 1"});
            expected.push_back({"iwpriv", radio, "acs", "bscan 0"});
        }
        expected.push_back({"iwpriv", radio, "acs", "sw 0"});
    }
    EXPECT_EQ(calls_since(from), expected);
}

}  // namespace
