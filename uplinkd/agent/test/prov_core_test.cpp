// Status records on the wire, and the apply scheduler driven by a fake clock
// against a scratch UCI store whose commands are recorded, not run.
#include <gtest/gtest.h>

#include "rt_version.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fixed_text.h"
#include "tests/support/syslog_capture.h"
#include "uplinkd/agent/dispatch.h"
#include "uplinkd/agent/status_file.h"
#include "uplinkd/agent/status_reply.h"
#include "uplinkd/lldp/lldp_auth_crypto.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/lldp/test/lldp_test_util.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/omci/test/omci_test_util.h"
#include "uplinkd/port/test/fake_device.h"
#include "uplinkd/router/test/cfg_store_fixture.h"
#include "uplinkd/router/test/wan_test_util.h"

namespace {

using lldp_test::Bytes;

TEST(ProvByteOrder, WanAndSsidFieldsAtTheirOffsets)
{
    lldp_wan_config w{};
    w.vlan_id = 100;
    w.mtu = 1492;
    w.ipv4_addr = 0xC0A80101;
    agent_wan_config_status_host_to_net(&w);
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
    agent_wifi_base_config_status_host_to_net(&s);
    const auto *sb = reinterpret_cast<const uint8_t *>(&s);
    EXPECT_EQ(sb[103 + 2], 0x0E);
    EXPECT_EQ(sb[103 + 3], 0x10);
    EXPECT_EQ(sb[241], 0x07);
    EXPECT_EQ(sb[242], 0x14);

    lldp_tr069_config t{};
    t.inform_interval = 0x01020304;
    agent_tr069_config_status_host_to_net(&t);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&t)[2], 0x01);
    lldp_stun_config st{};
    st.server_port = 3478;
    agent_stun_config_status_host_to_net(&st);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&st)[129], 0x0D);

    agent_wan_config_status_host_to_net(nullptr);
    agent_wifi_base_config_status_host_to_net(nullptr);
}

TEST(ProvRekeyPin, PassKeepsTheSourceItStartedWith)
{
    g_status_oam = 1;
    router_wifi_rekey_pin(0);
    EXPECT_EQ(router_wifi_rekey_apply_enabled(), 0);
    router_wifi_rekey_pin(-1);
    EXPECT_EQ(router_wifi_rekey_apply_enabled(), 1);
    g_status_oam = 0;
}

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
    void SetUp() override
    {
        StoreTest::SetUp();
        fake_dev::reset();
        write("wireless", kWireless);
        write("easycwmp", kEasycwmp);
        write("stun", kStun);
        write("mqtt_kpsm", kMqtt);
        agent_init();
        set_port("");
    }
    void TearDown() override
    {
        agent_shutdown();
        set_port("");
        StoreTest::TearDown();
    }

    // As the session records the port of the authentication frame.
    static void set_port(const char *name) { platform::fixed_copy(lldp_sm_get_ctx()->session_ifname, name); }
    static void deliver(uint16_t cls, uint16_t inst, const char *attr, const omci_test::bytes &value)
    {
        omci_test::bytes m = omci_test::message(0x48, cls, inst, omci_test::bit(cls, attr), value);
        agent_cfg_update(nullptr, 6, m.data(), static_cast<int>(m.size()));
    }
    static void acs_url(const char *url) { deliver(30311, 0, "acs_server_url1", omci_test::text(url, 22)); }

    void poll_at(uint64_t ms)
    {
        fake_dev::now_ms = ms;
        agent_poll();
    }
};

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
    acs_url("http://c.example/");
    poll_at(t + 36000);
    EXPECT_TRUE(commands().empty()) << file("easycwmp");
}

TEST_F(ProvCore, OneKindTouchesNoOther)
{
    deliver(30314, 0, "stun_status", {1});
    poll_at(fake_dev::now_ms + 5000);
    EXPECT_EQ(command_lines(), (std::vector<std::string>{"uci commit stun", "/etc/init.d/stun-client reload"}));
    EXPECT_EQ(get("stun", "@stun[0]", "stun_enable"), "1");
}

TEST_F(ProvCore, ShutdownDiscardsWhatIsPending)
{
    acs_url("http://lost.example/");
    agent_shutdown();
    agent_init();
    poll_at(fake_dev::now_ms + 60000);
    EXPECT_TRUE(commands().empty());
}

TEST_F(ProvCore, UnreadableClockDoesNotApplyAtOnce)
{
    fake_dev::now_ms = 100000;
    agent_poll();  // a good reading
    fake_dev::now_ms = 0;
    acs_url("http://late.example/");
    EXPECT_EQ(g_omci_apply_deadline_ms, 105000u);
    poll_at(104999);
    EXPECT_TRUE(commands().empty());
    poll_at(105000);
    EXPECT_FALSE(commands().empty());
}

// The WAN service replaces a connection with what it is sent: the pass
// writes over connection 1 as it read it, keeping every key it does not
// manage, with no second read.
TEST_F(ProvCore, WanPassKeepsEveryKeyItDoesNotManage)
{
    cmds_.on({"ubus", "call", "syswan", "all"}, {0, wantest::kTwoConnections});
    deliver(30001, 0, "wan_number", {1});
    omci_test::bytes cfg = omci_test::message(0x48, 30002, 0, 0xC000, omci_test::cat({{1}, omci_test::text("w", 20)}));
    agent_cfg_update(nullptr, 6, cfg.data(), static_cast<int>(cfg.size()));
    deliver(30002, 0, "vlan_id", {0x00, 0xC8});
    poll_at(fake_dev::now_ms + 5000);

    const auto calls = commands();
    ASSERT_EQ(calls.size(), 2u) << command_lines()[0];
    EXPECT_EQ(calls[0].line(), "ubus call syswan all");
    ASSERT_EQ(calls[1].argv.size(), 5u);
    EXPECT_EQ(calls[1].argv[3], "modify");
    const std::string &doc = calls[1].argv[4];
    EXPECT_NE(doc.find("\"vid\":200,"), std::string::npos) << doc;
    wantest::expect_keeps_unmanaged(doc, ow_wan_connection(wantest::kTwoConnections, 1));
}

// The agent's lines, caught, and its status file, in the scratch directory.
class ProvShown : public ProvCore {
protected:
    void SetUp() override
    {
        ProvCore::SetUp();
        agent_log_enable(true);
        agent_log_reset_limits();
        agent_status_set_file(scratch_.file("uplinkd.status").c_str());
    }
    void TearDown() override
    {
        agent_status_set_file(nullptr);
        agent_log_enable(false);
        ProvCore::TearDown();
    }
    // The status file's value of `key` (after "uplinkd."), or "<missing>".
    std::string status(const std::string &key)
    {
        const std::string text = file("uplinkd.status");
        const std::string tag = "uplinkd." + key + "=";
        const auto at = text.rfind("\n" + tag);
        if (at == std::string::npos) return "<missing>";
        const auto from = at + 1 + tag.size();
        return text.substr(from, text.find('\n', from) - from);
    }
    rt::SyslogCapture log_;
};

TEST_F(ProvShown, EachPassIsLoggedAndShownWithWhatItWroteAndHowItWent)
{
    fake_dev::now_ms = 20000;
    acs_url("http://a.example/");
    poll_at(21000);
    EXPECT_EQ(status("omci.apply_due"), "25.000");
    EXPECT_EQ(status("apply.result"), "");
    poll_at(25000);
    EXPECT_EQ(log_.matching("apply pass:"), std::vector<std::string>{"OMCI apply pass: written tr069"});
    EXPECT_EQ(status("omci.apply_due"), "");
    EXPECT_EQ(status("apply.time"), "25.000");
    EXPECT_EQ(status("apply.source"), "omci");
    EXPECT_EQ(status("apply.result"), "written");
    EXPECT_EQ(status("apply.written"), "tr069");

    // A reload that fails: the command is named, the kind counted as failed.
    log_.clear();
    exit_with("/etc/init.d/easycwmpd", {3});
    acs_url("http://b.example/");
    poll_at(31000);
    EXPECT_EQ(log_.texts(), (std::vector<std::string>{"command failed (exit 3): /etc/init.d/easycwmpd reload",
                                                      "OMCI apply pass: failed tr069"}));
    EXPECT_EQ(log_.lines()[1].priority, LOG_ERR);
    EXPECT_EQ(status("apply.result"), "failed");
    EXPECT_EQ(status("apply.failed"), "tr069");
    EXPECT_EQ(status("apply.written"), "");

    // The same again: read, compared, nothing written.
    log_.clear();
    acs_url("http://b.example/");
    poll_at(37000);
    EXPECT_EQ(log_.texts(), std::vector<std::string>{"OMCI apply pass: unchanged tr069"});
    EXPECT_EQ(status("apply.result"), "unchanged");
    EXPECT_EQ(status("apply.unchanged"), "tr069");

    // The WAN service printed nothing: the kind could not be read.
    log_.clear();
    deliver(30001, 0, "wan_number", {1});
    omci_test::bytes cfg = omci_test::message(0x48, 30002, 0, 0xC000, omci_test::cat({{1}, omci_test::text("w", 20)}));
    agent_cfg_update(nullptr, 6, cfg.data(), static_cast<int>(cfg.size()));
    poll_at(43000);
    EXPECT_EQ(log_.matching("apply pass:"), std::vector<std::string>{"OMCI apply pass: unreadable wan"});
    EXPECT_EQ(status("apply.unreadable"), "wan");
}

// A failed command is named with its exit status, however high (the ubus
// client exits 254 for Invalid argument when its standard error is not a
// terminal), and as killed only when a signal ended it.
TEST_F(ProvShown, FailedCommandsNameTheExitStatusOrTheSignal)
{
    agent_log_reset_limits();
    const struct {
        rt::CommandAnswer answer;
        const char *line;
    } cases[] = {
        {{3, ""}, "command failed (exit 3): /etc/init.d/easycwmpd reload"},
        {{254, ""}, "command failed (exit 254): /etc/init.d/easycwmpd reload"},
        {{137, "", false, 9}, "command failed (killed by signal 9): /etc/init.d/easycwmpd reload"},
    };
    fake_dev::now_ms = 20000;
    uint64_t t = 20000;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        log_.clear();
        cmds_.once({"/etc/init.d/easycwmpd"}, c.answer);
        acs_url(("http://" + std::to_string(++n) + ".example/").c_str());
        t += 6000;
        poll_at(t);
        EXPECT_EQ(log_.texts(), (std::vector<std::string>{c.line, "OMCI apply pass: failed tr069"}));
    }
}

// The session as the log and the status file show it, byte for byte; no
// line carries the challenge or the response.
TEST_F(ProvShown, SessionEventsAndTheWholeStatusFile)
{
    lldp_sm_ctx *ctx = lldp_sm_get_ctx();
    lldp_sm_init(ctx);
    agent_init();  // the hooks again, on the fresh session
    auto rx = [ctx](const std::vector<lldp_test::Tlv> &tlvs) {
        fake_dev::sent.clear();
        const Bytes f = lldp_test::ont_frame(tlvs);
        lldp_sm_on_rx(ctx, f.data(), f.size(), "eth3");
        return fake_dev::sent.empty() ? std::vector<lldp_test::Tlv>{} : lldp_test::vendor_tlvs(fake_dev::sent[0].frame);
    };
    fake_dev::now_ms = 812345;
    const auto c = rx({{0, {}}});
    ASSERT_EQ(c.size(), 1u);
    rx({{1, c[0].payload}, {2, Bytes(32, 0)}});
    const auto c2 = rx({{0, {}}});
    ASSERT_EQ(c2.size(), 1u);
    Bytes r(32);
    calculate_response(c2[0].payload.data(), r.data());
    rx({{1, c2[0].payload}, {2, r}});
    acs_url("http://a.example/");
    agent_poll();
    // The lines the file has always had, then the bus replies' facts; the
    // failed attempt before the session counts and shows when it ended.
    const std::string whole = file("uplinkd.status");
    const std::size_t replies = whole.find("uplinkd.status.");
    ASSERT_NE(replies, std::string::npos) << whole;
    for (const char *line :
         {"uplinkd.status.session.state=authenticated\n", "uplinkd.status.auth.succeeded.count=1\n",
          "uplinkd.status.auth.succeeded.reason=answered-challenge\n", "uplinkd.status.auth.failed.count=1\n",
          "uplinkd.status.auth.failed.reason=wrong-response\n", "uplinkd.status.auth.failed.at.uptime=812\n",
          "uplinkd.status.ont.chassis_id=02:0a:0b:0c:0d:0e\n", "uplinkd.status.ont.system_name=ont\n",
          "uplinkd.status.apply.omci.due.uptime=817\n", "uplinkd.status.build.version=" RT_VERSION "\n"})
        EXPECT_NE(whole.find(line, replies), std::string::npos) << line << whole;
    EXPECT_EQ(whole.substr(0, replies), "uplinkd.pid=" + std::to_string(getpid()) +
                                            "\n"
                                            "uplinkd.session.state=authenticated\n"
                                            "uplinkd.session.port=eth3\n"
                                            "uplinkd.session.mac=02:0a:0b:0c:0d:0e\n"
                                            "uplinkd.session.authenticated=812.345\n"
                                            "uplinkd.session.ended=812.345\n"
                                            "uplinkd.session.end_reason=wrong-response\n"
                                            "uplinkd.omci.apply_due=817.345\n"
                                            "uplinkd.omci.refused=0\n"
                                            "uplinkd.oam.apply_due=\n"
                                            "uplinkd.oam.refused=0\n"
                                            "uplinkd.apply.time=\n"
                                            "uplinkd.apply.source=\n"
                                            "uplinkd.apply.result=\n"
                                            "uplinkd.apply.written=\n"
                                            "uplinkd.apply.failed=\n"
                                            "uplinkd.apply.unchanged=\n"
                                            "uplinkd.apply.unreadable=\n"
                                            "uplinkd.frames.received=0\n"
                                            "uplinkd.frames.dropped=0\n");

    fake_dev::now_ms = 850000;
    rx({{4, {}}});
    agent_shutdown();
    EXPECT_EQ(status("session.state"), "stopped");
    EXPECT_EQ(status("session.port"), "");
    EXPECT_EQ(status("session.ended"), "850.000");
    EXPECT_EQ(status("session.end_reason"), "peer-failure");
    EXPECT_EQ(status("omci.apply_due"), "");
    EXPECT_EQ(log_.texts(), (std::vector<std::string>{
                                "started",
                                "ONT authentication failed on eth3, peer 02:0a:0b:0c:0d:0e: wrong response",
                                "ONT authenticated on eth3, peer 02:0a:0b:0c:0d:0e",
                                "session with 02:0a:0b:0c:0d:0e on eth3 ended: the peer reported a failure",
                                "stopped; pending OMCI provisioning discarded",
                            }));
    for (const auto &l : log_.texts())
        for (const Bytes *secret : std::vector<const Bytes *>{&c[0].payload, &c2[0].payload, &r}) {
            EXPECT_EQ(l.find(rt::to_hex(*secret)), std::string::npos) << l;
            EXPECT_EQ(l.find(std::string(secret->begin(), secret->end())), std::string::npos) << l;
        }
}

// A port that comes or goes, or a link that moves, tells the agent nothing:
// the file follows the ports at the next flush all the same.
TEST_F(ProvShown, StatusFileFollowsThePorts)
{
    agent_poll();
    EXPECT_EQ(status("ports.0.name"), "<missing>");
    fake_dev::ports.count = 1;
    platform::fixed_copy(fake_dev::ports.port[0].name, "lan7");
    agent_poll();
    EXPECT_EQ(status("ports.0.name"), "lan7");
    EXPECT_EQ(status("ports.0.link"), "absent");
    fake_dev::ports.port[0].exists = true;
    fake_dev::ports.port[0].link_up = true;
    agent_poll();
    EXPECT_EQ(status("ports.0.link"), "up");
}

// More OMCI entities in one window than the store holds: each refusal is
// reported (within the log's budget), and the pass says how many were lost.
TEST_F(ProvShown, DeliveriesPastTheStoreLimitAreReported)
{
    for (uint16_t i = 0; i < OMCI_ENTITY_MAX + 12; ++i) deliver(30314, i, "stun_status", {1});
    const auto refused = log_.matching("OMCI delivery refused");
    ASSERT_EQ(refused.size(), AGENT_LOG_BURST);
    EXPECT_EQ(refused[0],
              "OMCI delivery refused: the store holds its 128 entities; 1 refused since the last apply pass");
    poll_at(fake_dev::now_ms + 5000);
    EXPECT_EQ(status("omci.refused"), "12");
    EXPECT_EQ(log_.matching("apply pass:"),
              std::vector<std::string>{"OMCI apply pass: written stun; 12 entities refused at the store limit"});
}

TEST_F(ProvCore, StatusRequestNeedsASessionPortAndSkipsWhatCannotBeRead)
{
    agent_cfg_update(nullptr, 11, nullptr, 0);
    EXPECT_TRUE(fake_dev::sent.empty());

    set_port("eth3");
    agent_cfg_update(nullptr, 11, nullptr, 0);
    // The WAN service prints nothing here: frames 2 to 8.
    std::vector<std::pair<int, size_t>> got;
    for (const auto &s : fake_dev::sent) {
        EXPECT_EQ(s.ifname, "eth3");
        for (const auto &t : lldp_test::vendor_tlvs(s.frame)) got.emplace_back(t.subtype, t.payload.size());
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, size_t>>{
                       {13, 10}, {13, 429}, {14, 10}, {14, 429}, {15, 413}, {16, 259}, {17, 214}}));
    ASSERT_EQ(fake_dev::sent.size(), 7u);
    auto payload = [](size_t i) { return lldp_test::vendor_tlvs(fake_dev::sent[i].frame)[0].payload; };
    EXPECT_EQ(payload(2)[5], 9);   // 5 GHz channel 149 as its index
    EXPECT_EQ(payload(0)[5], 6);   // 2.4 GHz channel as the number
    EXPECT_EQ(payload(1)[35], 1);  // SSID on, radio on
    EXPECT_EQ(payload(3)[35], 0);  // SSID on, radio off
    EXPECT_EQ(command_lines(), std::vector<std::string>{"ubus call syswan all"}) << "reads only";
}

}  // namespace
