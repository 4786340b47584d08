// The replies of `ubus call uplinkd status|ports|passes` and the status
// file's lines, from fixed snapshots.
#include "uplinkd/agent/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bus/request.h"
#include "platform/fixed_text.h"
#include "tests/support/json_reader.h"

namespace {

// 2026-12-13T14:00:00Z at 1000 s since boot.
constexpr report_clock kClock{1000000, 1797170400000};

// The replies as the host bus sends them, through an object whose methods
// show these snapshots.
report_status g_status;
report_ports g_ports;
report_passes g_passes;
int m_status(const bus_arg *, bus_reply *r)
{
    report_status_build(r, g_status, kClock);
    return BUS_STATUS_OK;
}
int m_ports(const bus_arg *, bus_reply *r)
{
    report_ports_build(r, g_ports);
    return BUS_STATUS_OK;
}
int m_passes(const bus_arg *, bus_reply *r)
{
    report_passes_build(r, g_passes, kClock);
    return BUS_STATUS_OK;
}
const bus_method kMethods[] = {
    {"status", nullptr, 0, m_status}, {"ports", nullptr, 0, m_ports}, {"passes", nullptr, 0, m_passes}};
const bus_object kObject = {"uplinkd", kMethods, 3};

std::string reply(const char *method)
{
    const std::string line = platform::bus::dispatch(kObject, std::string(R"({"method":")") + method + R"("})");
    const std::string head = R"({"status":0,"reply":)";
    if (line.rfind(head, 0) != 0 || line.back() != '}') return line;
    return line.substr(head.size(), line.size() - head.size() - 1);
}

std::string status_json(const report_status &s)
{
    g_status = s;
    return reply("status");
}

report_status authenticated_status()
{
    report_status s{};
    s.session = REPORT_SESSION_AUTHENTICATED;
    platform::fixed_copy(s.port, "eth3");
    platform::fixed_copy(s.mac, "02:0a:0b:0c:0d:0e");
    s.authenticated_ms = 940000;
    s.ont.last_ms = 997500;
    platform::fixed_copy(s.ont.port, "eth3");
    platform::fixed_copy(s.ont.mac, "02:0a:0b:0c:0d:0e");
    s.ont.chassis_subtype = 4;
    const uint8_t chassis[6] = {0x02, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    report_id_text(true, 4, chassis, 6, s.ont.chassis_id);
    s.ont.port_subtype = 5;
    report_id_text(false, 5, reinterpret_cast<const uint8_t *>("pon0"), 4, s.ont.port_id);
    s.ont.has_system_name = true;
    platform::fixed_copy(s.ont.system_name, "ONT-1");
    s.ont.ttl = 120;
    s.auth_ok = {940000, "router-challenge", "eth3", "02:0a:0b:0c:0d:0e"};
    s.auth_ok_count = 1;
    s.auth_failed = {930000, "wrong-response", "eth3", "02:0a:0b:0c:0d:0e"};
    s.auth_failed_count = 2;
    s.due_ms[0] = 1003000;
    s.version = "1.0.0";
    s.development_key = true;
    return s;
}

std::string status_file(const report_status &s)
{
    std::string file;
    bus_reply r;
    report_keyvalue kv;
    report_keyvalue_begin(&r, &kv, file, "uplinkd.status");
    report_status_build(&r, s, kClock, report_for::file);
    EXPECT_EQ(bus_reply_finish(&r), 0);
    return file;
}

TEST(Report, StatusGolden)
{
    EXPECT_EQ(status_json(authenticated_status()),
              R"({"session":{"state":"authenticated","port":"eth3","peer":"02:0a:0b:0c:0d:0e",)"
              R"("authenticated":{"time":"2026-12-13T13:59:00Z","uptime":940}},)"
              R"("ont":{"heard":true,"port":"eth3","mac":"02:0a:0b:0c:0d:0e","chassis_id":"02:0a:0b:0c:0d:0e",)"
              R"("chassis_id_subtype":4,"port_id":"pon0","port_id_subtype":5,"system_name":"ONT-1","ttl":120,)"
              R"("last_frame":{"time":"2026-12-13T13:59:57Z","uptime":997},"age":2},)"
              R"("auth":{"succeeded":{"count":1,"at":{"time":"2026-12-13T13:59:00Z","uptime":940},)"
              R"("reason":"router-challenge","port":"eth3","peer":"02:0a:0b:0c:0d:0e"},)"
              R"("failed":{"count":2,"at":{"time":"2026-12-13T13:58:50Z","uptime":930},)"
              R"("reason":"wrong-response","port":"eth3","peer":"02:0a:0b:0c:0d:0e"}},)"
              R"("apply":{"omci":{"pending":true,"due":{"time":"2026-12-13T14:00:03Z","uptime":1003},"in":3},)"
              R"("oam":{"pending":false}},)"
              R"("build":{"version":"1.0.0","development_key":true}})");
}

TEST(Report, StatusBeforeAnythingHappened)
{
    report_status s{};
    s.version = "1.0.0";
    s.due_ms[1] = REPORT_UNTIMED;
    EXPECT_EQ(status_json(s), R"({"session":{"state":"idle"},"ont":{"heard":false},)"
                              R"("auth":{"succeeded":{"count":0},"failed":{"count":0}},)"
                              R"("apply":{"omci":{"pending":false},"oam":{"pending":true}},)"
                              R"("build":{"version":"1.0.0","development_key":false}})");
}

// The ONT's texts are the only outside texts in a reply: whatever their
// bytes, the reply stays one JSON document that gives them back (malformed
// UTF-8 as U+FFFD), and the status file stays one value a line.
TEST(Report, HostileOntTextsAreEscaped)
{
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        std::string sent;
        std::string shown;
    } cases[] = {
        {R"(quote" backslash\ slash/)", R"(quote" backslash\ slash/)"},
        {"line\nbreak\r\ttab\x01\x1f\x7f", "line\nbreak\r\ttab\x01\x1f\x7f"},
        {"\",\"injected\":\"x", "\",\"injected\":\"x"},
        {"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8"},
        {"bad \xFF\xC0\xAF \xED\xA0\x80 end\xE2\x82", "bad " + R + R + R + " " + R + R + R + " end" + R + R},
        {std::string(300, 'n'), std::string(255, 'n')},
    };
    for (const auto &c : cases) {
        report_status s = authenticated_status();
        platform::utf8_scrub(s.ont.system_name, sizeof s.ont.system_name, c.sent);
        s.ont.has_system_desc = true;
        platform::utf8_scrub(s.ont.system_desc, sizeof s.ont.system_desc, c.sent);
        report_id_text(false, 7, reinterpret_cast<const uint8_t *>(c.sent.data()), c.sent.size(), s.ont.port_id);

        const std::string text = status_json(s);
        const auto doc = rt::json::parse(text);
        ASSERT_TRUE(doc) << text;
        const rt::json::Value *ont = doc->get("ont");
        ASSERT_TRUE(ont);
        EXPECT_EQ(ont->get("system_name")->text, c.shown);
        EXPECT_EQ(ont->get("system_description")->text, c.shown);
        EXPECT_EQ(doc->get("injected"), nullptr);
        // A port id that is not plain text is shown in hex digits.
        const std::string &port_id = ont->get("port_id")->text;
        EXPECT_TRUE(port_id == c.sent.substr(0, 255) ||
                    port_id.find_first_not_of("0123456789abcdef") == std::string::npos)
            << port_id;

        const std::string file = status_file(s);
        for (std::size_t at = 0, nl; at < file.size(); at = nl + 1) {
            nl = file.find('\n', at);
            ASSERT_NE(nl, std::string::npos);
            const std::string line = file.substr(at, nl - at);
            EXPECT_EQ(line.rfind("uplinkd.status.", 0), 0u) << line;
            EXPECT_NE(line.find('='), std::string::npos) << line;
            for (unsigned char ch : line) EXPECT_FALSE(ch < 0x20 || ch == 0x7f) << line;
        }
    }
}

TEST(Report, IdsAreShownByKind)
{
    const uint8_t mac[6] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
    const uint8_t raw[3] = {0x01, 0x41, 0xff};
    const struct {
        bool chassis;
        uint8_t subtype;
        const uint8_t *value;
        std::size_t len;
        const char *shown;
    } cases[] = {
        {true, 4, mac, 6, "de:ad:be:ef:00:01"},   // chassis MAC
        {false, 3, mac, 6, "de:ad:be:ef:00:01"},  // port MAC
        {true, 7, reinterpret_cast<const uint8_t *>("ont-7"), 5, "ont-7"},
        {false, 5, reinterpret_cast<const uint8_t *>("eth0"), 4, "eth0"},
        {false, 7, raw, 3, "0141ff"},
        {true, 4, mac, 5, "deadbeef00"},  // not six bytes: no MAC
        {true, 4, nullptr, 0, ""},
    };
    for (const auto &c : cases) {
        char out[256];
        report_id_text(c.chassis, c.subtype, c.value, c.len, out);
        EXPECT_STREQ(out, c.shown);
    }
    uint8_t long_id[255];
    std::memset(long_id, 0x80, sizeof long_id);
    char out[256];
    report_id_text(true, 1, long_id, sizeof long_id, out);
    EXPECT_EQ(std::strlen(out), 254u);  // hex digits cut at the field, whole bytes only
}

TEST(Report, PortsGolden)
{
    report_ports p{};
    p.count = 2;
    p.port[0] = {"eth3", true, true, 12, 5, 1, 2};
    p.port[1] = {"lan9", false, false, 0, 0, 0, 0};
    g_ports = p;
    EXPECT_EQ(reply("ports"),
              R"({"ports":[{"name":"eth3","exists":true,"link":"up","received":12,"sent":5,"dropped":1,"malformed":2},)"
              R"({"name":"lan9","exists":false,"link":"absent","received":0,"sent":0,"dropped":0,"malformed":0}]})");

    g_ports = report_ports{};
    EXPECT_EQ(reply("ports"), R"({"ports":[]})");
}

report_pass pass_at(uint64_t ms, uint8_t source)
{
    report_pass p{};
    p.ms = ms;
    p.source = source;
    return p;
}

TEST(Report, PassesNewestFirstWithTheirCommands)
{
    report_passes ps{};
    // Ten passes: the first two have left the ring.
    for (unsigned i = 0; i < 10; ++i) ps.pass[i % REPORT_PASSES] = pass_at(100000 + i * 1000, i & 1);
    ps.total = 10;
    report_pass &last = ps.pass[9 % REPORT_PASSES];
    last.outcome[0] = REPORT_PASS_WRITTEN;
    last.outcome[3] = REPORT_PASS_FAILED;
    last.outcome[5] = REPORT_PASS_UNCHANGED;
    last.commands = 2;
    last.command[0] = {"ubus call syswan modify", 0};
    last.command[1] = {"/etc/init.d/easycwmpd reload", 1};
    last.commands_lost = 3;
    last.refused = 4;

    g_passes = ps;
    const std::string text = reply("passes");
    const auto doc = rt::json::parse(text);
    ASSERT_TRUE(doc) << text;
    const auto &passes = doc->get("passes")->items;
    ASSERT_EQ(passes.size(), 8u);
    EXPECT_EQ(passes[0].get("at")->get("uptime")->text, "109");
    EXPECT_EQ(passes[7].get("at")->get("uptime")->text, "102");
    const std::string newest = text.substr(0, text.find(R"(},{"at")") + 1);
    EXPECT_EQ(newest, R"({"passes":[{"at":{"time":"2026-12-13T13:45:09Z","uptime":109},"protocol":"oam",)"
                      R"("result":"failed","written":["wan"],"failed":["tr069"],"unchanged":["mqtt"],"unreadable":[],)"
                      R"("refused":4,"commands":[{"command":"ubus call syswan modify","status":0},)"
                      R"({"command":"/etc/init.d/easycwmpd reload","status":1}],"commands_not_kept":3})");
    EXPECT_EQ(passes[1].get("protocol")->text, "omci");
    EXPECT_EQ(passes[1].get("result")->text, "empty");

    g_passes = report_passes{};
    EXPECT_EQ(reply("passes"), R"({"passes":[]})");
}

TEST(Report, PassResultInOneWord)
{
    const struct {
        uint8_t outcome[REPORT_KIND_COUNT];
        bool no_memory;
        const char *word;
    } cases[] = {
        {{}, false, "empty"},
        {{}, true, "no-memory"},
        {{REPORT_PASS_UNCHANGED}, false, "unchanged"},
        {{REPORT_PASS_UNCHANGED, REPORT_PASS_WRITTEN}, false, "written"},
        {{REPORT_PASS_WRITTEN, REPORT_PASS_UNREADABLE}, false, "unreadable"},
        {{REPORT_PASS_UNREADABLE, REPORT_PASS_FAILED}, false, "failed"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(report_pass_result(c.outcome, c.no_memory), c.word);
    }
}

TEST(Report, StatusFileLinesCarryTheSameFacts)
{
    EXPECT_EQ(status_file(authenticated_status()),
              "uplinkd.status.session.state=authenticated\n"
              "uplinkd.status.session.port=eth3\n"
              "uplinkd.status.session.peer=02:0a:0b:0c:0d:0e\n"
              "uplinkd.status.session.authenticated.time=2026-12-13T13:59:00Z\n"
              "uplinkd.status.session.authenticated.uptime=940\n"
              "uplinkd.status.ont.heard=1\n"
              "uplinkd.status.ont.port=eth3\n"
              "uplinkd.status.ont.mac=02:0a:0b:0c:0d:0e\n"
              "uplinkd.status.ont.chassis_id=02:0a:0b:0c:0d:0e\n"
              "uplinkd.status.ont.chassis_id_subtype=4\n"
              "uplinkd.status.ont.port_id=pon0\n"
              "uplinkd.status.ont.port_id_subtype=5\n"
              "uplinkd.status.ont.system_name=ONT-1\n"
              "uplinkd.status.ont.ttl=120\n"
              "uplinkd.status.ont.last_frame.time=2026-12-13T13:59:57Z\n"
              "uplinkd.status.ont.last_frame.uptime=997\n"
              "uplinkd.status.auth.succeeded.count=1\n"
              "uplinkd.status.auth.succeeded.at.time=2026-12-13T13:59:00Z\n"
              "uplinkd.status.auth.succeeded.at.uptime=940\n"
              "uplinkd.status.auth.succeeded.reason=router-challenge\n"
              "uplinkd.status.auth.succeeded.port=eth3\n"
              "uplinkd.status.auth.succeeded.peer=02:0a:0b:0c:0d:0e\n"
              "uplinkd.status.auth.failed.count=2\n"
              "uplinkd.status.auth.failed.at.time=2026-12-13T13:58:50Z\n"
              "uplinkd.status.auth.failed.at.uptime=930\n"
              "uplinkd.status.auth.failed.reason=wrong-response\n"
              "uplinkd.status.auth.failed.port=eth3\n"
              "uplinkd.status.auth.failed.peer=02:0a:0b:0c:0d:0e\n"
              "uplinkd.status.apply.omci.pending=1\n"
              "uplinkd.status.apply.omci.due.time=2026-12-13T14:00:03Z\n"
              "uplinkd.status.apply.omci.due.uptime=1003\n"
              "uplinkd.status.apply.oam.pending=0\n"
              "uplinkd.status.build.version=1.0.0\n"
              "uplinkd.status.build.development_key=1\n");

    report_ports p{};
    p.count = 1;
    p.port[0] = {"eth0", true, false, 1, 2, 3, 4};
    std::string ports;
    bus_reply r;
    report_keyvalue kv;
    report_keyvalue_begin(&r, &kv, ports, "uplinkd");
    report_ports_build(&r, p);
    EXPECT_EQ(bus_reply_finish(&r), 0);
    EXPECT_EQ(ports,
              "uplinkd.ports.0.name=eth0\nuplinkd.ports.0.exists=1\nuplinkd.ports.0.link=down\n"
              "uplinkd.ports.0.received=1\nuplinkd.ports.0.sent=2\nuplinkd.ports.0.dropped=3\n"
              "uplinkd.ports.0.malformed=4\n");
}

}  // namespace
