// Running out of memory inside the library fails the call, never the process
// that loaded it (the cloud agent, a script's interpreter). Every script
// function and every family of the agent's C functions that allocates is
// called once to count its allocations through the kit's seam, then once
// more for each of them with that one allocation failing: the call must
// return (no abort), report its failure in the normal way, and log a line.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostcall/include/hostcall.h"
#include "hostcall/lua/registry.h"
#include "hostcall/test/hc_test.h"
#include "platform/fixed_text.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/fake_commands.h"

namespace {

// Arguments for the script functions that take some; the others are called
// without.
const struct {
    const char *name;
    const char *args;
} kArgs[] = {
    {"usleep", "0"},
    {"access", "'/tmp'"},
    {"cmd_diagnosis", "1, 1"},
    {"cmd_pair", "'a0b1c2d3e4f5'"},
    {"set_del_device", "'a0b1c2d3e4f5'"},
    {"mqtt_user_mng", "1, 'cloud.example', '4711', '1767225600', 'home', 't/4711'"},
    {"upgrade_devices", "'a0b1c2d3e4f5', 'RT8120', 'v2', 'md5', 'http://fw.example/a.bin'"},
    {"decrypt_pwd", "'vhfuhw'"},
    {"set_wan_cfg", "'pppoe', 'user', 'pw', nil, 100"},
    {"set_firewall_cfg", "'hight', '1', nil, '1', '0', '1', '1', '2'"},
    {"lua_set_iptv_cfg", "1, 1, 45, 4"},
    {"lua_set_smart_qos_cfg", "1"},
    {"lua_check_wan_vid_exists", "100"},
};

std::string args_of(const char *name)
{
    for (const auto &a : kArgs)
        if (std::strcmp(a.name, name) == 0) return a.args;
    return "";
}

// The debug log's entries without their time stamps ("Error(12345.67): [f][9]
// x" reads "Error: [f][9] x"), so that two runs' entries compare.
std::set<std::string> log_entries(const std::string &log)
{
    std::set<std::string> out;
    std::istringstream in(log);
    std::string line;
    std::getline(in, line);  // the level
    while (std::getline(in, line)) {
        const std::size_t open = line.find('('), close = line.find("): ");
        if (open != std::string::npos && close != std::string::npos && open < close) line.erase(open, close + 1 - open);
        out.insert(line);
    }
    return out;
}

// The router as the families find it: an IPTV connection on the WAN service,
// a mesh with one other router, leases, clients, a four-port board.
class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.ok());
        const std::string all = hc_test::syswan_all(
            {hc_test::syswan_connection(1, "\t\t\"ipMode\": 2,\n\t\t\"vid\": 100,\n\t\t\"isIptvWan\": 0"),
             hc_test::syswan_connection(2, "\t\t\"vid\": 45,\n\t\t\"bind\": \"000100000000\",\n\t\t\"isIptvWan\": 1")});
        cmds.on({"ubus", "call", "syswan", "all"}, {0, all});
        cmds.on({"ubus", "call", "syswan", "get"},
                {0, "{\n\t\"wanId\": 2,\n\t\"vlanMode\": true,\n\t\"vid\": 45,\n\t\"bind\": \"000100000000\"\n}\n"});
        cmds.on({"ubus", "call", "syswan", "maxId"}, {0, "{\n\t\"maxId\": 2\n}\n"});
        cmds.on({"ubus", "call", "em.topology_show", "get"},
                {0, hc_test::topology({"02:00:00:aa:bb:01", "02:00:00:aa:bb:02"})});
        cmds.on({"ubus", "call", "luci-rpc", "getDHCPLeases"},
                {0, hc_test::leases({{"02:00:00:aa:bb:02", "192.168.1.20"}})});
        cmds.on({"ubus", "call", "tmgr", "all"}, {0, hc_test::tmgr({{"02:00:00:AA:BB:09", "192.168.1.9"}})});
        cmds.on({"hi_cfm", "get"}, {0, "2\n"});
        cmds.on({"/usr/bin/zkproduct", "report", "version"}, {0, "version=V1.2.3\n"});
        cmds.on({"zkproduct", "config"}, {0, "ZK0123456789\n"});
        cmds.on({"ubus", "call", "network.interface.lan_dhcpc", "status"},
                {0, "{\n\t\"ipv4-address\": [\n\t\t{\n\t\t\t\"address\": \"192.168.1.30\"\n\t\t}\n\t]\n}\n"});
        ASSERT_TRUE(
            root.write("/etc/config/easymesh",
                       "config easymesh 'easymesh_default'\n\toption mesh_switch '1'\n\toption mesh_mode '0'\n"));
    }

    // Runs call once to count its allocations, then once per allocation
    // with that one failing. Each failing run must log a line that the run
    // without a failure did not: many calls log on their ordinary path too.
    // Returns the number of allocations.
    std::size_t each_allocation_fails(const std::string &what, const std::function<void()> &call)
    {
        SCOPED_TRACE(what);
        rt::FailingAllocator alloc;
        EXPECT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
        call();
        const std::size_t n = alloc.calls();
        const std::set<std::string> ordinary = log_entries(root.read("/tmp/lua_c_log"));
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("allocation " + std::to_string(i) + " of " + std::to_string(n));
            EXPECT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
            alloc.fail_only(i);
            call();
            EXPECT_EQ(alloc.failures(), 1u);
            const std::string log = root.read("/tmp/lua_c_log");
            bool logged = false;
            for (const std::string &e : log_entries(log)) logged = logged || !ordinary.count(e);
            EXPECT_TRUE(logged) << "a failed allocation is logged; the log:\n" << log;
        }
        total += n;
        return n;
    }

    hc_test::Root root;
    hc_test::Clock clock;
    rt::FakeCommands cmds;
    std::size_t total = 0;
};

TEST_F(OutOfMemory, EveryScriptFunctionFailsItsCallOnly)
{
    hc_test::Lua lua;
    for (const luaL_Reg *r = hc_script_functions; r->name; ++r) {
        const std::string chunk =
            std::string("local r = {hostcall.") + r->name + "(" + args_of(r->name) + ")}\nreturn #r";
        each_allocation_fails(r->name, [&] {
            lua_settop(lua.L, 0);
            EXPECT_EQ(lua.run(chunk), "") << "no Lua error";
        });
    }
    EXPECT_GT(total, 0u) << "the families that run commands allocate through the seam";
}

TEST_F(OutOfMemory, TheAgentsFunctionsReturnTheirFailure)
{
    platform_wan_cfg wan{};
    platform::fixed_copy(wan.wan_type, "pppoe");
    platform::fixed_copy(wan.ppp_user, "user");
    // A family whose failure cannot show in its result: a WAN service that
    // cannot be read counts as one without an IPTV connection, as when its
    // client cannot run.
    constexpr int kUnchecked = -1000;
    const struct {
        const char *what;
        std::function<int()> call;
        int ok;  // the result when nothing fails
    } families[] = {
        {"WAN", [&] { return platform_set_wan_cfg(&wan); }, 0},
        {"IPTV", [] { return platform_set_iptv_cfg(1, 1, 45, 4); }, kUnchecked},
        {"upgrade status",
         [] {
             upgrade_deivce_param_info list{};
             list.upgrade_device_num = 1;
             platform::fixed_copy(list.devices[0].device_mac, "02:00:00:aa:bb:01");
             list.devices[0].upgrade_status = DOWNLOAD_ING;
             char out[1024];
             return get_upgrade_info_string(out, &list);
         },
         0},
        {"mesh routers",
         [] {
             router_device_info list[MAX_ROUTER_NUM];
             int count = 0;
             return platform_get_router_info(list, &count);
         },
         0},
        {"client MAC",
         [] {
             char mac[18];
             return platform_get_device_mac_by_ipaddr("192.168.1.9", mac);
         },
         0},
        {"device details",
         [] {
             char version[64];
             return platform_mib_get_dev_detail_info(version, 4);
         },
         0},
        {"mesh member", [] { return judge_whether_is_slave_dev("02:00:00:aa:bb:02"); }, 1},
        // Each source of the agent's properties that fails is logged and
        // left empty; the call itself always succeeds.
        {"agent properties",
         [] {
             char pn[32], model[32], project[32], group[64], cls[8], status[8], id[33], serial[64], version[64],
                 wan_ip[64];
             unsigned char mac[6];
             return platform_get_mqtt_properties(pn, mac, model, project, group, cls, status, id, serial, version,
                                                 wan_ip);
         },
         kUnchecked},
        {"installation",
         [&] {
             // An image to install, and no installation under way.
             root.write("/var/tmp/upgrade.bin", "image");
             ::unlink(root.file("/tmp/upgrade_flag").c_str());
             return platform_upgrade_handle();
         },
         0},
    };
    for (const auto &f : families) {
        bool counted = false;
        const std::size_t n = each_allocation_fails(f.what, [&] {
            const int rc = f.call();
            if (f.ok == kUnchecked) return;
            if (!counted) EXPECT_EQ(rc, f.ok) << "nothing failing";
            else EXPECT_NE(rc, f.ok) << "a failed allocation is a failed call";
            counted = true;
        });
        EXPECT_GT(n, 0u) << f.what << " allocates through the seam: otherwise nothing here can fail";
    }
}

}  // namespace
