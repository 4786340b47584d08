// Translation of the TR-069, STUN and MQTT views onto their records. OMCI
// and OAM name the same settings differently; each source's view is read
// into one common form and translated once.
#include <cstddef>
#include <cstdint>

#include "uplinkd/router/convert.h"
#include "uplinkd/router/convert_util.h"

using router_convert::flag;

namespace {

// A text field of a view: where it is and how many bytes it has.
struct Text {
    const void *data;
    std::size_t size;
};
template <class C, std::size_t N>
Text text(const C (&field)[N])
{
    return {field, N};
}

struct Tr069 {
    unsigned cwmp_enable, inform_enable, certificate_enable;
    uint32_t inform_interval;
    Text project_id, acs_url, acs_username, acs_password, conn_req_username, conn_req_password;
    bool has_port;  // only OMCI carries the connection-request port
    uint16_t port;
};

struct Stun {
    unsigned enable;
    Text server_addr;
    uint16_t server_port;
    Text username, password;
};

struct Mqtt {
    unsigned enable;
    Text server_addr, username, password, project_id;
};

// The TR-069 writer leaves an option alone when its text is empty, so an
// empty provisioned text must keep the router's value here too: otherwise the
// copy differs from what the router can ever hold, and every repetition of
// the same provisioning commits and reloads the client again.
void take_tr069_text(char *dst, std::size_t dst_size, Text t)
{
    if (t.size != 0 && static_cast<const uint8_t *>(t.data)[0] == 0) return;
    router_take_text(dst, dst_size, t.data, t.size);
}

void take(char *dst, std::size_t dst_size, Text t) { router_take_text(dst, dst_size, t.data, t.size); }

void translate(const Tr069 &v, lldp_tr069_config *rec)
{
    rec->cwmp_enable = flag(v.cwmp_enable);
    rec->inform_enable = flag(v.inform_enable);
    rec->inform_interval = v.inform_interval;
    rec->certificate_enable = flag(v.certificate_enable);
    take_tr069_text(rec->project_id, sizeof rec->project_id, v.project_id);
    take_tr069_text(rec->acs_url, sizeof rec->acs_url, v.acs_url);
    take_tr069_text(rec->acs_username, sizeof rec->acs_username, v.acs_username);
    take_tr069_text(rec->acs_password, sizeof rec->acs_password, v.acs_password);
    take_tr069_text(rec->conn_req_username, sizeof rec->conn_req_username, v.conn_req_username);
    take_tr069_text(rec->conn_req_password, sizeof rec->conn_req_password, v.conn_req_password);
    if (v.has_port) rec->conn_req_port = v.port;
}

void translate(const Stun &v, lldp_stun_config *rec)
{
    rec->stun_enable = flag(v.enable);
    take(rec->server_addr, sizeof rec->server_addr, v.server_addr);
    rec->server_port = v.server_port;
    take(rec->username, sizeof rec->username, v.username);
    take(rec->password, sizeof rec->password, v.password);
}

void translate(const Mqtt &v, lldp_mqtt_config *rec)
{
    rec->enable = flag(v.enable);
    take(rec->server_addr, sizeof rec->server_addr, v.server_addr);
    take(rec->username, sizeof rec->username, v.username);
    take(rec->password, sizeof rec->password, v.password);
    take(rec->project_id, sizeof rec->project_id, v.project_id);
}

}  // namespace

void router_omci_mib_to_lldp_tr069_config(const omci_tr069_view *v, lldp_tr069_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Tr069{v->tr069_ind, v->inform_enable, v->certificate_enable, v->inform_interval, text(v->id),
                    text(v->acs_server_url), text(v->acs_username), text(v->acs_password), text(v->conn_req_username),
                    text(v->conn_req_password), true, v->middleware_port},
              rec);
}

void router_oam_mib_to_lldp_tr069_config(const oam_tr069_view *v, lldp_tr069_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Tr069{v->cwmp_enable, v->inform_enable, v->certificate_enable, v->inform_interval, text(v->project_id),
                    text(v->acs_url), text(v->acs_username), text(v->acs_password), text(v->conn_req_username),
                    text(v->conn_req_password), false, 0},
              rec);
}

void router_omci_mib_to_lldp_stun_config(const omci_stun_view *v, lldp_stun_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Stun{v->stun_status, text(v->stun_server_addr), v->stun_server_port, text(v->stun_username),
                   text(v->stun_password)},
              rec);
}

void router_oam_mib_to_lldp_stun_config(const oam_stun_view *v, lldp_stun_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Stun{v->stun_enable, text(v->server_addr), v->server_port, text(v->username), text(v->password)}, rec);
}

void router_omci_mib_to_lldp_mqtt_config(const omci_mqtt_view *v, lldp_mqtt_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Mqtt{v->enable, text(v->address), text(v->username), text(v->password), text(v->id)}, rec);
}

void router_oam_mib_to_lldp_mqtt_config(const oam_mqtt_view *v, lldp_mqtt_config *rec)
{
    if (v == nullptr || rec == nullptr) return;
    translate(Mqtt{v->enable, text(v->server_addr), text(v->username), text(v->password), text(v->project_id)}, rec);
}
