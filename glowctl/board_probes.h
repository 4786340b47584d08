// The board probes night mode asks whether an LED would be lit; they answer
// from the status that the latest pass decided.
#pragma once

#include "glowctl/board.h"
#include "glowctl/night_mode.h"

// The probes of the board; absent ones stay null.
night_probes board_probes(board_kind kind);
// What the pass decided (a led_status), before it applies night mode.
void board_probes_set_status(int status);
