// The WPS probe on hostapd's control socket, its fall-back to hostapd_cli
// where the socket is missing, and a status pass deciding from either.
#include "glowctl/daemon.h"
#include "glowctl/test/fake_tree.h"
#include "glowctl/wps.h"
#include "tests/support/fake_hostapd.h"

#include <memory>

using namespace glowtest;

namespace {

class WpsProbe : public FakeTree {
protected:
    void SetUp() override
    {
        FakeTree::SetUp();
        write("/tmp/.keep", "");
        write("/var/run/hostapd/.keep", "");
    }
    // hostapd on `ifname` answering every request with `reply` (nullptr: silent).
    std::unique_ptr<rt::FakeHostapd> hostapd(const char *ifname, const char *reply)
    {
        return std::make_unique<rt::FakeHostapd>(
            path(std::string("/var/run/hostapd/") + ifname), [reply](const std::string &) {
                return reply ? std::vector<std::string>{reply} : std::vector<std::string>{};
            });
    }
};

TEST_F(WpsProbe, TheSocketsReplyDecidesAsTheCommandsOutputDid)
{
    const struct {
        const char *reply;
        bool active;
    } cases[] = {
        {"PBC Status: Active\nLast WPS result: None\n", true},
        {"Selected registrar information:\nPBC Status: Active\n", true},
        {"PBC Status: Disabled\nLast WPS result: Success\n", false},
        {"PBC Status: Timed-out\n", false},
        {"PBC Status: Overlap\n", false},
        {"FAIL\n", false},
        {"", false},
    };
    // The command would say the opposite each time: it must not be asked.
    for (const auto &c : cases) {
        command_output(kHostapd1, c.active ? "PBC Status: Disabled\n" : "PBC Status: Active\n");
        const auto server = hostapd("default_radio1", c.reply);
        ASSERT_TRUE(server->ok());
        clear_records();
        EXPECT_EQ(wps_probe("default_radio1"), c.active) << c.reply;
        EXPECT_EQ(server->requests(), std::vector<std::string>{"WPS_GET_STATUS"}) << c.reply;
        EXPECT_EQ(command_lines(), std::vector<std::string>{}) << c.reply;
    }
}

TEST_F(WpsProbe, MissingSocketFallsBackToTheCommandASilentOneDoesNot)
{
    command_output(kHostapd1, "PBC Status: Active\n");
    EXPECT_TRUE(wps_probe("default_radio1"));
    EXPECT_EQ(runs(kHostapd1), 1);

    // hostapd there but not answering: no answer, as hostapd_cli would get none.
    const auto silent = hostapd("default_radio1", nullptr);
    clear_records();
    EXPECT_FALSE(wps_probe("default_radio1", 100));
    EXPECT_EQ(command_lines(), std::vector<std::string>{});
}

TEST_F(WpsProbe, StatusPassMixesSocketAndCommand)
{
    write("/sys/firmware/devicetree/base/board_name_alias", "rt8100ac\n");
    add_led("led_internet");
    daemon_state d;
    glow_read_board(d);
    glow_startup(d, false);
    const auto radio0 = hostapd("default_radio0", "PBC Status: Active\n");
    command_output(kHostapd1, "PBC Status: Disabled\n");
    clear_records();
    glow_pass(d, 1);
    EXPECT_TRUE(d.wps_latch);
    EXPECT_EQ(d.prev_status, LED_FAST_BLINKING);
    EXPECT_EQ(runs(kHostapd0), 0) << "radio 0 has its socket";
    EXPECT_EQ(runs(kHostapd1), 1) << "radio 1 has none";
}

}  // namespace
