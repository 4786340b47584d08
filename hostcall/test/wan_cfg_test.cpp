// The WAN connection: the record set_wan_cfg sends to the agent (its bytes
// built here from the offsets, independently of the struct), and the WAN
// service documents platform_set_wan_cfg runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostcall/core/agent_msg.h"
#include "hostcall/core/wan_cfg.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/agent_fixture.h"
#include "hostcall/test/hc_test.h"
#include "platform/fixed_text.h"
#include "tests/support/fake_commands.h"
#include "tests/support/hex.h"
#include "tests/support/json_reader.h"

namespace {

// The record's bytes: texts and little-endian 32-bit values at their offsets.
struct Put {
    std::size_t offset;
    std::string text;  // empty: value
    uint32_t value;
};

std::string record_hex(const std::vector<Put> &puts)
{
    rt::Bytes b(556, 0);
    for (const Put &p : puts) {
        if (!p.text.empty()) {
            std::memcpy(b.data() + p.offset, p.text.data(), p.text.size());
        } else {
            for (int i = 0; i < 4; ++i) b[p.offset + i] = static_cast<uint8_t>(p.value >> (8 * i));
        }
    }
    return rt::to_hex(b);
}

// The fields every type sets alike, then the type's own.
std::vector<Put> wan_puts(const char *type, uint32_t vid, uint32_t mtu, uint32_t prio, uint32_t mode, uint32_t proto,
                          uint32_t autos, std::vector<Put> texts)
{
    std::vector<Put> p = {
        {0, type, 0},
        {352, "/", 0},  // IPv6 address
        {540, "000000000000", 0},
        {480, "", vid},
        {536, "", vid != 0},  // VLAN tagging
        {484, "", mtu},
        {488, "", prio},
        {492, "", mode},
        {496, "", 1},  // routed
        {500, "", 1},  // service
        {504, "", proto},
        {508, "", autos},  // automatic DNS
        {512, "", autos},  // automatic IPv6 DNS
        {516, "", autos},  // IPv6 prefix proxy
        {520, "", autos},  // dial mode
        {532, "", 1},      // NAPT
    };
    p.insert(p.end(), texts.begin(), texts.end());
    return p;
}

const std::string kLongUser(100, 'u');

class SetWanCfg : public AgentTest {
protected:
    hc_test::Lua lua;
};

TEST_F(SetWanCfg, EachTypeSendsItsRecordByteForByte)
{
    ASSERT_TRUE(start());
    struct Row {
        const char *call;
        std::vector<Put> record;
    } rows[] = {
        {"'dhcp', 0", wan_puts("dhcp", 0, 1500, 1, 0, 3, 1, {})},
        {"'dhcp', 100", wan_puts("dhcp", 100, 1500, 1, 0, 3, 1, {})},
        {"'pppoe', 'user1', 'pw', nil, 35", wan_puts("pppoe", 35, 1492, 1, 2, 3, 1, {{16, "user1", 0}, {80, "pw", 0}})},
        {"'pppoe', 'u', 'p', 'svc', 0",
         wan_puts("pppoe", 0, 1492, 1, 2, 3, 1, {{16, "u", 0}, {80, "p", 0}, {144, "svc", 0}})},
        // Texts are cut to their fields, leaving the NUL.
        {"'pppoe', string.rep('u', 100), 'p', nil, 7",
         wan_puts("pppoe", 7, 1492, 1, 2, 3, 1, {{16, kLongUser.substr(0, 63), 0}, {80, "p", 0}})},
        // "0.0.0.0" is no server; an empty secondary too.
        {"'static', '192.0.2.10', '255.255.255.0', '192.0.2.1', '0.0.0.0', ''",
         wan_puts("static", 0, 1500, 0, 1, 1, 0,
                  {{208, "192.0.2.10", 0}, {224, "255.255.255.0", 0}, {240, "192.0.2.1", 0}})},
        {"'static', '192.0.2.10', '255.255.255.0', '192.0.2.1', '8.8.8.8', '0.0.0.0', 42",
         wan_puts("static", 42, 1500, 0, 1, 1, 0,
                  {{208, "192.0.2.10", 0}, {224, "255.255.255.0", 0}, {240, "192.0.2.1", 0}, {256, "8.8.8.8", 0}})},
    };
    for (const Row &row : rows) ASSERT_EQ(lua.run(std::string("hostcall.set_wan_cfg(") + row.call + ")"), "");
    ASSERT_TRUE(sim_.wait_requests(std::size(rows)));
    const auto got = sim_.requests();
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].call);
        EXPECT_EQ(got[i].frame,
                  "72544b5a"
                  "5200"
                  "2c02" +
                      record_hex(rows[i].record));
        EXPECT_EQ(got[i].reply, "none");
    }
}

TEST_F(SetWanCfg, RefusedRequestsSendNothingAndSayWhy)
{
    ASSERT_TRUE(root_.write("/tmp/lua_c_log", "1\n"));
    ASSERT_TRUE(start());
    ASSERT_EQ(lua.run("hostcall.set_wan_cfg('static', '192.0.2.10', '255.255.255.0', '192.0.2.1', '8.8.8.8')"), "");
    ASSERT_EQ(lua.run("hostcall.set_wan_cfg('bridge', 5)"), "");
    ASSERT_EQ(lua.run("hostcall.set_wan_cfg()"), "");
    ASSERT_EQ(lua.run("assert(select('#', hostcall.set_wan_cfg('dhcp', 0)) == 0)"), "");
    ASSERT_TRUE(sim_.wait_requests(1));
    EXPECT_EQ(sim_.stop(), 0);
    ASSERT_EQ(sim_.requests().size(), 1u);
    EXPECT_EQ(sim_.requests()[0].field("wan_type"), "\"dhcp\"");

    ASSERT_EQ(lua.run("hostcall.set_wan_cfg('dhcp', 0)"), "");  // the agent is gone
    // Each report names the script function the agent's log has always named.
    const std::string log = root_.read("/tmp/lua_c_log");
    for (const char *line : {"Static IP mode parameters missing\n", "Unknown WAN type: bridge\n",
                             "Unknown WAN type: (null)\n", "Error: Failed to send WAN config to MQTT process\n"})
        EXPECT_TRUE(hc_test::has_report(log, "set_wan_cfg", line)) << line << " in:\n" << log;
}

// ---- platform_set_wan_cfg ----

constexpr const char *kPppoeObject =
    R"({"wanMode": 1, "ipProtocol": 3, "ipMode": 2, "napt": true, "vlanMode": true, "vid": 35, "prio": 1, )"
    R"("mtu": 1492, "service": 1, "disableLanDhcp": false, "bind": "000000000000", "autoDns": true, "priDns": "", )"
    R"("secDns": "", "autoDnsV6": true, "priDnsV6": "", "secDnsV6": "", "ip": "", "mask": "", "gateway": "", )"
    R"("ipv6PrefixProxy": true, "ipv6Addr": "/", "ipv6Gateway": "", "ipv6Prefix": "", "pppUser": "user1", )"
    R"("pppPwd": "pw", "pppServName": "", "dailMode": true, "ipv6DsLite": false, "ipv6AddrDsLite": ""})";

constexpr const char *kStaticObject =
    R"({"wanMode": 1, "ipProtocol": 1, "ipMode": 1, "napt": true, "vlanMode": false, "vid": 0, "prio": 0, )"
    R"("mtu": 1500, "service": 1, "disableLanDhcp": false, "bind": "000000000000", "autoDns": false, )"
    R"("priDns": "8.8.8.8", "secDns": "", "autoDnsV6": false, "priDnsV6": "", "secDnsV6": "", )"
    R"("ip": "192.0.2.10", "mask": "255.255.255.0", "gateway": "192.0.2.1", "ipv6PrefixProxy": false, )"
    R"("ipv6Addr": "/", "ipv6Gateway": "", "ipv6Prefix": "", "pppUser": "", "pppPwd": "", "pppServName": "", )"
    R"("dailMode": false, "ipv6DsLite": false, "ipv6AddrDsLite": ""})";

const char *const kKeys[] = {
    "wanMode", "ipProtocol", "ipMode",          "napt",           "vlanMode",    "vid",
    "prio",    "mtu",        "service",         "disableLanDhcp", "bind",        "autoDns",
    "priDns",  "secDns",     "autoDnsV6",       "priDnsV6",       "secDnsV6",    "ip",
    "mask",    "gateway",    "ipv6PrefixProxy", "ipv6Addr",       "ipv6Gateway", "ipv6Prefix",
    "pppUser", "pppPwd",     "pppServName",     "dailMode",       "ipv6DsLite",  "ipv6AddrDsLite",
};

platform_wan_cfg record(const std::vector<const char *> &args, std::vector<unsigned> numbers = {})
{
    hc::WanArgs a{};
    for (std::size_t i = 0; i < args.size(); ++i) a.text[i + 1] = args[i];
    for (std::size_t i = 0; i < numbers.size(); ++i) a.number[i + 1] = numbers[i];
    platform_wan_cfg r;
    EXPECT_EQ(hc::fill_wan_record(a, r), 0);
    return r;
}

platform_wan_cfg pppoe(const char *user, const char *pwd, const char *serv = nullptr)
{
    return record({"pppoe", user, pwd, serv}, {0, 0, 0, 0, 35});
}

class PlatformSetWanCfg : public ::testing::Test {
protected:
    // The max id answer, then the record applied: the calls that ran. The
    // service call comes 3 s after the query, and not at all when refused.
    std::vector<rt::CommandCall> apply(const platform_wan_cfg &rec, rt::CommandAnswer max_id, int want_rc = 0)
    {
        cmds.clear();
        cmds.on({"ubus", "call", "syswan", "maxId"}, max_id);
        std::vector<std::size_t> calls_before_wait;
        clock.on_wait = [&] { calls_before_wait.push_back(cmds.calls().size()); };
        const std::size_t slept = clock.sleeps().size();
        platform_wan_cfg copy = rec;
        EXPECT_EQ(platform_set_wan_cfg(&copy), want_rc);
        const std::vector<rt::CommandCall> calls = cmds.calls();
        std::vector<unsigned> sleeps = clock.sleeps();
        sleeps.erase(sleeps.begin(), sleeps.begin() + static_cast<std::ptrdiff_t>(slept));
        EXPECT_EQ(sleeps, calls.size() == 2 ? std::vector<unsigned>{3} : std::vector<unsigned>{});
        EXPECT_EQ(calls_before_wait, calls.size() == 2 ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
        clock.on_wait = nullptr;
        return calls;
    }

    hc_test::Root root;
    hc_test::Clock clock;
    rt::FakeCommands cmds;
};

TEST_F(PlatformSetWanCfg, DocumentsAreExactAndParseBack)
{
    EXPECT_EQ(hc::wan_object(pppoe("user1", "pw"), false).view(), kPppoeObject);
    const platform_wan_cfg st =
        record({"static", "192.0.2.10", "255.255.255.0", "192.0.2.1", "8.8.8.8", "0.0.0.0"}, {});
    EXPECT_EQ(hc::wan_object(st, false).view(), kStaticObject);

    for (const char *doc : {kPppoeObject, kStaticObject}) {
        const auto v = rt::json::parse(doc);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->members.size(), std::size(kKeys));
        for (std::size_t i = 0; i < std::size(kKeys); ++i) EXPECT_EQ(v->members[i].first, kKeys[i]);
    }

    // No connection yet (0, no answer, a failing service): add; otherwise
    // connection 1 is replaced whatever the highest id.
    const struct {
        rt::CommandAnswer max_id;
        const char *method;
    } cases[] = {
        {{0, "{\n\t\"maxId\": 0\n}\n"}, "add"},
        {{0, ""}, "add"},
        {{4, ""}, "add"},
        {{0, "{\n\t\"maxId\": 3\n}\n"}, "modify"},
        {{0, "{\n\t\"maxId\": 1\n}\n"}, "modify"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max_id.output);
        const auto calls = apply(pppoe("user1", "pw"), c.max_id);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].line(), "ubus call syswan maxId");
        const std::vector<std::string> &argv = calls[1].argv;
        ASSERT_EQ(argv.size(), 5u);
        EXPECT_EQ(argv[3], c.method);
        if (std::string(c.method) == "add") {
            EXPECT_EQ(argv[4], kPppoeObject);
        } else {
            EXPECT_EQ(argv[4], std::string("{\"wanId\":1,") + (kPppoeObject + 1));
            const auto v = rt::json::parse(argv[4]);
            ASSERT_TRUE(v);
            ASSERT_EQ(v->members.size(), std::size(kKeys) + 1);
            EXPECT_EQ(v->members[0].first, "wanId");
            EXPECT_EQ(v->members[0].second.text, "1");
            EXPECT_EQ(v->members[1].first, "wanMode");
        }
    }
}

// Texts reach the service intact whatever they hold, as one argument.
TEST_F(PlatformSetWanCfg, HostileTextsArriveIntact)
{
    const char *user = "a\"b'c`id`$(touch /tmp/pwned)";
    const char *pwd = "back\\slash\nnew'line\"; reboot; '";
    const char *serv = "}, \"pppPwd\": \"x";
    const auto calls = apply(pppoe(user, pwd, serv), {0, "{\"maxId\": 2}"});
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].argv.size(), 5u);
    const auto v = rt::json::parse(calls[1].argv[4]);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get("pppUser")->text, user);
    EXPECT_EQ(v->get("pppPwd")->text, pwd);
    EXPECT_EQ(v->get("pppServName")->text, serv);
    EXPECT_EQ(v->members.size(), std::size(kKeys) + 1);
}

TEST_F(PlatformSetWanCfg, FieldsAreReadWithinTheirWidths)
{
    // A record as the agent might hand it: no NUL in the type, bind (the last
    // field, up to the end of the allocation) or a text; 32-bit values whose
    // low byte alone belongs in the document.
    auto rec = std::make_unique<platform_wan_cfg>(pppoe("user1", "pw"));
    std::memcpy(rec->wan_type, "pppoe\0garbage..", 16);
    std::memset(rec->bind, '1', sizeof rec->bind);
    std::memset(rec->ppp_serv_name, 's', sizeof rec->ppp_serv_name);
    rec->prio = 0x101;
    rec->wan_mode = -1;
    const auto calls = apply(*rec, {0, "{\"maxId\": 0}"});
    ASSERT_EQ(calls.size(), 2u);
    const auto v = rt::json::parse(calls[1].argv[4]);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get("bind")->text, std::string(16, '1'));
    EXPECT_EQ(v->get("pppServName")->text, std::string(64, 's'));
    EXPECT_EQ(v->get("prio")->text, "1");
    EXPECT_EQ(v->get("wanMode")->text, "255");

    std::memset(rec->wan_type, 'x', sizeof rec->wan_type);
    testing::internal::CaptureStdout();
    EXPECT_EQ(apply(*rec, {0, "{\"maxId\": 0}"}, -1).size(), 1u);  // the id query only
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[platform_set_wan_cfg] Unknow Wan Type: " + std::string(16, 'x') + "\n");
}

// Plain characters in the IPv6 texts until the object has len characters.
void grow_object_to(platform_wan_cfg &rec, std::size_t len)
{
    for (char *f : {rec.pri_dns_v6, rec.sec_dns_v6, rec.ipv6_gateway, rec.ipv6_prefix, rec.ipv6_addr_dslite})
        while (std::strlen(f) < 31 && hc::wan_object(rec, false).size() < len) f[std::strlen(f)] = 'a';
}

TEST_F(PlatformSetWanCfg, RefusesWhatItCannotDo)
{
    root.write("/tmp/lua_c_log", "1\n");
    platform_wan_cfg rec = pppoe("user1", "pw");

    // The service cannot be asked: 1, nothing else runs.
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply(rec, {-1, ""}, 1).size(), 1u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("popen"), std::string::npos);
    EXPECT_EQ(platform_set_wan_cfg(nullptr), -1);

    // A failing service call still counts as applied; the log says so.
    cmds.clear();
    cmds.on({"ubus", "call", "syswan", "maxId"}, {0, "{\"maxId\": 2}"});
    cmds.on({"ubus", "call", "syswan", "modify"}, {4, ""});
    EXPECT_EQ(platform_set_wan_cfg(&rec), 0);

    // Escaping lengthens texts; an object longer than the room the service's
    // callers give it (1023 characters with the quotes of a shell argument)
    // is refused, never cut.
    std::memset(rec.ppp_user, '"', sizeof rec.ppp_user - 1);
    std::memset(rec.ppp_pwd, '\\', sizeof rec.ppp_pwd - 1);
    std::memset(rec.ppp_serv_name, '"', sizeof rec.ppp_serv_name - 1);
    grow_object_to(rec, 1021);
    ASSERT_EQ(hc::wan_object(rec, false).size(), 1021u);
    EXPECT_EQ(apply(rec, {0, "{\"maxId\": 0}"}).size(), 2u);
    grow_object_to(rec, 1022);
    ASSERT_EQ(hc::wan_object(rec, false).size(), 1022u);
    EXPECT_EQ(apply(rec, {0, "{\"maxId\": 0}"}, -1).size(), 1u);

    // Both reports name the agent's entry point.
    const std::string log = root.read("/tmp/lua_c_log");
    for (const char *line :
         {"syswan modify exited with 4\r\n", "Connection object of 1022 characters exceeds 1021, not applied\r\n"})
        EXPECT_TRUE(hc_test::has_report(log, "platform_set_wan_cfg", line)) << line << " in:\n" << log;
}

}  // namespace
