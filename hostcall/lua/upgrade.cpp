// Reboot and factory restore for the scripts: through the cloud agent, or
// locally without it. Neither returns a value.
#include "hostcall/core/upgrade.h"
#include "hostcall/include/hostcall.h"

int command_reboot(lua_State *)
{
    hc::reboot_device();
    return 0;
}

int command_restore(lua_State *)
{
    hc::restore_device();
    return 0;
}
