// Which board glowctl runs on, from the device tree's board alias.
#pragma once

enum board_kind : int {
    BOARD_OTHER = 0,
    BOARD_RT2200ACH,
    BOARD_RT8100AC,
    BOARD_RT8110_4G,
    BOARD_RT8110_4G_H1,
    BOARD_RT8110_4G_H2,
    BOARD_RT8110_4G_H3,
};

// Reads the alias into board (32 bytes) and returns its kind; messages to
// standard error when the alias cannot be read.
board_kind board_probe(char (&board)[32]);

// Boards whose LAN LED is driven by the monitor_lan_led script.
bool monitor_board(board_kind k);
