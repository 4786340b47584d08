// Status records on the wire, and the apply scheduler driven by a fake clock
// against a scratch UCI store whose commands are recorded, not run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fixed_text.h"
#include "uplinkd/lldp_sm.h"
#include "uplinkd/platform_core.h"
#include "uplinkd/test/cfg_store_fixture.h"
#include "uplinkd/test/fake_device.h"
#include "uplinkd/test/lldp_test_util.h"
#include "uplinkd/test/omci_test_util.h"

namespace {

using lldp_test::Bytes;

// Each converted field must land big-endian at a fixed byte offset: vlan_id 100 is 0x0064 at 44
// and 45, mtu 1492 is 0x05D4 at 171 and 172, and the 32-bit address spans 151 to 154.
TEST(ProvByteOrder, WanAndSsidFieldsAtTheirOffsets)
{
    lldp_wan_config w{};
    w.vlan_id = 100;
    w.mtu = 1492;
    w.ipv4_addr = 0xC0A80101;
    platform_wan_config_status_host_to_net(&w);
    const auto *b = reinterpret_cast<const uint8_t *>(&w);
    EXPECT_EQ(b[44], 0x00);
    EXPECT_EQ(b[45], 0x64);
    EXPECT_EQ(b[171], 0x05);
    EXPECT_EQ(b[172], 0xD4);
    EXPECT_EQ(b[151], 0xC0);
    EXPECT_EQ(b[154], 0x01);

    lldp_wlan_ssid s{};
    s.rekey_interval = 3600;
    s.radius_port = 1812;
    platform_wifi_base_config_status_host_to_net(&s);
    const auto *sb = reinterpret_cast<const uint8_t *>(&s);
    // rekey_interval 3600 is 0x0E10 at 105 and 106, and radius_port 1812 is 0x0714 at 241 and 242.
    EXPECT_EQ(sb[103 + 2], 0x0E);
    EXPECT_EQ(sb[103 + 3], 0x10);
    EXPECT_EQ(sb[241], 0x07);
    EXPECT_EQ(sb[242], 0x14);

    lldp_tr069_config t{};
    t.inform_interval = 0x01020304;
    platform_tr069_config_status_host_to_net(&t);
    // 0x01020304 with its high byte at offset 2 places inform_interval there; 3478 is 0x0D96, so
    // 0x0D at 129 is the high byte of server_port.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&t)[2], 0x01);
    lldp_stun_config st{};
    st.server_port = 3478;
    platform_stun_config_status_host_to_net(&st);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&st)[129], 0x0D);

    // Null records must be accepted without a crash.
    platform_wan_config_status_host_to_net(nullptr);
    platform_wifi_base_config_status_host_to_net(nullptr);
}

TEST(ProvRekeyPin, PassKeepsTheSourceItStartedWith)
{
    // With g_status_oam set, a pin of 0 holds rekey apply off and -1 releases it; the flag is
    // cleared again so it does not leak into later tests.
    g_status_oam = 1;
    platform_wifi_rekey_pin(0);
    EXPECT_EQ(platform_wifi_rekey_apply_enabled(), 0);
    platform_wifi_rekey_pin(-1);
    EXPECT_EQ(platform_wifi_rekey_apply_enabled(), 1);
    g_status_oam = 0;
}

// Radio0 is 2.4 GHz and enabled, radio1 is 5 GHz on channel 149 and disabled, and both interfaces
// are enabled; the status request test reads these back.
const char kWireless[] =
    "config wifi-device 'radio0'\n\toption band '2g'\n\toption disabled '0'\n\toption channel '6'\n"
    "config wifi-device 'radio1'\n\toption band '5g'\n\toption disabled '1'\n\toption channel '149'\n"
    "config wifi-iface 'default_radio0'\n\toption device 'radio0'\n\toption ssid 'two'\n\toption disabled '0'\n"
    "\toption encryption 'psk2'\n\toption key 'k2k2k2k2'\n"
    "config wifi-iface 'default_radio1'\n\toption device 'radio1'\n\toption ssid 'five'\n\toption disabled '0'\n"
    "\toption encryption 'psk2'\n\toption key 'k5k5k5k5'\n";
const char kEasycwmp[] =
    "config local\n\toption username 'cr'\n\toption password 'crp'\n"
    "config acs\n\toption enablecwmp '0'\n\toption url ''\n\toption periodic_enable '1'\n"
    "\toption periodic_interval '3600'\n";
const char kStun[] = "config stun\n\toption stun_enable '0'\n\toption serverport '3478'\n";
const char kMqtt[] = "config mqtt_kpsm 'mqtt_kpsm'\n\toption enable '1'\n\toption project_id ''\n";

class ProvCore : public cfgtest::StoreTest {
protected:
    // The package files are written after the base SetUp has pointed the store at the scratch
    // directory and before platform_init, so initialisation sees them.
    void SetUp() override
    {
        StoreTest::SetUp();
        fake_dev::reset();
        write("wireless", kWireless);
        write("easycwmp", kEasycwmp);
        write("stun", kStun);
        write("mqtt_kpsm", kMqtt);
        platform_init();
        set_port("");
    }
    void TearDown() override
    {
        // Shutdown runs while the recording runner and scratch store are still in place.
        platform_shutdown();
        set_port("");
        StoreTest::TearDown();
    }

    // As the session records the port of the authentication frame.
    static void set_port(const char *name) { platform::fixed_copy(lldp_sm_get_ctx()->session_ifname, name); }
    static void deliver(uint16_t cls, uint16_t inst, const char *attr, const omci_test::bytes &value)
    {
        // Builds a message of type 0x48 carrying one attribute, selected by its mask bit, and
        // feeds it in as message type 6 with no connection.
        omci_test::bytes m = omci_test::message(0x48, cls, inst, omci_test::bit(cls, attr), value);
        platform_cfg_update(nullptr, 6, m.data(), static_cast<int>(m.size()));
    }
    static void acs_url(const char *url) { deliver(30311, 0, "acs_server_url1", omci_test::text(url, 22)); }

    void poll_at(uint64_t ms)
    {
        // The fake clock is set first so platform_poll sees the new time.
        fake_dev::now_ms = ms;
        platform_poll();
    }
};

// Each delivery pushes the deadline to 5000 ms after itself: the last one is at t+7000, so nothing
// is applied at t+11999, and the easycwmp commit and reload run once at t+12000 with the last URL
// of the burst.
TEST_F(ProvCore, BurstIsAppliedOnceFiveSecondsAfterItsLastDelivery)
{
    const uint64_t t = 10000;
    fake_dev::now_ms = t;
    acs_url("http://a.example/");
    poll_at(t + 3000);
    acs_url("http://b.example/");
    poll_at(t + 7000);
    acs_url("http://c.example/");
    poll_at(t + 11999);
    EXPECT_TRUE(commands().empty()) << command_lines()[0];
    poll_at(t + 12000);
    EXPECT_EQ(command_lines(), (std::vector<std::string>{"uci commit easycwmp", "/etc/init.d/easycwmpd reload"}));
    EXPECT_EQ(get("easycwmp", "@acs[0]", "url"), "http://c.example/");
    poll_at(t + 20000);
    EXPECT_EQ(commands().size(), 2u);

    // The same again: read and compared, nothing written.
    cmds_.clear();
    fake_dev::now_ms = t + 30000;
    // Delivering the value already stored must leave the store untouched and run no command.
    acs_url("http://c.example/");
    poll_at(t + 36000);
    EXPECT_TRUE(commands().empty()) << file("easycwmp");
}

TEST_F(ProvCore, OneKindTouchesNoOther)
{
    // Only the stun package is committed and reloaded; easycwmp, wireless and mqtt_kpsm see no
    // command.
    deliver(30314, 0, "stun_status", {1});
    poll_at(fake_dev::now_ms + 5000);
    EXPECT_EQ(command_lines(), (std::vector<std::string>{"uci commit stun", "/etc/init.d/stun-client reload"}));
    EXPECT_EQ(get("stun", "@stun[0]", "stun_enable"), "1");
}

TEST_F(ProvCore, ShutdownDiscardsWhatIsPending)
{
    acs_url("http://lost.example/");
    // Restarting drops the pending URL, so even 60 s later no commit is made.
    platform_shutdown();
    platform_init();
    poll_at(fake_dev::now_ms + 60000);
    EXPECT_TRUE(commands().empty());
}

TEST_F(ProvCore, UnreadableClockDoesNotApplyAtOnce)
{
    fake_dev::now_ms = 100000;
    platform_poll();  // a good reading
    // A reading of 0 is not trusted as the time: the deadline is taken from the last good reading,
    // 100000 + 5000 = 105000, instead of applying at once.
    fake_dev::now_ms = 0;
    acs_url("http://late.example/");
    EXPECT_EQ(g_omci_apply_deadline_ms, 105000u);
    poll_at(104999);
    EXPECT_TRUE(commands().empty());
    poll_at(105000);
    EXPECT_FALSE(commands().empty());
}

TEST_F(ProvCore, StatusRequestNeedsASessionPortAndSkipsWhatCannotBeRead)
{
    // Message type 11 without a session port sends nothing.
    platform_cfg_update(nullptr, 11, nullptr, 0);
    EXPECT_TRUE(fake_dev::sent.empty());

    set_port("eth3");
    platform_cfg_update(nullptr, 11, nullptr, 0);
    // The WAN service prints nothing here: frames 2 to 8.
    std::vector<std::pair<int, size_t>> got;
    for (const auto &s : fake_dev::sent) {
        EXPECT_EQ(s.ifname, "eth3");
        for (const auto &t : lldp_test::vendor_tlvs(s.frame)) got.emplace_back(t.subtype, t.payload.size());
    }
    // Seven frames with one vendor TLV each: subtypes 13 and 14 each have a 10-byte radio record
    // and a 429-byte SSID record, followed by 15, 16 and 17.
    EXPECT_EQ(got, (std::vector<std::pair<int, size_t>>{
                       {13, 10}, {13, 429}, {14, 10}, {14, 429}, {15, 413}, {16, 259}, {17, 214}}));
    ASSERT_EQ(fake_dev::sent.size(), 7u);
    // Payload i is the first vendor TLV of frame i, so 0 and 1 are radio0's radio and SSID
    // records, and 2 and 3 are radio1's.
    auto payload = [](size_t i) { return lldp_test::vendor_tlvs(fake_dev::sent[i].frame)[0].payload; };
    EXPECT_EQ(payload(2)[5], 9);   // 5 GHz channel 149 as its index
    EXPECT_EQ(payload(0)[5], 6);   // 2.4 GHz channel as the number
    EXPECT_EQ(payload(1)[35], 1);  // SSID on, radio on
    EXPECT_EQ(payload(3)[35], 0);  // SSID on, radio off
    EXPECT_EQ(command_lines(), std::vector<std::string>{"ubus call syswan all"}) << "reads only";
}

}  // namespace
