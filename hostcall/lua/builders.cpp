// The result-table builders: every table a script sees is made here. Keys
// and values are texts; numbers are formatted as the keys' comments in
// hostcall.h say. Plain buffers only: Lua may raise (longjmp) at any push.
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/lua/builders.h"

namespace {

// Makes null texts printable for the debug logs only; table values keep their nulls so the key is
// left out.
const char *s(const char *p) { return p ? p : ""; }

// t[key] = value for the table on top; a null value leaves the key out.
void set_text(lua_State *L, const char *key, const char *value)
{
    lua_pushstring(L, key);
    lua_pushstring(L, value);
    lua_settable(L, -3);
}

// The same for a fixed field that may lack its NUL.
void set_field(lua_State *L, const char *key, const char *field, std::size_t width)
{
    lua_pushstring(L, key);
    // strnlen stops at width, so a field that fills its whole array without a NUL is still read
    // only within bounds.
    lua_pushlstring(L, field, strnlen(field, width));
    lua_settable(L, -3);
}

void set_int(lua_State *L, const char *key, int v)
{
    char b[16];
    // 16 bytes hold any 32-bit int with its sign and NUL.
    std::snprintf(b, sizeof b, "%d", v);
    set_text(L, key, b);
}

void set_ulong(lua_State *L, const char *key, unsigned long v)
{
    // 24 bytes hold the 20 digits of a 64-bit unsigned long plus NUL.
    char b[24];
    std::snprintf(b, sizeof b, "%lu", v);
    set_text(L, key, b);
}

// Starts the entry at list position index: creates the list first when
// asked, pushes the key "%d" and a new entry table. finish_entry stores it.
void begin_entry(lua_State *L, int first, int index)
{
    // Stack after this call is [list, key, entry], or [key, entry] above a list left by an earlier
    // call. Callers pass first nonzero only for the first entry. Later calls rely on the list
    // still being on top, because each builder leaves it there and returns 1.
    if (first) lua_createtable(L, 0, 0);
    char key[16];
    // List keys are texts, not Lua integers: index 2 becomes the key "2".
    std::snprintf(key, sizeof key, "%d", index);
    lua_pushstring(L, key);
    lua_createtable(L, 0, 0);
}

// With [list, key, entry] on top, this stores list[key] = entry and pops both, leaving the list on
// top for the next entry.
void finish_entry(lua_State *L) { lua_settable(L, -3); }

// A sub-list of fixed fields under prefix_0, prefix_1, ...
void set_sub_list(lua_State *L, const char *key, const char *prefix, int count, const char *fields, std::size_t width)
{
    lua_pushstring(L, key);
    lua_createtable(L, 0, 0);
    // A null fields pointer or a count of 0 or less leaves an empty table. Element i starts
    // i*width bytes in: with width 128, url_1 reads bytes 128 to 255.
    for (int i = 0; fields && i < count; ++i) {
        char k[32];
        std::snprintf(k, sizeof k, "%s_%d", prefix, i);
        set_field(L, k, fields + static_cast<std::size_t>(i) * width, width);
    }
    lua_settable(L, -3);
}

}  // namespace

// The unnamed third argument is ignored; the model key always gets the fixed text below.
int add_base_info_to_lua(lua_State *L, const char *manufacturer, const char *, const char *hardware_ver,
                         const unsigned char *mac, const char *serial_num, const char *software_ver,
                         const char *software_time, const char *device_type)
{
    lua_createtable(L, 0, 0);
    set_text(L, "manufacturer", manufacturer);
    set_text(L, "model", "RT8120");
    set_text(L, "hardware_ver", hardware_ver);
    // A null mac leaves the key out. Otherwise the bytes become 12 hex digits plus NUL, hence
    // m[13].
    if (mac) {
        char m[13];
        hc::mac_hex12(mac, m);
        set_text(L, "mac", m);
    }
    set_text(L, "serial_num", serial_num);
    set_text(L, "software_ver", software_ver);
    set_text(L, "software_time", software_time);
    set_text(L, "device_type", device_type);
    return 1;
}

int add_sys_info_to_lua(lua_State *L, float cpu_usage, float memory_usage, int memory_free, int uptime)
{
    lua_createtable(L, 0, 0);
    char b[64];
    // %f gives six decimals: a usage of 12.5 reads "12.500000".
    std::snprintf(b, sizeof b, "%f", static_cast<double>(cpu_usage));
    set_text(L, "cpu_usage", b);
    std::snprintf(b, sizeof b, "%f", static_cast<double>(memory_usage));
    set_text(L, "memory_usage", b);
    set_int(L, "memory_free", memory_free);
    set_int(L, "uptime", uptime);
    return 1;
}

int add_ap_info_to_lua(lua_State *L, int first, int ap_index, const char *ssid, const char *band_mode,
                       const char *band_width, const char *channel_select, int channel, const char *dfs,
                       const char *encryption, const char *wpa_cipher_suite, const char *wpa2_cipher_suite,
                       const char *password, const char *open_duration, const char *transmitting_power_class)
{
    HC_DEBUG("==> %s ap_index=%d, ssid=%s, channel=%d\r\n", __func__, ap_index, s(ssid), channel);
    begin_entry(L, first, ap_index);
    char alias[24];
    // The alias is built from the index: ap_index 3 gives "ssid3".
    std::snprintf(alias, sizeof alias, "ssid%d", ap_index);
    set_text(L, "alias", alias);
    set_text(L, "ssid", ssid);
    set_text(L, "band_mode", band_mode);
    set_text(L, "band_width", band_width);
    set_text(L, "channel_select", channel_select);
    set_int(L, "channel", channel);
    set_text(L, "dfs", dfs);
    set_text(L, "encryption", encryption);
    set_text(L, "wpa_cipher_suite", wpa_cipher_suite);
    set_text(L, "wpa2_cipher_suite", wpa2_cipher_suite);
    set_text(L, "password", password);
    set_text(L, "open_duration", open_duration);
    set_text(L, "transmitting_power_class", transmitting_power_class);
    // Each access point entry carries an empty date_list table.
    lua_pushstring(L, "date_list");
    lua_createtable(L, 0, 0);
    lua_settable(L, -3);
    finish_entry(L);
    return 1;
}

int add_client_info_to_lua(lua_State *L, int first, int index, int online, const char *hostname, const char *ip_address,
                           const char *mac, const char *connect_type, int family_index, int ban, const char *rssi,
                           const char *upload, const char *download, const char *client_type)
{
    HC_DEBUG("==> %s index=%d, online=%d, hostname=%s, mac=%s\r\n", __func__, index, online, s(hostname), s(mac));
    begin_entry(L, first, index);
    set_text(L, "online", online ? "1" : "0");
    set_text(L, "hostname", hostname);
    set_text(L, "mac", mac);
    set_int(L, "family_index", family_index);
    set_int(L, "ban", ban);
    // An offline client's entry has only online, hostname, mac, family_index and ban. The address,
    // link and traffic keys are added only when online is nonzero.
    if (online) {
        set_text(L, "ip_address", ip_address);
        set_text(L, "connect_type", connect_type);
        set_text(L, "rssi", rssi);
        set_text(L, "upload", upload);
        set_text(L, "download", download);
        set_text(L, "client_type", client_type);
    }
    finish_entry(L);
    return 1;
}

int add_family_info_to_lua(lua_State *L, int first, int index, int family_index, const char *family_name)
{
    HC_DEBUG("==> %s family_idx=%d, family_name=%s\r\n", __func__, family_index, s(family_name));
    begin_entry(L, first, index);
    set_text(L, "family_name", family_name);
    set_int(L, "family_index", family_index);
    finish_entry(L);
    return 1;
}

int add_date_list_info_to_lua(lua_State *L, int first, int index, int family_index, int date_week, int on_time,
                              int off_time)
{
    HC_DEBUG("==> %s family_idx=%d, date_week=%d, on_time=%d, off_time=%d\r\n", __func__, family_index, date_week,
             on_time, off_time);
    begin_entry(L, first, index);
    set_int(L, "family_index", family_index);
    set_int(L, "date_week", date_week);
    set_int(L, "on_time", on_time);
    set_int(L, "off_time", off_time);
    finish_entry(L);
    return 1;
}

int add_url_list_info_to_lua(lua_State *L, int first, int index, int family_index, int url_limit_type, int url_count,
                             const char (*urls)[128])
{
    HC_DEBUG("==> %s family_idx=%d, url_limit_type=%d, url_count=%d\r\n", __func__, family_index, url_limit_type,
             url_count);
    begin_entry(L, first, index);
    set_int(L, "family_index", family_index);
    set_int(L, "url_limit_type", url_limit_type);
    // urls is an array of 128-byte rows, flattened to its first row so set_sub_list can step by
    // 128. A null pointer yields an empty urls table.
    set_sub_list(L, "urls", "url", url_count, urls ? urls[0] : nullptr, 128);
    finish_entry(L);
    return 1;
}

int add_throughput_info_to_lua(lua_State *L, int first, int index, const char *interface_name, unsigned long upload,
                               unsigned long download)
{
    begin_entry(L, first, index);
    set_text(L, "interface", interface_name);
    set_ulong(L, "upload", upload);
    set_ulong(L, "download", download);
    finish_entry(L);
    return 1;
}

int add_mesh_info_to_lua(lua_State *L, int first, int index, const char *hostname, const char *location,
                         const char *hardware_ver, const char *software_ver, const char *device_type,
                         const char *uptime, const char *lan_ip, const char *mac, const char *connect_type,
                         const char *upload, const char *download, int child_count, const char (*child_macs)[18])
{
    begin_entry(L, first, index);
    set_text(L, "hostname", hostname);
    set_text(L, "location", location);
    set_text(L, "hardware_ver", hardware_ver);
    set_text(L, "software_ver", software_ver);
    set_text(L, "device_type", device_type);
    set_text(L, "uptime", uptime);
    set_text(L, "lan_ip", lan_ip);
    set_text(L, "mac", mac);
    set_text(L, "connect_type", connect_type);
    set_text(L, "upload", upload);
    set_text(L, "download", download);
    // child_macs rows are 18 bytes each, giving keys mac_0, mac_1 and so on under child_devices.
    set_sub_list(L, "child_devices", "mac", child_count, child_macs ? child_macs[0] : nullptr, 18);
    finish_entry(L);
    return 1;
}

int add_channel_quality_info_to_lua(lua_State *L, int first, const char *name, int count, const unsigned char *channels,
                                    const unsigned char *quality)
{
    // Unlike the other list builders, the entry key here is the name, not an index. s(name) turns
    // a null name into an empty key, because a nil key would make lua_settable raise.
    if (first) lua_createtable(L, 0, 0);
    lua_pushstring(L, s(name));
    lua_createtable(L, 0, 0);
    // Each channel number is a key and its quality the value: channel 36 with quality 80 gives
    // "36" = "80". Both arrays must hold count bytes; if either is null, the table is left empty.
    for (int i = 0; channels && quality && i < count; ++i) {
        char k[8];
        char v[8];
        // An unsigned char prints as at most three digits, so 8 bytes are enough.
        std::snprintf(k, sizeof k, "%d", channels[i]);
        std::snprintf(v, sizeof v, "%d", quality[i]);
        set_text(L, k, v);
    }
    lua_settable(L, -3);
    return 1;
}

int add_scan_result_to_lua(lua_State *L, int first, int index, const char *mac, const char *ssid)
{
    begin_entry(L, first, index);
    set_text(L, "ssid", ssid);
    set_text(L, "mac", mac);
    finish_entry(L);
    return 1;
}

int add_upgrade_info_to_lua(lua_State *L, int first, int index, const char *mac, const char *download_status,
                            int upgrade_time)
{
    begin_entry(L, first, index);
    set_text(L, "mac", mac);
    set_text(L, "download_status", download_status);
    set_int(L, "upgrade_time", upgrade_time);
    finish_entry(L);
    return 1;
}

int add_pair_result_to_lua(lua_State *L, const char *mac, const char *pair_status)
{
    lua_createtable(L, 0, 0);
    set_text(L, "pair_status", pair_status);
    set_text(L, "mac", mac);
    return 1;
}

int add_firewall_info_to_lua(lua_State *L, int level, int prevent_dos, int smart_prevent,
                             unsigned char drop_invalid_packets, unsigned char send_icmp_redirects,
                             unsigned char rfc1918_ip_filter, unsigned char dns_anti_fraud,
                             unsigned int reverse_path_filter)
{
    HC_DEBUG(
        "==> %s level=%d, prevent_dos=%d, smart_prevent=%d, drop_invalid=%d, send_icmp_redirects=%d, "
        "rfc1918_filter=%d, dns_anti_fraud=%d, reverse_path_filter=%u\r\n",
        __func__, level, prevent_dos, smart_prevent, drop_invalid_packets, send_icmp_redirects, rfc1918_ip_filter,
        dns_anti_fraud, reverse_path_filter);
    lua_createtable(L, 0, 0);
    // Any nonzero level maps to the first text, and 0 to "normal".
    set_text(L, "level", level ? "hight" : "normal");
    set_int(L, "prevent_dos", prevent_dos);
    set_int(L, "smart_prevent", smart_prevent);
    // The unsigned char flags are promoted to int and printed as decimals from 0 to 255.
    set_int(L, "drop_invalid_packets", drop_invalid_packets);
    set_int(L, "send_icmp_redirects", send_icmp_redirects);
    set_int(L, "rfc1918_ip_filter", rfc1918_ip_filter);
    set_int(L, "dns_anti_fraud", dns_anti_fraud);
    // reverse_path_filter is unsigned, so it goes through the unsigned long formatter rather than
    // set_int.
    set_ulong(L, "reverse_path_filter", reverse_path_filter);
    HC_DEBUG("11<======Exit %s\n", __func__);
    return 1;
}

int add_iptv_info_to_lua(lua_State *L, int enable, int vlan_mode, int vlan_id, int wan_port, int lan_port)
{
    lua_createtable(L, 0, 0);
    set_int(L, "enable", enable);
    set_int(L, "vlan_mode", vlan_mode);
    set_int(L, "vlan_id", vlan_id);
    set_int(L, "wan_port", wan_port);
    set_int(L, "lan_port", lan_port);
    HC_DEBUG("<======Exit %s\n", __func__);
    return 1;
}

int add_qos_info_to_lua(lua_State *L, int ai_qos)
{
    lua_createtable(L, 0, 0);
    set_int(L, "ai_qos", ai_qos);
    return 1;
}

int add_vpn_info_to_lua(lua_State *L, int enable)
{
    lua_createtable(L, 0, 0);
    set_int(L, "enable", enable);
    return 1;
}

// Despite the name, this pushes an empty table, not nil.
int add_nil_table(lua_State *L)
{
    lua_createtable(L, 0, 0);
    return 1;
}

// The common header for every self-diagnosis result. The result code is always "0" and the
// description empty; callers add their own key to the table this leaves on top.
int begin_self_diagnosis_table(lua_State *L)
{
    lua_createtable(L, 0, 0);
    set_text(L, "cmd", "self_diagnosis");
    set_text(L, "result_code", "0");
    set_text(L, "result_desc", "");
    return 1;
}

int add_dns_delay_to_lua(lua_State *L, unsigned long delay_ms)
{
    begin_self_diagnosis_table(L);
    // Delays above 9999 ms are reported as an empty text: 12000 gives "", 45 gives "45".
    if (delay_ms > 9999) set_text(L, "dns_delay", "");
    else set_ulong(L, "dns_delay", delay_ms);
    return 1;
}

int add_connection_speed_to_lua(lua_State *L, const uint32_t *speeds, int count)
{
    begin_self_diagnosis_table(L);
    lua_pushstring(L, "connection_speed");
    lua_createtable(L, 0, 0);
    for (int i = 0; speeds && i < count; ++i) {
        char k[16];
        // Speed keys count from 1, so speeds {100, 200} give "1" = "100" and "2" = "200".
        std::snprintf(k, sizeof k, "%d", i + 1);
        set_ulong(L, k, speeds[i]);
    }
    lua_settable(L, -3);
    return 1;
}

int add_signal_quality_to_lua(lua_State *L, int count, const hc_signal_quality_entry *entries)
{
    begin_self_diagnosis_table(L);
    lua_pushstring(L, "signal_quality");
    lua_createtable(L, 0, 0);
    // Each entry supplies its own key and value from fixed fields, each bounded by its array size.
    // A null entries pointer or a count of 0 leaves signal_quality empty.
    for (int i = 0; entries && i < count; ++i) {
        // The name and value are pushed directly, not through set_text, so an empty name still
        // makes a key, not a nil one.
        lua_pushlstring(L, entries[i].name, strnlen(entries[i].name, sizeof entries[i].name));
        lua_pushlstring(L, entries[i].value, strnlen(entries[i].value, sizeof entries[i].value));
        lua_settable(L, -3);
    }
    lua_settable(L, -3);
    return 1;
}

int add_udp_device_to_lua(lua_State *L, int first, int index, const udp_device_info &d)
{
    begin_entry(L, first, index);
    set_int(L, "udp_device_type", d.udp_device_type);
    char mac[13];
    // The device's MAC bytes are written as 12 hex digits into a 13-byte buffer that includes the
    // NUL.
    hc::mac_hex12(d.mac, mac);
    set_text(L, "mac", mac);
    // These are fixed-width fields in the record, so set_field bounds each one by its declared
    // size rather than trusting a NUL.
    set_field(L, "device_pn_type", d.device_pn_type, sizeof d.device_pn_type);
    set_field(L, "vendor_info", d.vendor_info, sizeof d.vendor_info);
    set_field(L, "project_id", d.project_id, sizeof d.project_id);
    set_field(L, "customer_model", d.customer_model, sizeof d.customer_model);
    set_field(L, "software_version", d.software_version, sizeof d.software_version);
    set_field(L, "pri_model", d.pri_model, sizeof d.pri_model);
    set_field(L, "hardware_version", d.hardware_version, sizeof d.hardware_version);
    set_int(L, "info_update_time_seconds", d.info_update_time_seconds);
    set_int(L, "run_time_seconds", d.run_time_seconds);
    finish_entry(L);
    return 1;
}
