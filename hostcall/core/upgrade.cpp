#include "hostcall/core/upgrade.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "hostcall/core/clock.h"
#include "hostcall/core/command.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/paths.h"
#include "hostcall/include/hostcall.h"
#include "platform/json.h"
#include "platform/ubus_call.h"
#include "platform/zkuci.h"

namespace hc {
namespace {

constexpr const char *kResetKeepWan = "/usr/bin/reset-keep-wan";
constexpr const char *kUpgradeDir = "/var/tmp/";
// curl's limit for the whole transfer, in seconds.
constexpr const char *kHttpTimeout = "900";

// The services that hold memory during an installation.
constexpr const char *kServices[] = {"/etc/init.d/swanctl", "/etc/init.d/easycwmpd", "/etc/init.d/TMgr"};

void run_services(const char *action)
{
    for (const char *svc : kServices) run_command({svc, action});
}

// Prints the command as the installation log shows it, then runs it.
int run_logged(Argv cmd)
{
    char text[512];
    argv_text(cmd, text, sizeof text);
    std::printf("[%s] cmd: %s\n", "platform_upgrade_handle", text);
    return run_command(cmd);
}

// `ubus call file exec` of /sbin/sysupgrade with these parameters: the
// image's path and, for a test run, "--test" before it.
int sysupgrade(bool test)
{
    platform::Buffer params;
    params.push('[');
    if (test) {
        platform::json_append_string(params, "--test");
        params.push(',');
    }
    platform::json_append_string(params, kUpgradeImage);
    params.push(']');
    platform::JsonObject doc;
    const platform::Buffer &arg = doc.str("command", "/sbin/sysupgrade").raw("params", params.view()).finish();
    if (!params.ok() || !doc.ok()) {
        HC_ERR_IN("platform_upgrade_handle", "Out of memory for the sysupgrade request\r\n");
        return -1;
    }
    // Printed as the router's shell line reads: the document in single quotes.
    std::printf("[%s] cmd: ubus call file exec '%s'\n", "platform_upgrade_handle", arg.c_str());
    platform::UbusCallOptions opt;
    opt.timeout_ms = 0;  // the ubus client has its own limit
    return platform::ubus_call("file", "exec", arg.c_str(), nullptr, opt);
}

// Appends `text` to out[*n] as RFC 3986 userinfo: unreserved characters and
// sub-delimiters as they are, every other byte (':', '@', '/', '?', '#', '%'
// among them) percent-encoded, so a credential can never end the userinfo
// and name another host. False when it does not fit in `size`.
bool append_userinfo(char *out, std::size_t size, std::size_t *n, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        const unsigned char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~!$&'()*+,;=", c) != nullptr;
        const int w = plain ? std::snprintf(out + *n, size - *n, "%c", c)
                            : std::snprintf(out + *n, size - *n, "%%%02X", static_cast<unsigned>(c));
        if (w < 0 || static_cast<std::size_t>(w) >= size - *n) return false;
        *n += static_cast<std::size_t>(w);
    }
    return true;
}

// Step back after a failed installation: the image goes, the services come back.
int restore_process()
{
    remove_file(kUpgradeFlag);
    remove_file(kUpgradeImage);
    std::printf("[%s] platform_restore_process\n", "platform_restore_process");
    run_services("start");
    return -1;
}

bool executable(const char *path)
{
    char full[512];
    return hc_path(full, sizeof full, path) && ::access(full, X_OK) == 0;
}

// Runs a download and stores the seconds it took.
int timed_download(Argv cmd, int64_t *elapsed)
{
    const int64_t start = now_seconds();
    const int status = run_command(cmd);
    const int64_t took = now_seconds() - start;
    *elapsed = took > 0 ? took : 0;  // the clock may be set back meanwhile
    return status;
}

}  // namespace

void reboot_device()
{
    if (mqtt_ext_client_send_reboot() == 0) return;
    std::puts("MQTT is disable, reboot myself.\r");
    run_command({"reboot"});
}

void restore_device()
{
    if (mqtt_ext_client_send_reset() == 0) return;
    std::puts("MQTT is disable, restore myself.\r");
    // A device without the tool counts as prepared.
    if (executable(kResetKeepWan) && run_command({kResetKeepWan, "prepare"}) != 0) {
        std::puts("reset_keep_wan prepare failed, continue without preserving WAN.\r");
        run_command({kResetKeepWan, "cleanup"}, true);
    }
    run_command({"firstboot", "-y"});
    run_command({"reboot"});
}

void device_reset()
{
    run_command({"/usr/bin/sysconf", "--factory"});
    sleep_seconds(1);
    run_command({"reboot"});
}

void kill_process()
{
    std::printf("[%s] platform_kill_process\n", "platform_kill_process");
    run_services("stop");
    write_tmp_file("/proc/sys/vm/drop_caches", "3\n");
}

int upgrade_handle()
{
    std::printf("[%s] platform_upgrade_handle\n", "platform_upgrade_handle");
    if (!path_exists(kUpgradeImage)) return -1;
    if (path_exists(kUpgradeFlag)) return 0;

    std::printf("[%s] cmd: touch %s\n", "platform_upgrade_handle", kUpgradeFlag);
    touch_tmp_file(kUpgradeFlag);

    if (run_logged({"/usr/bin/handleKORBAPktHeader", "-y", kUpgradeImage}) != 0) {
        std::printf("[%s] Rm KORBAPktHeader failed\n", "platform_upgrade_handle");
        std::printf("[%s] cmd: rm -f %s\n", "platform_upgrade_handle", kUpgradeFlag);
        remove_file(kUpgradeFlag);
        return -1;
    }
    if (sysupgrade(true) != 0) {
        std::printf("[%s] sysupgrade --test failed\n", "platform_upgrade_handle");
        return restore_process();
    }
    if (sysupgrade(false) != 0) {
        std::printf("[%s] sysupgrade failed\n", "platform_upgrade_handle");
        return restore_process();
    }
    std::printf("[%s] cmd: rm -f %s\n", "platform_upgrade_handle", kUpgradeFlag);
    remove_file(kUpgradeFlag);
    return 0;
}

bool download_arg_ok(const char *value, bool allow_empty)
{
    if (!value || (!*value && !allow_empty) || *value == '-') return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(value); *p; ++p)
        if (*p < 0x20 || *p == 0x7f) return false;
    return true;
}

int download_http(const char *url, int64_t *elapsed)
{
    *elapsed = 0;
    remove_file(kUpgradeImage);
    if (!download_arg_ok(url)) {
        HC_ERR_IN("platfrom_download_file_by_http",
                  "Refused download URL: empty, option-like or with control characters\r\n");
        return -1;
    }
    if (timed_download({"curl", "-k", "-o", kUpgradeImage, "-m", kHttpTimeout, url}, elapsed) != 0) return -1;
    return path_exists(kUpgradeImage) ? 0 : -1;
}

int download_ftp(const char *host_path, int64_t *elapsed, const char *user, const char *password)
{
    *elapsed = 0;
    remove_file(kUpgradeImage);
    // The values are not logged: the URL carries the password.
    if (!download_arg_ok(host_path) || !download_arg_ok(user, true) || !download_arg_ok(password, true)) {
        HC_ERR_IN("platfrom_download_file_by_ftp",
                  "Refused FTP download: a value is empty, option-like or holds control characters\r\n");
        return -1;
    }
    char url[1024];
    std::size_t n = 0;
    const auto put = [&](const char *text) {
        const int w = std::snprintf(url + n, sizeof url - n, "%s", text);
        if (w < 0 || static_cast<std::size_t>(w) >= sizeof url - n) return false;
        n += static_cast<std::size_t>(w);
        return true;
    };
    if (!put("ftp://") || !append_userinfo(url, sizeof url, &n, user) || !put(":") ||
        !append_userinfo(url, sizeof url, &n, password) || !put("@") || !put(host_path)) {
        HC_ERR_IN("platfrom_download_file_by_ftp", "Refused FTP download: the URL is longer than %zu characters\r\n",
                  sizeof url - 1);
        return -1;
    }
    if (timed_download({"wget", "-P", kUpgradeDir, "-c", url}, elapsed) != 0) return -1;

    // wget names the file after the last part of the remote path.
    const char *slash = std::strrchr(host_path, '/');
    const char *name = slash ? slash + 1 : "";
    char file[512];
    if (!*name || std::strcmp(name, "..") == 0 ||
        std::snprintf(file, sizeof file, "%s%s", kUpgradeDir, name) >= static_cast<int>(sizeof file))
        return -1;
    return path_exists(file) ? 0 : -1;
}

void ftp_download_path(char *buf, std::size_t size)
{
    uint32_t addr = 0;
    get_if_ip_addr("br-lan", &addr);
    char ip[INET_ADDRSTRLEN] = "0.0.0.0";
    struct in_addr in;
    in.s_addr = addr;
    inet_ntop(AF_INET, &in, ip, sizeof ip);
    std::snprintf(buf, size, "%s/..%s", ip, kUpgradeImage);
}

int set_orba_upgrade_status(int status)
{
    const char *value, *message;
    if (status == 1) {
        value = "download_success";
        message = "Download completed successfully";
    } else if (status == 0) {
        value = "download_timeout";
        message = "Download time-out";
    } else {
        return 0;
    }
    const char *const options[][2] = {{"upgrade_status", value}, {"upgrade_message", message}};
    for (const auto &o : options) {
        if (zkuci_set("orba_upgrade", "orba_upgrade", o[0], o[1]) != 0) {
            HC_ERR_IN("platform_set_orba_upgrade_status", "zkuci_set %s %s %s failed\r\n", "orba_upgrade", o[0], o[1]);
            return -1;
        }
    }
    return 0;
}

}  // namespace hc
