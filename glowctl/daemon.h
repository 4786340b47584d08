// The glowctl process: what it keeps from one pass to the next, its start-up
// and its one-second pass.
#pragma once

#include "glowctl/board.h"

#include <cstdint>

enum led_status : int { LED_SLOW_BLINKING = 0, LED_FAST_BLINKING = 1, LED_KEEP_ON = 2, LED_KEEP_OFF = 3 };

struct daemon_state {
    char board[32] = "";
    board_kind kind = BOARD_OTHER;
    bool all_off_at_start = false;

    // Kept across passes.
    int wps_slave = 0;
    int prev_force_off = -1;
    int prev_status = LED_SLOW_BLINKING;
    bool refresh = false;
    int prev_night = -1;
    int prev_block = -1;
    bool wps_latch = false;
    bool prev_radio0 = false, prev_radio1 = false;
    int64_t last_monitor_check = 0;
    int wifi_blink = -1;  // -1 undetermined, 0 off, 1 on

    // Night mode, dimming and the status patterns serve the known boards only.
    bool led_policy() const { return kind != BOARD_OTHER; }
};

// Reads the board identity (messages to standard error on failure).
void glow_read_board(daemon_state &d);
// Start-up; the ubus service thread only when start_service is set.
void glow_startup(daemon_state &d, bool start_service);
// One pass of the loop; now_s is monotonic seconds.
void glow_pass(daemon_state &d, int64_t now_s);
