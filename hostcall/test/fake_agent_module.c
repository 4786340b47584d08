/* Stands in for hostcall.so in agentsim's apply mode: the functions the agent
   calls with what it received, writing each call as one line to the file
   named by $FAKE_AGENT_MODULE_LOG. It has no platform_mib_bind_cfg, so the
   missing-function path is seen too. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "hostcall/include/hostcall.h"

static void note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void note(const char *fmt, ...)
{
    const char *path = getenv("FAKE_AGENT_MODULE_LOG");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (!f) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fclose(f);
}

HC_EXPORT int platform_set_wan_cfg(platform_wan_cfg *c)
{
    note("wan type=%s user=%s pwd=%s vid=%u mtu=%u ip_mode=%d napt=%d bind=%s\n", c->wan_type, c->ppp_user, c->ppp_pwd,
         c->vid, c->mtu, c->ip_mode, c->napt, c->bind);
    return 7;
}

HC_EXPORT int platform_set_iptv_cfg(int enable, int vlan_mode, int vid, int lan_port)
{
    note("iptv %d %d %d %d\n", enable, vlan_mode, vid, lan_port);
    return 1;
}

HC_EXPORT int platform_set_smart_qos_cfg(int enable, int mode)
{
    note("qos %d %d\n", enable, mode);
    return -1;
}
