// Translation of the TR-069, STUN and MQTT views onto their records. OMCI
// and OAM name the same settings differently: one table per kind says where
// each source keeps each setting, and one translation per kind reads them.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using router_convert::flag;

namespace {

// Where each source keeps each setting, as pointers to its view's members:
// OMCI's first, then OAM's. A translation takes the one of its view's source.
template <class View>
inline constexpr std::size_t kSource = std::is_same_v<View, omci_tr069_view> || std::is_same_v<View, omci_stun_view> ||
                                               std::is_same_v<View, omci_mqtt_view>
                                           ? 0
                                           : 1;

struct Tr069 {
    using Omci = omci_tr069_view;
    using Oam = oam_tr069_view;
    static constexpr auto cwmp_enable = std::make_pair(&Omci::tr069_ind, &Oam::cwmp_enable);
    static constexpr auto inform_enable = std::make_pair(&Omci::inform_enable, &Oam::inform_enable);
    static constexpr auto inform_interval = std::make_pair(&Omci::inform_interval, &Oam::inform_interval);
    static constexpr auto certificate_enable = std::make_pair(&Omci::certificate_enable, &Oam::certificate_enable);
    static constexpr auto project_id = std::make_pair(&Omci::id, &Oam::project_id);
    static constexpr auto acs_url = std::make_pair(&Omci::acs_server_url, &Oam::acs_url);
    static constexpr auto acs_username = std::make_pair(&Omci::acs_username, &Oam::acs_username);
    static constexpr auto acs_password = std::make_pair(&Omci::acs_password, &Oam::acs_password);
    static constexpr auto conn_req_username = std::make_pair(&Omci::conn_req_username, &Oam::conn_req_username);
    static constexpr auto conn_req_password = std::make_pair(&Omci::conn_req_password, &Oam::conn_req_password);
};

struct Stun {
    using Omci = omci_stun_view;
    using Oam = oam_stun_view;
    static constexpr auto enable = std::make_pair(&Omci::stun_status, &Oam::stun_enable);
    static constexpr auto server_addr = std::make_pair(&Omci::stun_server_addr, &Oam::server_addr);
    static constexpr auto server_port = std::make_pair(&Omci::stun_server_port, &Oam::server_port);
    static constexpr auto username = std::make_pair(&Omci::stun_username, &Oam::username);
    static constexpr auto password = std::make_pair(&Omci::stun_password, &Oam::password);
};

struct Mqtt {
    using Omci = omci_mqtt_view;
    using Oam = oam_mqtt_view;
    static constexpr auto enable = std::make_pair(&Omci::enable, &Oam::enable);
    static constexpr auto server_addr = std::make_pair(&Omci::address, &Oam::server_addr);
    static constexpr auto username = std::make_pair(&Omci::username, &Oam::username);
    static constexpr auto password = std::make_pair(&Omci::password, &Oam::password);
    static constexpr auto project_id = std::make_pair(&Omci::id, &Oam::project_id);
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
    constexpr std::size_t S = kSource<View>;
    using F = Tr069;
    rec->cwmp_enable = flag(v.*std::get<S>(F::cwmp_enable));
    rec->inform_enable = flag(v.*std::get<S>(F::inform_enable));
    rec->inform_interval = v.*std::get<S>(F::inform_interval);
    rec->certificate_enable = flag(v.*std::get<S>(F::certificate_enable));
    take_tr069_text(rec->project_id, sizeof rec->project_id, v.*std::get<S>(F::project_id));
    take_tr069_text(rec->acs_url, sizeof rec->acs_url, v.*std::get<S>(F::acs_url));
    take_tr069_text(rec->acs_username, sizeof rec->acs_username, v.*std::get<S>(F::acs_username));
    take_tr069_text(rec->acs_password, sizeof rec->acs_password, v.*std::get<S>(F::acs_password));
    take_tr069_text(rec->conn_req_username, sizeof rec->conn_req_username, v.*std::get<S>(F::conn_req_username));
    take_tr069_text(rec->conn_req_password, sizeof rec->conn_req_password, v.*std::get<S>(F::conn_req_password));
    if constexpr (S == 0) rec->conn_req_port = v.middleware_port;  // only OMCI carries the port
}

template <class View>
void translate(const View &v, lldp_stun_config *rec)
{
    constexpr std::size_t S = kSource<View>;
    using F = Stun;
    rec->stun_enable = flag(v.*std::get<S>(F::enable));
    take(rec->server_addr, sizeof rec->server_addr, v.*std::get<S>(F::server_addr));
    rec->server_port = v.*std::get<S>(F::server_port);
    take(rec->username, sizeof rec->username, v.*std::get<S>(F::username));
    take(rec->password, sizeof rec->password, v.*std::get<S>(F::password));
}

template <class View>
void translate(const View &v, lldp_mqtt_config *rec)
{
    constexpr std::size_t S = kSource<View>;
    using F = Mqtt;
    rec->enable = flag(v.*std::get<S>(F::enable));
    take(rec->server_addr, sizeof rec->server_addr, v.*std::get<S>(F::server_addr));
    take(rec->username, sizeof rec->username, v.*std::get<S>(F::username));
    take(rec->password, sizeof rec->password, v.*std::get<S>(F::password));
    take(rec->project_id, sizeof rec->project_id, v.*std::get<S>(F::project_id));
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
