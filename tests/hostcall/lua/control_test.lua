-- Device control from a script with no cloud agent on the router: reboot and
-- restore act here, the agent's lists are not there to read.
local check = require "check"
local h = require "hostcall"

local n = #check.calls()
check.eq(check.pack(h.cmd_reboot()).n, 0, "cmd_reboot returns nothing")
check.eq(check.calls(n), { "reboot" }, "rebooted here")

n = #check.calls()
check.eq(check.pack(h.cmd_restore()).n, 0, "cmd_restore returns nothing")
check.eq(check.calls(n), { "/usr/bin/reset-keep-wan prepare", "firstboot -y", "reboot" }, "restored keeping the WAN")

check.write("/var/run/.sandbox/fix/exit/reset-keep-wan.prepare", "1")
n = #check.calls()
h.cmd_restore()
check.eq(check.calls(n), { "/usr/bin/reset-keep-wan prepare", "/usr/bin/reset-keep-wan cleanup", "firstboot -y",
  "reboot" }, "a failing prepare is cleaned up and the restore goes on")

-- Without the agent nothing can be listed, and nothing runs.
n = #check.calls()
check.eq(check.pack(h.get_scan_result_table()).n, 0, "no scan result")
check.eq(check.pack(h.get_upgrade_info()).n, 0, "no upgrade status")
check.eq(check.pack(h.get_slave_device_discover_info_list()).n, 0, "no discovered devices")
check.eq(h.get_pair_result_table(), { pair_status = "timeout", mac = "" }, "no pair result is a time-out")
check.eq(check.pack(h.upgrade_devices("A", "m", "v", "u", "x")).n, 0, "upgrade_devices returns nothing")
check.eq(check.pack(h.cmd_pair("a0b1c2d3e4f5")).n, 0, "cmd_pair returns nothing")
check.eq(check.pack(h.optimize_channel()).n, 0, "optimize_channel returns nothing")
check.eq(check.calls(n), {}, "nothing ran")
local trace = table.concat(check.lines("/tmp/upgrade_info.log") or {}, "\n")
check.eq(trace, "[get_upgrade_info] enter\n[get_upgrade_info] mqtt_ext_client_send failed", "the upgrade trace")
check.done()
