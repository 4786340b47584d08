// The two radios and their first SSIDs: read from and written to UCI
// `wireless`, the mesh switch in `easymesh`, then Wi-Fi reloaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/json.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/cfg_run.h"
#include "uplinkd/router/reload.h"

using namespace router_cfg;

namespace {

const char *radio_section(int band) { return band ? "radio1" : "radio0"; }
const char *iface_section(int band) { return band ? "default_radio1" : "default_radio0"; }

// "disabled" option to an enable flag: missing means enabled.
uint8_t enable_from_disabled(const char *pkg, const char *sec)
{
    char buf[256];
    if (!uci_read(pkg, sec, "disabled", buf)) return 1;
    return buf[0] == '1' ? 0 : 1;
}

void read_encryption(const char *text, bool present, lldp_wlan_ssid *s)
{
    if (!present || text[0] == '\0' || std::strcmp(text, "none") == 0) {
        s->auth_mode = LLDP_AUTH_OPEN;
        s->encryption = LLDP_CIPHER_NONE;
        return;
    }
    static const struct {
        const char *prefix;
        uint8_t code;
    } kAuth[] = {{"sae-mixed", LLDP_AUTH_SAE_MIXED},
                 {"sae", LLDP_AUTH_SAE},
                 {"psk-mixed", LLDP_AUTH_PSK_MIXED},
                 {"psk2", LLDP_AUTH_PSK2},
                 {"psk", LLDP_AUTH_PSK}};
    s->auth_mode = LLDP_AUTH_PSK2;
    for (const auto &a : kAuth) {
        if (std::strncmp(text, a.prefix, std::strlen(a.prefix)) == 0) {
            s->auth_mode = a.code;
            break;
        }
    }
    const bool tkip = std::strstr(text, "tkip") != nullptr;
    const bool aes = std::strstr(text, "ccmp") != nullptr || std::strstr(text, "aes") != nullptr;
    s->encryption = !tkip ? LLDP_CIPHER_AES : (aes ? LLDP_CIPHER_TKIP_AES : LLDP_CIPHER_TKIP);
}

// The legacy modes carry no HT capability, so they have no htmode at all.
bool mode_without_htmode(const char *text)
{
    return std::strcmp(text, "2.4G-B") == 0 || std::strcmp(text, "2.4G-G") == 0 || std::strcmp(text, "2.4G-B/G") == 0 ||
           std::strcmp(text, "5G-A") == 0;
}

int mesh_value(const char *text) { return static_cast<int>(to_long(text)); }

}  // namespace

int ow_fill_wifi_band(lldp_wlan_config *rec, int band)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    const uint8_t b = band ? LLDP_BAND_5G : LLDP_BAND_24G;
    lldp_wlan_radio &r = rec->radio;
    lldp_wlan_ssid &s = rec->ssid[0];
    r.band = b;
    r.read_mark = 1;
    s.read_mark[0] = s.read_mark[1] = 1;

    const char *radio = radio_section(b);
    const char *iface = iface_section(b);
    char buf[256];

    r.radio_enable = enable_from_disabled("wireless", radio);
    if (uci_read("wireless", radio, "country", buf)) r.country = router_country_index(buf);
    if (uci_read("wireless", radio, "channel", buf))
        r.channel = std::strcmp(buf, "auto") == 0 ? 0 : static_cast<uint8_t>(to_ulong(buf) & 0xFF);
    if (uci_read("wireless", radio, "htmode", buf)) {
        r.chan_width = std::strstr(buf, "160") ? 5 : std::strstr(buf, "80") ? 2 : std::strstr(buf, "40") ? 1 : 0;
    }
    if (uci_read("wireless", radio, "txpower", buf)) {
        const long p = to_long(buf);
        r.tx_power = static_cast<uint8_t>(p < 0 ? 0 : p > 255 ? 255 : p);
    }
    r.mode = router_wlan_mode_from_text(uci_read("wireless", radio, "zkhwmode", buf) ? buf : nullptr, b);
    char mesh[8];
    if (uci_read("easymesh", "easymesh_default", "mesh_switch", mesh)) r.mesh_enable = mesh_value(mesh) == 1;

    (void)uci_read("wireless", iface, "ssid", s.ssid);
    s.ssid_enable = enable_from_disabled("wireless", iface);
    if (uci_read("wireless", iface, "hidden", buf)) s.hidden = flag_text(buf);
    const bool enc = uci_read("wireless", iface, "encryption", buf);
    read_encryption(buf, enc, &s);
    (void)uci_read("wireless", iface, "key", s.key);
    s.rekey_interval = uci_read("wireless", iface, "wpa_group_rekey", buf) ? static_cast<uint32_t>(to_ulong(buf))
                                                                           : LLDP_DEFAULT_REKEY_INTERVAL;
    return 0;
}

int router_24g_config_status_get(lldp_wlan_config *rec) { return ow_fill_wifi_band(rec, LLDP_BAND_24G); }
int router_5g_config_status_get(lldp_wlan_config *rec) { return ow_fill_wifi_band(rec, LLDP_BAND_5G); }

int ow_apply_wifi_band(const lldp_wlan_config *rec, int band)
{
    if (rec == nullptr) return -1;
    const uint8_t b = band ? LLDP_BAND_5G : LLDP_BAND_24G;
    const lldp_wlan_radio &r = rec->radio;
    const lldp_wlan_ssid &s = rec->ssid[0];
    const char *radio = radio_section(b);
    const char *iface = iface_section(b);

    bool mesh_change = false;
    const bool mesh_wanted = r.mesh_enable != 0;
    if (r.radio_valid) {
        uci_set("wireless", radio, "disabled", r.radio_enable ? "0" : "1");
        // Both radios must share one regulatory domain.
        const char *country = router_country_code(r.country);
        uci_set("wireless", "radio0", "country", country);
        uci_set("wireless", "radio1", "country", country);
        if (r.channel == 0) uci_set("wireless", radio, "channel", "auto");
        else uci_set_u("wireless", radio, "channel", r.channel);
        if (const char *mode = router_wlan_mode_text_for_band(r.mode, b)) {
            uci_set("wireless", radio, "zkhwmode", mode);
            if (mode_without_htmode(mode)) {
                (void)zkuci_delete("wireless", radio, "htmode");
            } else {
                const char *family = std::strstr(mode, "AX") ? "HE" : std::strstr(mode, "AC") ? "VHT" : "HT";
                char ht[16];
                std::snprintf(ht, sizeof ht, "%s%u", family, router_wlan_width_mhz(r.chan_width, b));
                uci_set("wireless", radio, "htmode", ht);
            }
        }
        if (r.tx_power != 0) uci_set_u("wireless", radio, "txpower", r.tx_power);

        if (b == LLDP_BAND_5G) {
            char mesh[8];
            if (uci_read("easymesh", "easymesh_default", "mesh_switch", mesh))
                mesh_change = mesh_wanted != (mesh_value(mesh) == 1);
            else mesh_change = mesh_wanted;
        }
    }

    if (s.ssid_valid) {
        uci_set("wireless", iface, "ssid", fixed_view(s.ssid));
        uci_set("wireless", iface, "disabled", s.ssid_enable ? "0" : "1");
        uci_set("wireless", iface, "hidden", s.hidden ? "1" : "0");
        const char *auth = router_wlan_auth_text(s.auth_mode);
        // Open with WEP has no text of its own: leave the security as it is.
        const bool open_wep = s.auth_mode == LLDP_AUTH_OPEN && s.encryption == LLDP_CIPHER_WEP;
        if (auth != nullptr && !open_wep) {
            uci_set("wireless", iface, "encryption", auth);
            if (s.auth_mode != LLDP_AUTH_OPEN) {
                uci_set("wireless", iface, "key", fixed_view(s.key));
                if (router_wifi_rekey_apply_enabled())
                    uci_set_u("wireless", iface, "wpa_group_rekey",
                              s.rekey_interval ? s.rekey_interval : LLDP_DEFAULT_REKEY_INTERVAL);
            }
        }
    }

    const router_reload_kind reload = band == LLDP_BAND_5G ? ROUTER_RELOAD_WIFI5 : ROUTER_RELOAD_WIFI24;
    router_reload_due(reload);
    uci_commit("wireless");
    router_reload(reload);

    if (mesh_change) {
        int mode = 0;
        if (mesh_wanted) {
            uci_set("easymesh", "easymesh_default", "mesh_switch", "1");
            uci_set("easymesh", "easymesh_default", "mesh_mode", "0");
        } else {
            uci_set("easymesh", "easymesh_default", "mesh_switch", "0");
            char m[8];
            if (uci_read("easymesh", "easymesh_default", "mesh_mode", m)) mode = mesh_value(m);
        }
        uci_commit("easymesh");
        const std::string doc =
            platform::JsonObject().num("mesh_switch", mesh_wanted ? 1 : 0).num("mesh_mode", mode).text();
        run_cmd({"/bin/ubus", "call", "em.web_info", "set", doc.c_str()});
    }
    return 0;
}

int router_wlan_config_status_set(const lldp_wlan_config *rec)
{
    if (rec == nullptr) return -1;
    return ow_apply_wifi_band(rec, rec->radio.band != 0 ? LLDP_BAND_5G : LLDP_BAND_24G);
}
