// Reboot, restore and firmware installation against fake commands on a
// scratch root: nothing here can reboot, restore or install anything.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hostcall/core/upgrade.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "platform/zkuci.h"
#include "tests/support/agentsim.h"
#include "tests/support/fake_commands.h"

namespace {

using Lines = std::vector<std::string>;

const char kImage[] = "/var/tmp/upgrade.bin";
const char kFlag[] = "/tmp/upgrade_flag";
const char kTestArg[] = R"({"command":"/sbin/sysupgrade","params":["--test","/var/tmp/upgrade.bin"]})";
const char kInstallArg[] = R"({"command":"/sbin/sysupgrade","params":["/var/tmp/upgrade.bin"]})";

class Control : public ::testing::Test {
protected:
    // Installs a stand-in for /usr/bin/reset-keep-wan under the root.
    void reset_keep_wan(mode_t mode)
    {
        ASSERT_TRUE(root.write("/usr/bin/reset-keep-wan", "#!/bin/sh\n"));
        ASSERT_EQ(::chmod(root.file("/usr/bin/reset-keep-wan").c_str(), mode), 0);
    }
    // Every curl or wget run takes kDownloadSeconds and leaves `file` (when
    // set) under the root, as a download does.
    void downloads(const char *file)
    {
        cmds.observe([this, file](const rt::CommandCall &c) {
            if (c.argv[0] != "curl" && c.argv[0] != "wget") return;
            clock.advance(kDownloadSeconds);
            if (file) root.write(file, "image");
        });
    }
    static constexpr long long kDownloadSeconds = 7;

    hc_test::Root root;
    hc_test::Clock clock;
    rt::FakeCommands cmds;
};

TEST_F(Control, RebootWithoutAgentRebootsHere)
{
    testing::internal::CaptureStdout();
    command_reboot(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cmds.lines(), Lines{"reboot"});
    EXPECT_NE(out.find("Send reboot cmd to mqtt failed,reboot myself\r"), std::string::npos) << out;
    EXPECT_NE(out.find("MQTT is disable, reboot myself.\r"), std::string::npos) << out;
}

TEST_F(Control, RestoreWithoutAgentKeepsTheWanWhenItCan)
{
    const Lines prepare{"/usr/bin/reset-keep-wan prepare"};
    const Lines cleanup{"/usr/bin/reset-keep-wan cleanup"};
    const Lines tail{"firstboot -y", "reboot"};
    const struct {
        const char *what;
        mode_t tool;  // 0: not installed
        int prepare_status;
        Lines lines;
        bool failed_message;
    } cases[] = {
        {"no tool", 0, 0, tail, false},
        {"tool not executable", 0644, 0, tail, false},
        {"prepare succeeds", 0755, 0, {prepare[0], tail[0], tail[1]}, false},
        {"prepare fails", 0755, 1, {prepare[0], cleanup[0], tail[0], tail[1]}, true},
        {"prepare cannot run", 0755, -1, {prepare[0], cleanup[0], tail[0], tail[1]}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(root.file("/usr/bin/reset-keep-wan").c_str());
        if (c.tool) reset_keep_wan(c.tool);
        cmds.clear();
        cmds.on({"/usr/bin/reset-keep-wan", "prepare"}, {c.prepare_status, ""});
        testing::internal::CaptureStdout();
        command_restore(nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cmds.lines(), c.lines);
        EXPECT_NE(out.find("MQTT is disable, restore myself.\r"), std::string::npos) << out;
        EXPECT_EQ(out.find("reset_keep_wan prepare failed, continue without preserving WAN.\r") != std::string::npos,
                  c.failed_message)
            << out;
    }
}

// With the agent there, it is asked and nothing runs here; an agent that
// hangs up without a reply counts as absent.
TEST_F(Control, RebootAndRestoreGoToTheAgent)
{
    rt::AgentSim sim;
    ASSERT_TRUE(sim.start(root.file("/tmp/mqtt_ext_if.sock"), {"--script", "normal,normal,close"}));
    command_reboot(nullptr);
    command_restore(nullptr);
    EXPECT_TRUE(cmds.lines().empty());

    testing::internal::CaptureStdout();
    command_reboot(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cmds.lines(), Lines{"reboot"});

    ASSERT_TRUE(sim.wait_requests(3));
    const auto req = sim.requests();
    EXPECT_EQ(req[0].type, 2u);
    EXPECT_EQ(req[0].frame, "72544b5a02000000");
    EXPECT_EQ(req[1].type, 3u);
    EXPECT_EQ(req[1].frame, "72544b5a03000000");
    EXPECT_EQ(req[2].type, 2u);
}

TEST_F(Control, FactoryResetAndServiceStop)
{
    platform_device_reset();
    EXPECT_EQ(cmds.lines(), (Lines{"/usr/bin/sysconf --factory", "reboot"}));
    EXPECT_EQ(clock.sleeps(), std::vector<unsigned>{1});

    cmds.clear();
    ASSERT_TRUE(root.write("/proc/sys/vm/drop_caches", ""));
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform_kill_process(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[platform_kill_process] platform_kill_process\n");
    EXPECT_EQ(cmds.lines(), (Lines{"/etc/init.d/swanctl stop", "/etc/init.d/easycwmpd stop", "/etc/init.d/TMgr stop"}));
    EXPECT_EQ(root.read("/proc/sys/vm/drop_caches"), "3\n");
}

TEST_F(Control, UpgradeSequence)
{
    const std::string header = "/usr/bin/handleKORBAPktHeader -y /var/tmp/upgrade.bin";
    const std::string test = std::string("ubus call file exec ") + kTestArg;
    const std::string install = std::string("ubus call file exec ") + kInstallArg;
    const Lines starts{"/etc/init.d/swanctl start", "/etc/init.d/easycwmpd start", "/etc/init.d/TMgr start"};
    // What the installation prints: each command as a shell would take it.
    auto says = [](const std::string &line) { return "[platform_upgrade_handle] " + line + "\n"; };
    const std::string begin = says("platform_upgrade_handle");
    const std::string ran = begin + says("cmd: touch /tmp/upgrade_flag") + says("cmd: " + header);
    const std::string tested = ran + says(std::string("cmd: ubus call file exec '") + kTestArg + "'");
    const std::string installing = tested + says(std::string("cmd: ubus call file exec '") + kInstallArg + "'");
    const std::string restored = "[platform_restore_process] platform_restore_process\n";
    const struct {
        const char *what;
        bool image, flag;
        int header, test, install;
        int rc;
        Lines lines;
        bool flag_after, image_after;
        std::string printed;
    } cases[] = {
        {"installed",
         true,
         false,
         0,
         0,
         0,
         0,
         {header, test, install},
         false,
         true,
         installing + says("cmd: rm -f /tmp/upgrade_flag")},
        {"no image", false, false, 0, 0, 0, -1, {}, false, false, begin},
        {"another installation runs", true, true, 0, 0, 0, 0, {}, true, true, begin},
        {"header tool fails",
         true,
         false,
         1,
         0,
         0,
         -1,
         {header},
         false,
         true,
         ran + says("Rm KORBAPktHeader failed") + says("cmd: rm -f /tmp/upgrade_flag")},
        {"test run fails",
         true,
         false,
         0,
         1,
         0,
         -1,
         {header, test, starts[0], starts[1], starts[2]},
         false,
         false,
         tested + says("sysupgrade --test failed") + restored},
        {"install fails",
         true,
         false,
         0,
         0,
         255,
         -1,
         {header, test, install, starts[0], starts[1], starts[2]},
         false,
         false,
         installing + says("sysupgrade failed") + restored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(root.file(kImage).c_str());
        ::unlink(root.file(kFlag).c_str());
        if (c.image) {
            ASSERT_TRUE(root.write(kImage, "image"));
        }
        if (c.flag) {
            ASSERT_TRUE(root.write(kFlag, ""));
        }
        cmds.clear();
        bool flag_while_stripping = false;
        cmds.observe([&](const rt::CommandCall &call) {
            if (call.argv[0] == "/usr/bin/handleKORBAPktHeader") flag_while_stripping = root.exists(kFlag);
        });
        cmds.on({"/usr/bin/handleKORBAPktHeader"}, {c.header, ""});
        cmds.on({"ubus", "call", "file", "exec", kTestArg}, {c.test, ""});
        cmds.on({"ubus", "call", "file", "exec", kInstallArg}, {c.install, ""});

        testing::internal::CaptureStdout();
        EXPECT_EQ(platform_upgrade_handle(), c.rc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(cmds.lines(), c.lines);
        EXPECT_EQ(root.exists(kFlag), c.flag_after);
        EXPECT_EQ(root.exists(kImage), c.image_after);
        if (!c.lines.empty()) {
            EXPECT_TRUE(flag_while_stripping) << "the flag marks the installation from its start";
        }
    }
}

TEST_F(Control, HttpDownload)
{
    const std::string hostile = "http://cdn.example/fw.bin\"; reboot; echo \"$(id)'`x`";
    const struct {
        const char *what;
        std::string url;
        int status;
        const char *file;  // what curl leaves behind
        int rc;
        bool runs;
    } cases[] = {
        {"downloaded", "https://cdn.example/fw.bin", 0, kImage, 0, true},
        {"shell text stays one argument", hostile, 0, kImage, 0, true},
        {"curl fails", "https://cdn.example/fw.bin", 28, kImage, -1, true},
        {"curl succeeds without a file", "https://cdn.example/fw.bin", 0, nullptr, -1, true},
        {"option-like URL", "-o/etc/passwd", 0, kImage, -1, false},
        {"control character", "https://cdn.example/fw.bin\nreboot", 0, kImage, -1, false},
        {"empty URL", "", 0, kImage, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(root.write(kImage, "an older image"));
        cmds.clear();
        cmds.on({"curl"}, {c.status, ""});
        downloads(c.file);
        int64_t elapsed = -1;
        EXPECT_EQ(platfrom_download_file_by_http(c.url.c_str(), &elapsed), c.rc);
        EXPECT_EQ(elapsed, c.runs ? kDownloadSeconds : 0);
        const auto calls = cmds.calls();
        if (c.runs) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"curl", "-k", "-o", kImage, "-m", "900", c.url}));
            EXPECT_EQ(root.exists(kImage), c.file != nullptr);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_FALSE(root.exists(kImage)) << "the old image goes before any download";
        }
    }
}

TEST_F(Control, FtpDownload)
{
    // 400 characters, 1200 once encoded: the URL would pass 1023.
    const std::string kLongPassword(400, '/');
    const char *peer = "192.168.1.1/../var/tmp/upgrade.bin";
    const struct {
        const char *what;
        const char *host_path, *user, *password;
        int status;
        const char *file;  // what wget leaves behind
        int rc;
        const char *url;  // null: nothing runs
    } cases[] = {
        {"from a mesh peer", peer, "ftpuser", "secret", 0, kImage, 0,
         "ftp://ftpuser:secret@192.168.1.1/../var/tmp/upgrade.bin"},
        {"hostile credentials stay in one argument", "files.example/fw/image.bin", "u;reboot", "p'$(reboot)\"`id`", 0,
         "/var/tmp/image.bin", 0, "ftp://u;reboot:p'$(reboot)%22%60id%60@files.example/fw/image.bin"},
        // Delimiters in a credential would otherwise end the userinfo and
        // send the password to another host.
        {"URL delimiters in the password", "files.example/fw/image.bin", "u", "p@ss:w/rd?#", 0, "/var/tmp/image.bin", 0,
         "ftp://u:p%40ss%3Aw%2Frd%3F%23@files.example/fw/image.bin"},
        {"URL delimiters and a percent in the user", "files.example/fw/image.bin", "me@evil.example:21/x%", "p", 0,
         "/var/tmp/image.bin", 0, "ftp://me%40evil.example%3A21%2Fx%25:p@files.example/fw/image.bin"},
        {"bytes beyond ASCII", "files.example/fw/image.bin", "u", "gr\xc3\xbc\xc3\x9f", 0, "/var/tmp/image.bin", 0,
         "ftp://u:gr%C3%BC%C3%9F@files.example/fw/image.bin"},
        {"anonymous", peer, "", "", 0, kImage, 0, "ftp://:@192.168.1.1/../var/tmp/upgrade.bin"},
        {"wget fails", peer, "u", "p", 8, kImage, -1, "ftp://u:p@192.168.1.1/../var/tmp/upgrade.bin"},
        {"no file under the remote name", peer, "u", "p", 0, "/var/tmp/other.bin", -1,
         "ftp://u:p@192.168.1.1/../var/tmp/upgrade.bin"},
        {"no file name", "files.example/", "u", "p", 0, kImage, -1, "ftp://u:p@files.example/"},
        {"option-like user", peer, "-O/etc/shadow", "p", 0, kImage, -1, nullptr},
        {"option-like host", "--post-file=/etc/shadow", "u", "p", 0, kImage, -1, nullptr},
        {"control character in the password", peer, "u", "p\r\nQUIT", 0, kImage, -1, nullptr},
        {"empty host", "", "u", "p", 0, kImage, -1, nullptr},
        {"too long once encoded", peer, "u", kLongPassword.c_str(), 0, kImage, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(root.file("/var/tmp/image.bin").c_str());
        ::unlink(root.file("/var/tmp/other.bin").c_str());
        ASSERT_TRUE(root.write(kImage, "an older image"));
        cmds.clear();
        cmds.on({"wget"}, {c.status, ""});
        downloads(c.file);
        int64_t elapsed = -1;
        EXPECT_EQ(platfrom_download_file_by_ftp(c.host_path, &elapsed, c.user, c.password), c.rc);
        EXPECT_EQ(elapsed, c.url ? kDownloadSeconds : 0);
        const auto calls = cmds.calls();
        if (c.url) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"wget", "-P", "/var/tmp/", "-c", c.url}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(Control, NullArgumentsAreRefused)
{
    int64_t elapsed = 0;
    uint16_t time = 0;
    EXPECT_EQ(platfrom_download_file_by_http(nullptr, &elapsed), -1);
    EXPECT_EQ(platfrom_download_file_by_http("http://x/y", nullptr), -1);
    EXPECT_EQ(platfrom_download_file_by_ftp("h/f", &elapsed, nullptr, "p"), -1);
    EXPECT_EQ(platfrom_download_file_by_ftp("h/f", &elapsed, "u", nullptr), -1);
    EXPECT_EQ(platfrom_get_ftp_download_path(nullptr, 64), -1);
    EXPECT_EQ(platform_get_upgrade_time(nullptr), -1);
    EXPECT_TRUE(cmds.calls().empty());

    EXPECT_EQ(platform_get_upgrade_time(&time), 0);
    EXPECT_EQ(time, 180);
    char path[64];
    EXPECT_EQ(platfrom_get_ftp_download_path(path, sizeof path), 0);
    EXPECT_TRUE(std::string(path).ends_with("/../var/tmp/upgrade.bin")) << path;
    char small[8];
    EXPECT_EQ(platfrom_get_ftp_download_path(small, sizeof small), 0);
    EXPECT_EQ(std::string(small).size(), 7u);
}

TEST_F(Control, OrbaUpgradeStatus)
{
    auto get = [](const char *option) {
        char buf[64] = "<none>";
        zkuci_get("orba_upgrade", "orba_upgrade", option, buf, sizeof buf);
        return std::string(buf);
    };
    EXPECT_EQ(platform_set_orba_upgrade_status(1), -1) << "no orba_upgrade package";

    ASSERT_TRUE(root.write("/etc/config/orba_upgrade", "config orba_upgrade 'orba_upgrade'\n"));
    EXPECT_EQ(platform_set_orba_upgrade_status(2), 0);
    EXPECT_EQ(get("upgrade_status"), "<none>");
    EXPECT_EQ(platform_set_orba_upgrade_status(1), 0);
    EXPECT_EQ(get("upgrade_status"), "download_success");
    EXPECT_EQ(get("upgrade_message"), "Download completed successfully");
    EXPECT_EQ(platform_set_orba_upgrade_status(0), 0);
    EXPECT_EQ(get("upgrade_status"), "download_timeout");
    EXPECT_EQ(get("upgrade_message"), "Download time-out");
}

}  // namespace
