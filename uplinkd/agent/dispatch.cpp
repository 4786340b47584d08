#include "uplinkd/agent/dispatch.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/fixed_text.h"

#include "uplinkd/agent/status_file.h"
#include "uplinkd/agent/status_reply.h"
#include "uplinkd/lldp/lldp_build.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/oam/oam_api.h"
#include "uplinkd/oam/oam_entity.h"
#include "uplinkd/oam/oam_mib_build.h"
#include "uplinkd/omci/omci_api.h"
#include "uplinkd/omci/omci_entity.h"
#include "uplinkd/omci/omci_mib_build.h"
#include "uplinkd/port/device_api.h"
#include "uplinkd/router/cfg.h"
#include "uplinkd/router/convert.h"

uint64_t g_omci_apply_deadline_ms = 0;
uint64_t g_oam_apply_deadline_ms = 0;

namespace {

// A delivery that arrives while no time has ever been read cannot be given a
// deadline; the first poll with a clock sets it.
constexpr uint64_t DEADLINE_UNTIMED = UINT64_MAX;

// Guards both stores, both deadlines and the clock fallback. Held by a
// delivery while it decodes and by a pass while it builds its views, never
// while the router is read or written.
std::mutex g_lock;
uint64_t g_last_good_ms = 0;

// Called with g_lock held.
uint64_t clock_now()
{
    uint64_t now = lldp_dev_now_ms();
    if (now != 0) g_last_good_ms = now;
    return g_last_good_ms;
}

uint64_t next_deadline(uint64_t now) { return now != 0 ? now + AGENT_APPLY_DELAY_MS : DEADLINE_UNTIMED; }

// ---- apply passes ----

struct Records {
    lldp_wan_config wan, wan_copy;
    lldp_wlan_config w24, w24_copy, w5, w5_copy;
    lldp_tr069_config tr069, tr069_copy;
    lldp_stun_config stun, stun_copy;
    lldp_mqtt_config mqtt, mqtt_copy;
};

struct OmciViews {
    omci_wan_view wan;
    omci_wlan_view wlan;
    omci_tr069_view tr069;
    omci_stun_view stun;
    omci_mqtt_view mqtt;
};

struct OamViews {
    oam_wan_view wan;
    oam_wlan_view wlan;
    oam_tr069_view tr069;
    oam_stun_view stun;
    oam_mqtt_view mqtt;
};

struct Present {
    bool wan, wlan, tr069, stun, mqtt;
};

template <typename Views>
struct WorkBlock {
    Views views;
    Records rec;
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

template <typename Views>
using BlockPtr = std::unique_ptr<WorkBlock<Views>, FreeDeleter>;

template <typename Views>
BlockPtr<Views> alloc_block()
{
    return BlockPtr<Views>(static_cast<WorkBlock<Views> *>(std::calloc(1, sizeof(WorkBlock<Views>))));
}

Present build_views(OmciViews &v)
{
    Present p{};
    p.wan = omci_build_wan_config(&v.wan) == 1;
    uint8_t count = 0;
    p.wlan = omci_build_wlan_config_zelk(&v.wlan, &count) == 0 && count != 0;
    p.tr069 = omci_build_tr069_config_zelk(&v.tr069) == 1;
    p.stun = omci_build_stun_config_zelk(&v.stun) == 1;
    p.mqtt = omci_build_mqtt_config_zelk(&v.mqtt) == 1;
    omci_all_data_cleanup();
    return p;
}

Present build_views(OamViews &v)
{
    Present p{};
    p.wan = oam_build_wan_config_zelk(&v.wan) == 1;
    p.wlan = oam_build_wlan_config_zelk(&v.wlan) == 1;
    p.tr069 = oam_build_tr069_config_zelk(&v.tr069) == 1;
    p.stun = oam_build_stun_config_zelk(&v.stun) == 1;
    p.mqtt = oam_build_mqtt_config_zelk(&v.mqtt) == 1;
    oam_all_data_cleanup();
    return p;
}

void translate_wan(const OmciViews &v, lldp_wan_config *r) { router_omci_mib_to_lldp_wan_config(&v.wan, r); }
void translate_wan(const OamViews &v, lldp_wan_config *r) { router_oam_mib_to_lldp_wan_config(&v.wan, r); }
void translate_wlan(const OmciViews &v, lldp_wlan_config *a, lldp_wlan_config *b)
{
    router_omci_mib_to_lldp_wlan_config(&v.wlan, a, b);
}
void translate_wlan(const OamViews &v, lldp_wlan_config *a, lldp_wlan_config *b)
{
    router_oam_mib_to_lldp_wlan_config(&v.wlan, a, b);
}
void translate_tr069(const OmciViews &v, lldp_tr069_config *r) { router_omci_mib_to_lldp_tr069_config(&v.tr069, r); }
void translate_tr069(const OamViews &v, lldp_tr069_config *r) { router_oam_mib_to_lldp_tr069_config(&v.tr069, r); }
void translate_stun(const OmciViews &v, lldp_stun_config *r) { router_omci_mib_to_lldp_stun_config(&v.stun, r); }
void translate_stun(const OamViews &v, lldp_stun_config *r) { router_oam_mib_to_lldp_stun_config(&v.stun, r); }
void translate_mqtt(const OmciViews &v, lldp_mqtt_config *r) { router_omci_mib_to_lldp_mqtt_config(&v.mqtt, r); }
void translate_mqtt(const OamViews &v, lldp_mqtt_config *r) { router_oam_mib_to_lldp_mqtt_config(&v.mqtt, r); }

// What a kind came to: `differs` and `write` run only once the record was read.
template <typename Write>
uint8_t outcome(bool present, bool read, bool differs, Write write)
{
    if (!present) return AGENT_PASS_NO_DATA;
    if (!read) return AGENT_PASS_UNREADABLE;
    if (!differs) return AGENT_PASS_UNCHANGED;
    const unsigned failed = ow_failed_commands();
    const int rc = write();
    return rc == 0 && ow_failed_commands() == failed ? AGENT_PASS_WRITTEN : AGENT_PASS_FAILED;
}

// Reads, translates, compares and writes each kind the views hold. Runs
// without the lock: service reloads take seconds.
template <typename Views>
void apply_block(WorkBlock<Views> &b, const Present &p, agent_pass_report &out)
{
    Records &r = b.rec;
    uint8_t *o = out.outcome;
    // The writer keeps what it does not manage from the connection as read.
    std::string printed;
    bool read = p.wan && ow_wan_config_read(&r.wan, &printed) == 0;
    if (read) {
        r.wan_copy = r.wan;
        translate_wan(b.views, &r.wan_copy);
    }
    o[AGENT_KIND_WAN] = outcome(p.wan, read, read && router_wan_config_status_diff(&r.wan_copy, &r.wan),
                                [&] { return ow_wan_config_write(&r.wan_copy, printed); });

    read = p.wlan && router_24g_config_status_get(&r.w24) == 0 && router_5g_config_status_get(&r.w5) == 0;
    if (read) {
        r.w24_copy = r.w24;
        r.w5_copy = r.w5;
        translate_wlan(b.views, &r.w24_copy, &r.w5_copy);
    }
    o[AGENT_KIND_WIFI24] = outcome(p.wlan, read, read && router_wlan_config_status_diff(&r.w24_copy, &r.w24),
                                   [&] { return router_wlan_config_status_set(&r.w24_copy); });
    o[AGENT_KIND_WIFI5] = outcome(p.wlan, read, read && router_wlan_config_status_diff(&r.w5_copy, &r.w5),
                                  [&] { return router_wlan_config_status_set(&r.w5_copy); });

    read = p.tr069 && router_tr069_config_status_get(&r.tr069) == 0;
    if (read) {
        r.tr069_copy = r.tr069;
        translate_tr069(b.views, &r.tr069_copy);
    }
    o[AGENT_KIND_TR069] = outcome(p.tr069, read, read && router_tr069_config_status_diff(&r.tr069_copy, &r.tr069),
                                  [&] { return router_tr069_config_status_set(&r.tr069_copy); });

    read = p.stun && router_stun_config_status_get(&r.stun) == 0;
    if (read) {
        r.stun_copy = r.stun;
        translate_stun(b.views, &r.stun_copy);
    }
    o[AGENT_KIND_STUN] = outcome(p.stun, read, read && router_stun_config_status_diff(&r.stun_copy, &r.stun),
                                 [&] { return router_stun_config_status_set(&r.stun_copy); });

    read = p.mqtt && router_mqtt_config_status_get(&r.mqtt) == 0;
    if (read) {
        r.mqtt_copy = r.mqtt;
        translate_mqtt(b.views, &r.mqtt_copy);
    }
    o[AGENT_KIND_MQTT] = outcome(p.mqtt, read, read && router_mqtt_config_status_diff(&r.mqtt_copy, &r.mqtt),
                                 [&] { return router_mqtt_config_status_set(&r.mqtt_copy); });
    router_commit_owed();
}

void cleanup_store(OmciViews *) { omci_all_data_cleanup(); }
void cleanup_store(OamViews *) { oam_all_data_cleanup(); }
unsigned refused(OmciViews *) { return omci_entity_refused(); }
unsigned refused(OamViews *) { return oam_entity_refused(); }
int source_of(OmciViews *) { return AGENT_SOURCE_OMCI; }
int source_of(OamViews *) { return AGENT_SOURCE_OAM; }

template <typename Views>
void run_pass(uint64_t *deadline)
{
    constexpr Views *tag = nullptr;
    BlockPtr<Views> block;
    Present present{};
    agent_pass_report report{};
    int source_oam = 0;
    uint64_t now = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        now = clock_now();
        if (*deadline == DEADLINE_UNTIMED && now != 0) {
            *deadline = next_deadline(now);
            agent_status_deadline(source_of(tag), *deadline);
        }
        if (*deadline == 0 || now == 0 || now < *deadline) return;
        *deadline = 0;
        agent_status_deadline(source_of(tag), 0);
        report.refused = refused(tag);
        block = alloc_block<Views>();
        if (!block) {
            cleanup_store(tag);
            report.no_memory = true;
        } else {
            present = build_views(block->views);
            source_oam = g_status_oam.load();
        }
    }
    if (block) {
        router_wifi_rekey_pin(source_oam);
        apply_block(*block, present, report);
        router_wifi_rekey_pin(-1);
    }
    agent_status_pass(source_of(tag), now, report);
}

}  // namespace

// ---- dispatcher ----

int agent_cfg_update(void *, int subtype, const uint8_t *data, int len)
{
    if (subtype == LLDP_SUB_OMCI || subtype == LLDP_SUB_OAM) {
        std::size_t size = len > 0 ? static_cast<std::size_t>(len) : 0;
        std::lock_guard<std::mutex> hold(g_lock);
        uint64_t deadline = next_deadline(clock_now());
        if (subtype == LLDP_SUB_OMCI) {
            g_status_oam = 0;
            const unsigned before = omci_entity_refused();
            if (data != nullptr && size != 0) omci_data_handle(data, size);
            if (const unsigned now = omci_entity_refused(); now != before)
                agent_status_refused(AGENT_SOURCE_OMCI, OMCI_ENTITY_MAX, now - before, now);
            g_omci_apply_deadline_ms = deadline;
            agent_status_deadline(AGENT_SOURCE_OMCI, deadline);
        } else {
            g_status_oam = 1;
            const unsigned before = oam_entity_refused();
            if (data != nullptr && size != 0) oam_data_handle(data, size);
            if (const unsigned now = oam_entity_refused(); now != before)
                agent_status_refused(AGENT_SOURCE_OAM, OAM_STORE_MAX_ENTITIES, now - before, now);
            g_oam_apply_deadline_ms = deadline;
            agent_status_deadline(AGENT_SOURCE_OAM, deadline);
        }
        return 0;
    }
    if (subtype == LLDP_SUB_STATUS_REQ) {
        char port[sizeof lldp_sm_get_ctx()->session_ifname];
        platform::fixed_copy(port, platform::fixed_view(lldp_sm_get_ctx()->session_ifname));
        if (port[0] == '\0') return 0;
        agent_wan_status_reply(port);
        agent_wifi_status_reply(port);
        agent_tr069_status_reply(port);
        agent_stun_status_reply(port);
        agent_mqtt_status_reply(port);
    }
    return 0;
}

void agent_init()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        omci_init();
        oam_init();
        g_omci_apply_deadline_ms = 0;
        g_oam_apply_deadline_ms = 0;
    }
    agent_status_start();
    lldp_sm_ctx *ctx = lldp_sm_get_ctx();
    lldp_sm_register_event_hook(ctx, agent_status_session_event, nullptr);
    lldp_sm_register_auth_hook(ctx, router_auth, nullptr);
    lldp_sm_register_cfg_update_hook(ctx, agent_cfg_update, nullptr);
    agent_status_flush();
}

void agent_poll()
{
    run_pass<OmciViews>(&g_omci_apply_deadline_ms);
    run_pass<OamViews>(&g_oam_apply_deadline_ms);
    agent_status_flush();
}

void agent_shutdown()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        agent_status_stop(g_omci_apply_deadline_ms != 0, g_oam_apply_deadline_ms != 0);
        g_omci_apply_deadline_ms = 0;
        g_oam_apply_deadline_ms = 0;
        omci_all_data_cleanup();
        oam_all_data_cleanup();
    }
    agent_status_flush();
}
