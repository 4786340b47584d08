// The wireless driver's channel scan (automatic channel selection). A scan
// takes seconds per radio, so it runs on a detached thread. Plain scans run
// one at a time, at least 60 s apart, and hold the exported flag
// scaning_run_flag while they run; optimising scans (which may move a radio
// to another channel) only wait for no plain scan to be running.
#pragma once

#include <cstdint>

namespace hc {

// The body of a scan thread: the driver's sequence on both radios, radio 0
// first, in mode 0 (plain) or 1 (optimising); then the flag is cleared when
// this scan owns it (set it). An optimising scan never set it, and a plain
// scan may be running beside it.
void run_scan(uint8_t mode, bool owns_flag);

// Start a scan thread: 0 when started or skipped, -1 when the thread cannot
// be created or detached (the flag is then clear again).
int start_plain_scan();
int start_optimising_scan();

// The exported flag, read and written only atomically.
bool scan_flag();
void clear_scan_flag();

// Forgets the last plain-scan start (tests).
void reset_scan_spacing();

}  // namespace hc
