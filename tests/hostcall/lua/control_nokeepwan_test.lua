-- A router without reset-keep-wan (fixture "control_nokeepwan"): the restore
-- goes straight to the factory settings.
local check = require "check"
local h = require "hostcall"

local n = #check.calls()
h.cmd_restore()
check.eq(check.calls(n), { "firstboot -y", "reboot" }, "restored without the WAN")
check.done()
