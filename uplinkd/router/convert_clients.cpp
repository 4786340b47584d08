// Translation of the TR-069, STUN and MQTT views onto their records. OMCI
// and OAM name the same settings differently: each source says where it
// keeps each setting, and one translation per kind reads them from there.
#include <cstddef>
#include <cstdint>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using router_convert::flag;

namespace {

// Where a source keeps the settings, as pointers to its view's members.
template <class View>
struct From;

template <>
struct From<omci_tr069_view> {
    using V = omci_tr069_view;
    static constexpr auto cwmp_enable = &V::tr069_ind, inform_enable = &V::inform_enable,
                          certificate_enable = &V::certificate_enable;
    static constexpr auto inform_interval = &V::inform_interval;
    static constexpr auto project_id = &V::id, acs_url = &V::acs_server_url;
    static constexpr auto acs_username = &V::acs_username, acs_password = &V::acs_password,
                          conn_req_username = &V::conn_req_username, conn_req_password = &V::conn_req_password;
    static constexpr bool has_port = true;  // only OMCI carries the connection-request port
    static constexpr auto port = &V::middleware_port;
};
template <>
struct From<oam_tr069_view> {
    using V = oam_tr069_view;
    static constexpr auto cwmp_enable = &V::cwmp_enable, inform_enable = &V::inform_enable,
                          certificate_enable = &V::certificate_enable;
    static constexpr auto inform_interval = &V::inform_interval;
    static constexpr auto project_id = &V::project_id, acs_url = &V::acs_url;
    static constexpr auto acs_username = &V::acs_username, acs_password = &V::acs_password,
                          conn_req_username = &V::conn_req_username, conn_req_password = &V::conn_req_password;
    static constexpr bool has_port = false;
};
template <>
struct From<omci_stun_view> {
    using V = omci_stun_view;
    static constexpr auto enable = &V::stun_status;
    static constexpr auto server_port = &V::stun_server_port;
    static constexpr auto server_addr = &V::stun_server_addr;
    static constexpr auto username = &V::stun_username, password = &V::stun_password;
};
template <>
struct From<oam_stun_view> {
    using V = oam_stun_view;
    static constexpr auto enable = &V::stun_enable;
    static constexpr auto server_port = &V::server_port;
    static constexpr auto server_addr = &V::server_addr;
    static constexpr auto username = &V::username, password = &V::password;
};
template <>
struct From<omci_mqtt_view> {
    using V = omci_mqtt_view;
    static constexpr auto enable = &V::enable;
    static constexpr auto server_addr = &V::address, project_id = &V::id;
    static constexpr auto username = &V::username, password = &V::password;
};
template <>
struct From<oam_mqtt_view> {
    using V = oam_mqtt_view;
    static constexpr auto enable = &V::enable;
    static constexpr auto server_addr = &V::server_addr, project_id = &V::project_id;
    static constexpr auto username = &V::username, password = &V::password;
};

template <class C, std::size_t N>
void take(char *dst, std::size_t dst_size, const C (&src)[N])
{
    router_take_text(dst, dst_size, src, N);
}

// The TR-069 writer leaves an option alone when its text is empty, so an
// empty provisioned text must keep the router's value here too: otherwise the
// copy differs from what the router can ever hold, and every repetition of
// the same provisioning commits and reloads the client again.
template <class C, std::size_t N>
void take_tr069_text(char *dst, std::size_t dst_size, const C (&src)[N])
{
    if (src[0] == 0) return;
    take(dst, dst_size, src);
}

template <class View>
void translate(const View &v, lldp_tr069_config *rec)
{
    using F = From<View>;
    rec->cwmp_enable = flag(v.*F::cwmp_enable);
    rec->inform_enable = flag(v.*F::inform_enable);
    rec->inform_interval = v.*F::inform_interval;
    rec->certificate_enable = flag(v.*F::certificate_enable);
    take_tr069_text(rec->project_id, sizeof rec->project_id, v.*F::project_id);
    take_tr069_text(rec->acs_url, sizeof rec->acs_url, v.*F::acs_url);
    take_tr069_text(rec->acs_username, sizeof rec->acs_username, v.*F::acs_username);
    take_tr069_text(rec->acs_password, sizeof rec->acs_password, v.*F::acs_password);
    take_tr069_text(rec->conn_req_username, sizeof rec->conn_req_username, v.*F::conn_req_username);
    take_tr069_text(rec->conn_req_password, sizeof rec->conn_req_password, v.*F::conn_req_password);
    if constexpr (F::has_port) rec->conn_req_port = v.*F::port;
}

template <class View>
void translate(const View &v, lldp_stun_config *rec)
{
    using F = From<View>;
    rec->stun_enable = flag(v.*F::enable);
    take(rec->server_addr, sizeof rec->server_addr, v.*F::server_addr);
    rec->server_port = v.*F::server_port;
    take(rec->username, sizeof rec->username, v.*F::username);
    take(rec->password, sizeof rec->password, v.*F::password);
}

template <class View>
void translate(const View &v, lldp_mqtt_config *rec)
{
    using F = From<View>;
    rec->enable = flag(v.*F::enable);
    take(rec->server_addr, sizeof rec->server_addr, v.*F::server_addr);
    take(rec->username, sizeof rec->username, v.*F::username);
    take(rec->password, sizeof rec->password, v.*F::password);
    take(rec->project_id, sizeof rec->project_id, v.*F::project_id);
}

template <class View, class Record>
void translate_view(const View *v, Record *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(*v, rec);
}

}  // namespace

void router_omci_mib_to_lldp_tr069_config(const omci_tr069_view *v, lldp_tr069_config *rec) { translate_view(v, rec); }
void router_oam_mib_to_lldp_tr069_config(const oam_tr069_view *v, lldp_tr069_config *rec) { translate_view(v, rec); }
void router_omci_mib_to_lldp_stun_config(const omci_stun_view *v, lldp_stun_config *rec) { translate_view(v, rec); }
void router_oam_mib_to_lldp_stun_config(const oam_stun_view *v, lldp_stun_config *rec) { translate_view(v, rec); }
void router_omci_mib_to_lldp_mqtt_config(const omci_mqtt_view *v, lldp_mqtt_config *rec) { translate_view(v, rec); }
void router_oam_mib_to_lldp_mqtt_config(const oam_mqtt_view *v, lldp_mqtt_config *rec) { translate_view(v, rec); }
