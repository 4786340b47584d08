// Mesh upgrade and discovery: the list walk of upgrade_devices and its event
// on the wire, the status and discovery lists read from agentsim's replies
// (also cut short, oversized and late ones), and the agent's two renderers
// under many entries, hostile MACs and no memory.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostcall/core/agent_msg.h"
#include "hostcall/core/mesh_upgrade.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "platform/fixed_text.h"
#include "tests/support/agentsim.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/hex.h"
#include "tests/support/json_reader.h"

namespace {

using Strings = std::map<std::string, std::string>;
using Entries = std::map<std::string, Strings>;

std::string n_items(int n, const std::string &stem)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "|" : "") + stem + std::to_string(i);
    return s;
}

TEST(UpgradeEvent, ListsWalkedInStep)
{
    // The walk's two ends: list 5 has no further item; a list of 1 to 4 is used up.
    static constexpr const char *kNoItem = "something token is null\r\n";
    static constexpr const char *kListsEnded = "Something token len expire max len\r\n";
    const std::string long2(40, 'b');
    const struct {
        const char *what;
        std::vector<std::string> lists;  // "<null>" for an absent list
        int entries;
        const char *stop;                              // the warning that ends the walk
        std::vector<std::vector<std::string>> fields;  // per entry: mac_list, attr1..attr4
    } cases[] = {
        {"two items each, the first naming two routers",
         {"aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02|aa:bb:cc:dd:ee:03", "m1|m2", "v1|v2", "u1|u2", "x1|x2"},
         2,
         kListsEnded,
         {{"aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02", "m1", "v1", "u1", "x1"},
          {"aa:bb:cc:dd:ee:03", "m2", "v2", "u2", "x2"}}},
        {"list 5 with one item", {"A|B", "m1|m2", "v1|v2", "u1|u2", "x1"}, 1, kNoItem, {{"A", "m1", "v1", "u1", "x1"}}},
        {"list 2 with one item",
         {"A|B", "m1", "v1|v2", "u1|u2", "x1|x2"},
         1,
         kListsEnded,
         {{"A", "m1", "v1", "u1", "x1"}}},
        {"an empty item skips its turn",
         {"A|B|C", "m1||m3", "v1|v2|v3", "u1|u2|u3", "x1|x2|x3"},
         2,
         kListsEnded,
         {{"A", "m1", "v1", "u1", "x1"}, {"C", "m3", "v3", "u3", "x3"}}},
        {"items cut to their fields",
         {"A", long2, "v", "u", "x"},
         1,
         kListsEnded,
         {{"A", std::string(31, 'b'), "v", "u", "x"}}},
        {"list 5 absent", {"A|B", "m|n", "v|w", "u|t", "<null>"}, 0, kNoItem, {}},
        {"no lists at all", {"<null>", "<null>", "<null>", "<null>", "<null>"}, 0, kListsEnded, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hc_test::Root root;
        ASSERT_TRUE(root.write("/tmp/lua_c_log", "2\n"));
        const char *lists[5];
        for (int i = 0; i < 5; ++i) lists[i] = c.lists[i] == "<null>" ? nullptr : c.lists[i].c_str();
        upgrade_event_info ev;
        ev.event_num = 99;
        EXPECT_EQ(hc::build_upgrade_event(lists, ev), c.entries);
        EXPECT_EQ(ev.event_num, c.entries);
        for (int e = 0; e < c.entries; ++e) {
            const upgrade_event_entry &x = ev.events[e];
            EXPECT_EQ(std::vector<std::string>(
                          {std::string(platform::fixed_view(x.mac_list)), std::string(platform::fixed_view(x.attr1)),
                           std::string(platform::fixed_view(x.attr2)), std::string(platform::fixed_view(x.attr3)),
                           std::string(platform::fixed_view(x.attr4))}),
                      c.fields[e]);
        }
        EXPECT_EQ(ev.events[c.entries].mac_list[0], '\0') << "entries beyond the count stay zero";
        const std::string log = root.read("/tmp/lua_c_log");
        for (const char *warning : {kNoItem, kListsEnded})
            EXPECT_EQ(hc_test::has_report(log, "upgrade_devices", warning), warning == c.stop) << warning;
    }
}

TEST(UpgradeEvent, AtMostEightEntriesAndListsCutToTheirBuffers)
{
    const std::string l1 = n_items(9, "A"), l2 = n_items(9, "m"), l3 = n_items(9, "v"), l4 = n_items(9, "u"),
                      l5 = n_items(9, "x");
    const char *lists[5] = {l1.c_str(), l2.c_str(), l3.c_str(), l4.c_str(), l5.c_str()};
    upgrade_event_info ev;
    EXPECT_EQ(hc::build_upgrade_event(lists, ev), 8);
    EXPECT_STREQ(ev.events[7].attr4, "x7");

    // List 4 holds 63 characters: its third item is cut to "u".
    const std::string u4 = std::string(30, 'u') + "|" + std::string(30, 'w') + "|uu";
    const char *cut[5] = {"A|B|C", "m|m|m", "v|v|v", u4.c_str(), "x|x|x"};
    EXPECT_EQ(hc::build_upgrade_event(cut, ev), 3);
    EXPECT_STREQ(ev.events[2].attr3, "u");
}

TEST(UpgradeEvent, SentAsOneFrameOrNotAtAll)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    rt::AgentSim sim;
    ASSERT_TRUE(sim.start(root.file("/tmp/mqtt_ext_if.sock")));
    hc_test::Lua lua;
    ASSERT_EQ(lua.run("hostcall.upgrade_devices('aa:bb:cc:dd:ee:ff|x', 'model', 'V1.0', 'md5', "
                      "'ftp://192.168.1.1/../var/tmp/upgrade.bin')"),
              "");
    ASSERT_TRUE(sim.wait_requests(1));
    const rt::AgentRequest r = sim.requests()[0];
    EXPECT_EQ(r.type, 50u);
    EXPECT_EQ(r.length, 6276u);
    EXPECT_EQ(r.reply, "none");
    upgrade_event_info ev{};
    ev.event_num = 1;
    platform::fixed_copy(ev.events[0].mac_list, "aa:bb:cc:dd:ee:ff");
    platform::fixed_copy(ev.events[0].attr1, "model");
    platform::fixed_copy(ev.events[0].attr2, "V1.0");
    platform::fixed_copy(ev.events[0].attr3, "md5");
    platform::fixed_copy(ev.events[0].attr4, "ftp://192.168.1.1/../var/tmp/upgrade.bin");
    rt::Bytes bytes(6276);
    ASSERT_EQ(hc::agent::encode(ev, bytes), 6276u);
    EXPECT_EQ(r.frame, "72544b5a32008418" + rt::to_hex(bytes));

    ASSERT_EQ(lua.run("hostcall.upgrade_devices('aa', 'model')"), "");
    EXPECT_TRUE(
        hc_test::has_report(root.read("/tmp/lua_c_log"), "upgrade_devices", "Upgrade device_type_num is 0\r\n"));
    sim.stop();
    EXPECT_EQ(sim.requests().size(), 1u) << "nothing sent without an entry";

    testing::internal::CaptureStdout();
    ASSERT_EQ(lua.run("hostcall.upgrade_devices('A', 'm', 'v', 'u', 'x')"), "");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "upgrade_devices",
                                    "Send MQTT_EXT_MSG_UPGRADE_EVENT error\r\n"));
}

// A router of the status list as agentsim's replies file writes it.
std::string router(const std::string &mac, int status, int time)
{
    return "upgrade.device device_mac=\"" + mac + "\" upgrade_status=" + std::to_string(status) +
           " upgrade_time=" + std::to_string(time) + "\n";
}

class AgentLists : public ::testing::Test {
protected:
    bool start(const std::string &replies, const std::vector<std::string> &more = {})
    {
        root.write("/tmp/replies", replies);
        std::vector<std::string> args{"--replies", root.file("/tmp/replies")};
        args.insert(args.end(), more.begin(), more.end());
        return sim.start(root.file("/tmp/mqtt_ext_if.sock"), args);
    }
    // Calls a script function; returns how many values it left.
    int call(int (*fn)(lua_State *))
    {
        lua_settop(lua.L, 0);
        return fn(lua.L);
    }

    hc_test::Root root;
    hc_test::Lua lua;
    rt::AgentSim sim;
};

TEST_F(AgentLists, UpgradeInfo)
{
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    ASSERT_TRUE(start(router("AA:BB:CC:DD:EE:01", 9, 180) + router("AA-BB-CC-DD-EE-02", 3, 180) +
                      router("aabbccddee03", 7, 65535)));
    ASSERT_EQ(call(get_upgrade_info), 1);
    EXPECT_EQ(
        lua.entries(),
        (Entries{{"1", {{"mac", "AABBCCDDEE02"}, {"download_status", "DOWNLOAD_SUCCESS"}, {"upgrade_time", "180"}}},
                 {"2", {{"mac", "aabbccddee03"}, {"download_status", "DOWNLOAD_ING"}, {"upgrade_time", "65535"}}}}));
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "get_upgrade_info", "Get error upgrade status:9\n"));
    const std::string trace = root.read("/tmp/upgrade_info.log");
    EXPECT_EQ(trace.find("[get_upgrade_info] enter\n"), 0u) << trace;
    for (const char *line :
         {"[get_upgrade_info] device_num=3\n", "[get_upgrade_info] unknown status 9 for mac AABBCCDDEE01\n",
          "[get_upgrade_info] mac=AABBCCDDEE02 status=DOWNLOAD_SUCCESS time=180\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    EXPECT_TRUE(trace.ends_with("[get_upgrade_info] exit\n")) << trace;
}

TEST_F(AgentLists, UpgradeInfoFromBadReplies)
{
    // Three announced, one arrived: the count follows what arrived.
    router_device_info d{};
    platform::fixed_copy(d.device_mac, "aa:bb:cc:dd:ee:01");
    d.upgrade_status = 4;
    rt::Bytes one(218);
    ASSERT_EQ(hc::agent::encode(d, one), 218u);
    ASSERT_TRUE(start("raw 53 03000000" + rt::to_hex(one) + "\n"));
    ASSERT_EQ(call(get_upgrade_info), 1);
    EXPECT_EQ(
        lua.entries(),
        (Entries{{"0", {{"mac", "aabbccddee01"}, {"download_status", "DOWNLOAD_FAILED"}, {"upgrade_time", "0"}}}}));
    sim.stop();

    // A reply filling the whole 8184 bytes a frame may carry: the routers it lists.
    ASSERT_TRUE(start("raw 53 01000000" + rt::to_hex(one) + std::string(2 * (8184 - 4 - 218), '0') + "\n"));
    ASSERT_EQ(call(get_upgrade_info), 1);
    EXPECT_EQ(
        lua.entries(),
        (Entries{{"0", {{"mac", "aabbccddee01"}, {"download_status", "DOWNLOAD_FAILED"}, {"upgrade_time", "0"}}}}));
    sim.stop();

    // More than 16 announced: no values.
    ASSERT_TRUE(start("upgrade upgrade_device_num=17\n"));
    EXPECT_EQ(call(get_upgrade_info), 0);
    sim.stop();

    // No reply in time: an empty list. No agent: no values.
    ASSERT_TRUE(start("", {"--mode", "silent"}));
    ASSERT_EQ(call(get_upgrade_info), 1);
    EXPECT_TRUE(lua.strings().empty());
    sim.stop();
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(get_upgrade_info), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(root.read("/tmp/upgrade_info.log").find("[get_upgrade_info] mqtt_ext_client_send failed\n"),
              std::string::npos);
}

// A discovered device as agentsim's replies file writes it.
std::string device(int type, const std::string &mac, const std::string &pn, int run_time)
{
    return "udp.device udp_device_type=" + std::to_string(type) + " mac=" + mac + " device_pn_type=\"" + pn +
           "\" vendor_info=ROUTER-ZELKver project_id=P1 customer_model=CM software_version=V2 pri_model=PM "
           "hardware_version=HW info_update_time_seconds=12 run_time_seconds=" +
           std::to_string(run_time) + "\n";
}

TEST_F(AgentLists, DiscoveredDevices)
{
    const std::string pn31(31, 'p');
    ASSERT_TRUE(start(device(2, "00:11:22:aa:bb:cc", "BrisaModelC-4G4A_01W", 3600) +
                      device(255, "ff:ff:ff:ff:ff:ff", pn31, -1)));
    ASSERT_EQ(call(get_slave_device_discover_info_list), 1);
    const Entries e = lua.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e.at("0"), (Strings{{"udp_device_type", "2"},
                                  {"mac", "001122aabbcc"},
                                  {"device_pn_type", "BrisaModelC-4G4A_01W"},
                                  {"vendor_info", "ROUTER-ZELKver"},
                                  {"project_id", "P1"},
                                  {"customer_model", "CM"},
                                  {"software_version", "V2"},
                                  {"pri_model", "PM"},
                                  {"hardware_version", "HW"},
                                  {"info_update_time_seconds", "12"},
                                  {"run_time_seconds", "3600"}}));
    EXPECT_EQ(e.at("1").at("udp_device_type"), "255");
    EXPECT_EQ(e.at("1").at("device_pn_type"), pn31);
    EXPECT_EQ(e.at("1").at("run_time_seconds"), "-1");
    ASSERT_TRUE(sim.wait_requests(1));
    EXPECT_EQ(sim.requests().size(), 1u) << "no refresh with two devices";
    sim.stop();

    // Exactly one device: the agent is asked to refresh first.
    ASSERT_TRUE(start(device(1, "00:11:22:33:44:55", "X", 1)));
    ASSERT_EQ(call(get_slave_device_discover_info_list), 1);
    EXPECT_EQ(lua.entries().size(), 1u);
    ASSERT_TRUE(sim.wait_requests(2));
    EXPECT_EQ(sim.requests()[1].frame, "72544b5a3f000000");
    sim.stop();

    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    ASSERT_TRUE(start("udp device_num=17\n"));
    EXPECT_EQ(call(get_slave_device_discover_info_list), 0);
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "get_slave_device_discover_info_list",
                                    "Udp device number over MAX_ROUTER_NUM\r\n"));
    sim.stop();

    ASSERT_TRUE(start("", {"--mode", "truncated"}));
    ASSERT_EQ(call(get_slave_device_discover_info_list), 1);
    EXPECT_TRUE(lua.strings().empty()) << "nothing whole arrived";
    sim.stop();

    testing::internal::CaptureStdout();
    EXPECT_EQ(call(get_slave_device_discover_info_list), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hc_test::has_report(root.read("/tmp/lua_c_log"), "get_slave_device_discover_info_list",
                                    "Get udp device info failed\r\n"));
}

TEST_F(AgentLists, RefreshAndProjectIdAreNotices)
{
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    ASSERT_TRUE(start(""));
    EXPECT_EQ(call(upgrade_slave_udp_device_info), 0);
    EXPECT_TRUE(root.exists("/tmp/upgrade_slave_udp_device_info"));
    EXPECT_EQ(call(sync_project_id_to_slave_device), 0);
    ASSERT_TRUE(sim.wait_requests(2));
    EXPECT_EQ(sim.requests()[0].frame, "72544b5a3f000000");
    EXPECT_EQ(sim.requests()[1].frame, "72544b5a40000000");
    EXPECT_EQ(sim.requests()[1].reply, "none");
    sim.stop();

    testing::internal::CaptureStdout();
    call(upgrade_slave_udp_device_info);
    call(sync_project_id_to_slave_device);
    testing::internal::GetCapturedStdout();
    const std::string log = root.read("/tmp/lua_c_log");
    EXPECT_TRUE(hc_test::has_report(log, "upgrade_slave_udp_device_info", "Send MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO"));
    EXPECT_TRUE(hc_test::has_report(log, "sync_project_id_to_slave_device",
                                    "Synchronize project id to udp local device failed\r\n"));
}

// ---- renderers ----

upgrade_deivce_param_info status_list(const std::vector<std::pair<std::string, int>> &routers)
{
    upgrade_deivce_param_info l{};
    l.upgrade_device_num = static_cast<int32_t>(routers.size());
    for (std::size_t i = 0; i < routers.size(); ++i) {
        platform::fixed_copy(l.devices[i].device_mac, routers[i].first);
        l.devices[i].upgrade_status = routers[i].second;
    }
    return l;
}

// The document's entries as key -> "mac status time", checking it is one
// JSON document of the promised shape.
std::map<std::string, std::string> doc_entries(const char *doc)
{
    std::map<std::string, std::string> out;
    const auto v = rt::json::parse(doc);
    EXPECT_TRUE(v.has_value()) << doc;
    if (!v) return out;
    const rt::json::Value *info = v->get("upgrade_info");
    EXPECT_TRUE(info && info->kind == rt::json::Value::Object) << doc;
    if (!info) return out;
    for (const auto &[key, e] : info->members)
        out[key] = e.get("mac")->text + " " + e.get("download_status")->text + " " + e.get("upgrade_time")->text;
    return out;
}

std::string entry_text(int key, const char *mac, const char *status, int time)
{
    return "\"" + std::to_string(key) + "\":{\"mac\":\"" + mac + "\",\"download_status\":\"" + status +
           "\",\"upgrade_time\":\"" + std::to_string(time) + "\"}";
}

TEST(Renderers, StatusList)
{
    hc_test::Root root;
    char out[1024];
    const auto list = status_list({{"AA:BB:CC:DD:EE:01", 9}, {"AA-BB-CC-DD-EE-02", 3}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_upgrade_info_string(out, &list), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(out), "{\"upgrade_info\":{" + entry_text(1, "aabbccddee02", "DOWNLOAD_SUCCESS", 77) + "}}");
    EXPECT_EQ(printed,
              "get error upgrade status:9\n"
              "get upgrade status, mac_str:AA-BB-CC-DD-EE-02, upgrade_status:3\n"
              "[get_upgrade_info_string] mac:aabbccddee02\n");

    const auto none = status_list({});
    EXPECT_EQ(get_upgrade_info_string(out, &none), 0);
    EXPECT_STREQ(out, "{\"upgrade_info\":{}}");
    EXPECT_EQ(get_upgrade_info_string(out, nullptr), -1);
    EXPECT_STREQ(out, "");
}

TEST(Renderers, HostileMacsAreLeftOut)
{
    hc_test::Root root;
    auto list = status_list({{"aa\"bb\"cc:dd:ee:ff", 3},
                             {"aabbccddeeff\"", 3},
                             {"", 3},
                             {"aa:bb:cc:dd:ee:f", 3},
                             {"gg:bb:cc:dd:ee:ff", 3},
                             {"aa:bb:cc:dd:ee:ff", 5},
                             {"aa:bb:cc:dd:ee:01\",\"x\":\"", 3},
                             {"", 3}});
    std::memset(list.devices[7].device_mac, '1', sizeof list.devices[7].device_mac);  // no NUL
    char out[1024];
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_upgrade_info_string(out, &list), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(doc_entries(out), (std::map<std::string, std::string>{{"5", "aabbccddeeff DOWNLOAD_TIMEOUT 77"}}));

    upgrade_event_info ev{};
    ev.event_num = 3;
    platform::fixed_copy(ev.events[0].mac_list, "aa:bb:cc:dd:ee:0\"  AA:BB:CC:DD:EE:02  ;reboot aabbccddee03 ");
    std::memset(ev.events[1].mac_list, 'a', sizeof ev.events[1].mac_list);  // no NUL
    // A list without its NUL is read to 127 characters: the MAC in its last
    // 17 bytes is cut.
    char *full = ev.events[2].mac_list;
    std::memset(full, ' ', sizeof ev.events[2].mac_list);
    std::memcpy(full, "aabbccddee04", 12);
    std::memcpy(full + sizeof ev.events[2].mac_list - 17, "aa:bb:cc:dd:ee:05", 17);
    EXPECT_EQ(get_upgrade_info_downloading_string(out, &ev), 0);
    EXPECT_EQ(doc_entries(out), (std::map<std::string, std::string>{{"0", "aa:bb:cc:dd:ee:02 DOWNLOAD_ING 180"},
                                                                    {"1", "aabbccddee03 DOWNLOAD_ING 180"},
                                                                    {"2", "aabbccddee04 DOWNLOAD_ING 180"}}));
}

// Every MAC of every entry, keyed on over the entries, written as the event
// names it in lower case.
TEST(Renderers, DownloadingLists)
{
    hc_test::Root root;
    const struct {
        const char *what;
        std::vector<const char *> mac_lists;
        std::string doc;
    } cases[] = {
        {"two MACs of one entry",
         {"AA:BB:CC:DD:EE:01 aabbccddee02"},
         "{\"upgrade_info\":{" + entry_text(0, "aa:bb:cc:dd:ee:01", "DOWNLOAD_ING", 180) + "," +
             entry_text(1, "aabbccddee02", "DOWNLOAD_ING", 180) + "}}"},
        {"keys run on over the entries",
         {"AA-BB-CC-DD-EE-01", "", "aabbccddee02  AABBCCDDEE03"},
         "{\"upgrade_info\":{" + entry_text(0, "aa-bb-cc-dd-ee-01", "DOWNLOAD_ING", 180) + "," +
             entry_text(1, "aabbccddee02", "DOWNLOAD_ING", 180) + "," +
             entry_text(2, "aabbccddee03", "DOWNLOAD_ING", 180) + "}}"},
        {"no entry", {}, "{\"upgrade_info\":{}}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        upgrade_event_info ev{};
        ev.event_num = static_cast<int32_t>(c.mac_lists.size());
        for (std::size_t i = 0; i < c.mac_lists.size(); ++i)
            platform::fixed_copy(ev.events[i].mac_list, c.mac_lists[i]);
        char out[1024];
        EXPECT_EQ(get_upgrade_info_downloading_string(out, &ev), 0);
        EXPECT_EQ(std::string(out), c.doc);
    }
}

// Sixteen routers, or eight events of seven MACs, make more than out holds:
// it gets the entries that fit, whole, in a valid document.
TEST(Renderers, ManyEntriesStayOneValidDocument)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    std::vector<std::pair<std::string, int>> routers;
    for (int i = 0; i < 16; ++i) routers.push_back({"aa:bb:cc:dd:ee:" + std::to_string(10 + i), 6});
    const auto list = status_list(routers);
    upgrade_event_info ev{};
    ev.event_num = 8;
    int n = 0;
    for (auto &e : ev.events) {
        std::string macs;
        for (int m = 0; m < 7; ++m, ++n)
            macs += (m ? " " : "") + std::string("aa:bb:cc:dd:") + std::to_string(10 + n / 10) + ":" +
                    std::to_string(10 + n % 10);
        platform::fixed_copy(e.mac_list, macs);
    }

    const struct {
        const char *what;
        std::function<int(char *)> render;
        const char *status;
        int time;
        int total;
        const char *mac;  // as wide as the document's MACs
    } cases[] = {
        {"status list", [&](char *out) { return get_upgrade_info_string(out, &list); }, "DOWNLOAD_FILE_INCORRECT", 77,
         16, "aabbccddeeff"},
        {"downloading", [&](char *out) { return get_upgrade_info_downloading_string(out, &ev); }, "DOWNLOAD_ING", 180,
         56, "aa:bb:cc:dd:ee:ff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char out[1024 + 16];
        std::memset(out, 'Z', sizeof out);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.render(out), 0);
        testing::internal::GetCapturedStdout();
        const std::size_t len = strnlen(out, sizeof out);
        ASSERT_LE(len, 1023u);
        EXPECT_EQ(out[1024], 'Z') << "nothing written past 1024 bytes";
        const auto entries = doc_entries(out);
        const int k = static_cast<int>(entries.size());
        ASSERT_GT(k, 0);
        ASSERT_LT(k, c.total);
        for (int i = 0; i < k; ++i) EXPECT_TRUE(entries.count(std::to_string(i))) << i;
        // The next entry would not have fit.
        EXPECT_GT(len + 1 + entry_text(k, c.mac, c.status, c.time).size(), 1023u);
        EXPECT_TRUE(hc_test::has_report(
            root.read("/tmp/lua_c_log"),
            c.time == 77 ? "get_upgrade_info_string" : "get_upgrade_info_downloading_string",
            std::to_string(c.total - k) + " of " + std::to_string(c.total) + " upgrade entries dropped"));
    }
}

TEST(Renderers, OutOfMemory)
{
    hc_test::Root root;
    const auto list = status_list({{"aa:bb:cc:dd:ee:01", 3}});
    upgrade_event_info ev{};
    ev.event_num = 8;
    for (auto &e : ev.events) platform::fixed_copy(e.mac_list, "aa:bb:cc:dd:ee:01 aa:bb:cc:dd:ee:02");
    rt::FailingAllocator alloc;
    char out[1024];
    for (std::size_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        alloc.fail_only(n);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const int rc = n == 0 ? get_upgrade_info_string(out, &list) : get_upgrade_info_downloading_string(out, &ev);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, -1);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(err, n == 0 ? "Failed to allocate memory for final_result.\n"
                              : "Failed to reallocate memory for final_result.\n");
    }
}

}  // namespace
