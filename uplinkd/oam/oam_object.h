// The OAM objects this system knows, one table each: leaf, value length and
// fields by name, offset and width. The decoder turns the numbers of 2 and 4
// bytes to host order; the provisioning generator sets any field by name.
// Both read these tables, so what is sent and what is converted cannot drift
// apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "uplinkd/oam/oam_mib_build.h"

struct oam_field_desc {
    const char *name;
    uint16_t offset;
    uint16_t size;
    bool text;  // else a number, big-endian on the wire
};

#define OAM_NUM(type, field) \
    oam_field_desc { #field, offsetof(type, field), sizeof(type::field), false }
#define OAM_TXT(type, field) \
    oam_field_desc { #field, offsetof(type, field), sizeof(type::field), true }

inline constexpr oam_field_desc OAM_TR069_FIELDS[] = {
    OAM_NUM(oam_tr069_view, cwmp_enable),        OAM_TXT(oam_tr069_view, acs_url),
    OAM_TXT(oam_tr069_view, acs_username),       OAM_TXT(oam_tr069_view, acs_password),
    OAM_NUM(oam_tr069_view, certificate_enable), OAM_NUM(oam_tr069_view, inform_enable),
    OAM_NUM(oam_tr069_view, inform_interval),    OAM_TXT(oam_tr069_view, conn_req_username),
    OAM_TXT(oam_tr069_view, conn_req_password),  OAM_TXT(oam_tr069_view, project_id),
};
inline constexpr oam_field_desc OAM_STUN_FIELDS[] = {
    OAM_NUM(oam_stun_view, stun_enable), OAM_TXT(oam_stun_view, server_addr), OAM_NUM(oam_stun_view, server_port),
    OAM_TXT(oam_stun_view, username),    OAM_TXT(oam_stun_view, password),
};
inline constexpr oam_field_desc OAM_MQTT_FIELDS[] = {
    OAM_NUM(oam_mqtt_view, connect_status), OAM_NUM(oam_mqtt_view, enable),   OAM_TXT(oam_mqtt_view, server_addr),
    OAM_TXT(oam_mqtt_view, username),       OAM_TXT(oam_mqtt_view, password), OAM_TXT(oam_mqtt_view, project_id),
};
inline constexpr oam_field_desc OAM_RADIO_FIELDS[] = {
    OAM_NUM(oam_radio_object, radio_enable), OAM_NUM(oam_radio_object, country),  OAM_NUM(oam_radio_object, channel),
    OAM_NUM(oam_radio_object, mode),         OAM_NUM(oam_radio_object, tx_power), OAM_NUM(oam_radio_object, chan_width),
    OAM_NUM(oam_radio_object, mesh_enable),
};
inline constexpr oam_field_desc OAM_SSID_FIELDS[] = {
    OAM_TXT(oam_ssid_object, ssid),           OAM_NUM(oam_ssid_object, ssid_enable),
    OAM_NUM(oam_ssid_object, hidden),         OAM_NUM(oam_ssid_object, auth_mode),
    OAM_NUM(oam_ssid_object, encryption),     OAM_TXT(oam_ssid_object, key),
    OAM_NUM(oam_ssid_object, rekey_interval), OAM_NUM(oam_ssid_object, unused_num1),
    OAM_NUM(oam_ssid_object, unused_num2),    OAM_NUM(oam_ssid_object, unused_num3),
    OAM_NUM(oam_ssid_object, unused_num4),    OAM_NUM(oam_ssid_object, wep_level),
    OAM_NUM(oam_ssid_object, wep_key_index),
};
inline constexpr oam_field_desc OAM_WAN_V4_FIELDS[] = {
    OAM_NUM(oam_wan_v4_entry, wan_id),
    OAM_NUM(oam_wan_v4_entry, service),
    OAM_NUM(oam_wan_v4_entry, wan_mode),
    OAM_NUM(oam_wan_v4_entry, vlan_id),
    OAM_NUM(oam_wan_v4_entry, priority),
    OAM_NUM(oam_wan_v4_entry, nat_enable),
    OAM_NUM(oam_wan_v4_entry, ip_mode),
    OAM_NUM(oam_wan_v4_entry, ipv4_addr),
    OAM_NUM(oam_wan_v4_entry, ipv4_mask),
    OAM_NUM(oam_wan_v4_entry, ipv4_gateway),
    OAM_NUM(oam_wan_v4_entry, ipv4_dns1),
    OAM_NUM(oam_wan_v4_entry, ipv4_dns2),
    OAM_TXT(oam_wan_v4_entry, ppp_username),
    OAM_TXT(oam_wan_v4_entry, ppp_password),
    OAM_TXT(oam_wan_v4_entry, ppp_service_name),
    OAM_NUM(oam_wan_v4_entry, pppoe_dial_pattern),
    OAM_NUM(oam_wan_v4_entry, qos_enable),
    OAM_NUM(oam_wan_v4_entry, vlan_mode),
    OAM_NUM(oam_wan_v4_entry, translation_vlan),
    OAM_NUM(oam_wan_v4_entry, translation_cos),
    OAM_NUM(oam_wan_v4_entry, tpid),
    OAM_NUM(oam_wan_v4_entry, svlan),
    OAM_NUM(oam_wan_v4_entry, svlan_cos),
    OAM_TXT(oam_wan_v4_entry, wan_name),
    OAM_NUM(oam_wan_v4_entry, conn_status),
    OAM_NUM(oam_wan_v4_entry, mtu),
};
inline constexpr oam_field_desc OAM_WAN_V46_FIELDS[] = {
    OAM_NUM(oam_wan_v46_entry, wan_id),
    OAM_NUM(oam_wan_v46_entry, service),
    OAM_NUM(oam_wan_v46_entry, wan_mode),
    OAM_NUM(oam_wan_v46_entry, vlan_id),
    OAM_NUM(oam_wan_v46_entry, priority),
    OAM_NUM(oam_wan_v46_entry, ip_protocol),
    OAM_NUM(oam_wan_v46_entry, ip_mode),
    OAM_NUM(oam_wan_v46_entry, ipv4_addr),
    OAM_NUM(oam_wan_v46_entry, ipv4_mask),
    OAM_NUM(oam_wan_v46_entry, ipv4_gateway),
    OAM_NUM(oam_wan_v46_entry, ipv4_dns1),
    OAM_NUM(oam_wan_v46_entry, ipv4_dns2),
    OAM_NUM(oam_wan_v46_entry, ipv6_prefix_len),
    OAM_NUM(oam_wan_v46_entry, pppoe_dial_pattern),
    OAM_NUM(oam_wan_v46_entry, sixrd_relay_addr),
    OAM_NUM(oam_wan_v46_entry, sixrd_ipv4_mask),
    OAM_NUM(oam_wan_v46_entry, sixrd_prefix_len),
    OAM_NUM(oam_wan_v46_entry, vlan_mode),
    OAM_NUM(oam_wan_v46_entry, translation_vlan),
    OAM_NUM(oam_wan_v46_entry, translation_cos),
    OAM_NUM(oam_wan_v46_entry, tpid),
    OAM_NUM(oam_wan_v46_entry, svlan),
    OAM_NUM(oam_wan_v46_entry, svlan_cos),
    OAM_NUM(oam_wan_v46_entry, conn_status),
    OAM_NUM(oam_wan_v46_entry, mtu),
};

#undef OAM_NUM
#undef OAM_TXT

struct oam_object_desc {
    const char *name;  // the generator's word for it
    uint16_t leaf;
    uint32_t size;             // bytes of the value; of one entry for a list
    uint32_t converted_above;  // values of this length or shorter stay as received
    uint32_t entry_size;       // non-zero: a WAN list of entries of this size
    const oam_field_desc *fields;
    uint32_t field_count;
};

template <std::size_t N>
constexpr oam_object_desc oam_object(const char *name, uint16_t leaf, uint32_t size, uint32_t above,
                                     const oam_field_desc (&fields)[N], uint32_t entry = 0)
{
    return {name, leaf, size, above, entry, fields, static_cast<uint32_t>(N)};
}

inline constexpr oam_object_desc OAM_OBJECTS[] = {
    oam_object("tr069", OAM_LEAF_TR069, sizeof(oam_tr069_view), 262, OAM_TR069_FIELDS),
    oam_object("stun", OAM_LEAF_STUN, sizeof(oam_stun_view), 290, OAM_STUN_FIELDS),
    oam_object("mqtt", OAM_LEAF_MQTT, sizeof(oam_mqtt_view), sizeof(oam_mqtt_view) - 1, OAM_MQTT_FIELDS),
    oam_object("radio24", OAM_LEAF_RADIO24, OAM_RADIO24_LEN, 24, OAM_RADIO_FIELDS),
    oam_object("radio5", OAM_LEAF_RADIO5, OAM_RADIO5_LEN, 40, OAM_RADIO_FIELDS),
    oam_object("ssid", OAM_LEAF_SSID, sizeof(oam_ssid_object), 666, OAM_SSID_FIELDS),
    oam_object("wan4", OAM_LEAF_WAN_V4_LIST, sizeof(oam_wan_v4_entry),
               OAM_WAN_LIST_HEADER + sizeof(oam_wan_v4_entry) - 1, OAM_WAN_V4_FIELDS, sizeof(oam_wan_v4_entry)),
    oam_object("wan46", OAM_LEAF_WAN_V46_LIST, sizeof(oam_wan_v46_entry),
               OAM_WAN_LIST_HEADER + sizeof(oam_wan_v46_entry) - 1, OAM_WAN_V46_FIELDS, sizeof(oam_wan_v46_entry)),
};

// A number the decoder rewrites to host order.
constexpr bool oam_field_converted(const oam_field_desc &f) { return !f.text && (f.size == 2 || f.size == 4); }

// Every field lies inside its object, and every converted number inside the
// value the threshold admits.
constexpr bool oam_object_fits(const oam_object_desc &o)
{
    const std::size_t room = o.entry_size ? o.entry_size : o.converted_above + 1;
    for (uint32_t i = 0; i < o.field_count; ++i) {
        const oam_field_desc &f = o.fields[i];
        if (f.offset + f.size > o.size) return false;
        if (oam_field_converted(f) && f.offset + f.size > room) return false;
    }
    return true;
}
static_assert([] {
    for (const oam_object_desc &o : OAM_OBJECTS)
        if (!oam_object_fits(o)) return false;
    return true;
}());
