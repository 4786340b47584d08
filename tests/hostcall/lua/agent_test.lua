-- The agent client in the router, on the real socket /tmp/mqtt_ext_if.sock,
-- against agentsim in apply mode with this very hostcall.so (fixture "agent").
local check = require "check"
local h = require "hostcall"
local hctest = require "hctest"
hctest.bind(HOSTCALL_SO)

local rc, reply = hctest.agent_send(2, "", true)
check.eq(rc, 0, "reboot request delivered")
check.eq(reply, "", "its reply is empty")

rc, reply = hctest.agent_send(20, "", true)
check.eq(rc, 0, "scan result")
check.eq(#reply, 692, "a whole scan result")
check.eq(reply:sub(1, 10), "\2\0\0\0\0\17\34\51\68\85", "two agents, the first one's MAC")
check.eq(reply:sub(11, 17), "Mesh-A\0", "its SSID")

local wan = "dhcp" .. string.rep("\0", 556 - 4)
rc = hctest.agent_send(82, wan)
check.eq(rc, 0, "WAN record sent")

-- The agent decodes the record and looks its function up in the module it
-- loaded (with Lua's symbols from the interpreter library).
local log = ""
for _ = 1, 100 do
  log = table.concat(check.lines("/tmp/agentsim.log") or {}, "\n")
  if log:find("apply: platform_set_wan_cfg", 1, true) then break end
  h.usleep(100000)
end
check.truthy(log:find("request 3 type=82 name=MQTT_EXT_MSG_SET_WAN_CFG len=556 answer=normal", 1, true), log)
check.truthy(log:find("frame=72544b5a52002c0264686370000000", 1, true), "the frame as sent")
check.truthy(log:find('wan_type="dhcp"', 1, true), "decoded")
check.truthy(log:find("apply: platform_set_wan_cfg", 1, true), "applied through the loaded module")
check.done()
