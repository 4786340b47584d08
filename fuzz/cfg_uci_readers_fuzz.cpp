// The readers that turn the router's UCI options into the status records sent
// to the ONT (wireless with its encryption, mode and mesh values, TR-069,
// STUN, MQTT), driven through a configuration store in memory. The input is a
// list of option values separated by NUL bytes, stored in the order of
// kOptions (an empty or missing value leaves the option out); the wireless
// values go to both radios. Every record must come back with its texts
// terminated inside their fields and its codes inside their tables.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uci_memory.h"
#include "platform/uci_store.h"
#include "tests/support/scratch_dir.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/records.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

template <std::size_t N>
void check_text(const char (&field)[N])
{
    check(std::memchr(field, 0, N) != nullptr);
}

struct Option {
    const char *package, *section, *option;
};

// Wireless options name the 2.4 GHz sections; the 5 GHz ones get the same value.
const Option kOptions[] = {
    {"wireless", "radio0", "disabled"},
    {"wireless", "radio0", "country"},
    {"wireless", "radio0", "channel"},
    {"wireless", "radio0", "htmode"},
    {"wireless", "radio0", "txpower"},
    {"wireless", "radio0", "zkhwmode"},
    {"wireless", "default_radio0", "ssid"},
    {"wireless", "default_radio0", "disabled"},
    {"wireless", "default_radio0", "hidden"},
    {"wireless", "default_radio0", "encryption"},
    {"wireless", "default_radio0", "key"},
    {"wireless", "default_radio0", "wpa_group_rekey"},
    {"easymesh", "easymesh_default", "mesh_switch"},
    {"easycwmp", "@acs[0]", "enablecwmp"},
    {"easycwmp", "@acs[0]", "periodic_enable"},
    {"easycwmp", "@acs[0]", "periodic_interval"},
    {"easycwmp", "@acs[0]", "certificate_enable"},
    {"easycwmp", "@acs[0]", "url"},
    {"easycwmp", "@acs[0]", "username"},
    {"easycwmp", "@acs[0]", "password"},
    {"easycwmp", "@local[0]", "username"},
    {"easycwmp", "@local[0]", "password"},
    {"stun", "@stun[0]", "stun_enable"},
    {"stun", "@stun[0]", "serveraddress"},
    {"stun", "@stun[0]", "serverport"},
    {"stun", "@stun[0]", "username"},
    {"stun", "@stun[0]", "password"},
    {"mqtt_kpsm", "mqtt_kpsm", "enable"},
    {"mqtt_kpsm", "mqtt_kpsm", "addr"},
    {"mqtt_kpsm", "mqtt_kpsm", "username"},
    {"mqtt_kpsm", "mqtt_kpsm", "password"},
    {"mqtt_kpsm", "mqtt_kpsm", "project_id"},
};

// The sections the readers look in, by package.
const struct {
    const char *package;
    const char *sections[4][2];  // type, name ("" = anonymous)
} kPackages[] = {
    {"wireless",
     {{"wifi-device", "radio0"},
      {"wifi-device", "radio1"},
      {"wifi-iface", "default_radio0"},
      {"wifi-iface", "default_radio1"}}},
    {"easymesh", {{"easymesh", "easymesh_default"}}},
    {"easycwmp", {{"acs", ""}, {"local", ""}}},
    {"stun", {{"stun", ""}}},
    {"mqtt_kpsm", {{"mqtt_kpsm", "mqtt_kpsm"}}},
};

// The cloud agent's state file stays a file (tmpfs when there is one): its
// reader takes a path.
const rt::ScratchDir &state_dir()
{
    static const rt::ScratchDir dir("cfg_uci_fuzz", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return dir;
}

// The packages live in memory, where package files cost a locked read and a
// parse at every option the readers ask for. They are built once with
// their sections, and each input refills their options in place: an option
// appears once per section, and an empty value leaves it out, as `uci set`
// would. They never go through their text: that round trip is exact, and
// the parser has its own target (uci_parse_fuzz).
struct Store {
    platform::uci::MemoryStore mem;
    // Where each option of kOptions goes: its section and, for a wireless
    // option, the same section of the 5 GHz radio.
    platform::uci::Section *places[std::size(kOptions)][2] = {};
    std::vector<platform::uci::Section *> all;

    Store()
    {
        for (const auto &k : kPackages) {
            platform::uci::Package p;
            p.name = k.package;
            for (const auto &sec : k.sections)
                if (sec[0]) p.add_section(sec[0], sec[1]);
            mem.put(std::move(p));
        }
        for (const auto &k : kPackages)
            for (auto &sec : mem.edit(k.package)->sections) all.push_back(&sec);
        for (std::size_t k = 0; k < std::size(kOptions); ++k) {
            const Option &o = kOptions[k];
            const char *other = std::strcmp(o.section, "radio0") == 0 ? "radio1" : "default_radio1";
            const char *sections[2] = {o.section, std::strcmp(o.package, "wireless") == 0 ? other : nullptr};
            for (int i = 0; i < 2 && sections[i]; ++i) {
                places[k][i] = mem.edit(o.package)->find(sections[i]);
                check(places[k][i] != nullptr);
            }
        }
    }
    // Frees what an input stored before it returns: libFuzzer takes memory
    // that outlives an input for a possible leak and runs it again to see.
    void empty()
    {
        for (platform::uci::Section *s : all) s->options.clear();
    }
};

Store &store()
{
    static Store s;
    return s;
}

void check_wlan(const lldp_wlan_config &w, uint8_t band)
{
    const lldp_wlan_radio &r = w.radio;
    const lldp_wlan_ssid &s = w.ssid[0];
    check(r.band == band && r.radio_enable <= 1 && r.mesh_enable <= 1 && s.ssid_enable <= 1 && s.hidden <= 1);
    check(r.chan_width == 0 || r.chan_width == 1 || r.chan_width == 2 || r.chan_width == 5);
    check(router_wlan_mode_text_for_band(r.mode, band) != nullptr);
    check(std::strlen(router_country_code(r.country)) == 2);
    const uint8_t auths[] = {LLDP_AUTH_OPEN,      LLDP_AUTH_PSK, LLDP_AUTH_PSK2,
                             LLDP_AUTH_PSK_MIXED, LLDP_AUTH_SAE, LLDP_AUTH_SAE_MIXED};
    check(std::memchr(auths, s.auth_mode, sizeof auths) != nullptr);
    check(s.encryption >= LLDP_CIPHER_NONE && s.encryption <= LLDP_CIPHER_TKIP_AES);
    check((s.auth_mode == LLDP_AUTH_OPEN) == (s.encryption == LLDP_CIPHER_NONE));
    check_text(s.ssid);
    check_text(s.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Store &cfg = store();
    const rt::ScratchDir &dir = state_dir();
    if (!dir.ok()) __builtin_trap();

    const std::string_view in(reinterpret_cast<const char *>(data), size);
    std::size_t at = 0;
    for (std::size_t k = 0; k < std::size(kOptions) && at <= in.size(); ++k) {
        std::size_t end = in.find('\0', at);
        if (end == std::string_view::npos) end = in.size();
        const std::string_view value = in.substr(at, end - at);
        at = end + 1;
        if (value.empty()) continue;
        for (platform::uci::Section *sec : cfg.places[k])
            if (sec) sec->options.push_back({kOptions[k].option, false, std::string(value), {}});
    }
    // What is left is the cloud agent's connection state file.
    // Rewritten only when it changes: most inputs differ elsewhere.
    static std::string state = "\x01";  // never a file's text: the first input writes it
    const std::string_view rest = at < in.size() ? in.substr(at) : std::string_view();
    if (rest != state) {
        check(dir.write("kpsm_connect_status", rest));
        state = rest;
    }

    lldp_wlan_config w24, w5;
    check(router_24g_config_status_get(&w24) == 0);
    check_wlan(w24, LLDP_BAND_24G);
    check(router_5g_config_status_get(&w5) == 0);
    check_wlan(w5, LLDP_BAND_5G);

    lldp_tr069_config tr;
    check(router_tr069_config_status_get(&tr) == 0);
    check(tr.cwmp_enable <= 1 && tr.inform_enable <= 1 && tr.certificate_enable <= 1);
    check_text(tr.acs_url);
    check_text(tr.acs_username);
    check_text(tr.acs_password);
    check_text(tr.conn_req_username);
    check_text(tr.conn_req_password);
    check_text(tr.project_id);

    lldp_stun_config st;
    check(router_stun_config_status_get(&st) == 0);
    check(st.stun_enable <= 1);
    check_text(st.server_addr);
    check_text(st.username);
    check_text(st.password);

    lldp_mqtt_config mq;
    static const std::string state_path = dir.file("kpsm_connect_status");
    check(ow_mqtt_config_read(&mq, state_path.c_str()) == 0);
    check(mq.enable <= 1 && mq.connect_status <= 1);
    check_text(mq.server_addr);
    check_text(mq.username);
    check_text(mq.password);
    check_text(mq.project_id);
    cfg.empty();
    return 0;
}
