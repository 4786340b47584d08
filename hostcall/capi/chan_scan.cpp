// The channel scan as the cloud agent starts it.
#include "hostcall/core/chan_scan.h"
#include "hostcall/include/hostcall.h"

int update_chan_quality_thread_create(void) { return hc::start_plain_scan(); }

int optimize_chan_quality_thread_create(void) { return hc::start_optimising_scan(); }

int platform_scan_channel_run(int mode)
{
    hc::run_scan(static_cast<uint8_t>(mode), true);
    return 0;
}
