// Translation of the OMCI and OAM wireless views onto the two radio records.
#include <cstring>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using namespace router_convert;

namespace {

// Power 0 means "leave it" to the writer; taken literally it would differ
// from the router's power at every pass and reload Wi-Fi (dropping every
// client) for provisioning that changed nothing.
void take_tx_power(lldp_wlan_radio &d, uint8_t power)
{
    if (power != 0) d.tx_power = power;
}

void omci_ssid_to_lldp(const omci_wlan_entry &s, lldp_wlan_ssid *d)
{
    d->ssid_valid = 1;
    d->read_mark[0] = 0;
    d->read_mark[1] = 0;
    router_take_text(d->ssid, 32, s.ssid_name, sizeof s.ssid_name);
    d->ssid_enable = s.ssid_enable;
    d->hidden = s.hide;
    d->auth_mode = s.auth_mode;
    d->encryption = s.encryp_type;
    router_take_text(d->key, 64, s.key, sizeof s.key);
    d->wep_level = s.wep_encryp_level;
    d->wep_key_index = s.wep_key_index;
    for (int i = 0; i < 4; ++i) router_take_text(d->wep_keys[i], 32, s.wep_key[i], 32);
}

uint8_t oam_24g_mode(unsigned m) { return m <= 4 ? static_cast<uint8_t>(m) : m == 5 ? 13 : 14; }

uint8_t oam_5g_mode(unsigned m)
{
    switch (m) {
    case 5: return 5;
    case 6: return 6;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 8;
    case 11: return 11;
    default: return 12;
    }
}

}  // namespace

void router_omci_wlan_band_to_lldp(const omci_wlan_entry *r, const omci_wlan_entry *s, int band, lldp_wlan_config *rec)
{
    if (rec == nullptr) return;
    if (r != nullptr && r->radio_valid) {
        lldp_wlan_radio &d = rec->radio;
        d.band = static_cast<uint8_t>(band);
        d.radio_valid = 1;
        d.read_mark = 0;
        d.radio_enable = r->enable;
        d.country = r->country;
        d.channel = band == LLDP_BAND_5G ? router_5g_channel_from_index(r->channel) : r->channel;
        d.mode = r->mode;
        take_tx_power(d, r->power);
        d.chan_width = r->chan_width;
        d.mesh_enable = r->mesh_enable;
    }
    if (s != nullptr && s->ssid_valid) omci_ssid_to_lldp(*s, &rec->ssid[0]);
}

void router_omci_mib_to_lldp_wlan_config(const omci_wlan_view *view, lldp_wlan_config *rec24, lldp_wlan_config *rec5)
{
    if (view == nullptr) return;
    if (rec5) router_omci_wlan_band_to_lldp(&view->entries[0], &view->entries[0], LLDP_BAND_5G, rec5);
    if (rec24) router_omci_wlan_band_to_lldp(&view->entries[1], &view->entries[4], LLDP_BAND_24G, rec24);
}

void router_oam_mib_to_lldp_wlan_ssid(const oam_ssid_object *o, lldp_wlan_ssid *s)
{
    if (o == nullptr || s == nullptr) return;
    s->ssid_valid = 1;
    s->read_mark[0] = 0;
    s->read_mark[1] = 0;
    router_take_text(s->ssid, sizeof s->ssid, o->ssid, sizeof o->ssid);
    s->ssid_enable = o->ssid_enable;
    s->hidden = o->hidden;
    s->auth_mode = low8(o->auth_mode);
    s->encryption = low8(o->encryption);
    router_take_text(s->key, sizeof s->key, o->key, sizeof o->key);
    s->rekey_interval = o->rekey_interval;
    s->wep_level = low8(o->wep_level);
    s->wep_key_index = low8(o->wep_key_index);
    for (int i = 0; i < 4; ++i) router_take_text(s->wep_keys[i], 32, o->wep_keys[i], 32);
}

namespace {

// One band's radio and first SSID, each when the view holds it. The bands
// differ in channel numbering, mode codes and the mesh switch, which the
// 2.4 GHz object does not have.
void oam_band_to_lldp(const oam_radio_object *radio, const oam_ssid_object *ssid, uint8_t band, lldp_wlan_config *rec)
{
    const bool five = band == LLDP_BAND_5G;
    if (radio != nullptr) {
        const oam_radio_object &o = *radio;
        lldp_wlan_radio &d = rec->radio;
        d.radio_valid = 1;
        d.read_mark = 0;
        d.band = band;
        d.radio_enable = o.radio_enable;
        d.country = low8(o.country);
        d.channel = five ? router_5g_channel_from_index(low8(o.channel)) : low8(o.channel);
        d.mode = five ? oam_5g_mode(o.mode) : oam_24g_mode(o.mode);
        take_tx_power(d, low8(o.tx_power));
        d.chan_width = low8(o.chan_width);
        d.mesh_enable = five ? o.mesh_enable : 0;
    }
    if (ssid != nullptr) router_oam_mib_to_lldp_wlan_ssid(ssid, &rec->ssid[0]);
}

}  // namespace

void router_oam_mib_to_lldp_wlan_config(const oam_wlan_view *view, lldp_wlan_config *rec24, lldp_wlan_config *rec5)
{
    if (view == nullptr) return;
    if (rec24)
        oam_band_to_lldp(view->radio24_valid ? &view->radio24 : nullptr,
                         view->ssid24_valid[0] ? &view->ssid24[0] : nullptr, LLDP_BAND_24G, rec24);
    if (rec5)
        oam_band_to_lldp(view->radio5_valid ? &view->radio5 : nullptr, view->ssid5_valid[0] ? &view->ssid5[0] : nullptr,
                         LLDP_BAND_5G, rec5);
}

uint8_t router_oam_5g_channel_to_index(uint8_t channel) { return router_5g_channel_to_index(channel); }
