// The agent socket client against agentsim, the cloud agent's stand-in, on a
// scratch root: every frame byte for byte, every answer mode, the 3 s wait.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "hostcall/core/agent_client.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/agent_fixture.h"
#include "platform/fixed_text.h"
#include "platform/unix_socket.h"
#include "tests/support/hex.h"
#include "tests/support/scratch_dir.h"

using namespace hc::agent;
using rt::Bytes;

namespace {

std::string header_hex(uint32_t magic, uint16_t type, std::size_t len)
{
    Bytes h(kHeaderSize);
    encode_header(h, magic, type, static_cast<uint16_t>(len));
    return rt::to_hex(h);
}

template <typename R>
std::string record_hex(const R &r)
{
    Bytes out(kMaxFrame);
    out.resize(encode(r, out));
    return rt::to_hex(out);
}

using AgentClient = AgentTest;

// Each request as the agent receives it: header and payload, byte for byte,
// and decoded by an implementation that shares only the record layouts.
TEST_F(AgentClient, EveryRequestTypeFramedByteForByte)
{
    ASSERT_TRUE(start());

    platform_wan_cfg wan{};
    platform::fixed_copy(wan.wan_type, "static");
    platform::fixed_copy(wan.ip, "192.0.2.10");
    platform::fixed_copy(wan.ppp_pwd, "pa\"ss'$(reboot)");
    wan.vid = 35;
    wan.mtu = 1500;
    platform::fixed_copy(wan.bind, "000000000000");
    upgrade_event_info ev{};
    ev.event_num = 1;
    platform::fixed_copy(ev.events[0].mac_list, "aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02");
    platform::fixed_copy(ev.events[0].attr4, "ftp://192.168.1.1/../var/tmp/upgrade.bin");
    BindRecord bind{};
    platform::fixed_copy(bind.server, "cloud.example");
    platform::fixed_copy(bind.topic, "t/1");
    const char *fw = "reload_config;/etc/init.d/firewall reload;/etc/init.d/uhttpd reload;/etc/init.d/dnsmasq restart";
    FirewallReload fwr;
    platform::fixed_copy(fwr.command, fw);

    struct Row {
        const char *what;
        int rc;
        uint16_t type;
        std::string payload_hex;
        const char *key;  // one decoded field agentsim must print
        const char *value;
    };
    std::vector<Row> rows;
    rows.push_back({"wan", send_wan_cfg(wan), 82, record_hex(wan), "ppp_pwd", R"x("pa\"ss'$(reboot)")x"});
    rows.push_back({"iptv", send_iptv_cfg({1, 1, 45, 4}), 80, "01000000010000002d00000004000000", "vlan_id", "45"});
    rows.push_back({"qos", send_smart_qos_cfg({1, 0}), 81, "0100000000000000", "enable", "1"});
    rows.push_back({"firewall", send_firewall_reload(fw), 83, record_hex(fwr), "command", nullptr});
    rows.push_back({"upgrade event", send_upgrade_event(ev), 50, record_hex(ev), "events[0].mac_list",
                    R"("aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02")"});
    rows.push_back({"bind", send_bind(&bind), 0, record_hex(bind), "server", R"("cloud.example")"});
    rows.push_back({"unbind", send_bind(nullptr), 1, std::string(2 * 288, '0'), "topic", R"("")"});
    rows.push_back({"add agent", send_agent_mac(MQTT_EXT_MSG_ADD_AGENT, "aa:bb:cc:dd:ee:ff"), 21,
                    rt::to_hex(reinterpret_cast<const uint8_t *>("aa:bb:cc:dd:ee:ff"), 17), "mac",
                    R"("aa:bb:cc:dd:ee:ff")"});
    rows.push_back({"del agent, empty text", send_agent_mac(MQTT_EXT_MSG_DEL_AGENT, ""), 24, "", "mac", R"("")"});
    rows.push_back({"reboot", send_command(MQTT_EXT_MSG_REBOOT), 2, "", nullptr, nullptr});
    rows.push_back({"reset", mqtt_ext_client_send_reset(), 3, "", nullptr, nullptr});
    rows.push_back({"refresh", send_notice(MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO), 63, "", nullptr, nullptr});
    rows.push_back({"project id", send_notice(MQTT_EXT_MSG_SYNC_PROJECT_ID), 64, "", nullptr, nullptr});
    rows.push_back({"channel", mqtt_ext_client_send(MQTT_EXT_MSG_CHANNEL_QUALITY, nullptr, 0, nullptr, nullptr), 100,
                    "", nullptr, nullptr});

    ASSERT_TRUE(sim_.wait_requests(rows.size()));
    const auto got = sim_.requests();
    ASSERT_EQ(got.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.rc, kOk);
        EXPECT_EQ(got[i].type, row.type);
        EXPECT_EQ(got[i].name, msg_info(row.type)->name);
        EXPECT_EQ(got[i].frame, header_hex(kRequestMagic, row.type, row.payload_hex.size() / 2) + row.payload_hex);
        // agentsim remarks on the one payload that is not its layout's size.
        std::vector<std::string> notes;
        if (row.type == MQTT_EXT_MSG_DEL_AGENT) notes.push_back("note: payload of 0 bytes, the layout has 17");
        EXPECT_EQ(got[i].notes, notes);
        if (row.key && row.value) {
            EXPECT_EQ(got[i].field(row.key), row.value);
        }
    }
    EXPECT_EQ(got[3].field("command"), std::string("\"") + fw + "\"");
}

TEST_F(AgentClient, PayloadOf8184IsSent8185IsRefusedBeforeConnecting)
{
    ASSERT_TRUE(start());
    Bytes big(8185);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_CHANNEL_QUALITY, big.data(), 8185, nullptr, nullptr), -1);
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_CHANNEL_QUALITY, big.data(), -1, nullptr, nullptr), -1);
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_CHANNEL_QUALITY, big.data(), 8184, nullptr, nullptr), 0);
    ASSERT_TRUE(sim_.wait_requests(1));
    const auto got = sim_.requests();
    ASSERT_EQ(got.size(), 1u);  // neither refused request reached the agent
    EXPECT_EQ(got[0].length, 8184u);
    EXPECT_EQ(got[0].frame, header_hex(kRequestMagic, 100, 8184) + rt::to_hex(big.data(), 8184));
}

TEST_F(AgentClient, NoListener)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(mqtt_ext_client_init(), -2);
    int len = 7;
    uint8_t buf[kMaxPayload];
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_GET_UPGRADE_INFO, nullptr, 0, buf, &len), -1);
    EXPECT_EQ(mqtt_ext_client_send_reboot(), -1);
    EXPECT_EQ(send_wan_cfg(platform_wan_cfg{}), kFailed);
    scan_result_info scan;
    EXPECT_EQ(get_scan_result(scan), kFailed);
    EXPECT_EQ(scan.AgentNr, 0u);
    const std::string out = testing::internal::GetCapturedStdout();
    // The C library's own text: glibc's and musl's differ for many numbers.
    EXPECT_NE(
        out.find("###heron###-connect socket.errno=" + std::to_string(ENOENT) + "(" + std::strerror(ENOENT) + ")\n"),
        std::string::npos);
    EXPECT_NE(out.find("MQTT-EXT client socket init failed..."), std::string::npos);
    EXPECT_NE(out.find("Send reboot cmd to mqtt failed,reboot myself\r"), std::string::npos);
}

// A listener that accepts and never answers: the request counts as
// delivered, the reply as empty, the caller's buffer untouched.
TEST_F(AgentClient, SilentAgentMeansDeliveredWithAnEmptyReply)
{
    ASSERT_TRUE(start({"--mode", "silent"}));
    uint8_t buf[kScanResultSize];
    std::memset(buf, 0xa5, sizeof buf);
    int len = 99;
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_GET_SCAN_RESULT, nullptr, 0, buf, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf[0], 0xa5);
    EXPECT_EQ(buf[sizeof buf - 1], 0xa5);

    PairResult pair;
    EXPECT_EQ(get_pair_result(pair), kOk);  // no answer yet: still pairing
    EXPECT_EQ(pair.status, 0);
    EXPECT_STREQ(pair.mac, "");
    ASSERT_TRUE(sim_.wait_requests(2));
}

// Each answer mode against a type with a layout (20) and one without (2).
TEST_F(AgentClient, AnswerModes)
{
    struct Row {
        const char *mode;
        uint16_t type;
        int rc;
        int len;  // reply length the caller sees
    };
    const Row rows[] = {
        {"normal", 20, 0, 692},  {"normal", 2, 0, 0},     {"split", 20, 0, 692},   {"truncated", 20, 0, 346},
        {"magic", 20, -1, 0},    {"magic", 2, -1, 0},     {"type", 20, -1, 0},     {"type", 2, -1, 0},
        {"short", 20, -1, 0},    {"close", 2, -1, 0},     {"long", 2, -1, 0},      {"long", 20, -1, 0},
        {"oversize", 20, -1, 0}, {"oversize", 23, -1, 0}, {"oversize", 53, -1, 0}, {"oversize", 62, -1, 0},
        {"oversize", 2, -1, 0},  {"normal", 23, 0, 128},
    };
    std::string script;
    for (const Row &row : rows) script += std::string(script.empty() ? "" : ",") + row.mode;
    ASSERT_TRUE(start({"--script", script, "--replies",
                       replies("scan.agent mac=00:11:22:33:44:55 ssid=Mesh\n"
                               "pair status=1 mac=aa:bb:cc:dd:ee:ff\n")}));
    std::vector<Bytes> received;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " type " + std::to_string(row.type));
        Bytes buf(reply_capacity(row.type), 0xee);
        int len = -5;
        EXPECT_EQ(mqtt_ext_client_send(row.type, nullptr, 0, buf.data(), &len), row.rc);
        EXPECT_EQ(len, row.len);
        buf.resize(len > 0 ? len : 0);
        received.push_back(buf);
    }
    ASSERT_TRUE(sim_.wait_requests(std::size(rows)));
    const auto got = sim_.requests();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].answer, rows[i].mode);
        if (rows[i].rc != 0 || got[i].reply == "none") continue;
        // What the caller holds is what the agent sent after the header, and no more.
        EXPECT_EQ(got[i].reply.substr(16, 2 * received[i].size()), rt::to_hex(received[i]));
    }
    scan_result_info scan;
    decode(received[0], scan);
    EXPECT_EQ(scan.AgentNr, 1u);
    EXPECT_STREQ(scan.agents[0].ssid, "Mesh");
}

TEST_F(AgentClient, ReplyOf8184AcceptedWhereTheTypeHasNoLayout)
{
    Bytes big(8184, 0x42);
    ASSERT_TRUE(start({"--replies", replies("raw 2 " + rt::to_hex(big) + "\n")}));
    Bytes buf(8184);
    int len = 0;
    EXPECT_EQ(mqtt_ext_client_send(MQTT_EXT_MSG_REBOOT, nullptr, 0, buf.data(), &len), 0);
    EXPECT_EQ(len, 8184);
    EXPECT_EQ(buf, big);
    EXPECT_EQ(mqtt_ext_client_send_cmd(MQTT_EXT_MSG_REBOOT), 0);
    EXPECT_EQ(mqtt_ext_client_send_reboot(), 0);
}

TEST_F(AgentClient, TypedListRepliesDecoded)
{
    ASSERT_TRUE(start({"--replies", replies(R"(
scan.agent mac=00:11:22:33:44:55 ssid="Mesh \"one\""
scan.agent mac=66:77:88:99:aa:bb ssid=two
upgrade.device device_mac=AA:BB:CC:DD:EE:01 upgrade_status=3 upgrade_time=180
upgrade.device device_mac=aabbccddee02 upgrade_status=9 upgrade_time=77
udp.device udp_device_type=1 mac=00:11:22:33:44:55 project_id=p1 run_time_seconds=-1
pair status=2 mac=aa:bb:cc:dd:ee:ff
)")}));
    scan_result_info scan;
    ListReply lr;
    ASSERT_EQ(get_scan_result(scan, &lr), kOk);
    EXPECT_EQ(lr.announced, 2);
    ASSERT_EQ(scan.AgentNr, 2u);
    EXPECT_STREQ(scan.agents[0].ssid, "Mesh \"one\"");
    EXPECT_EQ(rt::to_hex(scan.agents[1].mac, 6), "66778899aabb");

    upgrade_deivce_param_info up;
    ASSERT_EQ(get_upgrade_status(up), kOk);
    ASSERT_EQ(up.upgrade_device_num, 2);
    EXPECT_STREQ(up.devices[1].device_mac, "aabbccddee02");
    EXPECT_EQ(up.devices[0].upgrade_status, DOWNLOAD_SUCCESS);
    EXPECT_EQ(up.devices[1].upgrade_time, 77);

    udp_device_list_info udp;
    ASSERT_EQ(get_udp_devices(udp), kOk);
    ASSERT_EQ(udp.device_num, 1);
    EXPECT_STREQ(udp.devices[0].project_id, "p1");
    EXPECT_EQ(udp.devices[0].run_time_seconds, -1);

    PairResult pair;
    ASSERT_EQ(get_pair_result(pair), kOk);
    EXPECT_EQ(pair.status, 2);
    EXPECT_STREQ(pair.mac, "aa:bb:cc:dd:ee:ff");
}

// Counts that claim more than arrived, or more than a list holds.
TEST_F(AgentClient, HostileListReplies)
{
    Bytes dev(255, 'x');  // every text full to its last byte
    ASSERT_TRUE(start({"--replies", replies("raw 62 05000000" + rt::to_hex(dev) + "\n" +  // 5 announced, 1 sent
                                            "raw 20 11000000\n"                           // 17 agents, none sent
                                            "raw 53 ffffffff\n")}));                      // -1 devices
    udp_device_list_info udp;
    ListReply lr;
    EXPECT_EQ(get_udp_devices(udp, &lr), kOk);
    EXPECT_EQ(lr.announced, 5);
    ASSERT_EQ(udp.device_num, 1);
    EXPECT_EQ(std::strlen(udp.devices[0].hardware_version), 31u);

    scan_result_info scan;
    EXPECT_EQ(get_scan_result(scan, &lr), kBadCount);
    EXPECT_EQ(lr.announced, 17);
    EXPECT_EQ(scan.AgentNr, 0u);

    upgrade_deivce_param_info up;
    EXPECT_EQ(get_upgrade_status(up, &lr), kOk);
    EXPECT_EQ(lr.announced, -1);
    EXPECT_EQ(up.upgrade_device_num, 0);
}

// A one-shot text server for SendSocket: reads once, answers `reply`.
class TextServer {
public:
    TextServer(const std::string &path, std::string reply) : listener_(platform::unix_listen(path.c_str(), 1))
    {
        thread_ = std::thread([this, reply] {
            platform::UniqueFd c(::accept(listener_.get(), nullptr, nullptr));
            char buf[256];
            platform::read_until(c.get(), buf, sizeof buf, 1, platform::now_ms() + 3000);
            platform::write_all(c.get(), reply.data(), reply.size());
        });
    }
    ~TextServer() { thread_.join(); }
    bool ok() const { return static_cast<bool>(listener_); }

private:
    platform::UniqueFd listener_;
    std::thread thread_;
};

TEST(SendSocket, CopiesAtMost1023BytesAndStopsAtTheFirstFailure)
{
    rt::ScratchDir dir{"sendsocket"};
    const std::string path = dir.file("s.sock");
    char response[1024 + 16];
    {
        TextServer server(path, std::string(2000, 'r'));
        ASSERT_TRUE(server.ok());
        std::memset(response, 'z', sizeof response);
        EXPECT_EQ(SendSocket("{\"get\":1}", response, path.c_str()), 0);
        EXPECT_EQ(std::strlen(response), 1023u);
        EXPECT_EQ(response[1024], 'z');
    }
    {
        TextServer server(path, "ok");
        EXPECT_EQ(SendSocket("ping", response, path.c_str()), 0);
        EXPECT_STREQ(response, "ok");
    }

    // No listener, and a path longer than an address holds: nothing is
    // connected to, and the response is empty rather than left as it was.
    const std::string too_long = dir.file(std::string(120, 'p'));
    for (const std::string &p : {dir.file("none.sock"), too_long}) {
        SCOPED_TRACE(p);
        std::memset(response, 'z', sizeof response);
        EXPECT_EQ(SendSocket("ping", response, p.c_str()), 0);
        EXPECT_STREQ(response, "");
    }
}

}  // namespace
