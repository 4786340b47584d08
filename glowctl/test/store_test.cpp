// glowctl against the real configuration store in a scratch directory: what
// lands in the package files, and what a restart reads back from them.
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/sys.h"
#include "glowctl/uci_led.h"
#include "platform/zkuci.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void quiet(int, const char *) {}

class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        zkuci_set_config_dir(dir_.c_str());
        glow_set_root(dir_.c_str());  // state files land here too
        glow_set_log_sink(quiet);
        night_set_clock([](int *m) {
            *m = 12 * 60;
            return true;
        });
    }
    void TearDown() override
    {
        night_mode_reset();
        night_set_clock(nullptr);
        glow_set_log_sink(nullptr);
        glow_set_root("");
        zkuci_set_config_dir("/etc/config");
    }
    void write(const std::string &name, const std::string &text) { ASSERT_TRUE(scratch_.write(name, text)); }
    std::string read(const std::string &name) { return scratch_.read(name); }
    static std::string get(const char *pkg, const char *sec, const char *opt)
    {
        char buf[64];
        return zkuci_get(pkg, sec, opt, buf, sizeof buf) == 0 ? buf : "(missing)";
    }
    rt::FakeCommands commands_;
    rt::ScratchDir scratch_{"glowstore"};
    const std::string dir_ = scratch_.path();
};

TEST_F(Store, TimesAreStoredAsSentAndReadBackOnRestart)
{
    write("glowctl", "config night_mode 'night_mode'\n\toption enabled '0'\n");
    night_mode_load();
    night_args a{"21:5", "07:05", true, false, 1, 0};
    ASSERT_EQ(set_night_mode(&a), 0);
    EXPECT_EQ(get("glowctl", "night_mode", "start"), "21:5");
    EXPECT_EQ(get("glowctl", "night_mode", "end"), "07:05");
    EXPECT_EQ(get("glowctl", "night_mode", "enabled"), "1");
    EXPECT_EQ(
        commands_.shell_commands(),
        (std::vector<std::string>{"uci commit glowctl", "(sleep 1; /etc/init.d/glowctl restart >/dev/null 2>&1) &"}));

    night_mode_reset();
    night_mode_load();  // what the restarted daemon sees
    night_snapshot s{};
    ASSERT_EQ(get_night_mode(&s), 0);
    EXPECT_STREQ(s.start, "21:05");
    EXPECT_STREQ(s.end, "07:05");
    EXPECT_EQ(s.enabled, 1);
}

TEST_F(Store, PackagedDefaultsKeepNightModeOffAndTakeChanges)
{
    const std::string packaged = rt::read_file(std::string(RT_TEST_SOURCE_DIR) + "/packaging/glowctl.config");
    ASSERT_FALSE(packaged.empty());
    write("glowctl", packaged);
    EXPECT_EQ(zkuci_get_int32("glowctl", "night_mode", "all_leds_off_enable"), 0);
    night_mode_load();
    night_snapshot s{};
    ASSERT_EQ(get_night_mode(&s), 0);
    EXPECT_EQ((std::vector<int>{s.enabled, s.schedule, s.active}), (std::vector<int>{0, 1, 0}));
    EXPECT_STREQ(s.start, "22:00");
    EXPECT_STREQ(s.end, "07:00");

    night_args on{nullptr, nullptr, true, true, 1, 0};
    ASSERT_EQ(set_night_mode(&on), 0);
    EXPECT_EQ(get("glowctl", "night_mode", "enabled"), "1");
    EXPECT_EQ(get("glowctl", "night_mode", "schedule"), "0");
    night_args times{"23:00", "6:30", false, false, 0, 0};
    ASSERT_EQ(set_night_mode(&times), 0);
    EXPECT_EQ(get("glowctl", "night_mode", "end"), "6:30");
}

TEST_F(Store, MissingSectionIsAPersistenceFailure)
{
    write("glowctl", "config other 'other'\n");
    const std::string before = read("glowctl");
    night_mode_load();
    night_args a{"21:00", "6:00", false, false, 0, 0};
    EXPECT_EQ(set_night_mode(&a), 9);
    EXPECT_EQ(read("glowctl"), before);
    EXPECT_TRUE(commands_.shell_commands().empty());
}

TEST_F(Store, StatusLedSectionsAreRewrittenWhole)
{
    write("system", "config led 'led_internet'\n\toption name 'internet'\n\toption default '1'\n");
    uci_led_blink("led_internet", 1000);
    EXPECT_EQ(get("system", "led_internet", "trigger"), "timer");
    EXPECT_EQ(get("system", "led_internet", "delayoff"), "1000");
    EXPECT_EQ(get("system", "led_internet", "name"), "led_internet");
    EXPECT_EQ(get("system", "led_internet", "default"), "(missing)") << "nothing of the old section stays";
    uci_led_static("led_internet", false);
    EXPECT_EQ(get("system", "led_internet", "trigger"), "none");
    EXPECT_EQ(get("system", "led_internet", "default"), "0");
    EXPECT_EQ(get("system", "led_internet", "delayon"), "(missing)");
    EXPECT_EQ(commands_.shell_commands(), (std::vector<std::string>{"uci commit system", "/etc/init.d/led restart",
                                                                    "uci commit system", "/etc/init.d/led restart"}));
}

}  // namespace
