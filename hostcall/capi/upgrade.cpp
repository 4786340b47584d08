// Reboot, restore and firmware installation as the cloud agent calls them.
#include "hostcall/core/upgrade.h"
#include "hostcall/core/log.h"
#include "hostcall/include/hostcall.h"

int platform_device_reset(void)
{
    hc::device_reset();
    return 0;
}

int platform_kill_process(void)
{
    hc::kill_process();
    return 0;
}

int platform_upgrade_handle(void) { return hc::upgrade_handle(); }

int platfrom_download_file_by_http(const char *url, int64_t *elapsed)
{
    if (!url || !elapsed) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::download_http(url, elapsed);
}

int platfrom_download_file_by_ftp(const char *host_path, int64_t *elapsed, const char *user, const char *password)
{
    if (!host_path || !elapsed || !user || !password) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    return hc::download_ftp(host_path, elapsed, user, password);
}

int platfrom_get_ftp_download_path(char *buf, int size)
{
    if (!buf || size <= 0) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    hc::ftp_download_path(buf, static_cast<std::size_t>(size));
    return 0;
}

int platform_get_upgrade_time(uint16_t *out)
{
    if (!out) {
        HC_ERR("The input parameter is NULL\r\n");
        return -1;
    }
    *out = hc::kUpgradeTimeSeconds;
    return 0;
}

int platform_set_orba_upgrade_status(int status) { return hc::set_orba_upgrade_status(status); }
