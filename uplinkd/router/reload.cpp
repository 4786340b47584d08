// The record of service reloads owed after a commit, and the reloads.
#include "uplinkd/router/reload.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/fixed_text.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/router/cfg_run.h"

namespace {

// The record's words, the kinds' names in the status file.
constexpr const char *kNames[ROUTER_RELOAD_KINDS] = {"wifi-2.4g", "wifi-5g", "tr069", "stun", "mqtt"};

// Only the apply pass and the start-up (both on the main thread) touch it.
char g_file[128] = "";
unsigned g_due = 0;  // a bit per kind

void save()
{
    if (g_file[0] == '\0') return;
    if (g_due == 0) {
        (void)unlink(g_file);
        return;
    }
    char text[64];  // every name once
    std::size_t len = 0;
    for (unsigned k = 0; k < ROUTER_RELOAD_KINDS; ++k) {
        if (!(g_due & (1u << k))) continue;
        const std::size_t n = std::strlen(kNames[k]);
        std::memcpy(text + len, kNames[k], n);
        len += n;
        text[len++] = '\n';
    }
    if (!platform::write_file_atomic(g_file, std::string_view(text, len), 0600))
        agent_log(LOG_ERR, "could not record the due reloads in %s", g_file);
}

// Kind names from the record; anything else in it is ignored.
unsigned load()
{
    unsigned due = 0;
    if (g_file[0] == '\0') return 0;
    FILE *f = std::fopen(g_file, "r");
    if (f == nullptr) return 0;
    char line[32];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        for (unsigned k = 0; k < ROUTER_RELOAD_KINDS; ++k)
            if (std::strcmp(line, kNames[k]) == 0) due |= 1u << k;
    }
    std::fclose(f);
    return due;
}

}  // namespace

void router_reload_set_file(const char *path)
{
    platform::fixed_copy(g_file, path);
    g_due = 0;
}

void router_reload_due(router_reload_kind kind)
{
    if (kind >= ROUTER_RELOAD_KINDS) return;
    g_due |= 1u << kind;
    save();
}

void router_reload(router_reload_kind kind)
{
    using router_cfg::run_cmd;
    if (kind >= ROUTER_RELOAD_KINDS) return;
    if (g_due & (1u << kind)) {
        g_due &= ~(1u << kind);
        save();
    }
    switch (kind) {
    case ROUTER_RELOAD_WIFI24:
    case ROUTER_RELOAD_WIFI5:
        if (run_cmd({"wifi", "reload"}) != 0) run_cmd({"/sbin/wifi", "reload"});
        break;
    case ROUTER_RELOAD_TR069: run_cmd({"/etc/init.d/easycwmpd", "reload"}); break;
    case ROUTER_RELOAD_STUN: run_cmd({"/etc/init.d/stun-client", "reload"}); break;
    case ROUTER_RELOAD_MQTT: run_cmd({"/etc/init.d/mqtt_kpsm", "reload"}); break;
    default: break;
    }
}

int router_reload_replay()
{
    g_due = load();
    int run = 0;
    for (unsigned k = 0; k < ROUTER_RELOAD_KINDS; ++k) {
        if (!(g_due & (1u << k))) continue;
        const auto kind = static_cast<router_reload_kind>(k);
        agent_log(LOG_NOTICE, "reload of %s committed before a restart: running it now", kNames[k]);
        router_reload(kind);
        ++run;
    }
    g_due = 0;
    save();
    return run;
}
