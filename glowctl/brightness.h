// Software dimming: LEDs without brightness control are switched on and off
// by one long-lived thread that alternates an on and an off phase, sleeping
// to absolute deadlines on the monotonic clock.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <cstddef>
#include <cstdint>
#include <mutex>

enum brightness_mode : int { MODE_PWM = 0, MODE_FORCE_OFF = 1, MODE_FORCE_ON = 2 };

struct brightness_state {
    int32_t on_ns = 707403;
    int32_t off_ns = 9292597;
    int32_t level = 30;  // -1: durations set directly
    brightness_mode mode = MODE_PWM;
    bool phase = false;        // true during the on phase
    int32_t running = 0;       // attached LEDs
    bool timer_ready = false;  // the phase thread runs
    bool armed = false;        // the phase thread counts phases
};

struct dim_level_row {
    int32_t level, on_ns, off_ns;
};
extern const dim_level_row dim_level_table[9];

// Shortest phase a caller may ask for: every phase wakes the phase thread,
// so a shorter one would keep a core busy.
constexpr int32_t kMinPhaseNs = 10000;

extern brightness_state g_brightness;
extern std::mutex g_state_lock;  // taken after a slot lock, never before

int brightness_init();
void brightness_arm();  // g_state_lock held
void brightness_tick();
int led_attach(const char *name);
void led_detach(const char *name);
void led_attach_all();
void led_write_state(int slot, bool on);  // slot lock held
void led_all_off();
void brightness_release_force_off();
void lan_monitor_control(bool start);

// Methods of the ubus object "glowctl" (status codes as ubus has them).
struct dim_args {
    bool has_on_ns, has_off_ns, has_level;
    int32_t on_ns, off_ns, level;
};
int set_dim(const dim_args *msg);  // nullptr: no message
struct dim_snapshot {
    int32_t on_ns, off_ns, running, level;
    brightness_mode mode;
};
void get_dim(dim_snapshot *out);
const char *brightness_mode_name(brightness_mode mode);

// The one system call per LED and phase; unit tests and the benchmark wrap
// it to count and time writes. nullptr restores the positioned write.
using led_node_writer = ssize_t (*)(int fd, const void *buf, std::size_t len);
void brightness_set_writer(led_node_writer writer);

// How the phase thread waits for the end of a phase (an absolute
// CLOCK_MONOTONIC time); the benchmark counts the waits, unit tests step the
// phases by hand. nullptr restores clock_nanosleep.
using phase_sleeper = void (*)(const timespec *deadline);
void brightness_set_sleeper(phase_sleeper sleeper);

// Back to the initial state with every LED detached and the phases stopped;
// for unit tests.
void brightness_reset();
