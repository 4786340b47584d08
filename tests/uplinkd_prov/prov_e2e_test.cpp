// Provisioning end to end: ontsim authenticates on the ONT side of eth3 and
// delivers OMCI messages or OAM objects; the agent applies them through the
// stand-in WAN service, UCI, commits and reloads, and reports them back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/runner.h"
#include "tests/sandbox/sandbox.h"
#include "tests/sandbox/uplinkd_up.h"
#include "uplinkd/router/test/wan_test_util.h"
#include "uplinkd_key.h"

namespace {

using rt::program_path;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// provgen's messages for a profile text (run on the host: it only prints).
std::vector<std::string> messages_of(const std::string &profile_text)
{
    char path[] = "/tmp/prov_e2e_profile_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, profile_text.data(), profile_text.size()), static_cast<ssize_t>(profile_text.size()));
    close(fd);
    const std::string provgen = program_path("provgen");
    platform::RunOptions opt;
    opt.capture = true;
    opt.max_output = 1 << 20;
    platform::RunResult res;
    EXPECT_EQ(platform::run({provgen.c_str(), path}, opt, &res), 0) << profile_text;
    EXPECT_FALSE(res.truncated);
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < res.output.size()) {
        std::size_t end = res.output.find('\n', at);
        if (end == std::string::npos) end = res.output.size();
        if (end > at) out.push_back(res.output.substr(at, end - at));
        at = end + 1;
    }
    unlink(path);
    return out;
}

std::string profile(const char *name)
{
    std::string text;
    FILE *f = std::fopen((std::string(PROV_E2E_PROFILES) + "/" + name).c_str(), "r");
    char buf[4096];
    size_t n;
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    if (f) std::fclose(f);
    return text;
}

// The router's configuration changes: WAN writes, commits, reloads.
bool is_write(const rt::Call &c)
{
    const std::string a = c.args();
    return (c.is("ubus") && a.find("syswan modify") != std::string::npos) ||
           (c.is("uci") && a.rfind("commit", 0) == 0) || (c.is("wifi") && a == "reload") ||
           (c.prog.rfind("/etc/init.d/", 0) == 0);
}

class ProvE2e : public rt::UplinkdUp {
protected:
    int ontsim(std::vector<std::string> args, std::string *out = nullptr)
    {
        args.insert(args.begin(), {program_path("ontsim"), "-i", "p-eth3"});
        return sb->exec(args, out);
    }

    // The agent opens its ports a moment after start.
    void authenticate()
    {
        // The first authentication changes the device mode: keep its writes
        // out of the counts by waiting for the last of them, not for a time.
        const bool first_login = sb->uci_get("custom.first_login.first_admin_login_flag") == "1";
        const size_t from = sb->calls().size();
        std::string out;
        for (int i = 0; i < 10; ++i) {
            if (ontsim({"-t", "1000", "auth"}, &out) == 0) break;
            sleep_ms(200);
        }
        ASSERT_NE(out.find("auth: ok"), std::string::npos) << out;
        if (first_login) {
            EXPECT_TRUE(sb->wait_for_call("uci", "commit custom", 10000, from)) << "device mode change";
        }
    }

    // Each message is its own delivery; the agent answers none of them.
    void provision(const char *kind, const std::vector<std::string> &msgs)
    {
        ASSERT_FALSE(msgs.empty());
        std::vector<std::string> args = {"-t", "10"};
        for (const std::string &m : msgs) {
            args.push_back(kind);
            args.push_back(m);
        }
        std::string out;
        ASSERT_EQ(ontsim(args, &out), 0) << out;
    }

    std::vector<std::string> writes_since(size_t from)
    {
        std::vector<std::string> w;
        auto calls = sb->calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (is_write(calls[i])) w.push_back(calls[i].prog + " " + calls[i].args());
        return w;
    }

    // Waits for the last reload an apply pass of these kinds makes, then a
    // little longer so nothing that follows it is missed.
    void wait_for_apply(size_t from, const char *last_prog, const char *last_args)
    {
        ASSERT_TRUE(sb->wait_for_call(last_prog, last_args, 12000, from)) << sb->read("calls.log");
        sleep_ms(500);
    }

    std::string uci(const char *key) { return sb->uci_get(key).value_or("<missing>"); }

    std::string wan()
    {
        std::string out;
        sb->exec({"env", "RT_SANDBOX_NOLOG=1", "ubus", "call", "syswan", "get", "{\"wanId\": 1}"}, &out);
        return out;
    }

    // The payload of status record `subtype` as hex, from ontsim's listing.
    static std::string record_hex(const std::string &listing, int subtype, size_t nth = 0)
    {
        const std::string tag = "status " + std::to_string(subtype) + ": ";
        size_t at = 0;
        for (size_t k = 0;; ++k) {
            at = listing.find(tag, at);
            if (at == std::string::npos) return {};
            if (k == nth) break;
            at += tag.size();
        }
        size_t hex = listing.find("bytes ", at) + 6;
        return listing.substr(hex, listing.find('\n', hex) - hex);
    }
};

const std::vector<std::string> kFullApply = {
    "ubus call syswan modify",
    "uci commit wireless",
    "wifi reload",
    "uci commit wireless",
    "wifi reload",
    "uci commit easycwmp",
    "/etc/init.d/easycwmpd reload",
    "uci commit stun",
    "/etc/init.d/stun-client reload",
    "uci commit mqtt_kpsm",
    "/etc/init.d/mqtt_kpsm reload",
};

// Drops the WAN document so the lists compare by command.
std::vector<std::string> commands_only(std::vector<std::string> w)
{
    for (auto &s : w)
        if (s.rfind("ubus call syswan modify", 0) == 0) s = "ubus call syswan modify";
    return w;
}

TEST_F(ProvE2e, OmciOperatorProfileIsAppliedOnceReportedAndNotRewritten)
{
    authenticate();
    const auto msgs = messages_of(profile("operator.omci"));
    size_t from = sb->calls().size();
    provision("omci", msgs);
    EXPECT_TRUE(writes_since(from).empty()) << "applied before the quiet period";
    wait_for_apply(from, "/etc/init.d/mqtt_kpsm", "reload");
    EXPECT_EQ(commands_only(writes_since(from)), kFullApply);

    // Hostile texts arrive intact and run nothing.
    const std::string w = wan();
    EXPECT_NE(w.find("\"vid\": 100"), std::string::npos) << w;
    EXPECT_NE(w.find("\"prio\": 5"), std::string::npos) << w;
    EXPECT_NE(w.find("\"pppUser\": \"fibre-4711@operator.example\""), std::string::npos) << w;
    EXPECT_NE(w.find(R"("pppPwd": "pa\"ss$(touch \/tmp\/pwned)\\w0rd")"), std::string::npos) << w;
    EXPECT_NE(access(sb->path("tmp/pwned").c_str(), F_OK), 0) << "a provisioned text was executed";
    EXPECT_EQ(uci("wireless.default_radio1.ssid"), "Operator-5G");
    EXPECT_EQ(uci("wireless.default_radio1.key"), "correct-horse-5g");
    EXPECT_EQ(uci("wireless.radio1.channel"), "149");
    EXPECT_EQ(uci("wireless.default_radio0.ssid"), "Operator-2G");
    EXPECT_EQ(uci("wireless.default_radio0.wpa_group_rekey"), "3600");  // OMCI leaves the rekey interval
    EXPECT_EQ(uci("easycwmp.@acs[0].url"), "http://acs.operator.example:7547/cwmp");
    EXPECT_EQ(uci("easycwmp.@acs[0].password"), "acs'pw`uname`\\n");
    EXPECT_EQ(uci("stun.@stun[0].serveraddress"), "stun.operator.example");
    EXPECT_EQ(uci("mqtt_kpsm.mqtt_kpsm.addr"), "mqtt.operator.example");

    // The eight status records read back what was applied.
    std::string listing;
    ASSERT_EQ(ontsim({"-t", "1500", "status"}, &listing), 0);
    EXPECT_NE(listing.find("status: 8 records"), std::string::npos) << listing;
    const std::string wan_rec = record_hex(listing, 12);
    ASSERT_EQ(wan_rec.size(), 852u) << listing;
    EXPECT_EQ(wan_rec.substr(44 * 2, 4), "0064");                  // vlan_id
    EXPECT_EQ(wan_rec.substr(171 * 2, 4), "05d4");                 // mtu
    EXPECT_EQ(record_hex(listing, 14, 0).substr(5 * 2, 2), "09");  // 5 GHz channel 149 as index 9
    EXPECT_NE(listing.find("@3=\"Operator-2G\""), std::string::npos);
    EXPECT_NE(listing.find("@27=\"http://acs.operator.example:7547/cwmp\""), std::string::npos);
    EXPECT_NE(listing.find("@2=\"mqtt.operator.example\""), std::string::npos);

    // The same provisioning again: read and compared, nothing written.
    from = sb->calls().size();
    provision("omci", msgs);
    sleep_ms(7500);
    EXPECT_TRUE(writes_since(from).empty()) << writes_since(from)[0];
    EXPECT_TRUE(sb->wait_for_call("ubus", "syswan all", 100, from)) << "no apply pass ran\n" << sb->read("calls.log");
}

TEST_F(ProvE2e, OamOperatorProfileWithCompressedContainers)
{
    authenticate();
    size_t from = sb->calls().size();
    provision("oam", messages_of(profile("operator.oam")));
    wait_for_apply(from, "/etc/init.d/mqtt_kpsm", "reload");
    auto w = commands_only(writes_since(from));
    // The OAM TR-069 object carries a project id, which lives in the cloud
    // agent's package: the MQTT write commits it, one commit per package.
    EXPECT_EQ(w, kFullApply);
    const std::string wan_doc = wan();
    EXPECT_NE(wan_doc.find("\"vid\": 300"), std::string::npos) << wan_doc;
    EXPECT_NE(wan_doc.find(R"("pppPwd": "oam\"pw$(id)\\x")"), std::string::npos) << wan_doc;
    EXPECT_EQ(uci("wireless.radio0.channel"), "11");
    EXPECT_EQ(uci("wireless.default_radio1.ssid"), "Operator-EPON-5G");
    EXPECT_EQ(uci("wireless.default_radio0.wpa_group_rekey"), "7200");  // rekey only under OAM
    EXPECT_EQ(uci("easycwmp.@local[0].username"), "epon-cr");
    EXPECT_EQ(uci("stun.@stun[0].username"), "epon-stun");
    EXPECT_EQ(uci("mqtt_kpsm.mqtt_kpsm.project_id"), "op-project-8");
}

TEST_F(ProvE2e, BurstIsAppliedOnceAfterTheLastDeliveryAndTouchesOnlyItsKind)
{
    authenticate();
    auto stun = [](const char *addr) {
        return messages_of(std::string("omci 30314 0 stun_server_addr ") + addr + "\n");
    };
    size_t from = sb->calls().size();
    provision("omci", stun("t0.example"));  // T
    sleep_ms(3000);
    provision("omci", stun("t3.example"));  // T + 3 s
    sleep_ms(4000);
    provision("omci", stun("t7.example"));  // T + 7 s
    sleep_ms(3000);                         // T + 10 s: 5 s after T + 3 s, still quiet
    EXPECT_TRUE(writes_since(from).empty()) << writes_since(from)[0];
    wait_for_apply(from, "/etc/init.d/stun-client", "reload");
    EXPECT_EQ(writes_since(from), (std::vector<std::string>{"uci commit stun", "/etc/init.d/stun-client reload"}));
    EXPECT_EQ(uci("stun.@stun[0].serveraddress"), "t7.example");
}

TEST_F(ProvE2e, FhAndIpHostWanFamilies)
{
    authenticate();
    size_t from = sb->calls().size();
    provision("omci", messages_of(profile("fh.omci")));
    wait_for_apply(from, "ubus", "syswan modify");
    std::string w = wan();
    EXPECT_NE(w.find("\"vid\": 200"), std::string::npos) << w;
    EXPECT_NE(w.find("\"ipMode\": 1"), std::string::npos) << w;
    EXPECT_NE(w.find("\"ip\": \"203.0.113.10\""), std::string::npos) << w;
    EXPECT_NE(w.find("\"mask\": \"255.255.255.0\""), std::string::npos) << w;
    EXPECT_NE(w.find("\"priDns\": \"203.0.113.53\""), std::string::npos) << w;
    EXPECT_EQ(writes_since(from).size(), 1u);

    from = sb->calls().size();
    provision("omci", messages_of(profile("iphost.omci")));
    wait_for_apply(from, "ubus", "syswan modify");
    w = wan();
    EXPECT_NE(w.find("\"ipMode\": 0"), std::string::npos) << w;
    EXPECT_NE(w.find("\"mtu\": 1500"), std::string::npos) << w;
    EXPECT_NE(w.find("\"priDns\": \"192.0.2.53\""), std::string::npos) << w;
}

// The WAN service replaces a connection with the document it is sent, so
// the agent's write must carry every key of the connection it does not
// manage: the LAN port binding, the IPv6 and DS-Lite keys, the service's own.
TEST_F(ProvE2e, WanProvisioningKeepsWhatTheAgentDoesNotManage)
{
    ASSERT_TRUE(sb->write("fix/ubus/syswan_replace_whole", ""));
    const std::string before = wan();
    authenticate();
    size_t from = sb->calls().size();
    provision("omci", messages_of(profile("fh.omci")));
    wait_for_apply(from, "ubus", "syswan modify");

    std::string doc;
    const auto calls = sb->calls();
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].is("ubus") && calls[i].argv.size() == 5 && calls[i].argv[3] == "modify") doc = calls[i].argv[4];
    wantest::expect_keeps_unmanaged(doc, before);

    const std::string after = wan();
    const auto was = rt::json::parse(before), is = rt::json::parse(after);
    ASSERT_TRUE(was && is) << before << after;
    for (const auto &[key, value] : was->members) EXPECT_NE(is->get(key), nullptr) << key << " was lost:\n" << after;
    ASSERT_NE(is->get("bind"), nullptr);
    EXPECT_EQ(is->get("bind")->text, "111100000000");
    EXPECT_NE(after.find("\"vid\": 200"), std::string::npos) << after;
}

// Waits until `file` (in the state directory) holds `text`.
bool wait_for_text(const rt::Sandbox &sb, const char *file, const std::string &text, int timeout_ms = 8000)
{
    for (int waited = 0; waited < timeout_ms; waited += 100) {
        if (sb.read(file).find(text) != std::string::npos) return true;
        sleep_ms(100);
    }
    return false;
}

// What the agent did, as a firmware engineer at the bench sees it: the
// syslog lines (daemon facility, tag uplinkd) and the status file.
TEST_F(ProvE2e, SyslogAndStatusFileShowTheSessionDeliveriesAndPasses)
{
    const std::string tag = "uplinkd[" + std::to_string(pid) + "]: ";
    ASSERT_TRUE(wait_for_text(*sb, "run/uplinkd.status", "uplinkd.session.state=idle\n"));
    EXPECT_TRUE(wait_for_text(*sb, "syslog.log", "<29>", 100)) << "daemon.notice";
    EXPECT_NE(sb->read("syslog.log").find(tag + "started\n"), std::string::npos) << sb->read("syslog.log");
    // The key built in: on the development key a warning (daemon.warning)
    // at every start, on a deployment key none.
    {
        const std::string log = sb->read("syslog.log");
        const auto at = log.find(tag + "running on the public development key; build the image with its own ONT key\n");
        ASSERT_EQ(at != std::string::npos, UPLINKD_KEY_IS_DEVELOPMENT == 1) << log;
        if (at != std::string::npos) {
            EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 4), "<28>") << log;
        }
    }

    // A wrong key, then the right one.
    std::string out;
    for (int i = 0; i < 10 && out.find("refused the response") == std::string::npos; ++i) {
        ontsim({"-t", "1000", "-k", std::string(64, 'f'), "auth"}, &out);
        sleep_ms(200);
    }
    const std::string ont_mac = [&] {
        std::string link;
        sb->exec({"ip", "-o", "link", "show", "dev", "p-eth3"}, &link);
        const auto at = link.find("link/ether ");
        return at == std::string::npos ? std::string() : link.substr(at + 11, 17);
    }();
    ASSERT_EQ(ont_mac.size(), 17u);
    authenticate();
    EXPECT_TRUE(wait_for_text(*sb, "syslog.log",
                              tag + "ONT authentication failed on eth3, peer " + ont_mac + ": wrong response\n"))
        << sb->read("syslog.log");
    EXPECT_TRUE(wait_for_text(*sb, "syslog.log", tag + "ONT authenticated on eth3, peer " + ont_mac + "\n"));
    ASSERT_TRUE(wait_for_text(*sb, "run/uplinkd.status", "uplinkd.session.state=authenticated\n"));
    std::string st = sb->read("run/uplinkd.status");
    EXPECT_NE(st.find("uplinkd.session.port=eth3\n"), std::string::npos) << st;
    EXPECT_NE(st.find("uplinkd.session.mac=" + ont_mac + "\n"), std::string::npos) << st;

    // One window with more OMCI entities than the store holds: the WAN data
    // behind them is refused, and the log says so.
    std::string profile_text;
    for (int i = 0; i < 130; ++i) profile_text += "omci 30314 " + std::to_string(i) + " stun_status 1\n";
    profile_text += profile("fh.omci");
    const auto msgs = messages_of(profile_text);
    const std::string refused = std::to_string(msgs.size() - 128);
    size_t from = sb->calls().size();
    provision("omci", msgs);
    wait_for_apply(from, "/etc/init.d/stun-client", "reload");
    const std::string log = sb->read("syslog.log");
    EXPECT_NE(log.find(tag + "OMCI delivery refused: the store holds its 128 entities; 1 refused since the last apply "
                             "pass\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(tag + "OMCI apply pass: written stun; " + refused + " entities refused at the store limit\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(wait_for_text(*sb, "run/uplinkd.status", "uplinkd.omci.refused=" + refused + "\n"));

    // The WAN profile on its own, with the WAN service refusing it (Invalid
    // argument): the client, its standard error not a terminal, exits 254.
    ASSERT_TRUE(sb->write("fix/exit/ubus.syswan.modify", "2"));
    from = sb->calls().size();
    provision("omci", messages_of(profile("fh.omci")));
    EXPECT_TRUE(wait_for_text(*sb, "syslog.log", tag + "OMCI apply pass: failed wan\n", 12000))
        << sb->read("syslog.log");
    EXPECT_NE(sb->read("syslog.log").find(tag + "command failed (exit 254): ubus call syswan modify\n"),
              std::string::npos);
    ASSERT_TRUE(wait_for_text(*sb, "run/uplinkd.status", "uplinkd.apply.result=failed\n"));
    st = sb->read("run/uplinkd.status");
    EXPECT_NE(st.find("uplinkd.apply.failed=wan\n"), std::string::npos) << st;
    EXPECT_NE(st.find("uplinkd.apply.source=omci\n"), std::string::npos) << st;
    EXPECT_NE(st.find("uplinkd.omci.apply_due=\n"), std::string::npos) << st;

    // SIGTERM with a delivery pending.
    provision("omci", messages_of("omci 30314 0 stun_status 0\n"));
    bool pending = false;
    for (int i = 0; i < 30 && !pending; ++i, sleep_ms(100)) {
        st = sb->read("run/uplinkd.status");
        const auto at = st.find("uplinkd.omci.apply_due=");
        pending = at != std::string::npos && st[at + 23] != '\n';
    }
    ASSERT_TRUE(pending) << st;
    ASSERT_TRUE(rt::Sandbox::stop(pid));
    pid = -1;
    EXPECT_TRUE(wait_for_text(*sb, "syslog.log", tag + "stopped; pending OMCI provisioning discarded\n"))
        << sb->read("syslog.log");
    st = sb->read("run/uplinkd.status");
    EXPECT_NE(st.find("uplinkd.session.state=stopped\n"), std::string::npos) << st;
    EXPECT_NE(st.find("uplinkd.frames.received="), std::string::npos) << st;
    EXPECT_EQ(st.find("uplinkd.frames.received=0\n"), std::string::npos) << st;

    // Secrets never reach the log: the connection's PPPoE password travels in
    // every modify document.
    EXPECT_EQ(sb->read("syslog.log").find("secret"), std::string::npos) << sb->read("syslog.log");
}

TEST_F(ProvE2e, StoppingDiscardsPendingProvisioning)
{
    authenticate();
    size_t from = sb->calls().size();
    provision("omci", messages_of("omci 30314 0 stun_status 1\n"));
    ASSERT_TRUE(rt::Sandbox::stop(pid));  // SIGTERM within the quiet period
    pid = -1;
    sleep_ms(6000);
    EXPECT_TRUE(writes_since(from).empty()) << writes_since(from)[0];
    EXPECT_EQ(uci("stun.@stun[0].stun_enable"), "0");
}

TEST_F(ProvE2e, NothingBeforeAuthentication)
{
    // Give the agent time to open its ports, then speak without authenticating.
    sleep_ms(1000);
    std::string listing;
    ASSERT_EQ(ontsim({"-t", "1000", "status"}, &listing), 0);
    EXPECT_NE(listing.find("status: 0 records"), std::string::npos) << listing;
    size_t from = sb->calls().size();
    provision("omci", messages_of("omci 30314 0 stun_status 1\n"));
    sleep_ms(7000);
    EXPECT_TRUE(writes_since(from).empty()) << writes_since(from)[0];
    EXPECT_EQ(uci("stun.@stun[0].stun_enable"), "0");
}

// A crash between a commit and its service's reload: uplinkd is stopped right
// after the k-th command of a pass that writes all six kinds, for every k,
// and started again. Every committed package's service is then reloaded once
// after its commit, and never twice for the same commit. The stop points are
// dealt to a few shards, which a parallel run takes side by side.
constexpr int kRestartShards = 4;
class ProvE2eRestart : public ProvE2e, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(StopPoints, ProvE2eRestart, ::testing::Range(0, kRestartShards));

TEST_P(ProvE2eRestart, ReloadsOwedByACrashRunOnceAfterTheRestart)
{
    const std::vector<std::string> msgs = messages_of(profile("operator.oam"));
    // The reload that makes each commit take effect.
    const std::map<std::string, std::string> reload_of = {
        {"uci commit wireless", "wifi reload"},
        {"uci commit easycwmp", "/etc/init.d/easycwmpd reload"},
        {"uci commit stun", "/etc/init.d/stun-client reload"},
        {"uci commit mqtt_kpsm", "/etc/init.d/mqtt_kpsm reload"},
    };
    auto line_of = [](const rt::Call &c) { return c.prog + " " + c.args(); };
    auto gone = [](pid_t p) {
        const std::string stat = rt::read_file("/proc/" + std::to_string(p) + "/stat");
        const auto paren = stat.rfind(')');
        return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
    };

    // The whole pass once, to learn how many commands it runs.
    authenticate();
    std::size_t from = sb->calls().size();
    provision("oam", msgs);
    wait_for_apply(from, "/etc/init.d/mqtt_kpsm", "reload");
    ASSERT_EQ(commands_only(writes_since(from)), kFullApply);
    const std::size_t pass = sb->calls().size() - from;

    for (std::size_t k = 1 + GetParam(); k <= pass; k += kRestartShards) {
        SCOPED_TRACE("stopped after command " + std::to_string(k) + " of " + std::to_string(pass));
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        authenticate();
        from = sb->calls().size();
        ASSERT_TRUE(sb->write("fix/stop_caller_after", std::to_string(k)));
        provision("oam", msgs);
        for (int i = 0; i < 300 && !gone(pid); ++i) sleep_ms(50);
        ASSERT_TRUE(gone(pid)) << "not stopped\n" << sb->read("calls.log");
        const auto before = sb->calls();
        ASSERT_EQ(before.size() - from, k);

        const std::size_t restart = before.size();
        start_agent("uplinkd-restarted.log");
        ASSERT_NE(log().find("lldp started"), std::string::npos) << log();
        const auto calls = sb->calls();

        std::map<std::string, bool> owed;  // reload -> a commit waits for it
        std::size_t replayed = 0;
        for (std::size_t i = from; i < calls.size(); ++i) {
            const std::string line = line_of(calls[i]);
            if (auto c = reload_of.find(line); c != reload_of.end()) {
                owed[c->second] = true;
                continue;
            }
            for (const auto &[commit, reload] : reload_of) {
                if (line != reload) continue;
                EXPECT_TRUE(owed[reload]) << reload << " ran again for the same commit (call " << i << ")";
                owed[reload] = false;
                replayed += i >= restart ? 1 : 0;
            }
        }
        for (const auto &[reload, waiting] : owed) EXPECT_FALSE(waiting) << "committed, never reloaded: " << reload;
        const std::string syslog = sb->read("syslog.log");
        std::size_t lines = 0;
        for (auto at = syslog.find("committed before a restart"); at != std::string::npos;
             at = syslog.find("committed before a restart", at + 1))
            ++lines;
        EXPECT_EQ(lines, replayed) << syslog;
        EXPECT_EQ(sb->read("run/uplinkd.reload"), "") << "the record outlived the replay";
    }
}

// `ubus call uplinkd passes` names every command of the pass, in order, with
// the status each exited with: the same as the stand-ins saw.
TEST_F(ProvE2e, PassesMatchTheCommandsThatRan)
{
    authenticate();
    sb->write("fix/exit/init.d.easycwmpd.reload", "1");
    const size_t from = sb->calls().size();
    provision("omci", messages_of(profile("operator.omci")));
    wait_for_apply(from, "/etc/init.d/mqtt_kpsm", "reload");
    const auto calls = sb->calls();  // before the question, which the ubus stand-in logs too

    std::string out;
    ASSERT_EQ(sb->exec({"ubus", "call", "uplinkd", "passes"}, &out), 0) << out;
    const auto doc = rt::json::parse(out);
    ASSERT_TRUE(doc) << out;
    const auto &passes = doc->get("passes")->items;
    ASSERT_EQ(passes.size(), 1u) << out;
    const rt::json::Value &pass = passes[0];
    EXPECT_EQ(pass.get("protocol")->text, "omci");
    EXPECT_EQ(pass.get("result")->text, "failed");
    ASSERT_EQ(pass.get("failed")->items.size(), 1u);
    EXPECT_EQ(pass.get("failed")->items[0].text, "tr069");

    std::vector<std::string> shown;
    for (const auto &c : pass.get("commands")->items)
        shown.push_back(c.get("command")->text + " -> " + c.get("status")->text);
    std::vector<std::string> ran;
    for (size_t i = from; i < calls.size(); ++i) {
        std::string what = calls[i].prog + " " + calls[i].args();
        if (what.rfind("ubus call syswan modify", 0) == 0) what = "ubus call syswan modify";  // never its document
        ran.push_back(what + " -> " + (what == "/etc/init.d/easycwmpd reload" ? "1" : "0"));
    }
    EXPECT_EQ(shown, ran) << out;
    EXPECT_EQ(out.find("password"), std::string::npos) << out;
}

}  // namespace
