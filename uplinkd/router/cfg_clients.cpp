// The TR-069, STUN and MQTT clients: read from and written to their UCI
// packages, each service reloaded after a change.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uplinkd/router/cfg.h"
#include "uplinkd/router/cfg_run.h"
#include "uplinkd/router/reload.h"

using namespace router_cfg;

namespace {

// The TR-069 writer set the project id in the cloud agent's package; one
// commit of that package per pass takes it along.
bool g_mqtt_commit_owed = false;

}  // namespace

void router_commit_owed()
{
    if (!g_mqtt_commit_owed) return;
    g_mqtt_commit_owed = false;
    uci_commit("mqtt_kpsm");
}

int router_tr069_config_status_get(lldp_tr069_config *rec)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    char buf[256];
    if (uci_read("easycwmp", "@acs[0]", "enablecwmp", buf)) rec->cwmp_enable = flag_text(buf);
    if (uci_read("easycwmp", "@acs[0]", "periodic_enable", buf)) rec->inform_enable = flag_text(buf);
    if (uci_read("easycwmp", "@acs[0]", "periodic_interval", buf))
        rec->inform_interval = static_cast<uint32_t>(to_ulong(buf));
    if (uci_read("easycwmp", "@acs[0]", "certificate_enable", buf)) rec->certificate_enable = flag_text(buf);
    (void)uci_read("easycwmp", "@acs[0]", "url", rec->acs_url);
    (void)uci_read("easycwmp", "@acs[0]", "username", rec->acs_username);
    (void)uci_read("easycwmp", "@acs[0]", "password", rec->acs_password);
    (void)uci_read("easycwmp", "@local[0]", "username", rec->conn_req_username);
    (void)uci_read("easycwmp", "@local[0]", "password", rec->conn_req_password);
    // The project id belongs to the cloud agent's configuration.
    (void)uci_read("mqtt_kpsm", "mqtt_kpsm", "project_id", rec->project_id);
    return 0;
}

int router_tr069_config_status_set(const lldp_tr069_config *rec)
{
    if (rec == nullptr) return -1;
    uci_set_u("easycwmp", "@acs[0]", "enablecwmp", rec->cwmp_enable);
    uci_set_u("easycwmp", "@acs[0]", "periodic_enable", rec->inform_enable);
    uci_set_u("easycwmp", "@acs[0]", "periodic_interval", rec->inform_interval);
    uci_set_u("easycwmp", "@acs[0]", "certificate_enable", rec->certificate_enable);
    // An empty text means the ONT provided none: keep the router's.
    struct {
        const char *section, *option;
        std::string_view value;
    } const texts[] = {
        {"@acs[0]", "url", fixed_view(rec->acs_url)},
        {"@acs[0]", "username", fixed_view(rec->acs_username)},
        {"@acs[0]", "password", fixed_view(rec->acs_password)},
        {"@local[0]", "username", fixed_view(rec->conn_req_username)},
        {"@local[0]", "password", fixed_view(rec->conn_req_password)},
    };
    for (const auto &t : texts)
        if (!t.value.empty()) uci_set("easycwmp", t.section, t.option, t.value);
    const std::string_view project = fixed_view(rec->project_id);
    if (!project.empty()) uci_set("mqtt_kpsm", "mqtt_kpsm", "project_id", project);

    router_reload_due(ROUTER_RELOAD_TR069);
    uci_commit("easycwmp");
    // Without a commit the project id would not survive a reboot; the MQTT
    // writer's commit takes it along, else the pass's end (router_commit_owed).
    if (!project.empty()) g_mqtt_commit_owed = true;
    router_reload(ROUTER_RELOAD_TR069);
    return 0;
}

int router_stun_config_status_get(lldp_stun_config *rec)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    char buf[256];
    if (uci_read("stun", "@stun[0]", "stun_enable", buf)) rec->stun_enable = flag_text(buf);
    (void)uci_read("stun", "@stun[0]", "serveraddress", rec->server_addr);
    if (uci_read("stun", "@stun[0]", "serverport", buf))
        rec->server_port = static_cast<uint16_t>(to_ulong(buf) & 0xFFFF);
    (void)uci_read("stun", "@stun[0]", "username", rec->username);
    (void)uci_read("stun", "@stun[0]", "password", rec->password);
    return 0;
}

int router_stun_config_status_set(const lldp_stun_config *rec)
{
    if (rec == nullptr) return -1;
    uci_set_u("stun", "@stun[0]", "stun_enable", rec->stun_enable);
    uci_set("stun", "@stun[0]", "serveraddress", fixed_view(rec->server_addr));
    uci_set_u("stun", "@stun[0]", "serverport", rec->server_port);
    uci_set("stun", "@stun[0]", "username", fixed_view(rec->username));
    uci_set("stun", "@stun[0]", "password", fixed_view(rec->password));
    router_reload_due(ROUTER_RELOAD_STUN);
    uci_commit("stun");
    router_reload(ROUTER_RELOAD_STUN);
    return 0;
}

int ow_mqtt_config_read(lldp_mqtt_config *rec, const char *status_path)
{
    if (rec == nullptr) return -1;
    std::memset(rec, 0, sizeof *rec);
    if (status_path != nullptr) {
        if (FILE *f = std::fopen(status_path, "r")) {
            char line[8] = {};
            if (std::fgets(line, sizeof line, f) != nullptr) rec->connect_status = line[0] == '1';
            std::fclose(f);
        }
    }
    char buf[256];
    if (uci_read("mqtt_kpsm", "mqtt_kpsm", "enable", buf)) rec->enable = flag_text(buf);
    (void)uci_read("mqtt_kpsm", "mqtt_kpsm", "addr", rec->server_addr);
    (void)uci_read("mqtt_kpsm", "mqtt_kpsm", "username", rec->username);
    (void)uci_read("mqtt_kpsm", "mqtt_kpsm", "password", rec->password);
    (void)uci_read("mqtt_kpsm", "mqtt_kpsm", "project_id", rec->project_id);
    return 0;
}

int router_mqtt_config_status_get(lldp_mqtt_config *rec)
{
    return ow_mqtt_config_read(rec, "/tmp/kpsm_connect_status");
}

int router_mqtt_config_status_set(const lldp_mqtt_config *rec)
{
    if (rec == nullptr) return -1;
    uci_set_u("mqtt_kpsm", "mqtt_kpsm", "enable", rec->enable);
    uci_set("mqtt_kpsm", "mqtt_kpsm", "addr", fixed_view(rec->server_addr));
    uci_set("mqtt_kpsm", "mqtt_kpsm", "username", fixed_view(rec->username));
    uci_set("mqtt_kpsm", "mqtt_kpsm", "password", fixed_view(rec->password));
    uci_set("mqtt_kpsm", "mqtt_kpsm", "project_id", fixed_view(rec->project_id));
    router_reload_due(ROUTER_RELOAD_MQTT);
    uci_commit("mqtt_kpsm");
    g_mqtt_commit_owed = false;
    router_reload(ROUTER_RELOAD_MQTT);
    return 0;
}
