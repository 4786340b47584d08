// glowctl's bus objects: the dimming engine's and night mode's methods, and
// the thread that offers them.
#include "glowctl/brightness.h"
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/sys.h"
#include "glowctl/ubus_service.h"

namespace {

enum { ARG_ON_NS, ARG_OFF_NS, ARG_LEVEL };
const bus_arg_policy kDimPolicy[] = {
    {"on_ns", BUS_ARG_INT32},
    {"off_ns", BUS_ARG_INT32},
    {"level", BUS_ARG_INT32},
};

enum { ARG_START, ARG_END, ARG_ENABLED, ARG_SCHEDULE };
const bus_arg_policy kNightPolicy[] = {
    {"start", BUS_ARG_STRING},
    {"end", BUS_ARG_STRING},
    {"enabled", BUS_ARG_INT32},
    {"schedule", BUS_ARG_INT32},
};

int m_set_dim(const bus_arg *a, bus_reply *)
{
    if (!a) return set_dim(nullptr);
    dim_args d{a[ARG_ON_NS].present != 0, a[ARG_OFF_NS].present != 0,
               a[ARG_LEVEL].present != 0, a[ARG_ON_NS].i,
               a[ARG_OFF_NS].i,           a[ARG_LEVEL].i};
    return set_dim(&d);
}

int m_get_dim(const bus_arg *, bus_reply *r)
{
    dim_snapshot s{};
    get_dim(&s);
    int rc = bus_reply_int(r, "on_ns", s.on_ns) | bus_reply_int(r, "off_ns", s.off_ns) |
             bus_reply_int(r, "running_leds", s.running) |
             (s.level < 0 ? bus_reply_string(r, "level", "custom") : bus_reply_int(r, "level", s.level)) |
             bus_reply_string(r, "mode", brightness_mode_name(s.mode));
    return rc == 0 ? BUS_STATUS_OK : BUS_STATUS_UNKNOWN_ERROR;
}

int m_set_night_mode(const bus_arg *a, bus_reply *)
{
    if (!a) return set_night_mode(nullptr);
    night_args n{a[ARG_START].present ? a[ARG_START].s : nullptr,
                 a[ARG_END].present ? a[ARG_END].s : nullptr,
                 a[ARG_ENABLED].present != 0,
                 a[ARG_SCHEDULE].present != 0,
                 a[ARG_ENABLED].i,
                 a[ARG_SCHEDULE].i};
    return set_night_mode(&n);
}

int m_get_night_mode(const bus_arg *, bus_reply *r)
{
    night_snapshot s{};
    int rc = get_night_mode(&s);
    if (rc != 0) return rc;
    rc = bus_reply_int(r, "enabled", s.enabled) | bus_reply_int(r, "schedule", s.schedule) |
         bus_reply_string(r, "start", s.start) | bus_reply_string(r, "end", s.end) |
         bus_reply_int(r, "active", s.active) | bus_reply_int(r, "should_run", s.should_run) |
         bus_reply_int(r, "minutes_local", s.minutes_local);
    return rc == 0 ? BUS_STATUS_OK : BUS_STATUS_UNKNOWN_ERROR;
}

const bus_method kGlowctlMethods[] = {
    {"set_dim", kDimPolicy, 3, m_set_dim},
    {"get_dim", nullptr, 0, m_get_dim},
};

const bus_method kNightMethods[] = {
    {"set_night_mode", kNightPolicy, 4, m_set_night_mode},
    {"get_night_mode", nullptr, 0, m_get_night_mode},
};

}  // namespace

const bus_object glow_object_glowctl = {"glowctl", kGlowctlMethods, 2};
const bus_object glow_object_night_mode = {"night_mode", kNightMethods, 2};

void glow_ubus_service()
{
    // The bus lies under the daemon's root, as every path it uses.
    char root[256];
    void *bus = glow_path(root, sizeof root, "") ? bus_connect(root) : nullptr;
    if (!bus) {
        glow_log(LOG_ERR, "night_mode: failed to connect ubus");
        return;
    }
    if (bus_add(bus, &glow_object_night_mode) != 0) {
        glow_log(LOG_ERR, "night_mode: failed to register ubus object");
        bus_free(bus);
        return;
    }
    static bool glowctl_added = false;
    if (!glowctl_added) {
        if (bus_add(bus, &glow_object_glowctl) != 0) {
            glow_log(LOG_ERR, "led_brightness: failed to register ubus object");
            glow_log(LOG_ERR, "night_mode: failed to register glowctl ubus object");
        } else {
            glowctl_added = true;
            glow_log(LOG_INFO, "led_brightness: ubus object registered");
        }
    }
    glow_log(LOG_INFO, "night_mode: ubus service started");
    bus_run(bus);
    bus_free(bus);
}
