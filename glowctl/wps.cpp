// Push-button WPS: the radios' WPS state, the mesh agent's WPS state on a
// slave, its 120-second countdown, and the Wi-Fi LEDs that blink meanwhile.
#include "glowctl/wps.h"

#include "glowctl/log.h"
#include "glowctl/state_files.h"
#include "glowctl/sys.h"
#include "glowctl/uci_led.h"
#include "platform/hostapd_ctrl.h"
#include "platform/zkuci.h"

#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kWpsSeconds = 120;

// WPS countdown. Each start gets a generation; a thread whose generation is
// no longer current ends, so a stop and a restart within one second cannot
// leave the old thread running to write the time-out early.
std::mutex g_wps_lock;
bool g_wps_running = false;
bool g_wps_stop = false;
uint64_t g_wps_generation = 0;
std::atomic<int> g_wps_tick_ms{1000};

void *wps_thread(void *arg)
{
    const uint64_t gen = reinterpret_cast<uintptr_t>(arg);
    glow_log(LOG_INFO, "WPS timer thread started, will timeout in %d seconds", kWpsSeconds);
    for (int i = 0; i < kWpsSeconds; ++i) {
        usleep(static_cast<useconds_t>(g_wps_tick_ms.load()) * 1000);
        std::lock_guard<std::mutex> g(g_wps_lock);
        if (g_wps_stop || g_wps_generation != gen) {
            glow_log(LOG_INFO, "WPS timer thread stopped by request");
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> g(g_wps_lock);
    if (g_wps_generation != gen || g_wps_stop) {
        glow_log(LOG_INFO, "WPS timer thread stopped by request");
        return nullptr;
    }
    glow_log(LOG_INFO, "WPS timer timeout (120s), writing WPS-TIMEOUT to file");
    run_shell("echo 'WPS-TIMEOUT' > /tmp/mesh_slave_wps_status");
    g_wps_running = false;
    return nullptr;
}

}  // namespace

bool wps_probe(const char *ifname, int timeout_ms)
{
    // The request hostapd_cli sends, on the socket it would use; its reply is
    // the text hostapd_cli prints. The command remains for a hostapd without
    // a control socket there.
    const std::string sock = std::string(platform::kHostapdCtrlDir) + "/" + ifname;
    char ctrl[160], clients[128];
    if (glow_path(ctrl, sizeof ctrl, sock.c_str()) && glow_path(clients, sizeof clients, "/tmp")) {
        std::string reply;
        switch (platform::hostapd_request(ctrl, "WPS_GET_STATUS", timeout_ms, &reply, clients)) {
        case platform::CtrlReply::ok: return reply.find("PBC Status: Active") != std::string::npos;
        case platform::CtrlReply::failed: return false;  // no answer, as hostapd_cli would have none
        case platform::CtrlReply::no_socket: break;
        }
    }
    std::string out;
    if (!run_output({"hostapd_cli", "-i", ifname, "wps_get_status"}, out)) return false;
    return out.find("PBC Status: Active") != std::string::npos;
}

int slave_wps_state()
{
    char line[128];
    bool opened = false;
    if (!first_line("/tmp/mesh_slave_wps_status", line, 127, &opened)) {
        if (opened) glow_log(LOG_INFO, "Failed to read from /tmp/mesh_slave_wps_status\n");
        return 0;
    }
    if (strcmp(line, "WPS-PBC-ACTIVE") == 0) return 1;
    if (strcmp(line, "WPS-TIMEOUT") == 0) return 2;
    if (strcmp(line, "WPS-SUCCESS") == 0) return 3;
    if (strcmp(line, "WPS-FAIL") == 0) return 4;
    return 0;
}

void wps_timer_set_tick_ms(int ms) { g_wps_tick_ms.store(ms > 0 ? ms : 1000); }

void wps_timer_start()
{
    bool started = false;
    {
        std::lock_guard<std::mutex> g(g_wps_lock);
        if (g_wps_running) return;
        g_wps_stop = false;
        g_wps_running = true;
        const uint64_t gen = ++g_wps_generation;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t t;
        if (pthread_create(&t, &attr, wps_thread, reinterpret_cast<void *>(static_cast<uintptr_t>(gen))) != 0) {
            glow_log(LOG_ERR, "Failed to create WPS timer thread");
            g_wps_running = false;
        } else {
            started = true;
        }
        pthread_attr_destroy(&attr);
    }
    if (started) glow_log(LOG_INFO, "WPS timer started successfully");
}

void wps_timer_stop()
{
    std::lock_guard<std::mutex> g(g_wps_lock);
    if (!g_wps_running) return;
    g_wps_stop = true;
    g_wps_running = false;
    glow_log(LOG_INFO, "WPS timer stop requested");
}

bool wps_timer_running()
{
    std::lock_guard<std::mutex> g(g_wps_lock);
    return g_wps_running;
}

void wps_wifi_blink(int &state, bool on)
{
    const int want = on ? 1 : 0;
    if (state == want) return;
    if (!on && state < 0) {
        char buf[32];
        if (zkuci_get("system", "wps_wifi_blink_led_wifi1", "sysfs", buf, sizeof buf) != 0 &&
            zkuci_get("system", "wps_wifi_blink_led_wifi2", "sysfs", buf, sizeof buf) != 0) {
            state = 0;
            return;
        }
    }
    static const char *const kSections[2][2] = {{"wps_wifi_blink_led_wifi1", "led_wifi1"},
                                                {"wps_wifi_blink_led_wifi2", "led_wifi2"}};
    for (const auto &s : kSections) {
        if (on) uci_led_blink_section(s[0], s[1], 50);
        else zkuci_del_section("system", s[0]);
    }
    uci_led_commit();
    state = want;
}
