// glowctl's start-up: the board, night mode and its bus objects, the dimming
// engine, the LED list, and the first state of the LEDs.
#include "glowctl/daemon.h"

#include "glowctl/board_probes.h"
#include "glowctl/brightness.h"
#include "glowctl/led_registry.h"
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/sys.h"
#include "glowctl/ubus_service.h"
#include "glowctl/uci_led.h"
#include "platform/zkuci.h"

#include <pthread.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

void *service_thread(void *)
{
    glow_ubus_service();
    return nullptr;
}

void start_service_thread()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t t;
    int rc = pthread_create(&t, &attr, service_thread, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        glow_log(LOG_ERR, "night_mode: failed to start ubus thread: %s", strerror(rc));
        glow_log(LOG_ERR, "failed to start night_mode ubus service");
    }
}

}  // namespace

void glow_read_board(daemon_state &d) { d.kind = board_probe(d.board); }

void glow_startup(daemon_state &d, bool start_service)
{
    if (d.led_policy()) {
        night_mode_load();
        bool have_ctx;
        {
            std::lock_guard<std::mutex> g(g_night_lock);
            have_ctx = g_night != nullptr;
        }
        if (have_ctx && start_service) start_service_thread();
        brightness_init();

        night_set_probes(board_probes(d.kind));

        led_clear_registered();
        int registered = 0;
        for (const char *name : g_led_names)
            if (led_register(name) == 0) ++registered;
        if (registered > 0) {
            glow_log(LOG_INFO, "led_brightness: registered %d LED(s) for current board", registered);
            glow_log(LOG_INFO, "night mode LED list registered");
        } else {
            glow_log(LOG_WARNING, "led_brightness: default LED list empty or registration failed");
            glow_log(LOG_ERR, "failed to register LED list for night mode");
        }

        if (d.kind == BOARD_RT2200ACH) {
            for (const led_binding &b : g_lan_bindings) {
                char rel[128], path[512];
                snprintf(rel, sizeof rel, "/sys/class/leds/%s/trigger", b.led);
                if (glow_path(path, sizeof path, rel) && access(path, F_OK) == 0) {
                    if (led_setup_netdev(b.led, b.ifname) != 0)
                        glow_log(LOG_ERR, "failed to set %s netdev trigger (if=%s)", b.led, b.ifname);
                } else {
                    glow_log(LOG_INFO, "skip unavailable LAN LED %s for default netdev trigger", b.led);
                }
            }
        }
        if (d.kind == BOARD_RT8100AC) {
            if (led_registered(SLOT_POWER)) {
                std::lock_guard<std::mutex> g(g_state_lock);
                g_brightness.mode = MODE_PWM;
                g_brightness.level = -1;
                g_brightness.on_ns = 2176376;
                g_brightness.off_ns = 7823624;
                glow_log(LOG_INFO, "led_brightness: global intervals on=%ldns off=%ldns", 2176376L, 7823624L);
                brightness_arm();
            } else {
                glow_log(LOG_ERR, "failed to set default dim level 50 for %s", d.board);
            }
        }
    }

    d.all_off_at_start = zkuci_get_int32("glowctl", "night_mode", "all_leds_off_enable") == 1;
    if (d.all_off_at_start) {
        glow_log(LOG_INFO, "all_leds_off startup: keep all registered LEDs off");
        led_all_off();
    } else if (d.kind == BOARD_RT8100AC || monitor_board(d.kind)) {
        uci_led_blink("led_internet", 1000);
    } else if (d.kind == BOARD_RT8110_4G) {
        uci_led_blink("led_power", 1000);
    }

    if (monitor_board(d.kind)) {
        int run;
        {
            std::lock_guard<std::mutex> g(g_night_lock);
            run = night_should_run(g_night);
        }
        if (run || d.all_off_at_start) {
            run_shell("monitor_lan_led stop");
            glow_log(LOG_INFO, "led_block startup: stop monitor_lan_led in scheduled night/all-off state");
        }
    }
}
