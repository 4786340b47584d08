#include "hostcall/core/pairing.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/clock.h"
#include "hostcall/core/command.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/core/mesh.h"
#include "platform/fixed_text.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kWpsStatusFile = "/tmp/wps_status";

// The beacon element's header before the agent's 50 bytes: its length, the
// Wi-Fi Alliance OUI and the OUI type.
constexpr uint8_t kElementHead[] = {54, 0x50, 0x6F, 0x9A, 0x16};
constexpr std::size_t kElementData = 50;

// The values after "Status: " and "Last WPS result: " in hostapd's report.
struct WpsReport {
    char status[129] = "";
    char result[129] = "";
    bool have_status = false, have_result = false;
};

bool take_after(std::string_view line, std::string_view prefix, char (&out)[129], bool &have)
{
    const std::size_t at = line.find(prefix);
    if (have || at == std::string_view::npos) return false;
    std::string_view v = line.substr(at + prefix.size());
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
    platform::fixed_copy(out, v);
    have = true;
    return true;
}

bool wps_line(std::string_view line, void *ctx)
{
    auto &r = *static_cast<WpsReport *>(ctx);
    if (!take_after(line, "Status: ", r.status, r.have_status))
        take_after(line, "Last WPS result: ", r.result, r.have_result);
    return !(r.have_status && r.have_result);
}

int wps_end(int outcome)
{
    HC_DEBUG("[%s] End of function, get wps status=%d\n", "get_wps_status", outcome);
    if (outcome == 1) write_tmp_file(kWpsStatusFile, "success\n");
    if (outcome == 2) write_tmp_file(kWpsStatusFile, "timeout\n");
    return outcome;
}

int set_element(const char *value) { return run_command({"iwpriv", "default_radio0", "set_ie", value}); }

}  // namespace

int get_scan_result(scan_result_info &out)
{
    switch (agent::get_scan_result(out)) {
    case agent::kOk: std::printf("pt->AgentNr:%d\n", static_cast<int>(out.AgentNr)); return 0;
    case agent::kBadCount: std::puts("Get all agent routers error"); return -1;
    default: std::puts("Get all Agent routers failed\r"); return -1;
    }
}

void scan_table_from(const scan_result_info &scan, ScanTable &out)
{
    out.count = 0;
    for (uint32_t k = 0; k < scan.AgentNr && k < MAX_ROUTER_NUM; ++k) {
        ScanEntry &e = out.entries[out.count++];
        mac_hex12(scan.agents[k].mac, e.mac);
        platform::fixed_copy(e.ssid, platform::fixed_view(scan.agents[k].ssid));
    }
}

int read_scan_table(ScanTable &out)
{
    out.count = 0;
    HC_DEBUG("==> %s\r\n", "get_scan_result_table");
    scan_result_info scan;
    const int rc = get_scan_result(scan);
    if (rc != 0) {
        HC_DEBUG("<== %s, platform_get_scan_result failed, ret:%d\r\n", "get_scan_result_table", rc);
        return -1;
    }
    scan_table_from(scan, out);
    HC_DEBUG("<== %s\r\n", "get_scan_result_table");
    // The router stops advertising itself once the scan is read.
    set_element("8 0");
    run_command({"/sbin/save_wifi_ie.sh", "0", "", "default_radio0"});
    return 0;
}

int add_agent(const char *mac)
{
    char text[18];
    platform::fixed_copy(text, mac);
    return agent::send_agent_mac(MQTT_EXT_MSG_ADD_AGENT, text) == agent::kOk ? 0 : -1;
}

int del_agent(const char *mac)
{
    char text[18];
    platform::fixed_copy(text, mac);
    if (agent::send_agent_mac(MQTT_EXT_MSG_DEL_AGENT, text) != agent::kOk) return -1;
    sleep_seconds(3);
    return 0;
}

void agent_mac_text(const char *arg, char (&out)[18])
{
    out[0] = '\0';
    mac_str_insert_separater(arg, out);  // only a text of 12 characters
    str_to_lower(out);
}

int get_pair_result(char (&mac)[18], char (&status)[8])
{
    agent::PairResult r;
    const bool answered = agent::get_pair_result(r) == agent::kOk;
    pair_result_from(answered, r, mac, status);
    return answered ? 0 : -1;
}

void pair_result_from(bool answered, const agent::PairResult &r, char (&mac)[18], char (&status)[8])
{
    const char *text = !answered       ? "timeout"
                       : r.status == 0 ? "pairing"
                       : r.status == 1 ? "success"
                       : r.status == 2 ? "timeout"
                                       : "failed";
    platform::fixed_copy(status, text);
    platform::fixed_copy(mac, answered ? platform::fixed_view(r.mac) : std::string_view{});
    str_to_lower(mac);
    mac_str_strip_separater(mac);
}

int trigger_wps(bool controller)
{
    static const char kCmd[] = "/etc/init.d/hsan_easymesh reload networking";
    std::printf("platform trigger %s  wps\n", controller ? "controller" : "agent");
    std::printf("wps_cmd: %s\n", kCmd);
    return run_command({"/etc/init.d/hsan_easymesh", "reload", "networking"});
}

int read_wps_status()
{
    char line[128];
    if (!read_first_line(kWpsStatusFile, line, sizeof line) || !*line) {
        std::puts("read wps status failed\r");
        return 0;
    }
    if (strncasecmp(line, "start", 5) == 0) return 0;
    if (strncasecmp(line, "timeout", 7) == 0) return 2;
    if (strncasecmp(line, "success", 7) == 0) return 1;
    std::printf("Unknow wps_status %s\r\n", line);
    return 2;
}

int wps_outcome(std::string_view status, std::string_view last_result)
{
    if (status == "Active" || status == "Overlap") return 0;
    if (status == "Disabled" && last_result == "Success") return 1;
    return 2;
}

int wps_status(const char *mac)
{
    if (mac && is_mesh_member(mac)) {
        HC_DEBUG("[%s] %s Has been exist in topo\n", "get_wps_status", mac);
        return wps_end(1);
    }
    WpsReport r;
    if (for_each_line({"hostapd_cli", "-i", "default_radio1", "wps_get_status"}, {}, wps_line, &r) < 0) return 0;
    if (!r.have_status || !r.have_result) {
        HC_DEBUG("[%s] End of function, get wps status=%d\n", "get_wps_status", 0);
        return 0;
    }
    return wps_end(wps_outcome(r.status, r.result));
}

void wlan_ssid(char (&ssid)[kSsidMax + 1], uint8_t (&mac)[6])
{
    ssid[0] = '\0';
    zkuci_get("wireless", "default_radio1", "ssid", ssid, sizeof ssid);
    std::memset(mac, 0, sizeof mac);
    char line[64];
    if (read_first_line("/sys/class/net/vap8/address", line, sizeof line))
        std::sscanf(line, "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4], &mac[5]);
}

void vendor_element_text(const uint8_t *data, char (&out)[256])
{
    std::size_t n = 0;
    auto put = [&](unsigned v) { n += std::snprintf(out + n, sizeof out - n, n ? " %u" : "%u", v); };
    for (uint8_t b : kElementHead) put(b);
    for (std::size_t i = 0; i < kElementData; ++i) put(data[i]);
}

void set_vendor_element(const uint8_t *data)
{
    char values[256];
    vendor_element_text(data, values);
    char arg[264];
    std::snprintf(arg, sizeof arg, "8 %s", values);
    std::printf("cmd:iwpriv default_radio0 set_ie \"%s\";len:%d package_buffer \n", arg,
                static_cast<int>(sizeof kElementHead + kElementData));
    if (set_element(arg) != 0) {
        sleep_seconds(1);
        set_element(arg);
    }
    run_command({"/sbin/save_wifi_ie.sh", "8", values, "default_radio0"});
}

}  // namespace hc
