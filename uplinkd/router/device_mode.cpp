// The device-mode change after the ONT authenticated: the quick-setup flag
// and the administrator password.
#include <cstdio>
#include <cstring>

#include "uplinkd/router/cfg.h"
#include "uplinkd/router/cfg_run.h"

using namespace router_cfg;

namespace {

constexpr const char *kDefaultAdminPassword = "pqrGTW735";

// chpasswd reads "user:password" lines: a colon or a control character in
// the name would change which account, or how many, it sets.
bool user_name_usable(const char *name)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        if (*p == ':' || *p < 0x20 || *p == 0x7F) return false;
    return true;
}

}  // namespace

int ow_set_admin_password(void)
{
    char user[64];
    if (!uci_read("rpcd", "@login[0]", "username", user) || user[0] == '\0') fixed_copy(user, "admin");
    if (!user_name_usable(user)) {
        std::printf("ow_set_admin_password: rpcd user name not usable for chpasswd, password not set\n");
        std::fflush(stdout);
        return -1;
    }
    std::string line = user;
    line += ':';
    line += kDefaultAdminPassword;
    line += '\n';
    const int st = run_cmd({"chpasswd"}, line);
    if (st != 0) {
        std::printf("ow_set_admin_password: chpasswd failed (status %d)\n", st);
        std::fflush(stdout);
        return -1;
    }

    char clear[8];
    if (uci_read("custom", "olt_config", "rpcd_clear_password_enable", clear) && clear[0] == '1')
        uci_set("rpcd", "@login[0]", "clear_password", kDefaultAdminPassword);
    else (void)zkuci_delete("rpcd", "@login[0]", "clear_password");
    uci_commit("rpcd");
    return 0;
}

int router_device_mode_change(void)
{
    char flag[32];
    if (!uci_read("custom", "first_login", "first_admin_login_flag", flag) || flag[0] != '1') return 1;
    // Only a password that was really set ends the first-login state;
    // otherwise the next authentication tries again.
    if (ow_set_admin_password() != 0) return -1;
    uci_set("custom", "first_login", "first_admin_login_flag", "0");
    uci_commit("custom");
    std::printf("platform_device_mode_change: skip quick config, admin password set\n");
    std::fflush(stdout);
    return 0;
}

void router_auth(void *arg, int event)
{
    (void)arg;
    if (event == 1) (void)router_device_mode_change();
}
