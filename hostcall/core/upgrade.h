// Reboot, factory restore and firmware installation. Reboot and restore go
// to the cloud agent first, so it can tell the cloud before the device goes
// down; without it they act locally. Installation belongs to the agent: it
// downloads the image here (HTTP or FTP), records the outcome, stops the
// services that hold memory and installs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hc {

// The firmware image, and the mark of an installation in progress.
constexpr const char *kUpgradeImage = "/var/tmp/upgrade.bin";
constexpr const char *kUpgradeFlag = "/tmp/upgrade_flag";
// The seconds announced to the cloud for this router's installation.
constexpr uint16_t kUpgradeTimeSeconds = 180;

// Asks the agent to reboot (or reset); without an agent, does it here.
void reboot_device();
void restore_device();

// Factory settings through sysconf, then reboot.
void device_reset();
// Stops the services restarted after a failed installation and drops the
// page cache.
void kill_process();
// Installs kUpgradeImage: 0 when the system upgrade tool took it (it reboots
// by itself) or another installation runs; -1 otherwise, after restarting
// the services that kill_process stopped.
int upgrade_handle();

// Whether a value from the cloud or a mesh peer may go into a download
// command: not empty (unless allow_empty), no leading '-', no control
// character.
bool download_arg_ok(const char *value, bool allow_empty = false);
// Downloads url into kUpgradeImage with curl, storing the seconds it took.
// 0 when curl succeeded and the image exists; -1 otherwise, also for a
// refused URL (nothing runs then; *elapsed is 0).
int download_http(const char *url, int64_t *elapsed);
// Downloads ftp://user:password@host_path into /var/tmp/ with wget (the file
// keeps its remote name), storing the seconds it took. 0 when wget succeeded
// and the file exists; -1 otherwise, also for a refused value.
int download_ftp(const char *host_path, int64_t *elapsed, const char *user, const char *password);
// "<br-lan IPv4>/../var/tmp/upgrade.bin": where mesh peers fetch the image
// from this router. Cut to size - 1.
void ftp_download_path(char *buf, std::size_t size);
// 1 download succeeded, 0 timed out: the orba_upgrade status options; other
// values change nothing. -1 when a write fails.
int set_orba_upgrade_status(int status);

}  // namespace hc
